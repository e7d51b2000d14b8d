// A window opened inside the order reads on past the rows of its first value through the next
// cursor of its chain, which starts beyond the last buffered row, and a key looked up outside the
// buffer opens the window at its row's ordering values. Both must compare with the row's own
// value: a floating-point value written with fewer digits than it needs names another value,
// a DOUBLE's and a FLOAT's alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class WindowBoundaryDbTest : public testsupport::QueryDbTest {
protected:
  // W: V = the double just below 1 for IDs 1-5 (in 15 digits it reads "1"), exactly 1 for IDs
  // 6-10, 2 for IDs 11-15.
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, V DOUBLE PRECISION);"
                   "INSERT INTO W VALUES (1, 1E0 - 1E-16); INSERT INTO W VALUES (2, 1E0 - 1E-16);"
                   "INSERT INTO W VALUES (3, 1E0 - 1E-16); INSERT INTO W VALUES (4, 1E0 - 1E-16);"
                   "INSERT INTO W VALUES (5, 1E0 - 1E-16);"
                   "INSERT INTO W VALUES (6, 1); INSERT INTO W VALUES (7, 1);"
                   "INSERT INTO W VALUES (8, 1); INSERT INTO W VALUES (9, 1);"
                   "INSERT INTO W VALUES (10, 1);"
                   "INSERT INTO W VALUES (11, 2); INSERT INTO W VALUES (12, 2);"
                   "INSERT INTO W VALUES (13, 2); INSERT INTO W VALUES (14, 2);"
                   "INSERT INTO W VALUES (15, 2);"
                   // WF: the same over a FLOAT column: the float just below 1 (in the 7 digits
                   // of its text it reads "1") for IDs 1-5, 1 for IDs 6-10, 2 for IDs 11-15.
                   "CREATE TABLE WF (ID INTEGER NOT NULL PRIMARY KEY, V FLOAT);"
                   "INSERT INTO WF SELECT ID, CASE WHEN ID <= 5 THEN 0.99999994 ELSE V END "
                   "FROM W;"
                   // WN: V NULL for IDs 1-5, 1 for IDs 6-10, 2 for IDs 11-15 (NULL orders
                   // first).
                   "CREATE TABLE WN (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);"
                   "INSERT INTO WN SELECT ID, CASE WHEN ID <= 5 THEN NULL ELSE V END FROM W;"
                   // WT: a text V NULL for IDs 1-5, empty for IDs 6-10 and the text NULL for
                   // IDs 11-15: three values a window must keep apart.
                   "CREATE TABLE WT (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10));"
                   "INSERT INTO WT SELECT ID, CASE WHEN ID <= 5 THEN NULL WHEN ID <= 10 "
                   "THEN '' ELSE 'NULL' END FROM W;"
                   // WG: a group G (1 for IDs 1-8, 2 for IDs 9-15) and in it V = 20 - ID,
                   // NULL for IDs 2, 3, 10 and 11: NULL at the second level of the order.
                   "CREATE TABLE WG (ID INTEGER NOT NULL PRIMARY KEY, G INTEGER, V INTEGER);"
                   "INSERT INTO WG SELECT ID, CASE WHEN ID <= 8 THEN 1 ELSE 2 END, CASE WHEN "
                   "ID IN (2, 3, 10, 11) THEN NULL ELSE 20 - ID END FROM W;"
                   // WH: WG's group under another name.
                   "CREATE TABLE WH (ID INTEGER NOT NULL PRIMARY KEY, H INTEGER);"
                   "INSERT INTO WH SELECT ID, G FROM WG;"
                   // WB: texts with blanks in front: ' a' for IDs 1-5, ' b' for IDs 6-10 and
                   // 'a' for IDs 11-15, in that order (a blank before any letter).
                   "CREATE TABLE WB (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10));"
                   "INSERT INTO WB SELECT ID, CASE WHEN ID <= 5 THEN ' a' WHEN ID <= 10 "
                   "THEN ' b' ELSE 'a' END FROM W;"
                   // WC: mixed-case texts 'Ab' for IDs 1-5, 'B' for IDs 6-10 and 'ab' for IDs
                   // 11-15, in that order (capitals before small letters).
                   "CREATE TABLE WC (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10));"
                   "INSERT INTO WC SELECT ID, CASE WHEN ID <= 5 THEN 'Ab' WHEN ID <= 10 "
                   "THEN 'B' ELSE 'ab' END FROM W;"
                   // WD: 'C' for IDs 1-5, 'b' for IDs 6-10 and 'c' for IDs 11-15, in that
                   // order: a capital between the two cases of another letter.
                   "CREATE TABLE WD (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10));"
                   "INSERT INTO WD SELECT ID, CASE WHEN ID <= 5 THEN 'C' WHEN ID <= 10 "
                   "THEN 'b' ELSE 'c' END FROM W;"
                   // WY: texts of a letter whose capital has the greater code: 'a' for IDs
                   // 1-5, small y with diaeresis for IDs 6-10 and its capital for IDs 11-15,
                   // in that order (the column's order is the code's).
                   "CREATE TABLE WY (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  V VARCHAR(10) CHARACTER SET UTF8);"
                   "INSERT INTO WY SELECT ID, CASE WHEN ID <= 5 THEN 'a' WHEN ID <= 10 "
                   "THEN '\xC3\xBF' ELSE '\xC5\xB8' END FROM W;"
                   // WM: 'a' for IDs 1-5, the micro sign for IDs 6-10 and the Greek capital
                   // mu for IDs 11-15, in that order (the column's order is the code's).
                   "CREATE TABLE WM (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  V VARCHAR(10) CHARACTER SET UTF8);"
                   "INSERT INTO WM SELECT ID, CASE WHEN ID <= 5 THEN 'a' WHEN ID <= 10 "
                   "THEN '\xC2\xB5' ELSE '\xCE\x9C' END FROM W;"
                   // WS: negative numbers: -4 for IDs 1-5, -3.5 for IDs 6-10, -3 for IDs
                   // 11-15, in that order (-3.5 has the whole part -3).
                   "CREATE TABLE WS (ID INTEGER NOT NULL PRIMARY KEY, V DOUBLE PRECISION);"
                   "INSERT INTO WS SELECT ID, CASE WHEN ID <= 5 THEN -4 WHEN ID <= 10 "
                   "THEN -3.5 ELSE -3 END FROM W;"});
  }
  // The window opened at the row with the key Key stands on it, reads on to its end and, from its
  // last row, back to its start, each row once, in the order Order gives.
  static void ExpectEveryRowOnceFrom(TDA_Query* Q, Integer Key, const std::vector<Integer>& Order) {
    Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
    const bool Found = Q->LookupKeyForFields(true);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
    if (Found) {
      std::vector<Integer> Ids;
      for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
        Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, std::vector<Integer>(std::find(Order.begin(), Order.end(), Key), Order.end()));
    }
    std::vector<Integer> Ids;
    Q->Last();
    for (Integer Guard = 0; !Q->Bof() && Guard < 40; ++Guard, Q->Prior())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(Order.rbegin(), Order.rend()));
  }
  // Ordered by V, ID with the position parameter: the query opens windows inside the order.
  TDA_Query* RefinedQuery(const String& Table = u"W", const String& Columns = u"ID, V") {
    TDA_Query* Q = NewQuery(u"SELECT " + Columns + u" FROM " + Table);
    Q->KeyLinks()->SetText(Table + u".ID");
    Q->OrderingItems()->SetText(u"By=V, ID");
    Q->OrderingLinks()->SetText(u"V=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
    Q->SetOrderingLinkName(u"V");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // WG's rows joined to the group Column of the table Second read backwards (B.ID = 16 - A.ID),
  // ordered by A.G, then B's group, then A.ID, with the position parameter on the first level.
  TDA_Query* TwoLevelQuery(const String& Second, const String& Column) {
    TDA_Query* Q = NewQuery(u"SELECT A.ID, A.G, B." + Column + u" AS BG FROM WG A JOIN " +
                            Second + u" B ON B.ID = 16 - A.ID");
    Q->KeyLinks()->SetText(u"A.ID");
    Q->OrderingItems()->SetText(u"By=A.G, B." + Column + u", A.ID");
    Q->OrderingLinks()->SetText(u"A.G=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"A.G", u"POS", true);
    Q->SetOrderingLinkName(u"A.G");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // A search for Typed over Table's V shown in the case Case opens the window at Row, the first
  // row shown with the text, and the window reads from there to its end and, from its last row,
  // back to its start, each row once in the order of the IDs.
  void ExpectSearchOpensAtItsFirstMatch(const String& Table, TDA_CharCase Case,
                                        const String& Typed, Integer Row) {
    const std::vector<Integer> ById{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    SCOPED_TRACE(std::string(Case == ccUpperCase ? "capitals: " : "small letters: ") +
                 StringToUtf8(Typed));
    TDA_Query* Q = RefinedQuery(Table);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->FieldByName(u"V")->SetCharCase(Case);
    EXPECT_TRUE(Q->IncSearchString(Typed, 1, false));
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Row);
    std::vector<Integer> Ids;
    for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(ById.begin() + (Row - 1), ById.end()));
    Ids.clear();
    Q->Last();
    for (Integer Guard = 0; !Q->Bof() && Guard < 40; ++Guard, Q->Prior())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(ById.rbegin(), ById.rend()));
    delete Q;
  }
};

}  // namespace

TEST_F(WindowBoundaryDbTest, AWindowReadsOnFromItsLastRowsExactValue) {
  TDA_Query* Q = RefinedQuery();
  Q->Open();
  ASSERT_TRUE(Q->GetHorizontalRefinement());
  // The window opens at the first value: its rows come from the forward cursor, the rest from
  // the next cursor of the chain, which starts beyond the last of them.
  Q->SetOrderingRefineStr(u"'0.9999999999999999'");
  std::vector<Integer> Ids;
  Q->Next();
  for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
    Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // A row's refine criteria read back as its value: the text of the double below 1 is not "1".
  Q->First();
  String Refine;
  Q->GetRefineCriteria(Q->Fields(), Refine);
  String V1, V2, V3;
  Q->ExtractRefineCriteria(Refine, V1, V2, V3);
  EXPECT_NE(V1, u"1");
  EXPECT_EQ(static_cast<double>(StrToFloat(V1)), 1.0 - 1e-16);
  delete Q;
}

// A key looked up outside the buffer re-opens the window at the row's ordering values, which
// the server reads with the row: the window opens at the row's own value and finds it.
TEST_F(WindowBoundaryDbTest, AKeyLookedUpOpensTheWindowAtItsRowsValue) {
  for (Integer Key : {3, 8, 13}) {
    SCOPED_TRACE(Key);
    TDA_Query* Q = RefinedQuery();
    Q->Open();
    Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
    EXPECT_TRUE(Q->LookupKeyForFields(true));
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
    delete Q;
  }
}

// The same over a FLOAT ordering column: a window opened at the first value reads on through
// every row, the refine criteria of the float just below 1 read back as that float, and a key
// looked up outside the buffer opens the window at its row's own value.
TEST_F(WindowBoundaryDbTest, AFloatColumnsWindowReadsOnFromItsLastRowsExactValue) {
  TDA_Query* Q = RefinedQuery(u"WF");
  Q->Open();
  ASSERT_TRUE(Q->GetHorizontalRefinement());
  Q->SetOrderingRefineStr(u"'0.99999994'");
  std::vector<Integer> Ids;
  Q->Next();
  for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
    Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
  EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  Q->First();
  String Refine;
  Q->GetRefineCriteria(Q->Fields(), Refine);
  String V1, V2, V3;
  Q->ExtractRefineCriteria(Refine, V1, V2, V3);
  EXPECT_NE(V1, u"1");
  EXPECT_EQ(static_cast<float>(StrToFloat(V1)), 0.99999994f);
  delete Q;
  for (Integer Key : {3, 8, 13}) {
    SCOPED_TRACE(Key);
    Q = RefinedQuery(u"WF");
    Q->Open();
    Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
    EXPECT_TRUE(Q->LookupKeyForFields(true));
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
    delete Q;
  }
}

// The window's cursors compare the ordering columns themselves, also where the order names a
// column by its position in the select list ("2" is V here, not the number 2): opened at any
// row, the window reads on to the end and back to the start through every row once, in order;
// so too where rows hold NULL in the ordering column.
TEST_F(WindowBoundaryDbTest, AWindowOpenedAtARowReadsEveryRowOnceBothWays) {
  const std::vector<Integer> ById{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const struct {
    const char* Name;
    const Char* Table;
    const Char* Columns;
    const Char* Order;
    std::vector<Integer> Expected;  // every row, in the order
    std::vector<Integer> Keys;      // the rows the window is opened at
  } Cases[] = {
      {"order by column name", u"W", u"ID, V", u"By=V, ID", ById, {3, 8, 13}},
      {"order by position", u"W", u"ID, V", u"By=2, 1", ById, {3, 8, 13}},
      // IDs 1-5 NULL, ordered first: the window opens at, reads into and reads back over the
      // rows NULL in the ordering column.
      {"NULL in the ordering column", u"WN", u"ID, V", u"By=V, ID", ById, {3, 8, 13}},
      // Descending, the server puts NULL last: NULL is still the least value.
      {"NULL in a descending column", u"WN", u"ID, V", u"By=V DESC, ID",
       {11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5}, {1, 5, 8, 13, 15}},
      // Placed by the order itself, NULL is the greatest value of its level.
      {"NULL placed last in an ascending column", u"WN", u"ID, V", u"By=V NULLS LAST, ID",
       {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 4, 5}, {1, 5, 8, 15}},
      {"NULL placed first in a descending column", u"WN", u"ID, V",
       u"By=V DESC NULLS FIRST, ID", {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 6, 7, 8, 9, 10},
       {3, 5, 11, 13, 8}},
      // A descending second level under the rows NULL at the first.
      {"NULL at the first level, the second descending", u"WN", u"ID, V", u"By=V, ID DESC",
       {5, 4, 3, 2, 1, 10, 9, 8, 7, 6, 15, 14, 13, 12, 11}, {1, 3, 5, 6, 10, 15}},
      {"NULL placed first, both levels descending", u"WN", u"ID, V",
       u"By=V DESC NULLS FIRST, ID DESC", {5, 4, 3, 2, 1, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6},
       {1, 5, 11, 15, 6}},
      // A text column: NULL, the empty text and the text NULL are three values.
      {"NULL, empty and the text NULL", u"WT", u"ID, V", u"By=V, ID", ById, {3, 5, 6, 8, 11, 13}},
      // The window compares a text as the row holds it, blanks in front included.
      {"texts with blanks in front", u"WB", u"ID, V", u"By=V, ID", ById, {3, 8, 13}},
      // NULL at the second level: the window compares the group with its value and the second
      // level with IS NULL conditions.
      {"NULL at the second level", u"WG", u"ID, V, G", u"By=G, V, ID",
       {2, 3, 8, 7, 6, 5, 4, 1, 10, 11, 15, 14, 13, 12, 9}, {3, 8, 1, 10, 11, 15, 9}},
      // The same second level in each direction and with NULL placed either way, and the
      // group descending: the rows NULL at the second level stay inside their group.
      {"NULL at a descending second level", u"WG", u"ID, V, G", u"By=G, V DESC, ID",
       {1, 4, 5, 6, 7, 8, 2, 3, 9, 12, 13, 14, 15, 10, 11}, {2, 3, 8, 1, 10, 11, 15, 9}},
      {"NULL placed last at the second level", u"WG", u"ID, V, G", u"By=G, V NULLS LAST, ID",
       {8, 7, 6, 5, 4, 1, 2, 3, 15, 14, 13, 12, 9, 10, 11}, {2, 3, 8, 1, 10, 11, 15, 9}},
      {"NULL placed first at a descending second level", u"WG", u"ID, V, G",
       u"By=G, V DESC NULLS FIRST, ID", {2, 3, 1, 4, 5, 6, 7, 8, 10, 11, 9, 12, 13, 14, 15},
       {2, 3, 8, 1, 10, 11, 15, 9}},
      {"NULL at the second level of a descending group", u"WG", u"ID, V, G",
       u"By=G DESC, V, ID", {10, 11, 15, 14, 13, 12, 9, 2, 3, 8, 7, 6, 5, 4, 1},
       {2, 3, 8, 1, 10, 11, 15, 9}},
  };
  for (const auto& C : Cases) {
    for (Integer Key : C.Keys) {
      SCOPED_TRACE(std::string(C.Name) + " at " + std::to_string(Key));
      TDA_Query* Q = RefinedQuery(C.Table, C.Columns);
      Q->OrderingItems()->SetText(C.Order);
      Q->SetOrderingItemNo(1);
      Q->Open();
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
      const bool Found = Q->LookupKeyForFields(true);
      EXPECT_TRUE(Found);
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
      if (!Found) {
        delete Q;
        continue;
      }
      std::vector<Integer> Ids;
      for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
        Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      const auto At = std::find(C.Expected.begin(), C.Expected.end(), Key);
      EXPECT_EQ(Ids, std::vector<Integer>(At, C.Expected.end()));
      Ids.clear();
      Q->Last();
      for (Integer Guard = 0; !Q->Bof() && Guard < 40; ++Guard, Q->Prior())
        Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, std::vector<Integer>(C.Expected.rbegin(), C.Expected.rend()));
      delete Q;
    }
  }
}

// A key looked up outside the buffer whose row holds NULL in the ordering column: the window
// opens at that row (NULL there is not an empty value the cursors could compare with), finds
// it, and reads on from it to the end.
TEST_F(WindowBoundaryDbTest, AKeyLookedUpOpensTheWindowAtItsRowsNullValue) {
  for (Integer Key : {1, 3, 5}) {
    SCOPED_TRACE(Key);
    TDA_Query* Q = RefinedQuery(u"WN");
    Q->Open();
    Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
    EXPECT_TRUE(Q->LookupKeyForFields(true));
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
    std::vector<Integer> Ids, After;
    for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    for (Integer i = Key; i <= 15; ++i) After.push_back(i);
    EXPECT_EQ(Ids, After);
    delete Q;
  }
}

// A search string the user typed is text, whatever its words: the word NULL typed into the
// incremental search of a refined window over a text column finds the rows holding that text,
// not those NULL there, and the window opened at it reads on to the end and back over every
// row. So do the texts around it.
TEST_F(WindowBoundaryDbTest, ASearchStringThatReadsNullIsText) {
  const std::vector<Integer> Ascending{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const std::vector<Integer> Descending{11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
  const struct {
    const Char* Order;
    const Char* Typed;
    Integer Row;  // the row the search lands on, 0 for none
    const std::vector<Integer>& Expected;  // every row, in the order
  } Cases[] = {
      {u"By=V, ID", u"NULL", 11, Ascending},
      {u"By=V, ID", u"NU", 11, Ascending},
      {u"By=V, ID", u"'NULL'", 0, Ascending},
      // Descending, the rows NULL come last: a search taken for NULL opened the window there.
      {u"By=V DESC, ID", u"NULL", 11, Descending},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(String(C.Order) + u" " + C.Typed));
    TDA_Query* Q = RefinedQuery(u"WT");
    Q->OrderingItems()->SetText(C.Order);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    const bool Found = Q->IncSearchString(C.Typed, 1, false);
    EXPECT_EQ(Found, C.Row != 0);
    if (C.Row != 0) {
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
      EXPECT_EQ(Q->FieldByName(u"V")->GetAsString(), u"NULL");
      std::vector<Integer> Ids;
      for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
        Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      const auto At = std::find(C.Expected.begin(), C.Expected.end(), C.Row);
      EXPECT_EQ(Ids, std::vector<Integer>(At, C.Expected.end()));
    }
    std::vector<Integer> Ids;
    Q->Last();
    for (Integer Guard = 0; !Q->Bof() && Guard < 40; ++Guard, Q->Prior())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(C.Expected.rbegin(), C.Expected.rend()));
    delete Q;
  }
}

// A refine string tells a level NULL (the bare word) from the text NULL (quoted): moving the
// window from the one to the other opens it at the other rows, each way, as it does between
// any two values.
TEST_F(WindowBoundaryDbTest, TheWindowMovesBetweenNullAndTheTextNull) {
  const struct {
    const Char* Refine;
    Integer Row;  // the first row of the window
  } Steps[] = {
      {u"NULL", 1}, {u"'NULL'", 11}, {u"NULL", 1}, {u"''", 6}, {u"'NULL'", 11}, {u"NULL", 1},
  };
  for (const Char* Order : {u"By=V, ID", u"By=V DESC, ID"}) {
    SCOPED_TRACE(StringToUtf8(Order));
    TDA_Query* Q = RefinedQuery(u"WT");
    Q->OrderingItems()->SetText(Order);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    for (const auto& S : Steps) {
      SCOPED_TRACE(StringToUtf8(S.Refine));
      // Re-opened, the window stands before its first row.
      Q->SetOrderingRefineStr(S.Refine);
      EXPECT_EQ(Q->GetOrderingRefineStr(), S.Refine);
      Q->Next();
      ASSERT_FALSE(Q->Eof());
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), S.Row);
    }
    // So does a key looked up outside the window, whose row's refine criteria move it.
    for (Integer Key : {3, 13, 2, 12, 7}) {
      SCOPED_TRACE(Key);
      Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
      EXPECT_TRUE(Q->LookupKeyForFields(true));
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
    }
    delete Q;
  }
}

// The empty text is a value of a text column like any other: a window first opened at it (no
// refine string before) opens at the rows holding it, not at the top of the order, and so does
// one opened at the text NULL or at NULL itself, in either direction of the order. No refine
// string then takes the window back to the top.
TEST_F(WindowBoundaryDbTest, AWindowFirstOpenedAtTheEmptyTextStandsAtItsRows) {
  const struct {
    const Char* Order;
    const Char* Refine;
    Integer Row;  // the first row of the window
    Integer Top;  // the first row of the order
  } Cases[] = {
      {u"By=V, ID", u"''", 6, 1},           {u"By=V, ID", u"'NULL'", 11, 1},
      {u"By=V, ID", u"NULL", 1, 1},         {u"By=V DESC, ID", u"''", 6, 11},
      {u"By=V DESC, ID", u"'NULL'", 11, 11}, {u"By=V DESC, ID", u"NULL", 1, 11},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(String(C.Order) + u" " + C.Refine));
    TDA_Query* Q = RefinedQuery(u"WT");
    Q->OrderingItems()->SetText(C.Order);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    ASSERT_TRUE(Q->GetOrderingRefineStr().empty());
    Q->SetOrderingRefineStr(C.Refine);
    EXPECT_EQ(Q->GetOrderingRefineStr(), C.Refine);
    Q->Next();
    ASSERT_FALSE(Q->Eof());
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
    Q->SetOrderingRefineStr(u"");
    EXPECT_TRUE(Q->GetOrderingRefineStr().empty());
    Q->Next();
    ASSERT_FALSE(Q->Eof());
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Top);
    delete Q;
  }
}

// A column may show its text with the blanks in front dropped; a window still opens and reads
// on at the text the row holds. The boundary rows of the window (' b', shown as "b") must not
// move it past the rows of 'a', which the order puts between ' b' and "b", nor read any row
// twice, whichever row the window is opened at and in either direction.
TEST_F(WindowBoundaryDbTest, AWindowOverTextShownWithoutLeadingBlanksReadsEveryRowOnce) {
  const std::vector<Integer> ById{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (TDA_ColumnTrimming Mode : {ctLeft, ctBoth, ctAll, ctRight}) {
    for (Integer Key : {3, 8, 13}) {
      SCOPED_TRACE(std::to_string(Mode) + " at " + std::to_string(Key));
      TDA_Query* Q = RefinedQuery(u"WB");
      Q->Open();
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      Q->FieldByName(u"V")->SetTrimming(Mode);
      ExpectEveryRowOnceFrom(Q, Key, ById);
      delete Q;
    }
  }
}

// A window ordered by two columns of the same name from two tables of a join (A.G, then B.G):
// each level has a value of its own at the window's edge, and the cursors reading past it
// compare each level with its own value, whichever row the window is opened at and in either
// direction, as they do for two columns of different names. (B is the group read backwards:
// 2 for A.ID 1 to 7, and 1 for A.ID 8 to 15.)
TEST_F(WindowBoundaryDbTest, TwoLevelsOfTheSameColumnNameKeepTheirOwnValues) {
  const std::vector<Integer> Expected{8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  const struct {
    const char* Name;
    const Char* Second;  // the second table and its group column
    const Char* Column;
  } Cases[] = {{"same name", u"WG", u"G"}, {"another name", u"WH", u"H"}};
  for (const auto& C : Cases)
    for (Integer Key : {1, 5, 8, 9, 13}) {
      SCOPED_TRACE(std::string(C.Name) + " at " + std::to_string(Key));
      TDA_Query* Q = TwoLevelQuery(C.Second, C.Column);
      Q->Open();
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      ExpectEveryRowOnceFrom(Q, Key, Expected);
      delete Q;
    }
}

// A column may show its text in capitals or in small letters over mixed-case rows; a window
// still opens and reads on at the text the row holds. Opened at the case the column shows
// ("AB" for 'ab', "b" for 'B'), the window started among other rows of the order: it read
// rows twice or passed rows by.
TEST_F(WindowBoundaryDbTest, AWindowOverTextShownInOneCaseReadsEveryRowOnce) {
  const std::vector<Integer> ById{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (TDA_CharCase Case : {ccUpperCase, ccLowerCase}) {
    for (Integer Key : {3, 8, 13}) {
      SCOPED_TRACE(std::string(Case == ccUpperCase ? "capitals" : "small letters") + " at " +
                   std::to_string(Key));
      TDA_Query* Q = RefinedQuery(u"WC");
      Q->Open();
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      Q->FieldByName(u"V")->SetCharCase(Case);
      ExpectEveryRowOnceFrom(Q, Key, ById);
      delete Q;
    }
  }
}

// The same window of two levels of one column name, reached by the other ways a window opens
// anew at a row: a locate by key, a locate by both levels' values, an incremental search on the
// first level and a bookmark. From the row reached the window reads on to its end and back to
// its start with each level compared with its own value.
TEST_F(WindowBoundaryDbTest, TwoLevelsOfTheSameColumnNameKeepTheirOwnValuesWhereverTheWindowOpens) {
  const std::vector<Integer> Expected{8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  const struct {
    const char* Name;
    const Char* Second;
    const Char* Column;
  } Tables[] = {{"same name", u"WG", u"G"}, {"another name", u"WH", u"H"}};
  const struct {
    const char* Name;
    Integer Row;  // the row the move reaches
    std::function<bool(TDA_Query*)> Move;
  } Moves[] = {
      {"locate by key", 5, [](TDA_Query* Q) { return Q->Locate(u"ID", Variant(5), {}); }},
      {"locate by both levels", 1,
       [](TDA_Query* Q) {
         return Q->Locate(u"G;BG", VarArrayOf({Variant(1), Variant(2)}), {});
       }},
      {"locate by the first level", 8, [](TDA_Query* Q) { return Q->Locate(u"G", Variant(1), {}); }},
      {"incremental search", 9, [](TDA_Query* Q) { return Q->IncSearchString(u"2", 1, true); }},
      {"bookmark", 12,
       [](TDA_Query* Q) {
         // The bookmark of row 12, taken at the row, then used from the far end.
         Q->KeyFieldByName(u"ID")->SetAsInteger(12);
         if (!Q->LookupKeyForFields(true)) return false;
         const RawByteString Mark = Q->GetBookmark();
         Q->KeyFieldByName(u"ID")->SetAsInteger(15);
         if (!Q->LookupKeyForFields(true)) return false;
         Q->SetBookmark(Mark);
         return Q->GetBookmark() == Mark;
       }},
  };
  for (const auto& T : Tables)
    for (const auto& M : Moves) {
      SCOPED_TRACE(std::string(T.Name) + ", " + M.Name);
      TDA_Query* Q = TwoLevelQuery(T.Second, T.Column);
      Q->Open();
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      // Start at the far end, so that the move opens the window anew.
      Q->KeyFieldByName(u"ID")->SetAsInteger(15);
      ASSERT_TRUE(Q->LookupKeyForFields(true));
      EXPECT_TRUE(M.Move(Q));
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), M.Row);
      const auto At = std::find(Expected.begin(), Expected.end(), M.Row);
      std::vector<Integer> Ids;
      for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
        Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, std::vector<Integer>(At, Expected.end()));
      Ids.clear();
      for (Q->Last(); !Q->Bof() && Ids.size() < 40; Q->Prior())
        Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, std::vector<Integer>(Expected.rbegin(), Expected.rend()));
      delete Q;
    }
}

// A search typed into a column shown in one case is searched in that case: typed "b" looks for
// the rows shown "B" (or "b"), whatever the case they hold. The window the search re-opens
// opens where the first of those rows can stand: opened at what was typed ("b", after every
// 'B' and 'ab' in the order), it held none of the rows the search looked for, and the search
// found nothing.
TEST_F(WindowBoundaryDbTest, ASearchTypedOverTextShownInOneCaseOpensBeforeEveryMatch) {
  const struct {
    TDA_CharCase Case;
    const Char* Typed;
    Integer Row;  // the first row shown with the text in the column's case
  } Cases[] = {
      {ccUpperCase, u"b", 6},   // 'B'
      {ccUpperCase, u"ab", 1},  // 'Ab' shown "AB" comes first; 'ab' comes last
      {ccUpperCase, u"B", 6},   // typed in capitals already
      {ccLowerCase, u"b", 6},   // 'B' shown "b"
      {ccLowerCase, u"AB", 1},  // 'Ab' shown "ab"
  };
  for (const auto& C : Cases) ExpectSearchOpensAtItsFirstMatch(u"WC", C.Case, C.Typed, C.Row);
}

// Between the two cases of a letter may stand a row of another letter shown greater than the
// typed text ('C' between 'B' and 'b'): the search walks over it, as the rows shown in the
// letter's other case may still follow. Taken for past the target, it ended a search for "B" on
// 'C' and never reached 'b'.
TEST_F(WindowBoundaryDbTest, ASearchTypedOverTextShownInOneCaseWalksOverAnotherLetterBetweenTheCases) {
  const struct {
    TDA_CharCase Case;
    const Char* Typed;
    Integer Row;
  } Cases[] = {
      {ccUpperCase, u"b", 6}, {ccUpperCase, u"C", 1}, {ccLowerCase, u"B", 6}, {ccLowerCase, u"c", 1},
  };
  for (const auto& C : Cases) ExpectSearchOpensAtItsFirstMatch(u"WD", C.Case, C.Typed, C.Row);
}

// The typed text grows and shrinks (a key typed, a backspace) over a column shown in one case:
// each text opens the window where its first match can stand and finds it, also after a text
// that matched nothing and after a shorter one; texts no row shows (a letter too many, an accent,
// a digit) find nothing.
TEST_F(WindowBoundaryDbTest, ASearchTypedOverTextShownInOneCaseFollowsEveryKeyAndBackspace) {
  const struct {
    TDA_CharCase Case;
    const Char* Typed;
    Integer Row;  // the first row shown with the text, 0 for none
  } Steps[] = {
      {ccUpperCase, u"a", 1},  {ccUpperCase, u"ab", 1}, {ccUpperCase, u"abc", 0},
      {ccUpperCase, u"ab", 1}, {ccUpperCase, u"b", 6},  {ccUpperCase, u"ba", 0},
      {ccUpperCase, u"b", 6},  {ccUpperCase, u"\u00e1", 0}, {ccUpperCase, u"1", 0},
      {ccUpperCase, u"A", 1},  {ccLowerCase, u"A", 1},  {ccLowerCase, u"Ab", 1},
      {ccLowerCase, u"B", 6},  {ccLowerCase, u"Bx", 0}, {ccLowerCase, u"b", 6},
  };
  TDA_Query* Q = RefinedQuery(u"WC");
  Q->Open();
  ASSERT_TRUE(Q->GetHorizontalRefinement());
  for (const auto& S : Steps) {
    SCOPED_TRACE(std::string(S.Case == ccUpperCase ? "capitals: " : "small letters: ") +
                 StringToUtf8(S.Typed));
    Q->FieldByName(u"V")->SetCharCase(S.Case);
    EXPECT_EQ(Q->IncSearchString(S.Typed, 1, false), S.Row != 0);
    if (S.Row != 0) EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), S.Row);
  }
  delete Q;
}

// The same over a letter whose capital has the greater code (y with diaeresis): the window a
// search typed in either case opens where the first row it may match stands, the small letter
// here. Opened at the capital, it began past every row holding the small letter, and the search
// landed on the first capital instead.
class WindowBoundaryUnicodeDbTest : public WindowBoundaryDbTest {
protected:
  String CharSet() const override { return u"UTF8"; }
};

TEST_F(WindowBoundaryUnicodeDbTest, ASearchTypedOverTextShownInOneCaseOpensBeforeEveryMatch) {
  const String Small = u"\u00FF", Capital = u"\u0178";
  const struct {
    TDA_CharCase Case;
    String Typed;
    Integer Row;  // the first row shown with the text in the column's case
  } Cases[] = {
      {ccUpperCase, Small, 6},    // the small letter, shown as its capital
      {ccUpperCase, Capital, 6},  // typed in capitals already
      {ccLowerCase, Capital, 6},  // the capital, shown as the small letter
      {ccLowerCase, Small, 6},
      {ccUpperCase, u"a", 1},     // a letter whose capital has the smaller code
  };
  for (const auto& C : Cases) ExpectSearchOpensAtItsFirstMatch(u"WY", C.Case, C.Typed, C.Row);
}

// Letters whose cases lie outside Latin-1, and one whose capital would: the micro sign keeps its
// own form in capitals (its capital, the Greek capital mu, is not a Latin-1 letter), so it is a
// text of its own, and the Greek letters find only the Greek rows. Each search opens the window
// at its first row and reads on from there and back over every row once.
TEST_F(WindowBoundaryUnicodeDbTest, ASearchTypedOverTextShownInCapitalsOutsideLatin1) {
  const std::vector<Integer> ById{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const String Micro = u"\u00B5", Capital = u"\u039C", Small = u"\u03BC";
  const struct {
    String Typed;
    Integer Row;  // the first row shown with the typed text in capitals
    String Shown;
  } Cases[] = {{Micro, 6, Micro}, {Capital, 11, Capital}, {Small, 11, Capital}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Typed));
    TDA_Query* Q = RefinedQuery(u"WM");
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->FieldByName(u"V")->SetCharCase(ccUpperCase);
    EXPECT_TRUE(Q->IncSearchString(C.Typed, 1, false));
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
    EXPECT_EQ(Q->FieldByName(u"V")->GetAsString(), C.Shown);
    std::vector<Integer> Ids;
    for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(ById.begin() + (C.Row - 1), ById.end()));
    Ids.clear();
    Q->Last();
    for (Integer Guard = 0; !Q->Bof() && Guard < 40; ++Guard, Q->Prior())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(ById.rbegin(), ById.rend()));
    delete Q;
  }
}

// The same in a descending order: there the rows holding a letter's greater code come first, and
// the window a search typed over a column shown in one case opens at the typed text with each
// letter in its greater code. Opened at the smaller one, it began past every row holding the
// greater one ('ab' before 'Ab' and 'B'), and the search landed on a later row or on none.
TEST_F(WindowBoundaryDbTest, ASearchTypedInADescendingOrderOpensBeforeEveryMatch) {
  // WC ordered by V descending: 'ab' (11-15), 'B' (6-10), 'Ab' (1-5).
  const std::vector<Integer> Order{11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
  const struct {
    TDA_CharCase Case;
    const Char* Typed;
    Integer Row;  // the first row in the order shown with the text in the column's case
  } Cases[] = {
      {ccNormal, u"a", 11},     {ccNormal, u"A", 1},      {ccNormal, u"B", 6},
      {ccUpperCase, u"a", 11},  {ccUpperCase, u"A", 11},  {ccUpperCase, u"ab", 11},
      {ccUpperCase, u"b", 6},   {ccLowerCase, u"A", 11},  {ccLowerCase, u"AB", 11},
      {ccLowerCase, u"B", 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Case == ccUpperCase   ? "capitals: "
                             : C.Case == ccLowerCase ? "small letters: "
                                                     : "as held: ") +
                 StringToUtf8(C.Typed));
    TDA_Query* Q = RefinedQuery(u"WC");
    Q->OrderingItems()->SetText(u"By=V DESC, ID");
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->FieldByName(u"V")->SetCharCase(C.Case);
    EXPECT_TRUE(Q->IncSearchString(C.Typed, 1, false));
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
    std::vector<Integer> Ids;
    for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(std::find(Order.begin(), Order.end(), C.Row), Order.end()));
    Ids.clear();
    Q->Last();
    for (Integer Guard = 0; !Q->Bof() && Guard < 40; ++Guard, Q->Prior())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(Order.rbegin(), Order.rend()));
    delete Q;
  }
}

// A number is searched by its whole part: in a descending order the values above the typed one
// with its whole part come before it, and the window opens past them. Opened at the typed
// number, a search for 0 began past the double just below 1 and found nothing.
TEST_F(WindowBoundaryDbTest, ASearchForANumberInADescendingOrderFindsEveryValueOfItsWholePart) {
  const struct {
    const Char* Typed;
    Integer Row;  // the first row found, 0 for none
  } Cases[] = {{u"2", 11}, {u"1", 6}, {u"0", 1}, {u"3", 0}, {u"-1", 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Typed));
    TDA_Query* Q = RefinedQuery();
    Q->OrderingItems()->SetText(u"By=V DESC, ID");
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    EXPECT_EQ(Q->IncSearchString(C.Typed, 1, false), C.Row != 0);
    if (C.Row != 0) EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
    delete Q;
  }
}

// Key by key in a descending order: each text typed, longer or shorter, as held or in a
// character case, finds the first row beginning with it, whether the order names the column
// alone, with a second column, or as the descending form of an ascending item (a negative item
// number). A text no row begins with finds nothing: one letter too many, a letter past every
// row, and a last character without a next code the column's set is sure to hold (the window
// then opens at the top and the search walks the whole of it).
TEST_F(WindowBoundaryDbTest, ASearchTypedInADescendingOrderFollowsEveryKey) {
  const struct {
    const Char* Items;
    Integer ItemNo;
  } Orders[] = {{u"By=V DESC, ID", 1}, {u"By=V DESC", 1}, {u"By=V, ID;V DESC, ID", -1}};
  const struct {
    TDA_CharCase Case;
    const Char* Typed;
    Integer Group;  // a row of the first group found ('ab' 11-15, 'B' 6-10, 'Ab' 1-5), 0 for none
  } Steps[] = {
      {ccNormal, u"a", 11},     {ccNormal, u"ab", 11},    {ccNormal, u"abc", 0},
      {ccNormal, u"ab", 11},    {ccNormal, u"A", 1},      {ccNormal, u"Ab", 1},
      {ccNormal, u"AB", 0},     {ccNormal, u"C", 0},      {ccNormal, u"B", 6},
      {ccNormal, u"~", 0},      {ccNormal, u"\u00e1", 0}, {ccNormal, u"b", 0},
      {ccNormal, u"Ab", 1},     {ccUpperCase, u"b", 6},   {ccUpperCase, u"ba", 0},
      {ccUpperCase, u"AB", 11}, {ccUpperCase, u"B", 6},   {ccUpperCase, u"c", 0},
      {ccLowerCase, u"B", 6},   {ccLowerCase, u"Ab", 11}, {ccLowerCase, u"abc", 0},
      {ccLowerCase, u"b", 6},
  };
  for (const auto& O : Orders) {
    SCOPED_TRACE(StringToUtf8(O.Items));
    TDA_Query* Q = RefinedQuery(u"WC");
    Q->OrderingItems()->SetText(O.Items);
    Q->SetOrderingItemNo(O.ItemNo);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    for (const auto& S : Steps) {
      SCOPED_TRACE(std::string(S.Case == ccUpperCase   ? "capitals: "
                               : S.Case == ccLowerCase ? "small letters: "
                                                       : "as held: ") +
                   StringToUtf8(S.Typed));
      Q->FieldByName(u"V")->SetCharCase(S.Case);
      EXPECT_EQ(Q->IncSearchString(S.Typed, 1, false), S.Group != 0);
      if (S.Group != 0) EXPECT_EQ((Q->FieldByName(u"ID")->GetAsInteger() - 1) / 5, (S.Group - 1) / 5);
    }
    delete Q;
  }
}

// The same over a letter whose capital has the greater code (y with diaeresis), descending:
// the capital's rows come first, and a search typed in either case opens the window past them
// (the next code after the capital, which the set holds) and finds them first.
TEST_F(WindowBoundaryUnicodeDbTest, ASearchTypedInADescendingOrderOpensBeforeEveryMatch) {
  // WY ordered by V descending: the capital (11-15), the small letter (6-10), 'a' (1-5).
  const std::vector<Integer> Order{11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
  const String Small = u"\u00FF", Capital = u"\u0178";
  const struct {
    TDA_CharCase Case;
    String Typed;
    Integer Row;
  } Cases[] = {
      {ccUpperCase, Small, 11}, {ccLowerCase, Capital, 11}, {ccNormal, Small, 6},
      {ccNormal, Capital, 11},  {ccUpperCase, u"a", 1},     {ccNormal, u"a", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Case == ccUpperCase   ? "capitals: "
                             : C.Case == ccLowerCase ? "small letters: "
                                                     : "as held: ") +
                 StringToUtf8(C.Typed));
    TDA_Query* Q = RefinedQuery(u"WY");
    Q->OrderingItems()->SetText(u"By=V DESC, ID");
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->FieldByName(u"V")->SetCharCase(C.Case);
    EXPECT_TRUE(Q->IncSearchString(C.Typed, 1, false));
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
    std::vector<Integer> Ids;
    for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(std::find(Order.begin(), Order.end(), C.Row), Order.end()));
    delete Q;
  }
}

// A number is searched by its whole part in an ascending order too: the first row of the whole
// part may hold a value below the one typed (-3.5 for "-3", 1 for "1.5", the double just below
// 1 for "0"), and the window opens before it. Opened at the typed number, it began past those
// rows: a search for "-3" landed on -3 past every -3.5, one for "1.5" found nothing.
TEST_F(WindowBoundaryDbTest, ASearchForANumberInAnAscendingOrderFindsEveryValueOfItsWholePart) {
  const struct {
    const Char* Table;
    const Char* Typed;
    Integer Row;  // the first row found, 0 for none
  } Cases[] = {
      {u"WS", u"-4", 1}, {u"WS", u"-3", 6}, {u"WS", u"-3.5", 6}, {u"WS", u"-3.9", 6},
      {u"WS", u"-2", 0}, {u"WS", u"-5", 0}, {u"W", u"0", 1},     {u"W", u"0.5", 1},
      {u"W", u"1", 6},   {u"W", u"1.5", 6}, {u"W", u"2.9", 11},  {u"W", u"3", 0},
      {u"W", u"-1", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Table) + ": " + StringToUtf8(C.Typed));
    TDA_Query* Q = RefinedQuery(C.Table);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    EXPECT_EQ(Q->IncSearchString(C.Typed, 1, false), C.Row != 0);
    if (C.Row != 0) EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
    delete Q;
  }
}

// A text typed over a number that does not read as one (a minus sign alone, as the first key of
// a negative number, a letter) finds nothing and leaves the window as it was: the dataset stays
// open on its row, the search reports no match, and the next number typed is searched as usual.
// Handed to the window as its value, the text raised a conversion error from the re-open and
// left the dataset closed.
TEST_F(WindowBoundaryDbTest, ATextThatReadsAsNoNumberFindsNothingAndKeepsTheWindow) {
  for (const Char* Order : {u"By=V, ID", u"By=V DESC, ID"}) {
    for (const Char* Typed : {u"-", u"X", u"1-", u"E"}) {
      SCOPED_TRACE(StringToUtf8(Order) + ": " + StringToUtf8(Typed));
      TDA_Query* Q = RefinedQuery();
      Q->OrderingItems()->SetText(Order);
      Q->SetOrderingItemNo(1);
      Q->Open();
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      Q->Next();
      const Integer Before = Q->FieldByName(u"ID")->GetAsInteger();
      bool Found = true;
      EXPECT_EQ(testsupport::MessageOf([&] { Found = Q->IncSearchString(Typed, 1, false); }),
                u"(no exception)");
      EXPECT_FALSE(Found);
      ASSERT_TRUE(Q->Active());
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Before);
      EXPECT_TRUE(Q->IncSearchString(u"2", 1, false));
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 11);
      delete Q;
    }
  }
}

// A column compared without case (NOCASE) is ordered by its upper-cased text: the rows read
// forwards from where the window opens and backwards from the end stand in that one order, each
// row once, ascending and descending. The cursor reading backwards must order by the same
// upper-cased text: ordered by the text as held, it gave 'Ab', 'B', 'ab' from the end, and the
// window showed 'B' between the two halves of "AB".
TEST_F(WindowBoundaryDbTest, AWindowOverANoCaseColumnReadsOneOrderBothWays) {
  const struct {
    const Char* Items;
    const Char* Typed;  // the search that opens the window, none for the top
    std::vector<Integer> Order;
  } Cases[] = {
      {u"By=V, ID", nullptr, {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 6, 7, 8, 9, 10}},
      {u"By=V, ID", u"b", {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 6, 7, 8, 9, 10}},
      {u"By=V DESC, ID", nullptr, {6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15}},
      {u"By=V DESC, ID", u"a", {6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Items) + (C.Typed ? ", searched " + StringToUtf8(C.Typed) : ""));
    TDA_Query* Q = RefinedQuery(u"WC");
    Q->ColumnAttributes()->SetText(u"V=NOCASE");
    Q->OrderingItems()->SetText(C.Items);
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Integer From = C.Order.front();
    if (C.Typed) {
      EXPECT_TRUE(Q->IncSearchString(C.Typed, 1, false));
      From = Q->FieldByName(u"ID")->GetAsInteger();
    }
    std::vector<Integer> Ids;
    for (Integer Guard = 0; !Q->Eof() && Guard < 40; ++Guard, Q->Next())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(std::find(C.Order.begin(), C.Order.end(), From), C.Order.end()));
    Ids.clear();
    Q->Last();
    for (Integer Guard = 0; !Q->Bof() && Guard < 40; ++Guard, Q->Prior())
      Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(C.Order.rbegin(), C.Order.rend()));
    delete Q;
  }
}
