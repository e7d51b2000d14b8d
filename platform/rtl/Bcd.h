// Packed decimal numbers: up to 64 digits stored two to a byte (high nibble first), with the
// sign in the top bit and the count of decimals in the low six bits of SignSpecialPlaces.
// Precision counts the stored digits, decimals included.
#pragma once

#include "Currency.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "System.h"

MORVELT_EXCEPTION(EBcdException, Exception)
MORVELT_EXCEPTION(EBcdOverflowException, EBcdException)

struct TBcd {
  Byte Precision = 0;
  Byte SignSpecialPlaces = 0;
  Byte Fraction[32] = {};
};

inline constexpr int MaxBcdDigits = 64;

// Digit I (0-based, from the left) of the stored digits.
int BcdDigit(const TBcd& Bcd, int I);
bool IsBcdNegative(const TBcd& Bcd);
// Digits before the decimal point (Precision - scale).
Word BcdPrecision(const TBcd& Bcd);
// Digits after the decimal point.
Word BcdScale(const TBcd& Bcd);

// Decimal text with the settings' decimal separator: no leading zeros before the first integer
// digit (but "0" before the separator), no trailing zeros after it, "-" for negative values,
// "0" for zero.
String BcdToStr(const TBcd& Bcd, const TFormatSettings& AFormatSettings = FormatSettings);
// Parses "[blanks][sign]digits[separator digits][blanks]"; leading integer zeros are dropped,
// decimals are kept as written. More than 64 digits or 63 decimals fail. StrToBcd raises
// EBcdException.
bool TryStrToBcd(const String& S, TBcd& Bcd,
                 const TFormatSettings& AFormatSettings = FormatSettings);
TBcd StrToBcd(const String& S, const TFormatSettings& AFormatSettings = FormatSettings);

double BcdToDouble(const TBcd& Bcd);
// The double's shortest round-trip decimal digits; NaN and infinities raise EBcdException.
TBcd DoubleToBcd(double Value);
void DoubleToBcd(double Value, TBcd& Bcd);
// Exact: Decimals (0..4) decimals kept; false when the digits do not fit Precision.
bool CurrToBcd(Currency Curr, TBcd& Bcd, int Precision = 32, int Decimals = 4);
// Rounds to four decimals (ties to even); false when the value does not fit.
bool BcdToCurr(const TBcd& Bcd, Currency& Curr);
TBcd IntegerToBcd(Integer Value);
TBcd Int64ToBcd(Int64 Value);
// -1, 0 or 1 by numeric value (scale and leading zeros do not matter).
int BcdCompare(const TBcd& A, const TBcd& B);
