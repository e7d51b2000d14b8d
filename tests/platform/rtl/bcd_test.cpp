/*
 * Tests the BCD decimal type: parsing and printing text, the packed layout it stores, conversions
 * to and from double, Currency and integers, and ordering. The helpers B and T parse and print
 * with the invariant format, so most cases can be written as plain decimal text, and one case
 * swaps in a comma separator to show that the separator comes from the format settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Bcd.h"
#include "FormatSettingsBuilders.h"

namespace {

TFormatSettings Point() { return testsupport::InvariantFormat(); }

TBcd B(const char16_t* s) { return StrToBcd(s, Point()); }
String T(const TBcd& b) { return BcdToStr(b, Point()); }

}  // namespace

TEST(Bcd, TextRoundTrip) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"0", u"0"},
      {u"1", u"1"},
      {u"-1", u"-1"},
      {u"12.345", u"12.345"},
      {u"0.05", u"0.05"},
      {u"-0.05", u"-0.05"},
      {u" 007.50 ", u"7.5"},
      {u"-0.000", u"0"},
      {u".5", u"0.5"},
      {u"123456789012345678901234567890.123456789", u"123456789012345678901234567890.123456789"},
      {u"1234567890123456789012345678901234567890123456789012345678901234",
       u"1234567890123456789012345678901234567890123456789012345678901234"},
  };
  // Printing normalizes the value: leading zeros, trailing fraction zeros and surrounding spaces
  // go, a bare fraction gains a leading 0, and negative zero prints as 0. The 64-digit case is
  // accepted, while the 65-digit one in the bad list is refused.
  for (const auto& c : cases) EXPECT_EQ(T(B(c.in)), c.out) << StringToUtf8(c.in);
  // Exponents, a second point, doubled signs and a comma are all refused; the comma fails because
  // the invariant format's separator is not a comma.
  const char16_t* bad[] = {u"",
                           u"abc",
                           u"1e5",
                           u"1.2.3",
                           u"1,5",
                           u"--1",
                           u"12345678901234567890123456789012345678901234567890123456789012345"};
  for (const char16_t* b : bad) {
    TBcd v;
    EXPECT_FALSE(TryStrToBcd(b, v, Point())) << StringToUtf8(b);
  }
  // TryStrToBcd only returns false, whereas StrToBcd raises EBcdException with the rejected text
  // quoted in the message.
  try {
    B(u"abc");
    FAIL();
  } catch (const EBcdException& e) {
    EXPECT_EQ(e.Message(), u"'abc' is not a valid BCD value");
  }
  TFormatSettings cz = Point();
  cz.DecimalSeparator = u',';
  EXPECT_EQ(BcdToStr(StrToBcd(u"-1,25", cz), cz), u"-1,25");
}

TEST(Bcd, StoredLayout) {
  // Traced for -12.345: there are 5 digits in all, the sign sits in bit 0x80 next to 3 decimal
  // places, and the digits are packed two per byte, high nibble first (12 34 5 and then a 0
  // nibble). BcdPrecision therefore gives 5 - 3 = 2 integer digits.
  TBcd b = B(u"-12.345");
  EXPECT_EQ(b.Precision, 5);
  EXPECT_EQ(b.SignSpecialPlaces, 0x80 | 3);
  EXPECT_EQ(b.Fraction[0], 0x12);
  EXPECT_EQ(b.Fraction[1], 0x34);
  EXPECT_EQ(b.Fraction[2], 0x50);
  EXPECT_EQ(BcdPrecision(b), 2);
  EXPECT_EQ(BcdScale(b), 3);
  EXPECT_TRUE(IsBcdNegative(b));

  TBcd small = B(u"0.05");  // decimals keep their leading zero digit
  EXPECT_EQ(small.Precision, 2);
  EXPECT_EQ(BcdScale(small), 2);
  EXPECT_EQ(small.Fraction[0], 0x05);
}

TEST(Bcd, DoubleAndCurrencyConversions) {
  EXPECT_EQ(BcdToDouble(B(u"12.5")), 12.5);
  EXPECT_EQ(BcdToDouble(B(u"-0.1")), -0.1);
  const struct {
    double v;
    const char16_t* text;
  } doubles[] = {
      {0.1 + 0.2, u"0.3"}, {1e20, u"100000000000000000000"}, {-1.5e-5, u"-0.000015"},
      {0, u"0"},           {2.0 / 3, u"0.666666666666667"},
  };
  // The expected texts show a double is carried over with 15 significant digits, so 0.1 + 0.2
  // prints as 0.3 and 2/3 as 0.666666666666667.
  for (const auto& c : doubles) EXPECT_EQ(T(DoubleToBcd(c.v)), c.text) << c.v;
  EXPECT_THROW(DoubleToBcd(std::numeric_limits<double>::quiet_NaN()), EBcdException);

  // Raw Currency units, including both Int64 extremes, must convert to BCD and back unchanged.
  for (Int64 units : {Int64(0), Int64(1), Int64(-15000), INT64_MAX, INT64_MIN}) {
    TBcd b;
    ASSERT_TRUE(CurrToBcd(Currency::FromRaw(units), b));
    Currency back;
    ASSERT_TRUE(BcdToCurr(b, back));
    EXPECT_EQ(back.Raw(), units);
  }
  TBcd b;
  // The last two arguments cap the total digits and the decimals: 2 decimals turn 1.2345 into
  // 1.23, and a limit of 4 digits cannot hold 12345.6789.
  ASSERT_TRUE(CurrToBcd(StrToCurr(u"1.2345", Point()), b, 32, 2));
  EXPECT_EQ(T(b), u"1.23");
  EXPECT_FALSE(CurrToBcd(StrToCurr(u"12345.6789", Point()), b, 4));

  const struct {
    const char16_t* text;
    Int64 units;
  } currs[] = {
      {u"1.23455", 12346},
      {u"1.23445", 12344},
      {u"-1.23455", -12346},
      {u"7", 70000},
  };
  // Currency keeps four decimals, and ties round to the even last digit: 1.23455 gives 12346,
  // while 1.23445 gives 12344.
  for (const auto& c : currs) {
    Currency v;
    ASSERT_TRUE(BcdToCurr(B(c.text), v));
    EXPECT_EQ(v.Raw(), c.units) << StringToUtf8(c.text);
  }
  Currency v;
  // 1e20 lies beyond the Currency range, so the conversion reports failure instead of wrapping.
  EXPECT_FALSE(BcdToCurr(B(u"100000000000000000000"), v));
  EXPECT_EQ(T(Int64ToBcd(INT64_MIN)), u"-9223372036854775808");
  EXPECT_EQ(T(IntegerToBcd(-42)), u"-42");
}

TEST(Bcd, Compare) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int r;
  } cases[] = {
      {u"1.50", u"1.5", 0}, {u"-2", u"1", -1}, {u"0.45", u"0.5", -1}, {u"-0.45", u"-0.5", 1},
      {u"10", u"9", 1},     {u"-0", u"0", 0},  {u"007", u"7.000", 0},
  };
  // Each pair is checked in both orders, so the result must flip sign; scale, trailing zeros and
  // negative zero do not affect equality.
  for (const auto& c : cases) {
    EXPECT_EQ(BcdCompare(B(c.a), B(c.b)), c.r) << StringToUtf8(c.a) << " " << StringToUtf8(c.b);
    EXPECT_EQ(BcdCompare(B(c.b), B(c.a)), -c.r);
  }
}
