// Query by example: search texts to WHERE lines by column type, with the texts that try to
// smuggle SQL in (they are written as literals or refused, never copied into the statement).
#include <gtest/gtest.h>

#include "DA_SearchCriteria.h"
#include "FormatSettingsBuilders.h"
#include "columns_testutil.h"

namespace {

using testsupport::MessageOf;

// Each test builds one row from a stub statement's column list and asks ExtractWhereClause for the
// WHERE lines a single search text gives. Pinned keeps one fixed format for the fixture's
// lifetime, so the date cases read the same way on every machine.
class SearchCriteria : public ::testing::Test {
protected:
  void SetUp() override {
    // The attributes give LIKED and TRAIL their own rules. The cases show LIKED wrapping a
    // mixed-case text in LIKE '%…%' while an all-lower or all-upper text becomes CONTAINING. TRAIL
    // turns a plain text into STARTING.
    St.Attributes.Add(u"LIKED=YESLIKE");
    St.Attributes.Add(u"TRAIL=NOTRAILING");
    // Each entry describes one column of relation T, which is why every expected line reads
    // T.<column>. NOTE is the blob searched with CONTAINING, and OK is the boolean that only takes
    // the IS TRUE/FALSE forms.
    St.Vars = {
        VarChar("NAME", 20),
        Int_("QTY"),
        {SQL_INT64 + 1, 8, -2, 0, "PRICE", "T", "PRICE"},
        {SQL_DOUBLE + 1, 8, 0, 0, "RATE", "T", "RATE"},
        {SQL_TYPE_DATE + 1, 4, 0, 0, "DAY", "T", "DAY"},
        {SQL_TIMESTAMP + 1, 8, 0, 0, "STAMP", "T", "STAMP"},
        {SQL_TYPE_TIME + 1, 4, 0, 0, "AT", "T", "AT"},
        {SQL_BLOB + 1, 8, 0, 1, "NOTE", "T", "NOTE"},
        {SQL_BOOLEAN + 1, 1, 0, 0, "OK", "T", "OK"},
        VarChar("LIKED", 20),
        VarChar("TRAIL", 20),
    };
    // Row owns the built row, and the tests look its columns up by name.
    Row = BuildRow(St);
  }
  // The lines for one column and text, joined by " | "; or the error.
  String Where(const char16_t* Column, const String& Text) {
    // Fresh lists on every call keep one case's lines out of the next. Params must not be null:
    // with a null parameter list ExtractWhereClause adds no line at all.
    TStringList Lines, Params;
    return MessageOrLines(Column, Text, Lines, Params);
  }
  String MessageOrLines(const char16_t* Column, const String& Text, TStringList& Lines,
                        TStringList& Params) {
    // A refused text surfaces as an Exception and comes back as "ERROR " plus its message, so
    // refusals sit in the same case tables as the lines.
    try {
      ExtractWhereClause(Row->ByName(Column), Text, &Lines, &Params, nullptr);
    } catch (const Exception& E) {
      return u"ERROR " + E.Message();
    }
    String R;
    // Joining with " | " lets a condition of several lines be checked as one string, e.g. the five
    // lines of a timestamp <> case.
    for (Integer i = 0; i < Lines.Count(); ++i) R += (i ? u" | " : u"") + Lines.Strings(i);
    return R;
  }
  testsupport::PinnedFormatSettings Pinned{testsupport::InvariantFormat()};
  TStubStatement St;
  std::unique_ptr<TDA_Row> Row;
};

}  // namespace

// A timestamp compared with a bare day becomes a half-open range over that day: >= the day, then <
// the next day. <> becomes the bracketed OR of the two outsides, and > becomes >= the next day.
TEST_F(SearchCriteria, TextsBecomeConditionsOfTheColumnsType) {
  struct Case {
    const char16_t* Column;
    const char16_t* Text;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      // IS forms are checked word for word and keep the spelling they were typed in.
      {u"NAME", u"is null", u"T.NAME is null"},
      {u"NAME", u"IS Not Null", u"T.NAME IS Not Null"},
      {u"NAME", u"  IS   NOT NULL ", u"T.NAME IS   NOT NULL"},
      {u"OK", u"is false", u"T.OK is false"},
      {u"OK", u"is true", u"T.OK is true"},
      {u"QTY", u"IN (1, 2,3)", u"T.QTY IN ( 1, 2, 3 )"},
      {u"QTY", u"in(1,2)", u"T.QTY IN( 1, 2 )"},
      {u"QTY", u"not in (4)", u"T.QTY NOT IN ( 4 )"},
      {u"NAME", u"in ('a', b)", u"T.NAME IN ( 'a', 'b' )"},
      {u"QTY", u"between 1 and 5", u"T.QTY BETWEEN 1 AND 5"},
      {u"NAME", u"between 'a' and 'c'", u"T.NAME BETWEEN 'a' AND 'c'"},
      {u"NAME", u"abc*", u"T.NAME LIKE 'abc%'"},
      {u"NAME", u"like a?c", u"T.NAME LIKE 'a_c'"},
      {u"NAME", u"starting with Ab", u"T.NAME STARTING 'Ab'"},
      {u"NAME", u"containing x", u"T.NAME CONTAINING 'x'"},
      {u"NAME", u"Smith", u"T.NAME = 'Smith'"},
      {u"NAME", u"O'Brien", u"T.NAME = 'O''Brien'"},
      {u"NAME", u">=M", u"T.NAME >= 'M'"},
      {u"QTY", u">=10", u"T.QTY >= 10"},
      {u"QTY", u"<> -3", u"T.QTY <> -3"},
      {u"PRICE", u"12.50", u"T.PRICE = 12.50"},
      {u"RATE", u"<1e3", u"T.RATE < 1e3"},
      {u"DAY", u"15.2.2023", u"T.DAY = '02/15/2023'"},
      {u"STAMP", u"15.2.2023", u"T.STAMP >= '02/15/2023' | T.STAMP <  '02/16/2023'"},
      {u"STAMP", u"<>15.2.2023", u"( | T.STAMP < '02/15/2023' | OR | T.STAMP >= '02/16/2023' | )"},
      {u"STAMP", u">15.2.2023", u"T.STAMP >= '02/16/2023'"},
      {u"AT", u"10:00", u"T.AT = '10:00'"},
      {u"NOTE", u"word", u"T.NOTE CONTAINING 'word'"},
      {u"LIKED", u"Smith", u"T.LIKED LIKE '%Smith%'"},
      {u"LIKED", u"smith", u"T.LIKED CONTAINING 'smith'"},
      {u"LIKED", u"SMITH", u"T.LIKED CONTAINING 'SMITH'"},
      {u"TRAIL", u"Sm", u"T.TRAIL STARTING 'Sm'"},
      // Text values that begin with "is " or "not " are values.
      {u"NAME", u"is here", u"T.NAME = 'is here'"},
      {u"NAME", u"not here", u"T.NAME = 'not here'"},
      {u"NAME", u"Not Found", u"T.NAME = 'Not Found'"},
      {u"NAME", u"not in ('a')", u"T.NAME NOT IN ( 'a' )"},
  };
  // The streamed column and text name the failing case in gtest's output.
  for (const Case& C : Cases)
    EXPECT_EQ(Where(C.Column, C.Text), C.Expected)
        << testsupport::U8(C.Column) << " " << testsupport::U8(C.Text);
}

// Numeric, date and boolean columns refuse any leftover text, and the message quotes the part
// after the operator ('>=1; DELETE FROM T' reports '1; DELETE FROM T'). Text columns take the
// leftover as one literal with quotes doubled, e.g. x' OR '1'='1 becomes 'x'' OR ''1''=''1'.
TEST_F(SearchCriteria, TextsThatTryToAddSQLAreQuotedOrRefused) {
  struct Case {
    const char16_t* Column;
    const char16_t* Text;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {u"NAME", u"is null or 1=1", u"ERROR Invalid search value for NAME: is null or 1=1"},
      {u"OK", u"is true or 1=1", u"ERROR Invalid search value for OK: is true or 1=1"},
      {u"NAME", u"x' OR '1'='1", u"T.NAME = 'x'' OR ''1''=''1'"},
      {u"NAME", u"=x' OR 'a'='a", u"T.NAME = 'x'' OR ''a''=''a'"},
      {u"NAME", u"in ('a') or (1=1)", u"T.NAME IN ( '''a'') or (1=1' )"},
      {u"NAME", u"between 'a' and 'b' or 1=1", u"T.NAME BETWEEN 'a' AND '''b'' or 1=1'"},
      {u"NAME", u"like '%' or 1=1 --", u"T.NAME LIKE '''%'' or 1=1 --'"},
      {u"QTY", u"1 or 1=1", u"ERROR Invalid search value for QTY: 1 or 1=1"},
      {u"QTY", u">=1; DELETE FROM T", u"ERROR Invalid search value for QTY: 1; DELETE FROM T"},
      {u"QTY", u"in (1) or (1=1)", u"ERROR Invalid search value for QTY: 1) or (1=1"},
      {u"QTY", u"between 1 and 2 or 1=1", u"ERROR Invalid search value for QTY: 2 or 1=1"},
      {u"QTY", u"in (1, 2", u"ERROR Invalid SearchBuffer IN() clause"},
      {u"QTY", u"between 1", u"ERROR BETWEEN value AND value syntax error"},
      {u"DAY", u"1=1", u"ERROR Invalid search value for DAY: 1=1"},
      {u"OK", u"yes please", u"ERROR Invalid search value for OK: yes please"},
      {u"QTY", u"=<>1", u"ERROR Invalid search value for QTY: =<>1"},
      // On a text column a text that begins with "not" is a value, written as a literal.
      {u"NAME", u"not exists (select 1)", u"T.NAME = 'not exists (select 1)'"},
      {u"QTY", u"not exists (select 1)",
       u"ERROR Invalid search value for QTY: not exists (select 1)"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Where(C.Column, C.Text), C.Expected)
        << testsupport::U8(C.Column) << " " << testsupport::U8(C.Text);
}

TEST_F(SearchCriteria, NothingWithoutAParameterListAndTheEventMayTakeOver) {
  // Without a parameter list even a plain text adds nothing to Lines.
  TStringList Lines;
  ExtractWhereClause(Row->ByName(u"NAME"), u"x", &Lines, nullptr, nullptr);
  EXPECT_EQ(Lines.Count(), 0);
  TStringList Params;
  TDA_SearchHooks H;
  // The hook sees the buffer before the default handling. For "mine" it writes its own line and
  // clears Default, so no default line follows. For any other text it only rewrites the buffer,
  // and the default line is built from the changed text.
  H.ProcessSearchBuffer = [](TDA_Column*, String& Buffer, bool& Default, TStrings*, TStrings*,
                             TStrings* Where) {
    if (Buffer == u"mine") {
      Where->Add(u"OWNER = CURRENT_USER");
      Default = false;
    }
    Buffer = u"changed";
  };
  ExtractWhereClause(Row->ByName(u"NAME"), u"mine", &Lines, &Params, nullptr, &H);
  ExtractWhereClause(Row->ByName(u"NAME"), u"other", &Lines, &Params, nullptr, &H);
  // Both calls append to the same Lines in call order, and Text() ends each line with CRLF.
  EXPECT_EQ(Lines.Text(), u"OWNER = CURRENT_USER\r\nT.NAME = 'changed'\r\n");
}

TEST_F(SearchCriteria, ColumnValueLiterals) {
  TDA_Column* Name = Row->ByName(u"NAME");
  // An empty name falls back to the column's own qualified name, and a null value becomes IS NULL.
  EXPECT_EQ(GetColumnValueSQLLiteral(u"", Name), u"T.NAME IS NULL");
  Name->SetAsString(u"it's");
  // A given name is trimmed of its blanks (" N " gives N), and quotes in the value are doubled.
  EXPECT_EQ(GetColumnValueSQLLiteral(u" N ", Name), u"N = 'it''s'");
  Name->SetAsString(u"'x'");
  EXPECT_EQ(GetColumnValueSQLLiteral(u"", Name), u"T.NAME = '''x'''");
  Row->ByName(u"QTY")->SetAsInteger(-5);
  EXPECT_EQ(GetColumnValueSQLLiteral(u"", Row->ByName(u"QTY")), u"T.QTY = -5");
  // A null column yields an empty string, not an error.
  EXPECT_EQ(GetColumnValueSQLLiteral(u"", nullptr), u"");
}

// Column and table names are written as the statement holds them (already identifiers), never
// quoted a second time; a SoundEx column named in an attribute is made an identifier the way any
// name typed by a user is.
TEST(SearchCriteriaNames, NamesAreQuotedOnceAndTheSoundExColumnAsAnIdentifier) {
  // This test is not part of the fixture, so it pins the format settings itself.
  testsupport::PinnedFormatSettings Pinned{testsupport::InvariantFormat()};
  struct Case {
    Integer Dialect;
    const char* Rel;
    const char16_t* Alias;  // the relation's alias in the statement, if any
    const char* Column;
    const char16_t* Expected;
  };
  // In dialect 3 an all-capital name stays bare and any other is double-quoted, and an alias is
  // written exactly as given, so "it" is not quoted again. In dialect 1 names are upper-cased and
  // never quoted.
  const Case Cases[] = {
      {3, "ITEMS", u"", "CODE", u"ITEMS.CODE = 'x'"},
      {3, "Items", u"", "Name", u"\"Items\".\"Name\" = 'x'"},
      {3, "Items", u"", "CODE", u"\"Items\".CODE = 'x'"},
      {3, "Items", u"I", "Name", u"I.\"Name\" = 'x'"},
      {3, "Items", u"\"it\"", "CODE", u"\"it\".CODE = 'x'"},
      {1, "Items", u"", "Name", u"ITEMS.NAME = 'x'"},
      {1, "ITEMS", u"I", "CODE", u"I.CODE = 'x'"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Dialect << " " << C.Rel << "." << C.Column);
    TStubStatement St;
    St.Dialect = C.Dialect;
    St.Vars = {VarChar(C.Column, 20, DA_CHARSET_WIN1250, C.Rel)};
    auto Row = BuildRow(St);
    TDA_Column* Col = Row->Columns(0);
    // An empty alias leaves the relation's own name as the qualifier.
    if (*C.Alias) Col->SetRelAliasName(C.Alias);
    TStringList Lines, Params;
    ExtractWhereClause(Col, u"x", &Lines, &Params, nullptr);
    ASSERT_EQ(Lines.Count(), 1);
    EXPECT_EQ(Lines.Strings(0), C.Expected);
  }
  // The attribute NAME=SOUNDEX=<column> names the column searched instead. Dialect 3 upper-cases
  // an unquoted name and keeps a quoted one as typed; dialect 1 upper-cases.
  const struct {
    Integer Dialect;
    const char16_t* Attribute;
    const char16_t* Column;
  } SoundEx[] = {
      {3, u"sname", u"SNAME"},
      {3, u"SNAME", u"SNAME"},
      {3, u"\"sName\"", u"\"sName\""},
      {1, u"sname", u"SNAME"},
  };
  for (const auto& C : SoundEx) {
    SCOPED_TRACE(testing::Message() << C.Dialect << " " << testsupport::U8(C.Attribute));
    TStubStatement St;
    St.Dialect = C.Dialect;
    St.Vars = {VarChar("NAME", 20)};
    St.Attributes.Add(u"NAME=SOUNDEX=" + String(C.Attribute));
    auto Row = BuildRow(St);
    TStringList Lines, Params;
    ExtractWhereClause(Row->Columns(0), u"Smith", &Lines, &Params, nullptr);
    ASSERT_EQ(Lines.Count(), 1);
    // Only the text before " = " is compared, which is the column the line searches; the value
    // written after it is not checked here.
    EXPECT_EQ(Lines.Strings(0).substr(0, Lines.Strings(0).find(u" = ")), C.Column);
  }
}
