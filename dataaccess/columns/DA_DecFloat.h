// The server's decimal floating values (DECFLOAT(16) in 8 bytes, DECFLOAT(34) in 16 bytes) and
// 128-bit integers, to and from text.
//
// The decimal values are IEEE 754 decimal64 and decimal128 in the densely packed decimal
// encoding, the bytes in the machine's little-endian order as the client hands them over. Text
// is the scientific form of the general decimal arithmetic (plain up to six leading zeros after
// the point and for any exponent that is not positive, else d.dddE+n), with the locale's decimal
// separator; "Infinity", "-Infinity", "NaN" and "sNaN" stand for the special values. A text with
// more digits than the kind holds is rounded to nearest, ties to even; a value beyond the kind's
// range raises EConvertError; nothing is ever silently cut.
#pragma once

#include "System.h"

// Digits of each kind.
constexpr Integer DA_Dec16Digits = 16;
constexpr Integer DA_Dec34Digits = 34;

// Bytes (8 or 16, little-endian) -> text.
String DecFloatToStr(const Byte* Bytes, Integer Size);
// Text -> bytes (8 or 16); raises EConvertError for a text that is no number or out of range.
void StrToDecFloat(const String& Text, Byte* Bytes, Integer Size);

// Signed 128-bit integers (16 bytes, little-endian, two's complement) as decimal text and back;
// a text beyond the 128-bit range or not an integer raises EConvertError.
String Int128ToStr(Int128 Value);
Int128 StrToInt128(const String& Text);

// Exact decimal text (optional sign, digits, the locale's decimal separator and more digits)
// -> the integer of text * 10^Places; further decimals round half away from zero, as the
// server rounds the same literal into a NUMERIC column. False
// for any other text (exponents and grouping included) and beyond the 128-bit range.
bool TryStrToInt128Scaled(const String& Text, Integer Places, Int128& Value);
// Integer -> decimal text of Value / 10^Places with exactly Places decimals.
String Int128ScaledToStr(Int128 Value, Integer Places);
