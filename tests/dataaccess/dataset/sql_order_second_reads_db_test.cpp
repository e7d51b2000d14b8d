// A query ordered by what its select list gives a column (a place, an alias, a computed value),
// or by an item the server reads differently from a plain column: the rows come in the server's
// order whether the query reads whole rows or keys, from the top or from where it is asked, and
// a window opened at a value stands on that value's row.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

class SqlOrderSecondReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  // FR as the window tests seed it, and FQ: the same IDs and V, its names running the other way
  // (n80 for row 10), and a column whose name begins with a word the ORDER BY knows.
  static void SetUpTestSuite() {
    std::string S = windowfixtures::WindowScript();
    S += "CREATE TABLE FQ (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20), "
         "NULLS_AT INTEGER);";
    for (int i = 1; i <= 8; ++i)
      S += "INSERT INTO FQ VALUES (" + std::to_string(i * 10) + ", " + std::to_string(i * 10) +
           ", 'n" + std::to_string(90 - i * 10) + "', 0);";
    CreateDatabase({.Script = S});
  }
  static std::string Id(TDA_Dataset* D) {
    if (D->Eof() && D->Bof()) return "none";
    if (D->Eof()) return "eof";
    if (D->Bof()) return "bof";
    return std::to_string(D->FieldByName(u"ID")->GetAsInteger());
  }
  // The IDs from where the dataset stands up to the beginning and down to the end ("10,20,").
  static std::string Down(TDA_Dataset* D) {
    while (!D->Bof()) D->Prior();
    std::string Ids;
    for (D->Next(); !D->Eof(); D->Next()) Ids += Id(D) + ",";
    return Ids;
  }
  // The IDs from Last up to the beginning, in list order.
  static std::string Up(TDA_Dataset* D) {
    std::string Ids;
    for (D->Last(); !D->Bof(); D->Prior()) Ids = Id(D) + "," + Ids;
    return Ids;
  }
};

}  // namespace

// Each case read by whole rows and by keys, from the top and from where it is asked: every row
// once in the server's order, walked down and up, a window asked at Refine standing on At, and
// from there a bookmark of a row above the window reached.
TEST_F(SqlOrderSecondReadsDbTest, OrderedByWhatTheSelectListGivesAColumn) {
  const std::string Rising = "10,20,30,40,50,60,70,80,";
  const std::string Falling = "80,70,60,50,40,30,20,10,";
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* Order;
    std::string Rows;
    const char16_t* Refine;
    Integer At;
    const char16_t* Attributes = u"";
    bool RefinedToo = true;  // read from where asked as well as from the top
  } Cases[] = {
      {"a computed column by its alias", u"SELECT ID, V + 0 AS W, NAME FROM FR", u"W", Rising,
       u"'50'", 50},
      {"a computed column by its place", u"SELECT ID, V + 0 AS W, NAME FROM FR", u"2", Rising,
       u"'50'", 50},
      // The alias wins over the column of that name: rows by 90 - V.
      {"an alias naming another column", u"SELECT ID, 90 - V AS V, NAME FROM FR", u"V", Falling,
       u"'40'", 50},
      {"two columns swapping their names", u"SELECT ID, NAME AS V, V AS NAME FROM FQ", u"V",
       Falling, u"'n40'", 50},
      {"a quoted alias with a blank", u"SELECT ID, V AS \"my w\", NAME FROM FR", u"\"my w\"",
       Rising, u"'50'", 50},
      {"a place behind a comment", u"SELECT ID, V, NAME FROM FR", u"/* by place */ 2", Rising,
       u"'50'", 50},
      {"a place with a comment behind it", u"SELECT ID, V, NAME FROM FR", u"2/* by place */",
       Rising, u"'50'", 50},
      {"a second item whose column begins with NULLS", u"SELECT ID, V, NAME, NULLS_AT FROM FQ",
       u"V, ID + NULLS_AT", Rising, u"'50'", 50},
      {"a qualified column beside an alias of its name",
       u"SELECT ID, 90 - V AS V, FR.V AS RV, NAME FROM FR", u"FR.V", Rising, u"'50'", 50},
      {"a qualified column beside an alias of its name, unselected",
       u"SELECT ID, 90 - V AS V, NAME FROM FR", u"FR.V", Rising, u"'50'", 50},
      {"a parameter in a second item", u"SELECT ID, V, NAME FROM FR",
       u"V, CASE WHEN :P = 1 THEN ID END", Rising, u"'50'", 50},
      // A column qualified by its relation with a quoted name is a column, not an expression.
      {"a quoted column qualified by its relation", u"SELECT ID, V, NAME FROM FR", u"FR.\"V\"",
       Rising, u"'50'", 50},
      {"a quoted column qualified by its quoted relation", u"SELECT ID, V, NAME FROM FR",
       u"\"FR\".\"V\" DESC", Falling, u"'50'", 50},
      // Compared without case: by the upper-cased item, which the alias does not name there.
      {"an alias compared without case", u"SELECT ID, V, NAME AS N FROM FQ", u"N", Falling,
       u"'N40'", 50, u"N=NOCASE", true},
  };
  for (const bool Refined : {false, true})
    for (const bool Whole : {true, false})
      for (const auto& C : Cases) {
        if (Refined && !C.RefinedToo) continue;
        SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys") +
                     (Refined ? ", read from where asked" : ", read from the top"));
        TDA_Query* Q = NewQuery(C.Select);
        Q->KeyLinks()->SetText(String(u"ID"));
        Q->SetFetchWholeRows(Whole);
        Q->ColumnAttributes()->SetText(C.Attributes);
        Q->OrderingItems()->SetText(String(u"By=") + C.Order);
        if (Refined) {
          Q->OrderingLinks()->SetText(u"V=1");
          Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
          Q->SetOrderingLinkName(u"V");
        }
        Q->SetOrderingItemNo(1);
        const std::string Failed = rowwalks::Raised([&] {
          Q->Prepare();
          if (TDA_Column* P = Q->FindParam(u"P")) P->SetAsInteger(1);
          Q->Open();
          EXPECT_EQ(Down(Q), C.Rows);
          EXPECT_EQ(Up(Q), C.Rows);
          if (!Refined) return;
          // The second row's bookmark, gone from the buffer with the window read at Refine: the
          // key lookup opens the window at that row's ordering values.
          Q->First();
          Q->Next();
          const std::string Second = Id(Q);
          const auto Mark = Q->GetBookmark();
          Q->SetOrderingRefineStr(C.Refine);
          Q->Next();
          EXPECT_EQ(Id(Q), std::to_string(C.At));
          EXPECT_FALSE(Q->GetBufferHasBof());
          const Integer Seeks = Q->SeekCount();
          Q->SetBookmark(Mark);
          EXPECT_EQ(Id(Q), Second);
          // Asked of the server (a seek statement it refused would go unseen: the rows are then
          // read on from the window's end instead).
          EXPECT_GT(Q->SeekCount(), Seeks);
          EXPECT_EQ(Down(Q), C.Rows);
        });
        EXPECT_EQ(Failed, rowwalks::NoException);
        delete Q;
        Tr->Rollback();
      }
}

// A place past the select list (or none: 0) names no column: the open is refused with the
// server's words in every mode, nothing stays open, and the query opens once given a place that
// holds a column.
TEST_F(SqlOrderSecondReadsDbTest, APlacePastTheSelectListIsRefusedAndLeavesNothingOpen) {
  for (const bool Refined : {false, true})
    for (const bool Whole : {true, false})
      for (const char16_t* Place : {u"4", u"0"}) {
        SCOPED_TRACE(StringToUtf8(Place) + (Whole ? ", whole rows" : ", keys") +
                     (Refined ? ", read from where asked" : ", read from the top"));
        TDA_Query* Q = NewQuery(u"SELECT ID, V, NAME FROM FR");
        Q->KeyLinks()->SetText(String(u"ID"));
        Q->SetFetchWholeRows(Whole);
        Q->OrderingItems()->SetText(String(u"Bad=") + Place + u"\r\nGood=2");
        if (Refined) {
          Q->OrderingLinks()->SetText(u"V=1");
          Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
          Q->SetOrderingLinkName(u"V");
        }
        Q->SetOrderingItemNo(1);
        const std::string Failed = rowwalks::Raised([&] { Q->Open(); });
        EXPECT_NE(Failed.find("position used in the ORDER BY"), std::string::npos) << Failed;
        EXPECT_FALSE(Q->Active());
        EXPECT_FALSE(Q->GetCursorIsOpen(nullptr));
        Q->SetOrderingItemNo(2);
        EXPECT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
        EXPECT_EQ(Down(Q), "10,20,30,40,50,60,70,80,");
        delete Q;
        Tr->Rollback();
      }
}

// A union ordered by a place of its result, with an ordering link that reads from where asked:
// the window's conditions and its turned-round order would name the union's columns inside its
// first select alone (the server refused the order read from the end, and the first select's
// rows past the value joined every row of the second). It is read without windows: every row
// once from the top and from the end, and a value asked for leaves it reading on from its row.
TEST_F(SqlOrderSecondReadsDbTest, AUnionOrderedByAPlaceIsReadWithoutWindows) {
  const std::string Rising = "10,20,30,40,50,60,70,80,";
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = NewQuery(
        u"SELECT ID, V, NAME FROM FR WHERE ID <= 40 UNION SELECT ID, V, NAME FROM FR WHERE ID > 40");
    Q->KeyLinks()->SetText(String(u"ID"));
    Q->SetFetchWholeRows(Whole);
    Q->OrderingItems()->SetText(String(u"By=2"));
    Q->OrderingLinks()->SetText(u"V=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
    Q->SetOrderingLinkName(u"V");
    Q->SetOrderingItemNo(1);
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(Down(Q), Rising);
                EXPECT_EQ(Up(Q), Rising);
                Q->First();
                Q->SetOrderingRefineStr(u"'50'");
                Q->Next();
                EXPECT_EQ(Id(Q), "20");
                EXPECT_EQ(Up(Q), Rising);
                EXPECT_EQ(Down(Q), Rising);
              }),
              rowwalks::NoException);
    delete Q;
    Tr->Rollback();
  }
}
