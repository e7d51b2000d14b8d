// Opening at a bookmark, and refreshing, after another statement inserted or deleted rows in
// front of the bookmarked row: the dataset lands on the same row (its key), not on the same row
// number; only a row that is gone leaves the row number to go by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_Query.h"
#include "DA_Statement.h"
#include "query_db_fixture.h"

namespace {

class BookmarkMovesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE BM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
                              "INSERT INTO BM VALUES (10, 'ten');"
                              "INSERT INTO BM VALUES (20, 'twenty');"
                              "INSERT INTO BM VALUES (30, 'thirty');"
                              "INSERT INTO BM VALUES (40, 'forty');"
                              "INSERT INTO BM VALUES (50, 'fifty');"});
  }
  TDA_Query* OnThirty() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM BM ORDER BY ID");
    Q->KeyLinks()->SetText(u"ID");
    Q->Open();
    while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != 30) Q->Next();
    return Q;
  }
  Integer Id(TDA_Query* Q) { return Q->FieldByName(u"ID")->GetAsInteger(); }
};

struct TMove {
  const char* Name;
  const char16_t* Sql;  // run between closing and opening again (empty: nothing)
  Integer Id;           // the row the dataset lands on
  Integer RowNum;       // and its row number there
  Integer ThirdId;      // the row that is third now
};

const TMove Moves[] = {
    {"nothing changed", u"", 30, 3, 30},
    {"two rows inserted in front", u"INSERT INTO BM SELECT ID - 9, NAME FROM BM WHERE ID < 30", 30,
     5, 11},
    {"two rows deleted in front", u"DELETE FROM BM WHERE ID < 30", 30, 1, 50},
    {"one row in front deleted", u"DELETE FROM BM WHERE ID = 10", 30, 2, 40},
    // The bookmarked row is gone: its row number is all there is to go by.
    {"the row itself deleted", u"DELETE FROM BM WHERE ID = 30", 40, 3, 40},
};

}  // namespace

TEST_F(BookmarkMovesDbTest, OpeningAtABookmarkLandsOnTheSameRow) {
  for (const TMove& M : Moves) {
    SCOPED_TRACE(M.Name);
    TDA_Query* Q = OnThirty();
    ASSERT_EQ(Id(Q), 30);
    const RawByteString B = Q->GetBookmark();
    const Integer N = Q->GetRowNum();
    Q->Close();
    if (*M.Sql) Run(M.Sql);
    Q->Open(B, String(), N);
    EXPECT_EQ(Id(Q), M.Id);
    EXPECT_EQ(Q->GetRowNum() - N, M.RowNum - 3);
    delete Q;
    Tr->Rollback();
  }
}

// A refresh that keeps the data position lands on the same row (the row number only when the
// row is gone); one that keeps the row number lands on whatever row is third now.
TEST_F(BookmarkMovesDbTest, ARefreshKeepsTheRowOrTheRowNumberAsAsked) {
  for (TDA_RefreshAction Action : {raKeepDataPos, raKeepDataPosOrRowNum, raKeepRowNum}) {
    for (const TMove& M : Moves) {
      SCOPED_TRACE(std::string(M.Name) + ", action " + std::to_string(static_cast<int>(Action)));
      TDA_Query* Q = OnThirty();
      Q->SetRefreshAction(Action);
      const Integer N = Q->GetRowNum();
      int AfterScroll = 0;
      Q->SetAfterScroll([&](TDA_Dataset*) { ++AfterScroll; });
      if (*M.Sql) Run(M.Sql);
      Q->Refresh();
      // The scroll handlers hear of a refresh at most once; one that keeps the data position
      // tells them only when it left the row it was on (a refresh by row number, given no
      // bookmark, counts as a scroll whatever row it finds).
      if (Action == raKeepRowNum)
        EXPECT_EQ(AfterScroll, 1);
      else
        EXPECT_EQ(AfterScroll, Id(Q) == 30 ? 0 : 1);
      if (Action == raKeepRowNum) {
        EXPECT_EQ(Id(Q), M.ThirdId);
        EXPECT_EQ(Q->GetRowNum(), N);
      } else {
        EXPECT_EQ(Id(Q), M.Id);
        EXPECT_EQ(Q->GetRowNum() - N, M.RowNum - 3);
      }
      delete Q;
      Tr->Rollback();
    }
  }
}
