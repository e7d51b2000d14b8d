// A buffered query over a join that names one column of a relation joined twice, ordered by that
// column's bare name: the server takes the name for the select item that bears it, also where
// the query reads its keys first (its own cursor then selects the key columns alone, where the
// bare name would stand for two columns) and where it is read from a window past its rows. And
// a window ordered by a relation's column that the select list does not show, where a computed
// item of the list bears the column's name: it compares no rows by the item's values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

// RL: rows 1 to 6, NAME 'n1'..'n6', I the row's ID times ten. Joined with itself by
// B.ID = 7 - A.ID, B's NAME runs the other way round from A's: ordered by B.NAME downwards the
// rows come by A.ID upwards, by A.NAME downwards by A.ID downwards.
class KeySelectJoinOrderDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE RL (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, NAME VARCHAR(10));";
    for (int i = 1; i <= 6; ++i)
      S += "INSERT INTO RL VALUES (" + std::to_string(i) + ", " + std::to_string(10 * i) + ", 'n" +
           std::to_string(i) + "');";
    // RS: the rows of RL with their names the other way round ('n6' for row 1): ordered by I
    // the rows run up, by NAME down.
    S += "CREATE TABLE RS (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, NAME VARCHAR(10));"
         "INSERT INTO RS SELECT ID, I, 'n' || (7 - ID) FROM RL;";
    // RN: I NULL in row 1 (first in its ascending order), NAME never NULL.
    S += "CREATE TABLE RN (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, NAME VARCHAR(10) NOT NULL);"
         "INSERT INTO RN SELECT ID, NULLIF(I, 10), NAME FROM RL;";
    // The same rows under quoted lower-case names.
    S += "CREATE TABLE QL (\"id\" INTEGER NOT NULL PRIMARY KEY, \"name\" VARCHAR(10));"
         "INSERT INTO QL SELECT ID, NAME FROM RL;";
    // RG: 40 rows, NAME in pairs ('g01' for rows 1 and 2, 'g02' for 3 and 4, up to 'g20').
    S += "CREATE TABLE RG (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, NAME VARCHAR(10));";
    for (int i = 1; i <= 40; ++i) {
      const int G = (i + 1) / 2;
      S += "INSERT INTO RG VALUES (" + std::to_string(i) + ", " + std::to_string(10 * i) + ", 'g" +
           (G < 10 ? "0" : "") + std::to_string(G) + "');";
    }
    // RT: I a number whose text sorts otherwise (5 and 10: '10' before '5'), NAME running the
    // other way: ordered by I the rows run up, by I's text 2,4,3,1, by NAME down.
    S += "CREATE TABLE RT (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, NAME VARCHAR(10));"
         "INSERT INTO RT VALUES (1, 5, 'd');"
         "INSERT INTO RT VALUES (2, 10, 'c');"
         "INSERT INTO RT VALUES (3, 40, 'b');"
         "INSERT INTO RT VALUES (4, 100, 'a');";
    CreateDatabase({.Script = S});
  }
  // The IDs from the first row down to the last.
  static std::string Down(TDA_Dataset* D) {
    std::string Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids += rowwalks::Where(D) + ",";
    return Ids;
  }
  // The IDs from the last row up to the first, in list order.
  static std::string Up(TDA_Dataset* D) {
    std::string Ids;
    for (D->Last(); !D->Bof(); D->Prior()) Ids = rowwalks::Where(D) + "," + Ids;
    return Ids;
  }
};

const char16_t* const Join = u"FROM RL A JOIN RL B ON B.ID = 7 - A.ID";

}  // namespace

// The ORDER BY's bare NAME is the select item B.NAME (A.NAME is selected as BN); a bare ID the
// item A.ID. Read by keys, the query opens and lists the rows as read whole: by the ORDER BY of
// its text, by an ordering item, and after the ordering item changed on the open query.
TEST_F(KeySelectJoinOrderDbTest, ABareOrderNameIsTheSelectItemOfThatNameAlsoWhenReadingKeys) {
  const String Select = u"SELECT A.ID, A.NAME AS BN, B.NAME ";
  struct Case {
    String Sql;
    const char16_t* Item;  // an ordering item instead of the text's ORDER BY (nullptr: none)
    const char* Rows;
  } Cases[] = {
      {Select + Join + u" ORDER BY NAME DESC", nullptr, "1,2,3,4,5,6,"},
      {Select + Join + u" ORDER BY NAME", nullptr, "6,5,4,3,2,1,"},
      {Select + Join + u" ORDER BY NAME DESC, ID", nullptr, "1,2,3,4,5,6,"},
      {u"SELECT A.ID, B.NAME " + String(Join) + u" ORDER BY NAME DESC", nullptr, "1,2,3,4,5,6,"},
      {u"SELECT A.ID, B.NAME " + String(Join) + u" ORDER BY ID DESC", nullptr, "6,5,4,3,2,1,"},
      {u"SELECT A.ID, B.NAME, A.I " + String(Join) + u" ORDER BY I DESC", nullptr,
       "6,5,4,3,2,1,"},
      {Select + Join, u"NAME DESC", "1,2,3,4,5,6,"},
      {Select + Join, u"NAME DESC, ID", "1,2,3,4,5,6,"},
      // Not a join: the bare name stays as written.
      {u"SELECT ID, NAME FROM RL ORDER BY NAME DESC", nullptr, "6,5,4,3,2,1,"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + (C.Item ? " by " + StringToUtf8(C.Item) : "") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(C.Sql.find(u"RL A") != String::npos ? u"A.ID" : u"RL.ID");
      Q->SetFetchWholeRows(Whole);
      if (C.Item) {
        Q->OrderingItems()->SetText(u"By=" + String(C.Item));
        Q->SetOrderingItemNo(1);
      }
      std::string Rows, Back;
      const std::string Failed = Raised([&] {
        Q->Open();
        Rows = Down(Q);
        Back = Up(Q);
      });
      EXPECT_EQ(Failed, NoException);
      EXPECT_EQ(Rows, C.Rows);
      EXPECT_EQ(Back, C.Rows);
      // Prepared again for the same text: it keeps its choice of keys and opens alike.
      if (Failed == NoException) {
        EXPECT_EQ(Raised([&] {
                    Q->Close();
                    Q->Unprepare();
                    Q->Open();
                    Rows = Down(Q);
                  }),
                  NoException);
        EXPECT_EQ(Rows, C.Rows);
      }
      delete Q;
      Tr->Rollback();
    }
  // An ordering item chosen on the open query, and chosen again the other way round.
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows, ordering changed" : "keys, ordering changed");
    TDA_Query* Q = NewQuery(Select + Join);
    Q->KeyLinks()->SetText(u"A.ID");
    Q->SetFetchWholeRows(Whole);
    Q->OrderingItems()->SetText(u"ByA=ID\r\nByB=NAME DESC;NAME");
    std::string First, Second, Third;
    const std::string Failed = Raised([&] {
      Q->Open();
      First = Down(Q);
      Q->SetOrderingItemNo(2);
      Second = Down(Q);
      Q->SetOrderingItemNo(-2);
      Third = Down(Q);
    });
    EXPECT_EQ(Failed, NoException);
    EXPECT_EQ(First, "1,2,3,4,5,6,");
    EXPECT_EQ(Second, "1,2,3,4,5,6,");
    EXPECT_EQ(Third, "6,5,4,3,2,1,");
    delete Q;
    Tr->Rollback();
  }
}

// A window over the join ordered by the bare NAME: the cursors reading past it compare B.NAME,
// the column the order follows, read whole or by keys, both ways from the top and both ways from
// the row a window opened at 'n4' stands on (B.NAME 'n4' is A.ID 3).
TEST_F(KeySelectJoinOrderDbTest, AWindowOrderedByABareNameOfAJoinReadsPastItsRows) {
  for (const bool Whole : {true, false})
    for (const char16_t* Order : {u"NAME DESC", u"NAME", u"NAME DESC;NOCASE", u"NAME;NOCASE"}) {
      SCOPED_TRACE(StringToUtf8(Order) + (Whole ? ", whole rows" : ", keys"));
      const bool Desc = String(Order).find(u"DESC") != String::npos;
      const std::string All = Desc ? "1,2,3,4,5,6," : "6,5,4,3,2,1,";
      TDA_Query* Q = NewQuery(u"SELECT A.ID, A.NAME AS BN, B.NAME " + String(Join));
      Q->KeyLinks()->SetText(u"A.ID");
      Q->SetFetchWholeRows(Whole);
      const String Written = String(Order).substr(0, String(Order).find(u';'));
      Q->OrderingItems()->SetText(u"By=" + Written);
      // Compared without case: ordered and read past the window by the upper-cased column.
      if (Written != String(Order)) Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
      Q->OrderingLinks()->SetText(u"NAME=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
      Q->SetOrderingLinkName(u"NAME");
      Q->SetOrderingItemNo(1);
      std::string Rows, Back, At, FromWindow, UpFromWindow;
      const std::string Failed = Raised([&] {
        Q->Open();
        Rows = Down(Q);
        Back = Up(Q);
        Q->First();
        Q->SetOrderingRefineStr(u"'n4'");
        Q->Next();
        At = rowwalks::Where(Q);
        FromWindow = Down(Q);
        UpFromWindow = Up(Q);
      });
      EXPECT_EQ(Failed, NoException);
      EXPECT_EQ(Rows, All);
      EXPECT_EQ(Back, All);
      EXPECT_EQ(At, "3");
      EXPECT_EQ(FromWindow, All);
      EXPECT_EQ(UpFromWindow, All);
      delete Q;
      Tr->Rollback();
    }
}

// A window ordered by a relation's column that the select list does not show, where an item of
// the list bears the column's name and holds another value (-I AS NAME for RL.NAME, NAME || ''
// AS I for RL.I): the query opens and reads its rows, read whole or by keys, and a refine value
// is read as a value of the relation's column, not of the item: 'n4' opens the window at row 4
// where the item is a number, and 'x' is refused where the column is one. Where the list shows
// RL.NAME under another name, the window follows it.
TEST_F(KeySelectJoinOrderDbTest, AWindowLevelIsNoComputedItemSharingTheNameOfARelationsColumn) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Column;  // the relation's column the window is ordered by
    const char16_t* Refine;
    const char* Refused;  // the refine's error, or nullptr
  } Cases[] = {
      {u"SELECT ID, -I AS NAME FROM RL", u"NAME", u"'n4'", nullptr},
      {u"SELECT R.ID, -R.I AS NAME FROM RL R", u"NAME", u"'n4'", nullptr},
      {u"SELECT ID, NAME AS TITLE, -I AS NAME FROM RL", u"NAME", u"'n4'", nullptr},
      {u"SELECT ID, -I AS NAME, NAME AS TITLE FROM RL", u"NAME", u"'n4'", nullptr},
      {u"SELECT ID, NAME || '' AS I FROM RL", u"I", u"'40'", nullptr},
      {u"SELECT ID, NAME || '' AS I FROM RL", u"I", u"'x'", "is not a valid value"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + " at " + StringToUtf8(C.Refine) +
                   (Whole ? ", whole rows" : ", keys"));
      const bool Aliased = String(C.Sql).find(u"RL R") != String::npos;
      const String Link = (Aliased ? u"R." : u"RL.") + String(C.Column);
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(Aliased ? u"R.ID" : u"RL.ID");
      Q->SetFetchWholeRows(Whole);
      Q->OrderingItems()->SetText(u"By=" + Link);
      Q->OrderingLinks()->SetText(Link + u"=1");
      Q->OrderingLinks()->SetLinkParamIsSet(Link, u"POS", true);
      Q->SetOrderingLinkName(Link);
      Q->SetOrderingItemNo(1);
      std::string Rows, Back, At, FromWindow;
      const std::string Failed = Raised([&] {
        Q->Open();
        Rows = Down(Q);
        Back = Up(Q);
        Q->First();
        Q->SetOrderingRefineStr(C.Refine);
        Q->Next();
        At = rowwalks::Where(Q);
        FromWindow = Down(Q);
      });
      EXPECT_EQ(Rows, "1,2,3,4,5,6,");
      EXPECT_EQ(Back, "1,2,3,4,5,6,");
      if (C.Refused) {
        // Refused before the window is touched: the query stays open at its rows.
        EXPECT_NE(Failed.find(C.Refused), std::string::npos) << Failed;
        EXPECT_TRUE(Q->Active());
        EXPECT_EQ(Down(Q), "1,2,3,4,5,6,");
      } else {
        EXPECT_EQ(Failed, NoException);
        EXPECT_EQ(At, "4");
        EXPECT_EQ(FromWindow, "1,2,3,4,5,6,");
      }
      delete Q;
      Tr->Rollback();
    }
}

// A window of two levels whose first is a relation's column the select list does not show: the
// cursor reading on past the rows of the first level's value starts from the boundary row's value
// of that column, which no item of the row holds (70 - I AS I for RL.I, -I AS NAME for RL.NAME).
// Opened at a value, every row is listed once in the order, walked down from the top of the
// window and up from its end, read whole or by keys, ascending and descending.
TEST_F(KeySelectJoinOrderDbTest, AWindowReadsOnFromARowsValueOfAColumnItsRowsDoNotHold) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Order;
    const char16_t* Refine;
    const char* Rows;
  } Cases[] = {
      {u"SELECT ID, 70 - I AS I, NAME FROM RL", u"RL.I, RL.ID", u"'40'", "1,2,3,4,5,6,"},
      {u"SELECT ID, 70 - I AS I, NAME FROM RL", u"RL.I DESC, RL.ID", u"'40'", "6,5,4,3,2,1,"},
      {u"SELECT ID, -I AS NAME FROM RL", u"RL.NAME, RL.ID", u"'n4'", "1,2,3,4,5,6,"},
      {u"SELECT ID, -I AS NAME FROM RL", u"RL.NAME DESC, RL.ID", u"'n4'", "6,5,4,3,2,1,"},
      {u"SELECT ID, -I AS NAME FROM RL", u"RL.NAME, RL.ID", u"'n4','4'", "1,2,3,4,5,6,"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + " by " + StringToUtf8(C.Order) + " at " +
                   StringToUtf8(C.Refine) + (Whole ? ", whole rows" : ", keys"));
      const String Order = C.Order;
      const String Link = Order.substr(0, Order.find_first_of(u" ,"));
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(u"RL.ID");
      Q->SetFetchWholeRows(Whole);
      Q->OrderingItems()->SetText(u"By=" + Order);
      Q->OrderingLinks()->SetText(Link + u"=1");
      Q->OrderingLinks()->SetLinkParamIsSet(Link, u"POS", true);
      Q->SetOrderingLinkName(Link);
      Q->SetOrderingItemNo(1);
      std::string At, Onwards, UpFromWindow, FromWindow;
      const std::string Failed = Raised([&] {
        Q->Open();
        Q->SetOrderingRefineStr(C.Refine);
        Q->Next();
        At = rowwalks::Where(Q);
        // From the window's row down to the end, then up to the beginning, without First or
        // Last (which read from an end anew); then down the whole window once more.
        for (; !Q->Eof(); Q->Next()) Onwards += rowwalks::Where(Q) + ",";
        for (Q->Prior(); !Q->Bof(); Q->Prior())
          UpFromWindow = rowwalks::Where(Q) + "," + UpFromWindow;
        for (Q->Next(); !Q->Eof(); Q->Next()) FromWindow += rowwalks::Where(Q) + ",";
      });
      const std::string All = C.Rows;
      EXPECT_EQ(Failed, NoException);
      EXPECT_EQ(At, "4");
      EXPECT_EQ(Onwards, All.substr(All.find("4,")));
      EXPECT_EQ(UpFromWindow, All);
      EXPECT_EQ(FromWindow, All);
      delete Q;
      Tr->Rollback();
    }
}

// A window ordered by a relation's column that the select list does not show, where another
// column of that relation is selected under the column's name (NAME AS I for RS.I, whose names
// run the other way round): the rows are ordered by RS.I from the top, from the bottom and read
// by keys, a window at '40' stands on row 4 and reads on by RS.I both ways, and a refine value
// that is no number ('x') is refused as no value of RS.I. The same where the relation's column
// may be NULL and the column selected under its name may not (RN).
TEST_F(KeySelectJoinOrderDbTest, AWindowLevelIsNoOtherColumnSelectedUnderTheColumnsName) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Order;
    const char16_t* Keys;
    const char16_t* Refine;
    const char* Rows;     // every row in the order, or the refine's error below
    const char* Refused;  // the refine's error, or nullptr
  } Cases[] = {
      {u"SELECT ID, NAME AS I FROM RS", u"RS.I", u"RS.ID", u"'40'", "1,2,3,4,5,6,", nullptr},
      {u"SELECT R.ID, R.NAME AS I FROM RS R", u"R.I", u"R.ID", u"'40'", "1,2,3,4,5,6,", nullptr},
      {u"SELECT ID, NAME AS I FROM RS", u"RS.I DESC, RS.ID", u"RS.ID", u"'40'", "6,5,4,3,2,1,",
       nullptr},
      {u"SELECT ID, NAME AS I FROM RS", u"RS.I", u"RS.ID", u"'x'", "1,2,3,4,5,6,",
       "is not a valid value"},
      // RN.I may be NULL where the item (RN.NAME) may not: read up from the window, the row NULL
      // in RN.I comes first.
      {u"SELECT ID, NAME AS I FROM RN", u"RN.I", u"RN.ID", u"'40'", "1,2,3,4,5,6,", nullptr},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + " by " + StringToUtf8(C.Order) + " at " +
                   StringToUtf8(C.Refine) + (Whole ? ", whole rows" : ", keys"));
      const String Order = C.Order;
      const String Link = Order.substr(0, Order.find_first_of(u" ,"));
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(C.Keys);
      Q->SetFetchWholeRows(Whole);
      Q->OrderingItems()->SetText(u"By=" + Order);
      Q->OrderingLinks()->SetText(Link + u"=1");
      Q->OrderingLinks()->SetLinkParamIsSet(Link, u"POS", true);
      Q->SetOrderingLinkName(Link);
      Q->SetOrderingItemNo(1);
      std::string Rows, Back, At, Onwards, UpFromWindow;
      const std::string Failed = Raised([&] {
        Q->Open();
        Rows = Down(Q);
        Back = Up(Q);
        Q->First();
        Q->SetOrderingRefineStr(C.Refine);
        Q->Next();
        At = rowwalks::Where(Q);
        for (; !Q->Eof(); Q->Next()) Onwards += rowwalks::Where(Q) + ",";
        for (Q->Prior(); !Q->Bof(); Q->Prior())
          UpFromWindow = rowwalks::Where(Q) + "," + UpFromWindow;
      });
      const std::string All = C.Rows;
      EXPECT_EQ(Rows, All);
      EXPECT_EQ(Back, All);
      if (C.Refused) {
        EXPECT_NE(Failed.find(C.Refused), std::string::npos) << Failed;
        EXPECT_TRUE(Q->Active());
      } else {
        EXPECT_EQ(Failed, NoException);
        EXPECT_EQ(At, "4");
        EXPECT_EQ(Onwards, All.substr(All.find("4,")));
        EXPECT_EQ(UpFromWindow, All);
      }
      delete Q;
      Tr->Rollback();
    }
}

// A locate over the join ordered by the bare NAME asks the server for rows the buffer does not
// hold yet with the key select and the order of the query: it finds the row of B.NAME 'n2' (A.ID
// 5), exactly and as the nearest, read whole or by keys.
TEST_F(KeySelectJoinOrderDbTest, ALocateOverAJoinOrderedByABareNameFindsItsRow) {
  for (const bool Whole : {true, false})
    for (const bool Nearest : {false, true})
      for (const bool NoCase : {false, true}) {
        SCOPED_TRACE(std::string(Whole ? "whole rows" : "keys") + (Nearest ? ", nearest" : "") +
                     (NoCase ? ", without case" : ""));
        TDA_Query* Q =
            NewQuery(u"SELECT A.ID, A.NAME AS BN, B.NAME " + String(Join) + u" ORDER BY NAME DESC");
        Q->KeyLinks()->SetText(u"A.ID");
        Q->SetFetchWholeRows(Whole);
        // Without case: the column compared upper-cased, and the value asked for in capitals.
        if (NoCase) Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
        TDA_LocateOptions Options;
        if (Nearest) Options.Include(lopFindNearest);
        if (NoCase) Options.Include(lopCaseInsensitive);
        bool Found = false;
        const std::string Failed = Raised([&] {
          Q->Open();
          Q->First();
          Found = Q->Locate(u"NAME", Variant(String(NoCase ? u"N2" : u"n2")), Options);
        });
        EXPECT_EQ(Failed, NoException);
        EXPECT_TRUE(Found);
        EXPECT_EQ(rowwalks::Where(Q), "5");
        delete Q;
        Tr->Rollback();
      }
}

// A window ordered by a column of a derived table or common table expression that computes it
// (NAME || ''), qualified by the source's name: where that name is also the name of the table the
// source reads, the source's other columns carry the table as their relation, yet the level is
// the source's column and the window follows it, read whole or by keys.
TEST_F(KeySelectJoinOrderDbTest, AWindowLevelOfADerivedTablesComputedColumnFollowsIt) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Link;
    const char16_t* Keys;
  } Cases[] = {
      {u"SELECT D.ID, D.NAME FROM (SELECT ID, NAME || '' AS NAME FROM RL) D", u"D.NAME", u"D.ID"},
      {u"SELECT RL.ID, RL.NAME FROM (SELECT ID, NAME || '' AS NAME FROM RL) RL", u"RL.NAME",
       u"RL.ID"},
      {u"WITH D AS (SELECT ID, NAME || '' AS NAME FROM RL) SELECT D.ID, D.NAME FROM D", u"D.NAME",
       u"D.ID"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(String(C.Keys));
      Q->SetFetchWholeRows(Whole);
      Q->OrderingItems()->SetText(u"By=" + String(C.Link));
      Q->OrderingLinks()->SetText(String(C.Link) + u"=1");
      Q->OrderingLinks()->SetLinkParamIsSet(C.Link, u"POS", true);
      Q->SetOrderingLinkName(C.Link);
      Q->SetOrderingItemNo(1);
      std::string Rows, Back, At, FromWindow;
      const std::string Failed = Raised([&] {
        Q->Open();
        Rows = Down(Q);
        Back = Up(Q);
        Q->First();
        Q->SetOrderingRefineStr(u"'n4'");
        Q->Next();
        At = rowwalks::Where(Q);
        FromWindow = Down(Q);
      });
      EXPECT_EQ(Failed, NoException);
      EXPECT_EQ(Rows, "1,2,3,4,5,6,");
      EXPECT_EQ(Back, "1,2,3,4,5,6,");
      EXPECT_EQ(At, "4");
      EXPECT_EQ(FromWindow, "1,2,3,4,5,6,");
      delete Q;
      Tr->Rollback();
    }
}

// Orders the key select and the locate cursor must name as the query does: a place, an
// expression, a nulls clause, an alias that is also a column of the relations joined, a bare name
// over a derived table or a common table expression whose own list qualifies it otherwise, a
// quoted lower-case alias and quoted lower-case columns; with case and without (a column
// compared without case is ordered by its upper-cased value, where a bare name no longer is the
// select item but a column of the FROM clause). Read by keys the rows come as read whole, and a
// locate finds its row.
TEST_F(KeySelectJoinOrderDbTest, OrdersOfManyShapesReadByKeysAsReadWhole) {
  const String J = Join;
  const String Inner = u"SELECT A.ID, B.NAME " + J;
  struct Case {
    String Sql;
    const char16_t* Keys;
    const char* Rows;
  } Cases[] = {
      {u"SELECT ID, NAME FROM RL ORDER BY NAME DESC", u"RL.ID", "6,5,4,3,2,1,"},
      {u"SELECT A.ID, B.NAME " + J + u" ORDER BY 2 DESC", u"A.ID", "1,2,3,4,5,6,"},
      {u"SELECT A.ID, B.NAME " + J + u" ORDER BY UPPER(B.NAME) DESC", u"A.ID", "1,2,3,4,5,6,"},
      {u"SELECT A.ID, A.NAME AS BN, B.NAME " + J + u" ORDER BY NAME DESC NULLS LAST", u"A.ID",
       "1,2,3,4,5,6,"},
      {u"SELECT A.ID, A.I AS NAME, B.NAME AS BNAME " + J + u" ORDER BY NAME DESC", u"A.ID",
       "6,5,4,3,2,1,"},
      {u"SELECT D.ID, D.NAME FROM (" + Inner + u") D ORDER BY NAME DESC", u"D.ID",
       "1,2,3,4,5,6,"},
      {u"WITH D AS (" + Inner + u") SELECT D.ID, D.NAME FROM D ORDER BY NAME DESC", u"D.ID",
       "1,2,3,4,5,6,"},
      {u"SELECT A.ID, B.NAME AS \"name\" " + J + u" ORDER BY \"name\" DESC", u"A.ID",
       "1,2,3,4,5,6,"},
      {u"SELECT A.\"id\" AS ID, A.\"name\" AS BN, B.\"name\" FROM QL A JOIN QL B "
       u"ON B.\"id\" = 7 - A.\"id\" ORDER BY \"name\" DESC",
       u"A.\"id\"", "1,2,3,4,5,6,"},
  };
  for (const Case& C : Cases)
    for (const bool Whole : {true, false})
      for (const bool NoCase : {false, true}) {
        SCOPED_TRACE(StringToUtf8(C.Sql) + (Whole ? ", whole rows" : ", keys") +
                     (NoCase ? ", without case" : ""));
        TDA_Query* Q = NewQuery(C.Sql);
        Q->KeyLinks()->SetText(String(C.Keys));
        Q->SetFetchWholeRows(Whole);
        // Compared without case, the order is the upper-cased column's, the same rows here.
        if (NoCase) Q->ColumnAttributes()->SetText(u"NAME=NOCASE\r\nname=NOCASE");
        std::string Rows, Back, At;
        bool Found = false;
        const std::string Failed = Raised([&] {
          Q->Open();
          Rows = Down(Q);
          Back = Up(Q);
          Q->First();
          Found = Q->Locate(u"ID", Variant(Integer(3)), TDA_LocateOptions());
          At = rowwalks::Where(Q);
        });
        EXPECT_EQ(Failed, NoException);
        EXPECT_EQ(Rows, C.Rows);
        EXPECT_EQ(Back, C.Rows);
        EXPECT_TRUE(Found);
        EXPECT_EQ(At, "3");
        if (C.Sql.find(u"FROM RL ORDER") != String::npos && !NoCase && Q->Prepared())
          EXPECT_NE(Q->ServerSQL().find(u"ORDER BY NAME DESC"), String::npos)
              << StringToUtf8(Q->ServerSQL());
        delete Q;
        Tr->Rollback();
      }
}



// A window ordered by a relation's column the select list does not show, where the item bearing
// the column's name is no text (-I AS NAME for RL.NAME) and the attributes mark that name NOCASE:
// the server orders the rows by RL.NAME as held, and the cursors reading past the window compare
// it the same way. A window at 'n4' stands on row 4 and lists every row once both ways, read
// whole or by keys.
TEST_F(KeySelectJoinOrderDbTest, AWindowLevelTheRowsDoNotHoldComparesAsTheOrderGoes) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = NewQuery(u"SELECT ID, -I AS NAME FROM RL");
    Q->KeyLinks()->SetText(u"RL.ID");
    Q->SetFetchWholeRows(Whole);
    Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
    Q->OrderingItems()->SetText(u"By=RL.NAME, RL.ID");
    Q->OrderingLinks()->SetText(u"RL.NAME=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"RL.NAME", u"POS", true);
    Q->SetOrderingLinkName(u"RL.NAME");
    Q->SetOrderingItemNo(1);
    std::string At, Onwards, UpFromWindow, Criteria;
    const std::string Failed = Raised([&] {
      Q->Open();
      Q->SetOrderingRefineStr(u"'n4'");
      Q->Next();
      At = rowwalks::Where(Q);
      String R;
      Q->GetRefineCriteria(Q->Fields(), R);
      Criteria = StringToUtf8(R);
      for (; !Q->Eof(); Q->Next()) Onwards += rowwalks::Where(Q) + ",";
      for (Q->Prior(); !Q->Bof(); Q->Prior())
        UpFromWindow = rowwalks::Where(Q) + "," + UpFromWindow;
    });
    EXPECT_EQ(Failed, NoException);
    EXPECT_EQ(At, "4");
    // The row's values of the order as the server holds them, not the item's -40.
    EXPECT_EQ(Criteria, "'n4','4',''");
    EXPECT_EQ(Onwards, "4,5,6,");
    EXPECT_EQ(UpFromWindow, "1,2,3,4,5,6,");
    delete Q;
    Tr->Rollback();
  }
}

// A window ordered by a relation's column the select list does not show (-I AS NAME for
// RG.NAME, whose values come in pairs), whose cursors a commit kills while its last row is the
// second of a pair: the cursor that takes over reads on from that row's RG.NAME as the server
// holds it, and passes the first of the pair, which the window holds already. Every row is listed
// once, walked down to the end and back up, as where the select list shows RG.NAME itself (the
// rows of a pair may come either way round).
TEST_F(KeySelectJoinOrderDbTest, AWindowKilledByACommitReadsOnFromItsLastRowsValue) {
  // The IDs of a walk, each once, in increasing order; "twice" when one comes again.
  const auto Sorted = [](const std::string& Walk) {
    std::set<int> Ids;
    std::size_t Count = 0;
    for (std::size_t P = 0, Comma; (Comma = Walk.find(',', P)) != std::string::npos; P = Comma + 1) {
      Ids.insert(std::stoi(Walk.substr(P, Comma - P)));
      ++Count;
    }
    std::string Out = Ids.size() == Count ? "" : "twice:";
    for (int Id : Ids) Out += std::to_string(Id) + ",";
    return Out;
  };
  std::string All, FromWindow;
  for (int i = 1; i <= 40; ++i) All += std::to_string(i) + ",";
  for (int i = 20; i <= 40; ++i) FromWindow += std::to_string(i) + ",";
  for (const char16_t* Sql : {u"SELECT ID, NAME FROM RG", u"SELECT ID, -I AS NAME FROM RG"}) {
    SCOPED_TRACE(StringToUtf8(Sql));
    TDA_Query* Q = NewQuery(Sql);
    Q->KeyLinks()->SetText(u"RG.ID");
    Q->SetCommitAction(caInvalidateCursor);
    Q->OrderingItems()->SetText(u"By=RG.NAME");
    Q->OrderingLinks()->SetText(u"RG.NAME=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"RG.NAME", u"POS", true);
    Q->SetOrderingLinkName(u"RG.NAME");
    Q->SetOrderingItemNo(1);
    std::string At, Onwards, Up;
    const std::string Failed = Raised([&] {
      Q->Open();
      Q->SetOrderingRefineStr(u"'g10'");
      Q->Next();
      Q->Next();
      At = rowwalks::Where(Q);
      Tr->Commit();
      for (; !Q->Eof(); Q->Next()) Onwards += rowwalks::Where(Q) + ",";
      for (Q->Prior(); !Q->Bof(); Q->Prior()) Up = rowwalks::Where(Q) + "," + Up;
    });
    EXPECT_EQ(Failed, NoException);
    EXPECT_EQ(At, "20");
    EXPECT_EQ(Sorted(Onwards), FromWindow) << Onwards;
    EXPECT_EQ(Sorted(Up), All) << Up;
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

// A window ordered by RL.NAME, RL.ID over a select list that shows RL.NAME (as itself or under
// another name) or does not (-I AS NAME): the row the window stands on gives its refine values as
// the server holds them, a refresh keeps the current row, and a locate finds a row of the window.
// Where the list shows the level, the rows give its values: walking the window asks the server
// for no row by its key.
TEST_F(KeySelectJoinOrderDbTest, AWindowOverARelationsColumnRefreshesLocatesAndGivesItsValues) {
  struct Case {
    const char16_t* Sql;
    bool Shown;  // the list shows RL.NAME
  } Cases[] = {
      {u"SELECT ID, NAME FROM RL", true},
      {u"SELECT ID, NAME AS TITLE, -I AS NAME FROM RL", true},
      {u"SELECT ID, -I AS NAME FROM RL", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    TDA_Query* Q = NewQuery(C.Sql);
    Q->KeyLinks()->SetText(u"RL.ID");
    Q->OrderingItems()->SetText(u"By=RL.NAME, RL.ID");
    Q->OrderingLinks()->SetText(u"RL.NAME=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"RL.NAME", u"POS", true);
    Q->SetOrderingLinkName(u"RL.NAME");
    Q->SetOrderingItemNo(1);
    std::string Walk, Criteria, Refreshed, Located;
    Integer Seeks = -1, RowBefore = -1, RowAfter = -2;
    bool Found = false;
    const std::string Failed = Raised([&] {
      Q->Open();
      Q->SetOrderingRefineStr(u"'n4'");
      Q->Next();
      String R;
      Q->GetRefineCriteria(Q->Fields(), R);
      Criteria = StringToUtf8(R);
      for (; !Q->Eof(); Q->Next()) Walk += rowwalks::Where(Q) + ",";
      for (Q->Prior(); !Q->Bof(); Q->Prior()) Walk += rowwalks::Where(Q) + ",";
      Seeks = Q->SeekCount();
      Q->MoveBy(2);
      RowBefore = Q->RowNum();
      Q->Refresh();
      RowAfter = Q->RowNum();
      Refreshed = rowwalks::Where(Q);
      Found = Q->Locate(u"ID", Variant(Integer(5)), TDA_LocateOptions());
      Located = rowwalks::Where(Q);
    });
    EXPECT_EQ(Failed, NoException);
    EXPECT_EQ(Criteria, "'n4','4',''");
    EXPECT_EQ(Walk, "4,5,6,6,5,4,3,2,1,");
    if (C.Shown) EXPECT_EQ(Seeks, 0);
    EXPECT_EQ(RowAfter, RowBefore);
    EXPECT_EQ(Refreshed, "2");
    EXPECT_TRUE(Found);
    EXPECT_EQ(Located, "5");
    delete Q;
    Tr->Rollback();
  }
}

// A window ordered by a relation's text column the select list does not show, where a text item
// bearing the column's name is marked NOCASE (NAME || '' AS NAME for RL.NAME): the order, the
// cursors reading past the window and its refine values agree, so a window at 'n4' stands on row
// 4 and reads on to the end, read whole or by keys.
TEST_F(KeySelectJoinOrderDbTest, ATextColumnBesideATextItemOfItsNameReadsFromItsWindow) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME || '' AS NAME FROM RL");
    Q->KeyLinks()->SetText(u"RL.ID");
    Q->SetFetchWholeRows(Whole);
    Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
    Q->OrderingItems()->SetText(u"By=RL.NAME");
    Q->OrderingLinks()->SetText(u"RL.NAME=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"RL.NAME", u"POS", true);
    Q->SetOrderingLinkName(u"RL.NAME");
    Q->SetOrderingItemNo(1);
    std::string Rows, At, FromWindow, Onwards;
    const std::string Failed = Raised([&] {
      Q->Open();
      Rows = Down(Q);
      Q->SetOrderingRefineStr(u"'n4'");
      Q->Next();
      At = rowwalks::Where(Q);
      for (; !Q->Eof(); Q->Next()) Onwards += rowwalks::Where(Q) + ",";
      FromWindow = Down(Q);
    });
    EXPECT_EQ(Failed, NoException);
    EXPECT_EQ(Rows, "1,2,3,4,5,6,") << StringToUtf8(Q->ServerSQL());
    EXPECT_EQ(At, "4");
    EXPECT_EQ(Onwards, "4,5,6,");
    EXPECT_EQ(FromWindow, "1,2,3,4,5,6,");
    delete Q;
    Tr->Rollback();
  }
}
