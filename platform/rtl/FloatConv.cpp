/*
 * Turns long double values into decimal text and back. FloatToDecimal is where a binary value
 * becomes rounded decimal digits in a TFloatRec, and FloatToStrF, FormatFloat and the float
 * specifiers of Format lay out their text from such a record, sharing FixedParts, GroupThousands
 * and DecorateCurrency. FormatFloatUnits instead takes its fixed digits from an exact integer
 * count of ten-thousandths through UnitsToDecimal. Parsing rewrites the text into plain ASCII with
 * a '.' point and hands it to std::from_chars, so neither direction reads the process locale.
 */
#include "FloatConv.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "SysUtils.h"
#include "ValueConsts.h"

namespace morvelt_detail {

// S is passed to Format as the pattern's only argument.
String QuoteMessage(const Char* Fmt, const String& S) { return Format(Fmt, {S}); }

// A separator goes before each digit that has a multiple of three digits after it, never before
// the first: "1234567" with ',' gives "1,234,567", and "123" stays as it is.
String GroupThousands(const String& Digits, Char Sep) {
  String r;
  int n = static_cast<int>(Digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) r += Sep;
    r += Digits[i];
  }
  return r;
}

// CurrencyFormat picks one of four layouts for positive amounts and NegCurrFormat one of sixteen
// for negative ones; any out-of-range value falls to the last layout of its switch. With symbol
// "$" and amount "1.50", NegCurrFormat 0 gives "($1.50)" and 8 gives "-1.50 $".
String DecorateCurrency(const String& A, bool Negative, const TFormatSettings& Fs) {
  const String& C = Fs.CurrencyString;
  if (!Negative) {
    switch (Fs.CurrencyFormat) {
      case 0: return C + A;
      case 1: return A + C;
      case 2: return C + u" " + A;
      default: return A + u" " + C;
    }
  }
  switch (Fs.NegCurrFormat) {
    case 0: return u"(" + C + A + u")";
    case 1: return u"-" + C + A;
    case 2: return C + u"-" + A;
    case 3: return C + A + u"-";
    case 4: return u"(" + A + C + u")";
    case 5: return u"-" + A + C;
    case 6: return A + u"-" + C;
    case 7: return A + C + u"-";
    case 8: return u"-" + A + u" " + C;
    case 9: return u"-" + C + u" " + A;
    case 10: return A + u" " + C + u"-";
    case 11: return C + u" " + A + u"-";
    case 12: return C + u" -" + A;
    case 13: return A + u"- " + C;
    case 14: return u"(" + C + u" " + A + u")";
    default: return u"(" + A + u" " + C + u")";
  }
}

}  // namespace morvelt_detail

using namespace morvelt_detail;

// Zero leaves an empty record; NaN and infinity set only the marker exponent (infinity also its
// sign). Any other value is printed with 41 significant digits, which are then cut to the allowed
// count and rounded up when the first dropped digit is 5 or more.
void FloatToDecimal(TFloatRec& R, Extended Value, int Precision, int Decimals) {
  R = TFloatRec();
  if (std::isnan(Value)) {
    R.Exponent = static_cast<SmallInt>(-32768);
    return;
  }
  if (std::isinf(Value)) {
    R.Exponent = 0x7FFF;
    R.Negative = Value < 0;
    return;
  }
  if (Value == 0) return;
  Precision = std::clamp(Precision, 1, 18);
  // 41 digits decide every rounding at up to 18 digits exactly: a long double that is not an
  // exact tie differs from one within about 20 digits, so the decimal half-up step below rounds
  // the true binary value (ties away from zero) without a second rounding.
  // std::to_chars, unlike printf, never looks at the process locale.
  char buf[80];
  auto Done =
      std::to_chars(buf, buf + sizeof buf - 1, std::fabs(Value), std::chars_format::scientific, 40);
  *Done.ptr = '\0';
  std::string digits;
  // to_chars writes "d.ddd...e±x": the leading digit joined with the 40 digits after the point
  // gives 41 digits, and the printed exponent gains one because the record reads 0.digits rather
  // than d.digits.
  digits += buf[0];
  digits.append(buf + 2, 40);
  int exp = std::atoi(std::strchr(buf, 'e') + 1) + 1;  // value = 0.digits x 10^exp
  // keep is the count of significant digits allowed by both limits: Precision, and the integer
  // digits plus Decimals. For 0.6 with Decimals 0, exp is 0 and keep is 0, so nothing is kept; the
  // dropped '6' rounds up into an inserted '1' and exp becomes 1, giving 1.
  long keep = std::min<long>(Precision, static_cast<long>(exp) + Decimals);
  if (keep < 0) return;  // rounds to zero
  std::string kept = digits.substr(0, keep);
  if (keep < static_cast<long>(digits.size()) && digits[keep] >= '5') {
    // Trailing nines turn to zeros as the carry moves left; when every kept digit was a nine, a
    // '1' is prepended and the exponent grows, so 0.9995 at Precision 3 ends as digits "1",
    // exponent 1.
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
      ++exp;
    } else
      ++kept[i];
  }
  while (!kept.empty() && kept.back() == '0') kept.pop_back();
  // When everything rounds away (0.004 with Decimals 2) the record stays zero with Negative false,
  // so no negative zero is produced.
  if (kept.empty()) return;
  if (kept.size() > 20) kept.resize(20);
  std::memcpy(R.Digits, kept.data(), kept.size());
  R.Exponent = static_cast<SmallInt>(exp);
  R.Negative = Value < 0;
}

// Text for a record marked as infinite or NaN; any other exponent also yields "NAN", so callers
// check IsSpecial first.
static String Special(const TFloatRec& R) {
  if (R.Exponent == 0x7FFF) return R.Negative ? u"-INF" : u"INF";
  return u"NAN";
}
static bool IsSpecial(const TFloatRec& R) { return R.Exponent == 0x7FFF || R.Exponent == -32768; }

// The magnitude is negated in 64 bits so the lowest int has a positive counterpart. E -5 with
// MinDigits 3 gives "-005"; E 5 with AlwaysSign and MinDigits 0 gives "+5".
static String ExponentText(int E, bool AlwaysSign, int MinDigits) {
  String r;
  if (E < 0)
    r += u'-';
  else if (AlwaysSign)
    r += u'+';
  String d = IntToStr(E < 0 ? -static_cast<Int64>(E) : E);
  if (static_cast<int>(d.size()) < MinDigits) d.insert(0, MinDigits - d.size(), u'0');
  return r + d;
}

// Integer and fraction digits of a decimal record in fixed notation.
static void FixedParts(const TFloatRec& R, String& IntPart, String& FracPart) {
  std::string d(R.Digits);
  int e = R.Exponent;
  IntPart.clear();
  FracPart.clear();
  if (d.empty()) return;
  // A positive exponent is the count of integer digits, padded with zeros past the stored ones
  // (digits "12", exponent 4 gives "1200" and no fraction). Otherwise the integer part stays empty
  // and -exponent zeros lead the fraction (digits "5", exponent -2 gives "005", that is 0.005).
  if (e > 0) {
    for (int i = 0; i < e; ++i) IntPart += i < static_cast<int>(d.size()) ? Char(d[i]) : u'0';
    for (int i = e; i < static_cast<int>(d.size()); ++i) FracPart += Char(d[i]);
  } else {
    FracPart.assign(-e, u'0');
    for (char c : d) FracPart += Char(c);
  }
}

static String GeneralText(const TFloatRec& R, int Precision, int ExpDigits,
                          const TFormatSettings& Fs) {
  std::string d(R.Digits);
  if (d.empty()) return u"0";
  String r = R.Negative ? u"-" : u"";
  if (R.Exponent > Precision || R.Exponent < -3) {
    r += Char(d[0]);
    if (d.size() > 1) {
      r += Fs.DecimalSeparator;
      for (std::size_t i = 1; i < d.size(); ++i) r += Char(d[i]);
    }
    return r + u"E" + ExponentText(R.Exponent - 1, false, ExpDigits);
  }
  String ip, fp;
  FixedParts(R, ip, fp);
  r += ip.empty() ? u"0" : ip;
  if (!fp.empty()) r += Fs.DecimalSeparator + fp;
  return r;
}

String FloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits,
                   const TFormatSettings& Fs) {
  // Clamped here as well because ffExponent sizes its digit string by Precision.
  Precision = std::clamp(Precision, 1, 18);
  TFloatRec R;
  switch (Format) {
    case ffGeneral:
      // Decimals 9999 lifts the limit on fraction digits, so only Precision bounds the rounding.
      FloatToDecimal(R, Value, Precision, 9999);
      if (IsSpecial(R)) return Special(R);
      return GeneralText(R, Precision, std::clamp(Digits, 0, 4), Fs);
    case ffExponent: {
      FloatToDecimal(R, Value, Precision, 9999);
      if (IsSpecial(R)) return Special(R);
      std::string d(R.Digits);
      // Zero has no digits and gets exponent 0. The digits are padded with zeros to exactly
      // Precision, so 1.5 at Precision 4 with Digits 0 gives "1.500E+0".
      int e = d.empty() ? 0 : R.Exponent - 1;
      d.resize(Precision, '0');
      String r = R.Negative ? u"-" : u"";
      r += Char(d[0]);
      if (Precision > 1) {
        r += Fs.DecimalSeparator;
        for (int i = 1; i < Precision; ++i) r += Char(d[i]);
      }
      return r + u"E" + ExponentText(e, true, std::clamp(Digits, 0, 4));
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      // Here Digits is the fraction length, always shown in full after zero padding. A value
      // needing more than Precision integer digits falls back to the general form: 1e20 at
      // Precision 15 gives "1E20".
      Digits = std::clamp(Digits, 0, 18);
      FloatToDecimal(R, Value, Precision, Digits);
      if (IsSpecial(R)) return Special(R);
      if (R.Exponent > Precision) return GeneralText(R, Precision, 0, Fs);
      String ip, fp;
      FixedParts(R, ip, fp);
      if (ip.empty()) ip = u"0";
      // ffNumber and ffCurrency group the integer digits; ffFixed does not.
      if (Format != ffFixed) ip = GroupThousands(ip, Fs.ThousandSeparator);
      fp.resize(Digits, u'0');
      String amount = Digits > 0 ? ip + Fs.DecimalSeparator + fp : ip;
      if (Format == ffCurrency) return DecorateCurrency(amount, R.Negative, Fs);
      // The sign comes from the rounded record, so -0.001 with Digits 2 prints "0.00".
      return R.Negative ? u"-" + amount : amount;
    }
  }
  // Reached only for a Format value outside the enumeration.
  return String();
}

String FloatToStr(Extended Value, const TFormatSettings& Fs) {
  return FloatToStrF(Value, ffGeneral, 15, 0, Fs);
}

// --- format pictures ---

namespace {

// One picture section as Analyse reads it; the counts drive the rounding and the zero padding in
// FormatPicture.
struct TSection {
  int IntPlaces = 0;  // "0" and "#" before the point
  int IntMin = 0;     // integer digits always shown (from the first "0" to the point)
  int DecPlaces = 0;  // placeholders after the point
  int DecMin = 0;     // decimals always shown (up to the last "0")
  bool Thousands = false;
  bool Scientific = false;
  // Count of '0's right after "E+"/"E-", capped at 4: the minimum number of exponent digits.
  int ExpDigits = 0;
};

// Splits at ';' outside quotes into at most three sections; a further ';' and all after it stay in
// the third. Quotes remain in the section text, so "0;'a;b'" gives "0" and "'a;b'". An empty
// format still yields one empty section.
std::vector<String> SplitSections(const String& F) {
  std::vector<String> out(1);
  Char quote = 0;
  for (Char c : F) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"')
      quote = c;
    else if (c == u';' && out.size() < 3) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Counts placeholders before and after the first '.', skipping quoted text; scanning stops at the
// exponent, so placeholders after it only give exponent digits. For "#,##0.00", IntPlaces is 4 and
// the first '0' is at index 3, so IntMin is 1; DecPlaces and DecMin are both 2.
TSection Analyse(const String& S) {
  TSection r;
  Char quote = 0;
  bool point = false;
  int firstZero = -1;
  for (std::size_t i = 0; i < S.size(); ++i) {
    Char c = S[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      continue;
    }
    if (c == u'0' || c == u'#') {
      if (!point) {
        if (c == u'0' && firstZero < 0) firstZero = r.IntPlaces;
        ++r.IntPlaces;
      } else {
        ++r.DecPlaces;
        // DecMin follows the last '0', so "0.0#0" has DecMin 3 even though its middle placeholder
        // is a '#'.
        if (c == u'0') r.DecMin = r.DecPlaces;
      }
    } else if (c == u'.') {
      point = true;
    } else if (c == u',') {
      r.Thousands = true;
    } else if ((c == u'E' || c == u'e') && i + 1 < S.size() &&
               (S[i + 1] == u'+' || S[i + 1] == u'-')) {
      r.Scientific = true;
      std::size_t j = i + 2;
      while (j < S.size() && S[j] == u'0') {
        ++r.ExpDigits;
        ++j;
      }
      r.ExpDigits = std::min(r.ExpDigits, 4);
      break;
    }
  }
  r.IntMin = firstZero < 0 ? 0 : r.IntPlaces - firstZero;
  return r;
}

}  // namespace

// The digits of Units x 10^-4 with at most Decimals (0..4 apply) after the point, dropped
// digits rounded half away from zero; trailing zero digits removed, as FloatToDecimal gives them.
static void UnitsToDecimal(TFloatRec& R, Int64 Units, int Decimals) {
  R = TFloatRec();
  R.Negative = Units < 0;
  // Negating in unsigned arithmetic also covers the lowest Int64.
  UInt64 u = Units < 0 ? UInt64(0) - static_cast<UInt64>(Units) : static_cast<UInt64>(Units);
  int scale = 4;
  if (Decimals < 4) {
    UInt64 div = 1;
    for (int i = std::max(Decimals, 0); i < 4; ++i) div *= 10;
    const UInt64 rem = u % div;
    u /= div;
    // Half away from zero on the magnitude: 12345 units (1.2345) at Decimals 2 divides by 100, and
    // remainder 45 is below 55, so u becomes 123 at scale 2; a remainder of 50 would round up.
    if (rem >= div - rem) ++u;
    scale = std::max(Decimals, 0);
  }
  if (u == 0) return;
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, u);
  int n = static_cast<int>(res.ptr - buf);
  // The exponent is the integer digit count: "123" at scale 2 gives 1, that is 0.123 x 10^1;
  // trailing zeros are then dropped.
  R.Exponent = static_cast<SmallInt>(n - scale);
  while (n > 0 && buf[n - 1] == '0') --n;
  std::memcpy(R.Digits, buf, static_cast<std::size_t>(n));
  R.Digits[n] = 0;
}

static String FormatPicture(const String& Format, Extended Value, const Int64* Units,
                            const TFormatSettings& Fs);

String FormatFloat(const String& Format, Extended Value, const TFormatSettings& Fs) {
  return FormatPicture(Format, Value, nullptr, Fs);
}

String FormatFloatUnits(const String& Format, Int64 Units, const TFormatSettings& Fs) {
  // Value, the units divided by 10000, chooses the section and feeds the scientific form; Units
  // supplies the digits of the fixed form.
  return FormatPicture(Format, static_cast<Extended>(Units) / 10000, &Units, Fs);
}

static String FormatPicture(const String& Format, Extended Value, const Int64* Units,
                            const TFormatSettings& Fs) {
  // An empty picture, infinity or NaN gets the general 15-digit text.
  if (Format.empty() || !std::isfinite(Value)) return FloatToStrF(Value, ffGeneral, 15, 0, Fs);
  std::vector<String> sections = SplitSections(Format);
  auto has = [&](std::size_t i) { return sections.size() > i && !sections[i].empty(); };
  std::size_t sec = 0;
  bool minus = false;
  // A negative value takes the second section when it is non-empty and that section writes its own
  // signs; only when the first section serves both is a minus prefixed.
  if (Value < 0) {
    if (has(1))
      sec = 1;
    else
      minus = true;
  }
  if (Value == 0 && has(2)) sec = 2;

  TSection a = Analyse(sections[sec]);
  TFloatRec R;
  String intText, decText, expText;
  // build fills R and the integer, fraction and exponent texts for the current section; it only
  // appends, so the texts are cleared before it runs again.
  auto build = [&]() {
    if (a.Scientific) {
      // As many significant digits as placeholders, with the exponent chosen so IntPlaces digits
      // precede the point. "0.00E+00" with 1234.5 gives digits "123" and exponent 4, so e is 3:
      // "1", "23" and "03", printed "1.23E+03".
      int prec = std::clamp(a.IntPlaces + a.DecPlaces, 1, 18);
      FloatToDecimal(R, Value, prec, 9999);
      std::string d(R.Digits);
      int e = d.empty() ? 0 : R.Exponent - a.IntPlaces;
      for (int i = 0; i < a.IntPlaces; ++i)
        intText += i < static_cast<int>(d.size()) ? Char(d[i]) : u'0';
      for (int i = a.IntPlaces; i < static_cast<int>(d.size()); ++i) decText += Char(d[i]);
      if (d.empty()) intText.clear();
      expText = IntToStr(e < 0 ? -static_cast<Int64>(e) : e);
      if (static_cast<int>(expText.size()) < a.ExpDigits)
        expText.insert(0, a.ExpDigits - expText.size(), u'0');
      if (e < 0) expText.insert(0, 1, u'-');
    } else {
      if (Units)
        UnitsToDecimal(R, *Units, a.DecPlaces);
      else
        FloatToDecimal(R, Value, 18, a.DecPlaces);
      FixedParts(R, intText, decText);
    }
  };
  build();
  if (R.Digits[0] == 0 && sec != 2 && has(2)) {
    // The value rounds to zero in its section: the zero section takes over.
    sec = 2;
    minus = false;
    a = Analyse(sections[sec]);
    intText.clear();
    decText.clear();
    expText.clear();
    build();
  }
  // A result that prints as zero never carries the minus.
  if (R.Digits[0] == 0) minus = false;
  // Mandatory digits are padded here: "000" with 5 gives "005", and "0.00" with 0.5 turns "" and
  // "5" into "0" and "50".
  if (static_cast<int>(intText.size()) < a.IntMin)
    intText.insert(0, a.IntMin - intText.size(), u'0');
  if (a.Thousands && !a.Scientific) intText = GroupThousands(intText, Fs.ThousandSeparator);
  if (static_cast<int>(decText.size()) < a.DecMin) decText.resize(a.DecMin, u'0');

  // The picture is walked again to place the texts: the integer text goes out once, at the first
  // placeholder or point; the fraction follows the point in one piece; quoted text loses its
  // quotes and any other character is copied as it stands.
  const String& S = sections[sec];
  String out = minus ? u"-" : u"";
  bool intDone = false, point = false, expDone = false;
  auto emitInt = [&]() {
    if (!intDone) {
      out += intText;
      intDone = true;
    }
  };
  for (std::size_t i = 0; i < S.size(); ++i) {
    Char c = S[i];
    if (c == u'\'' || c == u'"') {
      std::size_t j = S.find(c, i + 1);
      if (j == String::npos) j = S.size();
      out += S.substr(i + 1, j - i - 1);
      i = j;
      continue;
    }
    // After the exponent, every remaining character is copied literally, placeholders included.
    if (expDone) {
      out += c;
      continue;
    }
    if (c == u'0' || c == u'#') {
      if (!point) emitInt();
    } else if (c == u'.') {
      if (!point) {
        emitInt();
        point = true;
        // The separator appears only with fraction digits, so "0.##" with 5 prints "5".
        if (!decText.empty()) out += Fs.DecimalSeparator + decText;
      }
    } else if (c == u',') {
      // thousands grouping, already applied
    } else if ((c == u'E' || c == u'e') && i + 1 < S.size() &&
               (S[i + 1] == u'+' || S[i + 1] == u'-') && a.Scientific) {
      emitInt();
      out += c;
      // "E-" shows only a minus; "E+" adds '+' for a non-negative exponent. The zeros after the
      // sign are skipped because expText already holds the padded digits.
      if (S[i + 1] == u'+' && expText[0] != u'-') out += u'+';
      out += expText;
      i += 1;
      while (i + 1 < S.size() && S[i + 1] == u'0') ++i;
      expDone = true;
    } else {
      out += c;
    }
  }
  return out;
}

// --- parsing ---

// Converts the text to an ASCII number with "." as the point; false on a malformed text.
// DecExp receives a rough decimal magnitude of the value (for telling overflow from underflow).
static bool NormaliseNumber(const String& S, Char Sep, std::string& Out, long& DecExp) {
  // Characters up to and including space are trimmed from both ends.
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  Out.clear();
  std::size_t i = b;
  if (i < e && (S[i] == u'+' || S[i] == u'-')) {
    // A '+' is dropped because std::from_chars does not accept a leading plus sign.
    if (S[i] == u'-') Out += '-';
    ++i;
  }
  // intSig counts integer digits from the first non-zero one, fracLead the fraction zeros before
  // the first non-zero digit. With ',' as separator, "1,5e3" gives DecExp 1 + 3 = 4 and "0,001e-5"
  // gives -2 - 5 = -7.
  int digits = 0, intSig = 0, fracLead = 0;
  bool seenNonZero = false;
  while (i < e && S[i] >= u'0' && S[i] <= u'9') {
    if (S[i] != u'0') seenNonZero = true;
    if (seenNonZero) ++intSig;
    Out += static_cast<char>(S[i++]);
    ++digits;
  }
  if (i < e && S[i] == Sep) {
    Out += '.';
    ++i;
    while (i < e && S[i] >= u'0' && S[i] <= u'9') {
      if (S[i] != u'0')
        seenNonZero = true;
      else if (!seenNonZero)
        ++fracLead;
      Out += static_cast<char>(S[i++]);
      ++digits;
    }
  }
  // At least one mantissa digit is required, before or after the separator, so "," and "e5" fail.
  if (digits == 0) return false;
  long exp10 = 0;
  if (i < e && (S[i] == u'e' || S[i] == u'E')) {
    Out += 'e';
    ++i;
    bool neg = false;
    if (i < e && (S[i] == u'+' || S[i] == u'-')) {
      neg = S[i] == u'-';
      Out += static_cast<char>(S[i++]);
    }
    int ed = 0;
    while (i < e && S[i] >= u'0' && S[i] <= u'9') {
      // Exponent digits stop adding once exp10 reaches 100000, keeping it far from overflow yet
      // large enough to mark the magnitude; Out still receives every digit.
      if (exp10 < 100000) exp10 = exp10 * 10 + (S[i] - u'0');
      Out += static_cast<char>(S[i++]);
      ++ed;
    }
    if (ed == 0) return false;
    if (neg) exp10 = -exp10;
  }
  // Any leftover character, such as a second separator, makes the text malformed.
  if (i != e) return false;
  DecExp = exp10 + (intSig > 0 ? intSig : -fracLead);
  return true;
}

bool TryStrToFloat(const String& S, Extended& Value, const TFormatSettings& Fs) {
  std::string t;
  long mag = 0;
  if (!NormaliseNumber(S, Fs.DecimalSeparator, t, mag)) return false;
  long double v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // DecExp tells overflow from underflow: a positive magnitude fails, otherwise the value is taken
  // as 0 ("1e-5000" gives 0). v is set explicitly because from_chars leaves it unchanged on an
  // out-of-range result.
  if (res.ec == std::errc::result_out_of_range) {
    if (mag > 0) return false;
    v = 0;
  } else if (res.ec != std::errc() || res.ptr != t.data() + t.size()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  Value = v;
  return true;
}

bool TryStrToFloat(const String& S, double& Value, const TFormatSettings& Fs) {
  Extended v;
  // Only magnitudes above DBL_MAX are rejected; smaller ones go through the cast.
  if (!TryStrToFloat(S, v, Fs) || std::fabs(v) > DBL_MAX) return false;
  Value = static_cast<double>(v);
  return true;
}

bool TryStrToFloat(const String& S, Single& Value, const TFormatSettings& Fs) {
  Extended v;
  if (!TryStrToFloat(S, v, Fs) || std::fabs(v) > FLT_MAX) return false;
  Value = static_cast<Single>(v);
  return true;
}

Extended StrToFloat(const String& S, const TFormatSettings& Fs) {
  Extended v;
  // The error message quotes the text that failed.
  if (!TryStrToFloat(S, v, Fs)) throw EConvertError(QuoteMessage(SInvalidFloat, S));
  return v;
}

Extended StrToFloatDef(const String& S, Extended Default, const TFormatSettings& Fs) {
  Extended v;
  return TryStrToFloat(S, v, Fs) ? v : Default;
}
