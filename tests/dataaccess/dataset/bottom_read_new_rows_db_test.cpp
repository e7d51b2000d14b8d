// New rows pending in the cache, with their neighbours edited, deleted or gone from the server,
// then the rows read again from the bottom (Last) or from the middle (a window): each row is
// listed once where the user put it, whichever way the rows are walked, counted, numbered, and
// found by its key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using windowfixtures::Here;

class BottomReadNewRowsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::WindowScript()}); }

  static void Append(TDA_Dataset* D, Integer Id, Integer V) {
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"V")->SetAsInteger(V);
    D->FieldByName(u"NAME")->SetAsString(u"new");
    D->Post();
  }
};

struct TCase {
  const char* Name;
  std::function<void(TDA_Query*)> Setup;  // the cache's changes (and another writer's)
  const char* Listed;                     // every shown row, in list order
};

}  // namespace

// Each case puts new rows in among neighbours changed in the cache or on the server, then reads
// the rows again: from the bottom and walked up from Last, from the bottom and walked down
// again from the beginning, or as a window from the middle. Each walk lists every row once in
// the same order, numbered one after another and counted as listed.
TEST_F(BottomReadNewRowsDbTest, NewRowsAmongChangedNeighboursKeepTheirPlaces) {
  const TCase Cases[] = {
      {"after a row deleted in the cache",
       [](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 5, 45, u"new");
         Go(Q, 40);
         Q->Delete();
       },
       "10:n10,20:n20,30:n30,5:new,50:n50,60:n60,70:n70,80:n80,"},
      {"after a row edited in the cache, the row after it edited too",
       [](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 5, 45, u"new");
         Go(Q, 40);
         Rename(Q, u"e40");
         Go(Q, 50);
         Rename(Q, u"e50");
       },
       "10:n10,20:n20,30:n30,40:e40,5:new,50:e50,60:n60,70:n70,80:n80,"},
      {"two in a row between rows",
       [](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 5, 45, u"new");
         Add(Q, 6, 44, u"new");
       },
       "10:n10,20:n20,30:n30,40:n40,6:new,5:new,50:n50,60:n60,70:n70,80:n80,"},
      {"between rows, another writer's row in the same gap",
       [this](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 5, 45, u"new");
         Run(u"INSERT INTO FR VALUES (46, 46, 'n46')");
       },
       "10:n10,20:n20,30:n30,40:n40,5:new,46:n46,50:n50,60:n60,70:n70,80:n80,"},
      {"before the first row, the first row deleted by another writer",
       [this](TDA_Query* Q) {
         Go(Q, 10);
         Add(Q, 5, 5, u"new");
         Run(u"DELETE FROM FR WHERE ID = 10");
       },
       "5:new,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"appended, the last row deleted by another writer",
       [this](TDA_Query* Q) {
         Append(Q, 5, 90);
         Append(Q, 6, 95);
         Run(u"DELETE FROM FR WHERE ID = 80");
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,5:new,6:new,"},
      {"before the first row, between rows and appended",
       [](TDA_Query* Q) {
         Go(Q, 10);
         Add(Q, 5, 5, u"new");
         Go(Q, 30);
         Add(Q, 6, 25, u"new");
         Append(Q, 7, 90);
       },
       "5:new,10:n10,20:n20,6:new,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,7:new,"},
      {"read from the bottom before, then between rows read upwards",
       [](TDA_Query* Q) {
         Q->Last();
         Q->Prior();
         Add(Q, 5, 65, u"new");
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,5:new,70:n70,80:n80,"},
  };
  for (const TCase& C : Cases)
    for (const char* Walk : {"up from Last", "Last, then down", "window"}) {
      SCOPED_TRACE(std::string(C.Name) + ", " + Walk);
      EachMode([&](TDA_Query* Q) {
        C.Setup(Q);
        const std::string W = Walk;
        if (W == "up from Last") {
          const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
          EXPECT_EQ(Up.Rows, C.Listed);
          EXPECT_TRUE(Up.Numbered) << "row numbers skip or repeat";
          EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(C.Listed));
          // Walked down again, the rows stand as walked up.
          std::string Down;
          for (Q->Next(); !Q->Eof(); Q->Next()) Down += Here(Q) + ",";
          EXPECT_EQ(Down, C.Listed) << "walked down after the walk up";
        } else if (W == "Last, then down") {
          Q->Last();
          EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(C.Listed)) << "counted at Last";
          ExpectListed(Q, C.Listed);
        } else {
          Q->First();
          Q->SetOrderingRefineStr(u"'50'");
          ExpectListed(Q, C.Listed);
        }
      });
    }
}

// A new row waiting for its place in a read from the bottom (or in a window) is found by a
// Locate of its key, or of another column, straight after the read: it lands on the row, and the
// rows then walk in order, each once. Sought by another column, a row waiting above the rows
// read (for a row the upward read had not brought yet) was not found: the search read on
// downwards only.
TEST_F(BottomReadNewRowsDbTest, ALocateOfAWaitingNewRowLandsOnIt) {
  const struct {
    const char* Name;
    Integer Before;  // 0: appended
    Integer V;
    const char* Listed;
  } Cases[] = {
      {"before the first row", 10, 5,
       "5:new,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"between rows above the window", 30, 25,
       "10:n10,20:n20,5:new,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"between rows of the window", 70, 65,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,5:new,70:n70,80:n80,"},
      {"appended", 0, 90, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,5:new,"},
  };
  for (const auto& C : Cases)
    for (const bool FromBottom : {true, false})
      for (const char* By : {"ID", "NAME"}) {
        SCOPED_TRACE(std::string(C.Name) + (FromBottom ? ", from the bottom" : ", window") +
                     ", by " + By);
        EachMode([&](TDA_Query* Q) {
          if (C.Before == 0) {
            Append(Q, 5, C.V);
          } else {
            Go(Q, C.Before);
            Add(Q, 5, C.V, u"new");
          }
          if (FromBottom) {
            Q->Last();
          } else {
            Q->First();
            Q->SetOrderingRefineStr(u"'50'");
          }
          bool Found = false;
          EXPECT_EQ(rowwalks::Raised([&] {
                      Found = std::string(By) == "ID"
                                  ? Q->Locate(u"ID", Variant(5), TDA_LocateOptions{})
                                  : Q->Locate(u"NAME", Variant(String(u"new")), TDA_LocateOptions{});
                    }),
                    rowwalks::NoException);
          EXPECT_TRUE(Found);
          EXPECT_EQ(Here(Q), "5:new");
          ExpectListed(Q, C.Listed);
        });
      }
}

// A new row applied in the open transaction, the rows read again from the bottom or from the
// middle (not as far as the row) or not at all, then a retaining rollback: pending again, it is
// listed once where the user put it (first when it stood first), walked from Last or read again
// as a window, and written once by the next apply. Read again from the bottom or the middle
// before the rollback, a row put first or between two rows came back after the last row.
TEST_F(BottomReadNewRowsDbTest, AnAppliedNewRowTakenBackByARollbackKeepsItsPlace) {
  const struct {
    const char* Name;
    Integer Before;  // 0: appended
    Integer V;
    const char* Listed;
  } Cases[] = {
      {"before the first row", 10, 5,
       "5:new,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"between rows", 40, 35,
       "10:n10,20:n20,30:n30,5:new,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"appended", 0, 90, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,5:new,"},
  };
  for (const auto& C : Cases)
    for (const char* ReadBefore : {"none", "Last", "window"})
      for (const char* After : {"up from Last", "window"}) {
        SCOPED_TRACE(std::string(C.Name) + ", read before the rollback: " + ReadBefore +
                     ", walked " + After);
        EachMode([&](TDA_Query* Q) {
          if (C.Before == 0) {
            Append(Q, 5, C.V);
          } else {
            Go(Q, C.Before);
            Add(Q, 5, C.V, u"new");
          }
          Q->ApplyUpdates();
          if (std::string(ReadBefore) == "Last") {
            Q->Last();
          } else if (std::string(ReadBefore) == "window") {
            Q->First();
            Q->SetOrderingRefineStr(u"'50'");
          }
          EXPECT_EQ(rowwalks::Raised([&] { Tr->RollbackRetaining(); }), rowwalks::NoException);
          if (std::string(After) == "up from Last") {
            const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
            EXPECT_EQ(Up.Rows, C.Listed);
            EXPECT_TRUE(Up.Numbered) << "row numbers skip or repeat";
            EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(C.Listed));
          } else {
            Q->First();
            Q->SetOrderingRefineStr(u"'50'");
            ExpectListed(Q, C.Listed);
          }
          Q->ApplyUpdates();
          std::string Server;
          TDA_Query* S = Rows(true, false);
          S->Open();
          for (S->First(); !S->Eof(); S->Next()) Server += Here(S) + ",";
          delete S;
          EXPECT_EQ(Server, C.Listed) << "the server's rows after the next apply";
        });
      }
}

// Changes made while a new row waits for its row in a read from the bottom (Last): another new
// row inserted among the rows read, a row read edited or deleted, or the current row refreshed.
// Walked up from where the change left the dataset and read again by Last, every row is listed
// once in its place, and counted.
TEST_F(BottomReadNewRowsDbTest, ChangesWhileANewRowWaitsFromTheBottomKeepEveryPlace) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Change;  // standing on row 80 after Last
    const char* Listed;
  } Cases[] = {
      {"another new row inserted before the last row",
       [](TDA_Query* Q) { Add(Q, 6, 75, u"new"); },
       "10:n10,20:n20,30:n30,5:new,40:n40,50:n50,60:n60,70:n70,6:new,80:n80,"},
      {"another new row appended", [](TDA_Query* Q) { Append(Q, 6, 90); },
       "10:n10,20:n20,30:n30,5:new,40:n40,50:n50,60:n60,70:n70,80:n80,6:new,"},
      {"the last row edited", [](TDA_Query* Q) { Rename(Q, u"e80"); },
       "10:n10,20:n20,30:n30,5:new,40:n40,50:n50,60:n60,70:n70,80:e80,"},
      {"the last row deleted", [](TDA_Query* Q) { Q->Delete(); },
       "10:n10,20:n20,30:n30,5:new,40:n40,50:n50,60:n60,70:n70,"},
      {"the last row refreshed", [](TDA_Query* Q) { Q->Refresh(); },
       "10:n10,20:n20,30:n30,5:new,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const auto& C : Cases)
    for (const bool Again : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Again ? ", read again by Last" : ", walked up"));
      EachMode([&](TDA_Query* Q) {
        Go(Q, 40);
        Add(Q, 5, 35, u"new");
        Q->Last();
        ASSERT_EQ(Here(Q), "80:n80");
        EXPECT_EQ(rowwalks::Raised([&] { C.Change(Q); }), rowwalks::NoException);
        if (Again) {
          const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
          EXPECT_EQ(Up.Rows, C.Listed);
          EXPECT_TRUE(Up.Numbered) << "row numbers skip or repeat";
          EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(C.Listed));
        } else {
          ExpectListed(Q, C.Listed);
        }
      });
    }
}

// A new row whose row another writer deleted has nowhere left to wait for. Read from the top it
// goes last as the walk reaches the end; read from the bottom it goes last too, so a walk up
// from Last meets it first, and the walk meets every row the list counts.
TEST_F(BottomReadNewRowsDbTest, ANewRowAfterARowGoneFromTheServerIsMetWalkingUpFromLast) {
  EachMode([&](TDA_Query* Q) {
    Go(Q, 50);
    Add(Q, 5, 45, u"new");
    Run(u"DELETE FROM FR WHERE ID = 40");
    const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
    EXPECT_EQ(Up.Rows, "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,5:new,");
    EXPECT_EQ(Q->RecordCount(), 8);
  });
}

// The same with a second new row behind the first (it follows that row, not a server row), and
// with another new row still behind a row the server holds, which keeps its place.
TEST_F(BottomReadNewRowsDbTest, NewRowsBehindARowGoneFromTheServerGoLastTogether) {
  EachMode([&](TDA_Query* Q) {
    Go(Q, 50);
    Add(Q, 5, 45, u"new");
    Add(Q, 6, 44, u"new");
    Go(Q, 30);
    Add(Q, 7, 25, u"new");
    Run(u"DELETE FROM FR WHERE ID = 40");
    const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
    EXPECT_EQ(Up.Rows, "10:n10,20:n20,7:new,30:n30,50:n50,60:n60,70:n70,80:n80,6:new,5:new,");
    EXPECT_TRUE(Up.Numbered) << "row numbers skip or repeat";
    EXPECT_EQ(Q->RecordCount(), 10);
  });
}

// The row the new row followed is still held in the buffer's keeping (deleted in the cache, or
// selected) while another writer deleted it: the server brings it no more, so the new row goes
// last as behind any other row gone from the server. Read from the bottom by Last or by a
// Refresh of rows read from the bottom, a walk up from Last meets it first, and walked down
// again the rows stand as walked up.
TEST_F(BottomReadNewRowsDbTest, ANewRowAfterAKeptRowGoneFromTheServerIsMetWalkingUpFromLast) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Keep;  // standing on row 40
  } Cases[] = {
      {"deleted in the cache", [](TDA_Query* Q) { Q->Delete(); }},
      {"selected", [](TDA_Query* Q) { Q->SetSelected(Q->GetRecNo(), true); }},
  };
  for (const auto& C : Cases)
    for (const bool Refresh : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Refresh ? ", a refresh read from the bottom" : ", Last"));
      EachMode([&](TDA_Query* Q) {
        Go(Q, 50);
        Add(Q, 5, 45, u"new");
        Go(Q, 40);
        C.Keep(Q);
        Run(u"DELETE FROM FR WHERE ID = 40");
        if (Refresh) {
          Q->Last();
          Q->Refresh();
        }
        const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
        const char* Listed = "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,5:new,";
        EXPECT_EQ(Up.Rows, Listed);
        EXPECT_TRUE(Up.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), 8);
        std::string Down;
        for (Q->Next(); !Q->Eof(); Q->Next()) Down += Here(Q) + ",";
        EXPECT_EQ(Down, Listed) << "walked down after the walk up";
      });
    }
}

// Read from the bottom or from the middle, the server is asked about a waiting new row's row only
// where the list does not place that row itself: once per new row that followed a server row,
// each time the rows are read so; never for a new row appended, put first, or behind another new
// row or a row kept for its edit.
TEST_F(BottomReadNewRowsDbTest, ReadFromTheBottomTheServerIsAskedOnlyAboutRowsNewRowsFollowed) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Setup;
    Integer Seeks;  // per read from the bottom
  } Cases[] = {
      {"no new row", [](TDA_Query*) {}, 0},
      {"after a row", [](TDA_Query* Q) { Go(Q, 50); Add(Q, 5, 45, u"new"); }, 1},
      {"two in a row after a row",
       [](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 5, 45, u"new");
         Add(Q, 6, 44, u"new");
       },
       1},
      {"after two rows",
       [](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 5, 45, u"new");
         Go(Q, 30);
         Add(Q, 6, 25, u"new");
       },
       2},
      {"appended", [](TDA_Query* Q) { Append(Q, 5, 90); }, 0},
      {"before the first row", [](TDA_Query* Q) { Go(Q, 10); Add(Q, 5, 5, u"new"); }, 0},
      {"after a row edited in the cache",
       [](TDA_Query* Q) {
         Go(Q, 40);
         Rename(Q, u"e40");
         Go(Q, 50);
         Add(Q, 5, 45, u"new");
       },
       0},
  };
  for (const auto& C : Cases)
    for (const bool Window : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Window ? ", a window read from the middle" : ", Last"));
      EachMode([&](TDA_Query* Q) {
        C.Setup(Q);
        for (int Read = 0; Read < 2; ++Read) {
          Q->First();
          const Integer Before = Q->SeekCount();
          if (Window)
            Q->SetOrderingRefineStr(u"'50'");
          else
            Q->Last();
          EXPECT_EQ(Q->SeekCount() - Before, C.Seeks) << "read " << Read;
        }
      });
    }
}

// Another writer deleted the row the new row followed and inserted its key again further down:
// the server holds the row, so the new row waits for it and follows it there, read from the
// bottom and read from the middle (walked down to the end first, and up from the window first).
TEST_F(BottomReadNewRowsDbTest, ANewRowFollowsItsRowWhereAnotherWriterPutItBack) {
  const char* Listed = "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,40:x40,5:new,80:n80,";
  for (const char* Walk : {"up from Last", "window, down first", "window, up first"}) {
    SCOPED_TRACE(Walk);
    EachMode([&](TDA_Query* Q) {
      Go(Q, 50);
      Add(Q, 5, 45, u"new");
      Run(u"DELETE FROM FR WHERE ID = 40");
      Run(u"INSERT INTO FR VALUES (40, 75, 'x40')");
      const std::string W = Walk;
      if (W == "up from Last") {
        const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
        EXPECT_EQ(Up.Rows, Listed);
        EXPECT_TRUE(Up.Numbered) << "row numbers skip or repeat";
      } else {
        Q->First();
        Q->SetOrderingRefineStr(u"'50'");
        if (W == "window, up first") {
          ExpectListed(Q, Listed);
        } else {
          while (!Q->Eof()) Q->Next();
          std::string Up;
          for (Q->Prior(); !Q->Bof(); Q->Prior()) Up = Here(Q) + "," + Up;
          EXPECT_EQ(Up, Listed) << "walked up from the end";
        }
      }
      EXPECT_EQ(Q->RecordCount(), 9);
    });
  }
}
