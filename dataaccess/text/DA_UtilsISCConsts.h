// Message texts of the stored-value conversions (dates, scaled numbers) and of the rounding
// unit.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_IntegerOverflow = u"Integer overflow";
inline constexpr const Char* SDA_SmallintOverflow = u"Smallint overflow";
inline constexpr const Char* SDA_Int64Overflow = u"Int64 overflow";
inline constexpr const Char* SDA_InvalidNumericFormat = u"Invalid numeric format";
inline constexpr const Char* SDA_RoundingPrecisionTooLarge = u"Rounding precision too large";
inline constexpr const Char* SDA_NegativeDecimalPlaces = u"Decimal places must be zero or more.";
