// Message texts of the date, number, currency and decimal conversions.
#pragma once

#include "System.h"

// Texts with a quoted %s take the input text that failed to convert; the other texts in this group
// take no argument.
inline constexpr const Char* SInvalidFloat = u"'%s' is not a valid floating point value";
inline constexpr const Char* SInvalidDate = u"'%s' is not a valid date";
inline constexpr const Char* SInvalidTime = u"'%s' is not a valid time";
inline constexpr const Char* SInvalidDateTime = u"'%s' is not a valid date and time";
inline constexpr const Char* SDateEncodeError = u"Invalid argument to date encode";
inline constexpr const Char* STimeEncodeError = u"Invalid argument to time encode";
// Texts for failed floating-point operations: an invalid operation, an overflow and a division by
// zero.
inline constexpr const Char* SInvalidOp = u"Invalid floating point operation";
inline constexpr const Char* SOverflow = u"Floating point overflow";
inline constexpr const Char* SZeroDivide = u"Floating point division by zero";
// BCD texts of the decimal conversions; the last one reports a rounding digit outside the accepted
// range.
inline constexpr const Char* SInvalidBcdValue = u"'%s' is not a valid BCD value";
inline constexpr const Char* SBcdOverflow = u"BCD overflow";
inline constexpr const Char* SInvalidRoundToDigit = u"Rounding digit out of range";
