// Message texts of the descriptor helpers.
#pragma once

#include "System.h"

// Ends with a colon and space, unlike the other three texts, so a value can follow it.
inline constexpr const Char* SDA_InvalidSQLDAVersionNo = u"Invalid SQLDAVersion: ";
inline constexpr const Char* SDA_InvalidSQLVARIndex = u"Invalid SQLVAR index";
inline constexpr const Char* SDA_UnsupportedDataType = u"Unsupported data type";
inline constexpr const Char* SDA_InvalidSQLDAVersion = u"Invalid SQLDA Version";
