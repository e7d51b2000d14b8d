// The record count of a query whose list refused rows it read (duplicates suppressed), across a
// refresh, a close and open, a filter switched on and off and rows changed on the server; and a
// filter that raises while every row is asked again: what it leaves of the rows a read by key
// found gone from the server before the raise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

using windowfixtures::RowsIn;
using windowfixtures::WalkUp;

class CountsAndFilterFailuresReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::DoubledScript()}); }
  // FR joined to FRX, duplicates suppressed, whole rows, ordered by V; Refined: it reads from
  // where it is asked (Last reads from the bottom).
  TDA_Query* Doubled(bool Refined) { return DoubledRows(true, Refined); }
  // Every row read (Last, then up to the first row) and the record count then, with the rows
  // the walk listed.
  static Integer CountAfterFullRead(TDA_Query* Q, Integer& Walked) {
    Walked = RowsIn(WalkUp(Q).Rows);
    EXPECT_TRUE(Q->GetBufferHasBof() && Q->GetBufferHasEof());
    return Q->RecordCount();
  }
};

}  // namespace

// The list refuses the duplicates it reads; once every row is read the count is the rows
// listed. A refresh, a close and open and a filter in memory keep it so, and a close and open
// after the server's rows changed counts the rows now listed, not the count kept before: a row
// added (refused once more as a duplicate), the duplicates gone (nothing refused, a query that
// reads from where it is asked then asks the server), a row deleted.
TEST_F(CountsAndFilterFailuresReadsDbTest, ACountAfterRefusedRowsFollowsEachReadAnew) {
  for (const bool Refined : {false, true}) {
    SCOPED_TRACE(Refined ? "read from where asked" : "read from the top");
    TDA_Query* Q = Doubled(Refined);
    const std::string Failed = Raised([&] {
      Integer Walked = 0;
      Q->Open();
      EXPECT_EQ(CountAfterFullRead(Q, Walked), 8);
      EXPECT_EQ(Walked, 8);

      Q->Refresh();
      EXPECT_EQ(CountAfterFullRead(Q, Walked), 8);

      Q->Close();
      Q->Open();
      EXPECT_EQ(CountAfterFullRead(Q, Walked), 8);

      // A filter in memory hides row 40 and shows it again.
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() != 40;
      });
      Q->SetFiltered(true);
      EXPECT_EQ(CountAfterFullRead(Q, Walked), 7);
      EXPECT_EQ(Walked, 7);
      Q->SetFiltered(false);
      EXPECT_EQ(CountAfterFullRead(Q, Walked), 8);

      struct TChange {
        const char* What;
        const char16_t* Sql;
        Integer Rows;
      };
      const std::vector<TChange> Changes = {
          {"a row added twice",
           u"INSERT INTO FR VALUES (90, 90, 'n90');"
           u"INSERT INTO FRX VALUES (90, 1);INSERT INTO FRX VALUES (90, 2)",
           9},
          {"the duplicates gone", u"DELETE FROM FRX WHERE TAG = 2", 9},
          {"a row deleted", u"DELETE FROM FRX WHERE FID = 50", 8},
      };
      for (const TChange& C : Changes) {
        SCOPED_TRACE(C.What);
        Q->Close();
        // Run takes one statement at a time.
        String Sql = C.Sql;
        for (;;) {
          const auto Semi = Sql.find(u';');
          Run(Sql.substr(0, Semi));
          if (Semi == String::npos) break;
          Sql = Sql.substr(Semi + 1);
        }
        Q->Open();
        EXPECT_EQ(CountAfterFullRead(Q, Walked), C.Rows);
        EXPECT_EQ(Walked, C.Rows);
      }
    });
    EXPECT_EQ(Failed, NoException);
    delete Q;
    Tr->Rollback();
  }
}

// A pending new row 15 whose key another writer then gives the server a row of its own: read
// again, the list refuses the server's row for the pending one. The count follows the rows
// listed at each step: with the pending row, after its change is taken back, and after a
// refresh and a close and open that read the server's row 15 anew (a count kept from an
// earlier listing was one off there).
TEST_F(CountsAndFilterFailuresReadsDbTest, ACountAfterARefusedServerRowFollowsItsPendingRowsFate) {
  for (const bool Refined : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Whole ? "whole rows" : "keys") +
                   (Refined ? ", read from where asked" : ", read from the top"));
      TDA_Query* Q = Rows(Whole, Refined);
      const std::string Failed = Raised([&] {
        Integer Walked = 0;
        Q->Open();
        Go(Q, 20);
        Add(Q, 15, 15, u"new15");
        Run(u"INSERT INTO FR VALUES (15, 15, 'n15')");
        Q->Close();
        Q->Open();
        EXPECT_EQ(CountAfterFullRead(Q, Walked), 9);
        EXPECT_EQ(Walked, 9);
        EXPECT_NE(WalkUp(Q).Rows.find("15:new15"), std::string::npos);
        Q->CancelUpdates();
        EXPECT_EQ(CountAfterFullRead(Q, Walked), Walked);
        Q->Refresh();
        EXPECT_EQ(CountAfterFullRead(Q, Walked), 9);
        EXPECT_NE(WalkUp(Q).Rows.find("15:n15"), std::string::npos);
        Q->Close();
        Q->Open();
        EXPECT_EQ(CountAfterFullRead(Q, Walked), 9);
        EXPECT_EQ(Walked, 9);
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// Every row marked for a read (another writer changed the rows) and row 20 deleted on the
// server; the filter, asked again of every row, reads each by its key and finds row 20 gone. A
// filter that answers every row drops it from the list. One that raises on a later row refuses
// the step; the rows the read found gone before the raise still go (at once, or at their next
// visit): kept with their read mark spent, they stayed listed with the values read before and
// counted, also after a working filter was set, though the server no longer held them. A raise
// on the first row, before row 20 was read, leaves it marked, and a later visit reads it.
TEST_F(CountsAndFilterFailuresReadsDbTest, AFilterRaisingAfterARowFoundGoneStillDropsThatRow) {
  struct TCase {
    const char* What;
    Integer RaiseOn;  // 0: the filter answers every row
  };
  const std::vector<TCase> Cases = {
      {"no raise", 0},
      {"raise on the first row", 10},
      {"raise on a middle row after the gone one", 50},
      {"raise on the current row", 70},
      {"raise on the last row", 80},
  };
  // NewEvent: the step is a new filter event set (it asks every row as RefreshFilteredRows does).
  // WalkOnly: after the step the rows are walked as they are, no filter asked again: the row the
  // read found gone leaves at the walk's visit.
  for (const TCase& C : Cases)
    for (const bool Whole : {true, false})
      for (const bool NewEvent : {false, true})
        for (const bool WalkOnly : {false, true}) {
          SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys") +
                       (NewEvent ? ", new event" : ", RefreshFilteredRows") +
                       (WalkOnly ? ", walked" : ", working filter set"));
          TDA_Query* Q = Rows(Whole, false);
          Integer RaiseOn = 0;
          Q->SetOnFilterRecord([&RaiseOn](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            const Integer Id = R->ByName(u"ID")->GetAsInteger();
            if (RaiseOn != 0 && Id == RaiseOn) throw Exception(u"filter failed");
            Accept = true;
          });
          const std::string Failed = Raised([&] {
            Q->SetFiltered(true);
            Q->Open();
            ASSERT_EQ(Listed(Q), "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
            ASSERT_TRUE(rowwalks::GoTo(Q, 70));
            Run(u"DELETE FROM FR WHERE ID = 20");
            Q->InvalidateRows();
            RaiseOn = C.RaiseOn;
            const std::string Step = Raised([&] {
              if (!NewEvent) return Q->RefreshFilteredRows();
              Q->SetOnFilterRecord([&RaiseOn](TDA_Dataset*, TDA_Row* R, bool& Accept) {
                if (RaiseOn != 0 && R->ByName(u"ID")->GetAsInteger() == RaiseOn)
                  throw Exception(u"filter failed");
                Accept = true;
              });
            });
            if (C.RaiseOn == 0)
              EXPECT_EQ(Step, NoException);
            else
              EXPECT_NE(Step.find("filter failed"), std::string::npos) << Step;
            // The refused step moved no row.
            EXPECT_EQ(Where(Q), "70");
            // A working filter set after the failure, then every row walked.
            RaiseOn = 0;
            if (!WalkOnly)
              Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row*, bool& Accept) { Accept = true; });
            const std::string Rows = Listed(Q);
            EXPECT_EQ(Rows, "10:n10,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
            EXPECT_EQ(Q->RecordCount(), 7);
          });
          EXPECT_EQ(Failed, NoException);
          Raised([&] { Q->CancelUpdates(); });
          delete Q;
          Tr->Rollback();
        }
}

// The same with the filter switched on, which asks only the rows kept shown against it (rows 20
// and 60 here: their values taken back to ones the filter hides, the leave refused): row 20 is
// read first and found gone, the filter raises on row 60. The switch is refused; switched on
// again with a filter that takes every row, row 20 was kept listed and counted (a switch that
// does not raise drops it).
TEST_F(CountsAndFilterFailuresReadsDbTest, AFilterSwitchedOnRaisingAfterAKeptRowFoundGoneDropsIt) {
  for (const Integer Raising : {0, 60})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Raising ? "raise on row 60" : "no raise") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole, false);
      Integer RaiseOn = 0;
      bool TakeAll = false;
      Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const Integer Id = R->ByName(u"ID")->GetAsInteger();
        if (RaiseOn != 0 && Id == RaiseOn) throw Exception(u"filter failed");
        Accept = TakeAll || R->ByName(u"NAME")->GetAsString().substr(0, 1) != u"n" ||
                 (Id != 20 && Id != 60);
      });
      const std::string Failed = Raised([&] {
        Q->Open();
        Rename(Q, u"x");  // row 10: keeps the dataset off rows 20 and 60 at the switch
        for (const Integer Id : {20, 60}) {
          Go(Q, Id);
          Rename(Q, u"x");
        }
        Q->SetFiltered(true);
        for (const Integer Id : {20, 60}) {
          Go(Q, Id);
          Q->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
          ASSERT_EQ(Raised([&] { Q->RevertRecord(); }), "scroll refused");
          Q->SetBeforeScroll(nullptr);
          ASSERT_EQ(Where(Q), std::to_string(Id));
        }
        Go(Q, 80);
        Q->SetFiltered(false);
        Run(u"DELETE FROM FR WHERE ID = 20");
        Q->InvalidateRows();
        RaiseOn = Raising;
        const std::string Switch = Raised([&] { Q->SetFiltered(true); });
        if (Raising) {
          EXPECT_NE(Switch.find("filter failed"), std::string::npos) << Switch;
          EXPECT_FALSE(Q->GetFiltered());
        } else {
          EXPECT_EQ(Switch, NoException);
          Q->SetFiltered(false);
        }
        RaiseOn = 0;
        TakeAll = true;
        Q->SetFiltered(true);
        // Row 60 answered by a switch that went through stays hidden (a switch asks only the
        // rows kept shown); refused, the switch left it kept shown, and the filter taking every
        // row shows it.
        if (Raising) {
          EXPECT_EQ(Listed(Q), "10:x,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
          EXPECT_EQ(Q->RecordCount(), 7);
        } else {
          EXPECT_EQ(Listed(Q), "10:x,30:n30,40:n40,50:n50,70:n70,80:n80,");
          EXPECT_EQ(Q->RecordCount(), 6);
        }
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}
