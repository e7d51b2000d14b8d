// Fixed-point money: a 64-bit integer counting ten-thousandths. Text conversion is exact in
// both directions; no binary floating point is involved except in the explicit double
// conversions.
#pragma once

#include <compare>
#include <concepts>

#include "Exceptions.h"
#include "FloatConv.h"
#include "FormatSettings.h"
#include "System.h"

class Currency {
public:
  static constexpr Int64 Scale = 10000;

  constexpr Currency() = default;
  // Whole units; raises EOverflow when the value does not fit.
  template <std::integral T>
  requires(!std::same_as<T, bool>) constexpr Currency(T Whole)
      : FUnits(FromWhole(static_cast<Int128>(Whole))) {}

  // The stored count of ten-thousandths.
  static constexpr Currency FromRaw(Int64 Units) {
    Currency c;
    c.FUnits = Units;
    return c;
  }
  constexpr Int64 Raw() const { return FUnits; }

  static constexpr Int64 MaxRaw = INT64_MAX;  // 922337203685477.5807
  static constexpr Int64 MinRaw = INT64_MIN;  // -922337203685477.5808

  double ToDouble() const;

  friend constexpr bool operator==(Currency a, Currency b) = default;
  friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) = default;

  // Arithmetic is exact where the result is representable; products and quotients round the
  // fifth decimal to nearest, ties to even. Overflow raises EOverflow, division by zero
  // EZeroDivide.
  Currency operator-() const;
  friend Currency operator+(Currency a, Currency b);
  friend Currency operator-(Currency a, Currency b);
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator/(Currency a, Currency b);
  friend Currency operator*(Currency a, Int64 b);
  friend Currency operator*(Int64 a, Currency b) { return b * a; }
  friend Currency operator/(Currency a, Int64 b);
  Currency& operator+=(Currency b) { return *this = *this + b; }
  Currency& operator-=(Currency b) { return *this = *this - b; }
  Currency& operator*=(Currency b) { return *this = *this * b; }
  Currency& operator/=(Currency b) { return *this = *this / b; }

private:
  static constexpr Int64 FromWhole(Int128 w) {
    Int128 u = w * Scale;
    if (u > INT64_MAX || u < INT64_MIN) ThrowOverflow();
    return static_cast<Int64>(u);
  }
  [[noreturn]] static void ThrowOverflow();
  Int64 FUnits = 0;
};

// Nearest currency value of a double, ties to even on the fifth decimal of the double's
// shortest decimal text (0.00015 -> 0.0002). NaN, infinities and out-of-range values raise
// EOverflow.
Currency DoubleToCurrency(double Value);
double CurrencyToDouble(Currency Value);

// General form: all significant decimals, trailing zeros dropped ("12.5", "-0.0001", "0").
String CurrToStr(Currency Value, const TFormatSettings& AFormatSettings = FormatSettings);
// ffGeneral, ffFixed, ffNumber and ffCurrency with Digits decimals (0..18; dropped decimals
// round half away from zero), ffExponent through the float form.
String CurrToStrF(Currency Value, TFloatFormat Format, int Digits,
                  const TFormatSettings& AFormatSettings = FormatSettings);
// A format picture (FormatFloat's) applied to the exact value.
inline String FormatCurr(const String& Format, Currency Value,
                         const TFormatSettings& AFormatSettings = FormatSettings) {
  return FormatFloatUnits(Format, Value.Raw(), AFormatSettings);
}
// Exact decimal parse ("[sign]digits[separator digits][E[sign]digits]", blanks around allowed);
// digits past the fourth decimal round to nearest, ties to even. StrToCurr raises
// EConvertError.
bool TryStrToCurr(const String& S, Currency& Value,
                  const TFormatSettings& AFormatSettings = FormatSettings);
Currency StrToCurr(const String& S, const TFormatSettings& AFormatSettings = FormatSettings);
Currency StrToCurrDef(const String& S, Currency Default,
                      const TFormatSettings& AFormatSettings = FormatSettings);

namespace morvelt_detail {
// A decimal number as sign, digits and a power of ten: value = (Negative ? -1 : 1) *
// Digits * 10^Exponent. Digits has no leading zeros ("" for zero).
struct TDecimalText {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};
// Parses the exact decimal form used by StrToCurr and StrToBcd; false on anything else.
bool ParseDecimal(const String& S, Char DecimalSeparator, bool AllowExponent, TDecimalText& Out);
// Rounds Units x 10^Exp (Exp may be negative) to an integer, ties to even; false on overflow.
bool ScaleDecimalToInt64(const TDecimalText& D, int Places, Int64& Out);
}  // namespace morvelt_detail
