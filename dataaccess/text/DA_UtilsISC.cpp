// Stored timestamps and quads, and scaled integers to and from floating point, currency and
// decimal text.
#include "DA_UtilsISC.h"

#include <cmath>
#include <cstdlib>

#include "DA_UtilsISCConsts.h"
#include "DA_UtilsTicks.h"
#include "DateUtils.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "Rounding.h"
#include "SysUtils.h"

namespace {

constexpr Cardinal TimeUnitsPerHour = 36000000;
constexpr Cardinal TimeUnitsPerMinute = 600000;
constexpr Cardinal TimeUnitsPerSecond = 10000;

[[noreturn]] void Overflow(const Char* Msg) { throw EConvertError(Msg); }

// 10^n for 0 <= n <= 38.
Int128 Pow10(int n) {
  Int128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// 10^|Scale| built up in extended precision, one factor of ten at a time.
Extended ExtendedFactor(int Count, Extended Start) {
  Extended f = Start;
  for (int i = 0; i < Count; ++i) f = std::nearbyint(f * 10);
  return f;
}

// Nearest integer in the processor's rounding mode (ties to even by default), checked against
// the 64-bit range.
Int64 RoundToInt64(Extended x) {
  Extended r = std::nearbyint(x);
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) Overflow(SDA_Int64Overflow);
  return static_cast<Int64>(r);
}

// Currency units scaled by 10^Scale the way the 32-bit conversions do it: the factor carries
// the currency's own 10000 and the result is rounded to whole units.
Extended ScaleUnits(Extended Units, SmallInt Scale) {
  if (Scale == 0 || Units == 0) return Units;
  Extended f = ExtendedFactor(std::abs(Scale), 10000);
  return std::nearbyint(Scale > 0 ? Units * f / 10000 : Units / f * 10000);
}

void EncodeTimestamp(TDateTime Value, ISC_TIMESTAMP& Result) {
  Word h, m, s, ms;
  DecodeTime(Value, h, m, s, ms);
  Int64 Day = Trunc(Value);
  // The time of day rounds to the millisecond; when it rounds up to midnight the value is the
  // start of the following day, not the start of its own.
  if (h == 0 && m == 0 && s == 0 && ms == 0 && std::fabs(Frac(Value)) >= 0.5) ++Day;
  Result.timestamp_date = static_cast<ISC_DATE>(Day + ISC_DATE_DELTA);
  Result.timestamp_time = h * TimeUnitsPerHour + m * TimeUnitsPerMinute + s * TimeUnitsPerSecond +
                          static_cast<Cardinal>(ms) * 10;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timestamps and quads

TDateTime isc_decode_TDateTime(const ISC_TIMESTAMP& Value) {
  const double Date = static_cast<double>(Value.timestamp_date) - ISC_DATE_DELTA;
  const Cardinal t = Value.timestamp_time;
  TDateTime Time;
  if (!TryEncodeTime(static_cast<Word>(t / TimeUnitsPerHour),
                     static_cast<Word>((t / TimeUnitsPerMinute) % 60),
                     static_cast<Word>((t / TimeUnitsPerSecond) % 60),
                     static_cast<Word>((t % TimeUnitsPerSecond) / 10), Time))
    return Date;  // a stored time past the end of the day is dropped
  return Date >= 0 ? Date + Time : Date - Time;
}

TDateTime isc_decode_TDateTime_TZ(const ISC_TIMESTAMP_TZ& Value) {
  return isc_decode_TDateTime(Value.utc_timestamp);
}

TDateTime isc_decode_TDateTime_TZ_EX(const ISC_TIMESTAMP_TZ_EX& Value) {
  return isc_decode_TDateTime(Value.utc_timestamp);
}

void isc_encode_TDateTime(TDateTime Value, ISC_TIMESTAMP& Result) {
  EncodeTimestamp(Value, Result);
}

void isc_encode_TDateTime_TZ(TDateTime Value, ISC_TIMESTAMP_TZ& Result) {
  EncodeTimestamp(Value, Result.utc_timestamp);
}

void isc_encode_TDateTime_TZ_EX(TDateTime Value, ISC_TIMESTAMP_TZ_EX& Result) {
  EncodeTimestamp(Value, Result.utc_timestamp);
}

bool isc_quad_equal(const ISC_QUAD& A, const ISC_QUAD& B) {
  return A.gds_quad_high == B.gds_quad_high && A.gds_quad_low == B.gds_quad_low;
}

bool isc_quad_is_zero(const ISC_QUAD& Q) { return Q.gds_quad_high == 0 && Q.gds_quad_low == 0; }

String isc_quad_string(const ISC_QUAD& Q) { return isc_quad_to_string(Q, true); }

// ---------------------------------------------------------------------------------------------
// Floating point

Extended ScaleExtended(Extended x, SmallInt Scale) {
  if (Scale == 0 || x == 0) return x;
  Extended f = 1;
  for (int i = std::abs(Scale); i > 0; --i) f *= 10;
  return Scale > 0 ? x * f : x / f;
}

Int64 ExtendedToInt64(Extended x, SmallInt Scale) { return RoundToInt64(ScaleExtended(x, Scale)); }

// The range is checked after rounding: a value that rounds into it is stored.
Integer ExtendedToInteger(Extended x, SmallInt Scale) {
  const Extended v = std::nearbyint(ScaleExtended(x, Scale));
  if (!(v >= -2147483648.0L && v <= 2147483647.0L)) Overflow(SDA_IntegerOverflow);
  return static_cast<Integer>(v);
}

SmallInt ExtendedToSmallint(Extended x, SmallInt Scale) {
  const Extended v = std::nearbyint(ScaleExtended(x, Scale));
  if (!(v >= -32768.0L && v <= 32767.0L)) Overflow(SDA_SmallintOverflow);
  return static_cast<SmallInt>(v);
}

// ---------------------------------------------------------------------------------------------
// Currency

Currency IntegerToCurrency(Integer Value, SmallInt Scale) {
  Extended Units = static_cast<Extended>(Value) * 10000;
  return Currency::FromRaw(RoundToInt64(ScaleUnits(Units, Scale)));
}

Currency Int64ToCurrency(Int64 Value, SmallInt Scale) {
  // Exact integer arithmetic: extra decimals are cut, not rounded, as the other exact 64-bit
  // path (decimal text to scaled integer) cuts them.
  const int s = Scale + 4;
  if (s == 0 || Value == 0) return Currency::FromRaw(Value);
  if (s > 0) {
    if (s > 18) Overflow(SDA_Int64Overflow);
    const Int64 u = static_cast<Int64>(Pow10(s));
    if (Value < INT64_MIN / u || Value > INT64_MAX / u) Overflow(SDA_Int64Overflow);
    return Currency::FromRaw(Value * u);
  }
  if (-s > 18) return Currency::FromRaw(0);
  return Currency::FromRaw(Value / static_cast<Int64>(Pow10(-s)));
}

Integer CurrencyToInteger(Currency Value, SmallInt Scale) {
  const Extended v =
      std::nearbyint(ScaleUnits(static_cast<Extended>(Value.Raw()), Scale) / 10000);
  if (!(v >= -2147483648.0L && v <= 2147483647.0L)) Overflow(SDA_IntegerOverflow);
  return static_cast<Integer>(v);
}

SmallInt CurrencyToSmallint(Currency Value, SmallInt Scale) {
  Extended Units = static_cast<Extended>(Value.Raw());
  if (Scale != 0 && Units != 0) {
    Extended f = ExtendedFactor(std::abs(Scale), 1);
    Units = std::nearbyint(Scale > 0 ? Units * f : Units / f);
  }
  const Extended v = std::nearbyint(Units / 10000);
  if (!(v >= -32768.0L && v <= 32767.0L)) Overflow(SDA_SmallintOverflow);
  return static_cast<SmallInt>(v);
}

Int64 CurrencyToInt64(Currency Value, SmallInt Scale) {
  const Int64 Units = Value.Raw();
  const int s = Scale - 4;
  if (s == 0 || Units == 0) return Units;
  if (s > 0) {
    if (s > 18) Overflow(SDA_Int64Overflow);
    const Int64 u = static_cast<Int64>(Pow10(s));
    if (Units < INT64_MIN / u || Units > INT64_MAX / u) Overflow(SDA_Int64Overflow);
    return Units * u;
  }
  // Beyond 10^38 every currency value rounds to 0.
  if (-s > 38) return 0;
  const Int128 u = Pow10(-s);
  Int128 q = Units / u;
  const Int128 r = Units % u;
  const Int128 h = u / 2;
  const Int128 ar = r < 0 ? -r : r;
  if (ar > h || (ar == h && (q & 1) != 0)) q += Units < 0 ? -1 : 1;
  return static_cast<Int64>(q);
}

// ---------------------------------------------------------------------------------------------
// Decimal text

Int64 StrToInt64Scaled(const String& S, Integer Places) {
  String Text = Trim(S);
  for (std::size_t i = 1; i < Text.size(); ++i)
    if (Text[i] == u'-') throw Exception(String(SDA_InvalidNumericFormat) + u" :" + Text);
  Int64 Decimals = 0;
  const std::size_t Sep = Text.find(FormatSettings.DecimalSeparator);
  if (Sep != String::npos) {
    Decimals = static_cast<Int64>(Text.size() - Sep - 1);
    Text.erase(Sep, 1);
  }
  Int64 Result = StrToInt64(Text);
  const Int64 n = Decimals - Places;
  if (n > 0) {
    Result = n > 18 ? 0 : Result / static_cast<Int64>(Pow10(static_cast<int>(n)));
  } else if (n < 0 && Result != 0) {
    if (-n > 18) Overflow(SDA_Int64Overflow);
    const Int64 u = static_cast<Int64>(Pow10(static_cast<int>(-n)));
    if (Result < INT64_MIN / u || Result > INT64_MAX / u) Overflow(SDA_Int64Overflow);
    Result *= u;
  }
  return Result;
}

String Int64ScaledToStr(Int64 Value, Integer Places) {
  String Result = IntToStr(Value);
  if (Places <= 0) return Result;
  const bool Negative = Result[0] == u'-';
  if (Negative) Result.erase(0, 1);
  const auto p = static_cast<std::size_t>(Places);
  if (Result.size() <= p) Result.insert(0, p + 1 - Result.size(), u'0');
  Result.insert(Result.size() - p, 1, FormatSettings.DecimalSeparator);
  if (Negative) Result.insert(0, 1, u'-');
  return Result;
}
