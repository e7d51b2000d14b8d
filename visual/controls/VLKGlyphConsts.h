// Message texts of the button glyph.
#pragma once

#include "System.h"

inline constexpr const Char* SVLKGlyphDataInvalid = u"Glyph data is not a valid PNG picture";
