// Floating-point numbers as text: general, fixed, number, currency and exponent forms, format
// pictures, and parsing with the decimal separator of the given settings. Conversion never
// depends on the process locale.
#pragma once

#include "FormatSettings.h"
#include "System.h"

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// A value split into decimal digits: 0.D1D2D3... x 10^Exponent. Digits holds at most 20 digit
// characters and a terminating 0; zero has no digits. Infinity has Exponent 0x7FFF, NaN 0x8000.
struct TFloatRec {
  SmallInt Exponent = 0;
  bool Negative = false;
  char Digits[21] = {};
};

// Splits Value into at most Precision significant digits (1..18) and at most Decimals digits
// after the decimal point, rounded to nearest from the exact binary value with exact ties away
// from zero (0.125 -> 0.13). Trailing zero digits are removed.
void FloatToDecimal(TFloatRec& Result, Extended Value, int Precision, int Decimals);

// Shortest text with 15 significant digits: fixed notation unless the exponent is too large or
// the value below 0.0001 ("1E20", "1.5E-5").
String FloatToStr(Extended Value, const TFormatSettings& AFormatSettings = FormatSettings);
String FloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits,
                   const TFormatSettings& AFormatSettings = FormatSettings);
// Format pictures: "0" digit, "#" optional digit, "." decimal point, "," thousands, "E+"/"E-"/
// "e+"/"e-" scientific, '...'/"..." literals, up to three sections (positive;negative;zero).
String FormatFloat(const String& Format, Extended Value,
                   const TFormatSettings& AFormatSettings = FormatSettings);
// FormatFloat of the exact value Units x 10^-4 (a currency's units): the digits of a fixed
// picture come from the units themselves, never from a binary value.
String FormatFloatUnits(const String& Format, Int64 Units,
                        const TFormatSettings& AFormatSettings = FormatSettings);

// Parses "[blanks][sign]digits[separator digits][E[sign]digits][blanks]" with the settings'
// decimal separator. Overflow fails. StrToFloat raises EConvertError.
bool TryStrToFloat(const String& S, Extended& Value,
                   const TFormatSettings& AFormatSettings = FormatSettings);
bool TryStrToFloat(const String& S, double& Value,
                   const TFormatSettings& AFormatSettings = FormatSettings);
bool TryStrToFloat(const String& S, Single& Value,
                   const TFormatSettings& AFormatSettings = FormatSettings);
Extended StrToFloat(const String& S, const TFormatSettings& AFormatSettings = FormatSettings);
Extended StrToFloatDef(const String& S, Extended Default,
                       const TFormatSettings& AFormatSettings = FormatSettings);

namespace morvelt_detail {
// The message texts carry the offending text in quotes; shared by the number and date parsers.
String QuoteMessage(const Char* Fmt, const String& S);
// Inserts Sep every three digits of an all-digit text.
String GroupThousands(const String& Digits, Char Sep);
// Decorates an unsigned amount text with the settings' currency symbol and sign placement.
String DecorateCurrency(const String& Amount, bool Negative, const TFormatSettings& Fs);
}  // namespace morvelt_detail
