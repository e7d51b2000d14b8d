// The same filter run by the server and kept in memory must keep the same rows: one table whose
// texts stand in columns of several sets, fixed and varying lengths and named collations, read
// over a Unicode and a Central European connection, with and without case.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <chrono>

#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_FilterExpressions.h"
#include "DA_Statement.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "FormatSettingsBuilders.h"

using testsupport::MessageOf;
using testsupport::U8;

namespace {

class TRowsSource : public IDA_FilterDataset {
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

// The words, each stored in every column whose set holds it (NULL elsewhere; the columns of no
// set hold the ASCII words only).
struct TWord {
  int Id;
  const char* Text;  // UTF-8, nullptr for NULL
  bool Win;          // WIN1250 holds it
  bool Latin;        // ISO8859_1 holds it
  bool Ascii;
};
const TWord Words[] = {
    {1, "ab", true, true, true},          {2, "Ab", true, true, true},
    {3, "ab ", true, true, true},         {4, "", true, true, true},
    {5, nullptr, true, true, true},       {6, "O''Bri", true, true, true},
    {7, "a\\b", true, true, true},        {8, "x%y", true, true, true},
    {9, "\xC4\x8D" "aj", true, false, false}, {10, "chata", true, true, true},
    {11, "hora", true, true, true},       {12, "cena", true, true, true},
    {13, "\xC4\x8C" "ert", true, false, false}, {14, "\xC3\xA1" "bel", true, true, false},
    {15, "zeta", true, true, true},       {16, "Zeta", true, true, true},
    {17, "\xC3\xBF" "x", false, true, false}, {18, "delta", true, true, true},
    {19, "ALFA", true, true, true},       {20, "alfa", true, true, true},
    {21, "abcdefgh", true, true, true},
};

struct TColumn {
  const char* Name;
  const char* Type;
  char Holds;  // 'U' any, 'W' WIN1250, 'L' ISO8859_1, 'A' ASCII
};
const TColumn Columns[] = {
    {"U", "VARCHAR(8) CHARACTER SET UTF8", 'U'},
    {"W", "VARCHAR(8) CHARACTER SET WIN1250", 'W'},
    {"L", "VARCHAR(8) CHARACTER SET ISO8859_1", 'L'},
    {"N", "VARCHAR(8) CHARACTER SET NONE", 'A'},
    {"CU", "CHAR(6) CHARACTER SET UTF8", 'U'},
    {"CW", "CHAR(6) CHARACTER SET WIN1250", 'W'},
    {"CL", "CHAR(6) CHARACTER SET ISO8859_1", 'L'},
    {"CN", "CHAR(6) CHARACTER SET NONE", 'A'},
    {"P", "VARCHAR(8) CHARACTER SET WIN1250 COLLATE PXW_CSY", 'W'},
    {"UC", "VARCHAR(8) CHARACTER SET UTF8 COLLATE UNICODE_CI", 'U'},
    {"UA", "VARCHAR(8) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI", 'U'},
    {"WZ", "VARCHAR(8) CHARACTER SET WIN1250 COLLATE WIN_CZ", 'W'},
    {"LD", "VARCHAR(8) CHARACTER SET ISO8859_1 COLLATE DE_DE", 'L'},
};

std::string Script() {
  std::string S = "CREATE TABLE FR (ID INTEGER NOT NULL PRIMARY KEY";
  for (const TColumn& C : Columns) S += std::string(", ") + C.Name + " " + C.Type;
  S += ");";
  for (const TWord& W : Words) {
    S += "INSERT INTO FR VALUES (" + std::to_string(W.Id);
    for (const TColumn& C : Columns) {
      // The eight letters of row 21 do not fit a fixed column of six.
      const bool Fits = W.Id != 21 || std::string(C.Type).rfind("CHAR(6)", 0) != 0;
      const bool Held = W.Text && Fits && (C.Holds == 'U' || (C.Holds == 'W' && W.Win) ||
                                   (C.Holds == 'L' && W.Latin) || (C.Holds == 'A' && W.Ascii));
      S += Held ? std::string(", '") + W.Text + "'" : std::string(", NULL");
    }
    S += ");";
  }
  // SEEK: three thousand texts of a Czech collation, by six beginnings (no row begins with a
  // letter between "c" and "h"; "ch" sorts after "h").
  S += "CREATE TABLE SEEK (ID INTEGER NOT NULL PRIMARY KEY,"
       " P VARCHAR(12) CHARACTER SET WIN1250 COLLATE PXW_CSY);"
       "CREATE TABLE DIGITS (D INTEGER);";
  for (int i = 0; i < 10; ++i) S += "INSERT INTO DIGITS VALUES (" + std::to_string(i) + ");";
  S += "INSERT INTO SEEK SELECT N, DECODE(MOD(N, 6), 0, 'a', 1, 'b', 2, 'c', 3, 'ch', 4, 'h', 'z')"
       " || LPAD(N, 4, '0') FROM (SELECT A.D * 1000 + B.D * 100 + C.D * 10 + E.D + 1 AS N"
       " FROM DIGITS A, DIGITS B, DIGITS C, DIGITS E) WHERE N <= 3000;";
  return S;
}

class FilterRowsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void Use(const String& Set) {
    Db = NewConnection(Set);
    Db->Connect();
    // A Central European connection cannot carry the y with diaeresis of row 17: that row is
    // read by neither side.
    Rows = NewStatement(u"SELECT * FROM FR WHERE ID <> 17 ORDER BY ID");
    Rows->Prepare();
    Source.Row = Rows->Fields();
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
  struct TKept {
    std::set<Integer> Server, Memory;
    String ServerError, MemoryError;
  };
  TKept Kept() {
    TKept K;
    K.ServerError = MessageOf([&] {
      auto* S = NewStatement(u"SELECT ID FROM FR WHERE ID <> 17 AND " + SQLLines());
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
  TDA_Statement* Rows = nullptr;
  TRowsSource Source;
};

}  // namespace

// Every default-collation column (each set, varying and fixed length) under a table of filters of
// every kind, over a Unicode and a Central European connection, with and without case: the
// statement runs and memory keeps the rows the server keeps. A few answers are pinned as well, so
// that a server answer that went wrong with memory does not pass unseen.
TEST_F(FilterRowsDbTest, BothModesKeepTheSameRowsInEverySetAndLength) {
  const char16_t* const Texts[] = {
      u"{C} = 'ab'",           u"{C} = 'AB'",         u"{C} < 'b'",
      u"{C} > 'c'",            u"{C} >= 'h'",         u"{C} <= 'd'",
      u"{C} BETWEEN 'c' AND 'h'", u"{C} LIKE 'a%'",   u"{C} LIKE 'a\\b'",
      u"{C} LIKE 'x!%y' ESCAPE '!'", u"{C} STARTING WITH 'c'", u"{C} STARTING 'A'",
      u"{C} = ''",             u"{C} <> ''",          u"{C} = 'O''Bri'",
      u"{C} = \"O'Bri\"",      u"{C} = 'ab*'",        u"{C} LIKE '%'",
      u"{C} > '\u010Daj'",     u"{C} = 'abcdefghij'", u"{C} < 'abcdefghij'",
      u"{C} STARTING WITH 'abcdefghij'", u"{C} = 'ab '", u"{C} LIKE 'ab'",
      u"{C} LIKE 'ab%'",       u"{C} NOT LIKE 'ab%'", u"{C} IS NULL",
      u"NOT {C} = 'ab' AND {C} STARTING 'a'",
  };
  const char16_t* const Plain[] = {u"U", u"W", u"L", u"N", u"CU", u"CW", u"CL", u"CN"};
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    for (const char16_t* Col : Plain) {
      for (const bool NoCase : {false, true}) {
        Source.Options = NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
        for (const char16_t* T : Texts) {
          Source.Text = StringReplace(T, u"{C}", Col, {rfReplaceAll});
          SCOPED_TRACE(U8(Set) + (NoCase ? " without case: " : " with case: ") +
                       U8(Source.Text) + " -> " + U8(SQLLines()));
          const TKept K = Kept();
          EXPECT_EQ(K.ServerError, u"(no exception)");
          EXPECT_EQ(K.MemoryError, u"(no exception)");
          EXPECT_EQ(K.Memory, K.Server);
        }
      }
    }
  }
  // Pinned: the padded text of a fixed column equals the value and its blanks; the empty text
  // is a value, not NULL; an eight-letter text is no prefix of ten letters (a cut would say so).
  struct Case {
    const char16_t* Text;
    std::set<Integer> Rows;
  };
  const Case Pins[] = {
      {u"CW = 'ab' OR CU = 'ab '", {1, 3}},
      {u"W = ''", {4}},
      {u"CL <> ''", {1, 2, 3, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20}},
      {u"U STARTING WITH 'abcdefghij' OR W = 'abcdefghij' OR L LIKE 'abcdefghij'", {}},
      {u"W STARTING WITH 'abcdefgh' AND L = 'abcdefgh'", {21}},
      {u"N LIKE 'a\\b' OR W = 'O''Bri'", {6, 7}},
      {u"CN IS NULL", {5, 9, 13, 14, 21}},
  };
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    Source.Options = {};
    for (const Case& C : Pins) {
      Source.Text = C.Text;
      SCOPED_TRACE(U8(Set) + ": " + U8(Source.Text) + " -> " + U8(SQLLines()));
      const TKept K = Kept();
      EXPECT_EQ(K.Server, C.Rows);
      EXPECT_EQ(K.Memory, C.Rows);
    }
  }
}

// A value longer than the column, compared with a column of another set than the connection's,
// is given the column's set at its own length: cut to the column's length, 'abcdefghij' would
// equal the row holding 'abcdefgh'.
TEST_F(FilterRowsDbTest, AValueGivenTheColumnsSetKeepsItsWholeLength) {
  Use(u"UTF8");
  for (const bool NoCase : {false, true}) {
    Source.Options = NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
    Source.Text = u"W = 'abcdefghij' OR L = 'abcdefgh'";
    const String Lines = SQLLines();
    SCOPED_TRACE(U8(Lines));
    EXPECT_NE(Lines.find(u"AS VARCHAR(10) CHARACTER SET WIN1250"), String::npos);
    EXPECT_NE(Lines.find(u"AS VARCHAR(8) CHARACTER SET ISO8859_1"), String::npos);
    const TKept K = Kept();
    EXPECT_EQ(K.Server, std::set<Integer>{21});
    EXPECT_EQ(K.Memory, std::set<Integer>{21});
  }
  // CONTAINING runs on the server only: kept in memory it is refused, as IN is.
  Source.Options = {};
  Source.Text = u"W CONTAINING 'AB'";
  const TKept K = Kept();
  EXPECT_EQ(K.Server, (std::set<Integer>{1, 2, 3, 21}));
  EXPECT_EQ(K.MemoryError, u"Unsupported FilterInMem operation: CONTAINING");
}

// A named collation pads the shorter text with blanks as the set's own does: 'ab ' equals 'ab'
// on the server, under a language's collation (PXW_CSY, DE_DE) as under the default one. Memory
// compared the texts with their trailing blanks, and 'ab ' was neither 'ab' nor at most 'ab'.
TEST_F(FilterRowsDbTest, ANamedCollationDoesNotCountTrailingBlanks) {
  struct Case {
    const char16_t* Text;
    std::set<Integer> Rows;
    bool NoCase = false;
  };
  const Case Cases[] = {
      {u"{C} = 'ab'", {1, 3}},
      {u"{C} = 'ab '", {1, 3}},
      {u"{C} <= 'ab' AND {C} >= 'ab'", {1, 3}},
      {u"{C} > 'ab' AND {C} STARTING 'ab'", {21}},
      {u"{C} <> 'ab' AND {C} STARTING 'ab'", {21}},
      {u"{C} BETWEEN 'ab  ' AND 'ab'", {1, 3}},
      {u"{C} = 'AB'", {1, 2, 3}, true},
      {u"{C} = 'ab   '", {1, 2, 3}, true},
  };
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    for (const char16_t* Col : {u"P", u"LD"}) {
      for (const Case& C : Cases) {
        Source.Options = C.NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
        Source.Text = StringReplace(C.Text, u"{C}", Col, {rfReplaceAll});
        SCOPED_TRACE(U8(Set) + ": " + U8(Source.Text) + " -> " + U8(SQLLines()));
        const TKept K = Kept();
        EXPECT_EQ(K.ServerError, u"(no exception)");
        EXPECT_EQ(K.Server, C.Rows);
        EXPECT_EQ(K.Memory, C.Rows);
      }
    }
  }
}

// A collation blind to case (UNICODE_CI, WIN_CZ) or to case and accents (UNICODE_CI_AI) makes
// the server's =, LIKE and STARTING blind to them too, also without the filter's own option:
// 'Ab' and 'ALFA' equal 'ab' and 'alfa', 'ábel' starts with "ab" under UNICODE_CI_AI. Memory
// compared them as a case-sensitive collation and lost those rows.
TEST_F(FilterRowsDbTest, ACollationBlindToCaseKeepsTheRowsOfEveryCase) {
  const char16_t* const Texts[] = {
      u"{C} = 'ab'",    u"{C} = 'ALFA'",        u"{C} LIKE 'a%'", u"{C} STARTING 'A'",
      u"{C} = 'abel'",  u"{C} STARTING WITH 'ab'", u"{C} = 'ab*'",
  };
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    for (const char16_t* Col : {u"UC", u"UA", u"WZ"}) {
      for (const bool NoCase : {false, true}) {
        Source.Options = NoCase ? TDA_FilterOptions{fopCaseInsensitive} : TDA_FilterOptions{};
        for (const char16_t* T : Texts) {
          Source.Text = StringReplace(T, u"{C}", Col, {rfReplaceAll});
          SCOPED_TRACE(U8(Set) + (NoCase ? " without case: " : " with case: ") +
                       U8(Source.Text) + " -> " + U8(SQLLines()));
          const TKept K = Kept();
          EXPECT_EQ(K.ServerError, u"(no exception)");
          EXPECT_EQ(K.Memory, K.Server);
        }
      }
    }
  }
  Use(u"UTF8");
  Source.Options = {};
  Source.Text = u"UC = 'ALFA' OR UA = 'ABEL'";
  const TKept K = Kept();
  EXPECT_EQ(K.Server, (std::set<Integer>{14, 19, 20}));
  EXPECT_EQ(K.Memory, K.Server);
}

// Each named collation has its own order, which the platform's compare does not follow: it puts
// "ch" after "h" as the Czech collation does, where a German (DE_DE) or Unicode (UNICODE_CI)
// collation keeps 'chata' among the c's; and the Czech collation (PXW_CSY) puts a backslash after
// the letters ('a\b' after 'abcdefghij'), where the platform puts it before them. Memory kept
// 'chata' for ">= 'h'" and 'a\b' for "< 'abcdefghij'".
TEST_F(FilterRowsDbTest, ANamedCollationOrdersAsTheServerOrdersIt) {
  const struct {
    const char16_t* Text;
    std::set<Integer> Rows;
  } Cases[] = {
      {u"LD >= 'h'", {6, 8, 11, 15, 16}},
      {u"LD BETWEEN 'c' AND 'd'", {10, 12}},
      {u"UC > 'h'", {6, 8, 11, 15, 16}},
      {u"UC BETWEEN 'c' AND 'd'", {9, 10, 12, 13}},
      {u"P < 'abcdefghij' AND P > 'a'", {1, 2, 3, 21}},
  };
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    Source.Options = {};
    for (const auto& C : Cases) {
      Source.Text = C.Text;
      SCOPED_TRACE(U8(Set) + ": " + U8(Source.Text) + " -> " + U8(SQLLines()));
      const TKept K = Kept();
      EXPECT_EQ(K.Server, C.Rows);
      EXPECT_EQ(K.Memory, C.Rows);
    }
  }
}

namespace {

class SearchRowsDbTest : public FilterRowsDbTest {
protected:
  void SetUp() override {
    FilterRowsDbTest::SetUp();
    Db = NewConnection(u"UTF8");
    Db->Connect();
    Tr = NewTransaction(Db);
  }
  TDA_Query* SeekQuery(bool Keys, bool Desc) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, P FROM SEEK");
    Q->KeyLinks()->SetText(u"SEEK.ID");
    Q->SetFetchWholeRows(!Keys);
    TStringList Items, Links;
    Items.SetText(Desc ? u"By=P DESC, ID" : u"By=P, ID");
    Links.SetText(u"P=1");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetOrderingItemNo(1);
    return Q;
  }
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

// An incremental search over a column of a Czech collation ("ch" after "h") on three thousand
// rows, read whole and by keys, ascending and descending: the search finds the first row that
// starts with the typed text, also near the end, in reasonable time; a text no row starts with
// leaves the nearest row, the row where the text would stand ("d": the first "h" row ascending,
// the last "c" row descending), not the last row of the result.
TEST_F(SearchRowsDbTest, ASearchOverANamedCollationFindsTheRowAndTheNearestOne) {
  struct Case {
    const char16_t* Typed;
    bool Desc;
    bool Nearest;
    bool Found;
    Integer Id;  // the row the dataset stands on afterwards
  };
  const Case Cases[] = {
      {u"z2999", false, false, true, 2999}, {u"ch", false, false, true, 3},
      {u"ch", true, false, true, 2997},     {u"b0001", true, false, true, 1},
      {u"c", false, true, true, 2},         {u"d", false, false, false, 6},
      {u"d", false, true, false, 4},        {u"d", true, true, false, 2996},
      {u"zz", false, true, false, 2999},    {u"zz", true, true, false, 2999},
      {u"0", false, true, false, 6},        {u"0", true, true, false, 6},
  };
  for (const bool Keys : {true, false}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Keys ? "by keys, " : "whole rows, ") +
                   (C.Desc ? "descending: " : "ascending: ") + U8(C.Typed) +
                   (C.Nearest ? ", nearest" : ""));
      TDA_Query* Q = SeekQuery(Keys, C.Desc);
      Q->Open();
      const auto T0 = std::chrono::steady_clock::now();
      EXPECT_EQ(Q->IncSearchString(C.Typed, 1, C.Nearest), C.Found);
      EXPECT_LT(std::chrono::steady_clock::now() - T0, std::chrono::seconds(20));
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Id);
      delete Q;
    }
  }
}
