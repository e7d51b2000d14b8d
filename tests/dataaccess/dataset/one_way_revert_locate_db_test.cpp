// A one-way cursor standing on the row it deleted in its cache, taking changes back; a Locate on
// a one-way cursor for a row behind it, by key and by another column; an open sent to a bookmark
// whose search is broken off by the program.
#include <gtest/gtest.h>

#include <string>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

using rowwalks::GoTo;
using rowwalks::Here;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

namespace {

class OneWayRevertLocateDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE RL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'h'; ++C)
      S += "INSERT INTO RL VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewLive(bool OneWay, bool KeyMode, bool Cached) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RL ORDER BY ID");
    Q->KeyLinks()->SetText(u"RL.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO RL (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE RL SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM RL WHERE ID = :OLD_ID");
    Q->SetUnidirectional(OneWay);
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetCachedUpdates(Cached);
    return Q;
  }
};

// The rows Next reads from where the dataset stands, the current one first: "3,4,5,".
std::string RestFromHere(TDA_Dataset* D) {
  std::string Rest;
  for (; !D->Eof(); D->Next()) Rest += Where(D) + ",";
  return Rest;
}

}  // namespace

// RevertRecord takes back the change of the row the dataset shows. A one-way cursor that deleted
// a row in its cache stands on that row hidden, its fields cleared: it shows no row, so there is
// nothing to take back, as a two-way dataset moved on from its deleted row takes back nothing of
// it either. The delete stays pending, and CancelUpdates takes it back.
TEST_F(OneWayRevertLocateDbTest, RevertRecordOnTheHiddenRowAOneWayCursorDeletedTakesNothingBack) {
  for (const Integer Id : {1, 3, 8})
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE("delete of " + std::to_string(Id) + (KeyMode ? ", keys fetched" : ""));
      TDA_Query* Q = NewLive(true, KeyMode, true);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, Id));
      Q->Delete();
      // No row shown: neither at an end nor holding a value.
      EXPECT_EQ(Here(Q), ":");
      EXPECT_EQ(Raised([&] { Q->RevertRecord(); }), NoException);
      EXPECT_EQ(Here(Q), ":");
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(Raised([&] { Q->CancelUpdates(); }), NoException);
      EXPECT_FALSE(Q->GetUpdatesPending());
      Q->First();
      EXPECT_EQ(RestFromHere(Q), "1,2,3,4,5,6,7,8,");
      delete Q;
      Tr->Rollback();
    }
}

// A Locate from row 5 for a row behind it, ahead of it, or on it, by the key column and by the
// NAME column, on a one-way and a two-way cursor: the key and the other column find the same
// row, and a one-way cursor finds it as a two-way one does.
TEST_F(OneWayRevertLocateDbTest, ALocateByKeyOrByAnotherColumnFindsTheSameRowBehindAOneWayCursor) {
  for (const Integer Sought : {2, 4, 5, 7, 9})
    for (const bool ByName : {false, true})
      for (const bool KeyMode : {false, true})
        for (const bool OneWay : {true, false}) {
          SCOPED_TRACE("row " + std::to_string(Sought) + (ByName ? " by NAME" : " by ID") +
                       (KeyMode ? ", keys fetched" : "") + (OneWay ? ", one-way" : ", two-way"));
          TDA_Query* Q = NewLive(OneWay, KeyMode, false);
          Q->Open();
          ASSERT_TRUE(GoTo(Q, 5));
          bool Found = false;
          const std::string Name(1, static_cast<char>('a' + Sought - 1));
          EXPECT_EQ(Raised([&] {
                      Found = ByName ? Q->Locate(u"NAME", Variant(Utf8ToString(Name)), {})
                                     : Q->Locate(u"ID", Variant(Sought), {});
                    }),
                    NoException);
          EXPECT_EQ(Found, Sought <= 8);
          EXPECT_EQ(Where(Q), std::to_string(Sought <= 8 ? Sought : 5));
          std::string Rest;
          for (Integer R = Sought <= 8 ? Sought : 5; R <= 8; ++R) Rest += std::to_string(R) + ",";
          EXPECT_EQ(RestFromHere(Q), Rest);
          delete Q;
          Tr->Rollback();
        }
}

// An open sent to the bookmark of row 7, with row 3 to fall back on, whose search for the row the
// program breaks off from a fetched row's handler: the open stops there. It neither goes on to
// the row number nor to the first row, and reads no row after the one the program stopped on.
TEST_F(OneWayRevertLocateDbTest, AnOpenWhoseBookmarkSearchIsBrokenOffStopsRepositioning) {
  for (const bool Live : {true, false})
    for (const int StopAt : {1, 2}) {
      SCOPED_TRACE(std::string(Live ? "key links" : "no key links") + ", stopped at fetch " +
                   std::to_string(StopAt));
      TDA_Query* Q = Live ? NewLive(false, false, false)
                          : NewQuery(u"SELECT ID, NAME FROM RL ORDER BY ID");
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 7));
      const RawByteString Mark = Q->GetBookmark();
      Q->Close();
      int Fetched = 0;
      int AfterStop = 0;
      Q->SetAfterFetchRow([&](TDA_Dataset* S) {
        if (Fetched >= StopAt) ++AfterStop;
        if (++Fetched == StopAt) S->AbortFetching(true);
      });
      const std::string Seen = Raised([&] { Q->Open(Mark, String(), 3); });
      Q->SetAfterFetchRow(nullptr);
      EXPECT_EQ(Seen, NoException);
      EXPECT_EQ(AfterStop, 0);
      EXPECT_NE(Where(Q), "3");
      delete Q;
      Tr->Rollback();
    }
}

// The start row a caller gives still bounds the search on a one-way cursor standing on row 5:
// from row 3 a row behind the cursor at or after it is found, by the key column and by NAME, and
// one before it is not, the cursor staying on row 5 with the rows after it still to read. It
// went back to row 5 by number, which a one-way cursor that had read on to the end could not
// reach: it stood before the first row, rows 5 to 7 gone.
TEST_F(OneWayRevertLocateDbTest, AGivenStartRowStillBoundsALocateBehindAOneWayCursor) {
  for (const Integer Sought : {2, 3, 4})
    for (const bool ByName : {false, true}) {
      SCOPED_TRACE("row " + std::to_string(Sought) + (ByName ? " by NAME" : " by ID"));
      TDA_Query* Q = NewLive(true, false, false);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 5));
      bool Found = false;
      const std::string Name(1, static_cast<char>('a' + Sought - 1));
      EXPECT_EQ(Raised([&] {
                  Found = ByName ? Q->Locate(u"NAME", Variant(Utf8ToString(Name)), {}, 3)
                                 : Q->Locate(u"ID", Variant(Sought), {}, 3);
                }),
                NoException);
      const Integer Lands = Sought >= 3 ? Sought : 5;
      EXPECT_EQ(Found, Sought >= 3);
      EXPECT_EQ(Where(Q), std::to_string(Lands));
      std::string Rest;
      for (Integer R = Lands; R <= 8; ++R) Rest += std::to_string(R) + ",";
      EXPECT_EQ(RestFromHere(Q), Rest);
      delete Q;
      Tr->Rollback();
    }
}
