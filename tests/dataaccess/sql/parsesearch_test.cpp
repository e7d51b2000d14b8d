// Safe searches in SQL text, wildcards, LIKE and the search prefixes of a search value.
#include <gtest/gtest.h>

#include "DA_Parse.h"

namespace {

TEST(DaSafeSearch, CharacterPositions) {
  // In 'a;b';c the semicolon at 3 lies inside single quotes, so with the last flag set the next
  // one, at 6, is returned. Positions count from 1.
  EXPECT_EQ(getLitSafePos(u';', u"'a;b';c", 1, false, true), 6);
  EXPECT_EQ(getLitSafePos(u';', u"'a;b';c", 1, false, false), 3);
  // The third flag does the same for double quotes.
  EXPECT_EQ(getLitSafePos(u';', u"\"a;b\";c", 1, true, false), 6);
  // With both flags set, the apostrophe at 3 sits inside double quotes and opens no literal, so
  // the semicolon at 7 is found.
  EXPECT_EQ(getLitSafePos(u';', u"\"a';b\";c", 1, true, true), 7);
  // The search begins at the start position, so from 3 the first semicolon of a;b;c is at 4.
  EXPECT_EQ(getLitSafePos(u';', u"a;b;c", 3, false, false), 4);
  // An unclosed quote hides the rest of the text, and 0 means no match.
  EXPECT_EQ(getLitSafePos(u';', u"'a;b", 1, false, true), 0);

  // Commas inside parentheses or quotes are passed over: f(a,b) hides the comma at 4, so the first
  // free comma is at 7.
  EXPECT_EQ(getLitsRoundSafePos(u',', u"f(a,b),'x,y',c", 1), 7);
  // Nesting is tracked, so both inner commas are skipped and the result is 10.
  EXPECT_EQ(getLitsRoundSafePos(u',', u"(a,(b,c)),d", 1), 10);
  EXPECT_EQ(getLitsRoundSafePos(u',', u"(a,b", 1), 0);

  // Scanning from the right with start 0 skips the quoted B.C and stops at the dot at 2.
  EXPECT_EQ(getLitSafePosFromRight(u'.', u"A.\"B.C\"", 0, false), 2);
  EXPECT_EQ(getLitSafePosFromRight(u'.', u"A.B C", 0, true), 0);  // the blank ends the token
  EXPECT_EQ(getLitSafePosFromRight(u'.', u"X A.B", 0, true), 4);
  // Start 3 leaves the dot at 4 out of the search. A start past the end, such as 99, gives the
  // same result as 0.
  EXPECT_EQ(getLitSafePosFromRight(u'.', u"A.B.C", 3, false), 2);
  EXPECT_EQ(getLitSafePosFromRight(u'.', u"A.B", 99, false), 2);
  EXPECT_EQ(getLitSafePosFromRight(u'.', u"A.B\"C", 0, false), 0);  // an open quote hides the rest
}

TEST(DaSafeSearch, SubstringPositions) {
  struct Case {
    const Char* Sub;
    const Char* Text;
    Integer Start;
    bool SkipSingle, SkipDouble, CaseInsensitive;
    Integer Expected;
  };
  // In "select 'from' FROM t" the quoted word starts at 9 and the bare one at 15. With single
  // quotes searched the result is 9. A case-sensitive search that skips quotes finds nothing.
  // Double-quoted text stays searchable but compares exactly even when case is ignored.
  const Case cases[] = {
      {u"from", u"select 'from' FROM t", 1, true, true, true, 15},
      {u"from", u"select 'from' FROM t", 1, false, true, true, 9},
      {u"from", u"select 'from' FROM t", 1, true, true, false, 0},
      {u"AB", u"\"ab\" ab", 1, false, false, true, 6},  // identifiers compare exactly
      {u"AB", u"\"AB\" x", 1, false, false, true, 2},
      {u"x", u"\"x\" x", 1, false, false, false, 5},  // one character: double quotes skipped
      {u",", u"'a,b',c", 1, true, true, false, 6},    // one character: single quotes as asked
      {u",", u"'a,b',c", 1, false, true, false, 3},
      {u"ab", u"ab ab", 2, false, false, false, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        getLitSafeStrPos(c.Sub, c.Text, c.Start, c.SkipSingle, c.SkipDouble, c.CaseInsensitive),
        c.Expected)
        << StringToUtf8(c.Text);

  // The x's stand at 6 in a block comment, 12 in parentheses, 16 in brackets, 22 after --, 25 in
  // single quotes, 29 in double quotes and 32 bare.
  const String sql = u"a /* x */ (x) [x] -- x\n'x' \"x\" x";
  EXPECT_EQ(getStrPos(u"x", sql, 1, false, true, true, true, true, true), 32);
  // Clearing the last flag exposes the block comment at 6.
  EXPECT_EQ(getStrPos(u"x", sql, 1, false, true, true, true, true, false), 6);
  // The fourth flag guards parentheses (12), the fifth brackets (16) and the second single quotes
  // (25).
  EXPECT_EQ(getStrPos(u"x", sql, 1, false, true, true, false, true, true), 12);
  EXPECT_EQ(getStrPos(u"x", sql, 1, false, true, true, true, false, true), 16);
  EXPECT_EQ(getStrPos(u"x", sql, 1, false, false, true, true, true, true), 25);
  // With the first flag set, X matches the lowercase x at 6, so // starts no comment here.
  EXPECT_EQ(getStrPos(u"X", u"a // x\nx", 1, true, true, true, true, true, true), 6);

  EXPECT_EQ(getLitsRoundSafeStrPos(u"AND", u"(a AND b) AND c", 1, false, false), 11);
  // With the last flag set, ANDY at 3 is passed over as part of a longer word, and the lowercase
  // and at 8 matches.
  EXPECT_EQ(getLitsRoundSafeStrPos(u"AND", u"x ANDY and y", 1, false, true), 8);
  EXPECT_EQ(getLitsRoundSafeStrPos(u"AND", u"x ANDY", 1, false, true), 0);
  // The line comment ending at CR LF, the block comment and the quoted literal are all skipped,
  // leaving the bare AND at 25.
  EXPECT_EQ(getLitsRoundSafeStrPos(u"AND", u"-- AND\r\n/* AND */ 'AND' AND", 1, false, true), 25);
  // Here // does start a comment, and colons bound a word, giving 10.
  EXPECT_EQ(getLitsRoundSafeStrPos(u"AND", u"// AND\nx:AND:y", 1, false, true), 10);
}

TEST(DaWildcards, ConversionAndEscapes) {
  EXPECT_EQ(convert_wildcards_tosql(u"a*b?c", u'\\'), u"a%b_c");
  // An escaped * loses its escape, while an escaped SQL wildcard keeps it.
  EXPECT_EQ(convert_wildcards_tosql(u"\\*", u'\\'), u"*");
  EXPECT_EQ(convert_wildcards_tosql(u"\\%", u'\\'), u"\\%");
  // An escaped escape and a trailing lone escape pass through unchanged.
  EXPECT_EQ(convert_wildcards_tosql(u"\\\\x\\", u'\\'), u"\\\\x\\");
  EXPECT_TRUE(contains_sqlwildcards(u"a%", u'\\'));
  // Only unescaped % or _ count: the bare _ makes this true.
  EXPECT_TRUE(contains_sqlwildcards(u"a\\%_", u'\\'));
  EXPECT_FALSE(contains_sqlwildcards(u"a\\%b\\_", u'\\'));
  // Each escape is dropped and the character after it is kept. A trailing escape with nothing
  // after it stays.
  EXPECT_EQ(strip_escapechar(u"a\\%b\\\\c\\", u'\\'), u"a%b\\c\\");
}

TEST(DaWildcards, LikeCompare) {
  struct Case {
    const Char* Text;
    const Char* Pattern;
    bool IgnoreCase;
    bool Expected;
  };
  // %aab against aaab matches only if % retries after a false start. An empty text matches % but
  // not _.
  const Case cases[] = {
      {u"ABC", u"A%", false, true},
      {u"ABC", u"_B_", false, true},
      {u"ABC", u"%C_", false, false},
      {u"aaab", u"%aab", false, true},
      {u"abcabd", u"%abd", false, true},
      {u"mississippi", u"%iss%ppi", false, true},
      {u"ABC", u"abc", true, true},
      {u"ABC", u"abc", false, false},
      {u"Žluťoučký", u"žluť%", true, true},
      {u"a%b", u"a\\%b", false, true},
      {u"axb", u"a\\%b", false, false},
      {u"a_b", u"a\\_b", false, true},
      {u"", u"%", false, true},
      {u"", u"_", false, false},
      {u"abc", u"", false, false},
      {u"abc", u"abc%%", false, true},
      {u"ab", u"abc", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LikeCompare(c.Text, c.Pattern, c.IgnoreCase, u'\\'), c.Expected)
        << StringToUtf8(c.Text) << " LIKE " << StringToUtf8(c.Pattern);
}

TEST(DaSearchValues, PrefixesAndOperators) {
  EXPECT_TRUE(beginswith_sqllike(u"LIKE 'a%'"));
  EXPECT_TRUE(beginswith_sqllike(u"Not Like x"));
  // The keyword must not run on into a letter.
  EXPECT_FALSE(beginswith_sqllike(u"likely"));
  for (const Char* s : {u"between 1 and 2", u"IN(1,2)", u"in (1)", u"is null", u"IS NOT NULL",
                        u"starting x", u"not containing y", u"Not Between 1 and 2"})
    EXPECT_TRUE(beginswith_sqlsearch(s)) << StringToUtf8(s);
  EXPECT_FALSE(beginswith_sqlsearch(u"inside"));
  // A leading blank is not skipped.
  EXPECT_FALSE(beginswith_sqlsearch(u" like x"));

  EXPECT_TRUE(contains_relational_ops(u"a<>b"));
  EXPECT_FALSE(contains_relational_ops(u"abc"));
  EXPECT_EQ(rel_op_pos(u"  >=5"), 3);
  // The operator after two blanks is at 3, but with four blanks the result is 0.
  EXPECT_EQ(rel_op_pos(u"    =5"), 0);

  struct Case {
    const Char* Text;
    const Char* Op;
    const Char* Rest;
  };
  // == yields a single = and cuts both signs. IS NULL forms come back upper case. An operator
  // after other text or inside quotes is not taken.
  const Case cases[] = {
      {u"<= 5", u"<=", u" 5"},
      {u"== 5", u"=", u" 5"},
      {u" <>x", u"<>", u" x"},
      {u">", u">", u""},
      {u"5 < 6", u"", u"5 < 6"},
      {u"is null", u"IS NULL", u""},
      {u" IS NOT NULL", u"IS NOT NULL", u" "},
      {u"x is null", u"", u"x is null"},
      {u"'is null'", u"", u"'is null'"},
      {u"abc", u"", u"abc"},
  };
  for (const auto& c : cases) {
    // This is a copy, because GetRelOps cuts the operator out of its argument.
    String s = c.Text;
    EXPECT_EQ(GetRelOps(s), c.Op) << StringToUtf8(c.Text);
    EXPECT_EQ(s, c.Rest) << StringToUtf8(c.Text);
  }
}

}  // namespace
