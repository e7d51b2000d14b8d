// The names the server's conditions give a column that the select list takes from a derived
// table, a common table expression or a join: the locate cursor, search criteria and a filter
// compare the column the dataset shows, with case and without, and find the rows the dataset has
// not fetched yet.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_LocateCursor.h"
#include "DA_Query.h"
#include "DA_SearchCriteria.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

class LocateCursorNamesDbTest : public testsupport::QueryDbTest {
protected:
  // Names in mixed case, and titles that run the other way.
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE NC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                    "CREATE TABLE NB (BID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    const char* Names[] = {"delta", "Alpha", "charlie", "Bravo", "echo", "Foxtrot", "golf",
                           "Hotel"};
    for (int i = 0; i < 8; ++i) {
      S += "INSERT INTO NC VALUES (" + std::to_string((i + 1) * 10) + ", '" + Names[i] + "');";
      S += "INSERT INTO NB VALUES (" + std::to_string((i + 1) * 10) + ", 't" +
           std::to_string(80 - i * 10) + "');";
    }
    // The same names behind two thousand others, so that a dataset ordered by ID downwards has
    // not fetched them yet when it is opened.
    S += "CREATE TABLE DIGITS (D INTEGER);";
    for (int i = 0; i < 10; ++i) S += "INSERT INTO DIGITS VALUES (" + std::to_string(i) + ");";
    S += "CREATE TABLE NL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO NL SELECT ID, NAME FROM NC;"
         "INSERT INTO NL SELECT 1000 + A.D * 1000 + B.D * 100 + C.D * 10 + E.D, 'other' "
         "FROM DIGITS A, DIGITS B, DIGITS C, DIGITS E WHERE A.D < 2;";
    // The names under a column named by a reserved word.
    S += "CREATE TABLE RW (ID INTEGER NOT NULL PRIMARY KEY, \"ORDER\" VARCHAR(20));"
         "INSERT INTO RW SELECT ID, NAME FROM NC;";
    // Two whole-number columns, each holding values of the other's.
    S += "CREATE TABLE NI (ID INTEGER NOT NULL PRIMARY KEY, NUM INTEGER, NAME VARCHAR(20));"
         "INSERT INTO NI VALUES (1, 2, 'one');"
         "INSERT INTO NI VALUES (2, 3, 'two');"
         "INSERT INTO NI VALUES (3, 1, 'three');";
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = S});
    // A selectable procedure: the statement does not know its columns, so a star over it stays
    // standing in the select list.
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T, "CREATE PROCEDURE PN RETURNS (ID INTEGER, NAME VARCHAR(20)) AS BEGIN "
                 "FOR SELECT ID, NAME FROM NC INTO :ID, :NAME DO SUSPEND; END");
    Base.Commit(T);
  }
  static std::string Ids(TDA_Dataset* D) {
    std::string R;
    for (D->First(); !D->Eof(); D->Next()) R += std::to_string(D->FieldByName(u"ID")->GetAsInteger()) + ",";
    return R;
  }
};

// A derived table's (or a common table expression's) column under its own name: its server
// description names the base table's column (NC.NAME), which the outer statement does not know.
const struct {
  const char* Name;
  const char16_t* Select;
} Derived[] = {
    {"a derived table", u"SELECT ID, NAME FROM (SELECT ID, NAME FROM NC) D"},
    {"a derived table, qualified", u"SELECT D.ID, D.NAME FROM (SELECT ID, NAME FROM NC) D"},
    {"a derived table, a star", u"SELECT * FROM (SELECT ID, NAME FROM NC) D"},
    {"a common table expression", u"WITH D AS (SELECT ID, NAME FROM NC) SELECT ID, NAME FROM D"},
    {"a derived table joined", u"SELECT D.ID, D.NAME FROM NB JOIN (SELECT ID, NAME FROM NC) D "
                               u"ON D.ID = NB.BID"},
};

// Search criteria, a filter without case and the locate cursor, over the column compared without
// case by its attribute, and with case.
TEST_F(LocateCursorNamesDbTest, ADerivedTablesColumnIsComparedByTheServerUnderItsOwnName) {
  for (const auto& C : Derived)
    for (const bool NoCase : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (NoCase ? ", NOCASE" : ", with case"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->KeyLinks()->SetText(String(u"ID"));
      if (NoCase) Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
      ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
      {
        // The nearest row at or after a value, in the column's order (upper-cased without
        // case: golf; as held: Hotel, capitals first).
        const struct {
          const char16_t* Value;
          TDA_LocateOptions Options;
          Integer CaseFree, Cased;
          bool Nearest = false;
        } Sought[] = {{u"HOTEL", {}, 80, 0},
                      {u"HOTEL", {lopCaseInsensitive}, 80, 80},
                      {u"cHa", {lopPartialKey, lopCaseInsensitive}, 30, 30},
                      {u"cha", {lopPartialKey}, 30, 30},
                      {u"Hotel", {}, 80, 80},
                      {u"G", {}, 70, 80, true},
                      {u"g", {lopCaseInsensitive}, 70, 70, true}};
        auto* Cursor = new TDA_LocateCursor(Q);
        for (const auto& S : Sought) {
          SCOPED_TRACE(StringToUtf8(S.Value) + (S.Nearest ? ", nearest" : ""));
          Cursor->SetLocateKeyFields(u"NAME");
          Cursor->SetLocateKeyValues(Variant(S.Value));
          Cursor->SetLocateOptions(S.Options);
          Cursor->SetLocateNearest(S.Nearest);
          bool Found = false;
          EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }),
                    rowwalks::NoException);
          EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0,
                    NoCase ? S.CaseFree : S.Cased);
          Cursor->Close();
        }
        delete Cursor;
      }
      TStringList Where, Params;
      EXPECT_EQ(rowwalks::Raised([&] {
                  ExtractWhereClause(Q->FieldByName(u"NAME"), NoCase ? u"bravo" : u"Bravo",
                                     &Where, &Params, nullptr);
                }),
                rowwalks::NoException);
      ASSERT_EQ(Where.Count(), 1);
      Q->Close();
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->SetFiltered(true);
                  Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
                  Q->Open();
                  EXPECT_EQ(Ids(Q), "40,");
                }),
                rowwalks::NoException);
      Q->Close();
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
                  Q->SetFilterInSQLText(u"NAME = 'DELTA' OR NAME = 'golf'");
                  Q->Open();
                  EXPECT_EQ(Ids(Q), "10,70,");
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// A column the select list renames, computes, or takes from a derived table beside its own base
// relation: the row 30 of the join shows the name of the row 60 (Foxtrot), so a condition naming
// the base relation's column finds 60 instead. The locate cursor, search criteria and a filter
// without case find the row that shows the value, with the column compared with case and
// without.
TEST_F(LocateCursorNamesDbTest, ARenamedColumnIsComparedAsTheRowShowsIt) {
  const struct {
    const char* Name;
    const char16_t* Select;
    Integer Id;  // the row showing Foxtrot
  } Cases[] = {
      {"an alias", u"SELECT ID, NAME AS N FROM NC", 60},
      {"a computed column", u"SELECT ID, NAME || '' AS N FROM NC", 60},
      {"a derived table's column renamed in it, beside its base relation",
       u"SELECT NC.ID, N FROM NC JOIN (SELECT ID AS K, NAME AS N FROM NC) D ON D.K = 90 - NC.ID",
       30},
      {"the same under a star",
       u"SELECT * FROM NC JOIN (SELECT ID AS K, NAME AS N FROM NC) D ON D.K = 90 - NC.ID", 30},
      // The items after a star stand for the last columns, whatever the star stands for.
      {"a relation's column renamed after a star",
       u"SELECT D.*, NC.ID, NC.NAME AS N FROM NC JOIN (SELECT BID AS K FROM NB) D ON D.K = NC.ID",
       60},
      {"a relation's column computed after a star",
       u"SELECT D.*, ID, NAME || '' AS N FROM NC JOIN (SELECT BID AS K FROM NB) D ON D.K = NC.ID",
       60},
      {"a derived table's column renamed in it under a star, a relation's column renamed after it",
       u"SELECT D.*, NC.ID, NC.NAME AS M FROM NC JOIN (SELECT ID AS K, NAME AS N FROM NC) D "
       u"ON D.K = 90 - NC.ID",
       30},
      // As many items as columns, the star standing for one: the star is no name of it.
      {"a derived table's only column under its star",
       u"SELECT D.*, NC.ID FROM NC JOIN (SELECT NAME AS N FROM NC) D ON D.N = NC.NAME", 60},
  };
  // Without case by the column's attribute or by the connection's default, and with case.
  enum TCase { ByAttribute, ByDefault, WithCase };
  for (const auto& C : Cases)
    for (const TCase Case : {ByAttribute, ByDefault, WithCase}) {
      SCOPED_TRACE(std::string(C.Name) + (Case == ByAttribute ? ", NOCASE"
                                          : Case == ByDefault ? ", NOCASE by default"
                                                              : ", with case"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->KeyLinks()->SetText(String(u"ID"));
      if (Case == ByAttribute) Q->ColumnAttributes()->SetText(u"N=NOCASE");
      Db->SetDefaultNoCase(Case == ByDefault);
      auto NoDefault = OnScopeExit([&] { Db->SetDefaultNoCase(false); });
      ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
      {
        // The nearest row at or after "Fox" shows Foxtrot, upper-cased and as held.
        const struct {
          const char16_t* Value;
          TDA_LocateOptions Options;
          bool Nearest = false;
        } Sought[] = {{u"Foxtrot", {}},
                      {u"FOXTROT", {lopCaseInsensitive}},
                      {u"Fox", {lopPartialKey}},
                      {u"Fox", {}, true}};
        auto* Cursor = new TDA_LocateCursor(Q);
        for (const auto& S : Sought) {
          SCOPED_TRACE(StringToUtf8(S.Value) + (S.Nearest ? ", nearest" : ""));
          Cursor->SetLocateKeyFields(u"N");
          Cursor->SetLocateKeyValues(Variant(S.Value));
          Cursor->SetLocateOptions(S.Options);
          Cursor->SetLocateNearest(S.Nearest);
          bool Found = false;
          EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }),
                    rowwalks::NoException);
          EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, C.Id);
          Cursor->Close();
        }
        delete Cursor;
      }
      // Search criteria: a value, a range and a list.
      for (const char16_t* Typed :
           {u"Foxtrot", u"between Foxtrot and Foxtrou", u"in ('Zulu', 'Foxtrot')"}) {
        SCOPED_TRACE(StringToUtf8(Typed));
        TStringList Where, Params;
        EXPECT_EQ(rowwalks::Raised([&] {
                    ExtractWhereClause(Q->FieldByName(u"N"), Typed, &Where, &Params, nullptr);
                  }),
                  rowwalks::NoException);
        ASSERT_EQ(Where.Count(), 1);
        Q->Close();
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->SetFiltered(true);
                    Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
                    Q->Open();
                    EXPECT_EQ(Ids(Q), std::to_string(C.Id) + ",");
                  }),
                  rowwalks::NoException);
      }
      // A filter naming the column as the dataset does, with case and without.
      for (const bool FilterWithCase : {true, false}) {
        SCOPED_TRACE(FilterWithCase ? "filtered with case" : "filtered without case");
        Q->Close();
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->SetFilterOptions(FilterWithCase ? TDA_FilterOptions{}
                                                       : TDA_FilterOptions{fopCaseInsensitive});
                    Q->SetFilterInSQLText(FilterWithCase ? u"N = 'Foxtrot'" : u"N = 'foxtrot'");
                    Q->Open();
                    EXPECT_EQ(Ids(Q), std::to_string(C.Id) + ",");
                  }),
                  rowwalks::NoException);
      }
      delete Q;
      Tr->Rollback();
    }
}

// A relation's column under its own name is named as it always was: qualified by its relation's
// alias (or name) in search criteria, a filter without case and its NOCASE expression, and by
// its select item in the locate cursor.
TEST_F(LocateCursorNamesDbTest, ARelationsOwnColumnIsQualifiedByItsRelation) {
  const struct {
    const char16_t* Select;
    const char16_t* Attributes;
    const char16_t* Criteria;  // for "Bravo"
    const char16_t* Filter;    // for NAME = 'foxtrot' without case
    const char16_t* Located;   // for FOXTROT without case
  } Cases[] = {
      {u"SELECT ID, NAME FROM NC", u"", u"NC.NAME = 'Bravo'",
       u"(UPPER( NC.NAME ) = UPPER( 'foxtrot' ))", u"(UPPER( NAME ) = UPPER( ?/* LOC_1 */ ))"},
      {u"SELECT ID, NAME FROM NC", u"NAME=NOCASE", u"UPPER( NC.NAME ) = 'BRAVO'",
       u"(UPPER( NC.NAME ) = 'FOXTROT')", u"(UPPER( NC.NAME ) = UPPER( ?/* LOC_1 */ ))"},
      {u"SELECT Q.ID, Q.NAME FROM NC Q", u"", u"Q.NAME = 'Bravo'",
       u"(UPPER( Q.NAME ) = UPPER( 'foxtrot' ))", u"(UPPER( Q.NAME ) = UPPER( ?/* LOC_1 */ ))"},
      {u"SELECT * FROM NC Q JOIN NB ON NB.BID = 90 - Q.ID", u"NAME=NOCASE",
       u"UPPER( Q.NAME ) = 'BRAVO'", u"(UPPER( Q.NAME ) = 'FOXTROT')",
       u"(UPPER( Q.NAME ) = UPPER( ?/* LOC_1 */ ))"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Select) + " " + StringToUtf8(C.Attributes));
    TDA_Query* Q = NewQuery(C.Select);
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->ColumnAttributes()->SetText(C.Attributes);
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    auto* Cursor = new TDA_LocateCursor(Q);
    Cursor->SetLocateKeyFields(u"NAME");
    Cursor->SetLocateKeyValues(Variant(u"FOXTROT"));
    Cursor->SetLocateOptions(TDA_LocateOptions{lopCaseInsensitive});
    bool Found = false;
    EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }), rowwalks::NoException);
    EXPECT_TRUE(Found);
    if (Cursor->Prepared())
      EXPECT_NE(Cursor->GetPreparedSQL().find(C.Located), String::npos)
          << StringToUtf8(Cursor->GetPreparedSQL());
    delete Cursor;
    TStringList Where, Params;
    ExtractWhereClause(Q->FieldByName(u"NAME"), u"Bravo", &Where, &Params, nullptr);
    ASSERT_EQ(Where.Count(), 1);
    EXPECT_EQ(Where.Strings(0), C.Criteria);
    Q->Close();
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->SetFiltered(true);
                Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
                Q->SetFilterInSQLText(u"NAME = 'foxtrot'");
                Q->Open();
                EXPECT_EQ(Ids(Q), "60,");
              }),
              rowwalks::NoException);
    if (Q->Prepared())
      EXPECT_NE(Q->GetPreparedSQL().find(C.Filter), String::npos) << StringToUtf8(Q->GetPreparedSQL());
    delete Q;
    Tr->Rollback();
  }
}

// A filter with case over columns the select list renames: each reaches the server as the
// column it shows, inside a function, with arithmetic and in a list; a column under its own name
// goes as the filter writes it.
TEST_F(LocateCursorNamesDbTest, AFilterWithCaseNamesARenamedColumnAsTheServerKnowsIt) {
  const struct {
    const char16_t* Select;
    const char16_t* Filter;
    const char* Rows;
    const char16_t* Sent;  // in the statement sent
  } Cases[] = {
      {u"SELECT ID, NAME FROM NC", u"NAME = 'Foxtrot'", "60,", u"(NAME = 'Foxtrot')"},
      {u"SELECT ID, NAME AS N FROM NC", u"UPPER(N) = 'FOXTROT'", "60,", u"(UPPER( NAME ) = 'FOXTROT')"},
      {u"SELECT ID, ID AS I, NAME AS N FROM NC", u"N = 'Foxtrot' OR I IN (20, 80)", "20,60,80,",
       u"(NAME = 'Foxtrot' OR ID IN ( 20, 80 ))"},
      {u"SELECT ID, ID AS I FROM NC", u"I + 10 = 70", "60,", u"(ID + 10 = 70)"},
      {u"SELECT ID, ID + 5 AS I FROM NC", u"I * 2 = 130", "60,", u"((ID + 5) * 2 = 130)"},
      {u"SELECT ID, 'Y' AS FLAG FROM NC WHERE ID < 30", u"FLAG = 'Y'", "10,20,", u"('Y' = 'Y')"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Select) + ": " + StringToUtf8(C.Filter));
    TDA_Query* Q = NewQuery(C.Select);
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetFiltered(true);
    Q->SetFilterInSQLText(C.Filter);
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(Ids(Q), C.Rows);
              }),
              rowwalks::NoException);
    if (Q->Prepared())
      EXPECT_NE(Q->GetPreparedSQL().find(C.Sent), String::npos) << StringToUtf8(Q->GetPreparedSQL());
    delete Q;
    Tr->Rollback();
  }
}

// Names the server takes only in quotes: a relation's alias in small letters, and a column named
// by a reserved word while the session quotes reserved words. The locate cursor, the dataset's
// Locate, search criteria and filters without case find the row showing Foxtrot (60), with the
// column compared with case and without.
TEST_F(LocateCursorNamesDbTest, NamesTheServerTakesInQuotesAreComparedInQuotes) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* Column;  // as the dataset names it
    const char16_t* Filter;  // as a filter text names it
  } Cases[] = {
      {"a relation's alias in small letters in quotes, joined",
       u"SELECT \"a\".ID, \"a\".NAME, NB.NAME AS BN FROM NC \"a\" JOIN NB ON NB.BID = \"a\".ID",
       u"NAME", u"NAME"},
      {"a relation's alias in capitals in quotes, joined",
       u"SELECT \"A\".ID, \"A\".NAME, NB.NAME AS BN FROM NC \"A\" JOIN NB ON NB.BID = \"A\".ID",
       u"NAME", u"NAME"},
      {"a relation's alias in capitals in quotes, its star",
       u"SELECT \"A\".*, NB.NAME AS BN FROM NC \"A\" JOIN NB ON NB.BID = \"A\".ID", u"NAME",
       u"\"A\".NAME"},
      {"a relation's alias in mixed case in quotes, its star",
       u"SELECT \"Ab\".* FROM NC \"Ab\"", u"NAME", u"\"Ab\".NAME"},
      {"a reserved word", u"SELECT ID, \"ORDER\" FROM RW", u"ORDER", u"\"ORDER\""},
      {"a reserved word under a star", u"SELECT * FROM RW", u"ORDER", u"\"ORDER\""},
      {"a reserved word of an aliased relation, joined",
       u"SELECT R.ID, R.\"ORDER\", NB.NAME FROM RW R JOIN NB ON NB.BID = R.ID", u"ORDER",
       u"\"ORDER\""},
      {"a reserved word of an aliased relation, qualified in the filter",
       u"SELECT R.ID, R.\"ORDER\", NB.NAME FROM RW R JOIN NB ON NB.BID = R.ID", u"ORDER",
       u"R.\"ORDER\""},
      {"a reserved word of a relation under an alias in quotes, qualified in the filter",
       u"SELECT \"Rw\".ID, \"Rw\".\"ORDER\", NB.NAME FROM RW \"Rw\" JOIN NB ON NB.BID = \"Rw\".ID",
       u"ORDER", u"\"Rw\".\"ORDER\""},
      {"a reserved word of a derived table under a star",
       u"SELECT * FROM (SELECT ID, \"ORDER\" FROM RW) D", u"ORDER", u"\"ORDER\""},
  };
  Session->SetCheckForReservedTokens(true);
  for (const auto& C : Cases)
    for (const bool NoCase : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (NoCase ? ", NOCASE" : ", with case"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->KeyLinks()->SetText(String(u"ID"));
      if (NoCase) Q->ColumnAttributes()->SetText(String(C.Column) + u"=NOCASE");
      ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
      const struct {
        const char16_t* Value;
        TDA_LocateOptions Options;
      } Sought[] = {{u"Foxtrot", {}}, {u"FOXTROT", {lopCaseInsensitive}}, {u"Fox", {lopPartialKey}}};
      {
        auto* Cursor = new TDA_LocateCursor(Q);
        for (const auto& S : Sought) {
          SCOPED_TRACE(StringToUtf8(S.Value));
          Cursor->SetLocateKeyFields(C.Column);
          Cursor->SetLocateKeyValues(Variant(S.Value));
          Cursor->SetLocateOptions(S.Options);
          bool Found = false;
          EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }),
                    rowwalks::NoException);
          EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, 60);
          Cursor->Close();
        }
        delete Cursor;
      }
      for (const auto& S : Sought) {
        SCOPED_TRACE(StringToUtf8(S.Value) + ", the dataset's locate");
        Q->First();
        bool Located = false;
        EXPECT_EQ(rowwalks::Raised([&] { Located = Q->Locate(C.Column, Variant(S.Value), S.Options); }),
                  rowwalks::NoException);
        EXPECT_TRUE(Located);
        EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 60);
      }
      TStringList Where, Params;
      EXPECT_EQ(rowwalks::Raised([&] {
                  ExtractWhereClause(Q->FieldByName(C.Column), u"Foxtrot", &Where, &Params,
                                     nullptr);
                }),
                rowwalks::NoException);
      ASSERT_EQ(Where.Count(), 1);
      Q->Close();
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->SetFiltered(true);
                  Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
                  Q->Open();
                  EXPECT_EQ(Ids(Q), "60,");
                }),
                rowwalks::NoException);
      Q->Close();
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
                  Q->SetFilterInSQLText(String(C.Filter) + u" = 'foxtrot'");
                  Q->Open();
                  EXPECT_EQ(Ids(Q), "60,");
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
  Session->SetCheckForReservedTokens(false);
}

// Rows the dataset has not fetched yet, found by Locate and Lookup over a derived table's column:
// with key links the locate cursor names the row on the server, without them the dataset fetches
// on. With case and without, whole and as a beginning; a value no row holds moves nothing.
TEST_F(LocateCursorNamesDbTest, RowsNotYetFetchedAreFoundOverADerivedTable) {
  const struct {
    const char16_t* Select;
    bool Unkeyed;  // also without key links
  } Selects[] = {
      {u"SELECT ID, NAME FROM (SELECT ID, NAME FROM NL) D ORDER BY ID DESC", true},
      {u"SELECT * FROM (SELECT ID, NAME FROM NL) D ORDER BY ID DESC", true},
      {u"WITH D AS (SELECT ID, NAME FROM NL) SELECT ID, NAME FROM D ORDER BY ID DESC", false},
  };
  const struct {
    const char16_t* Value;
    TDA_LocateOptions Options;
    Integer CaseFree, Cased;  // the row found without case, and with it (0: none)
  } Sought[] = {{u"golf", {}, 70, 70},
                {u"HOTEL", {}, 80, 0},
                {u"HOTEL", {lopCaseInsensitive}, 80, 80},
                {u"hot", {lopPartialKey}, 80, 0},
                {u"Hot", {lopPartialKey}, 80, 80},
                {u"hotels", {lopCaseInsensitive}, 0, 0}};
  for (const auto& [Select, Unkeyed] : Selects)
    for (const bool Keyed : {true, false})
      for (const bool NoCase : {true, false}) {
        if (!Keyed && !Unkeyed) continue;
        SCOPED_TRACE(StringToUtf8(Select) + (Keyed ? ", keyed" : ", no key links") +
                     (NoCase ? ", NOCASE" : ", with case"));
        for (const auto& S : Sought) {
          SCOPED_TRACE(StringToUtf8(S.Value));
          const Integer Expected = NoCase ? S.CaseFree : S.Cased;
          TDA_Query* Q = NewQuery(Select);
          if (Keyed) Q->KeyLinks()->SetText(String(u"ID"));
          if (NoCase) Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
          ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
          ASSERT_FALSE(Q->GetBufferHasEof());
          // A lookup (which takes no options) leaves the row where it was.
          if (S.Options.Empty()) {
            Variant Got;
            EXPECT_EQ(rowwalks::Raised([&] { Got = Q->Lookup(u"NAME", Variant(S.Value), u"ID"); }),
                      rowwalks::NoException);
            EXPECT_EQ(VarIsNull(Got) || VarIsEmpty(Got) ? 0 : Got.AsInteger(), Expected);
            EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 2999);
          }
          bool Located = false;
          EXPECT_EQ(rowwalks::Raised([&] { Located = Q->Locate(u"NAME", Variant(S.Value), S.Options); }),
                    rowwalks::NoException);
          EXPECT_EQ(Located, Expected != 0);
          EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Expected ? Expected : 2999);
          delete Q;
          Tr->Rollback();
        }
      }
}

// A common table expression read without key links: it opens, and a Locate over its column
// fetches on to the row that shows the value. The dataset took the expression's name for a table
// without a primary key and read its DB_KEY, which the server refused ("Cannot SELECT RDB$DB_KEY
// from a stored procedure").
TEST_F(LocateCursorNamesDbTest, ACommonTableExpressionWithoutKeyLinksOpensAndLocates) {
  for (const char16_t* Select :
       {u"WITH D AS (SELECT ID, NAME FROM NL) SELECT ID, NAME FROM D ORDER BY ID DESC",
        u"WITH D AS (SELECT ID, NAME FROM NL) SELECT * FROM D ORDER BY ID DESC"}) {
    SCOPED_TRACE(StringToUtf8(Select));
    TDA_Query* Q = NewQuery(Select);
    bool Located = false;
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                Located = Q->Locate(u"NAME", Variant(u"FOXTROT"), {lopCaseInsensitive});
              }),
              rowwalks::NoException);
    EXPECT_TRUE(Located);
    EXPECT_EQ(Located ? Q->FieldByName(u"ID")->GetAsInteger() : 0, 60);
    delete Q;
    Tr->Rollback();
  }
}

// The key links a dataset defines for itself under a WITH clause: none for a common table
// expression, whatever way the clause is written (the dataset then reads it and locates in it),
// and the usual ones for a table the statement reads beside its expressions: its primary key,
// or the DB_KEY of a table without one. A common table expression named like a table hides it:
// keyed by that table's key, its rows would be written to the table.
TEST_F(LocateCursorNamesDbTest, KeyLinksUnderAWithClauseKeyTablesAndNotItsExpressions) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* Keys;  // the key links defined, one line each
    bool Locates;          // a Locate over NAME finds Foxtrot's row 60
  } Cases[] = {
      {"recursive, with a column list",
       u"WITH RECURSIVE D (ID, NAME) AS (SELECT ID, NAME FROM NL) SELECT * FROM D ORDER BY ID DESC",
       u"", true},
      {"the second of two, a bracket in a literal",
       u"WITH E AS (SELECT ID FROM NC WHERE NAME <> ')'), D AS (SELECT ID, NAME FROM NL "
       u"WHERE ID IN (SELECT ID FROM E) OR ID > 999) SELECT ID, NAME FROM D ORDER BY ID DESC",
       u"", true},
      {"behind a remark, under an alias",
       u"WITH /* a ( remark */ D AS (SELECT ID, NAME FROM NL) SELECT X.ID, X.NAME FROM D X "
       u"ORDER BY X.ID DESC",
       u"", true},
      {"a quoted name", u"WITH \"d\" AS (SELECT ID, NAME FROM NL) SELECT * FROM \"d\" ORDER BY ID DESC",
       u"", true},
      {"named like a table", u"WITH NC AS (SELECT ID, NAME FROM NL) SELECT * FROM NC ORDER BY ID DESC",
       u"", true},
      {"a table beside it, keyed by its primary key",
       u"WITH D AS (SELECT ID FROM NC) SELECT ID, NAME FROM NL WHERE ID IN (SELECT ID FROM D) "
       u"ORDER BY ID DESC",
       u"NL.ID", true},
      {"a table without a key beside it, by its DB_KEY",
       u"WITH D AS (SELECT 3 AS X FROM RDB$DATABASE) SELECT * FROM DIGITS WHERE D IN "
       u"(SELECT X FROM D)",
       u"DIGITS.RDB$DB_KEY", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    bool Located = false;
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                if (C.Locates)
                  Located = Q->Locate(u"NAME", Variant(u"FOXTROT"), {lopCaseInsensitive});
                else
                  EXPECT_EQ(Q->FieldByName(u"D")->GetAsInteger(), 3);
              }),
              rowwalks::NoException);
    EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), StringToUtf8(C.Keys));
    EXPECT_EQ(Q->GetKeyLinksAreDBKey(), !C.Locates);
    if (C.Locates) EXPECT_EQ(Located ? Q->FieldByName(u"ID")->GetAsInteger() : 0, 60);
    delete Q;
    Tr->Rollback();
  }
}

// A star over one relation joined twice: the second relation's columns are its own, told apart
// from the first's by their names, and a search over one compares that relation's column. Row
// 30 stands beside the row 60 (Foxtrot) of the second relation.
TEST_F(LocateCursorNamesDbTest, AStarOverARelationJoinedTwiceTellsItsColumnsApart) {
  TDA_Query* Q = NewQuery(u"SELECT * FROM NC A JOIN NC B ON B.ID = 90 - A.ID");
  Q->KeyLinks()->SetText(String(u"A.ID"));
  ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
  ASSERT_EQ(Q->Fields()->ColumnCount(), 4);
  TDA_Column* First = Q->Fields()->ColumnAt(1);
  TDA_Column* Second = Q->Fields()->ColumnAt(3);
  EXPECT_NE(Second->FullFieldName(), First->FullFieldName());
  auto* Cursor = new TDA_LocateCursor(Q);
  Cursor->SetLocateKeyFields(Second->FullFieldName());
  Cursor->SetLocateKeyValues(Variant(u"foxtrot"));
  Cursor->SetLocateOptions(TDA_LocateOptions{lopCaseInsensitive});
  bool Found = false;
  EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }), rowwalks::NoException);
  EXPECT_EQ(Found ? Cursor->Fields()->ColumnAt(0)->GetAsInteger() : 0, 30);
  delete Cursor;
  TStringList Where, Params;
  ExtractWhereClause(Second, u"Foxtrot", &Where, &Params, nullptr);
  ASSERT_EQ(Where.Count(), 1);
  Q->Close();
  EXPECT_EQ(rowwalks::Raised([&] {
              Q->SetFiltered(true);
              Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
              Q->Open();
              EXPECT_EQ(Q->Fields()->ColumnAt(0)->GetAsInteger(), 30);
            }),
            rowwalks::NoException);
  delete Q;
  Tr->Rollback();
}

// Every occurrence of a relation joined to itself names its own columns behind a star, with
// another relation between the occurrences, with three of them, or with one under no alias; a
// select list that qualifies its columns keeps its own names. A Locate over the second
// occurrence's NAME finds the first occurrence's row 30 beside Foxtrot (row 60).
TEST_F(LocateCursorNamesDbTest, EveryOccurrenceOfARelationJoinedToItselfNamesItsOwnColumns) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* Key;
    const char* Names;  // the columns' full field names
  } Cases[] = {
      {"another relation between",
       u"SELECT * FROM NC A JOIN NB X ON X.BID = A.ID JOIN NC B ON B.ID = 90 - A.ID", u"A.ID",
       "A.ID,A.NAME,X.BID,X.NAME,B.ID,B.NAME"},
      {"three occurrences",
       u"SELECT * FROM NC A JOIN NC B ON B.ID = 90 - A.ID JOIN NC C ON C.ID = A.ID", u"A.ID",
       "A.ID,A.NAME,B.ID,B.NAME,C.ID,C.NAME"},
      {"the first under no alias", u"SELECT * FROM NC JOIN NC B ON B.ID = 90 - NC.ID", u"NC.ID",
       "NC.ID,NC.NAME,B.ID,B.NAME"},
      {"a qualified select list", u"SELECT B.NAME, A.ID, B.ID FROM NC A JOIN NC B ON B.ID = 90 - A.ID",
       u"A.ID", "B.NAME,A.ID,B.ID"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    Q->KeyLinks()->SetText(String(C.Key));
    bool Located = false;
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                Located = Q->Locate(u"B.NAME", Variant(u"foxtrot"), {lopCaseInsensitive});
              }),
              rowwalks::NoException);
    std::string Names;
    for (Integer i = 0; i < Q->Fields()->ColumnCount(); ++i)
      Names += (i ? "," : "") + StringToUtf8(Q->Fields()->ColumnAt(i)->FullFieldName());
    EXPECT_EQ(Names, C.Names);
    EXPECT_TRUE(Located);
    EXPECT_EQ(Located ? Q->FieldByName(C.Key)->GetAsInteger() : 0, 30);
    delete Q;
    Tr->Rollback();
  }
}

// A derived table or a common table expression over the same relation beside a relation joined
// to itself: the server describes its columns by the base relation, so behind a star the columns
// of that relation come more often than the FROM clause gives it aliases, and which run of them
// belongs to which occurrence is not known. No column is then named by another occurrence's
// alias (where the first run went to the derived table, every later one moved on: the second
// occurrence's name found the first's column and a Locate over B.NAME stood on another row);
// a name that cannot be told finds nothing. Row 60 (Foxtrot) is B beside A = 50.
TEST_F(LocateCursorNamesDbTest, ADerivedTableOverARelationJoinedToItselfLendsNoAliasToIt) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char* Owners;  // the occurrence each column comes from, in column order
  } Cases[] = {
      {"a derived table first",
       u"SELECT * FROM (SELECT ID, NAME FROM NC) D JOIN NC A ON A.ID = 90 - D.ID "
       u"JOIN NC B ON B.ID = A.ID + 10",
       "D,D,A,A,B,B"},
      {"a common table expression first",
       u"WITH D AS (SELECT ID, NAME FROM NC) SELECT * FROM D JOIN NC A ON A.ID = 90 - D.ID "
       u"JOIN NC B ON B.ID = A.ID + 10",
       "D,D,A,A,B,B"},
      {"a derived table between",
       u"SELECT * FROM NC A JOIN (SELECT NAME, ID FROM NC) D ON D.ID = 90 - A.ID "
       u"JOIN NC B ON B.ID = A.ID + 10",
       "A,A,D,D,B,B"},
      {"a derived table last",
       u"SELECT * FROM NC A JOIN NC B ON B.ID = A.ID + 10 JOIN (SELECT ID, NAME FROM NC) D "
       u"ON D.ID = 90 - A.ID",
       "A,A,B,B,D,D"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    ASSERT_EQ(Q->Fields()->ColumnCount(), 6);
    for (Integer i = 0; i < 6; ++i) {
      const std::string Own(1, C.Owners[2 * i]);
      const std::string Full = StringToUtf8(Q->Fields()->ColumnAt(i)->FullFieldName());
      const std::string Qualifier = Full.substr(0, Full.find('.'));
      EXPECT_TRUE(Qualifier == Own || Qualifier == "NC") << i << ": " << Full;
    }
    // B.NAME finds B's column, or nothing.
    TDA_Column* Found = nullptr;
    Q->Fields()->GetByName(u"B.NAME", Found);
    for (Integer i = 0; Found && i < 6; ++i)
      if (Q->Fields()->ColumnAt(i) == Found) EXPECT_EQ(C.Owners[2 * i], 'B');
    if (Found) {
      EXPECT_TRUE(Q->Locate(u"B.NAME", Variant(u"foxtrot"), {lopCaseInsensitive}));
      EXPECT_EQ(Q->FieldByName(u"A.ID")->GetAsInteger(), 50);
    }
    delete Q;
    Tr->Rollback();
  }
}

// A derived table or a common table expression over a relation that the FROM clause names once,
// under an alias: the server describes the derived table's columns by that relation too, so
// behind a star they came in under the alias, and a condition on one compared the relation's
// column instead (search criteria over the derived table's NAME found the row beside another).
// No column takes the alias of another source; a condition on a column finds the rows that hold
// the value, or is refused where a star's column cannot be told from the other source's, but
// never finds other rows. A column the select list names by its own item is always found.
TEST_F(LocateCursorNamesDbTest, ADerivedTableOverARelationUnderOneAliasLendsNoAliasToIt) {
  const struct {
    const char* Name;
    const char16_t* Select;
    // The source of each column, in column order; in capitals where a condition on the column
    // must find its rows.
    const char* Owners;
  } Cases[] = {
      {"a derived table after it",
       u"SELECT * FROM NB B JOIN (SELECT BID, NAME FROM NB) D ON D.BID = 90 - B.BID", "bbdd"},
      {"a derived table before it",
       u"SELECT * FROM (SELECT BID, NAME FROM NB) D JOIN NB B ON D.BID = 90 - B.BID", "ddbb"},
      {"a common table expression before it",
       u"WITH D AS (SELECT BID, NAME FROM NB) SELECT * FROM D JOIN NB B ON D.BID = 90 - B.BID",
       "ddbb"},
      {"a procedure between",
       u"SELECT * FROM NB B JOIN PN P ON P.ID = 90 - B.BID JOIN (SELECT BID, NAME FROM NB) D "
       u"ON D.BID = P.ID",
       "bbPPdd"},
      {"stars left standing, the alias's column named by its item",
       u"SELECT P.*, D.*, B.NAME AS BN FROM PN P JOIN (SELECT BID, NAME FROM NB) D "
       u"ON D.BID = 90 - P.ID JOIN NB B ON B.BID = P.ID",
       "ppddB"},
      {"stars left standing, one of them the alias's",
       u"SELECT P.*, B.* FROM PN P JOIN NB B ON B.BID = 90 - P.ID", "ppBB"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    const Integer Count = Q->Fields()->ColumnCount();
    ASSERT_EQ(Count, static_cast<Integer>(std::string(C.Owners).size()));
    std::vector<std::vector<String>> Rows;
    for (Q->First(); !Q->Eof(); Q->Next()) {
      Rows.emplace_back();
      for (Integer i = 0; i < Count; ++i)
        Rows.back().push_back(Q->Fields()->ColumnAt(i)->GetAsString());
    }
    ASSERT_EQ(Rows.size(), 8u);
    for (Integer i = 0; i < Count; ++i) {
      TDA_Column* Col = Q->Fields()->ColumnAt(i);
      const bool Must = std::isupper(static_cast<unsigned char>(C.Owners[i]));
      const std::string Own(1, static_cast<char>(std::toupper(static_cast<unsigned char>(C.Owners[i]))));
      SCOPED_TRACE(std::to_string(i) + ": " + StringToUtf8(Col->FullFieldName()));
      const std::string Alias = StringToUtf8(Col->RelAliasName());
      EXPECT_TRUE(Alias == Own || Alias == StringToUtf8(Col->RelName())) << Alias;
      // Search criteria for the value the third row shows.
      const String Value = Rows[2][static_cast<std::size_t>(i)];
      std::string Expected;
      for (const auto& R : Rows)
        if (R[static_cast<std::size_t>(i)] == Value) Expected += StringToUtf8(Value) + ",";
      TStringList Where, Params;
      ExtractWhereClause(Col, Value, &Where, &Params, nullptr);
      ASSERT_EQ(Where.Count(), 1);
      Q->Close();
      std::string Found;
      const std::string Error = rowwalks::Raised([&] {
        Q->SetFiltered(true);
        Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
        Q->Open();
        for (Q->First(); !Q->Eof(); Q->Next())
          Found += StringToUtf8(Q->Fields()->ColumnAt(i)->GetAsString()) + ",";
      });
      if (Must || Error == rowwalks::NoException) EXPECT_EQ(Found, Expected) << Error;
      Q->Close();
      Q->SetFiltered(false);
      Q->Open();
    }
    delete Q;
    Tr->Rollback();
  }
}

// Stars left standing over a selectable procedure joined to itself, one per occurrence: the
// server lists the columns of each star in the order the stars are written, so each run of the
// procedure's columns is the occurrence its star names. Named by no alias, the columns were
// refused by every condition (PN.NAME is no name in the statement, NAME is ambiguous); each is
// now found by search criteria and by filters naming it with case and without.
TEST_F(LocateCursorNamesDbTest, StarsLeftStandingPerOccurrenceNameTheirColumns) {
  const struct {
    const char16_t* Select;
    const char* Owners;
  } Cases[] = {
      {u"SELECT A.*, B.* FROM PN A JOIN PN B ON B.ID = 90 - A.ID", "AABB"},
      {u"SELECT B.*, A.* FROM PN A JOIN PN B ON B.ID = 90 - A.ID", "BBAA"},
      {u"SELECT X.NAME AS XN, B.*, A.* FROM PN A JOIN PN B ON B.ID = 90 - A.ID "
       u"JOIN NB X ON X.BID = A.ID",
       "XBBAA"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Select));
    TDA_Query* Q = NewQuery(C.Select);
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    const Integer Count = Q->Fields()->ColumnCount();
    ASSERT_EQ(Count, static_cast<Integer>(std::string(C.Owners).size()));
    std::vector<std::vector<String>> Rows;
    for (Q->First(); !Q->Eof(); Q->Next()) {
      Rows.emplace_back();
      for (Integer i = 0; i < Count; ++i)
        Rows.back().push_back(Q->Fields()->ColumnAt(i)->GetAsString());
    }
    ASSERT_EQ(Rows.size(), 8u);
    for (Integer i = 0; i < Count; ++i) {
      TDA_Column* Col = Q->Fields()->ColumnAt(i);
      SCOPED_TRACE(std::to_string(i) + ": " + StringToUtf8(Col->FullFieldName()));
      EXPECT_EQ(StringToUtf8(Col->RelAliasName()), std::string(1, C.Owners[i]));
      const String Value = Rows[2][static_cast<std::size_t>(i)];
      std::string Expected;
      for (const auto& R : Rows)
        if (R[static_cast<std::size_t>(i)] == Value) Expected += StringToUtf8(Value) + ",";
      TStringList Where, Params;
      ExtractWhereClause(Col, Value, &Where, &Params, nullptr);
      ASSERT_EQ(Where.Count(), 1);
      const String Literal = Col->IsText() ? u"'" + Value + u"'" : Value;
      const struct {
        const char* Name;
        String Filter;
        bool CaseFree;
      } Filters[] = {{"criteria", u"::SQL::" + Where.Strings(0), false},
                     {"a filter by its full name", Col->FullFieldName() + u" = " + Literal, false},
                     {"the same without case", Col->FullFieldName() + u" = " + Literal, true}};
      for (const auto& F : Filters) {
        SCOPED_TRACE(F.Name);
        Q->Close();
        std::string Found;
        EXPECT_EQ(rowwalks::Raised([&] {
                    Q->SetFiltered(true);
                    Q->SetFilterOptions(F.CaseFree ? TDA_FilterOptions{fopCaseInsensitive}
                                                   : TDA_FilterOptions{});
                    Q->SetFilterInSQLText(F.Filter);
                    Q->Open();
                    for (Q->First(); !Q->Eof(); Q->Next())
                      Found += StringToUtf8(Q->Fields()->ColumnAt(i)->GetAsString()) + ",";
                  }),
                  rowwalks::NoException);
        EXPECT_EQ(Found, Expected);
      }
      Q->Close();
      Q->SetFiltered(false);
      Q->Open();
    }
    delete Q;
    Tr->Rollback();
  }
}

// A column the select list renames to the name of another column of its relation: a name
// qualified by the relation names the relation's column, not the one renamed to its name. The
// key links (given, or defined from the primary key) then hold the key, rows are found by it,
// and an edit writes the row it was made on (keyed by the column renamed to ID, the row whose ID
// is that column's value was written).
TEST_F(LocateCursorNamesDbTest, AQualifiedNameIsNotTakenByAColumnRenamedToIt) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* Keys;  // given; empty: defined from the primary key
  } Cases[] = {
      {"defined from the primary key", u"SELECT NUM AS ID, ID AS K, NAME FROM NI ORDER BY NI.ID", u""},
      {"given, under an alias", u"SELECT X.NUM AS ID, X.ID AS K, X.NAME FROM NI X ORDER BY X.ID",
       u"X.ID"},
      {"given, the renamed column after it",
       u"SELECT X.ID AS K, X.NAME, X.NUM AS ID FROM NI X ORDER BY X.ID", u"X.ID"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    Q->KeyLinks()->SetText(String(C.Keys));
    Q->SetRequestLive(true);
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    TDA_Column* Found = nullptr;
    Q->Fields()->GetByName(C.Keys[0] ? String(C.Keys) : String(u"NI.ID"), Found);
    EXPECT_EQ(Found, Q->FieldByName(u"K"));
    bool Located = false;
    EXPECT_EQ(rowwalks::Raised([&] { Located = Q->Locate(u"NAME", Variant(u"two"), {}); }),
              rowwalks::NoException);
    EXPECT_TRUE(Located);
    EXPECT_EQ(Q->FieldByName(u"K")->GetAsInteger(), 2);
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->First();
                Q->Edit();
                Q->FieldByName(u"NAME")->SetAsString(u"uno");
                Q->Post();
              }),
              rowwalks::NoException);
    Q->Close();
    Q->SetSQLText(u"SELECT ID, NAME FROM NI ORDER BY ID");
    Q->KeyLinks()->SetText(String(u""));
    Q->Open();
    std::string Names;
    for (Q->First(); !Q->Eof(); Q->Next())
      Names += StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
    EXPECT_EQ(Names, "uno,two,three,");
    delete Q;
    Tr->Rollback();
  }
}

// A star over a relation under an alias and a derived table over the same relation: the key
// links name the alias's column. Where the relation is the first source of the FROM clause its
// columns come first behind the star, and the key select and a locate find them as the alias's
// own. Where a derived table comes before it, which run of columns is whose is not known: the
// key links may be refused, but never stand for the derived table's columns.
TEST_F(LocateCursorNamesDbTest, KeyLinksUnderAnAliasBesideADerivedTableOverItsRelation) {
  const struct {
    const char* Name;
    const char16_t* Select;
    bool Known;  // whether the alias's columns are told from the derived table's
    const char16_t* Key = u"B.BID";
  } Cases[] = {
      {"after it",
       u"SELECT * FROM NB B JOIN (SELECT BID, NAME FROM NB) D ON D.BID = 90 - B.BID "
       u"ORDER BY B.BID",
       true},
      {"a common table expression after it",
       u"WITH D AS (SELECT BID, NAME FROM NB) SELECT * FROM NB B JOIN D ON D.BID = 90 - B.BID "
       u"ORDER BY B.BID",
       true},
      {"a quoted lower-case alias, after it",
       u"SELECT * FROM NB \"b\" JOIN (SELECT BID, NAME FROM NB) D ON D.BID = 90 - \"b\".BID "
       u"ORDER BY \"b\".BID",
       true, u"\"b\".BID"},
      {"before it",
       u"SELECT * FROM (SELECT BID, NAME FROM NB) D JOIN NB B ON D.BID = 90 - B.BID "
       u"ORDER BY B.BID",
       false},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->KeyLinks()->SetText(String(C.Key));
      Q->SetFetchWholeRows(Whole);
      std::string Keys, At;
      bool Located = false;
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        for (Q->First(); !Q->Eof(); Q->Next())
          Keys += StringToUtf8(Q->Fields()->ByName(C.Key)->GetAsString()) + ",";
        Q->First();
        Located = Q->Locate(C.Key, Variant(Integer(30)), {});
        const String Name = String(C.Key).substr(0, String(C.Key).size() - 3) + u"NAME";
        At = StringToUtf8(Q->Fields()->ByName(C.Key)->GetAsString()) + "/" +
             StringToUtf8(Q->Fields()->ByName(Name)->GetAsString());
      });
      if (C.Known || Failed == rowwalks::NoException) {
        EXPECT_EQ(Failed, rowwalks::NoException);
        EXPECT_EQ(Keys, "10,20,30,40,50,60,70,80,");
        EXPECT_TRUE(Located);
        EXPECT_EQ(At, "30/t60");
      } else {
        EXPECT_NE(Failed.find("B.BID"), std::string::npos) << Failed;
      }
      delete Q;
      Tr->Rollback();
    }
}

// Computed columns the filter, the locate cursor and search criteria name by their expression: a
// CASE expression, a sub-select and a text literal holding a quote, alone, with arithmetic, and
// beside other columns and functions in one filter; with case and without.
TEST_F(LocateCursorNamesDbTest, AComputedColumnIsNamedByItsWholeExpression) {
  const struct {
    const char16_t* Select;
    const char16_t* Filter;  // with case
    const char* Rows;
    const char16_t* Sent;  // in the statement sent
  } Cases[] = {
      {u"SELECT ID, CASE WHEN ID > 50 THEN 'hi' ELSE 'lo' END AS K FROM NC",
       u"K = 'hi' AND ID < 70", "60,", u"(CASE WHEN ID > 50 THEN 'hi' ELSE 'lo' END = 'hi' AND ID < 70)"},
      {u"SELECT ID, CASE WHEN ID > 50 THEN 1 ELSE 0 END AS K FROM NC", u"K * 2 + ID = 62", "60,",
       u"((CASE WHEN ID > 50 THEN 1 ELSE 0 END) * 2 + ID = 62)"},
      {u"SELECT ID, (SELECT NB.NAME FROM NB WHERE NB.BID = NC.ID) AS BN FROM NC", u"BN = 't20'",
       "70,", u"((SELECT NB.NAME FROM NB WHERE NB.BID = NC.ID) = 't20')"},
      {u"SELECT ID, 'it''s' AS Q FROM NC WHERE ID < 30", u"Q = 'it''s'", "10,20,",
       u"('it''s' = 'it''s')"},
      {u"SELECT ID AS I, NAME AS N, ID FROM NC",
       u"LOWER(N) = 'foxtrot' AND I + 0 = 60 OR UPPER(N) = 'ALPHA' OR N STARTING WITH 'Ho'",
       "20,60,80,",
       u"(LOWER( NAME ) = 'foxtrot' AND ID + 0 = 60 OR UPPER( NAME ) = 'ALPHA' OR NAME STARTING WITH 'Ho')"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Select) + ": " + StringToUtf8(C.Filter));
    TDA_Query* Q = NewQuery(C.Select);
    Q->SetFiltered(true);
    Q->SetFilterInSQLText(C.Filter);
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(Ids(Q), C.Rows);
              }),
              rowwalks::NoException);
    if (Q->Prepared())
      EXPECT_NE(Q->GetPreparedSQL().find(C.Sent), String::npos) << StringToUtf8(Q->GetPreparedSQL());
    delete Q;
    Tr->Rollback();
  }
  // The text columns, found without case and by their beginning, by the locate cursor, by search
  // criteria and by a filter without case.
  const struct {
    const char16_t* Select;
    const char16_t* Column;
    const char16_t* Whole;  // as held
    const char16_t* Upper;  // upper-cased
    const char16_t* Start;
    const char16_t* Filter;  // without case
    Integer Id;
  } Texts[] = {
      {u"SELECT ID, CASE WHEN ID = 60 THEN 'Hi' ELSE 'lo' END AS K FROM NC", u"K", u"Hi", u"HI",
       u"H", u"K = 'hI'", 60},
      {u"SELECT ID, (SELECT NB.NAME FROM NB WHERE NB.BID = NC.ID) AS BN FROM NC", u"BN", u"t20",
       u"T20", u"t2", u"BN = 'T20'", 70},
      {u"SELECT ID, CASE WHEN ID = 20 THEN 'it''s' ELSE 'no' END AS Q FROM NC", u"Q", u"it's",
       u"IT'S", u"it'", u"Q = 'IT''s'", 20},
  };
  for (const auto& T : Texts) {
    SCOPED_TRACE(StringToUtf8(T.Select));
    TDA_Query* Q = NewQuery(T.Select);
    Q->KeyLinks()->SetText(String(u"ID"));
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    const struct {
      const char16_t* Value;
      TDA_LocateOptions Options;
    } Sought[] = {{T.Whole, {}},
                  {T.Upper, {lopCaseInsensitive}},
                  {T.Start, {lopPartialKey}},
                  {T.Upper, {lopCaseInsensitive, lopPartialKey}}};
    auto* Cursor = new TDA_LocateCursor(Q);
    for (const auto& S : Sought) {
      SCOPED_TRACE(StringToUtf8(S.Value));
      Cursor->SetLocateKeyFields(T.Column);
      Cursor->SetLocateKeyValues(Variant(S.Value));
      Cursor->SetLocateOptions(S.Options);
      bool Found = false;
      EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }), rowwalks::NoException);
      EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, T.Id);
      Cursor->Close();
    }
    delete Cursor;
    TStringList Where, Params;
    EXPECT_EQ(rowwalks::Raised([&] {
                ExtractWhereClause(Q->FieldByName(T.Column), T.Whole, &Where, &Params, nullptr);
              }),
              rowwalks::NoException);
    ASSERT_EQ(Where.Count(), 1);
    Q->Close();
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->SetFiltered(true);
                Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
                Q->Open();
                EXPECT_EQ(Ids(Q), std::to_string(T.Id) + ",");
              }),
              rowwalks::NoException);
    Q->Close();
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
                Q->SetFilterInSQLText(T.Filter);
                Q->Open();
                EXPECT_EQ(Ids(Q), std::to_string(T.Id) + ",");
              }),
              rowwalks::NoException);
    delete Q;
    Tr->Rollback();
  }
}

// A star over a selectable procedure stays standing in the select list and holds the place of
// all its columns: the items written after it name the last columns, not the ones at their own
// number (the procedure's NAME was taken for X.NAME, so a lookup of X.NAME found it and P.NAME
// nothing). Each column is named by its own item; where stars over the procedure joined to
// itself stand in another order than FROM gives, no column takes another occurrence's alias.
// Row 60 (Foxtrot) stands beside X = 30 (t60), row 10 beside X = 80 (t10).
TEST_F(LocateCursorNamesDbTest, TheItemsAfterAStandingStarNameTheLastColumns) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char* Names;   // the columns' full field names
    const char* Owners;  // else: the occurrence of each column, named by its alias or by none
  } Cases[] = {
      {"an item after the star", u"SELECT P.*, X.NAME FROM PN P JOIN NB X ON X.BID = 90 - P.ID",
       "P.ID,P.NAME,X.NAME", nullptr},
      {"an item before the star", u"SELECT X.NAME, P.* FROM PN P JOIN NB X ON X.BID = 90 - P.ID",
       "X.NAME,P.ID,P.NAME", nullptr},
      {"items on both sides",
       u"SELECT X.BID, P.*, X.NAME, P.ID + 0 AS K FROM PN P JOIN NB X ON X.BID = 90 - P.ID",
       "X.BID,P.ID,P.NAME,X.NAME,K", nullptr},
      {"a bare star", u"SELECT * FROM PN P JOIN NB X ON X.BID = 90 - P.ID",
       "P.ID,P.NAME,X.BID,X.NAME", nullptr},
      {"stars over the procedure joined to itself, against FROM order",
       u"SELECT B.*, A.* FROM PN A JOIN PN B ON B.ID = 90 - A.ID", nullptr, "BBAA"},
  };
  const struct {
    const char16_t* Column;
    const char16_t* Value;
    Integer Id;  // P.ID of the row found
  } Sought[] = {{u"P.NAME", u"foxtrot", 60}, {u"X.NAME", u"T10", 10}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    std::string Names;
    for (Integer i = 0; i < Q->Fields()->ColumnCount(); ++i) {
      const std::string Full = StringToUtf8(Q->Fields()->ColumnAt(i)->FullFieldName());
      Names += (i ? "," : "") + Full;
      if (C.Owners) {
        const std::string Qualifier = Full.substr(0, Full.find('.'));
        EXPECT_TRUE(Qualifier == std::string(1, C.Owners[i]) || Qualifier == "PN") << i << ": " << Full;
      }
    }
    if (!C.Names) {
      delete Q;
      Tr->Rollback();
      continue;
    }
    EXPECT_EQ(Names, C.Names);
    for (const auto& S : Sought) {
      SCOPED_TRACE(StringToUtf8(S.Column));
      bool Located = false;
      EXPECT_EQ(rowwalks::Raised([&] {
                  Located = Q->Locate(S.Column, Variant(S.Value), {lopCaseInsensitive});
                }),
                rowwalks::NoException);
      EXPECT_TRUE(Located);
      EXPECT_EQ(Located ? Q->FieldByName(u"P.ID")->GetAsInteger() : 0, S.Id);
    }
    delete Q;
    Tr->Rollback();
  }
}

// A relation under an alias in quotes that reads as a plain name ("A" is A): its columns are
// found by their full names, with key links and without, so that key links name them, and the
// locate cursor, the dataset's locate and search criteria find the row showing Foxtrot (60).
TEST_F(LocateCursorNamesDbTest, ARelationsAliasInCapitalsInQuotesNamesItsColumns) {
  const char16_t* Selects[] = {
      u"SELECT \"A\".ID, \"A\".NAME, NB.NAME AS BN FROM NC \"A\" JOIN NB ON NB.BID = \"A\".ID",
      u"SELECT \"A\".*, NB.NAME AS BN FROM NC \"A\" JOIN NB ON NB.BID = \"A\".ID",
      u"SELECT ID, \"A\".NAME FROM NC \"A\"",
  };
  for (const char16_t* Select : Selects)
    for (const bool Keyed : {true, false}) {
      SCOPED_TRACE(StringToUtf8(Select) + (Keyed ? ", key links ID" : ", no key links"));
      TDA_Query* Q = NewQuery(Select);
      if (Keyed) Q->KeyLinks()->SetText(String(u"ID"));
      const std::string Opened = rowwalks::Raised([&] { Q->Open(); });
      EXPECT_EQ(Opened, rowwalks::NoException);
      if (Opened != rowwalks::NoException) {
        delete Q;
        Tr->Rollback();
        continue;
      }
      auto* Cursor = new TDA_LocateCursor(Q);
      const struct {
        const char16_t* Value;
        TDA_LocateOptions Options;
      } Sought[] = {{u"Foxtrot", {}}, {u"FOXTROT", {lopCaseInsensitive}}};
      for (const auto& S : Sought) {
        Cursor->SetLocateKeyFields(u"NAME");
        Cursor->SetLocateKeyValues(Variant(S.Value));
        Cursor->SetLocateOptions(S.Options);
        bool Found = false;
        EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }),
                  rowwalks::NoException);
        EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, 60);
        Cursor->Close();
      }
      delete Cursor;
      Q->First();
      bool Located = false;
      EXPECT_EQ(rowwalks::Raised([&] {
                  Located = Q->Locate(u"NAME", Variant(u"FOXTROT"), {lopCaseInsensitive});
                }),
                rowwalks::NoException);
      EXPECT_EQ(Located ? Q->FieldByName(u"ID")->GetAsInteger() : 0, 60);
      TStringList Where, Params;
      EXPECT_EQ(rowwalks::Raised([&] {
                  ExtractWhereClause(Q->FieldByName(u"NAME"), u"Foxtrot", &Where, &Params,
                                     nullptr);
                }),
                rowwalks::NoException);
      ASSERT_EQ(Where.Count(), 1);
      Q->Close();
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->SetFiltered(true);
                  Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
                  Q->Open();
                  EXPECT_EQ(Ids(Q), "60,");
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

}  // namespace
