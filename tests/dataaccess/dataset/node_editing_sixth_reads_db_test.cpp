// Row selections of a buffered query kept through the reads that take the rows again: a one-way
// cursor read again from the top, the walks of a cached query's apply, commit and rollback, and
// the inverse of a selection over rows not read yet and a detail read again for its master row.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "chain_fixtures.h"
#include "row_walks.h"

namespace {

using namespace rowwalks;

class SelectionReadsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = chainfixtures::ChainScript() +
                              "CREATE TABLE NX (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO NX VALUES (10, 'a');INSERT INTO NX VALUES (20, 'b');"
                              "INSERT INTO NX VALUES (30, 'c');INSERT INTO NX VALUES (40, 'd');"});
  }
  void SetUp() override {
    MadeQueriesDbTest::SetUp();
    Reseed();
  }
  TDA_Query* Nx(bool WholeRows = true) { return Cached(u"NX", {u"ID", u"NAME"}, WholeRows); }
  // NX as seeded again, committed (a case may commit its changes).
  void Reseed() {
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM NX");
    for (const char* R : {"10, 'a'", "20, 'b'", "30, 'c'", "40, 'd'"})
      Run(u"INSERT INTO NX VALUES (" + Utf8ToString(R) + u")");
    Tr->Commit();
  }
};

// The IDs of the rows a walk from the top shows selected, "ID,"; read row by row, so that a
// one-way cursor is asked about the row it stands on.
std::string Walked(TDA_Query* Q) {
  std::string S;
  for (Q->First(); !Q->Eof(); Q->Next())
    if (Q->GetSelected(Q->GetRowNum())) S += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ",";
  return S;
}

// The selected bookmarks' count and the rows a walk shows selected, "n:ID,".
std::string Marks(TDA_Query* Q) {
  TStringList B;
  Q->SelectedBookmarks(&B);
  return std::to_string(B.Count()) + ":" + Walked(Q);
}

// The current row's selection set.
void SelectHere(TDA_Query* Q, bool Value) { Q->SetSelected(Q->GetRowNum(), Value); }

// A cached query's rows changed (row 30 renamed, a new row 50), selected, then walked by the
// cached-updates bookkeeping: applied and committed, applied and rolled back (the rows read
// again after it), or cancelled. Each row keeps the selection the user left it with, also a row
// set against the default of a select all and the changed rows themselves.
TEST_F(SelectionReadsDbTest, ASelectionOutlivesTheApplyCommitRollbackAndCancelWalks) {
  struct TEnd {
    const char* Name;
    std::function<void(TDA_Query*, TDA_Transaction*)> Step;
    bool NewRowStays;
  };
  const std::vector<TEnd> Ends = {
      {"applied", [](TDA_Query* Q, TDA_Transaction*) { Q->ApplyUpdates(); }, true},
      {"applied, committed",
       [](TDA_Query* Q, TDA_Transaction* T) {
         Q->ApplyUpdates();
         T->Commit();
       },
       true},
      {"applied, commit retaining",
       [](TDA_Query* Q, TDA_Transaction* T) {
         Q->ApplyUpdates();
         T->CommitRetaining();
       },
       true},
      {"applied, rolled back",
       [](TDA_Query* Q, TDA_Transaction* T) {
         Q->ApplyUpdates();
         T->Rollback();
       },
       true},
      {"applied, retaining rollback",
       [](TDA_Query* Q, TDA_Transaction* T) {
         Q->ApplyUpdates();
         T->RollbackRetaining();
       },
       true},
      {"cancelled", [](TDA_Query* Q, TDA_Transaction*) { Q->CancelUpdates(); }, false},
      {"refreshed", [](TDA_Query* Q, TDA_Transaction*) { Q->Refresh(); }, true},
  };
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Select;
    std::string Shown, ShownWithoutNewRow;  // "n:ID," with the new row kept, and without it
  };
  const std::vector<TCase> Cases = {
      {"every row selected, the renamed row unselected",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         ASSERT_TRUE(GoTo(Q, 30));
         SelectHere(Q, false);
       },
       "4:10,20,40,50,", "3:10,20,40,"},
      {"every row selected, an untouched row unselected",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         ASSERT_TRUE(GoTo(Q, 20));
         SelectHere(Q, false);
       },
       "4:10,30,40,50,", "3:10,30,40,"},
      {"every row selected, the new row unselected",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         ASSERT_TRUE(GoTo(Q, 50));
         SelectHere(Q, false);
       },
       "4:10,20,30,40,", "4:10,20,30,40,"},
      {"the renamed row and the new row selected",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 30));
         SelectHere(Q, true);
         ASSERT_TRUE(GoTo(Q, 50));
         SelectHere(Q, true);
       },
       "2:30,50,", "1:30,"},
      {"an untouched row selected alone", [](TDA_Query* Q) { Q->SelectRange(2, 2, true, true); },
       "1:20,", "1:20,"},
  };
  for (const bool WholeRows : {true, false})
    for (const TEnd& E : Ends)
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + ", " + E.Name + (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = Nx(WholeRows);
        Q->Open();
        ASSERT_TRUE(GoTo(Q, 30));
        EditHere(Q);
        Add(Q, 50, u"n");
        C.Select(Q);
        E.Step(Q, Tr);
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Marks(Q), E.NewRowStays ? C.Shown : C.ShownWithoutNewRow);
        Drop();
        Reseed();
      }
}

// The inverse of a selection gives the rows not read yet the opposite of the default as well:
// they come selected when the first rows alone were unselected, and a new row too; read again
// by a refresh, each row keeps the mark the inverse gave it.
TEST_F(SelectionReadsDbTest, TheInverseReachesRowsNotReadYetAndNewRows) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::string Marked;
  };
  const std::vector<TCase> Cases = {
      {"the first row selected, the inverse",
       [](TDA_Query* Q) {
         SelectHere(Q, true);
         Q->ToggleSelected();
       },
       "3:20,30,40,"},
      {"the inverse twice",
       [](TDA_Query* Q) {
         SelectHere(Q, true);
         Q->ToggleSelected();
         Q->ToggleSelected();
       },
       "1:10,"},
      {"the first row alone by an exclusive range, the inverse",
       [](TDA_Query* Q) {
         Q->SelectRange(1, 1, true, true);
         Q->ToggleSelected();
       },
       "3:20,30,40,"},
      {"every row selected, the inverse", [](TDA_Query* Q) {
         Q->SelectAll(true);
         Q->ToggleSelected();
       },
       "0:"},
      {"the first row selected, the inverse, a new row",
       [](TDA_Query* Q) {
         SelectHere(Q, true);
         Q->ToggleSelected();
         Add(Q, 50, u"n");
       },
       "4:20,30,40,50,"},
  };
  for (const bool WholeRows : {true, false})
    for (const bool Refreshed : {false, true})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (Refreshed ? ", refreshed" : "") +
                     (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = Nx(WholeRows);
        Q->Open();
        C.Step(Q);
        if (Refreshed) {
          Q->First();
          Q->Refresh();
        }
        EXPECT_EQ(Marks(Q), C.Marked);
        Drop();
      }
}

// A one-way cursor's changed rows (row 20 renamed, a new row 25 behind it) selected or not, with
// an untouched row selected, applied, then rolled back or committed, walked again from the top:
// each row keeps its mark, and the rows are where the user put them.
TEST_F(SelectionReadsDbTest, AOneWayCursorsChangedRowsKeepTheirMarksThroughTheWalks) {
  struct TEnd {
    const char* Name;
    std::function<void(TDA_Query*, TDA_Transaction*)> Step;
  };
  const std::vector<TEnd> Ends = {
      {"applied", [](TDA_Query* Q, TDA_Transaction*) { Q->ApplyUpdates(); }},
      {"applied, rolled back",
       [](TDA_Query* Q, TDA_Transaction* T) {
         Q->ApplyUpdates();
         T->Rollback();
       }},
      {"applied, retaining rollback",
       [](TDA_Query* Q, TDA_Transaction* T) {
         Q->ApplyUpdates();
         T->RollbackRetaining();
       }},
      {"applied, committed",
       [](TDA_Query* Q, TDA_Transaction* T) {
         Q->ApplyUpdates();
         T->Commit();
       }},
  };
  for (const bool WholeRows : {true, false})
    for (const TEnd& E : Ends) {
      SCOPED_TRACE(std::string(E.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = Nx(WholeRows);
      Q->SetUnidirectional(true);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 20));
      EditHere(Q);
      SelectHere(Q, true);
      Q->Next();
      Q->Insert();
      Set(Q, 25, u"n");
      ASSERT_TRUE(GoTo(Q, 40));
      SelectHere(Q, true);
      E.Step(Q, Tr);
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Listed(Q), "10:a,20:e20,25:n,30:c,40:d,");
      EXPECT_EQ(Walked(Q), "20,40,");
      Drop();
      Reseed();
    }
}

// A row kept by a refresh for its mark alone (unselected after every row was selected) that the
// server no longer holds as it was: deleted, or moved to another key. The refresh lists the
// server's rows once each, counts them so, and the moved row comes as a row read anew.
TEST_F(SelectionReadsDbTest, ARowKeptForItsMarkThatTheServerDeletedOrMovedIsNotListed) {
  struct TCase {
    const char* Name;
    const char16_t* Sql;
    std::string Shown, Marked;
  };
  const std::vector<TCase> Cases = {
      {"deleted", u"DELETE FROM NX WHERE ID = 20", "10:a,30:c,40:d,", "3:10,30,40,"},
      {"moved to another key", u"UPDATE NX SET ID = 25 WHERE ID = 20", "10:a,25:b,30:c,40:d,",
       "4:10,25,30,40,"},
      {"renamed", u"UPDATE NX SET NAME = 'x' WHERE ID = 20", "10:a,20:x,30:c,40:d,",
       "3:10,30,40,"},
  };
  for (const bool WholeRows : {true, false})
    for (const bool FromTop : {true, false})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (FromTop ? ", refreshed on the first row" : "") +
                     (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = Nx(WholeRows);
        Q->Open();
        Q->Last();
        Q->SelectAll(true);
        ASSERT_TRUE(GoTo(Q, 20));
        SelectHere(Q, false);
        Run(C.Sql);
        if (FromTop) Q->First();
        Q->Refresh();
        EXPECT_EQ(Listed(Q), C.Shown);
        EXPECT_EQ(Q->RecordCount(), C.Name[0] == 'd' ? 3 : 4);
        EXPECT_EQ(Marks(Q), C.Marked);
        Drop();
      }
}

// A detail's rows selected under master row 2 (every row but 21, the inverse of 21 alone, or the
// first row alone by an exclusive range), then read again for master row 3 and for row 2 once
// more: the rows under row 3 take the default the walk left, and row 2's rows come back as the
// user left them.
TEST_F(SelectionReadsDbTest, ADetailsSelectionIsKeptWhenItsMasterRowComesBackAndGivesOtherRowsTheDefault) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Select;
    std::string UnderThree;
  };
  const std::vector<TCase> Cases = {
      {"every row selected, 21 unselected",
       [](TDA_Query* D) {
         D->SelectAll(true);
         ASSERT_TRUE(GoTo(D, 21));
         SelectHere(D, false);
       },
       "1:30,"},
      {"21 selected, the inverse",
       [](TDA_Query* D) {
         ASSERT_TRUE(GoTo(D, 21));
         SelectHere(D, true);
         D->ToggleSelected();
       },
       "1:30,"},
      {"the first row alone by an exclusive range",
       [](TDA_Query* D) { D->SelectRange(1, 1, true, true); }, "0:"},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      OpenChain(WholeRows);
      ASSERT_TRUE(GoTo(Master, 2));
      C.Select(Detail);
      ASSERT_TRUE(GoTo(Master, 3));
      EXPECT_EQ(Marks(Detail), C.UnderThree);
      ASSERT_TRUE(GoTo(Master, 2));
      EXPECT_EQ(Marks(Detail), "1:20,");
      Drop();
    }
}

struct TSelection {
  const char* Name;
  std::function<void(TDA_Query*)> Step;
  std::string Shown;  // the rows a walk shows selected, "ID,"
};

// A one-way cursor lets each row go as it reads on and reads the rows again from the top: a row
// whose selection the user set against the default (every row selected, this one not) is shown
// as the user left it by every walk after, not with the default.
TEST_F(SelectionReadsDbTest, AOneWayCursorShowsEachRowAsTheUserLeftItWhenReadAgain) {
  const std::vector<TSelection> Cases = {
      {"every row selected, the second unselected",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         ASSERT_TRUE(GoTo(Q, 20));
         SelectHere(Q, false);
       },
       "10,30,40,"},
      {"every row selected, the last unselected",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         ASSERT_TRUE(GoTo(Q, 40));
         SelectHere(Q, false);
       },
       "10,20,30,"},
      {"the first row selected, then the inverse",
       [](TDA_Query* Q) {
         SelectHere(Q, true);
         Q->ToggleSelected();
       },
       "20,30,40,"},
      {"the third row selected, then the inverse",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 30));
         SelectHere(Q, true);
         Q->ToggleSelected();
       },
       "10,20,40,"},
      {"every row selected", [](TDA_Query* Q) { Q->SelectAll(true); }, "10,20,30,40,"},
      {"the second row selected alone",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 20));
         SelectHere(Q, true);
       },
       "20,"},
      {"the third row alone by an exclusive range",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 30));
         Q->SelectRange(3, 3, true, true);
       },
       "30,"},
      {"every row selected, then none",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         Q->SelectAll(false);
       },
       ""},
  };
  for (const bool WholeRows : {true, false})
    for (const TSelection& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = Nx(WholeRows);
      Q->SetUnidirectional(true);
      Q->Open();
      C.Step(Q);
      EXPECT_EQ(Walked(Q), C.Shown);
      EXPECT_EQ(Walked(Q), C.Shown) << "read from the top a second time";
      Drop();
    }
}

// A one-way cursor's new row put at the top (before the first row), applied with the transaction
// left open, then rolled back: the row is a pending new row again where the user put it, first,
// whether the cursor had read on past it before the apply or still stood on it. A second new row
// put right behind it, or further down, comes back where it stood as well.
TEST_F(SelectionReadsDbTest, AOneWayCursorsAppliedNewRowAtTheTopComesBackFirstAfterARollback) {
  struct TPut {
    const char* Name;
    std::function<void(TDA_Query*)> Step;  // stands on the row read on from, or on 5:t
    std::string Shown;
  };
  const std::vector<TPut> Puts = {
      {"one new row at the top",
       [](TDA_Query* Q) {
         Q->Insert();
         Set(Q, 5, u"t");
       },
       "5:t,10:a,20:b,30:c,40:d,"},
      {"two new rows at the top",
       [](TDA_Query* Q) {
         Q->Insert();
         Set(Q, 5, u"t");
         Q->Next();
         Q->Insert();
         Set(Q, 7, u"u");
       },
       "5:t,7:u,10:a,20:b,30:c,40:d,"},
      {"one new row at the top, one after the second row",
       [](TDA_Query* Q) {
         Q->Next();
         Q->Next();
         Q->Insert();
         Set(Q, 25, u"u");
         ASSERT_TRUE(GoTo(Q, 10));
         Q->Insert();
         Set(Q, 5, u"t");
       },
       "5:t,10:a,20:b,25:u,30:c,40:d,"},
  };
  for (const TPut& P : Puts)
    for (const bool WholeRows : {true, false})
      for (const bool ReadOn : {true, false})
        for (const bool Retaining : {false, true}) {
          SCOPED_TRACE(std::string(P.Name) + (ReadOn ? ", read on past it" : ", standing on it") +
                       (Retaining ? ", retaining rollback" : ", rollback") +
                       (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = Nx(WholeRows);
          Q->SetUnidirectional(true);
          Q->Open();
          P.Step(Q);
          if (ReadOn) ASSERT_TRUE(GoTo(Q, 30));
          Q->ApplyUpdates();
          ASSERT_TRUE(Tr->Started());
          if (Retaining)
            Tr->RollbackRetaining();
          else
            Tr->Rollback();
          if (!Q->Active()) Q->Open();
          EXPECT_EQ(Listed(Q), P.Shown);
          EXPECT_EQ(Listed(Q), P.Shown) << "read from the top a second time";
          Q->ApplyUpdates();
          EXPECT_EQ(ServerRows(u"NX"), P.Shown);
          Drop();
          Reseed();
        }
}

// The selected bookmarks of a one-way cursor name every selected row, also the rows the cursor
// has let go as it read on: every row selected (the rows not read yet too), or two rows selected
// one by one and read past.
TEST_F(SelectionReadsDbTest, AOneWayCursorsSelectedBookmarksNameEverySelectedRow) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    Integer Count;
  };
  const std::vector<TCase> Cases = {
      {"every row selected", [](TDA_Query* Q) { Q->SelectAll(true); }, 4},
      {"rows 20 and 40 selected",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 20));
         SelectHere(Q, true);
         ASSERT_TRUE(GoTo(Q, 40));
         SelectHere(Q, true);
         Q->First();
       },
       2},
      {"no row selected", [](TDA_Query*) {}, 0},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = Nx(WholeRows);
      Q->SetUnidirectional(true);
      Q->Open();
      C.Step(Q);
      TStringList B;
      Q->SelectedBookmarks(&B);
      EXPECT_EQ(B.Count(), C.Count);
      Drop();
    }
}

}  // namespace
