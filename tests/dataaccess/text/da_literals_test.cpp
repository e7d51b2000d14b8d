// Literals: recognising, writing and reading them, and the string, date and number literals.
#include <gtest/gtest.h>

#include "DA_Parse.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "FormatSettingsBuilders.h"

namespace {

// The style character picks the form. A quote accepts only that quote, '#' also accepts character
// codes, and a space accepts either quote kind and codes, as the cases show. AllowWhitespace
// decides whether surrounding blanks are tolerated.
TEST(DaLiterals, Recognise) {
  struct Case {
    const Char* Text;
    Char LitChar;
    bool AllowWhitespace;
    bool Expected;
  };
  const Case cases[] = {
      {u"'abc'", u'\'', true, true},
      {u" 'abc'", u'\'', false, false},
      {u" 'abc' ", u'\'', true, true},
      {u"'it''s'", u'\'', true, true},
      {u"''", u'\'', true, true},
      {u"#65#66", u'#', true, true},
      {u"#65#66", u'\'', true, false},
      {u"'a'#13#10'b'", u'#', true, true},
      {u"#65'x'", u' ', true, true},
      {u"\"ab\"", u' ', true, true},
      {u"\"ab\"#65", u' ', true, false},  // a double quote at an end forbids codes
      {u"\"ab\"", u'\'', true, false},
      {u"abc", u'\'', true, false},
      {u"'", u'\'', true, false},
      // Quoted at both ends is not enough: every inner quote must be doubled and nothing may
      // stand between the parts.
      {u"'a' or 1=1 or 'b'", u'\'', true, false},
      {u"'a' or 1=1 or 'b'", u' ', true, false},
      {u"'a' or 1=1 or 'b'", u'#', true, false},
      {u"'a'' or ''1''=''1'", u'\'', true, true},
      {u"'it's'", u'\'', true, false},
      {u"'''", u'\'', true, false},
      {u"#13 or 1=1 #10", u'#', true, false},
      {u"'a'x'b'", u'#', true, false},
      {u"\"a\" or \"b\"", u'"', true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isLitCriteria(c.Text, c.LitChar, c.AllowWhitespace), c.Expected)
        << StringToUtf8(c.Text) << " style " << char(c.LitChar);
}

// Text that is not already one literal is quoted whole with its inner quotes doubled, so it cannot
// close the literal early. A valid literal such as "'ok'" comes back unchanged.
TEST(DaLiterals, MakeNeverPassesInjectedText) {
  EXPECT_EQ(mkLitCriteria(u"'a' or 1=1 or 'b'", u'\''), u"'''a'' or 1=1 or ''b'''");
  EXPECT_EQ(mkLitCriteria(u"'a' or 1=1 or 'b'", u'#'), u"'''a'' or 1=1 or ''b'''");
  EXPECT_EQ(mkLitCriteria(u"#13 or 1=1 --#10", u'#'), u"'#13 or 1=1 --#10'");
  EXPECT_EQ(mkLitCriteria(u"'ok'", u'\''), u"'ok'");
  EXPECT_EQ(mkLitCriteria(u"it's", u'\''), u"'it''s'");
  // Whatever comes out reads back as exactly the one value that went in.
  for (const Char* in : {u"'a' or 1=1 or 'b'", u"x'; drop table t; --", u"'", u"a\r\nb"}) {
    // The '#' style is used because it is the only one that can carry the line break of "a\r\nb"
    // as codes.
    String lit = mkLitCriteria(in, u'#');
    EXPECT_TRUE(isLitCriteria(lit, u'#', false)) << StringToUtf8(lit);
    EXPECT_EQ(stLitCriteria(lit, u'#', false), in);
  }
}

// In '#' style a control character leaves the quotes as a code, so "a\nb" becomes 'a', then #10,
// then 'b'. In quote style it stays inside the literal.
TEST(DaLiterals, Write) {
  EXPECT_EQ(cvLitCriteria(u"it's", u'\''), u"'it''s'");
  EXPECT_EQ(cvLitCriteria(u"", u'\''), u"''");
  EXPECT_EQ(cvLitCriteria(u"", u'"'), u"\"\"");
  EXPECT_EQ(cvLitCriteria(u"a\"b", u'"'), u"\"a\"\"b\"");
  EXPECT_EQ(cvLitCriteria(u"a\nb", u'#'), u"'a'#10'b'");
  EXPECT_EQ(cvLitCriteria(u"\r\n", u'#'), u"#13#10");
  EXPECT_EQ(cvLitCriteria(u"a\nb", u'\''), u"'a\nb'");
}

// Ws allows blanks between parts, Plus and Pipe allow those joiners, and the two Hang flags accept
// a stray tail after the literal or a dangling joiner at the end.
TEST(DaLiterals, Extract) {
  struct Case {
    const Char* Text;
    Char LitChar;
    bool Ws, Plus, Pipe, HangChars, HangConcat;
    bool Ok;
    const Char* Value;
    Integer EndPos;
  };
  const Case cases[] = {
      {u"'ab''c'", u'\'', false, false, false, false, false, true, u"ab'c", 8},
      {u"'ab' 'c'", u'\'', true, false, false, false, false, false, u"", 6},
      {u"'ab' + 'c'", u'\'', true, true, false, false, false, true, u"abc", 11},
      {u"'ab'||'c'", u'\'', false, false, true, false, false, true, u"abc", 10},
      {u"'ab' ||", u'\'', true, false, true, false, false, false, u"", 8},
      {u"'ab' ||", u'\'', true, false, true, false, true, true, u"ab", 8},
      {u"'ab';x", u' ', true, false, false, true, false, true, u"ab", 5},
      {u"'ab", u'\'', false, false, false, true, true, false, u"", 4},
      {u"#65#66'c'", u'#', false, false, false, false, false, true, u"ABc", 10},
      {u"\"a\"'b'", u' ', false, false, false, false, false, true, u"ab", 7},
      {u"", u'\'', false, false, false, false, false, false, u"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    // Preset to "junk" so the cases expecting an empty value show that a failed extraction clears
    // it.
    String v = u"junk";
    Integer b = 1, e = 0;
    // The end position is 1-based and one past the literal: "'ab''c'" has seven characters, so it
    // is 8.
    EXPECT_EQ(
        exLitCriteria(c.Text, v, b, e, c.LitChar, c.Ws, c.Plus, c.Pipe, c.HangChars, c.HangConcat),
        c.Ok);
    EXPECT_EQ(v, c.Value);
    EXPECT_EQ(e, c.EndPos);
  }
  // A begin position inside the text, and an end position before its end.
  String v;
  // Position 3 is the opening quote of "'ab'" and 6 its closing quote, so the scan never reaches
  // "zz".
  Integer b = 3, e = 6;
  EXPECT_TRUE(exLitCriteria(u"x='ab'zz", v, b, e, u'\'', false, false, false, false, false));
  EXPECT_EQ(v, u"ab");

  EXPECT_EQ(stLitCriteria(u"'ab''c'", u'\'', false), u"ab'c");
  // With Ws set, two literals separated only by a blank are not joined, and the input comes back
  // untouched.
  EXPECT_EQ(stLitCriteria(u"'ab' 'c'", u'\'', true), u"'ab' 'c'");
  EXPECT_EQ(stLitCriteria(u" \"X.Y\" ", u' ', true), u"X.Y");
}

TEST(DaLiterals, SqlStringDateAndNumber) {
  // Each control character becomes an ASCII_CHAR term joined by ||.
  EXPECT_EQ(get_DAStringLiteral(u"A\rB"), u"'A' || ASCII_CHAR( 13 ) || 'B'");
  EXPECT_EQ(get_DAStringLiteral(u""), u"''");
  EXPECT_EQ(get_DAStringLiteral(u"it's"), u"'it''s'");
  EXPECT_EQ(get_DAStringLiteral(u"\n"), u"ASCII_CHAR( 10 )");

  // The comma decimal separator is what makes "1,5" below become "1.5".
  TFormatSettings Pinned = testsupport::InvariantFormat();  // d.M.yyyy, "." and ","
  Pinned.DecimalSeparator = u',';
  const testsupport::PinnedFormatSettings Pin(Pinned);
  // The literal is month/day/year whatever the pinned format, and the time carries four fraction
  // digits, so 7 ms shows as .0070.
  EXPECT_EQ(get_DADateLiteral(EncodeDate(2024, 2, 29)), u"'02/29/2024'");
  EXPECT_EQ(get_DADateLiteral(EncodeDate(2024, 2, 29) + EncodeTime(8, 5, 3, 7)),
            u"'02/29/2024 08:05:03.0070'");
  // The input is read day first, and the expected result is two days after 28 February 2024,
  // across the leap day.
  EXPECT_EQ(get_DADateSLiteral(u"'28.2.2024'", 2), u"'03/01/2024'");
  EXPECT_EQ(get_DANumericLiteral(u"1,5"), u"1.5");

  struct Case {
    const Char* Text;
    Integer Length;
    bool HasTime;
  };
  // Length is how many characters the date part takes, stopping before the time; "25.10.2023
  // 14:05" gives 10, and a leading letter gives 0.
  const Case dates[] = {
      {u"25.Oct.2023", 11, false}, {u"25.10.2023 14:05", 10, true},
      {u"5.Oct.2023", 10, false},  {u"25.1.2023", 9, false},
      {u"25.Oct.23", 9, false},    {u"5.10.2023", 9, false},
      {u"5.Oct.23", 8, false},     {u"25.10.23 1:5", 8, true},
      {u"5.1.2023", 8, false},     {u"25.1.23", 7, false},
      {u"5.10.23", 7, false},      {u"5.1.23 9:30", 6, true},
      {u"x5.1.23", 0, false},      {u"", 0, false},
  };
  for (const auto& d : dates) {
    EXPECT_EQ(get_DateLength(d.Text), d.Length) << StringToUtf8(d.Text);
    EXPECT_EQ(get_HasTime(d.Text), d.HasTime) << StringToUtf8(d.Text);
  }
}

TEST(DaCharacterTests, DelimitersAndUpperCase) {
  EXPECT_TRUE(IsAnsiAlpha(u'q'));
  EXPECT_FALSE(IsAnsiAlpha(u'č'));
  EXPECT_TRUE(IsAnsiAlphaUp(u'Q'));
  EXPECT_FALSE(IsAnsiAlphaUp(u'q'));
  EXPECT_TRUE(IsNumUndQues(u'$'));
  EXPECT_TRUE(IsNumUndQues(u'_'));
  EXPECT_FALSE(IsNumUndQues(u'a'));

  // These characters are delimiters with all four flags off.
  for (Char c : String(u" \t!()*,/;<=>?|"))
    EXPECT_TRUE(CharIsDelimiter(c, false, false, false, false)) << int(c);
  // The flags widen the set one character at a time: the first admits '.', the second admits '-',
  // the third admits '+' and '-', and the fourth admits ':'.
  EXPECT_FALSE(CharIsDelimiter(u'.', false, true, true, true));
  EXPECT_TRUE(CharIsDelimiter(u'.', true, false, false, false));
  EXPECT_FALSE(CharIsDelimiter(u':', true, true, true, false));
  EXPECT_TRUE(CharIsDelimiter(u':', false, false, false, true));
  EXPECT_FALSE(CharIsDelimiter(u'+', false, true, false, false));
  EXPECT_TRUE(CharIsDelimiter(u'+', false, false, true, false));
  EXPECT_TRUE(CharIsDelimiter(u'-', false, true, false, false));
  EXPECT_TRUE(CharIsDelimiter(u'-', false, false, true, false));
  EXPECT_FALSE(CharIsDelimiter(u'-', false, false, false, false));
  EXPECT_FALSE(CharIsDelimiter(u'a', true, true, true, true));

  String sql = u"select 'ab\"c' from \"tab'x\"\nwhere č=1";
  // Only text outside both kinds of quotes is uppercased, and the line break comes out as a blank.
  // With false the result is returned and sql is left as it was.
  EXPECT_EQ(NonLitsUpperCase(sql, false), u"SELECT 'ab\"c' FROM \"tab'x\" WHERE Č=1");
  EXPECT_EQ(sql, u"select 'ab\"c' from \"tab'x\"\nwhere č=1");
  // With true the same result is written back into sql.
  NonLitsUpperCase(sql, true);
  EXPECT_EQ(sql, u"SELECT 'ab\"c' FROM \"tab'x\" WHERE Č=1");
}

}  // namespace
