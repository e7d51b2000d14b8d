#include "Bcd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "FloatConv.h"
#include "ValueConsts.h"

using namespace morvelt_detail;

int BcdDigit(const TBcd& Bcd, int I) {
  Byte b = Bcd.Fraction[I / 2];
  return (I % 2 == 0 ? b >> 4 : b) & 0x0F;
}

static void SetDigit(TBcd& Bcd, int I, int D) {
  Byte& b = Bcd.Fraction[I / 2];
  if (I % 2 == 0)
    b = static_cast<Byte>((b & 0x0F) | (D << 4));
  else
    b = static_cast<Byte>((b & 0xF0) | D);
}

bool IsBcdNegative(const TBcd& Bcd) { return (Bcd.SignSpecialPlaces & 0x80) != 0; }
// The low six bits, so the scale is 0..63; bit 6 plays no part.
Word BcdScale(const TBcd& Bcd) { return Bcd.SignSpecialPlaces & 0x3F; }
Word BcdPrecision(const TBcd& Bcd) {
  // Clamped at 0 when a record holds more decimals than digits.
  int p = Bcd.Precision - BcdScale(Bcd);
  return static_cast<Word>(p < 0 ? 0 : p);
}

// Builds a BCD from digits (leading zeros allowed) of which the last Places are decimals.
static bool MakeBcd(std::string Digits, int Places, bool Negative, TBcd& Out) {
  // Six bits hold the scale, hence the limit of 63.
  if (Places < 0 || Places > 63) return false;
  // Only zeros ahead of the decimals are stripped. Digits "00123" with Places 2 gives intLen 3 and
  // lead 2, so "123" (1.23, Precision 3). Digits "5" with Places 3 gives intLen 0, then padding
  // gives "005" (0.005).
  std::size_t intLen =
      Digits.size() > static_cast<std::size_t>(Places) ? Digits.size() - Places : 0;
  std::size_t lead = 0;
  while (lead < intLen && Digits[lead] == '0') ++lead;
  Digits.erase(0, lead);
  if (Digits.size() < static_cast<std::size_t>(Places))
    Digits.insert(0, Places - Digits.size(), '0');
  // An empty string with Places 0 becomes "0", so zero always has one stored digit.
  if (Digits.empty()) Digits = "0";
  if (Digits.size() > MaxBcdDigits) return false;
  TBcd r;
  r.Precision = static_cast<Byte>(Digits.size());
  for (std::size_t i = 0; i < Digits.size(); ++i) SetDigit(r, static_cast<int>(i), Digits[i] - '0');
  bool zero = Digits.find_first_not_of('0') == std::string::npos;
  // A zero never gets the sign bit, so -0 is stored as 0.
  r.SignSpecialPlaces = static_cast<Byte>(Places | (Negative && !zero ? 0x80 : 0));
  Out = r;
  return true;
}

// Sign, integer digits without leading zeros and decimals without trailing zeros.
static void Split(const TBcd& Bcd, bool& Neg, std::string& Int, std::string& Frac) {
  // The min keeps a Precision byte above 64 from reading past Fraction.
  int prec = std::min<int>(Bcd.Precision, MaxBcdDigits);
  int places = std::min<int>(BcdScale(Bcd), prec);
  Int.clear();
  Frac.clear();
  for (int i = 0; i < prec - places; ++i) {
    int d = BcdDigit(Bcd, i);
    // A nibble above 9 is read as 9.
    if (!Int.empty() || d != 0) Int += static_cast<char>('0' + std::min(d, 9));
  }
  for (int i = prec - places; i < prec; ++i)
    Frac += static_cast<char>('0' + std::min(BcdDigit(Bcd, i), 9));
  while (!Frac.empty() && Frac.back() == '0') Frac.pop_back();
  // A value whose digits are all zero is not negative, whatever its sign bit says.
  Neg = IsBcdNegative(Bcd) && !(Int.empty() && Frac.empty());
}

String BcdToStr(const TBcd& Bcd, const TFormatSettings& Fs) {
  bool neg;
  std::string ip, fp;
  Split(Bcd, neg, ip, fp);
  String r = neg ? u"-" : u"";
  // Example: negative digits "0120" with scale 2 split into "1" and "2" and print as "-1.2".
  r += ip.empty() ? u"0" : String(ip.begin(), ip.end());
  if (!fp.empty()) r += Fs.DecimalSeparator + String(fp.begin(), fp.end());
  return r;
}

bool TryStrToBcd(const String& S, TBcd& Bcd, const TFormatSettings& Fs) {
  TDecimalText d;
  if (!ParseDecimal(S, Fs.DecimalSeparator, false, d)) return false;
  // Decimals are the negated exponent, so a positive exponent gives negative Places, which MakeBcd
  // refuses.
  return MakeBcd(d.Digits, -d.Exponent, d.Negative, Bcd);
}

TBcd StrToBcd(const String& S, const TFormatSettings& Fs) {
  TBcd r;
  if (!TryStrToBcd(S, r, Fs)) throw EBcdException(QuoteMessage(SInvalidBcdValue, S));
  return r;
}

double BcdToDouble(const TBcd& Bcd) {
  bool neg;
  std::string ip, fp;
  Split(Bcd, neg, ip, fp);
  // Built with "." because from_chars ignores the locale; on a parse failure v keeps its 0.
  std::string t =
      (neg ? "-" : "") + (ip.empty() ? std::string("0") : ip) + (fp.empty() ? "" : "." + fp);
  double v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

void DoubleToBcd(double Value, TBcd& Bcd) {
  if (!std::isfinite(Value))
    throw EBcdException(
        QuoteMessage(SInvalidBcdValue, FloatToStr(Value, TFormatSettings::Invariant())));
  // The value as the 15 significant digits it is shown with, not its binary expansion.
  TFloatRec r;
  // r.Exponent counts the digits before the point. Examples: 1.25 gives "125" with Exponent 1, so
  // places 2. 1200 gives "12" with Exponent 4, padded to "1200". 0.005 gives "5" with Exponent -2,
  // so places 3, and MakeBcd pads it to "005".
  FloatToDecimal(r, Value, 15, 9999);
  std::string digits(r.Digits);
  int places = 0;
  if (!digits.empty()) {
    int intDigits = r.Exponent;
    if (intDigits >= static_cast<int>(digits.size()))
      digits.append(intDigits - digits.size(), '0');
    else
      places = static_cast<int>(digits.size()) - intDigits;
  }
  // More than 64 digits fails; for example, 1e100 needs 101 integer digits.
  if (!MakeBcd(digits, places, r.Negative, Bcd)) throw EBcdOverflowException(SBcdOverflow);
}

TBcd DoubleToBcd(double Value) {
  TBcd r;
  DoubleToBcd(Value, r);
  return r;
}

bool CurrToBcd(Currency Curr, TBcd& Bcd, int Precision, int Decimals) {
  // Raw() is the value in units of 10^-4.
  Decimals = std::clamp(Decimals, 0, 4);
  Int64 units = Curr.Raw();
  if (Decimals < 4) {
    TDecimalText d;
    d.Negative = units < 0;
    // The negation is done in unsigned arithmetic, so the smallest Int64 does not overflow.
    UInt64 a = units < 0 ? 0 - static_cast<UInt64>(units) : static_cast<UInt64>(units);
    d.Digits = a == 0 ? std::string() : std::to_string(a);
    d.Exponent = -4;
    // Rescales to units of 10^-Decimals; for example, raw 123400 with Decimals 2 becomes 1234.
    if (!ScaleDecimalToInt64(d, Decimals, units)) return false;
  }
  bool neg = units < 0;
  UInt64 a = neg ? 0 - static_cast<UInt64>(units) : static_cast<UInt64>(units);
  TBcd r;
  // Precision counts every stored digit, so 12.34 (4 digits) fails for Precision 3.
  if (!MakeBcd(std::to_string(a), Decimals, neg, r) || r.Precision > Precision) return false;
  Bcd = r;
  return true;
}

bool BcdToCurr(const TBcd& Bcd, Currency& Curr) {
  bool neg;
  std::string ip, fp;
  Split(Bcd, neg, ip, fp);
  TDecimalText d;
  d.Negative = neg;
  d.Digits = ip + fp;
  // The min turns npos into the full length, so an all-zero string becomes empty.
  d.Digits.erase(0, std::min(d.Digits.find_first_not_of('0'), d.Digits.size()));
  d.Exponent = -static_cast<int>(fp.size());
  Int64 units;
  if (!ScaleDecimalToInt64(d, 4, units)) return false;
  Curr = Currency::FromRaw(units);
  return true;
}

TBcd Int64ToBcd(Int64 Value) {
  TBcd r;
  UInt64 a = Value < 0 ? 0 - static_cast<UInt64>(Value) : static_cast<UInt64>(Value);
  // The result is unchecked; at most 20 digits and no decimals always fit.
  MakeBcd(std::to_string(a), 0, Value < 0, r);
  return r;
}

TBcd IntegerToBcd(Integer Value) { return Int64ToBcd(Value); }

int BcdCompare(const TBcd& A, const TBcd& B) {
  bool na, nb;
  std::string ia, fa, ib, fb;
  Split(A, na, ia, fa);
  Split(B, nb, ib, fb);
  // Split has already dropped the sign of zero, so -0 compares equal to 0.
  if (na != nb) return na ? -1 : 1;
  int mag;
  // Without leading zeros, a longer integer part is the larger one. Decimals without trailing
  // zeros compare as text: "5" is greater than "45", just as 0.5 is greater than 0.45.
  if (ia.size() != ib.size())
    mag = ia.size() < ib.size() ? -1 : 1;
  else if (int c = ia.compare(ib); c != 0)
    mag = c < 0 ? -1 : 1;
  else if (int c2 = fa.compare(fb); c2 != 0)
    mag = c2 < 0 ? -1 : 1;
  else
    mag = 0;
  // For two negatives, the larger magnitude is the smaller value.
  return na ? -mag : mag;
}
