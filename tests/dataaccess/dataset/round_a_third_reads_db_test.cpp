// Rows taken back, counted and taken in again: a skipped change taken back, the record count with
// deleted rows shown or hidden, rows an internal cursor reads that the list does not take, and
// kept rows a read from the bottom put in place whose server rows arrive further up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;
using windowfixtures::Here;
using windowfixtures::RowsIn;
using windowfixtures::TWalk;
using windowfixtures::WalkUp;
using windowfixtures::WalkWindow;

class RoundThirdReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = windowfixtures::WindowScript() + windowfixtures::MasterDetailScript();
    // Rows whose name the server refuses to be "bad": an apply cannot write such a change.
    S += "CREATE TABLE SKP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) CHECK (NAME <> 'bad'));";
    for (int i = 1; i <= 10; ++i)
      S += "INSERT INTO SKP VALUES (" + std::to_string(i) + ", 'p" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
};

}  // namespace

// A kept edit whose server row another writer moved up in the order, read again from the bottom:
// the read puts it after the row it followed, then its server row arrives further up and the
// kept row goes there. The dataset standing on it (as the current row, by row number, by a
// bookmark taken there) stays on the row with its edit; the rows walked up and down are each
// listed once, numbered one after another, and the record count is the server's.
TEST_F(RoundThirdReadsDbTest, AKeptEditTakenInFurtherUpKeepsTheDatasetOnIt) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Steps;
    const char* Listed;  // walked from the top once every row has come
    Integer Count;
  } Cases[] = {
      {"one row moved first",
       [this](TDA_Query* Q) {
         Go(Q, 70);
         Rename(Q, u"e70");
         Run(u"UPDATE FR SET V = 5 WHERE ID = 70");
       },
       "70:e70,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,80:n80,", 8},
      {"one row moved to the middle",
       [this](TDA_Query* Q) {
         Go(Q, 70);
         Rename(Q, u"e70");
         Run(u"UPDATE FR SET V = 25 WHERE ID = 70");
       },
       "10:n10,20:n20,70:e70,30:n30,40:n40,50:n50,60:n60,80:n80,", 8},
      {"two kept rows moved",
       [this](TDA_Query* Q) {
         Go(Q, 60);
         Rename(Q, u"e60");
         Go(Q, 70);
         Rename(Q, u"e70");
         Run(u"UPDATE FR SET V = 15 WHERE ID = 70");
         Run(u"UPDATE FR SET V = 25 WHERE ID = 60");
       },
       "10:n10,70:e70,20:n20,60:e60,30:n30,40:n40,50:n50,80:n80,", 8},
      {"the last row moved first",
       [this](TDA_Query* Q) {
         Go(Q, 80);
         Rename(Q, u"e80");
         Run(u"UPDATE FR SET V = 5 WHERE ID = 80");
       },
       "80:e80,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,", 8},
  };
  for (const Case& C : Cases)
    for (const bool Reopen : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Reopen ? ", closed and opened" : ", refreshed"));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        C.Steps(Q);
        const std::string Kept = Here(Q);
        if (Reopen) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        Q->Last();
        // Up from the bottom to the kept row where the read placed it.
        while (!Q->Bof() && Here(Q) != Kept) Q->Prior();
        ASSERT_EQ(Here(Q), Kept) << "the kept row is listed";
        const RawByteString Mark = Q->GetBookmark();
        // The rest of the rows come while the dataset stands on it: it stays on the kept row.
        EXPECT_EQ(Q->RecordCount(), C.Count);
        EXPECT_EQ(Here(Q), Kept) << "counted from the kept row";
        const Integer Num = Q->GetRecNo();
        const TWalk Down = WalkWindow(Q);
        EXPECT_EQ(Down.Rows, C.Listed);
        EXPECT_TRUE(Down.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), C.Count) << "counted after the walk";
        Q->SetBookmark(Mark);
        EXPECT_EQ(Here(Q), Kept) << "the bookmark taken on the kept row";
        const Integer At = Q->GetRecNo();
        Integer Above = 0;
        for (Q->Prior(); !Q->Bof(); Q->Prior()) ++Above;
        EXPECT_EQ(Above, RowsIn(std::string(C.Listed).substr(0, std::string(C.Listed).find(Kept))))
            << "rows above it (its number before the rows came: " << Num << ")";
        Q->SetRecNo(At);
        EXPECT_EQ(Here(Q), Kept) << "by its row number";
        Q->Next();
        const std::string After = Here(Q);
        Q->Prior();
        EXPECT_EQ(Here(Q), Kept) << "back up from " << After;
        Q->Prior();
        const std::string Before = Here(Q);
        Q->Next();
        EXPECT_EQ(Here(Q), Kept) << "back down from " << Before;
      });
    }
}

// The record count with rows deleted in the cache, shown or hidden, pending or written by an
// apply whose transaction is left open, read from the top, from the bottom and from the middle,
// with a filter kept in memory or none: the rows a walk over the whole window lists.
TEST_F(RoundThirdReadsDbTest, RecordCountIsTheRowsListedWithDeletesShownOrHidden) {
  for (const bool Shown : {true, false})
    for (const bool Applied : {false, true})
      for (const char* Read : {"nothing", "top", "bottom", "middle"})
        for (const bool Filter : {false, true}) {
          SCOPED_TRACE(std::string(Shown ? "shown" : "hidden") + (Applied ? ", applied" : ", pending") +
                       ", read from the " + Read + (Filter ? ", filtered" : ""));
          // An applied delete shown through a read again: see the test after this one.
          if (Shown && Applied && std::string(Read) != "nothing") continue;
          EachQuery({true}, [&](TDA_Query* Q, bool) {
            Q->SetFilterDeletedRecords(!Shown);
            Go(Q, 30);
            Q->Delete();
            Go(Q, 60);
            Q->Delete();
            if (Applied) Q->ApplyUpdates();
            if (Filter) {
              Q->SetFilterInMemText(u"V <> 40");
              Q->SetFiltered(true);
            }
            if (std::string(Read) == "bottom") {
              Q->Refresh();
              Q->Last();
            } else if (std::string(Read) == "middle") {
              Q->SetOrderingRefineStr(u"'50'");
            } else if (std::string(Read) == "top") {
              Q->Refresh();
              Q->First();
            }
            const Int64 Before = Q->RecordCount();
            const TWalk W = WalkWindow(Q);
            const Integer Expected = 8 - (Shown ? 0 : 2) - (Filter ? 1 : 0);
            EXPECT_EQ(RowsIn(W.Rows), Expected) << W.Rows;
            EXPECT_EQ(Q->RecordCount(), RowsIn(W.Rows)) << "the rows the walk lists";
            // Filtered in memory, a window read from the bottom or the middle estimates its count
            // from the rows seen until every row has come.
            if (!Filter || std::string(Read) == "top" || std::string(Read) == "nothing")
              EXPECT_EQ(Before, Expected) << "counted before the walk";
            EXPECT_EQ(Q->RecordCount(), Expected) << "counted after the walk";
          });
        }
}

// Read from the bottom, the rows the list does not take (hidden by a filter kept in memory, or
// deleted in the cache while deleted rows are hidden) at the top, the bottom, or all of them:
// the reading ends where the server's rows end, no row stands empty, each row listed is listed
// once, numbered one after another, and the count is the rows listed.
TEST_F(RoundThirdReadsDbTest, RowsTheListRefusesReadFromTheBottomEndTheReading) {
  struct Case {
    const char* Name;
    const char16_t* Filter;     // nullptr: none
    std::vector<Integer> Gone;  // deleted in the cache, deleted rows hidden
    const char* Listed;
  } Cases[] = {
      {"the top rows filtered", u"V >= 50", {}, "50:n50,60:n60,70:n70,80:n80,"},
      {"the bottom rows filtered", u"V <= 20", {}, "10:n10,20:n20,"},
      {"the top rows deleted", nullptr, {10, 20, 30}, "40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"the middle rows deleted, filtered", u"V <> 80", {40, 50}, "10:n10,20:n20,30:n30,60:n60,70:n70,"},
  };
  for (const Case& C : Cases)
    for (const bool Reopen : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Reopen ? ", closed and opened" : ", refreshed"));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        Hide(Q, C.Gone, C.Filter);
        if (Reopen) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        Q->Last();
        const Int64 Count = Q->RecordCount();
        const TWalk W = WalkUp(Q);
        EXPECT_EQ(W.Rows, C.Listed);
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        // Filtered in memory, the count before every row has come is an estimate.
        if (!C.Filter) EXPECT_EQ(Count, RowsIn(C.Listed)) << "counted right after Last";
        EXPECT_EQ(Q->RecordCount(), RowsIn(C.Listed)) << "counted after the walk";
        const TWalk Down = WalkWindow(Q);
        EXPECT_EQ(Down.Rows, C.Listed) << "walked down again";
      });
    }
}

// A change the apply skipped, taken back by RevertRecord, then a step (UnskipUpdates, a commit
// or rollback of the open transaction, CancelUpdates, nothing): the row is the server's again,
// and a change posted to it afterwards is a fresh one the next apply writes, asking nothing.
TEST_F(RoundThirdReadsDbTest, ASkippedChangeTakenBackLeavesTheNextChangeToBeWritten) {
  const char* const Steps[] = {"nothing", "UnskipUpdates", "commit", "rollback", "CancelUpdates"};
  Integer Id = 0;
  for (const char* Step : Steps)
    for (const bool Deleted : {false, true}) {
      ++Id;
      SCOPED_TRACE(std::string(Deleted ? "a delete, " : "an edit, ") + Step);
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM SKP ORDER BY ID");
      Q->KeyLinks()->SetText(u"SKP.ID");
      Q->SetRequestLive(true);
      Q->GetEditSQL()->SetText(u"UPDATE SKP SET NAME = :NAME WHERE ID = :OLD_ID");
      Q->GetDeleteSQL()->SetText(u"DELETE FROM SKP WHERE ID = :OLD_ID AND NAME = 'bad'");
      Q->SetCachedUpdates(true);
      Q->SetFilterDeletedRecords(false);
      Integer Asked = 0;
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Asked;
        A = uacSkip;
      });
      const std::string Failed = Raised([&] {
        Q->Open();
        Go(Q, Id);
        if (Deleted) {
          // The delete finds no row named "bad": refused as a row the server did not delete.
          Q->Delete();
        } else {
          Rename(Q, u"bad");
        }
        Q->ApplyUpdates();
        ASSERT_EQ(Asked, 1) << "the change refused and skipped";
        Go(Q, Id);
        Q->RevertRecord();
        const std::string S = Step;
        if (S == "UnskipUpdates") Q->UnskipUpdates();
        if (S == "commit") Tr->Commit();
        if (S == "rollback") Tr->Rollback();
        if (S == "CancelUpdates") Q->CancelUpdates();
        if (!Q->Active()) Q->Open();
        Go(Q, Id);
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()), "p" + std::to_string(Id));
        Rename(Q, u"good");
        Asked = 0;
        Q->ApplyUpdates();
        EXPECT_EQ(Asked, 0) << "written without a question";
        Tr->Commit();
      });
      EXPECT_EQ(Failed, NoException);
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      TDA_Query* R = NewQuery(u"SELECT NAME FROM SKP WHERE ID = " + IntToStr(Id));
      R->Open();
      EXPECT_EQ(StringToUtf8(R->FieldByName(u"NAME")->GetAsString()), "good") << "on the server";
      delete R;
      Tr->Rollback();
    }
}

// Deleted rows shown, two deletes written by an apply, the transaction left open, and a third
// delete posted since (not applied): the rows are read again (from the top, the bottom, the
// middle). Until then the applied deletes are listed as the buffer holds them; the read finds
// them gone on the server, so they leave the list, while the pending delete stays listed. The
// record count is the rows a walk lists, before the read, after it and after the walk.
TEST_F(RoundThirdReadsDbTest, AppliedDeletesShownLeaveTheListAndTheCountAtARead) {
  for (const char* Read : {"top", "bottom", "middle"}) {
    SCOPED_TRACE(std::string("read from the ") + Read);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      Q->SetFilterDeletedRecords(false);
      Go(Q, 30);
      Q->Delete();
      Go(Q, 60);
      Q->Delete();
      Q->ApplyUpdates();
      Go(Q, 80);
      Q->Delete();
      const std::string Before = WalkWindow(Q).Rows;
      ASSERT_EQ(Before, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      EXPECT_EQ(Q->RecordCount(), 8) << "counted before the read";
      if (std::string(Read) == "bottom") {
        Q->Refresh();
        Q->Last();
      } else if (std::string(Read) == "middle") {
        Q->SetOrderingRefineStr(u"'50'");
      } else {
        Q->Refresh();
        Q->First();
      }
      const Int64 Count = Q->RecordCount();
      const TWalk W = WalkWindow(Q);
      EXPECT_EQ(W.Rows, "10:n10,20:n20,40:n40,50:n50,70:n70,80:n80,") << "the applied deletes left";
      EXPECT_EQ(Count, RowsIn(W.Rows)) << "counted before the walk";
      EXPECT_EQ(Q->RecordCount(), RowsIn(W.Rows)) << "counted after the walk";
    });
  }
}

// Read from the bottom with the rows at the bottom not taken by the list (deleted in the cache
// while deleted rows are hidden, with or without a filter kept in memory): Last stands on the
// last row listed, not past it at the end with no row, and a walk up from it lists each row once.
TEST_F(RoundThirdReadsDbTest, LastWithTheBottomRowsRefusedStandsOnTheLastRowListed) {
  struct Case {
    const char* Name;
    const char16_t* Filter;     // nullptr: none
    std::vector<Integer> Gone;  // deleted in the cache, deleted rows hidden
    const char* Listed;
  } Cases[] = {
      {"the bottom rows deleted", nullptr, {60, 70, 80}, "10:n10,20:n20,30:n30,40:n40,50:n50,"},
      {"the bottom rows filtered and deleted", u"V <= 40", {40, 30}, "10:n10,20:n20,"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      Hide(Q, C.Gone, C.Filter);
      Q->Refresh();
      const std::string Listed = C.Listed;
      const std::string Rows = Listed.substr(0, Listed.size() - 1);
      const std::size_t Comma = Rows.rfind(',');
      const std::string LastRow = Comma == std::string::npos ? Rows : Rows.substr(Comma + 1);
      // One scroll pair for the move, the after-event on the row it lands on.
      int Befores = 0;
      std::string Afters;
      Q->SetBeforeScroll([&](TDA_Dataset*) { ++Befores; });
      Q->SetAfterScroll([&](TDA_Dataset* D) { Afters += Here(D) + ","; });
      Q->Last();
      Q->SetBeforeScroll(nullptr);
      Q->SetAfterScroll(nullptr);
      EXPECT_EQ(Befores, 1) << "BeforeScroll of Last";
      EXPECT_EQ(Afters, LastRow + ",") << "AfterScroll of Last";
      EXPECT_EQ(Here(Q), LastRow)
          << "where Last stands";
      EXPECT_FALSE(Q->Eof()) << "Last stands on a row";
      EXPECT_EQ(WalkUp(Q).Rows, Listed);
      EXPECT_EQ(Q->RecordCount(), RowsIn(Listed));
    });
  }
}
