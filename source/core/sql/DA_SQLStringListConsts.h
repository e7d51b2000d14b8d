// Message texts of the SQL text list.
#pragma once

#include "System.h"

// Each constant is an inline constexpr UTF-16 literal, so every translation unit that includes
// this header shares one definition that is valid for the whole run.
inline constexpr const Char* SDA_InvalidSQLPosDataIndex = u"Invalid SQL PosData index";
inline constexpr const Char* SDA_Unsupported = u"Unsupported";
inline constexpr const Char* SDA_NotYetSupported = u"Not yet supported";
inline constexpr const Char* SDA_NotSupported = u"Not supported";
inline constexpr const Char* SDA_UnsupportedFeature = u"<unsupported feature>";
