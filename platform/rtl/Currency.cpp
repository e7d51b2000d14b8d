/*
 * Keeps an amount as a whole number of units with four decimal places: Parts splits units by
 * 10000, and text is scaled to 4 places. Arithmetic widens the units to Int128, rounds any
 * division ties to even, and throws EOverflow when a result leaves the Int64 range. Text and
 * doubles come in through ParseDecimal, which reduces the text to a sign, significant digits and a
 * power of ten. ScaleDecimalToInt64 then turns that into units. Output goes through Parts, which
 * splits units into integer and four-digit fraction strings.
 */
#include "Currency.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ValueConsts.h"

using namespace morvelt_detail;

namespace morvelt_detail {

// Leading zeros never enter Digits, and Exponent counts the fraction digits off. For example, "
// -012.50 " gives Negative, Digits "1250" and Exponent -2. Text with no digit, such as "-" or ".",
// fails.
bool ParseDecimal(const String& S, Char Sep, bool AllowExponent, TDecimalText& Out) {
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  Out = TDecimalText();
  std::size_t i = b;
  if (i < e && (S[i] == u'+' || S[i] == u'-')) Out.Negative = S[i++] == u'-';
  int count = 0, frac = 0;
  auto digit = [&](Char c) {
    if (!(Out.Digits.empty() && c == u'0')) Out.Digits += static_cast<char>(c);
    ++count;
  };
  while (i < e && S[i] >= u'0' && S[i] <= u'9') digit(S[i++]);
  if (i < e && S[i] == Sep) {
    ++i;
    while (i < e && S[i] >= u'0' && S[i] <= u'9') {
      digit(S[i++]);
      ++frac;
    }
  }
  if (count == 0) return false;
  long exp10 = 0;
  if (AllowExponent && i < e && (S[i] == u'e' || S[i] == u'E')) {
    ++i;
    bool neg = false;
    if (i < e && (S[i] == u'+' || S[i] == u'-')) neg = S[i++] == u'-';
    int ed = 0;
    while (i < e && S[i] >= u'0' && S[i] <= u'9') {
      // Caps exp10 below about a million so it cannot overflow; so large an exponent already fails
      // scaling or rounds to zero.
      if (exp10 < 100000) exp10 = exp10 * 10 + (S[i] - u'0');
      ++i;
      ++ed;
    }
    if (ed == 0) return false;
    if (neg) exp10 = -exp10;
  }
  if (i != e) return false;
  Out.Exponent = static_cast<int>(exp10 - frac);
  // A zero text such as "-0.00" ends with empty Digits and is never negative.
  if (Out.Digits.empty()) Out.Negative = false;
  return true;
}

bool ScaleDecimalToInt64(const TDecimalText& D, int Places, Int64& Out) {
  // A negative result may reach 2^63, one more than a positive one.
  const Int128 limit = D.Negative ? (Int128(1) << 63) : (Int128(1) << 63) - 1;
  if (D.Digits.empty()) {
    Out = 0;
    return true;
  }
  long shift = static_cast<long>(D.Exponent) + Places;
  long n = static_cast<long>(D.Digits.size());
  // More than 20 integer digits cannot fit in an Int64, so this fails before the loops run.
  if (n + shift > 20) return false;
  Int128 v = 0;
  // When shift is negative, its last -shift digits are dropped and rounded below. For example,
  // Digits "123456", Exponent -5 and Places 4 keep "12345"; the dropped '6' rounds up to 12346.
  long keep = shift >= 0 ? n : n + shift;
  for (long i = 0; i < keep; ++i) {
    v = v * 10 + (D.Digits[i] - '0');
    if (v > limit) return false;
  }
  for (long i = 0; i < shift; ++i) {
    v *= 10;
    if (v > limit) return false;
  }
  if (keep < n) {
    // Ties to even on the dropped digits.
    int cmp;
    std::size_t first = keep < 0 ? 0 : static_cast<std::size_t>(keep);
    if (keep < 0)
      cmp = -1;  // the whole number lies below one half of a unit
    else if (D.Digits[first] > '5')
      cmp = 1;
    else if (D.Digits[first] < '5')
      cmp = -1;
    else
      cmp = D.Digits.find_first_not_of('0', first + 1) == std::string::npos ? 0 : 1;
    // Ties go to the even neighbour: "1.00005" stays 10000 units, while "1.00015" becomes 10002.
    if (cmp > 0 || (cmp == 0 && (v & 1))) ++v;
    if (v > limit) return false;
  }
  Out = static_cast<Int64>(D.Negative ? -v : v);
  return true;
}

}  // namespace morvelt_detail

void Currency::ThrowOverflow() { throw EOverflow(SOverflow); }

double Currency::ToDouble() const { return static_cast<double>(FUnits) / Scale; }

static Currency Checked(Int128 v) {
  if (v > INT64_MAX || v < INT64_MIN) throw EOverflow(SOverflow);
  return Currency::FromRaw(static_cast<Int64>(v));
}

// n / d rounded to nearest, ties to even.
static Int128 DivRound(Int128 n, Int128 d) {
  if (d == 0) throw EZeroDivide(SZeroDivide);
  Int128 q = n / d, r = n % d;
  Int128 ar = r < 0 ? -r : r, ad = d < 0 ? -d : d;
  if (2 * ar > ad || (2 * ar == ad && (q & 1))) q += ((n < 0) != (d < 0)) ? -1 : 1;
  return q;
}

Currency Currency::operator-() const { return Checked(-Int128(FUnits)); }
Currency operator+(Currency a, Currency b) { return Checked(Int128(a.FUnits) + b.FUnits); }
Currency operator-(Currency a, Currency b) { return Checked(Int128(a.FUnits) - b.FUnits); }
Currency operator*(Currency a, Currency b) {
  // The product of two unit counts carries the scale twice, so one Scale is divided out.
  return Checked(DivRound(Int128(a.FUnits) * b.FUnits, Currency::Scale));
}
Currency operator/(Currency a, Currency b) {
  // The numerator is scaled first so the quotient stays in units; a zero divisor throws
  // EZeroDivide.
  return Checked(DivRound(Int128(a.FUnits) * Currency::Scale, b.FUnits));
}
Currency operator*(Currency a, Int64 b) { return Checked(Int128(a.FUnits) * b); }
Currency operator/(Currency a, Int64 b) { return Checked(DivRound(a.FUnits, b)); }

Currency DoubleToCurrency(double Value) {
  if (!std::isfinite(Value)) throw EOverflow(SOverflow);
  char buf[64];
  // Parsing this text rounds to four places ties to even: 0.00005 prints as "5e-05" and becomes 0
  // units.
  auto res = std::to_chars(buf, buf + sizeof buf, Value);  // shortest text that reads back
  TDecimalText d;
  Int64 units;
  if (!ParseDecimal(String(buf, res.ptr), u'.', true, d) || !ScaleDecimalToInt64(d, 4, units))
    throw EOverflow(SOverflow);
  return Currency::FromRaw(units);
}

double CurrencyToDouble(Currency Value) { return Value.ToDouble(); }

// Integer and four-digit fraction texts of |units| (wider than Int64: a rounded amount may
// pass its range).
static void Parts(Int128 units, String& IntPart, String& FracPart) {
  const Int128 a = units < 0 ? -units : units;
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<UInt64>(a / 10000));
  IntPart.assign(buf, res.ptr);
  unsigned f = static_cast<unsigned>(a % 10000);
  FracPart = {Char(u'0' + f / 1000), Char(u'0' + f / 100 % 10), Char(u'0' + f / 10 % 10),
              Char(u'0' + f % 10)};
}

String CurrToStr(Currency Value, const TFormatSettings& Fs) {
  String ip, fp;
  Parts(Value.Raw(), ip, fp);
  while (!fp.empty() && fp.back() == u'0') fp.pop_back();
  String r = Value.Raw() < 0 ? u"-" + ip : ip;
  if (!fp.empty()) r += Fs.DecimalSeparator + fp;
  return r;
}

String CurrToStrF(Currency Value, TFloatFormat Format, int Digits, const TFormatSettings& Fs) {
  if (Format == ffGeneral) return CurrToStr(Value, Fs);
  if (Format == ffExponent) return FloatToStrF(Value.ToDouble(), ffExponent, 18, Digits, Fs);
  Digits = std::clamp(Digits, 0, 18);
  Int128 units = Value.Raw();
  // For example, with Digits 2, 12350 units give q 123 and r 50; since 100 >= 100, the result is
  // 12400, shown as "1.24".
  if (Digits < 4) {
    // Dropped decimals round half away from zero, as amounts are shown.
    Int128 f = 1;
    for (int i = Digits; i < 4; ++i) f *= 10;
    Int128 a = units < 0 ? -units : units;
    Int128 q = a / f, r = a % f;
    if (2 * r >= f) ++q;
    a = q * f;
    units = units < 0 ? -a : a;
  }
  String ip, fp;
  Parts(units, ip, fp);
  // This pads with zeros past four places or cuts fraction digits that were already rounded off.
  fp.resize(Digits, u'0');
  if (Format != ffFixed) ip = GroupThousands(ip, Fs.ThousandSeparator);
  const String amount = Digits > 0 ? ip + Fs.DecimalSeparator + fp : ip;
  // The sign is read after rounding, so -4 units with Digits 0 show as "0", not "-0".
  const bool neg = units < 0;
  if (Format == ffCurrency) return DecorateCurrency(amount, neg, Fs);
  return neg ? u"-" + amount : amount;
}

bool TryStrToCurr(const String& S, Currency& Value, const TFormatSettings& Fs) {
  TDecimalText d;
  Int64 units;
  // Value is left untouched when the text is malformed or out of range.
  if (!ParseDecimal(S, Fs.DecimalSeparator, true, d) || !ScaleDecimalToInt64(d, 4, units))
    return false;
  Value = Currency::FromRaw(units);
  return true;
}

Currency StrToCurr(const String& S, const TFormatSettings& Fs) {
  Currency c;
  if (!TryStrToCurr(S, c, Fs)) throw EConvertError(QuoteMessage(SInvalidFloat, S));
  return c;
}

Currency StrToCurrDef(const String& S, Currency Default, const TFormatSettings& Fs) {
  Currency c;
  return TryStrToCurr(S, c, Fs) ? c : Default;
}
