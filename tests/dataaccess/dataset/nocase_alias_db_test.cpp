// A column compared without case (NOCASE without an expression) whose select item gives it
// another name than its own: an alias, a relation's alias, a computed value. The server takes
// neither a select-list alias nor a made-up name inside a condition, so every statement that
// compares the column upper-cased (a locate asked of the server, search criteria, a filter
// without case, the cursors reading a window from where it is asked) must name the column as the
// server knows it, and order it as the dataset's own ORDER BY does. The same column compared
// with case goes through the same statements, and a dataset without key links reads whole rows.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_LocateCursor.h"
#include "DA_Query.h"
#include "DA_SearchCriteria.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

// By the names upper-cased: Alpha, Bravo, charlie, delta, echo, Foxtrot, golf, Hotel.
const std::string WithoutCase = "20,40,30,10,50,60,70,80,";

class NoCaseAliasDbTest : public testsupport::QueryDbTest {
protected:
  // Names in mixed case: ordered as held (capitals first) they stand otherwise than upper-cased.
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE NC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                    "CREATE TABLE NB (BID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(20), N VARCHAR(20));"
                    "INSERT INTO NB VALUES (1, 'x', 'x');";
    // Titles for the rows of NC, running the other way: ordered by title (or by N), 80 comes
    // first.
    for (int i = 1; i <= 8; ++i)
      S += "INSERT INTO NB VALUES (" + std::to_string(i * 10) + ", 't" +
           std::to_string(90 - i * 10) + "', 't" + std::to_string(90 - i * 10) + "');";
    const char* Names[] = {"delta", "Alpha", "charlie", "Bravo", "echo", "Foxtrot", "golf",
                           "Hotel"};
    for (int i = 0; i < 8; ++i)
      S += "INSERT INTO NC VALUES (" + std::to_string((i + 1) * 10) + ", '" + Names[i] + "');";
    // The same names beside an upper-cased copy kept by the program.
    S += "CREATE TABLE NS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
         "NAME_UP VARCHAR(20));"
         "INSERT INTO NS SELECT ID, NAME, UPPER(NAME) FROM NC;"
         // The same names in a table without a primary key: keyed by the rows' DB_KEY.
         "CREATE TABLE NK (ID INTEGER, NAME VARCHAR(20));"
         "INSERT INTO NK SELECT ID, NAME FROM NC;";
    CreateDatabase({.Script = S});
  }
  static std::string Id(TDA_Dataset* D) {
    if (D->Eof() && D->Bof()) return "none";
    if (D->Eof()) return "eof";
    if (D->Bof()) return "bof";
    return std::to_string(D->FieldByName(u"ID")->GetAsInteger());
  }
  // The IDs from the first row to the end ("20,40,").
  static std::string Down(TDA_Dataset* D) {
    std::string Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids += Id(D) + ",";
    return Ids;
  }
  // The IDs from the last row up to the first, in list order.
  static std::string Up(TDA_Dataset* D) {
    std::string Ids;
    for (D->Last(); !D->Bof(); D->Prior()) Ids = Id(D) + "," + Ids;
    return Ids;
  }
  // Select keyed by ID under Attributes, read from where it is asked in the order of the column
  // NAME as Order names it.
  TDA_Query* NewOrderedByName(const char16_t* Select, bool Whole, const char16_t* Attributes,
                              const char16_t* Order) {
    TDA_Query* Q = NewQuery(Select);
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetFetchWholeRows(Whole);
    Q->ColumnAttributes()->SetText(Attributes);
    Q->OrderingItems()->SetText(String(u"By=") + Order);
    Q->OrderingLinks()->SetText(u"NAME=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
    Q->SetOrderingLinkName(u"NAME");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // That query's rows come without case read both ways from the top and both ways from the row a
  // window opened at 'c' stands on.
  void ExpectOrderedWithoutCase(const char16_t* Select, bool Whole, const char16_t* Attributes,
                                const char16_t* Order) {
    TDA_Query* Q = NewOrderedByName(Select, Whole, Attributes, Order);
    const std::string Failed = rowwalks::Raised([&] {
      Q->Open();
      EXPECT_EQ(Down(Q), WithoutCase);
      EXPECT_EQ(Up(Q), WithoutCase);
      Q->First();
      Q->SetOrderingRefineStr(u"'c'");
      Q->Next();
      EXPECT_EQ(Id(Q), "30");
      EXPECT_EQ(Down(Q), WithoutCase);
      EXPECT_EQ(Up(Q), WithoutCase);
    });
    EXPECT_EQ(Failed, rowwalks::NoException);
    delete Q;
    Tr->Rollback();
  }
};

// The ways a select list gives the column N another name than NAME.
const struct {
  const char* Name;
  const char16_t* Select;
} Selects[] = {
    {"an alias", u"SELECT ID, NAME AS N FROM NC"},
    {"an alias without AS", u"SELECT ID, NAME N FROM NC"},
    {"an alias of a column of an aliased relation", u"SELECT Q.ID, Q.NAME AS N FROM NC Q"},
    {"an alias of an unqualified column of an aliased relation", u"SELECT ID, NAME AS N FROM NC Q"},
    {"one relation joined twice, the alias on the second",
     u"SELECT A.ID, B.NAME AS N, A.NAME AS M FROM NC A JOIN NC B ON B.ID = A.ID"},
    {"a computed column", u"SELECT ID, NAME || '' AS N FROM NC"},
    {"an alias that is a column of another relation of the join",
     u"SELECT NC.ID, NC.NAME AS N FROM NC JOIN NB ON NB.BID = NC.ID"},
    {"an alias of an unqualified column that is a column of another relation of the join",
     u"SELECT ID, NAME AS N FROM NC JOIN NB ON NB.BID = NC.ID"},
    // Its WHERE is the outer one, where N names the derived table's column.
    {"a column of a derived table", u"SELECT ID, N FROM (SELECT ID, NAME AS N FROM NC) D"},
};

// Each comparison the server is asked for finds its row whatever the case of the value given.
TEST_F(NoCaseAliasDbTest, ServerComparisonsNameTheColumnAsTheServerKnowsIt) {
  for (const auto& C : Selects) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->ColumnAttributes()->SetText(u"N=NOCASE");
    ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    // A locate of a row the buffer may not hold yet: the locate cursor asks the server, the
    // column's case set aside by the attribute alone, whole and as a beginning.
    {
      auto* Cursor = new TDA_LocateCursor(Q);
      const struct {
        const char16_t* Value;
        TDA_LocateOptions Options;
        Integer Id;
      } Sought[] = {{u"ALPHA", {}, 20}, {u"cHa", {lopPartialKey}, 30}, {u"alphas", {}, 0}};
      for (const auto& S : Sought) {
        SCOPED_TRACE(StringToUtf8(S.Value));
        Cursor->SetLocateKeyFields(u"N");
        Cursor->SetLocateKeyValues(Variant(S.Value));
        Cursor->SetLocateOptions(S.Options);
        bool Found = false;
        EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }),
                  rowwalks::NoException);
        EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, S.Id);
        Cursor->Close();
      }
      delete Cursor;
    }
    // Search criteria typed for the column, sent to the server as they are made.
    TStringList Where, Params;
    ExtractWhereClause(Q->FieldByName(u"N"), u"bravo", &Where, &Params, nullptr);
    ASSERT_EQ(Where.Count(), 1);
    // The filter texts are set on the closed query: its next open takes them.
    Q->Close();
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->SetFiltered(true);
                Q->SetFilterInSQLText(u"::SQL::" + Where.Strings(0));
                Q->Open();
                EXPECT_EQ(Down(Q), "40,");
              }),
              rowwalks::NoException);
    // A filter compared without case.
    Q->Close();
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
                Q->SetFilterInSQLText(u"N = 'DELTA' OR N = 'golf'");
                Q->Open();
                EXPECT_EQ(Down(Q), "10,70,");
              }),
              rowwalks::NoException);
    delete Q;
    Tr->Rollback();
  }
}

// By the names as held: capitals first.
const std::string WithCase = "20,40,60,80,30,10,50,70,";

// Ordered by the column, by its name or by its place, a query reading from where it is asked
// gives the rows in one order: its ORDER BY, the cursors reading past the window and the window
// opened at a value all take the names upper-cased (or all as held, the column compared with
// case). Read by whole rows and by keys.
TEST_F(NoCaseAliasDbTest, AWindowOrderedByTheColumnAgreesWithTheWholeOrder) {
  for (const auto& C : Selects)
    for (const char16_t* Order : {u"N", u"2"})
      for (const bool Whole : {true, false})
        for (const bool NoCase : {true, false}) {
          SCOPED_TRACE(std::string(C.Name) + ", by " + StringToUtf8(Order) +
                       (Whole ? ", whole rows" : ", keys") + (NoCase ? "" : ", with case"));
          const std::string& WholeOrder = NoCase ? WithoutCase : WithCase;
          TDA_Query* Q = NewQuery(C.Select);
          Q->KeyLinks()->SetText(String(u"ID"));
          Q->SetFetchWholeRows(Whole);
          if (NoCase) Q->ColumnAttributes()->SetText(u"N=NOCASE");
          Q->OrderingItems()->SetText(String(u"By=") + Order);
          Q->OrderingLinks()->SetText(u"N=1");
          Q->OrderingLinks()->SetLinkParamIsSet(u"N", u"POS", true);
          Q->SetOrderingLinkName(u"N");
          Q->SetOrderingItemNo(1);
          const std::string Failed = rowwalks::Raised([&] {
            Q->Open();
            EXPECT_EQ(Down(Q), WholeOrder);
            EXPECT_EQ(Up(Q), WholeOrder);
            // A window opened at a value given in small letters stands on the first row at or
            // past it ("charlie", either way), and reads on in the same order both ways.
            Q->First();
            Q->Next();
            const auto Mark = Q->GetBookmark();
            Q->SetOrderingRefineStr(u"'c'");
            Q->Next();
            EXPECT_EQ(Id(Q), "30");
            EXPECT_EQ(Down(Q), WholeOrder);
            EXPECT_EQ(Up(Q), WholeOrder);
            Q->SetBookmark(Mark);
            EXPECT_EQ(Id(Q), "40");
          });
          EXPECT_EQ(Failed, rowwalks::NoException);
          delete Q;
          Tr->Rollback();
        }
}

// Without key links there is no key to read a row by: the dataset finds a row it has not
// fetched yet by fetching on, and a locate cursor asked directly reads the dataset's own select
// list. Over a join and over a derived table, the column compared with case or without.
TEST_F(NoCaseAliasDbTest, ALocateWithoutKeyLinksFindsRowsNotYetFetched) {
  const struct {
    const char* Name;
    const char16_t* Select;
  } Over[] = {
      {"a join", u"SELECT A.ID, B.NAME AS N FROM NC A JOIN NC B ON B.ID = A.ID ORDER BY A.ID"},
      {"a derived table", u"SELECT ID, N FROM (SELECT ID, NAME AS N FROM NC) D ORDER BY ID"},
      {"a derived table read whole", u"SELECT * FROM (SELECT ID, NAME AS N FROM NC) D ORDER BY ID"},
  };
  const struct {
    const char16_t* Value;
    TDA_LocateOptions Options;
    Integer CaseFree, Cased;  // the row found without case, and with it (0: none)
  } Sought[] = {{u"golf", {}, 70, 70},
                {u"HOTEL", {}, 80, 0},
                {u"hot", {lopPartialKey}, 80, 0},
                {u"Hot", {lopPartialKey}, 80, 80},
                {u"hotels", {}, 0, 0}};
  for (const auto& O : Over)
    for (const bool NoCase : {true, false}) {
      SCOPED_TRACE(std::string(O.Name) + (NoCase ? "" : ", with case"));
      for (const auto& S : Sought) {
        SCOPED_TRACE(StringToUtf8(S.Value));
        const Integer Expected = NoCase ? S.CaseFree : S.Cased;
        TDA_Query* Q = NewQuery(O.Select);
        if (NoCase) Q->ColumnAttributes()->SetText(u"N=NOCASE");
        ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
        // The locate cursor, asked directly.
        auto* Cursor = new TDA_LocateCursor(Q);
        Cursor->SetLocateKeyFields(u"N");
        Cursor->SetLocateKeyValues(Variant(S.Value));
        Cursor->SetLocateOptions(S.Options);
        bool Found = false;
        EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }),
                  rowwalks::NoException);
        EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, Expected);
        delete Cursor;
        // The dataset, from its first row.
        bool Located = false;
        EXPECT_EQ(rowwalks::Raised([&] { Located = Q->Locate(u"N", Variant(S.Value), S.Options); }),
                  rowwalks::NoException);
        EXPECT_EQ(Located ? Q->FieldByName(u"ID")->GetAsInteger() : 0, Expected);
        delete Q;
        Tr->Rollback();
      }
    }
}

// A derived table's column that keeps its own name is described as its base table's column
// (NC.NAME), which the outer statement does not know: compared without case it is named by the
// derived table's name for it, in a window read from where it is asked and in a locate.
TEST_F(NoCaseAliasDbTest, ADerivedTablesColumnUnderItsOwnNameIsComparedWithoutCase) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = NewOrderedByName(u"SELECT ID, NAME FROM (SELECT ID, NAME FROM NC) D", Whole,
                                    u"NAME=NOCASE", u"NAME");
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(Down(Q), WithoutCase);
                EXPECT_EQ(Up(Q), WithoutCase);
                Q->First();
                Q->Next();
                Q->SetOrderingRefineStr(u"'c'");
                Q->Next();
                EXPECT_EQ(Id(Q), "30");
                EXPECT_EQ(Down(Q), WithoutCase);
                EXPECT_EQ(Up(Q), WithoutCase);
              }),
              rowwalks::NoException);
    auto* Cursor = new TDA_LocateCursor(Q);
    Cursor->SetLocateKeyFields(u"NAME");
    Cursor->SetLocateKeyValues(Variant(u"HOTEL"));
    bool Found = false;
    EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }), rowwalks::NoException);
    EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, 80);
    delete Cursor;
    delete Q;
    Tr->Rollback();
  }
}

// A column the select list names by its own name, compared without case by an attribute under
// that name, and ordered by its place or by its name as the select list writes it: the ORDER BY,
// the cursors reading past the window and the comparisons opening a window all take the names
// upper-cased, so the rows come in one order read from the top and from where asked.
TEST_F(NoCaseAliasDbTest, AColumnUnderItsOwnNameOrderedByPlaceOrAsWritten) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* Order;
    const char16_t* Attributes;
  } Cases[] = {
      {"a place, the item qualified by the relation's alias",
       u"SELECT Q.ID, Q.NAME FROM NC Q", u"2", u"NAME=NOCASE"},
      {"a place, the item qualified by the relation", u"SELECT NC.ID, NC.NAME FROM NC", u"2",
       u"NAME=NOCASE"},
      {"a place, the attribute under the qualified name", u"SELECT ID, NAME FROM NC", u"2",
       u"NC.NAME=NOCASE"},
      {"a place in a star select", u"SELECT * FROM NC", u"2", u"NAME=NOCASE"},
      {"a place after a relation's star and an alias",
       u"SELECT NC.*, ID AS K FROM NC", u"2", u"NAME=NOCASE"},
      {"a place in a select of the first rows", u"SELECT FIRST 20 ID, NAME FROM NC", u"2",
       u"NAME=NOCASE"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      ExpectOrderedWithoutCase(C.Select, Whole, C.Attributes, C.Order);
    }
}

// A column compared without case ordered by its place in a UNION, whose ORDER BY the server
// takes only as places of the select list, and in a DISTINCT select: the query opens and gives
// every row once.
TEST_F(NoCaseAliasDbTest, AUnionOrADistinctSelectOrderedByTheColumnOpens) {
  const struct {
    const char* Name;
    const char16_t* Sql;
    Integer Rows;
  } Cases[] = {
      {"a union", u"SELECT ID, NAME FROM NC UNION ALL SELECT BID, TITLE FROM NB ORDER BY 2", 17},
      {"a distinct select", u"SELECT DISTINCT ID, NAME FROM NC ORDER BY 2", 8},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Sql);
    Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
    Integer Rows = -1;
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                Rows = 0;
                for (Q->First(); !Q->Eof(); Q->Next()) ++Rows;
              }),
              rowwalks::NoException);
    EXPECT_EQ(Rows, C.Rows);
    delete Q;
    Tr->Rollback();
  }
}

// A star over a join, ordered by a place: the place is the column the server puts there,
// whichever relation the program names as the one its rows are written to, and whatever column
// of that relation is compared without case.
TEST_F(NoCaseAliasDbTest, APlaceInAStarSelectOfAJoinIsTheColumnThere) {
  for (const char16_t* KeyRelation : {u"NC", u"NB", u""}) {
    SCOPED_TRACE(StringToUtf8(KeyRelation));
    TDA_Query* Q = NewQuery(u"SELECT * FROM NB JOIN NC ON NC.ID = NB.BID ORDER BY 2");
    Q->SetKeyRelation(KeyRelation);
    Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(Down(Q), "80,70,60,50,40,30,20,10,");
              }),
              rowwalks::NoException);
    delete Q;
    Tr->Rollback();
  }
}

// A column compared without case through an expression the attribute gives (a copy of its text
// kept upper-cased, or the mark that stands for the column upper-cased): ordered by the column,
// by name or by place, the rows come in that expression's order read from the top and from where
// asked, and a window opened at a value in small letters stands on that value's row.
TEST_F(NoCaseAliasDbTest, AColumnComparedThroughAnExpressionIsOrderedByIt) {
  for (const char16_t* Attributes : {u"NAME=NOCASE=NAME_UP", u"NAME=NOCASE=%UCFN%"})
    for (const char16_t* Order : {u"NAME", u"2"})
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(StringToUtf8(Attributes) + ", by " + StringToUtf8(Order) +
                     (Whole ? ", whole rows" : ", keys"));
        ExpectOrderedWithoutCase(u"SELECT ID, NAME, NAME_UP FROM NS", Whole, Attributes, Order);
      }
}

// A computed column whose item holds a parameter, compared without case: the locate asked of
// the server, a filter without case and a window read from where it is asked take the item with
// the dataset's value for its parameter.
TEST_F(NoCaseAliasDbTest, AComputedColumnWithAParameterIsComparedWithItsValue) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME || CAST(:SUFFIX AS VARCHAR(5)) AS N FROM NC");
  Q->KeyLinks()->SetText(String(u"ID"));
  Q->ColumnAttributes()->SetText(u"N=NOCASE");
  Q->OrderingItems()->SetText(String(u"By=N"));
  Q->OrderingLinks()->SetText(u"N=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"N", u"POS", true);
  Q->SetOrderingLinkName(u"N");
  Q->SetOrderingItemNo(1);
  Q->ParamByName(u"SUFFIX")->SetAsString(u"x");
  EXPECT_EQ(rowwalks::Raised([&] {
              Q->Open();
              EXPECT_EQ(Down(Q), WithoutCase);
              EXPECT_EQ(Up(Q), WithoutCase);
              Q->First();
              Q->SetOrderingRefineStr(u"'ch'");
              Q->Next();
              EXPECT_EQ(Id(Q), "30");
              EXPECT_EQ(Up(Q), WithoutCase);
            }),
            rowwalks::NoException);
  auto* Cursor = new TDA_LocateCursor(Q);
  Cursor->SetLocateKeyFields(u"N");
  Cursor->SetLocateKeyValues(Variant(u"BRAVOX"));
  bool Found = false;
  EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }), rowwalks::NoException);
  EXPECT_EQ(Found ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0, 40);
  Cursor->Close();
  delete Cursor;
  Q->Close();
  EXPECT_EQ(rowwalks::Raised([&] {
              Q->SetFiltered(true);
              Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
              Q->SetFilterInSQLText(u"N = 'DELTAX' OR N = 'golfx'");
              Q->Open();
              EXPECT_EQ(Down(Q), "10,70,");
            }),
            rowwalks::NoException);
  delete Q;
  Tr->Rollback();
}

// Plain columns of a join under their own names, one relation joined twice so that its two
// NAME columns are told apart by the dataset: a locate asked of the server and a filter without
// case compare each column of its own relation.
TEST_F(NoCaseAliasDbTest, PlainColumnsOfAJoinAreComparedAsTheirRelationsColumns) {
  TDA_Query* Q = NewQuery(
      u"SELECT A.ID, A.NAME, B.NAME, T.TITLE FROM NC A JOIN NC B ON B.ID = 90 - A.ID "
      u"JOIN NB T ON T.BID = A.ID");
  Q->KeyLinks()->SetText(String(u"A.ID"));
  Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
  ASSERT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
  const String First = Q->Fields()->ColumnAt(1)->FullFieldName();
  const String Second = Q->Fields()->ColumnAt(2)->FullFieldName();
  ASSERT_NE(Second, First);
  // Row 30 is charlie beside its mirror 60 (Foxtrot) and title t60.
  const struct {
    String Field;
    const char16_t* Value;
    Integer Id;
  } Sought[] = {{First, u"CHARLIE", 30}, {Second, u"foxtrot", 30}, {u"TITLE", u"t60", 30},
                {Second, u"CHARLIE", 60}};
  auto* Cursor = new TDA_LocateCursor(Q);
  for (const auto& S : Sought) {
    SCOPED_TRACE(StringToUtf8(S.Field + u" " + S.Value));
    Cursor->SetLocateKeyFields(S.Field);
    Cursor->SetLocateKeyValues(Variant(S.Value));
    Cursor->SetLocateOptions(TDA_LocateOptions{lopCaseInsensitive});
    bool Found = false;
    EXPECT_EQ(rowwalks::Raised([&] { Found = Cursor->GetFirstMatch(); }), rowwalks::NoException);
    EXPECT_EQ(Found ? Cursor->Fields()->ColumnAt(0)->GetAsInteger() : 0, S.Id);
    Cursor->Close();
  }
  delete Cursor;
  Q->Close();
  EXPECT_EQ(rowwalks::Raised([&] {
              Q->SetFiltered(true);
              Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
              Q->SetFilterInSQLText(First + u" = 'DELTA' OR " + Second + u" = 'delta'");
              Q->Open();
              EXPECT_EQ(Down(Q), "10,80,");
            }),
            rowwalks::NoException);
  delete Q;
  Tr->Rollback();
}

// A select whose key columns are not the leading ones of its list, read from where asked: the
// rows the cursors reading past the window bring are keyed as the dataset's own, in whole rows
// and in key mode, for a key of one column, for one of two in another order than selected, and
// for the DB_KEY a table without a primary key is given (added after the listed columns).
TEST_F(NoCaseAliasDbTest, AJoinKeyedByALaterColumnReadsFromWhereAsked) {
  const char16_t* Join = u"SELECT NB.BID, NB.TITLE, NC.ID, NC.NAME FROM NB JOIN NC ON NC.ID = NB.BID";
  const struct {
    const char16_t* Select;
    const char16_t* Key;
  } Keys[] = {{Join, u"NC.ID"},
              {Join, u"NC.ID\r\nNB.BID"},
              {Join, u"NC.NAME\r\nNB.BID"},
              {u"SELECT ID, NAME FROM NK", u""}};
  for (const bool WholeRows : {true, false})
    for (const auto& K : Keys) {
      SCOPED_TRACE((WholeRows ? "whole rows, key " : "key mode, key ") + StringToUtf8(K.Key));
      TDA_Query* Q = NewQuery(K.Select);
      Q->SetFetchWholeRows(WholeRows);
      Q->KeyLinks()->SetText(String(K.Key));
      Q->OrderingItems()->SetText(String(u"By=NAME"));
      Q->OrderingLinks()->SetText(u"NAME=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
      Q->SetOrderingLinkName(u"NAME");
      Q->SetOrderingItemNo(1);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  EXPECT_EQ(Down(Q), "20,40,60,80,30,10,50,70,");
                  EXPECT_EQ(Up(Q), "20,40,60,80,30,10,50,70,");
                  // A window opened where asked: the rows before it come from the cursors
                  // reading backwards, each once.
                  Q->First();
                  Q->SetOrderingRefineStr(u"'charlie'");
                  Q->Next();
                  EXPECT_EQ(Id(Q), "30");
                  EXPECT_FALSE(Q->GetBufferHasBof());
                  EXPECT_EQ(Up(Q), "20,40,60,80,30,10,50,70,");
                  EXPECT_EQ(Down(Q), "20,40,60,80,30,10,50,70,");
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// Every text column compared without case by the connection's default: ordered by a column, by
// name or by place, the rows come upper-cased read from the top and from where asked.
TEST_F(NoCaseAliasDbTest, AColumnWithoutCaseByTheConnectionsDefaultReadsInOneOrder) {
  for (const char16_t* Order : {u"NAME", u"2"}) {
    SCOPED_TRACE(StringToUtf8(Order));
    Db->SetDefaultNoCase(true);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NC");
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->OrderingItems()->SetText(String(u"By=") + Order);
    Q->OrderingLinks()->SetText(u"NAME=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
    Q->SetOrderingLinkName(u"NAME");
    Q->SetOrderingItemNo(1);
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(Down(Q), WithoutCase);
                EXPECT_EQ(Up(Q), WithoutCase);
                Q->First();
                Q->SetOrderingRefineStr(u"'c'");
                Q->Next();
                EXPECT_EQ(Id(Q), "30");
                EXPECT_EQ(Up(Q), WithoutCase);
              }),
              rowwalks::NoException);
    delete Q;
    Db->SetDefaultNoCase(false);
    Tr->Rollback();
  }
}

// Under the connection's default the columns decide: a text column is read upper-cased in key
// mode and in whole rows, one that YESCASE takes out as held, and a number as a number (never
// upper-cased into text), also where the order moves to the text column on an open query.
TEST_F(NoCaseAliasDbTest, TheConnectionsDefaultOrdersAsEachColumnCompares) {
  const std::string WithCase = "20,40,60,80,30,10,50,70,";
  const struct {
    const char* Name;
    bool Whole;
    const char16_t* Attributes;
    const std::string& Order;
  } Cases[] = {{"key mode", false, u"", WithoutCase},
               {"whole rows", true, u"", WithoutCase},
               {"YESCASE, key mode", false, u"NAME=YESCASE", WithCase},
               {"YESCASE, whole rows", true, u"NAME=YESCASE", WithCase}};
  for (const bool FromId : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (FromId ? ", moved from ID" : ""));
      Db->SetDefaultNoCase(true);
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NC");
      Q->KeyLinks()->SetText(String(u"ID"));
      Q->SetFetchWholeRows(C.Whole);
      Q->ColumnAttributes()->SetText(C.Attributes);
      Q->OrderingItems()->SetText(String(u"ById=ID\r\nByName=NAME"));
      Q->OrderingLinks()->SetText(u"ID=1\r\nNAME=2");
      Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
      Q->SetOrderingItemNo(FromId ? 1 : 2);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  if (FromId) {
                    EXPECT_EQ(Down(Q), "10,20,30,40,50,60,70,80,");
                    EXPECT_EQ(StringToUtf8(Q->ServerSQL()).find("UPPER"), std::string::npos)
                        << StringToUtf8(Q->ServerSQL());
                    Q->SetOrderingItemNo(2);
                  }
                  EXPECT_EQ(Down(Q), C.Order);
                  EXPECT_EQ(Up(Q), C.Order);
                  Q->First();
                  Q->SetOrderingRefineStr(u"'c'");
                  Q->Next();
                  EXPECT_EQ(Id(Q), "30");
                  EXPECT_EQ(Up(Q), C.Order);
                  EXPECT_EQ(Down(Q), C.Order);
                }),
                rowwalks::NoException);
      delete Q;
      Db->SetDefaultNoCase(false);
      Tr->Rollback();
    }
}

// A star over a join, ordered by the place where the server puts a column compared without case
// (by its attribute or by the connection's default): the order, the cursors reading past the
// window and the window opened at a value all take that column upper-cased.
TEST_F(NoCaseAliasDbTest, APlaceInAStarSelectOfAJoinIsReadFromWhereAskedAsItsColumnCompares) {
  for (const bool ByDefault : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(ByDefault ? "the connection's default" : "the attribute") +
                   (Whole ? ", whole rows" : ", keys"));
      Db->SetDefaultNoCase(ByDefault);
      ExpectOrderedWithoutCase(u"SELECT * FROM NC JOIN NB ON NB.BID = NC.ID", Whole,
                               ByDefault ? u"" : u"NAME=NOCASE", u"2");
      Db->SetDefaultNoCase(false);
    }
}

// Under the connection's default the ORDER BY of a text column is made again once the columns
// are described: the prepare and its handlers are still one, heard once each, before and after,
// on the first open and on the next ones.
TEST_F(NoCaseAliasDbTest, AnOrderMadeAgainByTheColumnsIsOnePrepare) {
  for (const bool ByDefault : {false, true}) {
    SCOPED_TRACE(ByDefault ? "the connection's default" : "with case");
    Db->SetDefaultNoCase(ByDefault);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NC ORDER BY NAME");
    Q->KeyLinks()->SetText(String(u"ID"));
    int Before = 0, After = 0;
    Q->SetBeforePrepare([&](TObject*) { ++Before; });
    Q->SetAfterPrepare([&](TObject*) { ++After; });
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(Down(Q), ByDefault ? WithoutCase : WithCase);
                Q->Close();
                Q->Open();
                EXPECT_EQ(Down(Q), ByDefault ? WithoutCase : WithCase);
              }),
              rowwalks::NoException);
    EXPECT_EQ(Before, 1);
    EXPECT_EQ(After, 1);
    delete Q;
    Db->SetDefaultNoCase(false);
    Tr->Rollback();
  }
}

}  // namespace
