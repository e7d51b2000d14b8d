// Stored timestamps and quads, scaled numbers in floating point, currency, decimal text and
// packed decimals, and the decimal-places check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Bcd.h"
#include "Currency.h"
#include "DA_UtilsISC.h"
#include "DateUtils.h"
#include "ExceptionText.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "uRounding.h"

namespace {

// A stored time counts 36,000,000 units per hour, which is ten thousand per second, so one unit is
// a tenth of a millisecond.
constexpr Cardinal Hour = 36000000;

using testsupport::MessageOf;

// Overflows are conversion errors, with the overflow text.
template <typename F>
void ExpectOverflow(F&& f, const Char* Msg) {
  try {
    // Only EConvertError is caught. Any other exception escapes and fails the test, and no
    // exception at all is recorded as a failure.
    f();
    ADD_FAILURE() << "no exception, expected " << StringToUtf8(Msg);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), Msg);
  }
}

// Pins the decimal separator for one test.
class TSeparator {
public:
  // The separator in force is saved here and restored by the destructor, so a test that pins '.'
  // or ',' does not change formatting for later tests.
  explicit TSeparator(Char Sep) : FOld(FormatSettings.DecimalSeparator) {
    FormatSettings.DecimalSeparator = Sep;
  }
  ~TSeparator() { FormatSettings.DecimalSeparator = FOld; }

private:
  Char FOld;
};

Currency Curr(const char* Text) { return StrToCurr(S(Text)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timestamps

TEST(IscTimestamp, Decoding) {
  struct Case {
    ISC_DATE Date;
    ISC_TIME Time;
    TDateTime Expected;
  };
  // Stored day 0 is TDateTime -15018 and stored day 15018 is TDateTime zero. In the last case,
  // 12345678 units is 1234567.8 ms; the 0.8 is dropped, leaving 20 min 34 s 567 ms. A time of a
  // full 24 hours or more adds nothing, so it never rolls into the next day.
  const Case cases[] = {
      {15018, 0, 0.0},                // 1899-12-30
      {0, 0, -15018.0},               // 1858-11-17
      {51544, 12 * Hour, 36526.5},    // 2000-01-01 12:00
      {15017, 6 * Hour, -1.25},       // before day 0 the time is subtracted
      {15018, 24 * Hour, 0.0},        // an hour of 24 drops the time
      {51544, 4294967295u, 36526.0},  // and so does the largest stored time
      {51544, 24 * Hour - 10, 36526.0 + (MSecsPerDay - 1) / double(MSecsPerDay)},
      {51544, 12345678, 36526.0 + (20 * 60000 + 34 * 1000 + 567) / double(MSecsPerDay)},
  };
  for (const Case& c : cases) {
    ISC_TIMESTAMP ts{c.Date, c.Time};
    EXPECT_NEAR(isc_decode_TDateTime(ts), c.Expected, 1e-9) << c.Date << " " << c.Time;
    // The zone and the extended offset do not change the decoded value; each variant gives the
    // plain result.
    ISC_TIMESTAMP_TZ tz{ts, 65000};
    EXPECT_NEAR(isc_decode_TDateTime_TZ(tz), c.Expected, 1e-9);
    ISC_TIMESTAMP_TZ_EX ex{ts, 65000, -60};
    EXPECT_NEAR(isc_decode_TDateTime_TZ_EX(ex), c.Expected, 1e-9);
  }
}

TEST(IscTimestamp, EncodingAndRoundTrips) {
  struct Case {
    TDateTime Value;
    ISC_DATE Date;
    ISC_TIME Time;
  };
  const Case cases[] = {
      {0.0, 15018, 0},
      {EncodeDateTime(2000, 1, 1, 12, 0, 0, 0), 51544, 12 * Hour},
      {-1.25, 15017, 6 * Hour},
      {EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), 60369, 863999990},
      {EncodeDate(1858, 11, 17), 0, 0},
      // A time that rounds up to midnight is the next day's start, not its own day's.
      {1.0 - 1e-10, 15019, 0},
      {-1.0 - (1.0 - 1e-10), 15018, 0},
  };
  for (const Case& c : cases) {
    // The fields start as -1 and 1 so that a field left unwritten shows up as a mismatch.
    ISC_TIMESTAMP ts{-1, 1};
    isc_encode_TDateTime(c.Value, ts);
    EXPECT_EQ(ts.timestamp_date, c.Date) << c.Value;
    EXPECT_EQ(ts.timestamp_time, c.Time) << c.Value;
    // Encoding keeps whole milliseconds only, so the stored time is always a multiple of ten
    // units.
    EXPECT_EQ(ts.timestamp_time % 10, 0u);
    ISC_TIMESTAMP_TZ tz{{0, 0}, 1234};
    isc_encode_TDateTime_TZ(c.Value, tz);
    EXPECT_EQ(tz.utc_timestamp.timestamp_date, c.Date);
    EXPECT_EQ(tz.time_zone, 1234);  // the zone is the caller's
    ISC_TIMESTAMP_TZ_EX ex{{0, 0}, 1234, 5};
    isc_encode_TDateTime_TZ_EX(c.Value, ex);
    EXPECT_EQ(ex.utc_timestamp.timestamp_time, c.Time);
    // The extended offset is left as the caller set it, like the zone.
    EXPECT_EQ(ex.ext_offset, 5);
  }
  for (TDateTime v : {0.5, 45000.125, -700.75, EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)}) {
    ISC_TIMESTAMP ts;
    isc_encode_TDateTime(v, ts);
    // 1e-8 of a day is about 0.86 ms, enough to absorb millisecond rounding.
    EXPECT_NEAR(isc_decode_TDateTime(ts), v, 1e-8) << v;
  }
}

TEST(IscQuad, CompareAndText) {
  // The high half is signed and the low half unsigned.
  const ISC_QUAD Zero{0, 0}, A{-1, 4294967295u}, B{-1, 4294967294u}, C{1, 0};
  EXPECT_TRUE(isc_quad_is_zero(Zero));
  EXPECT_FALSE(isc_quad_is_zero(C));
  // A value is zero only when both halves are zero; a low half of 1 alone is not zero.
  EXPECT_FALSE(isc_quad_is_zero(ISC_QUAD{0, 1}));
  EXPECT_TRUE(isc_quad_equal(A, ISC_QUAD{-1, 4294967295u}));
  EXPECT_FALSE(isc_quad_equal(A, B));
  EXPECT_FALSE(isc_quad_equal(Zero, C));
  // The text is "( high, low )" with the low half printed unsigned, so 4294967295 does not appear
  // as -1.
  EXPECT_EQ(isc_quad_string(A), u"( -1, 4294967295 )");
  EXPECT_EQ(isc_quad_string(Zero), u"( 0, 0 )");
  EXPECT_EQ(isc_quad_string(ISC_QUAD{INT32_MIN, 7}), u"( -2147483648, 7 )");
}

// ---------------------------------------------------------------------------------------------
// Floating point

TEST(ScaledExtended, RoundingTiesToEvenAndRanges) {
  // ScaleExtended multiplies by ten to the power of the scale, and a negative scale divides.
  EXPECT_EQ(ScaleExtended(1.5L, 3), 1500.0L);
  EXPECT_EQ(ScaleExtended(1500.0L, -3), 1.5L);
  EXPECT_EQ(ScaleExtended(7.25L, 0), 7.25L);
  // Zero stays zero even at a scale whose power of ten could not be represented.
  EXPECT_EQ(ScaleExtended(0.0L, 30000), 0.0L);
  struct Case {
    Extended x;
    SmallInt Scale;
    Int64 Expected;
  };
  // The value is scaled first and then rounded half to even. So 0.125 at 2 is 12.5 and gives 12,
  // 0.375 at 2 is 37.5 and gives 38, and 1250 at -2 is 12.5 and gives 12. All three widths give
  // the same result.
  const Case cases[] = {
      {2.5L, 0, 2},    {3.5L, 0, 4},    {-2.5L, 0, -2},      {-3.5L, 0, -4},
      {0.125L, 2, 12}, {0.375L, 2, 38}, {12345.0L, -2, 123}, {1250.0L, -2, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedToInt64(c.x, c.Scale), c.Expected) << static_cast<double>(c.x);
    EXPECT_EQ(ExtendedToInteger(c.x, c.Scale), c.Expected);
    EXPECT_EQ(ExtendedToSmallint(c.x, c.Scale), c.Expected);
  }
  EXPECT_EQ(ExtendedToInteger(2147483647.0L, 0), INT32_MAX);
  EXPECT_EQ(ExtendedToInteger(-2147483648.0L, 0), INT32_MIN);
  EXPECT_EQ(ExtendedToSmallint(-32768.0L, 0), -32768);
  EXPECT_EQ(ExtendedToSmallint(32767.0L, 0), 32767);
  // 3276.625 times 10 is 32766.25, which rounds to 32766.
  EXPECT_EQ(ExtendedToSmallint(3276.625L, 1), 32766);
  EXPECT_EQ(ExtendedToInt64(-9223372036854775808.0L, 0), INT64_MIN);
  const Extended NaN = std::numeric_limits<Extended>::quiet_NaN();
  // 2147483647.5 rounds to the even 2147483648, one past the range. NaN is also reported as an
  // overflow.
  for (Extended x : {2147483648.0L, -2147483649.0L, 2147483647.5L, NaN})
    ExpectOverflow([&] { ExtendedToInteger(x, 0); }, u"Integer overflow");
  // 21474836.48 scaled by 100 is 2147483648.
  ExpectOverflow([&] { ExtendedToInteger(21474836.48L, 2); }, u"Integer overflow");
  for (Extended x : {32768.0L, -32769.0L, 32767.5L, NaN})
    ExpectOverflow([&] { ExtendedToSmallint(x, 0); }, u"Smallint overflow");
  for (Extended x : {9223372036854775808.0L, 1e19L, -1e19L, NaN})
    ExpectOverflow([&] { ExtendedToInt64(x, 0); }, u"Int64 overflow");
  // Ten to the 19th is beyond Int64 even for the value 1.
  ExpectOverflow([&] { ExtendedToInt64(1.0L, 19); }, u"Int64 overflow");
}

// ---------------------------------------------------------------------------------------------
// Currency

TEST(ScaledCurrency, FromIntegers) {
  // The 32-bit form rounds extra decimals, the 64-bit form cuts them.
  EXPECT_EQ(IntegerToCurrency(12399, -6).Raw(), 124);
  // Currency holds the value times 10,000. 12399 at scale -6 is 0.012399, which is 123.99 raw
  // units. The 64-bit form cuts this to 123 and the 32-bit form rounds it to 124.
  EXPECT_EQ(Int64ToCurrency(12399, -6).Raw(), 123);
  EXPECT_EQ(Int64ToCurrency(-12399, -6).Raw(), -123);
  struct Case {
    Int64 v;
    SmallInt Scale;
    Int64 Raw;
  };
  // The raw value is v times ten to the power (scale + 4). So 12345 at -2 gives 1234500, and 125
  // at -5 gives 12.5 raw units, which the 64-bit form cuts to 12.
  const Case cases[] = {
      {12345, -2, 1234500},
      {12345, 0, 123450000},
      {-7, 3, -70000000},
      {125, -5, 12},
      {0, 30000, 0},
      {1, -30000, 0},
      {2147483647, -4, 2147483647},
      {-2147483647 - 1, 0, -21474836480000},
  };
  for (const Case& c : cases) {
    // The 32-bit form is checked only where v fits 32 bits and the scale is above -5. Below that
    // it rounds where the 64-bit form cuts, so the expected raw values would differ.
    if (c.v >= INT32_MIN && c.v <= INT32_MAX && c.Scale > -5) {
      EXPECT_EQ(IntegerToCurrency(static_cast<Integer>(c.v), c.Scale).Raw(), c.Raw)
          << c.v << " " << c.Scale;
    }
    EXPECT_EQ(Int64ToCurrency(c.v, c.Scale).Raw(), c.Raw) << c.v << " " << c.Scale;
  }
  EXPECT_EQ(IntegerToCurrency(125, -5).Raw(), 12);  // 12.5 units: ties to even
  // 13.5 units rounds to the even 14, while 12.5 above rounds to 12.
  EXPECT_EQ(IntegerToCurrency(135, -5).Raw(), 14);
  EXPECT_EQ(Int64ToCurrency(INT64_MAX, -4).Raw(), INT64_MAX);
  EXPECT_EQ(Int64ToCurrency(INT64_MIN, -4).Raw(), INT64_MIN);
  // 922337203685477 is the largest whole amount whose raw value fits 64 bits; one more overflows.
  EXPECT_EQ(Int64ToCurrency(922337203685477, 0).Raw(), 9223372036854770000);
  ExpectOverflow([] { Int64ToCurrency(922337203685478, 0); }, u"Int64 overflow");
  ExpectOverflow([] { Int64ToCurrency(-922337203685478, 0); }, u"Int64 overflow");
  ExpectOverflow([] { Int64ToCurrency(1, 15); }, u"Int64 overflow");
  ExpectOverflow([] { Int64ToCurrency(1, 30000); }, u"Int64 overflow");
  // The 32-bit form also reports its overflow with the Int64 text.
  ExpectOverflow([] { IntegerToCurrency(2147483647, 10); }, u"Int64 overflow");
  ExpectOverflow([] { IntegerToCurrency(1, 30000); }, u"Int64 overflow");
}

TEST(ScaledCurrency, ToIntegersRoundTiesToEven) {
  struct Case {
    const char* c;
    SmallInt Scale;
    Int64 Expected;
  };
  // The result is the amount times ten to the power of the scale, rounded half to even. So 1.2355
  // at 3 is 1235.5 and gives 1236, 250 at -2 is 2.5 and gives 2, and -0.6 gives -1.
  const Case cases[] = {
      {"2.5", 0, 2},  {"3.5", 0, 4},  {"-2.5", 0, -2}, {"-3.5", 0, -4},    {"-0.6", 0, -1},
      {"0.5", 0, 0},  {"-0.5", 0, 0}, {"1.5", 2, 150}, {"1.2345", 2, 123}, {"1.2355", 3, 1236},
      {"123", -2, 1}, {"150", -2, 2}, {"250", -2, 2},  {"-250", -2, -2},   {"0.0001", 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurrencyToInt64(Curr(c.c), c.Scale), c.Expected) << c.c << " " << c.Scale;
    EXPECT_EQ(CurrencyToInteger(Curr(c.c), c.Scale), c.Expected) << c.c << " " << c.Scale;
    EXPECT_EQ(CurrencyToSmallint(Curr(c.c), c.Scale), c.Expected) << c.c << " " << c.Scale;
  }
  const Currency Max = Currency::FromRaw(INT64_MAX), Min = Currency::FromRaw(INT64_MIN);
  EXPECT_EQ(CurrencyToInt64(Max, 4), INT64_MAX);
  EXPECT_EQ(CurrencyToInt64(Min, 4), INT64_MIN);
  EXPECT_EQ(CurrencyToInt64(Max, 0), 922337203685478);  // .5807 rounds up
  EXPECT_EQ(CurrencyToInt64(Min, -15), -1);             // 0.92... rounds away from zero
  // Max at -16 is about 0.09, which rounds to 0; at -30000 the result is also 0 and no error is
  // raised.
  EXPECT_EQ(CurrencyToInt64(Max, -16), 0);
  EXPECT_EQ(CurrencyToInt64(Max, -30000), 0);
  // Max times 10 no longer fits 64 bits.
  ExpectOverflow([&] { CurrencyToInt64(Max, 5); }, u"Int64 overflow");
  ExpectOverflow([&] { CurrencyToInt64(Curr("1"), 19); }, u"Int64 overflow");
  ExpectOverflow([&] { CurrencyToInt64(Curr("1"), 30000); }, u"Int64 overflow");
  EXPECT_EQ(CurrencyToInteger(Curr("2147483647"), 0), INT32_MAX);
  EXPECT_EQ(CurrencyToInteger(Curr("-2147483648"), 0), INT32_MIN);
  ExpectOverflow([] { CurrencyToInteger(Curr("2147483648"), 0); }, u"Integer overflow");
  // 21474836.48 at scale 2 is 2147483648, one past INT32_MAX.
  ExpectOverflow([] { CurrencyToInteger(Curr("21474836.48"), 2); }, u"Integer overflow");
  ExpectOverflow([&] { CurrencyToInteger(Max, 0); }, u"Integer overflow");
  EXPECT_EQ(CurrencyToSmallint(Curr("32767"), 0), 32767);
  ExpectOverflow([] { CurrencyToSmallint(Curr("32768"), 0); }, u"Smallint overflow");
  // 327.68 at scale 2 is 32768, one past the Smallint range.
  ExpectOverflow([] { CurrencyToSmallint(Curr("327.68"), 2); }, u"Smallint overflow");
}

// ---------------------------------------------------------------------------------------------
// Decimal text

TEST(ScaledText, TextToScaledInteger) {
  // The point is pinned so that the '.' in these texts is the decimal separator.
  TSeparator Point(u'.');
  struct Case {
    const char* Text;
    Integer Places;
    Int64 Expected;
  };
  // Extra digits are cut toward zero: 12.345 at 2 gives 1234 and -0.999 gives -99. Spaces around
  // the text are trimmed, and a leading or trailing point is accepted. Negative places divide, so
  // 123 at -2 gives 1.
  const Case cases[] = {
      {"12.345", 2, 1234},
      {"12", 2, 1200},
      {"-12.345", 2, -1234},
      {"  7.5 ", 1, 75},
      {"0.999", 2, 99},
      {"-0.999", 2, -99},
      {".5", 1, 5},
      {"12.", 2, 1200},
      {"0", 30, 0},
      {"123", -2, 1},
      {"1.5", 0, 1},
      {"9223372036854775807", 0, INT64_MAX},
      {"-9223372036854775808", 0, INT64_MIN},
      {"922337203685477.5807", 4, INT64_MAX},
      {"-922337203685477.5808", 4, INT64_MIN},
      {"922337203685477.58", 4, 9223372036854775800},
      {"9.223372036854775807", 18, INT64_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StrToInt64Scaled(S(c.Text), c.Places), c.Expected) << c.Text << " " << c.Places;
  // The message quotes the trimmed text after "Invalid numeric format :".
  EXPECT_EQ(MessageOf([] { StrToInt64Scaled(u" 1-2 ", 2); }), u"Invalid numeric format :1-2");
  EXPECT_EQ(MessageOf([] { StrToInt64Scaled(u"12.5-", 2); }), u"Invalid numeric format :12.5-");
  // Results beyond 64 bits are refused instead of wrapping around.
  ExpectOverflow([] { StrToInt64Scaled(u"922337203685478", 4); }, u"Int64 overflow");
  // At 4 places this is -9223372036854775810, two below INT64_MIN.
  ExpectOverflow([] { StrToInt64Scaled(u"-922337203685477.581", 4); }, u"Int64 overflow");
  ExpectOverflow([] { StrToInt64Scaled(u"1", 19); }, u"Int64 overflow");
  // Powers of ten beyond 32 bits are exact.
  EXPECT_EQ(StrToInt64Scaled(u"1", 10), 10000000000);
  EXPECT_EQ(StrToInt64Scaled(u"-1.5", 18), -1500000000000000000);
  // Digits beyond the requested places are dropped without rounding, even after eighteen zeros.
  EXPECT_EQ(StrToInt64Scaled(u"1.000000000000000001", 0), 1);
}

TEST(ScaledText, ScaledIntegerToTextAndBack) {
  struct Case {
    Int64 v;
    Integer Places;
    const char* Point;
    const char* Comma;
  };
  // Places digits go after the separator, with a leading zero and zero padding where the value is
  // shorter, so 5 at 2 prints as 0.05. Negative places print the value unchanged, so -123 at -1
  // stays "-123".
  const Case cases[] = {
      {98765, 2, "987.65", "987,65"},
      {5, 2, "0.05", "0,05"},
      {-5, 2, "-0.05", "-0,05"},
      {0, 2, "0.00", "0,00"},
      {100, 2, "1.00", "1,00"},
      {-123, 3, "-0.123", "-0,123"},
      {123, 0, "123", "123"},
      {-123, -1, "-123", "-123"},
      {INT64_MIN, 4, "-922337203685477.5808", "-922337203685477,5808"},
      {INT64_MAX, 18, "9.223372036854775807", "9,223372036854775807"},
      {INT64_MAX, 19, "0.9223372036854775807", "0,9223372036854775807"},
  };
  for (Char Sep : {u'.', u','}) {
    TSeparator Pin(Sep);
    for (const Case& c : cases) {
      const String Text = Int64ScaledToStr(c.v, c.Places);
      EXPECT_EQ(Text, S(Sep == u'.' ? c.Point : c.Comma)) << c.v << " " << c.Places;
      // Negative places wrote the value unscaled, so it is read back with 0 places.
      EXPECT_EQ(StrToInt64Scaled(Text, std::max(c.Places, 0)), c.v) << StringToUtf8(Text);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Decimal places and packed decimals

TEST(Rounding, PlacesAndTheUnchangedValue) {
  EXPECT_EQ(TenPower[0], 1.0);
  // The table runs from ten to the 0th up to ten to the MAX_ROUNDING_PLACES, which is 12 here.
  EXPECT_EQ(TenPower[MAX_ROUNDING_PLACES], 1e12);
  for (Integer p : {0, 5, 12}) {
    EXPECT_NO_THROW(CheckPlaces(p));
    // RoundNear returns its argument as given for every allowed place count, -0.5 at 0 included.
    // Counts above 12 raise the precision message, both from CheckPlaces and from RoundNear.
    EXPECT_EQ(RoundNear(1.23456789L, p), 1.23456789L);
  }
  EXPECT_EQ(RoundNear(-0.5L, 0), -0.5L);
  for (Integer p : {13, 100}) {
    EXPECT_EQ(MessageOf([&] { CheckPlaces(p); }), u"Rounding precision too large");
    EXPECT_EQ(MessageOf([&] { RoundNear(1.0L, p); }), u"Rounding precision too large");
  }
}

TEST(Rounding, PackedDecimalsToScaledIntegers) {
  TSeparator Point(u'.');
  struct Case {
    const char* Bcd;
    Integer Places;
    Int64 Expected;
  };
  // Packed decimals round half away from zero. So 1.25 at 1 gives 13, -1.25 gives -13, -0.5 at 0
  // gives -1 and 9.99 at 0 gives 10.
  const Case cases[] = {
      {"1.25", 1, 13},
      {"-1.25", 1, -13},
      {"-1.24", 1, -12},
      {"7", 2, 700},
      {"0.5", 0, 1},
      {"-0.5", 0, -1},
      {"-0.4", 0, 0},
      {"123.456", 3, 123456},
      {"0", 4, 0},
      {"9.99", 0, 10},
      {"-0.05", 2, -5},
      {"922337203685477.5807", 4, INT64_MAX},
      {"-922337203685477.58079", 4, INT64_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BCDToInt64Scaled(StrToBcd(S(c.Bcd)), c.Places), c.Expected)
        << c.Bcd << " " << c.Places;
  EXPECT_EQ(BCDToIntScaled(StrToBcd(u"-21474836.48"), 2), INT32_MIN);
  EXPECT_EQ(BCDToSmallIntScaled(StrToBcd(u"327.67"), 2), 32767);
  // At 4 places ...58075 is ...5807.5, which rounds up past INT64_MAX.
  ExpectOverflow([] { BCDToInt64Scaled(StrToBcd(u"922337203685477.58075"), 4); },
                 u"Int64 overflow");
  ExpectOverflow([] { BCDToIntScaled(StrToBcd(u"2147483648"), 0); }, u"Integer overflow");
  ExpectOverflow([] { BCDToIntScaled(StrToBcd(u"2147483647.5"), 0); }, u"Integer overflow");
  // The Smallint form reports "Integer overflow", not "Smallint overflow".
  ExpectOverflow([] { BCDToSmallIntScaled(StrToBcd(u"32768"), 0); }, u"Integer overflow");
  ExpectOverflow([] { BCDToSmallIntScaled(StrToBcd(u"-327.69"), 2); }, u"Integer overflow");
  // Negative places are refused in both directions with one message.
  for (Integer p : {-1, -5}) {
    EXPECT_EQ(MessageOf([&] { BCDToInt64Scaled(StrToBcd(u"1"), p); }),
              u"Decimal places must be zero or more.");
    EXPECT_EQ(MessageOf([&] { Int64ToBCDScaled(1, p); }), u"Decimal places must be zero or more.");
  }
}

TEST(Rounding, ScaledIntegersToPackedDecimals) {
  for (Char Sep : {u'.', u','}) {
    TSeparator Pin(Sep);
    struct Case {
      Int64 v;
      Integer Places;
      const char* Text;  // with a point
    };
    const Case cases[] = {
        {-5, 2, "-0.05"},
        {12345, 2, "123.45"},
        {0, 3, "0"},
        {7, 0, "7"},
        {-1, 0, "-1"},
        {INT64_MIN, 0, "-9223372036854775808"},
        {INT64_MIN, 4, "-922337203685477.5808"},
        {INT64_MAX, 19, "0.9223372036854775807"},
    };
    for (const Case& c : cases) {
      TBcd b = Int64ToBCDScaled(c.v, c.Places);
      String Expected = S(c.Text);
      // The expected text is written with a point and rewritten to the separator that is pinned.
      for (Char& ch : Expected)
        if (ch == u'.') ch = Sep;
      EXPECT_EQ(BcdToStr(b), Expected) << c.v << " " << c.Places;
      EXPECT_EQ(IsBcdNegative(b), c.v < 0);
      // The 0x40 bit of SignSpecialPlaces stays clear for every value produced here.
      EXPECT_EQ(b.SignSpecialPlaces & 0x40, 0);
      EXPECT_EQ(BCDToInt64Scaled(b, c.Places), c.v);
    }
    EXPECT_EQ(BcdToStr(IntToBCDScaled(-2147483647 - 1, 2)),
              Sep == u'.' ? u"-21474836.48" : u"-21474836,48");
    EXPECT_EQ(BcdToStr(SmallIntToBCDScaled(-32768, 5)), Sep == u'.' ? u"-0.32768" : u"-0,32768");
  }
}
