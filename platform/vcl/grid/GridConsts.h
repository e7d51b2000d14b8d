// Texts of the grid's own messages.
#pragma once

#include "System.h"

// Each text is passed to EInvalidGridOperation by the grid's checks on indexes and on the fixed
// column and row counts.
inline constexpr const Char* SGridIndexOutOfRange = u"Grid index out of range";
inline constexpr const Char* SFixedColTooBig = u"Fixed column count must be less than column count";
inline constexpr const Char* SFixedRowTooBig = u"Fixed row count must be less than row count";
