/*
 * Checks the text that Format produces for integer, string, character, float, currency and pointer
 * specifiers, for argument indexes, for widths and precisions taken from the argument list, and
 * for the EConvertError raised on wrong or missing arguments. Most tests build a braced list of
 * Case pairs and pass it to Check, which compares each result with its expected text. Float and
 * currency tests pass a TFormatSettings explicitly. One test changes the global FormatSettings and
 * puts the saved copy back before it asserts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "FloatConv.h"
#include "FormatSettingsBuilders.h"
#include "SysUtils.h"

namespace {
using testsupport::U8;

// Got is computed while the list is built, so every Format call in a test runs before Check
// compares anything; an exception from one ends the test before any comparison.
struct Case {
  String Got;
  String Expected;
};

void Check(const std::vector<Case>& cases) {
  // The index counts from 0 in the braced list, so a failure names the entry to look at.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].Got, cases[i].Expected) << "case " << i;
}

// Settings as a Czech desktop has them.
using testsupport::CzechFormat;
}  // namespace

TEST(Format, IntegerSpecifiers) {
  // Precision counts digits, not the sign: %.5d of -42 pads 42 to 00042 and prefixes the minus.
  // The argument's type sets the width for %u and %x: -1 as a 32-bit Integer gives 2^32-1 =
  // 4294967295, and Int64(-1) gives 2^64-1.
  Check({
      {Format(u"%d", {42}), u"42"},
      {Format(u"%d", {-42}), u"-42"},
      {Format(u"%5d|%-5d|", {42, 42}), u"   42|42   |"},
      {Format(u"%.5d", {-42}), u"-00042"},  // precision: minimum digits after the sign
      {Format(u"%8.4d", {7}), u"    0007"},
      {Format(u"%.1d", {123}), u"123"},
      {Format(u"%d", {INT32_MIN}), u"-2147483648"},
      {Format(u"%d", {INT64_MIN}), u"-9223372036854775808"},
      {Format(u"%d", {UINT64_MAX}), u"18446744073709551615"},
      {Format(u"%d", {Cardinal(4000000000u)}), u"4000000000"},
      {Format(u"%d %d %d", {Byte(200), SmallInt(-5), Word(60000)}), u"200 -5 60000"},
      {Format(u"%u", {-1}), u"4294967295"},  // an Integer read as unsigned
      {Format(u"%u", {Int64(-1)}), u"18446744073709551615"},
      {Format(u"%x", {255}), u"FF"},
      {Format(u"%X", {-1}), u"FFFFFFFF"},
      {Format(u"%x", {Int64(-2)}), u"FFFFFFFFFFFFFFFE"},
      {Format(u"%.4x", {10}), u"000A"},
      {Format(u"%D", {3}), u"3"},  // type letters in either case
  });
}

TEST(Format, StringAndCharacterSpecifiers) {
  // %.3s keeps three characters of name, "Pří", and a width smaller than the text leaves it whole.
  const String name = u"Příliš žluťoučký kůň";
  const std::string utf8 = "úpěl ďábelské ódy";
  // Narrow strings, std::string and char16_t or char characters are expected to come out as the
  // same UTF-16 text, and a null Char pointer prints nothing.
  Check({
      {Format(u"Soubor %s nenalezen.", {name}), u"Soubor Příliš žluťoučký kůň nenalezen."},
      {Format(u"[%8s]", {u"kůň"}), u"[     kůň]"},
      {Format(u"[%-8s]", {u"kůň"}), u"[kůň     ]"},
      {Format(u"[%.3s]", {name}), u"[Pří]"},                  // precision cuts
      {Format(u"[%2s]", {name}), u"[Příliš žluťoučký kůň]"},  // width never cuts
      {Format(u"%s|%s|%s", {"ódy", utf8, std::string("x")}), u"ódy|úpěl ďábelské ódy|x"},
      {Format(u"%s%s", {u'ř', 'a'}), u"řa"},
      {Format(u"%s", {String()}), u""},
      {Format(u"%s", {static_cast<const Char*>(nullptr)}), u""},
      {Format(u"%s/%s", {true, false}), u"True/False"},
      {Format(u"%c%c%c", {u'ž', 'x', 0x159}), u"žxř"},
      {Format(u"100%% %s", {u"hotovo"}), u"100% hotovo"},
      {Format(u"bez parametrů", {}), u"bez parametrů"},
      {Format(u"", {}), u""},
  });
}

TEST(Format, IndexWidthAndPrecisionFromArguments) {
  // After an explicit index the next plain specifier takes the following one, so with {a, b},
  // %0:s-%s-%0:s-%s reads indexes 0,1,0,1. A star takes the next argument first: %*.*f with {8, 1,
  // 2.25} uses width 8, precision 1, then rounds 2.25 to 2.3. A negative star width left-justifies
  // like '-'.
  Check({
      {Format(u"%1:s %0:s", {u"svět", u"ahoj"}), u"ahoj svět"},
      {Format(u"%0:s-%s-%0:s-%s", {u"a", u"b"}),
       u"a-b-a-b"},  // after an index the next one follows
      {Format(u"[%*d]", {6, 42}), u"[    42]"},
      {Format(u"[%-*d]", {6, 42}), u"[42    ]"},
      {Format(u"[%*d]", {-6, 42}), u"[42    ]"},
      {Format(u"[%.*f]", {3, 2.5}), u"[2.500]"},
      {Format(u"[%*.*f]", {8, 1, 2.25}), u"[     2.3]"},
      {Format(u"[%*s]", {std::size_t(4), u"ř"}), u"[   ř]"},
      {Format(u"%2:s%1:s%0:s", {u"c", u"b", u"a"}), u"abc"},
  });
}

TEST(Format, FloatSpecifiersWithInvariantSettings) {
  // Invariant settings fix the separators, so the expected strings do not depend on the machine
  // running the test.
  const TFormatSettings fs = TFormatSettings::Invariant();
  // %f defaults to 2 decimals and %e to 15 significant digits with a three-digit exponent. %g
  // drops trailing zeros and writes 0.0001 plainly but 0.00001 as 1E-5. Ties round away from zero:
  // 0.125 to 2 places is 0.13.
  Check({
      {Format(u"%f", {3.14159}, fs), u"3.14"},
      {Format(u"%.3f", {2.0}, fs), u"2.000"},
      {Format(u"%.0f", {2.5}, fs), u"3"},  // half away from zero
      {Format(u"%.0f", {-2.5}, fs), u"-3"},
      {Format(u"%.2f", {0.125}, fs), u"0.13"},
      {Format(u"%.2f", {-0.001}, fs), u"0.00"},  // no negative zero
      {Format(u"%.2f", {1e15}, fs), u"1000000000000000.00"},
      {Format(u"%8.2f|%-8.2f|", {-1.5, 1.5}, fs), u"   -1.50|1.50    |"},
      {Format(u"%f", {1.0f}, fs), u"1.00"},
      {Format(u"%f", {Extended(1) / 3}, fs), u"0.33"},
      {Format(u"%n", {1234567.891}, fs), u"1,234,567.89"},
      {Format(u"%.0n", {-999.5}, fs), u"-1,000"},
      {Format(u"%n", {12.0}, fs), u"12.00"},
      {Format(u"%e", {1.0}, fs), u"1.00000000000000E+000"},
      {Format(u"%.3e", {-12345.678}, fs), u"-1.23E+004"},
      {Format(u"%.4e", {0.000123456}, fs), u"1.235E-004"},
      {Format(u"%e", {0.0}, fs), u"0.00000000000000E+000"},
      {Format(u"%g", {0.1}, fs), u"0.1"},
      {Format(u"%g", {1.0 / 3}, fs), u"0.333333333333333"},
      {Format(u"%g", {100.0}, fs), u"100"},
      {Format(u"%g", {-2.5}, fs), u"-2.5"},
      {Format(u"%g", {0.0}, fs), u"0"},
      {Format(u"%g", {1e20}, fs), u"1E20"},
      {Format(u"%g", {123456789012345678.0}, fs), u"1.23456789012346E17"},
      {Format(u"%g", {0.0001}, fs), u"0.0001"},
      {Format(u"%g", {0.00001}, fs), u"1E-5"},
      {Format(u"%g", {999999999999999.0}, fs), u"999999999999999"},
      {Format(u"%.3g", {1234.5}, fs), u"1.23E3"},
      {Format(u"%.3g", {0.5}, fs), u"0.5"},
      {Format(u"%f|%g",
              {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
              fs),
       u"INF|-INF"},
      {Format(u"%e", {std::nan("")}, fs), u"NAN"},
      {Format(u"%.25f", {0.5}, fs), u"0.500000000000000000"},  // at most 18 digits
      {Format(u"%.0f|%.0f", {0.4, 0.6}, fs), u"0|1"},
  });
  // Values a hair from a tie round once, from the exact value, as the float conversions do.
  const Extended belowTie = std::nextafter(0.125L, 0.0L), aboveTie = std::nextafter(2.5L, 3.0L);
  // belowTie is the closest Extended under 0.125. Its exact value is below the tie, so every
  // specifier rounds it down. The last entry requires Format to agree with FloatToStrF at
  // precision 18 and 2 digits.
  Check({
      {Format(u"%.2f", {belowTie}, fs), u"0.12"},
      {Format(u"%.2f", {-belowTie}, fs), u"-0.12"},
      {Format(u"%.2n|%.2e|%.2g", {belowTie, belowTie, belowTie}, fs), u"0.12|1.2E-001|0.12"},
      {Format(u"%.0f", {std::nextafter(2.5L, 2.0L)}, fs), u"2"},
      {Format(u"%.0f", {aboveTie}, fs), u"3"},
      {Format(u"%.2f", {belowTie}, fs), FloatToStrF(belowTie, ffFixed, 18, 2, fs)},
  });
}

TEST(Format, SeparatorsComeFromTheSettings) {
  // Per the expected strings, CzechFormat uses a comma for decimals, U+00A0 for thousands and Kč
  // after the amount. %.0m of -0.4 rounds to 0 and drops the minus.
  const TFormatSettings cz = CzechFormat();
  Check({
      {Format(u"%.2f", {1234.5}, cz), u"1234,50"},
      {Format(u"%n", {1234567.891}, cz), u"1\u00A0234\u00A0567,89"},
      {Format(u"%g", {2.5}, cz), u"2,5"},
      {Format(u"%.3e", {1500.0}, cz), u"1,50E+003"},
      {Format(u"%m", {1234.5}, cz), u"1\u00A0234,50 Kč"},
      {Format(u"%m", {-3.0}, cz), u"-3,00 Kč"},
      {Format(u"%.0m", {-0.4}, cz), u"0 Kč"},
      {Format(u"Částka %s: %.2f Kč", {u"celkem", 99.999}, cz), u"Částka celkem: 100,00 Kč"},
  });
  TFormatSettings noThousands = cz;
  // With a zero separator, %n groups nothing.
  noThousands.ThousandSeparator = 0;
  EXPECT_EQ(Format(u"%n", {1234567.0}, noThousands), u"1234567,00");

  TFormatSettings money = TFormatSettings::Invariant();
  money.CurrencyString = u"$";
  struct MoneyCase {
    Byte Neg;
    String Expected;
  };
  // Each entry pairs a NegCurrFormat value with the layout -1.5 must take. Streaming int(c.Neg)
  // prints the Byte as a number on failure.
  const MoneyCase neg[] = {{0, u"($1.50)"}, {1, u"-$1.50"}, {2, u"$-1.50"},  {3, u"$1.50-"},
                           {4, u"(1.50$)"}, {5, u"-1.50$"}, {8, u"-1.50 $"}, {15, u"(1.50 $)"}};
  for (const auto& c : neg) {
    money.NegCurrFormat = c.Neg;
    EXPECT_EQ(Format(u"%m", {-1.5}, money), c.Expected) << int(c.Neg);
  }
  // CurrencyFormat governs positive amounts, which NegCurrFormat leaves alone.
  money.CurrencyFormat = 2;
  EXPECT_EQ(Format(u"%m", {1.5}, money), u"$ 1.50");
}

TEST(Format, TheGlobalSettingsAreTheDefault) {
  // The result is taken first and the global is restored before the check, so later tests see the
  // original settings.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = u',';
  const String got = Format(u"%.1f", {0.5});
  FormatSettings = saved;
  EXPECT_EQ(got, u"0,5");
}

TEST(Format, PointersAndArgumentKinds) {
  int x = 0;
  const String p = Format(u"%p", {&x});
  // %p writes two hex digits per pointer byte, zero-padded, which the IntToHex comparison also
  // requires.
  EXPECT_EQ(p.size(), sizeof(void*) * 2);
  EXPECT_EQ(p, IntToHex(reinterpret_cast<std::uintptr_t>(&x), sizeof(void*) * 2));
  EXPECT_EQ(Format(u"%p", {nullptr}), String(sizeof(void*) * 2, u'0'));
  EXPECT_EQ(Format(u"%p", {reinterpret_cast<const void*>(0xABC)}), u"0000000000000ABC");

  // every integer type and enumerations go through %d
  enum TColor { clRed, clGreen, clBlue };
  // clBlue is the third enumerator, so it prints 2.
  EXPECT_EQ(Format(u"%d %d %d %d %d", {short(-1), 2L, 3LL, 4UL, clBlue}), u"-1 2 3 4 2");
  // float, double and Extended all round 1.25, 2.25 and 3.25 away from zero at one decimal.
  EXPECT_EQ(Format(u"%.1f %.1f %.1f", {1.25f, 2.25, Extended(3.25)}), u"1.3 2.3 3.3");
}

// args is copied and then cleared before Format runs, so the expected text can only come from
// values the copied TVarRec entries still hold themselves.
TEST(Format, ArgumentsKeptInAVectorOwnTheirTemporaries) {
  std::vector<TVarRec> args;
  args.push_back(IntToStr(12345) + u" Kč");  // a temporary moved in
  args.push_back(std::string("žluť"));       // UTF-8 temporary, converted at once
  args.push_back(7);
  std::vector<TVarRec> copy = args;
  args.clear();
  EXPECT_EQ(Format(u"%s/%s/%d", copy), u"12345 Kč/žluť/7");
  EXPECT_EQ(Format(u"%s", copy, CzechFormat()), u"12345 Kč");
}

// Every entry must raise EConvertError; other exception types pass through and fail the test.
TEST(Format, WrongOrMissingArgumentsRaiseConvertError) {
  struct Bad {
    String Fmt;
    std::vector<TVarRec> Args;
    String Message;
  };
  const String invalid = u"Format '%s' invalid or incompatible with argument";
  const String missing = u"No argument for format '%s'";
  std::vector<Bad> cases;
  cases.push_back({u"%d", {1.5}, invalid});
  cases.push_back({u"%d", {u"12"}, invalid});
  cases.push_back({u"%f", {12}, invalid});
  cases.push_back({u"%s", {12}, invalid});
  cases.push_back({u"%x", {2.0}, invalid});
  cases.push_back({u"%p", {5}, invalid});
  cases.push_back({u"%*d", {u"x", 5}, invalid});
  // The comment's reason stands: INT_MIN has no positive counterpart to serve as a left-justifying
  // width.
  cases.push_back({u"%*d", {INT_MIN, 5}, invalid});  // no width of that size to the left
  cases.push_back({u"%q", {1}, invalid});            // unknown type
  cases.push_back({u"abc %", {1}, invalid});         // cut short
  cases.push_back({u"%5.", {1}, invalid});
  cases.push_back({u"%-", {1}, invalid});
  cases.push_back({u"%d %d", {1}, missing});
  cases.push_back({u"%s", {}, missing});
  // Index 3 with only two arguments counts as missing, not invalid.
  cases.push_back({u"%3:s", {u"a", u"b"}, missing});
  // The star consumes 5, leaving no value for d.
  cases.push_back({u"%*d", {5}, missing});
  cases.push_back({u"Položka %d: %s", {1}, missing});
  for (const auto& c : cases) {
    try {
      Format(c.Fmt, c.Args);
      // Reaching this line means Format returned instead of raising.
      ADD_FAILURE() << "accepted " << U8(c.Fmt);
    } catch (const EConvertError& e) {
      String expected = c.Message;
      // The format replaces the %s in the message, so %q is expected to give "Format '%q' invalid
      // or incompatible with argument".
      expected.replace(expected.find(u"%s"), 2, c.Fmt);
      EXPECT_EQ(e.Message(), expected);
    }
  }
}
