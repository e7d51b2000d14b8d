// Rows the list refuses while a cached query reads them (a duplicate the query suppresses, the
// server's row under the key of a pending new row), read from the top and from the bottom: the
// rows listed, their row numbers as a walk, a Locate and a bookmark reach them, and the record
// count once every row is read, whether it was first asked before the read reached the end or
// only after.
#include <gtest/gtest.h>

#include <functional>
#include <map>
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

using rowwalks::NoException;
using rowwalks::Raised;

using windowfixtures::Here;
using windowfixtures::RowsIn;
using windowfixtures::TWalk;
using windowfixtures::WalkUp;

class RefusedRowsCountsReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::DoubledScript()}); }
  // FR joined to FRX (rows 30 and 70 come twice), duplicates suppressed, whole rows, ordered by
  // V. Refined: it reads from where it is asked, so Last reads from the bottom.
  TDA_Query* Doubled(bool Refined) { return DoubledRows(true, Refined); }
  // A cached query over FR holding a new row 15 (before row 20), whose key another writer then
  // gives the server a row of its own; opened again, so that the server's row 15 comes in the
  // read and the list refuses it for the pending one.
  TDA_Query* PendingKeyTaken(bool Whole, bool Refined) {
    TDA_Query* Q = Rows(Whole, Refined);
    Q->Open();
    Go(Q, 20);
    Add(Q, 15, 15, u"new15");
    Run(u"INSERT INTO FR VALUES (15, 15, 'n15')");
    Q->Close();
    Q->Open();
    return Q;
  }
  struct TRefusedCase {
    const char* Name;
    std::function<TDA_Query*(bool Refined)> Make;  // opened, the buffer short of its end
    Integer Listed;                                // the rows a full read lists
    Integer Served = 0;  // the server's count with the pending new rows, refused rows included
  };
  std::vector<TRefusedCase> RefusedCases() {
    return {
        {"duplicates suppressed",
         [this](bool Refined) {
           TDA_Query* Q = Doubled(Refined);
           Q->Open();
           return Q;
         },
         8, 10},
        {"a pending new row's key on the server, whole rows",
         [this](bool Refined) { return PendingKeyTaken(true, Refined); }, 9, 10},
        {"a pending new row's key on the server, keys",
         [this](bool Refined) { return PendingKeyTaken(false, Refined); }, 9, 10},
    };
  }
  // The cases above with nothing refused added (the rows of FR as they are).
  std::vector<TRefusedCase> CountCases() {
    std::vector<TRefusedCase> Cases = RefusedCases();
    Cases.push_back({"nothing refused",
                     [this](bool Refined) {
                       TDA_Query* Q = Rows(true, Refined);
                       Q->Open();
                       return Q;
                     },
                     8, 8});
    return Cases;
  }
  // How a count case hides row 40: not at all, by the SQL filter (the server counts without
  // it), or by the filter in memory (the server counts it, the list hides it).
  enum class THide { None, InSQL, InMemory };
  static void Hide40(TDA_Query* Q, THide How) {
    if (How == THide::None) return;
    if (How == THide::InSQL)
      Q->SetFilterInSQLText(u"FR.ID <> 40");
    else
      Q->SetFilterInMemText(u"ID <> 40");
    Q->SetFiltered(true);
  }
  static std::string NameOf(THide How) {
    return How == THide::None ? "no filter" : How == THide::InSQL ? "SQL filter" : "filter in memory";
  }
  // The record count of a full read of each count case, each way of hiding row 40, asked on
  // the way or at the end only: the rows listed. Asked on the way while the buffer lacked an
  // end, the count was the server's (the rows it holds that the list refused counted too):
  // until both ends are read only the server can tell it. Once the count follows the rows
  // listed, a row posted and one deleted move it by one each.
  void CountEachFullRead(bool FromTheBottom) {
    for (const TRefusedCase& C : CountCases())
      for (const THide How : {THide::None, THide::InSQL, THide::InMemory})
        for (const bool AskedBefore : {true, false}) {
          SCOPED_TRACE(NameOf(How));
          const Integer Listed = C.Listed - (How == THide::None ? 0 : 1);
          EachFullRead(
              C, FromTheBottom, AskedBefore,
              [&](TDA_Query* Q, const TWalk& Up) {
                ASSERT_EQ(RowsIn(Up.Rows), Listed) << Up.Rows;
                EXPECT_EQ(Q->RecordCount(), Listed);
                // Asked after the open, and after Last: from the top Last has read both ends,
                // from the bottom the buffer lacks the first rows. The filter in memory has the
                // server's count lowered by the share of rows it hid so far: no fixed figure.
                const Int64 Served = C.Served - (How == THide::None ? 0 : 1);
                if (AskedBefore && How != THide::InMemory)
                  EXPECT_EQ(FCountsOnTheWay,
                            (std::vector<Int64>{Served, FromTheBottom ? Served : Listed}));
                // Only the cached queries post (the join is read-only). No First or Last:
                // read from where asked, they read the rows anew.
                if (!Q->CachedUpdates()) return;
                Add(Q, 90, 90, u"new90");
                EXPECT_EQ(Q->RecordCount(), Listed + 1);
                Q->Next();
                Q->Delete();
                EXPECT_EQ(Q->RecordCount(), Listed);
              },
              [&](TDA_Query* Q) { Hide40(Q, How); });
        }
  }
  // Opens a query of the case, reads every row (Last, then up to the first row: from the bottom
  // the buffer lacks the first rows until then) and runs Steps on it with the walk up; the
  // record count is asked on the way when AskedBefore.
  // Filter, when given, runs on the opened query before the read (a filter switched on reads
  // the rows again). The counts asked on the way are kept in FCountsOnTheWay.
  void EachFullRead(const TRefusedCase& C, bool Refined, bool AskedBefore,
                    const std::function<void(TDA_Query*, const TWalk&)>& Steps,
                    const std::function<void(TDA_Query*)>& Filter = nullptr) {
    SCOPED_TRACE(std::string(C.Name) + (Refined ? ", from the bottom" : ", from the top") +
                 (AskedBefore ? ", counted before the end" : ", counted at the end only"));
    TDA_Query* Q = nullptr;
    ASSERT_EQ(Raised([&] {
                Q = C.Make(Refined);
                if (Filter) Filter(Q);
              }),
              NoException);
    ASSERT_TRUE(Q->Active());
    ASSERT_FALSE(Q->GetBufferHasEof()) << "the open read every row";
    FCountsOnTheWay.clear();
    const std::string Failed = Raised([&] {
      if (AskedBefore) FCountsOnTheWay.push_back(Q->RecordCount());
      Q->Last();
      if (AskedBefore) FCountsOnTheWay.push_back(Q->RecordCount());
      const TWalk Up = WalkUp(Q);
      EXPECT_TRUE(Q->GetBufferHasBof() && Q->GetBufferHasEof());
      Steps(Q, Up);
    });
    EXPECT_EQ(Failed, NoException);
    Raised([&] { Q->CancelUpdates(); });
    delete Q;
    Tr->Rollback();
  }
  std::vector<Int64> FCountsOnTheWay;
};

}  // namespace

// Every row read, from the top (Last) or from the bottom (Last, then up to the first row): the
// walk lists each row once (the refused one not at all), numbered one after another; a Locate
// of each row lands on the row number the walk gave it, and a bookmark taken there comes back
// to it from the row before.
TEST_F(RefusedRowsCountsReadsDbTest, AFullReadListsAndNumbersOnlyTheRowsTaken) {
  for (const TRefusedCase& C : RefusedCases())
    for (const bool Refined : {false, true})
      for (const bool AskedBefore : {true, false})
        EachFullRead(C, Refined, AskedBefore, [&](TDA_Query* Q, const TWalk& Up) {
          EXPECT_EQ(RowsIn(Up.Rows), C.Listed) << Up.Rows;
          EXPECT_TRUE(Up.Numbered) << Up.Rows;
          EXPECT_EQ(Up.Rows.find("15:n15"), std::string::npos) << "the refused row is listed";
          // No First or Last here: read from where asked, they read the rows anew.
          std::map<Integer, Integer> RecNoOf;
          for (Q->Next(); !Q->Eof(); Q->Next())
            RecNoOf[Q->FieldByName(u"ID")->GetAsInteger()] = Q->GetRecNo();
          EXPECT_EQ(static_cast<Integer>(RecNoOf.size()), C.Listed);
          for (const auto& [Id, RecNo] : RecNoOf) {
            SCOPED_TRACE("row " + std::to_string(Id));
            ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
            EXPECT_EQ(Q->GetRecNo(), RecNo);
            const RawByteString Mark = Q->GetBookmark();
            Q->Prior();
            Q->SetBookmark(Mark);
            EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Id);
            EXPECT_EQ(Q->GetRecNo(), RecNo);
          }
        });
}

// One move across the rows still to read (from the first row down to the last, from the last up
// to the first) lands on the row it counts: a refused row read on the way is no row moved past,
// and counted as one the move stopped on an empty row short of its end and left a row unread.
TEST_F(RefusedRowsCountsReadsDbTest, AMoveAcrossRefusedRowsLandsOnTheRowItCounts) {
  for (const TRefusedCase& C : RefusedCases())
    for (const bool Refined : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Refined ? ", up from the bottom" : ", down from the top"));
      TDA_Query* Q = nullptr;
      ASSERT_EQ(Raised([&] { Q = C.Make(Refined); }), NoException);
      std::string Start, Landed, Back;
      const std::string Failed = Raised([&] {
        Refined ? Q->Last() : Q->First();
        Start = Here(Q);
        Q->MoveBy(Refined ? 1 - C.Listed : C.Listed - 1);
        Landed = Here(Q);
        Q->MoveBy(Refined ? C.Listed - 1 : 1 - C.Listed);
        Back = Here(Q);
      });
      EXPECT_EQ(Failed, NoException);
      EXPECT_EQ(Landed, Refined ? "10:n10" : "80:n80");
      // Read from the bottom, a pending new row waits for the row it followed, further up.
      EXPECT_EQ(Back, Start);
      EXPECT_EQ(Start, Refined ? "80:n80" : "10:n10");
      EXPECT_EQ(WalkUp(Q).Rows.find("15:n15"), std::string::npos);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// A row limit on the query's own cursor (MaxRows) counts the rows the list took: a duplicate
// the query suppresses is read past, not counted, so the limit lists that many rows.
TEST_F(RefusedRowsCountsReadsDbTest, MaxRowsCountsOnlyRowsTheListTook) {
  for (const Integer Max : {2, 3, 6, 8}) {
    SCOPED_TRACE("MaxRows " + std::to_string(Max));
    TDA_Query* Q = Doubled(false);
    Q->SetMaxRows(Max);
    ASSERT_EQ(Raised([&] {
                Q->Open();
                Q->Last();
              }),
              NoException);
    std::string Want;
    for (Integer i = 1; i <= Max; ++i)
      Want += std::to_string(i * 10) + ":n" + std::to_string(i * 10) + ",";
    const TWalk Up = WalkUp(Q);
    EXPECT_EQ(Up.Rows, Want);
    EXPECT_TRUE(Up.Numbered);
    delete Q;
    Tr->Rollback();
  }
}

// Read from the top: once every row is read the record count is the rows listed, also when it
// was first asked before the read reached the end. Then only the server could tell it, and the
// server counts its own row under the key of a pending new row, which the list refuses for the
// pending one; kept, that count stayed one above the rows listed after the full read.
TEST_F(RefusedRowsCountsReadsDbTest, ACountTakenBeforeTheEndFollowsTheRowsListedFromTheTop) {
  CountEachFullRead(false);
}

// Read from the bottom (a query that reads from where it is asked): once the walk up has read
// the first rows too, the buffer holds both ends and every row is listed, and the record count
// is the rows listed, whether first asked on the way or only then. The server's count holds the
// rows the list refused (the duplicates the query suppresses, the server's row under a pending
// new row's key); it answered even then, one or two above the rows listed. On the way, the
// buffer short of the first rows, the count is still the server's.
TEST_F(RefusedRowsCountsReadsDbTest, ACountFromTheBottomFollowsTheRowsListedOnceBothEndsAreRead) {
  CountEachFullRead(true);
}
