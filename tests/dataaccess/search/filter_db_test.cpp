// Filter texts run in both modes over one small table: rendered as SQL and run by the server,
// and compiled into expression items and evaluated on each fetched row. Both keep the same rows
// (AND binds closer than OR, NULL comparisons are unknown), and the syntax errors of each mode.
#include <gtest/gtest.h>

#include <set>

#include "DA_Database.h"
#include "DA_FilterExpressions.h"
#include "DA_Statement.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "FormatSettingsBuilders.h"

using testsupport::MessageOf;

namespace {

class TFilterSource : public IDA_FilterDataset {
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

class FilterDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE FT (ID INTEGER NOT NULL, NAME VARCHAR(20), AGE INTEGER,"
                              " AMOUNT NUMERIC(9,2), BORN DATE);"
                              "INSERT INTO FT VALUES (1, 'Smith', 40, 10.00, '1980-01-01');"
                              "INSERT INTO FT VALUES (2, 'Smith', 20, 5.50, NULL);"
                              "INSERT INTO FT VALUES (3, 'Jones', 5, 1.00, '2020-05-05');"
                              "INSERT INTO FT VALUES (4, 'Adams', NULL, 10.00, NULL);"
                              "INSERT INTO FT VALUES (5, NULL, 35, NULL, NULL);"
                              "INSERT INTO FT VALUES (6, 'smith', 8, 7.25, NULL);"
                              "INSERT INTO FT VALUES (7, 'Anna', 50, 12.00, '2001-02-03');"
                              // Texts whose order differs between the bytes and a language.
                              "CREATE TABLE FO (ID INTEGER NOT NULL, S VARCHAR(10),"
                              " SC VARCHAR(10) COLLATE PXW_CSY);"
                              "INSERT INTO FO VALUES (1, 'Alfa', 'Alfa');"
                              "INSERT INTO FO VALUES (2, 'alfa', 'alfa');"
                              "INSERT INTO FO VALUES (3, 'beta', 'beta');"
                              "INSERT INTO FO VALUES (4, 'Zeta', 'Zeta');"
                              "INSERT INTO FO VALUES (5, 'čaj', 'čaj');"
                              "INSERT INTO FO VALUES (6, 'Alfa  ', 'Alfa  ');"
                              // Letters whose capitals lie outside the first Latin block.
                              "CREATE TABLE FU (ID INTEGER NOT NULL,"
                              " NAME VARCHAR(10) CHARACTER SET UTF8);"
                              "INSERT INTO FU VALUES (1, 'µg');"
                              "INSERT INTO FU VALUES (2, 'mg');"
                              // The same, with the Greek capital mu that the server gives
                              // as the micro sign's capital.
                              "CREATE TABLE FG (ID INTEGER NOT NULL,"
                              " NAME VARCHAR(10) CHARACTER SET UTF8);"
                              "INSERT INTO FG VALUES (1, 'µg');"
                              "INSERT INTO FG VALUES (2, 'mg');"
                              "INSERT INTO FG VALUES (3, 'ΜG');"
                              // A Central European column whose letters order one way by the
                              // set's bytes and another by their Unicode code points (Ś before
                              // č in the set, after it in Unicode), and a question mark, which
                              // a letter the set cannot hold becomes when forced into the set.
                              "CREATE TABLE FW (ID INTEGER NOT NULL,"
                              " NAME VARCHAR(10) CHARACTER SET WIN1250);"
                              "INSERT INTO FW VALUES (1, 'čaj');"
                              "INSERT INTO FW VALUES (2, '?g');"
                              "INSERT INTO FW VALUES (3, 'Ag');"
                              "INSERT INTO FW VALUES (4, NULL);"
                              "INSERT INTO FW VALUES (5, 'zz');"
                              "INSERT INTO FW VALUES (6, 'Śa');"
                              // The same texts in columns of four sets (NONE as the bytes of
                              // the Central European set), for filters of every kind.
                              "CREATE TABLE FX (ID INTEGER NOT NULL,"
                              " U VARCHAR(12) CHARACTER SET UTF8, N VARCHAR(12) CHARACTER SET NONE,"
                              " W VARCHAR(12) CHARACTER SET WIN1250,"
                              " L VARCHAR(12) CHARACTER SET ISO8859_1);"
                              "INSERT INTO FX VALUES (1, 'O''Brien', 'O''Brien', 'O''Brien',"
                              " 'O''Brien');"
                              "INSERT INTO FX VALUES (2, 'a\\b', 'a\\b', 'a\\b', 'a\\b');"
                              "INSERT INTO FX VALUES (3, 'x%y', 'x%y', 'x%y', 'x%y');"
                              "INSERT INTO FX VALUES (4, 'x_y', 'x_y', 'x_y', 'x_y');"
                              "INSERT INTO FX VALUES (5, 'čaj', X'E8616A', 'čaj', 'çaj');"
                              "INSERT INTO FX VALUES (6, 'Abc', 'Abc', 'Abc', 'Abc');"
                              "INSERT INTO FX VALUES (7, 'abc', 'abc', 'abc', 'abc');"
                              "INSERT INTO FX VALUES (8, 'ab\t', 'ab\t', 'ab\t', 'ab\t');"
                              "INSERT INTO FX VALUES (9, NULL, NULL, NULL, NULL);"
                              "INSERT INTO FX VALUES (10, 'Ωg', X'CEA967', '?g', '?g');"
                              "INSERT INTO FX VALUES (11, 'ÿx', X'FF78', '˙x', 'ÿx');"
                              "INSERT INTO FX VALUES (12, 'ab ', 'ab ', 'ab ', 'ab ');"
                              "INSERT INTO FX VALUES (13, 'ab', 'ab', 'ab', 'ab');"
                              "INSERT INTO FX VALUES (14, 'xzy', 'xzy', 'xzy', 'xzy');"
                              "INSERT INTO FX VALUES (15, 'ab', 'ab', 'ab', 'ab');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection(u"WIN1250");
    Db->Connect();
    All = NewStatement(u"SELECT ID, NAME, AGE, AMOUNT, BORN FROM FT ORDER BY ID");
    All->Prepare();
    Source.Row = All->Fields();
  }
  TDA_Statement* NewStatement(const String& Sql) {
    auto* S = new TDA_Statement(Session);
    S->SetConnection(Db);
    S->SetSQLText(Sql);
    return S;
  }
  String SQLLines() {
    TStringList Lines;
    ExtractFilterClause(&Source, &Lines, nullptr, nullptr);
    String W;
    for (Integer i = 0; i < Lines.Count(); ++i) W += (i ? u" " : u"") + Lines.Strings(i);
    return W;
  }
  std::set<Integer> ServerRows() {
    auto* S = NewStatement(u"SELECT ID FROM FT WHERE " + SQLLines());
    S->Open();
    std::set<Integer> R;
    while (S->Fetch()) R.insert(S->FieldByName(u"ID")->GetAsInteger());
    return R;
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
  // The rows of FX the server keeps under the filter, and the rows memory keeps of Rows (a
  // statement over FX), each with the message of a failure ("(no exception)" without one).
  struct TKept {
    std::set<Integer> Server, Memory;
    String ServerError, MemoryError;
  };
  TKept KeptOfFX(TDA_Statement* Rows) {
    TKept K;
    K.ServerError = MessageOf([&] {
      auto* S = NewStatement(u"SELECT ID FROM FX WHERE " + SQLLines());
      S->Open();
      while (S->Fetch()) K.Server.insert(S->FieldByName(u"ID")->GetAsInteger());
    });
    K.MemoryError = MessageOf([&] {
      TDA_ExpressionItems Items;
      ExtractFilterClause(&Source, nullptr, nullptr, &Items);
      Rows->Open();
      while (Rows->Fetch())
        if (Items.GetResult(Rows->Fields()))
          K.Memory.insert(Rows->FieldByName(u"ID")->GetAsInteger());
    });
    return K;
  }
  testsupport::PinnedFormatSettings Pinned{testsupport::InvariantFormat()};
  TDA_Database* Db = nullptr;
  TDA_Statement* All = nullptr;
  TFilterSource Source;
};

}  // namespace

TEST_F(FilterDbTest, BothModesKeepTheSameRows) {
  struct Case {
    const char16_t* Text;
    std::set<Integer> Rows;
    bool CaseInsensitive = false;
  };
  const Case Cases[] = {
      {u"NAME = 'Smith' AND AGE > 30 OR AGE < 10", {1, 3, 6}},
      {u"AGE < 10 OR NAME = 'Smith' AND AGE > 30", {1, 3, 6}},
      {u"NOT NAME = 'Smith'", {3, 4, 6, 7}},
      {u"NAME NOT LIKE 'S%'", {3, 4, 6, 7}},
      {u"AMOUNT BETWEEN 1 AND 10", {1, 2, 3, 4, 6}},
      {u"AGE IS NULL", {4}},
      {u"NAME IS NOT NULL AND (AGE < 10 OR AGE >= 50)", {3, 6, 7}},
      {u"NOT (AGE > 30)", {2, 3, 6}},
      {u"NAME STARTING WITH 'Sm'", {1, 2}},
      {u"AGE <> 40 AND NOT NAME = 'Anna' OR AMOUNT = 12", {2, 3, 6, 7}},
      {u"NAME = 'Smi*'", {1, 2}},
      {u"BORN > 1.1.2000", {3, 7}},
      {u"AMOUNT > 7.5 AND NOT AGE IS NULL", {1, 7}},
      {u"((AGE >= 20) AND (AGE <= 40))", {1, 2, 5}},
      {u"NAME = 'smith'", {1, 2, 6}, true},
      {u"NAME LIKE 'SM%' OR NAME = 'anna'", {1, 2, 6, 7}, true},
      {u"NAME SIMILAR TO 'sm%'", {1, 2, 6}, true},
      {u"NAME STARTING WITH 'sm'", {1, 2, 6}, true},
  };
  for (const Case& C : Cases) {
    Source.Text = C.Text;
    Source.Options =
        C.CaseInsensitive ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    EXPECT_EQ(ServerRows(), C.Rows)
        << testsupport::U8(C.Text) << " -> " << testsupport::U8(SQLLines());
    EXPECT_EQ(MemoryRows(), C.Rows) << testsupport::U8(C.Text);
  }
}

TEST_F(FilterDbTest, TextOrderInMemoryIsTheServers) {
  // S has the set's own (binary) order: 'alfa' follows 'Alfa' and 'Zeta', 'č' follows every
  // ASCII letter, trailing blanks do not count. SC has the language's order: 'č' before 'd'.
  // Over a connection of another set the columns keep their own order: the descriptor then names
  // the connection's set and no collation, and SC was ordered by the codes of its set.
  for (const char16_t* Set : {u"WIN1250", u"UTF8"}) {
    SCOPED_TRACE(testsupport::U8(Set));
    Db = NewConnection(Set);
    Db->Connect();
    auto* Rows = NewStatement(u"SELECT ID, S, SC FROM FO ORDER BY ID");
    Rows->Prepare();
    Source.Row = Rows->Fields();
    auto Memory = [&] {
      TDA_ExpressionItems Items;
      ExtractFilterClause(&Source, nullptr, nullptr, &Items);
      std::set<Integer> R;
      Rows->Open();
      while (Rows->Fetch())
        if (Items.GetResult(Rows->Fields())) R.insert(Rows->FieldByName(u"ID")->GetAsInteger());
      return R;
    };
    auto Server = [&] {
      auto* S = NewStatement(u"SELECT ID FROM FO WHERE " + SQLLines());
      S->Open();
      std::set<Integer> R;
      while (S->Fetch()) R.insert(S->FieldByName(u"ID")->GetAsInteger());
      return R;
    };
    struct Case {
      const char16_t* Text;
      std::set<Integer> Rows;
      bool CaseInsensitive = false;
    };
    const Case Cases[] = {
        {u"S > 'Alfa'", {2, 3, 4, 5}},
        {u"S < 'alfa'", {1, 4, 6}},
        {u"S = 'Alfa'", {1, 6}},
        {u"S <= 'Zeta'", {1, 4, 6}},
        {u"S BETWEEN 'Alfa' AND 'Zeta'", {1, 4, 6}},
        {u"S > 'alfa'", {3, 5}},
        {u"S > 'ALFA'", {3, 4, 5}, true},
        {u"SC > 'c' AND SC < 'd'", {5}},
        {u"SC BETWEEN 'c' AND 'd'", {5}},
        {u"SC <= 'd'", {1, 2, 3, 5, 6}},
    };
    for (const Case& C : Cases) {
      Source.Text = C.Text;
      Source.Options =
          C.CaseInsensitive ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
      EXPECT_EQ(Server(), C.Rows)
          << testsupport::U8(C.Text) << " -> " << testsupport::U8(SQLLines());
      EXPECT_EQ(Memory(), C.Rows) << testsupport::U8(C.Text);
    }
  }
}

TEST_F(FilterDbTest, RenderedLinesAndErrors) {
  struct Case {
    const char16_t* Text;
    const char16_t* Sql;     // lines joined by " | ", or the error
    const char16_t* Memory;  // the error in memory mode, or empty when it compiles
  };
  const Case Cases[] = {
      {u"::SQL::x > 1", u"( | x > 1 | )", u"Unsupported Filter operation"},
      {u"NAME = 'a' AND AGE > 1", u"( | NAME = 'a' | AND | AGE > 1 | )", u""},
      {u"UPPER(NAME) = 'X'", u"( | UPPER( NAME ) = 'X' | )", u"Unsupported Filter clause: UPPER"},
      {u"AGE + 1 > 2", u"( | AGE + 1 > 2 | )", u"Unsupported Filter clause: AGE + 1 > 2"},
      {u"NOPE = 1", u"( | NOPE = 1 | )", u"Unknown filter column: NOPE = 1"},
      {u"AGE IN 1", u"Invalid Filter syntax: IN()", u"Invalid Filter syntax: IN()"},
      {u"AGE BETWEEN 1", u"Invalid Filter syntax: BETWEEN", u"Invalid Filter syntax: BETWEEN"},
      {u"AGE > 1 XOR AGE < 2", u"Invalid Filter Syntax: XOR AGE < 2)",
       u"Invalid Filter Syntax: XOR AGE < 2)"},
      {u"NAME LIKE 'a!%' ESCAPE '!'", u"( | NAME LIKE 'a!%' ESCAPE '!' | )", u""},
      {u"NAME CONTAINING 'x'", u"( | NAME CONTAINING 'x' | )", u""},
      {u"NAME IN ('Jones', \"Anna\")", u"( | NAME IN ( 'Jones', 'Anna' ) | )", u""},
  };
  for (const Case& C : Cases) {
    Source.Text = C.Text;
    String Sql;
    try {
      TStringList Lines;
      ExtractFilterClause(&Source, &Lines, nullptr, nullptr);
      for (Integer i = 0; i < Lines.Count(); ++i) Sql += (i ? u" | " : u"") + Lines.Strings(i);
    } catch (const Exception& E) {
      Sql = E.Message();
    }
    EXPECT_EQ(Sql, C.Sql) << testsupport::U8(C.Text);
    TDA_ExpressionItems Items;
    EXPECT_EQ(MessageOf([&] { ExtractFilterClause(&Source, nullptr, nullptr, &Items); }),
              String(C.Memory).empty() ? u"(no exception)" : String(C.Memory))
        << testsupport::U8(C.Text);
  }
  // IN is rendered for the server; memory evaluation does not know it.
  Source.Text = u"AGE IN (5, 8)";
  EXPECT_EQ(ServerRows(), (std::set<Integer>{3, 6}));
  EXPECT_EQ(MessageOf([&] { MemoryRows(); }), u"Unsupported FilterInMem operation: IN");
  All = NewStatement(u"SELECT ID, NAME, AGE, AMOUNT, BORN FROM FT ORDER BY ID");
  All->Prepare();
  Source.Row = All->Fields();
  // No text: nothing rendered and every row passes.
  Source.Text = u"  ";
  EXPECT_EQ(SQLLines(), u"");
  EXPECT_EQ(MemoryRows(), (std::set<Integer>{1, 2, 3, 4, 5, 6, 7}));
}

// A case-insensitive filter over a text with a letter whose capital lies outside the first Latin
// block (the micro sign, whose capital the server's UPPER gives as the Greek capital): the rows the
// server keeps are the rows the filter keeps in memory, and the row is found by its own text. Over
// a connection whose set has no Greek capital the filter neither fails the statement nor loses
// the row; a value that connection's set cannot hold finds no row, and fails nothing either.
TEST_F(FilterDbTest, ACaseInsensitiveFilterFindsALetterTheServerCapitalisesOutsideLatin) {
  struct Case {
    const char16_t* Text;
    std::set<Integer> Rows;
  };
  const Case Common[] = {
      {u"NAME = '\u00B5g'", {1}},
      {u"NAME = '\u00B5G'", {1}},
      {u"NAME STARTING WITH '\u00B5'", {1}},
      {u"NAME LIKE '\u00B5%'", {1}},
      {u"NAME = 'MG'", {2}},
      {u"NAME = 'mg' OR NAME = '\u00B5g'", {1, 2}},
      {u"NAME <> '\u00B5g'", {2}},
      {u"NAME BETWEEN '\u00B5' AND '\u00B5z'", {1}},
      {u"NAME = ''", {}},
      {u"NAME = '\u03A9g'", {}},
  };
  // A text that already holds the Greek capital meets the micro sign on both tiers.
  const Case Greek[] = {
      {u"NAME = '\u00B5g'", {1, 3}},
      {u"NAME = '\u039Cg'", {1, 3}},
      {u"NAME STARTING WITH '\u00B5'", {1, 3}},
      {u"NAME LIKE '%\u00B5G'", {1, 3}},
      {u"NAME > 'N'", {1, 3}},
      {u"NAME = 'mG'", {2}},
  };
  // A column of a Central European set over a Unicode connection: a value holding a letter the
  // column's set has no place for (the Greek capital omega) is no value of any row, and the
  // statement still runs.
  const Case Latin[] = {
      {u"NAME = 'smith'", {1, 2, 6}},
      {u"NAME = '\u03A9g'", {}},
      {u"NAME STARTING WITH '\u03A9'", {}},
      {u"NAME LIKE '%\u03A9%'", {}},
      {u"NAME <> '\u03A9g'", {1, 2, 3, 4, 6, 7}},
  };
  struct Run {
    const char16_t* Set;
    const char16_t* Table;
    const Case* Cases;
    std::size_t Count;
  };
  const Run Runs[] = {
      {u"UTF8", u"FU", Common, std::size(Common)},
      {u"WIN1250", u"FU", Common, std::size(Common)},
      {u"UTF8", u"FG", Greek, std::size(Greek)},
      {u"UTF8", u"FT", Latin, std::size(Latin)},
  };
  for (const Run& Rn : Runs) {
    SCOPED_TRACE(testsupport::U8(Rn.Set) + " " + testsupport::U8(Rn.Table));
    Db = NewConnection(Rn.Set);
    Db->Connect();
    auto* Rows = NewStatement(u"SELECT ID, NAME FROM " + String(Rn.Table) + u" ORDER BY ID");
    Rows->Prepare();
    Source.Row = Rows->Fields();
    const auto Server = [&] {
      auto* S = NewStatement(u"SELECT ID FROM " + String(Rn.Table) + u" WHERE " + SQLLines());
      S->Open();
      std::set<Integer> R;
      while (S->Fetch()) R.insert(S->FieldByName(u"ID")->GetAsInteger());
      return R;
    };
    const auto Memory = [&] {
      TDA_ExpressionItems Items;
      ExtractFilterClause(&Source, nullptr, nullptr, &Items);
      std::set<Integer> R;
      Rows->Open();
      while (Rows->Fetch())
        if (Items.GetResult(Rows->Fields())) R.insert(Rows->FieldByName(u"ID")->GetAsInteger());
      return R;
    };
    for (std::size_t i = 0; i < Rn.Count; ++i) {
      const Case& C = Rn.Cases[i];
      Source.Text = C.Text;
      Source.Options = TDA_FilterOptions{fopCaseInsensitive};
      std::set<Integer> OnServer;
      EXPECT_EQ(MessageOf([&] { OnServer = Server(); }), u"(no exception)")
          << testsupport::U8(C.Text) << " -> " << testsupport::U8(SQLLines());
      EXPECT_EQ(OnServer, C.Rows) << testsupport::U8(C.Text) << " -> "
                                  << testsupport::U8(SQLLines());
      EXPECT_EQ(Memory(), C.Rows) << testsupport::U8(C.Text);
    }
  }
}

// A filter over a column of a Central European set, on a Unicode connection, with a value holding
// a letter that set has no place for (the Greek capital omega), with and without case: the
// statement runs, no row equals, starts with or is like the value, every non-NULL row differs
// from it, and the order against it is the order of the Unicode texts. Memory keeps the same
// rows; the question mark the letter becomes in the column's set is no match.
TEST_F(FilterDbTest, AFilterOverANonUnicodeColumnAnswersForALetterItsSetCannotHold) {
  struct Case {
    const char16_t* Text;
    std::set<Integer> Rows;
  };
  const Case Cases[] = {
      {u"NAME = '\u03A9g'", {}},
      {u"NAME = \"\u03A9g\"", {}},
      {u"NAME <> '\u03A9g'", {1, 2, 3, 5, 6}},
      {u"NOT NAME = '\u03A9g'", {1, 2, 3, 5, 6}},
      {u"NAME STARTING WITH '\u03A9'", {}},
      {u"NAME LIKE '%\u03A9%'", {}},
      {u"NAME LIKE '?\u03A9' OR NAME = '?g'", {2}},
      {u"NAME < '\u03A9g'", {1, 2, 3, 5, 6}},
      {u"NAME > '\u03A9g'", {}},
      {u"NAME BETWEEN '\u010D' AND '\u03A9'", {1, 6}},
      {u"NAME BETWEEN 'A' AND 'Z'", {3}},
      {u"NAME = '\u010Daj'", {1}},
      // A value that ends in a star is a prefix; an escape stays its own character.
      {u"NAME = '\u03A9*'", {}},
      {u"NAME = '\u010D*'", {1}},
      {u"NAME LIKE '\u03A9!%' ESCAPE '!' OR NAME LIKE '?%'", {2}},
  };
  Db = NewConnection(u"UTF8");
  Db->Connect();
  auto* Rows = NewStatement(u"SELECT ID, NAME FROM FW ORDER BY ID");
  Rows->Prepare();
  Source.Row = Rows->Fields();
  for (const bool NoCase : {false, true}) {
    SCOPED_TRACE(NoCase ? "without case" : "with case");
    Source.Options = NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    for (const Case& C : Cases) {
      Source.Text = C.Text;
      std::set<Integer> OnServer;
      EXPECT_EQ(MessageOf([&] {
                  auto* S = NewStatement(u"SELECT ID FROM FW WHERE " + SQLLines());
                  S->Open();
                  while (S->Fetch()) OnServer.insert(S->FieldByName(u"ID")->GetAsInteger());
                }),
                u"(no exception)")
          << testsupport::U8(C.Text) << " -> " << testsupport::U8(SQLLines());
      EXPECT_EQ(OnServer, C.Rows) << testsupport::U8(C.Text) << " -> "
                                  << testsupport::U8(SQLLines());
      TDA_ExpressionItems Items;
      ExtractFilterClause(&Source, nullptr, nullptr, &Items);
      std::set<Integer> InMemory;
      Rows->Open();
      while (Rows->Fetch())
        if (Items.GetResult(Rows->Fields()))
          InMemory.insert(Rows->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(InMemory, C.Rows) << testsupport::U8(C.Text);
    }
  }
}

// On a connection whose set cannot hold a letter of the value (the Greek capital omega over a
// Central European connection), the value is still no value of any row: the question mark the
// letter would become on the way is not what the user asked for.
TEST_F(FilterDbTest, AValueTheConnectionsSetCannotHoldMatchesNoRow) {
  const char16_t* const Texts[] = {u"NAME = '\u03A9g'", u"NAME LIKE '\u03A9%'"};
  auto* Rows = NewStatement(u"SELECT ID, NAME FROM FW ORDER BY ID");
  Rows->Prepare();
  Source.Row = Rows->Fields();
  for (const bool NoCase : {false, true}) {
    SCOPED_TRACE(NoCase ? "without case" : "with case");
    Source.Options = NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    for (const char16_t* Text : Texts) {
      Source.Text = Text;
      std::set<Integer> OnServer;
      EXPECT_EQ(MessageOf([&] {
                  auto* S = NewStatement(u"SELECT ID FROM FW WHERE " + SQLLines());
                  S->Open();
                  while (S->Fetch()) OnServer.insert(S->FieldByName(u"ID")->GetAsInteger());
                }),
                u"(no exception)")
          << testsupport::U8(Text);
      EXPECT_EQ(OnServer, std::set<Integer>{}) << testsupport::U8(Text) << " -> "
                                               << testsupport::U8(SQLLines());
    }
  }
}

// What a case-insensitive filter sends: the column and the value each under the server's UPPER,
// the value still a literal as written (a quote in it stays doubled). A value compared with a
// Unicode column is given the column's set first, at its own length; a column of another set
// keeps the value in the connection's set, unless a value holds a letter that set cannot.
TEST_F(FilterDbTest, ACaseInsensitiveFilterSendsTheValueForTheServerToFold) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Text;
    const char16_t* Lines;
  };
  const Case Cases[] = {
      {u"SELECT ID, NAME FROM FU", u"NAME = 'O''\u00B5'",
       u"( UPPER( FU.NAME ) = UPPER( CAST( 'O''\u00B5' AS VARCHAR(3) CHARACTER SET UTF8 ) ) )"},
      {u"SELECT ID, NAME FROM FU", u"NAME = ''",
       u"( UPPER( FU.NAME ) = UPPER( CAST( '' AS VARCHAR(1) CHARACTER SET UTF8 ) ) )"},
      {u"SELECT ID, NAME FROM FU", u"NAME STARTING WITH \"ab\"",
       u"( UPPER( FU.NAME ) STARTING WITH UPPER( CAST( 'ab' AS VARCHAR(2) CHARACTER SET UTF8 ) ) )"},
      {u"SELECT ID, S FROM FO", u"S BETWEEN 'a' AND 'b'",
       u"( UPPER( FO.S ) BETWEEN UPPER( 'a' ) AND UPPER( 'b' ) )"},
      {u"SELECT ID, S FROM FO", u"S = 'x'' OR 1=1 --'",
       u"( UPPER( FO.S ) = UPPER( 'x'' OR 1=1 --' ) )"},
      // A value a Central European column's set cannot hold: the column and every value of the
      // comparison in UTF8, the value still a literal; one the connection's set (here the same)
      // cannot carry goes as the hex digits of its UTF-8 bytes, its quote among them.
      {u"SELECT ID, NAME FROM FW", u"NAME BETWEEN 'A' AND '\u03A9'",
       u"( UPPER( CAST( FW.NAME AS VARCHAR(10) CHARACTER SET UTF8 ) ) BETWEEN"
       u" UPPER( CAST( 'A' AS VARCHAR(1) CHARACTER SET UTF8 ) ) AND"
       u" UPPER( CAST( _UTF8 X'CEA9' AS VARCHAR(1) CHARACTER SET UTF8 ) ) )"},
      {u"SELECT ID, NAME FROM FW", u"NAME = '\u03A9'' OR 1=1 --'",
       u"( UPPER( CAST( FW.NAME AS VARCHAR(10) CHARACTER SET UTF8 ) ) ="
       u" UPPER( CAST( _UTF8 X'CEA927204F5220313D31202D2D' AS VARCHAR(12)"
       u" CHARACTER SET UTF8 ) ) )"},
      {u"SELECT ID, NAME FROM FW", u"NAME = '\u03A9*'",
       u"( UPPER( CAST( FW.NAME AS VARCHAR(10) CHARACTER SET UTF8 ) ) STARTING"
       u" UPPER( CAST( _UTF8 X'CEA9' AS VARCHAR(1) CHARACTER SET UTF8 ) ) )"},
      {u"SELECT ID, NAME FROM FW", u"NAME LIKE '\u03A9!%' ESCAPE '!'",
       u"( UPPER( CAST( FW.NAME AS VARCHAR(10) CHARACTER SET UTF8 ) ) LIKE"
       u" UPPER( CAST( _UTF8 X'CEA92125' AS VARCHAR(3) CHARACTER SET UTF8 ) ) ESCAPE '!' )"},
      {u"SELECT ID, NAME FROM FW", u"NAME = 'A'", u"( UPPER( FW.NAME ) = UPPER( 'A' ) )"},
  };
  for (const Case& C : Cases) {
    auto* Rows = NewStatement(C.Sql);
    Rows->Prepare();
    Source.Row = Rows->Fields();
    Source.Text = C.Text;
    Source.Options = TDA_FilterOptions{fopCaseInsensitive};
    EXPECT_EQ(SQLLines(), C.Lines) << testsupport::U8(C.Text);
  }
}

// LIKE without ESCAPE has no escape character, on the server as in memory: a backslash is a
// character of its own ('a\\b' is the text with the backslash, 'x\\%y' a backslash followed by
// anything). Memory took the backslash as an escape and kept 'ab' for 'a\\b' and 'x%y' for
// 'x\\%y'. A named escape character escapes in both.
TEST_F(FilterDbTest, ALikeWithoutEscapeHasNoEscapeCharacter) {
  struct Case {
    const char16_t* Text;
    std::set<Integer> Rows;
  };
  const Case Cases[] = {
      {u"W LIKE 'a\\b'", {2}},
      {u"W LIKE 'x\\%y'", {}},
      {u"W LIKE '%\\%'", {2}},
      {u"W LIKE 'x\\_y'", {}},
      {u"W NOT LIKE '%\\%' AND W LIKE 'x%'", {3, 4, 14}},
      {u"W LIKE 'x\\%y' ESCAPE '\\'", {3}},
      {u"W LIKE 'x!_y' ESCAPE '!'", {4}},
      {u"W LIKE 'x_y'", {3, 4, 14}},
  };
  auto* Rows = NewStatement(u"SELECT ID, W FROM FX ORDER BY ID");
  Rows->Prepare();
  Source.Row = Rows->Fields();
  for (const bool NoCase : {false, true}) {
    SCOPED_TRACE(NoCase ? "without case" : "with case");
    Source.Options = NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    for (const Case& C : Cases) {
      Source.Text = C.Text;
      const TKept K = KeptOfFX(Rows);
      EXPECT_EQ(K.ServerError, u"(no exception)") << testsupport::U8(C.Text);
      EXPECT_EQ(K.Server, C.Rows)
          << testsupport::U8(C.Text) << " -> " << testsupport::U8(SQLLines());
      EXPECT_EQ(K.MemoryError, u"(no exception)") << testsupport::U8(C.Text);
      EXPECT_EQ(K.Memory, C.Rows) << testsupport::U8(C.Text);
    }
  }
}

// A filter over a column of another set than the connection's: the server brings the two sides
// of a comparison to one set, and a literal left in the connection's set made it bring the
// column's value to that set, so the statement failed on the first row holding a letter the
// connection's set has no place for (a Greek letter or a y with diaeresis over a Central
// European connection), with or without case; over a Unicode connection the capital of a value
// (Y with diaeresis) failed the same way against a Western European column. Memory keeps the same
// rows of those it can read over the connection.
TEST_F(FilterDbTest, AFilterOverAColumnOfAnotherSetThanTheConnectionsRuns) {
  struct Case {
    const char16_t* Set;
    const char16_t* Text;
    bool NoCase;
    std::set<Integer> Rows;
  };
  const Case Cases[] = {
      {u"WIN1250", u"U = 'abc'", false, {7}},
      {u"WIN1250", u"U = 'ABC'", true, {6, 7}},
      {u"WIN1250", u"U > 'x'", false, {3, 4, 5, 10, 11, 14}},
      {u"WIN1250", u"U LIKE 'x%' OR U STARTING WITH 'O'''", false, {1, 3, 4, 14}},
      {u"WIN1250", u"L = 'O''Brien'", false, {1}},
      {u"WIN1250", u"L = 'o''brien'", true, {1}},
      {u"WIN1250", u"L BETWEEN 'a' AND 'b'", false, {2, 7, 8, 12, 13, 15}},
      {u"UTF8", u"L = '\u00FFx'", true, {11}},
      {u"UTF8", u"L STARTING WITH '\u00FF'", true, {11}},
      {u"UTF8", u"W = '\u00B5g'", true, {}},
      {u"UTF8", u"W = '\u010Caj'", true, {5}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Set) + " " + testsupport::U8(C.Text));
    Db = NewConnection(C.Set);
    Db->Connect();
    // Rows 10 and 11 hold letters a Central European connection cannot carry.
    const bool Narrow = String(C.Set) == u"WIN1250";
    auto* Rows = NewStatement(String(u"SELECT ID, U, W, L FROM FX") +
                              (Narrow ? u" WHERE ID NOT IN (10, 11)" : u"") + u" ORDER BY ID");
    Rows->Prepare();
    Source.Row = Rows->Fields();
    Source.Text = C.Text;
    Source.Options = C.NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    const TKept K = KeptOfFX(Rows);
    EXPECT_EQ(K.ServerError, u"(no exception)") << testsupport::U8(SQLLines());
    EXPECT_EQ(K.Server, C.Rows) << testsupport::U8(SQLLines());
    std::set<Integer> Readable = C.Rows;
    if (Narrow) Readable.erase(10), Readable.erase(11);
    EXPECT_EQ(K.MemoryError, u"(no exception)");
    EXPECT_EQ(K.Memory, Readable);
  }
}

// Memory compares the text the row holds, as the server does, not the text the column shows:
// trimmed on the right, 'ab' and a tab read "ab" and was kept for "= 'ab'", and 'ab ' was like
// 'ab'. The server pads the shorter text with blanks in a Unicode set and in NONE (a tab after
// 'ab' sorts it before 'ab'), and in a Central or Western European set compares it without its
// trailing blanks, the shorter first (a tab after 'ab' sorts it after 'ab').
TEST_F(FilterDbTest, MemoryComparesTheTextTheRowHolds) {
  const char16_t* const Texts[] = {
      u"{C} = 'ab\t'", u"{C} = 'ab'",   u"{C} > 'ab'",         u"{C} < 'ab'",
      u"{C} <= 'ab '", u"{C} LIKE 'ab'", u"{C} LIKE 'ab_'",    u"{C} BETWEEN 'ab' AND 'ab'",
      u"{C} <> 'ab'",  u"{C} > 'ab\t'", u"{C} STARTING WITH 'ab'",
  };
  const struct {
    const char16_t* Set;
    const char16_t* Col;
  } Runs[] = {{u"WIN1250", u"W"}, {u"WIN1250", u"N"}, {u"UTF8", u"U"}, {u"UTF8", u"L"}};
  for (const auto& Rn : Runs) {
    Db = NewConnection(Rn.Set);
    Db->Connect();
    auto* Rows = NewStatement(u"SELECT ID, " + String(Rn.Col) + u" FROM FX ORDER BY ID");
    Rows->Prepare();
    Source.Row = Rows->Fields();
    for (const bool NoCase : {false, true}) {
      Source.Options = NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
      for (const char16_t* T : Texts) {
        Source.Text = StringReplace(T, u"{C}", Rn.Col, {rfReplaceAll});
        SCOPED_TRACE(testsupport::U8(Rn.Set) + (NoCase ? " without case: " : " with case: ") +
                     testsupport::U8(Source.Text));
        const TKept K = KeptOfFX(Rows);
        EXPECT_EQ(K.ServerError, u"(no exception)");
        EXPECT_EQ(K.MemoryError, u"(no exception)");
        EXPECT_EQ(K.Memory, K.Server) << testsupport::U8(SQLLines());
      }
    }
  }
}

// A column of no set (NONE, here the bytes of Central European text) meets a value in the set
// the value comes in: the connection's, or UTF8 for a value that set cannot carry. The server
// compares the column's bytes as text of that set, and folds the value's capitals in it (the
// column's only for the ASCII letters). Memory keeps the same rows.
TEST_F(FilterDbTest, AFilterOverAColumnOfNoSetComparesInTheValuesSet) {
  struct Case {
    const char16_t* Set;
    const char16_t* Text;
    bool NoCase;
    std::set<Integer> Rows;
  };
  const Case Cases[] = {
      {u"WIN1250", u"N = '\u010Daj'", false, {5}},
      {u"WIN1250", u"N = '\u010Daj'", true, {}},
      {u"WIN1250", u"N = '\u010DAJ' OR N = 'ABC'", true, {6, 7}},
      {u"WIN1250", u"N = '\u03A9g'", false, {10}},
      {u"WIN1250", u"N > '\u03A9'", false, {5, 10, 11}},
      {u"WIN1250", u"N = '\u03A9G'", true, {10}},
      {u"UTF8", u"N = '\u010Daj'", false, {}},
      {u"UTF8", u"N = '\u03A9g'", false, {10}},
      {u"UTF8", u"N > '\u03A9'", false, {5, 10, 11}},
      {u"UTF8", u"N < 'b'", true, {2, 6, 7, 8, 12, 13, 15}},
      {u"UTF8", u"N LIKE '\u03A9%'", true, {10}},
      {u"UTF8", u"N STARTING WITH '\u03A9'", false, {10}},
      {u"UTF8", u"N LIKE '\u010D%' OR N STARTING WITH '\u010D'", false, {}},
      {u"WIN1250", u"N LIKE '%\u03A9%'", false, {10}},
      {u"WIN1250", u"N LIKE '\u010D%' OR N LIKE '\u00FF%'", false, {5}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Set) + (C.NoCase ? " without case: " : " with case: ") +
                 testsupport::U8(C.Text));
    Db = NewConnection(C.Set);
    Db->Connect();
    auto* Rows = NewStatement(u"SELECT ID, N FROM FX ORDER BY ID");
    Rows->Prepare();
    Source.Row = Rows->Fields();
    Source.Text = C.Text;
    Source.Options = C.NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    const TKept K = KeptOfFX(Rows);
    EXPECT_EQ(K.ServerError, u"(no exception)") << testsupport::U8(SQLLines());
    EXPECT_EQ(K.Server, C.Rows) << testsupport::U8(SQLLines());
    EXPECT_EQ(K.MemoryError, u"(no exception)");
    EXPECT_EQ(K.Memory, C.Rows);
  }
}
