/*
 * Tests number-to-text and text-to-number conversion under explicit format settings, picture
 * formats, and the rounding helpers. Point() and Czech() supply the two settings used throughout.
 * The expected strings show what they contain: a point decimal separator, and a comma decimal
 * separator with non-breaking-space thousands and a "Kč" currency suffix. The last test switches
 * the C library's numeric locale to one with a different decimal point, runs conversions while
 * that locale is active, puts the locale and LOCPATH back, and only then compares the results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "FloatConv.h"
#include "FormatSettingsBuilders.h"
#include "Rounding.h"

namespace {

TFormatSettings Point() { return testsupport::InvariantFormat(); }
TFormatSettings Czech() { return testsupport::CzechFormat(); }

}  // namespace

// Up to 15 significant digits are used, and trailing zeros are dropped. Exponent form starts at
// 1e15 and below 0.0001: 0.0001 stays fixed, while 0.00001 becomes "1E-5". 0.1 + 0.2 is
// 0.30000000000000004 in binary, which becomes "0.3" at 15 digits.
TEST(FloatToStr, ShortestFifteenDigitForm) {
  const struct {
    Extended v;
    const char16_t* text;
  } cases[] = {
      {0, u"0"},
      {1, u"1"},
      {-1.5, u"-1.5"},
      {0.1 + 0.2, u"0.3"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {12345.678, u"12345.678"},
      {1.932875281181345,
       u"1.93287528118134"},  // binary value 1.93287528118134499..., one rounding only
      {123456789012345.0, u"123456789012345"},
      {1e15, u"1E15"},
      {1e20, u"1E20"},
      {-2.5e21, u"-2.5E21"},
      {0.0001, u"0.0001"},
      {0.00001, u"1E-5"},
      {1.5e-5, u"1.5E-5"},
      {1e-300, u"1E-300"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {-std::numeric_limits<double>::infinity(), u"-INF"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStr(c.v, Point()), c.text) << static_cast<double>(c.v);
  EXPECT_EQ(FloatToStr(-1.5, Czech()), u"-1,5");
  EXPECT_EQ(FloatToStr(1.5e-5, Czech()), u"1,5E-5");
}

// Every listed value fits in 15 significant digits, so its text must read back to the identical
// double under both settings.
TEST(FloatToStr, TextReadsBackToTheSameValue) {
  const double values[] = {
      0.1, -2.5, 1e20, 1.5e-5, 123456.789, 3.14159265358979, -0.000123, 987654321012345.0, 1e-300};
  for (double v : values) {
    for (const TFormatSettings& fs : {Point(), Czech()}) {
      double back = 0;
      ASSERT_TRUE(TryStrToFloat(FloatToStr(v, fs), back, fs)) << v;
      EXPECT_EQ(back, v);
    }
  }
}

TEST(FloatToStrF, Formats) {
  const TFormatSettings p = Point(), cz = Czech();
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2, p), u"1234.57");
  EXPECT_EQ(FloatToStrF(1234.5678, ffNumber, 15, 2, p), u"1,234.57");
  EXPECT_EQ(FloatToStrF(1234567.5, ffNumber, 15, 0, cz), u"1\u00A0234\u00A0568");
  EXPECT_EQ(FloatToStrF(0.005, ffFixed, 15, 2, p), u"0.01");
  EXPECT_EQ(FloatToStrF(0.125, ffFixed, 15, 2, p), u"0.13");  // an exact tie goes away from zero
  EXPECT_EQ(FloatToStrF(-0.125, ffFixed, 15, 2, p), u"-0.13");
  // -0.001 rounds to zero at two decimals and is printed without a minus sign.
  EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 15, 2, p), u"0.00");
  // Precision 4 limits the value to four significant digits (1.235), and Digits 6 then pads the
  // decimals with zeros.
  EXPECT_EQ(FloatToStrF(1.23456789, ffFixed, 4, 6, p), u"1.235000");
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 5, 2, p), u"1.2345E+03");
  // Precision 3 gives three significant digits, and with Digits 0 the exponent has no leading
  // zeros.
  EXPECT_EQ(FloatToStrF(-0.00012, ffExponent, 3, 0, p), u"-1.20E-4");
  EXPECT_EQ(FloatToStrF(1e20, ffFixed, 15, 2, p), u"1E20");  // more digits than precision
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, cz), u"1\u00A0234,50 Kč");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, cz), u"-1\u00A0234,50 Kč");
  EXPECT_EQ(FloatToStrF(2.0 / 3, ffGeneral, 4, 0, p), u"0.6667");
}

// A picture has up to three sections separated by ";": positive, negative and zero. Quoted text is
// copied as written, and "E+"/"E-" choose whether a plus sign is shown.
TEST(FormatFloat, Pictures) {
  const TFormatSettings p = Point();
  const struct {
    const char16_t* fmt;
    Extended v;
    const char16_t* text;
  } cases[] = {
      {u"0.00", 3.14159, u"3.14"},
      {u"#,##0.00", 1234567.891, u"1,234,567.89"},
      {u"0", 2.5, u"3"},
      {u"#.##", 0.5, u".5"},
      {u"0.###", 1.5, u"1.5"},
      {u"000", 7, u"007"},
      {u"0.00;(0.00)", -5.5, u"(5.50)"},
      {u"0.00;(0.00)", 0, u"0.00"},  // zero without a section of its own is positive
      {u"0.00;(0.00)", 5.5, u"5.50"},
      {u"0.00;(0.00);'zero'", 0, u"zero"},
      {u"0.0;-0.0;'nothing'", 0.01, u"nothing"},  // rounds to zero: the zero section
      {u"0.00", -0.001, u"0.00"},
      {u"0.00", -12.345, u"-12.35"},
      {u"0.0E+00", 12345, u"1.2E+04"},
      {u"0.00E-0", 0.00012, u"1.20E-4"},
      {u"0.00e+0", 0.00012, u"1.20e-4"},
      {u"'$'#,##0", 1000, u"$1,000"},
      {u"\"Total: \"0.0", 2.25, u"Total: 2.3"},
      {u"", 1.5, u"1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.fmt, c.v, p), c.text) << StringToUtf8(c.fmt);
  EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, Czech()), u"1\u00A0234,50");
}

// Surrounding spaces, a leading sign and a bare leading or trailing point are accepted. Underflow
// gives 0, while overflow, an incomplete exponent, hex and special values are rejected. On
// rejection v keeps its earlier value (7).
TEST(StrToFloat, AcceptsAndRejects) {
  const TFormatSettings p = Point();
  const struct {
    const char16_t* text;
    double v;
  } good[] = {
      {u" 12.5 ", 12.5}, {u"+3", 3},       {u"-.5", -0.5},     {u"5.", 5},
      {u"1E3", 1000},    {u"1e-3", 0.001}, {u"-2.5E+2", -250}, {u"1e-99999", 0},
  };
  for (const auto& c : good) {
    double v = -1;
    EXPECT_TRUE(TryStrToFloat(c.text, v, p)) << StringToUtf8(c.text);
    EXPECT_EQ(v, c.v) << StringToUtf8(c.text);
  }
  const char16_t* bad[] = {u"",    u" ",   u"abc",     u"1.2.3", u"1,5", u"1e",
                           u"--1", u"1 2", u"1e99999", u"0x10",  u"INF", u"NaN"};
  for (const char16_t* b : bad) {
    double v = 7;
    EXPECT_FALSE(TryStrToFloat(b, v, p)) << StringToUtf8(b);
    EXPECT_EQ(v, 7);
  }
  Extended e;
  double d;
  // 1e400 is beyond the largest double (about 1.8e308), so it succeeds only for the Extended
  // overload.
  EXPECT_TRUE(TryStrToFloat(u"1e400", e, p));  // fits the extended range only
  EXPECT_FALSE(TryStrToFloat(u"1e400", d, p));
  EXPECT_EQ(StrToFloat(u"1,5", Czech()), 1.5);
  EXPECT_EQ(StrToFloatDef(u"x", 4.5, p), 4.5);
  try {
    StrToFloat(u"abc", p);
    FAIL();
  } catch (const EConvertError& ex) {
    EXPECT_EQ(ex.Message(), u"'abc' is not a valid floating point value");
  }
}

// Round sends halves to the even neighbour by default (2.5 to 2, 3.5 to 4, 0.5 to 0), while Trunc
// cuts toward zero. A value outside the Int64 range, or NaN, raises EInvalidOp.
TEST(Rounding, RoundTruncFrac) {
  const struct {
    Extended x;
    Int64 round, trunc;
  } cases[] = {
      {2.5, 2, 2},    {3.5, 4, 3},
      {-2.5, -2, -2}, {-3.5, -4, -3},
      {0.5, 0, 0},    {1.5, 2, 1},
      {2.4999, 2, 2}, {-0.6, -1, 0},
      {-2.7, -3, -2}, {1e18, 1000000000000000000, 1000000000000000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.x), c.round) << static_cast<double>(c.x);
    EXPECT_EQ(Trunc(c.x), c.trunc) << static_cast<double>(c.x);
  }
  EXPECT_EQ(Frac(-2.75L), -0.75L);
  EXPECT_EQ(Int(-2.75L), -2.0L);
  EXPECT_THROW(Round(1e30L), EInvalidOp);
  EXPECT_THROW(Trunc(std::numeric_limits<Extended>::quiet_NaN()), EInvalidOp);

  // The previous mode is put back so later tests see the default. Under rmUp, 2.1 rounds to 3.
  TRoundingMode old = SetRoundMode(rmUp);
  EXPECT_EQ(Round(2.1L), 3);
  EXPECT_EQ(GetRoundMode(), rmUp);
  SetRoundMode(old);
  EXPECT_EQ(Round(2.1L), 2);
}

TEST(Rounding, RoundToDecimalDigits) {
  const struct {
    double v;
    int digit;
    double even, away;
  } cases[] = {
      {1234567, 3, 1235000, 1235000},
      {1.234, -2, 1.23, 1.23},
      {1.235, -2, 1.24, 1.24},
      {1.225, -2, 1.22, 1.23},
      {2.675, -2, 2.68, 2.68},
      {-1.225, -2, -1.22, -1.23},
      {2.5, 0, 2, 3},
      {-2.5, 0, -2, -3},
      {0.5, 0, 0, 1},
      {0.004, -2, 0, 0},
      {9.995, -2, 10, 10},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RoundTo(c.v, c.digit), c.even) << c.v << " " << c.digit;
    EXPECT_DOUBLE_EQ(SimpleRoundTo(c.v, c.digit), c.away) << c.v << " " << c.digit;
  }
  // A digit of 38 is rejected with EInvalidArgument.
  EXPECT_THROW(RoundTo(1, 38), EInvalidArgument);
}

// Float text never depends on the process locale, even when something (a toolkit, a library)
// applies the user's locale to the C library behind our back. The Pashto locale's decimal
// point is two bytes in UTF-8, the hardest case for code that reads printf's output.
TEST(FloatText, IndependentOfTheProcessLocale) {
  namespace fsys = std::filesystem;
  // The process id keeps concurrent runs from sharing a locale folder.
  fsys::path dir = fsys::temp_directory_path() / ("morvelt-numeric-" + std::to_string(::getpid()));
  fsys::create_directories(dir);
  std::string cmd =
      "localedef -i ps_AF -f UTF-8 '" + (dir / "ps_AF.UTF-8").string() + "' >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  // The test checks for the built LC_NUMERIC file rather than trusting localedef's return code,
  // and skips when it is missing.
  if (!fsys::exists(dir / "ps_AF.UTF-8" / "LC_NUMERIC")) {
    fsys::remove_all(dir);
    GTEST_SKIP() << "localedef could not build ps_AF.UTF-8 (rc " << rc << ")";
  }
  const char* OldPath = std::getenv("LOCPATH");
  std::string SavedPath = OldPath ? OldPath : "";
  ::setenv("LOCPATH", dir.c_str(), 1);
  // setlocale's returned string may be overwritten by the next call, so its name is copied before
  // switching.
  const std::string Before = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "ps_AF.UTF-8"), nullptr);
  char Probe[32];
  std::snprintf(Probe, sizeof Probe, "%.1f", 1.5);
  // This check shows that the switch really reached the C library, so the results below are a
  // genuine test.
  EXPECT_STRNE(Probe, "1.5");  // the C library does use the locale now
  String Texts[] = {FloatToStr(1.5, Point()), FloatToStr(-123456.789, Point()),
                    FloatToStrF(2.0 / 3, ffFixed, 15, 4, Point()), FloatToStr(1e-7, Point())};
  // These results are computed while the ps_AF locale is active. They are compared only after the
  // locale and LOCPATH are restored and the folder is removed.
  double Rounded[] = {RoundTo(2.345, -2), SimpleRoundTo(2.345, -2), RoundTo(1234.5, 1)};
  std::setlocale(LC_NUMERIC, Before.c_str());
  if (OldPath)
    ::setenv("LOCPATH", SavedPath.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
  fsys::remove_all(dir);
  EXPECT_EQ(Texts[0], u"1.5");
  EXPECT_EQ(Texts[1], u"-123456.789");
  EXPECT_EQ(Texts[2], u"0.6667");
  EXPECT_EQ(Texts[3], u"1E-7");
  EXPECT_DOUBLE_EQ(Rounded[0], 2.34);
  EXPECT_DOUBLE_EQ(Rounded[1], 2.35);
  EXPECT_DOUBLE_EQ(Rounded[2], 1230);
}
