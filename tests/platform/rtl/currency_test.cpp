/*
 * Checks the fixed-point currency type against exact expectations: parsing text into raw units of
 * one ten-thousandth, printing raw units back without going through double, checked arithmetic,
 * conversion from double, and locale-formatted output. Every parse uses the invariant settings
 * unless a case changes the decimal separator, so the expected unit counts do not depend on the
 * machine's locale. When a fifth decimal or a product falls exactly halfway, the expected value
 * rounds to the even last digit. Formatted output to fewer digits instead rounds halves away from
 * zero. Overflow and division by zero must raise rather than wrap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Currency.h"
#include "FormatSettingsBuilders.h"

namespace {

TFormatSettings Invariant() { return testsupport::InvariantFormat(); }

// Goes through the throwing StrToCurr, so a mistyped literal in a test fails loudly instead of
// quietly becoming some other amount.
Currency C(const char16_t* s) { return StrToCurr(s, Invariant()); }

}  // namespace

TEST(Currency, TextParsesExactly) {
  // Each row pairs a text with its count of ten-thousandths: "1" is 10000. "0.00015" is 1.5 units,
  // a tie that goes to the even 2, and "0.00025" is 2.5 units, which also lands on 2.
  const struct {
    const char16_t* text;
    Int64 units;
  } cases[] = {
      {u"0", 0},
      {u"1", 10000},
      {u"-1.5", -15000},
      {u" 7 ", 70000},
      {u"0.1", 1000},
      {u"123456789012345.6789", 1234567890123456789},  // beyond a double's 53 bits
      {u"922337203685477.5807", INT64_MAX},
      {u"-922337203685477.5808", INT64_MIN},
      {u"0.00005", 0},  // fifth decimal: ties to even
      {u"0.00015", 2},
      {u"0.00025", 2},
      {u"0.000251", 3},
      {u"-0.00015", -2},
      {u"1.23456", 12346},
      {u"1E3", 10000000},
      {u"12.5e-2", 1250},
      {u"-0", 0},
      {u"-922337203685477.58085", INT64_MIN},  // the tie stays on the even last digit
  };
  for (const auto& c : cases) {
    Currency v;
    ASSERT_TRUE(TryStrToCurr(c.text, v, Invariant())) << StringToUtf8(c.text);
    EXPECT_EQ(v.Raw(), c.units) << StringToUtf8(c.text);
  }
  // Every target is preloaded with 3 because a failed parse must leave it untouched.
  // "922337203685477.5808" is one unit above INT64_MAX, and "-922337203685477.58086" rounds past
  // INT64_MIN. Neither a comma nor space grouping is accepted under the invariant settings.
  const char16_t* bad[] = {
      u"",     u"abc",  u"1.2.3", u"1,5", u"922337203685477.5808", u"-922337203685477.58086",
      u"1e20", u"1 000"};
  for (const char16_t* b : bad) {
    Currency v = 3;
    EXPECT_FALSE(TryStrToCurr(b, v, Invariant())) << StringToUtf8(b);
    EXPECT_EQ(v, Currency(3));
  }
  EXPECT_THROW(StrToCurr(u"x", Invariant()), EConvertError);
  EXPECT_EQ(StrToCurrDef(u"x", Currency(9), Invariant()), Currency(9));
  // Only the separator changes, so "12,50" reads as 12.5, which is 125000 units.
  TFormatSettings cz = Invariant();
  cz.DecimalSeparator = u',';
  EXPECT_EQ(StrToCurr(u"12,50", cz).Raw(), 125000);
}

TEST(Currency, TextRoundTripWithoutDouble) {
  // Printing drops trailing zeros and keeps up to four decimals. The extremes show that the
  // conversion works on the integer itself: 1234567890123456789 has more significant digits than a
  // double holds.
  const struct {
    Int64 units;
    const char16_t* text;
  } cases[] = {
      {0, u"0"},
      {10000, u"1"},
      {125000, u"12.5"},
      {-1, u"-0.0001"},
      {1234567890123456789, u"123456789012345.6789"},
      {INT64_MAX, u"922337203685477.5807"},
      {INT64_MIN, u"-922337203685477.5808"},
  };
  for (const auto& c : cases) {
    Currency v = Currency::FromRaw(c.units);
    EXPECT_EQ(CurrToStr(v, Invariant()), c.text);
    EXPECT_EQ(StrToCurr(CurrToStr(v, Invariant()), Invariant()), v);
  }
  // Exact decimal units make 0.1 + 0.2 equal 0.3, which binary doubles do not.
  EXPECT_EQ(C(u"0.1") + C(u"0.2"), C(u"0.3"));
  TFormatSettings cz = Invariant();
  cz.DecimalSeparator = u',';
  EXPECT_EQ(CurrToStr(C(u"-12.5"), cz), u"-12,5");
}

TEST(Currency, Arithmetic) {
  EXPECT_EQ(C(u"1.5") * C(u"2.25"), C(u"3.375"));
  EXPECT_EQ(C(u"0.0001") * C(u"0.5"), C(u"0"));       // 0.00005 -> even
  EXPECT_EQ(C(u"0.0003") * C(u"0.5"), C(u"0.0002"));  // 0.00015 -> even
  // Division rounds to four places: 10/3 = 3.33333… gives 3.3333 and 2/3 = 0.66666… gives 0.6667,
  // with the same magnitude for a negative dividend.
  EXPECT_EQ(C(u"10") / C(u"3"), C(u"3.3333"));
  EXPECT_EQ(C(u"-10") / C(u"3"), C(u"-3.3333"));
  EXPECT_EQ(C(u"2") / C(u"3"), C(u"0.6667"));
  // Integer operands scale the amount: 1.25 * 4 is 5, and 5 / 4 is 1.25.
  EXPECT_EQ(C(u"1.25") * 4, Currency(5));
  EXPECT_EQ(Currency(5) / 4, C(u"1.25"));
  EXPECT_EQ(-C(u"1.5"), C(u"-1.5"));
  EXPECT_TRUE(C(u"1.0001") > Currency(1));
  EXPECT_TRUE(C(u"-0.0001") < Currency(0));
  Currency sum = Currency(1);
  sum += C(u"0.5");
  EXPECT_EQ(sum, C(u"1.5"));

  // Each of these overflows. INT64_MAX units plus one exceeds the range, and so does negating
  // INT64_MIN. 1e11 * 1e5 = 1e16 is above about 9.2e14. The integer 1e15 would need 1e19 units.
  EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency::FromRaw(1), EOverflow);
  EXPECT_THROW(-Currency::FromRaw(INT64_MIN), EOverflow);
  EXPECT_THROW(C(u"100000000000") * C(u"100000"), EOverflow);
  EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
  EXPECT_THROW(Currency(1000000000000000LL), EOverflow);
}

TEST(Currency, DoubleConversionRoundsTheShortestText) {
  // Each double is first taken at its shortest decimal text, and that text is then rounded. So
  // 0.00015, which a double cannot hold exactly, still counts as the tie 1.5 units and goes to 2,
  // and -1.23455 likewise goes to -12346.
  const struct {
    double v;
    Int64 units;
  } cases[] = {
      {0.00015, 2},
      {0.00025, 2},
      {1.23456, 12346},
      {-1.23455, -12346},
      {0.1, 1000},
      {1e-10, 0},
      {922337203685477.0, 9223372036854770000},
  };
  for (const auto& c : cases) EXPECT_EQ(DoubleToCurrency(c.v).Raw(), c.units) << c.v;
  // 1e15 needs 1e19 units, beyond Int64, and NaN is reported as overflow too.
  EXPECT_THROW(DoubleToCurrency(1e15), EOverflow);
  EXPECT_THROW(DoubleToCurrency(std::numeric_limits<double>::quiet_NaN()), EOverflow);
  EXPECT_EQ(CurrencyToDouble(Currency::FromRaw(12345)), 1.2345);
}

TEST(Currency, FormattedText) {
  // The Czech settings group thousands with a no-break space, use a decimal comma and put the
  // currency string after the amount. At two digits -0.0004 becomes zero and is printed without a
  // sign.
  const TFormatSettings cz = testsupport::CzechFormat();
  const struct {
    const char16_t* v;
    TFloatFormat f;
    int digits;
    const char16_t* text;
  } cases[] = {
      {u"1234.5678", ffFixed, 2, u"1234,57"},
      {u"1234.5678", ffNumber, 2, u"1\u00A0234,57"},
      {u"1234.5678", ffFixed, 6, u"1234,567800"},
      {u"0.005", ffFixed, 2, u"0,01"},
      {u"-0.005", ffFixed, 2, u"-0,01"},
      {u"-0.0004", ffFixed, 2, u"0,00"},
      {u"1234.5", ffCurrency, 2, u"1\u00A0234,50 Kč"},
      {u"-1234.5", ffCurrency, 2, u"-1\u00A0234,50 Kč"},
      {u"12.5", ffGeneral, 0, u"12,5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CurrToStrF(C(c.v), c.f, c.digits, cz), c.text) << StringToUtf8(c.v);
}
