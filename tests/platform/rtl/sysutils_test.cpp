/*
 * Tests the text and number routines of the SysUtils layer, mostly from tables of cases that are
 * checked in loops which print the failing input as UTF-8. Position routines are 1-based and
 * either clip or ignore out-of-range indices. Case mapping is ASCII-only or Unicode-wide but keeps
 * lengths. Comparisons are ordinal, or go through a collation that is a built-in dictionary order
 * or a locale loaded through the C library. Fixture tests force the built-in order first; tests
 * that set a locale themselves call SetCollationLocale with an empty name at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "SysUtils.h"

namespace {
using testsupport::U8;

// The built-in order for every test here; the user's locale must not change the results.
class SysUtilsCollation : public ::testing::Test {
protected:
  // A null locale selects the built-in order, which the collation tests check before relying on
  // it.
  void SetUp() override { SetCollationLocale(nullptr); }
  // Passing an empty name afterwards keeps later tests from inheriting the forced built-in
  // setting.
  void TearDown() override { SetCollationLocale(""); }
};
}  // namespace

TEST(SysUtilsPositions, PosAndPosExAreOneBasedWithZeroForNone) {
  struct Case {
    String Sub, S;
    Integer Offset, Expected;
  };
  // Offsets and results are 1-based and 0 means not found. In "abcabc", "bc" searched from offset
  // 3 skips the match at 2 and finds the one at 5.
  const Case cases[] = {
      {u"a", u"abcabc", 1, 1},
      {u"c", u"abcabc", 1, 3},
      {u"bc", u"abcabc", 3, 5},  // search starts at the offset
      {u"abc", u"abcabc", 4, 4},
      {u"abc", u"abcabc", 5, 0},
      {u"c", u"abcabc", 6, 6},  // last character
      {u"c", u"abcabc", 7, 0},  // offset past the end
      {u"a", u"abc", 0, 0},     // offset below 1
      {u"", u"abc", 1, 0},      // empty pattern is never found
      {u"a", u"", 1, 0},
      {u"abcd", u"abc", 1, 0},
      {u"ř", u"Příliš žluťoučký kůň", 1, 2},
      {u"kůň", u"Příliš žluťoučký kůň", 1, 18},
      {u"ž", u"Příliš žluťoučký kůň", 8, 8},
      {u"ž", u"Příliš žluťoučký kůň", 9, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PosEx(c.Sub, c.S, c.Offset), c.Expected)
        << U8(c.Sub) << " in " << U8(c.S) << " @" << c.Offset;
    // Pos has no offset argument, so it is only compared on rows whose offset is 1.
    if (c.Offset == 1) {
      EXPECT_EQ(Pos(c.Sub, c.S), c.Expected) << U8(c.Sub) << " in " << U8(c.S);
    }
  }
  // The Char overload gives the same 1-based index: š is the sixth unit of "Příliš" because each
  // Czech letter is one UTF-16 unit.
  EXPECT_EQ(Pos(u'š', String(u"Příliš")), 6);
  EXPECT_EQ(Pos(u'x', String(u"Příliš")), 0);
}

TEST(SysUtilsPositions, CopyClipsIndexAndCount) {
  struct Case {
    String S;
    Integer Index, Count;
    String Expected;
  };
  // An index below 1 is treated as 1 without shortening the count, so (0,2) and (-5,2) both give
  // the first two characters. A count that is zero or negative gives an empty result.
  const Case cases[] = {
      {u"Příliš", 1, 3, u"Pří"},
      {u"Příliš", 4, 100, u"liš"},  // count past the end is clipped
      {u"Příliš", 0, 2, u"Př"},     // index below 1 counts from 1
      {u"Příliš", -5, 2, u"Př"},
      {u"Příliš", 6, 1, u"š"},
      {u"Příliš", 7, 1, u""},  // index past the end
      {u"Příliš", 2, 0, u""},
      {u"Příliš", 2, -1, u""},  // negative count
      {u"Příliš", 1, INT_MAX, u"Příliš"},
      {u"", 1, 1, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Copy(c.S, c.Index, c.Count), c.Expected)
        << U8(c.S) << " " << c.Index << "," << c.Count;
  // Without a count, Copy takes everything from the index to the end: from 5 in "kůň a pes" this
  // is "a pes".
  EXPECT_EQ(Copy(String(u"kůň a pes"), 5), u"a pes");
  EXPECT_EQ(LeftStr(u"kůň", 2), u"ků");
  EXPECT_EQ(RightStr(u"kůň", 2), u"ůň");
  // A count longer than the string returns the whole string, and a negative count returns an empty
  // one.
  EXPECT_EQ(RightStr(u"kůň", 9), u"kůň");
  EXPECT_EQ(RightStr(u"kůň", -1), u"");
}

TEST(SysUtilsPositions, DeleteIgnoresOutOfRangeIndex) {
  struct Case {
    String S;
    Integer Index, Count;
    String Expected;
  };
  // Unlike Copy, Delete does nothing when the index is below 1 or past the length. A count past
  // the end removes only up to the end: from 6 in the 9-character word, it leaves "Šifro".
  const Case cases[] = {
      {u"Šifrování", 1, 1, u"ifrování"},
      {u"Šifrování", 6, 100, u"Šifro"},
      {u"Šifrování", 9, 1, u"Šifrován"},
      {u"Šifrování", 10, 1, u"Šifrování"},  // past the end: nothing
      {u"Šifrování", 0, 3, u"Šifrování"},   // index below 1: nothing
      {u"Šifrování", 2, 0, u"Šifrování"},
      {u"Šifrování", 2, -4, u"Šifrování"},
      {u"Šifrování", 1, INT_MAX, u""},
      {u"", 1, 1, u""},
  };
  for (const auto& c : cases) {
    // Delete edits in place, so each case works on a copy of the table string.
    String s = c.S;
    Delete(s, c.Index, c.Count);
    EXPECT_EQ(s, c.Expected) << U8(c.S) << " " << c.Index << "," << c.Count;
  }
}

TEST(SysUtilsPositions, InsertClampsIndex) {
  struct Case {
    String Sub, S;
    Integer Index;
    String Expected;
  };
  // The index is where the first character of Sub will land: 2 puts ř before ů. Indices above
  // length+1 append, and indices below 1 prepend.
  const Case cases[] = {
      {u"ř", u"kůň", 1, u"řkůň"},  {u"ř", u"kůň", 2, u"křůň"},  {u"ř", u"kůň", 3, u"kůřň"},
      {u"ř", u"kůň", 4, u"kůňř"},  {u"ř", u"kůň", 99, u"kůňř"},  // past the end appends
      {u"ř", u"kůň", 0, u"řkůň"},                                // below 1 inserts at the front
      {u"ř", u"kůň", -3, u"řkůň"}, {u"", u"kůň", 2, u"kůň"},    {u"abc", u"", 5, u"abc"},
  };
  for (const auto& c : cases) {
    // Insert also edits in place, so the table row stays unchanged.
    String s = c.S;
    Insert(c.Sub, s, c.Index);
    EXPECT_EQ(s, c.Expected) << U8(c.Sub) << " into " << U8(c.S) << " @" << c.Index;
  }
}

TEST(SysUtilsText, TrimRemovesEverythingUpToBlank) {
  struct Case {
    String S, Both, Left, Right;
  };
  // Every character up to and including the space counts as blank here (tab, CR, LF, 0x01, 0x1F).
  // U+00A0 is above the space and stays, and blanks inside the text are always kept.
  const Case cases[] = {
      {u"  žluť  ", u"žluť", u"žluť  ", u"  žluť"},
      {u"\t\r\n\x01ěš \x1F", u"ěš", u"ěš \x1F", u"\t\r\n\x01ěš"},
      {u"a b", u"a b", u"a b", u"a b"},
      {u"   ", u"", u"", u""},
      {u"", u"", u"", u""},
      {u"\u00A0x\u00A0", u"\u00A0x\u00A0", u"\u00A0x\u00A0",
       u"\u00A0x\u00A0"},  // no-break space stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.S), c.Both) << U8(c.S);
    EXPECT_EQ(TrimLeft(c.S), c.Left) << U8(c.S);
    EXPECT_EQ(TrimRight(c.S), c.Right) << U8(c.S);
  }
}

TEST(SysUtilsText, DelimitersLineBreaksAndRepeats) {
  // IsDelimiter tests the character at a 1-based index against the set. Index 2 is ':' and 3 is
  // the backslash; index 1 is 'C', 0 is below range and 8 is one past the seven characters.
  EXPECT_TRUE(IsDelimiter(u"\\:", u"C:\\data", 2));
  EXPECT_TRUE(IsDelimiter(u"\\:", u"C:\\data", 3));
  EXPECT_FALSE(IsDelimiter(u"\\:", u"C:\\data", 1));
  EXPECT_FALSE(IsDelimiter(u"\\:", u"C:\\data", 0));
  EXPECT_FALSE(IsDelimiter(u"\\:", u"C:\\data", 8));
  // LastDelimiter returns the 1-based index of the last character found in the set, or 0. In the
  // 16-character path the '.' is at 13 and the last backslash at 8.
  EXPECT_EQ(LastDelimiter(u"\\.:", u"C:\\data\\vesk.gdb"), 13);
  EXPECT_EQ(LastDelimiter(u"\\:", u"C:\\data\\vesk.gdb"), 8);
  EXPECT_EQ(LastDelimiter(u"/", u"vesk.gdb"), 0);
  EXPECT_EQ(LastDelimiter(u"/", u""), 0);

  // CR, LF, CRLF and LFCR each count as one break and become CRLF by default, so the LF+CR between
  // d and e gives a single CRLF.
  EXPECT_EQ(AdjustLineBreaks(u"a\rb\nc\r\nd\n\re"), u"a\r\nb\r\nc\r\nd\r\ne");
  // Two equal characters in a row are two breaks; only a CR and an LF next to each other merge
  // into one.
  EXPECT_EQ(AdjustLineBreaks(u"a\n\nb\r\r"), u"a\r\n\r\nb\r\n\r\n");
  // The tlbsLF style writes every break as a bare LF.
  EXPECT_EQ(AdjustLineBreaks(u"řádek\r\ndva\r", tlbsLF), u"řádek\ndva\n");
  EXPECT_EQ(AdjustLineBreaks(u""), u"");

  // StringOfChar repeats the Char; a count of zero or less gives an empty String.
  EXPECT_EQ(StringOfChar(u'ž', 3), u"žžž");
  EXPECT_EQ(StringOfChar(u'-', 0), u"");
  EXPECT_EQ(StringOfChar(u'-', -2), u"");
  EXPECT_TRUE(CharInSet(u'b', {u'a', u'b'}));
  EXPECT_FALSE(CharInSet(u'c', {u'a', u'b'}));
}

TEST(SysUtilsCase, AsciiMappingLeavesOtherLettersAlone) {
  // UpperCase and LowerCase map only ASCII letters, so ř, í, š and the other accented letters keep
  // their case. Digits and spaces pass through.
  EXPECT_EQ(UpperCase(u"Příliš žluťoučký kůň 1x"), u"PříLIš žLUťOUčKý Kůň 1X");
  EXPECT_EQ(LowerCase(u"PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ"), u"pŘÍliŠ ŽluŤouČkÝ kŮŇ");
  EXPECT_EQ(UpCase(u'q'), u'Q');
  // UpCase follows the same ASCII-only rule for a single Char.
  EXPECT_EQ(UpCase(u'ř'), u'ř');
  EXPECT_EQ(UpperCase(u""), u"");
}

TEST(SysUtilsCase, UnicodeMappingCoversCzechAndOtherScripts) {
  // Both strings spell the Czech alphabet, including ch. The round trip must map each accented
  // letter to its own partner in the other case.
  const String lower = u"aábcčdďeéěfghchiíjklmnňoópqrřsštťuúůvwxyýzž";
  const String upper = u"AÁBCČDĎEÉĚFGHCHIÍJKLMNŇOÓPQRŘSŠTŤUÚŮVWXYÝZŽ";
  EXPECT_EQ(AnsiUpperCase(lower), upper);
  EXPECT_EQ(AnsiLowerCase(upper), lower);
  struct Case {
    String Lower, Upper;
  };
  // Rows cover other Latin letters, Greek, Cyrillic and a row without letters, which must come
  // back unchanged.
  const Case cases[] = {
      {u"äöüàèìòùâêîôûçñåæøłśźżąę", u"ÄÖÜÀÈÌÒÙÂÊÎÔÛÇÑÅÆØŁŚŹŻĄĘ"},
      {u"ĺľŕőűÿ", u"ĹĽŔŐŰŸ"},
      {u"αβγδ", u"ΑΒΓΔ"},
      {u"жзийё", u"ЖЗИЙЁ"},
      {u"123 -_.,", u"123 -_.,"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiUpperCase(c.Lower), c.Upper) << U8(c.Lower);
    EXPECT_EQ(AnsiLowerCase(c.Upper), c.Lower) << U8(c.Upper);
  }
  // no single-character upper case: kept
  EXPECT_EQ(AnsiUpperCase(u"ß"), u"ß");
  EXPECT_EQ(AnsiUpCase(u'ů'), u'Ů');
  EXPECT_EQ(AnsiLowCase(u'Ř'), u'ř');
  // lengths never change, so positions found in a mapped copy hold in the original
  const String astral = u"a\U0001F600b";
  // The surrogate pair is copied unit for unit, while the a and b around it still map.
  EXPECT_EQ(AnsiUpperCase(astral), u"A\U0001F600B");
}

TEST(SysUtilsCompare, OrdinalResultsAreCharacterDifferences) {
  struct Case {
    String A, B;
    Integer Str, Text;
  };
  // Str and Text are the exact results expected: the difference of the first pair of Char values
  // that differ, so "a" against "A" gives 'a' minus 'A', which is 32. A proper prefix gives -1
  // against the longer string in these rows.
  const Case cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"abc", u"abd", -1, -1},
      {u"abc", u"ab", 1, 1},
      {u"", u"a", -1, -1},
      {u"a", u"A", 32, 0},
      {u"Žluť", u"žluť", 0x17D - 0x17E, 0x17D - 0x17E},  // only ASCII letters fold in CompareText
      {u"_", u"a", '_' - 'a', '_' - 'A'},                // letters fold to upper case
  };
  // In the last row, folding to upper case changes the sign. '_' (95) minus 'A' (65) is 30, while
  // the ordinal '_' minus 'a' is -2.
  for (const auto& c : cases) {
    EXPECT_EQ(CompareStr(c.A, c.B), c.Str) << U8(c.A) << " / " << U8(c.B);
    EXPECT_EQ(CompareText(c.A, c.B), c.Text) << U8(c.A) << " / " << U8(c.B);
    EXPECT_EQ(SameText(c.A, c.B), c.Text == 0) << U8(c.A) << " / " << U8(c.B);
    EXPECT_EQ(SameStr(c.A, c.B), c.Str == 0);
  }
  // The Text forms ignore case and the Str forms do not. StartsText and EndsText take the affix
  // first, while ContainsStr and ContainsText take the searched text first.
  EXPECT_TRUE(StartsText(u"SELECT", u"select * from T"));
  EXPECT_TRUE(EndsText(u".GDB", u"vesk.gdb"));
  EXPECT_FALSE(StartsStr(u"SELECT", u"select"));
  EXPECT_TRUE(EndsStr(u"ň", u"kůň"));
  EXPECT_TRUE(ContainsStr(u"kůň", u"ů"));
  // ContainsText also folds accented capitals such as Ž and Ť, unlike CompareText above.
  EXPECT_TRUE(ContainsText(u"Příliš ŽLUŤOUČKÝ", u"žluťoučký"));
  EXPECT_FALSE(ContainsText(u"abc", u"abd"));
}

namespace {
// Czech words in dictionary order, as both the built-in order and a Czech locale give it.
const std::vector<String> kCzechWords = {
    u"a",   u"A",    u"á",     u"Ábel", u"cesta", u"CESTA", u"čaj", u"Čech", u"dům",
    u"ěšč", u"hora", u"chata", u"rum",  u"řeka",  u"sýr",   u"šál", u"zima", u"žába",
};

// Reverses the list first so that std::sort does not start from input that is already in order. It
// then sorts with AnsiCompareStr and converts to UTF-8, so gtest prints readable lists on failure.
std::vector<std::string> SortedByAnsiCompareStr(std::vector<String> words) {
  std::reverse(words.begin(), words.end());
  std::sort(words.begin(), words.end(),
            [](const String& a, const String& b) { return AnsiCompareStr(a, b) < 0; });
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(U8(w));
  return out;
}

// UTF-8 view of a list in its given order, to compare against the sorted one.
std::vector<std::string> Utf8List(const std::vector<String>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(U8(w));
  return out;
}
}  // namespace

TEST_F(SysUtilsCollation, CzechWordsSortAsADictionary) {
  // ASSERT stops the test if the fixture did not get the built-in order, because the expected list
  // depends on it.
  ASSERT_TRUE(UsingBuiltInCollation());
  std::vector<String> expected = {u"#1", u"10", u"2b"};  // symbols, then digits, then letters
  expected.insert(expected.end(), kCzechWords.begin(), kCzechWords.end());
  // Passes only if sorting gives back the input order: symbols, then digits, then letters. Lower
  // case comes before upper case of the same word, a plain letter before its accented form, ch
  // after h, and each háček letter after its base letter.
  EXPECT_EQ(SortedByAnsiCompareStr(expected), Utf8List(expected));
}

TEST_F(SysUtilsCollation, TextComparisonIgnoresCaseButNotAccents) {
  struct Case {
    String A, B;
    int Str, Text;
  };
  // Str and Text are expected signs. AnsiCompareStr puts lower case before upper case (žluťoučký
  // before ŽLUŤOUČKÝ), while AnsiCompareText makes them equal.
  const Case cases[] = {
      {u"žluťoučký", u"ŽLUŤOUČKÝ", -1, 0},
      {u"Příliš", u"příliš", 1, 0},
      {u"kůň", u"kun", 1, 1},    // accents count after letters
      {u"kůň", u"kuo", -1, -1},  // ... but only after the letters
      {u"čaj", u"cukr", 1, 1},   // č is a letter of its own after c
      {u"Řeka", u"rybník", 1, 1},
      {u"abc", u"abc", 0, 0},
      {u"", u"a", -1, -1},
  };
  // Collation results are compared by sign only.
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(AnsiCompareStr(c.A, c.B)), c.Str) << U8(c.A) << " / " << U8(c.B);
    // Swapping the arguments must flip the sign, which catches an order that is not antisymmetric.
    EXPECT_EQ(sign(AnsiCompareStr(c.B, c.A)), -c.Str) << U8(c.B) << " / " << U8(c.A);
    EXPECT_EQ(sign(AnsiCompareText(c.A, c.B)), c.Text) << U8(c.A) << " / " << U8(c.B);
    EXPECT_EQ(sign(AnsiCompareText(c.B, c.A)), -c.Text) << U8(c.B) << " / " << U8(c.A);
    EXPECT_EQ(AnsiSameText(c.A, c.B), c.Text == 0) << U8(c.A) << " / " << U8(c.B);
    EXPECT_EQ(AnsiSameStr(c.A, c.B), c.Str == 0) << U8(c.A) << " / " << U8(c.B);
  }
}

// This is not a fixture test, so it resets the locale itself with an empty name at the end.
TEST(SysUtilsCompare, PlainOrUnknownCollationLocalesUseTheBuiltInOrder) {
  // A locale the C library cannot load returns false and leaves the built-in order in place.
  EXPECT_FALSE(SetCollationLocale("xx_NOWHERE.UTF-8"));
  EXPECT_TRUE(UsingBuiltInCollation());
  // cz before ča shows the built-in order is active, since that order ranks č after every word in
  // c.
  EXPECT_LT(AnsiCompareStr(u"cz", u"ča"), 0);
  // The plain locales load successfully but still map to the built-in order.
  for (const char* plain : {"C", "POSIX", "C.UTF-8"}) {
    EXPECT_TRUE(SetCollationLocale(plain)) << plain;
    EXPECT_TRUE(UsingBuiltInCollation()) << plain;  // code-point order would put č after z
  }
  SetCollationLocale("");
}

// The locale path: a Czech locale compiled into a private folder (skipped where the machine has
// no locale sources).
TEST(SysUtilsCompare, ACzechLocaleOrdersThroughTheCLibrary) {
  // Compiles a cs_CZ UTF-8 locale with localedef into the test temp directory, so no installed
  // locale is needed.
  const std::string dir = ::testing::TempDir() + "morvelt_locales";
  const std::string cmd = "mkdir -p '" + dir + "' && localedef -i cs_CZ -f UTF-8 '" + dir +
                          "/cs_CZ.UTF-8' >/dev/null 2>&1";
  // The test is skipped on any failure of mkdir or localedef, including a missing tool.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "cannot compile a Czech locale here";
  // LOCPATH points the C library at the private folder. It is unset right after the load, so later
  // tests do not see it.
  setenv("LOCPATH", dir.c_str(), 1);
  const bool loaded = SetCollationLocale("cs_CZ.UTF-8");
  unsetenv("LOCPATH");
  // The collation is reset before skipping, so a failed load does not leave state behind for other
  // tests.
  if (!loaded) {
    SetCollationLocale("");
    GTEST_SKIP() << "the compiled locale did not load";
  }
  EXPECT_FALSE(UsingBuiltInCollation());
  // Through the C library locale, the Czech word list must sort the same way as with the built-in
  // order.
  EXPECT_EQ(SortedByAnsiCompareStr(kCzechWords), Utf8List(kCzechWords));
  // Text comparison makes the two cases equal, while the Str form still tells them apart. kůň
  // before kuo shows that accents rank after letters.
  EXPECT_EQ(AnsiCompareText(u"ŽLUŤOUČKÝ", u"žluťoučký"), 0);
  EXPECT_NE(AnsiCompareStr(u"ŽLUŤOUČKÝ", u"žluťoučký"), 0);
  EXPECT_LT(AnsiCompareText(u"kůň", u"kuo"), 0);
  EXPECT_TRUE(AnsiSameText(u"Příliš", u"PŘÍLIŠ"));
  SetCollationLocale("");
}

TEST(SysUtilsReplace, FlagsChooseFirstOrAllAndCase) {
  struct Case {
    String S, Old, New;
    TReplaceFlags Flags;
    String Expected;
  };
  // Without rfReplaceAll only the first match changes. Matching resumes after the inserted text,
  // so "aaa" with "aa" replaced by "b" gives "ba", and replacing "x" by "xx" finishes.
  // rfIgnoreCase also folds the Czech capitals, so ŽLUŤ and Žluť match žluť.
  const Case cases[] = {
      {u"a-b-c", u"-", u"+", {}, u"a+b-c"},
      {u"a-b-c", u"-", u"+", {rfReplaceAll}, u"a+b+c"},
      {u"a-b-c", u"-", u"", {rfReplaceAll}, u"abc"},
      {u"aaa", u"aa", u"b", {rfReplaceAll}, u"ba"},  // no overlapping matches
      {u"ŽLUŤ žluť Žluť", u"žluť", u"modrá", {rfReplaceAll}, u"ŽLUŤ modrá Žluť"},
      {u"ŽLUŤ žluť Žluť", u"žluť", u"modrá", {rfReplaceAll, rfIgnoreCase}, u"modrá modrá modrá"},
      {u"ŽLUŤ žluť", u"žluť", u"x", {rfIgnoreCase}, u"x žluť"},
      {u"abc", u"", u"x", {rfReplaceAll}, u"abc"},  // empty pattern: no change
      {u"", u"a", u"x", {rfReplaceAll}, u""},
      {u"x", u"x", u"xx", {rfReplaceAll}, u"xx"},  // replacement is not searched again
  };
  for (const auto& c : cases)
    EXPECT_EQ(StringReplace(c.S, c.Old, c.New, c.Flags), c.Expected) << U8(c.S) << " " << U8(c.Old);
}

TEST(SysUtilsQuoting, QuotesAreDoubledAndUndone) {
  // QuotedStr wraps the text in single quotes and doubles each quote inside it.
  EXPECT_EQ(QuotedStr(u"Karel's"), u"'Karel''s'");
  EXPECT_EQ(QuotedStr(u""), u"''");
  // AnsiQuotedStr does the same with the quote character it is given.
  EXPECT_EQ(AnsiQuotedStr(u"say \"ahoj\"", u'"'), u"\"say \"\"ahoj\"\"\"");

  struct Case {
    String S;
    String Expected;
  };
  // Text is unquoted only when it starts with the quote and its closing quote is the last
  // character. "''''" is a quote pair around one doubled quote, so it gives a single quote. An
  // unclosed quote, a lone quote or text after the closing quote returns the input unchanged.
  const Case cases[] = {
      {u"'Karel''s'", u"Karel's"}, {u"'žluť'", u"žluť"}, {u"''", u""}, {u"''''", u"'"},
      {u"'open", u"'open"},    // not closed: unchanged
      {u"'ab'cd", u"'ab'cd"},  // text after the closing quote: unchanged
      {u"plain", u"plain"},        {u"'", u"'"},         {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiDequotedStr(c.S, u'\''), c.Expected) << U8(c.S);

  const String src = u"'a''b' rest";
  // The pointer form moves p past the closing quote, so p is left on the space.
  const Char* p = src.c_str();
  EXPECT_EQ(AnsiExtractQuotedStr(p, u'\''), u"a'b");
  EXPECT_EQ(String(p), u" rest");
  const Char* q = p;
  EXPECT_EQ(AnsiExtractQuotedStr(q, u'\''), u"");  // not at a quote: nothing, not advanced
  EXPECT_EQ(q, p);
  // The index form is 1-based: 3 is the opening quote in x='kůň' y. Afterwards the index is 8, the
  // character after the closing quote at 7.
  Integer index = 3;
  EXPECT_EQ(AnsiExtractQuotedStr(String(u"x='kůň' y"), index, u'\''), u"kůň");
  EXPECT_EQ(index, 8);
}

// IntToStr takes every integer width, signed or unsigned, and anything that converts to Integer,
// such as an unscoped enum or a type with a conversion operator.
TEST(SysUtilsIntegers, IntToStrAndIntToHexCoverEveryWidth) {
  EXPECT_EQ(IntToStr(0), u"0");
  EXPECT_EQ(IntToStr(-42), u"-42");
  // The most negative values have no positive counterpart in their type, so these rows check that
  // sign and digits still come out whole.
  EXPECT_EQ(IntToStr(INT32_MIN), u"-2147483648");
  EXPECT_EQ(IntToStr(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(IntToStr(INT64_MAX), u"9223372036854775807");
  EXPECT_EQ(IntToStr(UINT64_MAX), u"18446744073709551615");
  EXPECT_EQ(IntToStr(Cardinal(4000000000u)), u"4000000000");
  EXPECT_EQ(IntToStr(Word(65535)), u"65535");
  enum TKind { kA, kB, kC };
  EXPECT_EQ(IntToStr(kC), u"2");
  struct TCount {
    operator Integer() const { return -7; }
  };
  EXPECT_EQ(IntToStr(TCount()), u"-7");

  struct Case {
    String Got, Expected;
  };
  // IntToHex pads with zeros up to the digit count but never cuts. A negative value prints its
  // bits at the width of its type: 8 digits for Integer, 16 for Int64.
  const Case cases[] = {
      {IntToHex(255, 4), u"00FF"},
      {IntToHex(255, 0), u"FF"},
      {IntToHex(0x12345, 2), u"12345"},  // never cut
      {IntToHex(-1, 2), u"FFFFFFFF"},    // two's complement in 32 bits
      {IntToHex(Int64(-1), 2), u"FFFFFFFFFFFFFFFF"},
      {IntToHex(Byte(10), 1), u"A"},
      {IntToHex(0xABCD), u"0000ABCD"},  // default: the full width of the type
      {IntToHex(0, 1), u"0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected);
}

TEST(SysUtilsIntegers, StrToIntAcceptsDecimalAndHexForms) {
  struct Case {
    String S;
    Int64 Expected;
    bool FitsInteger;
  };
  // FitsInteger marks values inside the 32-bit Integer range. For the other rows StrToInt64 still
  // succeeds, but TryStrToInt must return false. Hex is accepted after $, 0x, 0X or a bare x, with
  // the sign placed before the prefix.
  const Case cases[] = {
      {u"0", 0, true},
      {u"123", 123, true},
      {u"+123", 123, true},
      {u"-123", -123, true},
      {u"   42", 42, true},  // leading blanks are skipped
      {u"007", 7, true},
      {u"2147483647", 2147483647, true},
      {u"-2147483648", INT32_MIN, true},
      {u"2147483648", 2147483648LL, false},
      {u"$FF", 255, true},
      {u"$ff", 255, true},
      {u"0x1F", 31, true},
      {u"0X1f", 31, true},
      {u"x10", 16, true},
      {u"-$10", -16, true},
      {u"$7FFFFFFFFFFFFFFF", INT64_MAX, false},
      {u"-9223372036854775808", INT64_MIN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToInt64(c.S), c.Expected) << U8(c.S);
    // Only the value after a successful parse is checked.
    Integer v = 0;
    EXPECT_EQ(TryStrToInt(c.S, v), c.FitsInteger) << U8(c.S);
    if (c.FitsInteger) {
      EXPECT_EQ(v, c.Expected) << U8(c.S);
      EXPECT_EQ(StrToInt(c.S), c.Expected) << U8(c.S);
    }
  }
  // hexadecimal takes the unsigned range and wraps
  EXPECT_EQ(StrToInt(u"$FFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  // StrToUInt64 accepts decimal values above INT64_MAX, which the signed parsers refuse.
  EXPECT_EQ(StrToUInt64(u"18446744073709551615"), UINT64_MAX);
}

TEST(SysUtilsIntegers, InvalidTextRaisesConvertErrorNamingIt) {
  // Every entry must be refused by all five routines. They cover text that is blank or has
  // trailing blanks, a sign or prefix with no digits, fractions and exponents, bad hex digits, a
  // doubled sign, values beyond 64 bits, and digits or letters outside ASCII.
  const String bad[] = {u"",
                        u" ",
                        u"-",
                        u"+",
                        u"12a",
                        u"12 ",
                        u"1.5",
                        u"1e3",
                        u"$",
                        u"0x",
                        u"$G1",
                        u"--1",
                        u"99999999999999999999",
                        u"9223372036854775808",
                        u"$10000000000000000",
                        u"١٢",
                        u"žluť"};
  for (const auto& s : bad) {
    try {
      StrToInt64(s);
      ADD_FAILURE() << "accepted " << U8(s);
    } catch (const EConvertError& e) {
      // The message quotes the input exactly as given.
      EXPECT_EQ(e.Message(), u"'" + s + u"' is not a valid integer value");
    }
    Int64 v64 = 77;
    EXPECT_FALSE(TryStrToInt64(s, v64)) << U8(s);
    // The Def variants return their default instead of throwing.
    EXPECT_EQ(StrToInt64Def(s, -5), -5);
    EXPECT_EQ(StrToIntDef(s, -6), -6);
    EXPECT_THROW(StrToInt(s), EConvertError) << U8(s);
  }
  // These parse as 64-bit values but do not fit Integer, so StrToInt throws and StrToIntDef falls
  // back to its default. $100000000 is 2^32, one past the hex range that wraps.
  EXPECT_THROW(StrToInt(u"2147483648"), EConvertError);
  EXPECT_THROW(StrToInt(u"$100000000"), EConvertError);
  EXPECT_EQ(StrToIntDef(u"-2147483649", 3), 3);
  // StrToUInt64 refuses a minus sign.
  EXPECT_THROW(StrToUInt64(u"-1"), EConvertError);
}

TEST(SysUtilsBooleans, BoolTextBothWays) {
  // BoolToStr gives -1 or 0 by default, and True or False when the second argument is true.
  EXPECT_EQ(BoolToStr(true), u"-1");
  EXPECT_EQ(BoolToStr(false), u"0");
  EXPECT_EQ(BoolToStr(true, true), u"True");
  EXPECT_EQ(BoolToStr(false, true), u"False");
  struct Case {
    String S;
    bool Expected;
  };
  // Words are accepted in any case. Any integer is accepted too, and every nonzero one is true, so
  // 5 is true.
  const Case cases[] = {{u"True", true}, {u"true", true}, {u"FALSE", false}, {u"-1", true},
                        {u"0", false},   {u"1", true},    {u"5", true}};
  for (const auto& c : cases) EXPECT_EQ(StrToBool(c.S), c.Expected) << U8(c.S);
  try {
    StrToBool(u"ano");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'ano' is not a valid boolean value");
  }
  // StrToBoolDef returns the default for empty text instead of throwing.
  EXPECT_TRUE(StrToBoolDef(u"", true));
}

TEST(SysUtilsUtf8, NamedWrappersKeepCzechText) {
  const String text = u"Šifrování neproběhlo.";
  EXPECT_EQ(UTF8Decode(UTF8Encode(text)), text);
  EXPECT_EQ(UTF8ToString("kůň"), u"kůň");
  // A null pointer converts to an empty String.
  EXPECT_EQ(UTF8ToString(static_cast<const char*>(nullptr)), u"");
  // Length counts UTF-16 units. Each Czech letter here is one unit, so the sentence has length 21,
  // and SetLength to 5 keeps exactly the first word's first five letters.
  EXPECT_EQ(Length(text), 21);
  String s = text;
  SetLength(s, 5);
  EXPECT_EQ(s, u"Šifro");
}
