// Texts of the lookup combo. The combo reports nothing of its own (a failed search goes to its
// OnNotInList event); what it names is its button glyph and the widths it measures with.
#pragma once

#include "SysUtils.h"

// The drop-down button's glyph (drawn from the character art in DA_LookupCombo.cpp).
inline constexpr const char16_t* SDALookupComboGlyph = u"DA_GRID_COMBO";
// The gap after the typed part of a search, and the indent of the rest behind it.
inline constexpr const char16_t* SDALookupComboGap = u"ii";
inline constexpr const char16_t* SDALookupComboIndent = u"i";
