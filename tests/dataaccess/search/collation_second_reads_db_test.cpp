// The filter kept in memory over columns of named collations, asked of the server, met with the
// texts a user's data holds (quotes, a NUL, letters of two bytes, an empty text, text shaped as
// SQL), with the transaction in its states, two connections at once, the answers kept while the
// data and the statement change, and a window of a thousand rows read while the filter is on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_FilterExpressions.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "charset_fixtures.h"

using testsupport::U8;

namespace {

using charsetfixtures::TIds;

// UA: a Unicode collation blind to case and accents; P: a language's table; D: UTF8's own
// order; N: no set; O: bytes.
std::string Script() {
  std::string S =
      "CREATE TABLE CS (ID INTEGER NOT NULL PRIMARY KEY,"
      " UA VARCHAR(30) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI,"
      " P VARCHAR(30) CHARACTER SET WIN1250 COLLATE PXW_CSY,"
      " N VARCHAR(30) CHARACTER SET NONE,"
      " O VARCHAR(30) CHARACTER SET OCTETS);";
  const char* const Rows[] = {
      "1, 'ab', 'ab', 'ab', 'ab'",
      "2, 'AB', 'AB', 'AB', 'AB'",
      "3, 'O''Brien', 'O''Brien', 'O''Brien', 'O''Brien'",
      "4, _UTF8 x'610062', _WIN1250 x'610062', x'610062', x'610062'",
      "5, '', '', '', ''",
      "6, '\xC5\xBElu\xC5\xA5', '\xC5\xBElu\xC5\xA5', 'zlut', 'zlut'",
      ("7, '''; DELETE FROM CS; --', '''; DELETE FROM CS; --', '''; DELETE FROM CS; --', "
       "'''; DELETE FROM CS; --'"),
      "8, 'x_y%', 'x_y%', 'x_y%', 'x_y%'",
      "9, NULL, NULL, NULL, NULL",
      "10, 'chata', 'chata', 'chata', 'chata'",
      "11, 'a\\b', 'a\\b', 'a\\b', 'a\\b'",
  };
  for (const char* R : Rows) S += std::string("INSERT INTO CS VALUES (") + R + ");";
  return S;
}

class CollationReadsDbTest : public charsetfixtures::CharSetDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewQuery(const String& Sql = u"SELECT ID, UA, P, N, O FROM CS ORDER BY ID",
                      TDA_Database* On = nullptr, TDA_Transaction* In = nullptr) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(On ? On : Db);
    Q->SetTransaction(In ? In : Tr);
    Q->SetSQLText(Sql);
    return Q;
  }
  // The rows the server keeps for the text as the query's SQL filter, or the server's message.
  String ServerRows(const String& Sql, const String& Text, TIds& Out) {
    return FilteredOnServer(NewQuery(Sql), Text, Out);
  }
  Integer CountOnServer(const String& Table) {
    TDA_Query* Q = NewQuery(u"SELECT COUNT(*) AS ID FROM " + Table);
    Q->Open();
    const Integer N = Q->FieldByName(u"ID")->GetAsInteger();
    delete Q;
    return N;
  }
};

}  // namespace

// Every text is kept in memory as the server keeps it as the query's SQL filter, over a Unicode
// and a Central European connection: a NUL inside a value, an empty value and an empty literal,
// quotes, letters of two bytes, LIKE with an escape, BETWEEN, IS NULL, and a value or literal
// written as SQL, which must stay a text: the question the filter puts to the server carries
// the value's bytes as hex, so the table keeps its rows. The column of no set has no named
// collation and goes its own way; it is held to the server too.
TEST_F(CollationReadsDbTest, TextsOfEveryShapeAreKeptAsTheServerKeepsThem) {
  const char16_t* const Texts[] = {
      u"{C} = 'ab'",
      u"{C} = 'o''brien'",
      u"{C} = ''",
      u"{C} > ''",
      u"{C} STARTING ''",
      u"{C} LIKE ''",
      u"{C} LIKE '%''%'",
      u"{C} LIKE 'x!_y!%' ESCAPE '!'",
      u"{C} LIKE 'a_b'",
      u"{C} BETWEEN 'a' AND 'b'",
      u"{C} IS NULL",
      u"{C} = 'zlut'",
      u"{C} STARTING 'zl'",
      u"{C} = '''; DELETE FROM CS; --'",
      u"{C} LIKE '%DELETE%'",
      u"{C} = 'a\\b'",
      u"{C} < 'h'",
  };
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    TDA_Query* Q = NewQuery();
    Q->Open();
    Q->SetFiltered(true);
    for (const char16_t* Col : {u"UA", u"P", u"N"}) {
      for (const char16_t* T : Texts) {
        const String Text = StringReplace(T, u"{C}", Col, {rfReplaceAll});
        SCOPED_TRACE(U8(Set) + ": " + U8(Text));
        TIds Server;
        const String Error = ServerRows(u"SELECT ID, UA, P, N, O FROM CS ORDER BY ID", Text, Server);
        if (Error != u"(no exception)") continue;  // a literal the column's set cannot take
        EXPECT_EQ(testsupport::MessageOf([&] { Q->SetFilterInMemText(Text); }),
                  u"(no exception)");
        EXPECT_EQ(Rows(Q), Server);
      }
    }
    delete Q;
    EXPECT_EQ(CountOnServer(u"CS"), 11);
  }
}

// The server is asked in the dataset's transaction in its modes, a read-only one too; the NUL
// inside 'a' and 'b' counts for nothing under the Unicode collation, as on the server.
TEST_F(CollationReadsDbTest, TheServerIsAskedInAReadOnlyTransactionToo) {
  for (const bool ReadOnly : {false, true}) {
    SCOPED_TRACE(ReadOnly ? "read-only" : "read-write");
    Use(u"UTF8");
    Tr->SetReadOnly(ReadOnly);
    TDA_Query* Q = NewQuery();
    Q->Open();
    Q->SetFiltered(true);
    Q->SetFilterInMemText(u"UA = 'ab' OR P BETWEEN 'c' AND 'd'");
    EXPECT_EQ(Rows(Q), (TIds{1, 2, 4}));
    EXPECT_TRUE(Tr->Started());
    delete Q;
  }
}

// A dataset left open after its transaction ended (its rows all read at the commit) is filtered
// in memory without the transaction starting again: the filter is no work of the user's, and a
// transaction it started would stay open unseen, holding its snapshot, after the user's commit.
TEST_F(CollationReadsDbTest, AFilterAfterTheCommitDoesNotStartTheTransactionAgain) {
  Use(u"UTF8");
  TDA_Query* Q = NewQuery();
  Q->SetCommitAction(caFetchAll);
  Q->Open();
  Tr->Commit();
  ASSERT_TRUE(Q->Active());
  ASSERT_FALSE(Tr->Started());
  Q->SetFiltered(true);
  Q->SetFilterInMemText(u"UA = 'ab' OR P BETWEEN 'c' AND 'd'");
  EXPECT_EQ(Rows(Q), (TIds{1, 2, 4}));
  EXPECT_FALSE(Tr->Started());
  delete Q;
}

// The answers a filter keeps are for the column the filter was compiled with: the same filter
// text over a statement whose column of that name has another collation is answered again. Nor
// does a row's new value meet an answer kept for its old one.
TEST_F(CollationReadsDbTest, KeptAnswersFollowTheStatementAndTheData) {
  Use(u"UTF8");
  TDA_Query* Q = NewQuery(u"SELECT ID, UA AS X FROM CS ORDER BY ID");
  Q->KeyLinks()->SetText(u"CS.ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  Q->Open();
  Q->SetFiltered(true);
  Q->SetFilterInMemText(u"X = 'ab'");
  EXPECT_EQ(Rows(Q), (TIds{1, 2, 4}));
  Q->SetFiltered(false);
  for (Q->First(); Q->FieldByName(u"ID")->GetAsInteger() != 10; Q->Next()) {
  }
  Q->Edit();
  Q->FieldByName(u"X")->SetAsString(u"\u00C1B");
  Q->Post();
  Q->SetFiltered(true);
  EXPECT_EQ(Rows(Q), (TIds{1, 2, 4, 10}));
  Q->CancelUpdates();
  Q->Close();
  Q->SetSQLText(u"SELECT ID, P AS X FROM CS ORDER BY ID");
  Q->Open();
  EXPECT_EQ(Rows(Q), (TIds{1}));
  delete Q;
}

// Two datasets on two connections of other sets, filtered by turns, each keep the rows its own
// server keeps for the text as its SQL filter.
TEST_F(CollationReadsDbTest, TwoConnectionsAnswerEachForItsOwnDataset) {
  const String Sql = u"SELECT ID, UA, P, N, O FROM CS ORDER BY ID";
  Use(u"UTF8");
  TDA_Database* const Db1 = Db;
  TDA_Transaction* const Tr1 = Tr;
  Use(u"WIN1250");
  TDA_Database* const Db2 = Db;
  TDA_Transaction* const Tr2 = Tr;
  TDA_Query* A = NewQuery(Sql, Db1, Tr1);
  TDA_Query* B = NewQuery(Sql, Db2, Tr2);
  A->Open();
  B->Open();
  A->SetFiltered(true);
  B->SetFiltered(true);
  for (const char16_t* Text :
       {u"P > 'h'", u"UA > 'H'", u"P = 'ab' OR UA = 'CHATA'", u"P LIKE '%ata' AND UA < 'd'"}) {
    SCOPED_TRACE(U8(Text));
    A->SetFilterInMemText(Text);
    B->SetFilterInMemText(Text);
    TIds On1, On2;
    Db = Db1;
    Tr = Tr1;
    ASSERT_EQ(ServerRows(Sql, Text, On1), u"(no exception)");
    Db = Db2;
    Tr = Tr2;
    ASSERT_EQ(ServerRows(Sql, Text, On2), u"(no exception)");
    EXPECT_EQ(Rows(A), On1);
    EXPECT_EQ(Rows(B), On2);
    EXPECT_FALSE(On1.empty());
  }
  delete A;
  delete B;
}

namespace {

class CollationBigDbTest : public CollationReadsDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY,"
        " UA VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI,"
        " D VARCHAR(20) CHARACTER SET UTF8);";
    for (int I = 1; I <= 1000; ++I) {
      char Row[96];
      std::snprintf(Row, sizeof Row, "INSERT INTO BIG VALUES (%d, '%c%04d', '%c%04d');", I,
                    I % 2 ? 'v' : 'V', (I * 7919) % 1000, I % 2 ? 'v' : 'V', (I * 7919) % 1000);
      S += Row;
    }
    CreateDatabase({.Script = S});
  }
};

double Seconds(const std::chrono::steady_clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

}  // namespace

// A thousand rows of distinct values: the filter is set while the cursor still has rows to read,
// so the server is asked inside the reading of them; the rows kept are those of the SQL filter.
// The time against a column of the set's own order (no question to the server) is printed,
// the runs interleaved.
TEST_F(CollationBigDbTest, AThousandRowsReadWhileFilteredAreKeptAsTheServerKeepsThem) {
  Use(u"UTF8");
  const String Sql = u"SELECT ID, UA, D FROM BIG ORDER BY ID";
  TIds Server;
  ASSERT_EQ(ServerRows(Sql, u"UA > 'v0500'", Server), u"(no exception)");
  ASSERT_EQ(Server.size(), 499u);
  TDA_Query* Q = NewQuery(Sql);
  Q->Open();
  Q->SetFiltered(true);
  Q->SetFilterInMemText(u"UA > 'v0500'");
  EXPECT_EQ(Rows(Q), Server);
  delete Q;

  double Named = 0, Own = 0;
  for (int Run = 0; Run < 3; ++Run) {
    for (const char16_t* Col : {u"UA", u"D"}) {
      TDA_Query* R = NewQuery(Sql);
      R->Open();
      R->FetchAll();
      R->SetFiltered(true);
      const auto T0 = std::chrono::steady_clock::now();
      R->SetFilterInMemText(String(Col) + u" > 'v0" + IntToStr(300 + Run) + u"'");
      const std::size_t N = Rows(R).size();
      const double T = Seconds(std::chrono::steady_clock::now() - T0);
      (String(Col) == u"UA" ? Named : Own) += T;
      EXPECT_GT(N, 0u);
      delete R;
    }
  }
  std::printf("filter over 1000 rows: named collation %.3f s, own order %.3f s, ratio %.1f\n",
              Named / 3, Own / 3, Own > 0 ? Named / Own : 0.0);
}

// A column of bytes (OCTETS) is filtered in memory as the server filters it: its '=' and
// STARTING compare the bytes as they are, a zero byte inside a value no blank.
TEST_F(CollationReadsDbTest, AColumnOfBytesIsKeptAsTheServerKeepsIt) {
  const char16_t* const Texts[] = {
      u"O = 'ab'",       u"O = 'zlut'",     u"O STARTING 'zl'", u"O = 'a\\b'",
      u"O = 'O''Brien'", u"O LIKE 'a_b'",   u"O < 'b'",         u"O = '''; DELETE FROM CS; --'",
  };
  for (const char16_t* Set : {u"UTF8", u"WIN1250"}) {
    Use(Set);
    TDA_Query* Q = NewQuery();
    Q->Open();
    Q->SetFiltered(true);
    for (const char16_t* Text : Texts) {
      SCOPED_TRACE(U8(Set) + ": " + U8(Text));
      TIds Server;
      ASSERT_EQ(ServerRows(u"SELECT ID, UA, P, N, O FROM CS ORDER BY ID", Text, Server),
                u"(no exception)");
      Q->SetFilterInMemText(Text);
      EXPECT_EQ(Rows(Q), Server);
    }
    delete Q;
  }
}

namespace {

// A detail linked to its master row through a parameter ("WHERE CODE = :P") over text columns
// of named collations; its edits stay in the cache, so the tables keep the rows given here.
class CollationLinkDbTest : public CollationReadsDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE MMX (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8);"
                   "CREATE TABLE DCZ (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET WIN1250 COLLATE WIN_CZ, N VARCHAR(20));"
                   "CREATE TABLE DAI (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  CODE VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI, N VARCHAR(20));"
                   "INSERT INTO MMX VALUES (1, 'ABC');"
                   "INSERT INTO MMX VALUES (2, 'STRASSE');"
                   "INSERT INTO DCZ VALUES (11, 'abc', 'x');"
                   "INSERT INTO DCZ VALUES (12, 'ABC', 'y');"
                   "INSERT INTO DAI VALUES (11, 'abc', 'x');"
                   "INSERT INTO DAI VALUES (12, 'ABC', 'y');"
                   "INSERT INTO DAI VALUES (21, 'stra\xC3\x9F" "e', 'x');"
                   "INSERT INTO DAI VALUES (22, 'STRASSE', 'y');"});
  }
  void TearDown() override {
    if (D) D->CancelUpdates();
    delete D;
    delete M;
    delete Src;
    D = M = nullptr;
    Src = nullptr;
    CollationReadsDbTest::TearDown();
  }
  void OpenPair(const String& Table, Integer Master, bool KeyMode) {
    Use(u"UTF8");
    M = NewQuery(u"SELECT ID, CODE FROM MMX WHERE ID = " + IntToStr(Master));
    M->KeyLinks()->SetText(u"MMX.ID");
    D = NewQuery(u"SELECT ID, CODE, N FROM " + Table + u" WHERE CODE = :P ORDER BY ID");
    D->KeyLinks()->SetText(Table + u".ID");
    D->SetFetchWholeRows(!KeyMode);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->MasterParamLinks()->SetText(u"P=CODE");
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  void Change(Integer Id, const String& Column, const String& Value) {
    ASSERT_TRUE(D->Locate(u"ID", Variant(Id), {}));
    D->Edit();
    D->FieldByName(Column)->SetAsString(Value);
    D->Post();
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
  TDA_DataSource* Src = nullptr;
};

}  // namespace

// A row stays under its master row at a post of another column, and leaves it at a post of the
// compared column, exactly as the server lists it: a Czech collation blind to case though its
// name says nothing of it; "ss" the Unicode collation holds equal to the sharp s, a text of
// another length; an accented letter that is another letter, not the same one accented.
TEST_F(CollationLinkDbTest, ADetailRowStaysWhereTheServerListsIt) {
  const struct {
    const char* Name;
    const char16_t* Table;
    Integer Master, Row;
    const char16_t* Column;
    const char16_t* Value;
    TIds Listed;  // before, the server's, and after the post
  } Cases[] = {
      {"case-blind Czech table, other column", u"DCZ", 1, 11, u"N", u"z", {11, 12}},
      {"sharp s, other column", u"DAI", 2, 21, u"N", u"z", {21, 22}},
      {"another letter with an accent", u"DAI", 1, 11, u"CODE", u"\u017Ebc", {12}},
  };
  for (const auto& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      OpenPair(C.Table, C.Master, KeyMode);
      TIds Server;
      ASSERT_EQ(ServerRows(u"SELECT ID FROM " + String(C.Table) + u" ORDER BY ID",
                           u"::SQL::CODE = (SELECT CODE FROM MMX WHERE ID = " +
                               IntToStr(C.Master) + u")",
                           Server),
                u"(no exception)");
      ASSERT_EQ(Rows(D), Server);
      if (String(C.Column) == u"CODE") {
        // The server does not take the new value for the master's.
        TIds Alike;
        ASSERT_EQ(ServerRows(u"SELECT ID FROM " + String(C.Table) + u" ORDER BY ID",
                             u"::SQL::ID = " + IntToStr(C.Row) + u" AND CAST('" + C.Value +
                                 u"' AS VARCHAR(10) CHARACTER SET UTF8) COLLATE UNICODE_CI_AI ="
                                 u" (SELECT CODE FROM MMX WHERE ID = " +
                                 IntToStr(C.Master) + u")",
                             Alike),
                  u"(no exception)");
        ASSERT_EQ(Alike, TIds{});
      }
      Change(C.Row, C.Column, C.Value);
      EXPECT_EQ(Rows(D), C.Listed);
      EXPECT_EQ(D->RecordCount(), static_cast<Integer>(C.Listed.size()));
      D->CancelUpdates();
      delete D;
      D = nullptr;
    }
}
