// Last on a one-way cursor within its own scroll step: BeforeScroll on the row the dataset stood
// on before the fetch to the end lets that row go; a BeforeScroll that refuses leaves the
// dataset on that row with nothing fetched; Last from the last row.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::Here;
using rowwalks::NoException;
using rowwalks::Raised;

class OneWayLastScrollDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE OL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO OL VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  // A cached live one-way query over OL ordered by ID; Hidden: the filter hides rows 4 and 5.
  TDA_Query* Rows(bool WholeRows, bool Hidden) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM OL ORDER BY ID");
    Q->KeyLinks()->SetText(u"OL.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetEditSQL()->SetText(u"UPDATE OL SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM OL WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    if (Hidden) {
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() <= 3;
      });
      Q->SetFiltered(true);
    }
    Q->SetUnidirectional(true);
    return Q;
  }
};

}  // namespace

// A BeforeScroll that refuses Last leaves the dataset on the row it stood on, with no
// AfterScroll, and nothing fetched: the next row is still there to step onto.
TEST_F(OneWayLastScrollDbTest, RefusedBeforeScrollKeepsTheRowAndFetchesNothing) {
  for (const bool Hidden : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Hidden ? "last rows hidden, " : "") +
                   (WholeRows ? "whole rows" : "keys"));
      TDA_Query* Q = Rows(WholeRows, Hidden);
      Q->Open();
      Q->Next();
      ASSERT_EQ(Here(Q), "2:n2");
      int After = 0;
      Q->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      Q->SetAfterScroll([&](TDA_Dataset*) { ++After; });
      EXPECT_EQ(Raised([&] { Q->Last(); }), "scroll refused");
      EXPECT_EQ(After, 0);
      EXPECT_EQ(Here(Q), "2:n2");
      EXPECT_EQ(Q->RowNum(), 2);
      Q->SetBeforeScroll(nullptr);
      Q->SetAfterScroll(nullptr);
      Q->Next();
      EXPECT_EQ(Here(Q), "3:n3");
      EXPECT_EQ(Raised([&] { Q->Last(); }), NoException);
      EXPECT_EQ(Here(Q), Hidden ? "3:n3" : "5:n5");
      delete Q;
      Tr->Rollback();
    }
}

// Last from the last row shown: one BeforeScroll and one AfterScroll on that row, as any Last
// (past the last row a one-way cursor's Last answers that it is at the end).
TEST_F(OneWayLastScrollDbTest, LastFromTheLastRowScrollsOnIt) {
  for (const bool Hidden : {false, true}) {
    SCOPED_TRACE(Hidden ? "last rows hidden" : "all rows shown");
    TDA_Query* Q = Rows(/*WholeRows=*/false, Hidden);
    Q->Open();
    Q->Last();
    const std::string Last = Hidden ? "3:n3" : "5:n5";
    ASSERT_EQ(Here(Q), Last);
    std::string Seen;
    Q->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Here(D) + ","; });
    Q->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Here(D) + ","; });
    EXPECT_EQ(Raised([&] { Q->Last(); }), NoException);
    EXPECT_EQ(Seen, "before " + Last + ",after " + Last + ",");
    EXPECT_EQ(Here(Q), Last);
    EXPECT_EQ(Q->RowNum(), Hidden ? 3 : 5);
    Q->SetBeforeScroll(nullptr);
    Q->SetAfterScroll(nullptr);
    delete Q;
    Tr->Rollback();
  }
}
