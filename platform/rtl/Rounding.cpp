/*
 * Maps the rounding-mode enum onto the C floating-point environment and builds integer and decimal
 * rounding on it. Round and Trunc round in long double, then range-check before converting to
 * Int64. RoundTo and SimpleRoundTo share DecimalRound, which rounds the 15-significant-digit
 * decimal text of the value as a string of digits and parses the result back.
 */
#include "Rounding.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ValueConsts.h"

TRoundingMode GetRoundMode() {
  switch (std::fegetround()) {
    case FE_DOWNWARD: return rmDown;
    case FE_UPWARD: return rmUp;
    case FE_TOWARDZERO: return rmTruncate;
    default: return rmNearest;
  }
}

TRoundingMode SetRoundMode(TRoundingMode Mode) {
  TRoundingMode old = GetRoundMode();
  // Indexed by TRoundingMode, so its order must match the enum's: rmNearest, rmDown, rmUp,
  // rmTruncate.
  static const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  std::fesetround(modes[Mode]);
  return old;
}

static Int64 CheckedInt64(long double r) {
  // The valid range is [-2^63, 2^63); NaN fails both comparisons.
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) throw EInvalidOp(SInvalidOp);
  return static_cast<Int64>(r);
}

// nearbyintl rounds in the current mode without raising the inexact flag.
Int64 Round(Extended X) { return CheckedInt64(std::nearbyintl(X)); }
Int64 Trunc(Extended X) { return CheckedInt64(std::truncl(X)); }
Extended Int(Extended X) { return std::truncl(X); }
Extended Frac(Extended X) { return X - std::truncl(X); }

// Rounds the 15-digit decimal form of AValue at the digit of weight 10^ADigit.
static double DecimalRound(double AValue, int ADigit, bool TiesToEven) {
  if (ADigit < -37 || ADigit > 37) throw EInvalidArgument(SInvalidRoundToDigit);
  if (!std::isfinite(AValue) || AValue == 0) return AValue;
  // to_chars/from_chars never look at the process locale, unlike printf and strtod.
  char buf[64];
  // Fourteen fraction digits in scientific form give 15 significant digits; 1.235 becomes
  // "1.23500000000000e+00". One byte is held back for the terminator.
  auto Done = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(AValue),
                            std::chars_format::scientific, 14);
  *Done.ptr = '\0';
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 14);
  int e = std::atoi(std::strchr(buf, 'e') + 1);  // weight of digits[0] is 10^e
  // For 1.235 with ADigit -2: e is 0 and keep is 3, so kept is "123" and rest is "500000000000".
  // That is an exact tie, 3 is odd, so it rounds up to "124e-2", which is 1.24.
  int keep = e - ADigit + 1;                     // digits of weight >= 10^ADigit
  if (keep >= static_cast<int>(digits.size())) return AValue;
  std::string kept = keep > 0 ? digits.substr(0, keep) : std::string();
  // When keep <= 0, zeros are padded in front. For 0.006 with ADigit -2, keep is 0 and rest starts
  // with '6', so the value rounds up to 1e-2.
  std::string rest = keep >= 0 ? digits.substr(keep) : std::string(-keep, '0') + digits;
  int cmp;  // rest against one half
  if (rest[0] > '5')
    cmp = 1;
  else if (rest[0] < '5')
    cmp = -1;
  else
    cmp = rest.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
  bool up = cmp > 0;
  // An empty kept counts as the even digit 0.
  if (cmp == 0) up = !TiesToEven || (!kept.empty() && (kept.back() - '0') % 2 == 1);
  if (kept.empty()) kept = "0";
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    // A carry through all nines grows the number: "99" becomes "100".
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i];
  }
  std::string text = kept + "e" + std::to_string(ADigit);
  double r = 0;
  std::from_chars(text.data(), text.data() + text.size(), r);
  return AValue < 0 ? -r : r;
}

double RoundTo(double AValue, TRoundToRange ADigit) { return DecimalRound(AValue, ADigit, true); }
double SimpleRoundTo(double AValue, TRoundToRange ADigit) {
  return DecimalRound(AValue, ADigit, false);
}
