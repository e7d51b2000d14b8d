// SIMILAR in a filter kept in memory reads its value as a LIKE pattern ('%', '_', a backslash
// escaping the next character; '|', '[', '+', '(' and the like are plain letters), judged here
// against the server's own LIKE answer on one small table. The same text as an SQL filter goes
// to the server as SIMILAR TO, which the server reads as its regular expression: the two modes
// keep other rows for a pattern using the letters the regular expression owns.
#include <gtest/gtest.h>

#include <set>

#include "DA_Database.h"
#include "DA_FilterExpressions.h"
#include "DA_Statement.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "FormatSettingsBuilders.h"

namespace {

class TSimilarSource : public IDA_FilterDataset {
public:
  TDA_Row* Row = nullptr;
  String Text;
  TDA_FilterOptions Options;
  TDA_FilterOptions GetFilterOptions() override { return Options; }
  String FilterInSQLText() override { return Text; }
  String FilterInMemText() override { return Text; }
  TDA_Column* FindField(const String& Name) override {
    TDA_Column* C = nullptr;
    Row->GetByName(Name, C);
    return C;
  }
};

class FilterSimilarDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE SIM (ID INTEGER NOT NULL, NAME VARCHAR(20));"
                              "INSERT INTO SIM VALUES (1, 'a');"
                              "INSERT INTO SIM VALUES (2, 'b');"
                              "INSERT INTO SIM VALUES (3, 'a|b');"
                              "INSERT INTO SIM VALUES (4, '[ab]x');"
                              "INSERT INTO SIM VALUES (5, 'ax');"
                              "INSERT INTO SIM VALUES (6, 'xx+');"
                              "INSERT INTO SIM VALUES (7, 'x');"
                              "INSERT INTO SIM VALUES (8, 'abc');"
                              "INSERT INTO SIM VALUES (9, 'a%c');"
                              "INSERT INTO SIM VALUES (10, 'a_c');"
                              "INSERT INTO SIM VALUES (11, 'ABC');"
                              "INSERT INTO SIM VALUES (12, NULL);"
                              "INSERT INTO SIM VALUES (13, 'xxx');"
                              "INSERT INTO SIM VALUES (14, '(a)');"
                              "INSERT INTO SIM VALUES (15, 'a\\c');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection(u"WIN1250");
    Db->Connect();
    All = NewStatement(u"SELECT ID, NAME FROM SIM ORDER BY ID");
    All->Prepare();
    Source.Row = All->Fields();
  }
  TDA_Statement* NewStatement(const String& Sql) {
    auto* S = new TDA_Statement(Session);
    S->SetConnection(Db);
    S->SetSQLText(Sql);
    return S;
  }
  std::set<Integer> ServerRowsWhere(const String& Where) {
    auto* S = NewStatement(u"SELECT ID FROM SIM WHERE " + Where);
    S->Open();
    std::set<Integer> R;
    while (S->Fetch()) R.insert(S->FieldByName(u"ID")->GetAsInteger());
    return R;
  }
  String SQLLines() {
    TStringList Lines;
    ExtractFilterClause(&Source, &Lines, nullptr, nullptr);
    String W;
    for (Integer i = 0; i < Lines.Count(); ++i) W += (i ? u" " : u"") + Lines.Strings(i);
    return W;
  }
  std::set<Integer> MemoryRows() {
    TDA_ExpressionItems Items;
    ExtractFilterClause(&Source, nullptr, nullptr, &Items);
    std::set<Integer> R;
    All->Open();
    while (All->Fetch())
      if (Items.GetResult(All->Fields())) R.insert(All->FieldByName(u"ID")->GetAsInteger());
    return R;
  }
  testsupport::PinnedFormatSettings Pinned{testsupport::InvariantFormat()};
  TDA_Database* Db = nullptr;
  TDA_Statement* All = nullptr;
  TSimilarSource Source;
};

}  // namespace

// Each filter text: the server's LIKE answer for the same pattern with a backslash as escape (the
// rows memory keeps), and the server's answer to the text as an SQL filter (SIMILAR TO as its
// regular expression). Rows where the two differ show which reading each mode gives.
TEST_F(FilterSimilarDbTest, MemoryReadsThePatternAsLikeTheSqlFilterAsTheServersExpression) {
  struct Case {
    const char16_t* Text;
    const char16_t* Like;  // the same question asked of the server as LIKE
    std::set<Integer> LikeRows, SimilarRows;
    bool CaseInsensitive = false;
    const char16_t* Refused = nullptr;  // the server's error for the SQL filter
  };
  const Case Cases[] = {
      // Alternation, a class, a group and repeats are letters to LIKE.
      {u"NAME SIMILAR TO 'a|b'", u"NAME LIKE 'a|b' ESCAPE '\\'", {3}, {1, 2}},
      {u"NAME SIMILAR TO '[ab]%'", u"NAME LIKE '[ab]%' ESCAPE '\\'", {4}, {1, 2, 3, 5, 8, 9, 10, 15}},
      {u"NAME SIMILAR TO 'x+'", u"NAME LIKE 'x+' ESCAPE '\\'", {}, {7, 13}},
      {u"NAME SIMILAR TO '%+'", u"NAME LIKE '%+' ESCAPE '\\'", {6}, {}, false,
       u"Invalid SIMILAR TO pattern"},
      {u"NAME SIMILAR TO '(a)'", u"NAME LIKE '(a)' ESCAPE '\\'", {14}, {1}},
      {u"NAME SIMILAR TO 'x{2,3}'", u"NAME LIKE 'x{2,3}' ESCAPE '\\'", {}, {13}},
      {u"NAME SIMILAR TO 'x?'", u"NAME LIKE 'x?' ESCAPE '\\'", {}, {7}},
      // The letters both readings share, matched over the whole text.
      {u"NAME SIMILAR TO 'a_c'", u"NAME LIKE 'a_c' ESCAPE '\\'", {8, 9, 10, 15}, {8, 9, 10, 15}},
      // SIMILAR without TO: memory takes it alike; the SQL filter hands the word to the server
      // as written, which wants TO after it.
      {u"NAME SIMILAR 'a%'", u"NAME LIKE 'a%' ESCAPE '\\'", {1, 3, 5, 8, 9, 10, 15}, {}, false,
       u"Token unknown"},
      {u"NAME SIMILAR TO 'b'", u"NAME LIKE 'b' ESCAPE '\\'", {2}, {2}},
      // A backslash escapes the next letter in memory; the server's SIMILAR TO has no escape
      // without ESCAPE and reads '\' as a letter ('a\%c' keeps 'a\c').
      {u"NAME SIMILAR TO 'a\\_c'", u"NAME LIKE 'a\\_c' ESCAPE '\\'", {10}, {}},
      {u"NAME SIMILAR TO 'a\\%c'", u"NAME LIKE 'a\\%c' ESCAPE '\\'", {9}, {15}},
      // NOT: the rows that do not match; a NULL stays out of both.
      {u"NAME NOT SIMILAR TO 'a%'", u"NAME NOT LIKE 'a%' ESCAPE '\\'",
       {2, 4, 6, 7, 11, 13, 14}, {2, 4, 6, 7, 11, 13, 14}},
      {u"NOT NAME SIMILAR TO 'a|b'", u"NOT NAME LIKE 'a|b' ESCAPE '\\'",
       {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}},
      // Without case: the column's capitals against the value's.
      {u"NAME SIMILAR TO 'a_C'", u"UPPER(NAME) LIKE 'A_C' ESCAPE '\\'", {8, 9, 10, 11, 15},
       {8, 9, 10, 11, 15}, true},
      {u"NAME SIMILAR TO 'A|B'", u"UPPER(NAME) LIKE 'A|B' ESCAPE '\\'", {3}, {1, 2}, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Text));
    Source.Text = C.Text;
    Source.Options =
        C.CaseInsensitive ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    EXPECT_EQ(ServerRowsWhere(C.Like), C.LikeRows);
    EXPECT_EQ(MemoryRows(), C.LikeRows);
    std::set<Integer> Similar;
    const String Refused = testsupport::MessageOf([&] { Similar = ServerRowsWhere(SQLLines()); });
    if (C.Refused)
      EXPECT_NE(Refused.find(C.Refused), String::npos) << testsupport::U8(Refused);
    else
      EXPECT_EQ(Refused, u"(no exception)");
    EXPECT_EQ(Similar, C.SimilarRows) << testsupport::U8(SQLLines());
  }
}

// A SIMILAR pattern in memory over a row edited without being fetched again: the row's own text
// is matched, and a pattern that is no LIKE pattern at all ('[' never closed) is no error.
TEST_F(FilterSimilarDbTest, MemoryMatchesTheRowsTextAsItHoldsItNow) {
  Source.Text = u"NAME SIMILAR TO '[a%'";
  TDA_ExpressionItems Items;
  ExtractFilterClause(&Source, nullptr, nullptr, &Items);
  All->Open();
  ASSERT_TRUE(All->Fetch());
  TDA_Column* Name = All->FieldByName(u"NAME");
  EXPECT_FALSE(Items.GetResult(All->Fields()));
  Name->SetAsString(u"[abc");
  EXPECT_TRUE(Items.GetResult(All->Fields()));
  Name->SetAsString(u"[");
  EXPECT_FALSE(Items.GetResult(All->Fields()));
  Name->SetAsString(u"[a");
  EXPECT_TRUE(Items.GetResult(All->Fields()));
  Name->Clear();
  EXPECT_FALSE(Items.GetResult(All->Fields()));
}
