// Kept edits of rows the server no longer holds, given up (RevertRecord, CancelUpdates) in the
// less travelled places: the last row with the filter hiding every row before it, a revert from
// inside the program's own scroll handlers, two such rows side by side, on an embedded database.
#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "cached_fixtures.h"
#include "row_walks.h"
#include "scroll_events.h"

namespace {

using rowwalks::Listed;
using rowwalks::Raised;

class GivenUpRowsDbTest : public cachedfixtures::KeyedQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one');"
                   "INSERT INTO ORGS VALUES (2, 'two');"
                   "INSERT INTO ORGS VALUES (3, 'three');"
                   "INSERT INTO ORGS VALUES (4, 'four');"
                   "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO DET VALUES (10, 1, 'd10');"
                   "INSERT INTO DET VALUES (11, 1, 'd11');"
                   "INSERT INTO DET VALUES (12, 1, 'd12');"
                   "INSERT INTO DET VALUES (20, 2, 'd20');"});
  }
  TDA_Query* Orgs(bool WholeRows) {
    return CachedQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID",
                       u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID", WholeRows);
  }
  static std::string Now(TDA_Dataset* D) {
    return StringToUtf8(D->FieldByName(u"ID")->AsString()) + ":" +
           StringToUtf8(D->FieldByName(u"NAME")->AsString());
  }
  // Rows edited in the cache, then deleted on the server and found gone by a refresh.
  void EditAndLose(TDA_Query* B, std::initializer_list<Integer> Ids) {
    for (Integer Id : Ids) ASSERT_NO_FATAL_FAILURE(Rename(B, Id, u"mine"));
    for (Integer Id : Ids) Run(u"DELETE FROM ORGS WHERE ID = " + IntToStr(Id));
    B->Refresh();
  }
  // The cached detail rows of the master row M stands on, keyed by ID; S is the link's source.
  TDA_Query* Details(TDA_Query* M, TDA_DataSource*& S, bool WholeRows) {
    auto* D = new TDA_Query(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    D->GetEditSQL()->SetText(u"UPDATE DET SET NOTE = :NOTE WHERE ID = :OLD_ID");
    D->MasterLinks()->SetText(u"ORG=ID");
    S = new TDA_DataSource(Session);
    S->SetDataset(M);
    D->SetMasterSource(S);
    TStringList L;
    L.SetText(u"ID");
    D->SetKeyLinks(&L);
    D->SetCachedUpdates(true);
    D->SetFetchWholeRows(WholeRows);
    return D;
  }
  static std::string Notes(TDA_Dataset* D) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(D->FieldByName(u"ID")->AsString()) + ":" +
           StringToUtf8(D->FieldByName(u"NOTE")->AsString()) + ",";
    return L;
  }
};

// The last row, the filter hiding every row before it: reverted, it leaves and the dataset has
// no row to go to, past both ends, with one move's scroll events.
TEST_F(GivenUpRowsDbTest, TheLastRowWithEveryRowBeforeItHiddenLeavesTheDatasetEmpty) {
  for (const bool Revert : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Revert ? "reverted" : "cancelled") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = Orgs(WholeRows);
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() == 4;
      });
      B->SetFiltered(true);
      B->Open();
      ASSERT_NO_FATAL_FAILURE(EditAndLose(B, {4}));
      ASSERT_TRUE(B->Locate(u"ID", Variant(4), TDA_LocateOptions{}));
      int Before = 0, After = 0;
      scrollevents::Count(B, Before, After);
      EXPECT_EQ(Raised([&] {
                  if (Revert)
                    B->RevertRecord();
                  else
                    B->CancelUpdates();
                }),
                "(no exception)");
      scrollevents::Drop(B);
      EXPECT_EQ(Before, 1);
      EXPECT_EQ(After, 1);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_TRUE(B->Bof());
      EXPECT_TRUE(B->Eof());
      EXPECT_EQ(B->RecordCount(), 0);
      EXPECT_EQ(Listed(B), "");
      delete B;
      Tr->Rollback();
    }
}

// Two rows found gone side by side, the current one and the next: given up, both leave and the
// dataset lands on the first row still held after them, never on the other gone row.
TEST_F(GivenUpRowsDbTest, TwoGoneRowsSideBySideBothLeaveAndTheDatasetLandsPastThem) {
  for (const bool Revert : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Revert ? "each reverted" : "cancelled") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = Orgs(WholeRows);
      B->Open();
      ASSERT_NO_FATAL_FAILURE(EditAndLose(B, {2, 3}));
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      int Before = 0, After = 0;
      scrollevents::Count(B, Before, After);
      if (Revert) {
        B->RevertRecord();
        // Row 3 still holds its edit: the dataset stands on it, the next revert takes it away.
        EXPECT_EQ(StringToUtf8(B->FieldByName(u"ID")->AsString()), "3");
        EXPECT_TRUE(B->GetUpdatesPending());
        B->RevertRecord();
      } else {
        B->CancelUpdates();
      }
      scrollevents::Drop(B);
      EXPECT_EQ(Before, Revert ? 2 : 1);
      EXPECT_EQ(After, Revert ? 2 : 1);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(Now(B), "4:four");
      EXPECT_EQ(B->RecordCount(), 2);
      EXPECT_EQ(Listed(B), "1:one,4:four,");
      delete B;
      Tr->Rollback();
    }
}

// A revert called from the program's after-scroll handler, on arriving at a gone row with a
// kept edit: the row leaves once, the handlers are not run without end, and the dataset ends on
// the row after it.
TEST_F(GivenUpRowsDbTest, ARevertFromTheAfterScrollHandlerLeavesTheGoneRowOnce) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    TDA_Query* B = Orgs(WholeRows);
    B->Open();
    ASSERT_NO_FATAL_FAILURE(EditAndLose(B, {2}));
    ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
    int After = 0, Reverts = 0;
    B->SetAfterScroll([&](TDA_Dataset* Ds) {
      ++After;
      if (After > 10) throw Exception(u"runaway");
      if (Ds->FieldByName(u"ID")->AsString() == u"2" && Ds->GetUpdatesPending()) {
        ++Reverts;
        static_cast<TDA_Query*>(Ds)->RevertRecord();
      }
    });
    EXPECT_EQ(Raised([&] { B->Next(); }), "(no exception)");
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(Reverts, 1);
    EXPECT_EQ(After, 2);
    EXPECT_FALSE(B->GetUpdatesPending());
    EXPECT_EQ(Now(B), "3:three");
    EXPECT_EQ(B->RecordCount(), 3);
    EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
    delete B;
    Tr->Rollback();
  }
}

// A revert called from the program's before-scroll handler while the dataset leaves the gone
// row for another: the move under way takes the dataset where it was sent, once, and the row
// is no longer listed from the next visit on.
TEST_F(GivenUpRowsDbTest, ARevertFromTheBeforeScrollHandlerLetsTheMoveUnderWayFinish) {
  const struct {
    const char* Name;
    int Move;  // 0 First, 1 Last, 2 Next, 3 Prior
    const char* Lands;
  } Cases[] = {
      {"first", 0, "1:one"},
      {"last", 1, "4:four"},
      {"next", 2, "3:three"},
      {"prior", 3, "1:one"},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = Orgs(WholeRows);
      B->Open();
      ASSERT_NO_FATAL_FAILURE(EditAndLose(B, {2}));
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      int Before = 0, After = 0;
      B->SetBeforeScroll([&](TDA_Dataset* Ds) {
        if (++Before == 1) static_cast<TDA_Query*>(Ds)->RevertRecord();
      });
      B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
      EXPECT_EQ(Raised([&] {
                  switch (C.Move) {
                    case 0: B->First(); break;
                    case 1: B->Last(); break;
                    case 2: B->Next(); break;
                    default: B->Prior(); break;
                  }
                }),
                "(no exception)");
      scrollevents::Drop(B);
      EXPECT_EQ(Before, 1);
      EXPECT_EQ(After, 1);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(Now(B), C.Lands);
      // The row left behind keeps its read mark: the next visit finds it gone, and the count
      // follows from then on.
      EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
      EXPECT_EQ(B->RecordCount(), 3);
      delete B;
      Tr->Rollback();
    }
}

// A detail row kept for its cached edit after the server lost it, the master moved away and back
// twice: still listed under its own master row with its edit. A refresh keeps it so; an apply
// fails on it and keeps it pending, listed under its own row after another round trip; given up
// (the detail's changes cancelled) it leaves, the other rows staying.
TEST_F(GivenUpRowsDbTest, AKeptDetailRowOverTwoMasterRoundTripsThenRefreshedAppliedOrGivenUp) {
  enum { Refresh, Apply, Cancel };
  for (const int Step : {Refresh, Apply, Cancel})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Step == Cancel ? "cancelled" : Step == Apply ? "applied" : "refreshed") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* M = Orgs(WholeRows);
      TDA_DataSource* S = nullptr;
      TDA_Query* D = Details(M, S, WholeRows);
      M->Open();
      D->Open();
      ASSERT_TRUE(D->Locate(u"ID", Variant(11), TDA_LocateOptions{}));
      D->Edit();
      D->FieldByName(u"NOTE")->SetAsString(u"mine");
      D->Post();
      Run(u"DELETE FROM DET WHERE ID = 11");
      D->Refresh();
      for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        M->Next();
        EXPECT_EQ(Notes(D), "20:d20,");
        M->Prior();
        EXPECT_EQ(Notes(D), "10:d10,11:mine,12:d12,");
      }
      EXPECT_TRUE(D->GetUpdatesPending());
      if (Step == Cancel) {
        ASSERT_TRUE(D->Locate(u"ID", Variant(11), TDA_LocateOptions{}));
        D->CancelUpdates();
        EXPECT_FALSE(D->GetUpdatesPending());
        EXPECT_EQ(StringToUtf8(D->FieldByName(u"ID")->AsString()), "12");
        EXPECT_EQ(Notes(D), "10:d10,12:d12,");
        EXPECT_EQ(D->RecordCount(), 2);
      } else {
        if (Step == Refresh)
          D->Refresh();
        else
          EXPECT_NE(Raised([&] { D->ApplyUpdates(); }), "(no exception)");
        EXPECT_TRUE(D->GetUpdatesPending());
        EXPECT_EQ(Notes(D), "10:d10,11:mine,12:d12,");
        M->Next();
        M->Prior();
        EXPECT_EQ(Notes(D), "10:d10,11:mine,12:d12,");
        D->CancelUpdates();
        EXPECT_EQ(Notes(D), "10:d10,12:d12,");
      }
      delete D;
      delete S;
      delete M;
      Tr->Rollback();
    }
}

// A gone row with a kept edit can be given up only as the current row: reached by its bookmark
// from another row, it is the current row with its edit, and reverted it leaves for the row after
// it (before it when last).
TEST_F(GivenUpRowsDbTest, AGoneRowReachedByItsBookmarkLeavesWhenReverted) {
  const struct {
    Integer Id;
    const char* Lands;
    const char* Listed;
  } Cases[] = {
      {2, "3:three", "1:one,3:three,4:four,"},
      {4, "3:three", "1:one,2:two,3:three,"},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::to_string(C.Id) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = Orgs(WholeRows);
      B->Open();
      ASSERT_TRUE(B->Locate(u"ID", Variant(C.Id), TDA_LocateOptions{}));
      const RawByteString Mark = B->GetBookmark();
      ASSERT_NO_FATAL_FAILURE(EditAndLose(B, {C.Id}));
      B->First();
      B->SetBookmark(Mark);
      ASSERT_EQ(Now(B), std::to_string(C.Id) + ":mine");
      int Before = 0, After = 0;
      scrollevents::Count(B, Before, After);
      B->RevertRecord();
      scrollevents::Drop(B);
      EXPECT_EQ(Before, 1);
      EXPECT_EQ(After, 1);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(Now(B), C.Lands);
      EXPECT_EQ(B->RecordCount(), 3);
      EXPECT_EQ(Listed(B), C.Listed);
      delete B;
      Tr->Rollback();
    }
}

// The master row deleted while a filtered cached detail stands on a row kept for its edit and
// found gone: the delete's walk takes the edit back, and with the master row back (its delete
// cancelled) the gone row is no longer listed, the row the filter hides stays hidden.
TEST_F(GivenUpRowsDbTest, AMasterDeleteTakesBackAGoneDetailRowsEditUnderAFilter) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    TDA_Query* M = Orgs(WholeRows);
    M->GetDeleteSQL()->SetText(u"DELETE FROM ORGS WHERE ID = :OLD_ID");
    TDA_DataSource* S = nullptr;
    TDA_Query* D = Details(M, S, WholeRows);
    D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"ID")->GetAsString() != u"10";
    });
    D->SetFiltered(true);
    M->Open();
    D->Open();
    ASSERT_EQ(Notes(D), "11:d11,12:d12,");
    ASSERT_TRUE(D->Locate(u"ID", Variant(11), TDA_LocateOptions{}));
    D->Edit();
    D->FieldByName(u"NOTE")->SetAsString(u"mine");
    D->Post();
    Run(u"DELETE FROM DET WHERE ID = 11");
    D->Refresh();
    ASSERT_TRUE(D->Locate(u"ID", Variant(11), TDA_LocateOptions{}));
    EXPECT_EQ(Raised([&] { M->Delete(); }), "(no exception)");
    EXPECT_EQ(StringToUtf8(M->FieldByName(u"ID")->AsString()), "2");
    EXPECT_EQ(Notes(D), "20:d20,");
    EXPECT_FALSE(D->GetUpdatesPending());
    M->CancelUpdates();
    ASSERT_TRUE(M->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
    EXPECT_EQ(Notes(D), "12:d12,");
    EXPECT_EQ(D->RecordCount(), 1);
    EXPECT_FALSE(D->GetUpdatesPending());
    delete D;
    delete S;
    delete M;
    Tr->Rollback();
  }
}

// The master row deleted under a filtered cached detail: the delete's walk takes the detail's
// edit back whether or not the filter hides the edited row, and with the master's delete
// cancelled its rows are back as the server has them.
TEST_F(GivenUpRowsDbTest, AMasterDeleteTakesBackADetailEditShownOrHidden) {
  for (const bool HideEdited : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(HideEdited ? "the edited row hidden" : "nothing edited hidden") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* M = Orgs(WholeRows);
      M->GetDeleteSQL()->SetText(u"DELETE FROM ORGS WHERE ID = :OLD_ID");
      TDA_DataSource* S = nullptr;
      TDA_Query* D = Details(M, S, WholeRows);
      D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NOTE")->GetAsString() != u"hidden";
      });
      D->SetFiltered(true);
      M->Open();
      D->Open();
      ASSERT_TRUE(D->Locate(u"ID", Variant(12), TDA_LocateOptions{}));
      D->Edit();
      D->FieldByName(u"NOTE")->SetAsString(HideEdited ? u"hidden" : u"mine");
      D->Post();
      ASSERT_TRUE(D->Locate(u"ID", Variant(11), TDA_LocateOptions{}));
      EXPECT_EQ(Raised([&] { M->Delete(); }), "(no exception)");
      EXPECT_FALSE(D->GetUpdatesPending());
      EXPECT_EQ(Notes(D), "20:d20,");
      M->CancelUpdates();
      ASSERT_TRUE(M->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
      EXPECT_EQ(Notes(D), "10:d10,11:d11,12:d12,");
      delete D;
      delete S;
      delete M;
      Tr->Rollback();
    }
}

// A revert called from the program's before-scroll handler, which then refuses the move: the
// edit is gone and the dataset stays on the row with its values from before the edit; the next
// visit finds the row gone and lists the rest.
TEST_F(GivenUpRowsDbTest, ARevertFromARefusingBeforeScrollHandlerKeepsTheRowUntilItsNextVisit) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    TDA_Query* B = Orgs(WholeRows);
    B->Open();
    ASSERT_NO_FATAL_FAILURE(EditAndLose(B, {2, 3}));
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    int After = 0;
    B->SetBeforeScroll([&](TDA_Dataset* Ds) {
      static_cast<TDA_Query*>(Ds)->RevertRecord();
      throw Exception(u"scroll refused");
    });
    B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    EXPECT_EQ(Raised([&] { B->Next(); }), "scroll refused");
    scrollevents::Drop(B);
    EXPECT_EQ(After, 0);
    EXPECT_EQ(Now(B), "2:two");
    EXPECT_TRUE(B->GetUpdatesPending());  // row 3's edit
    EXPECT_EQ(Listed(B), "1:one,3:mine,4:four,");
    EXPECT_EQ(B->RecordCount(), 3);
    B->CancelUpdates();
    delete B;
    Tr->Rollback();
  }
}

// CancelUpdates with a cached detail open, two master rows found gone side by side (the current
// one and the next), a third edited row hidden by the filter: every change goes, both gone rows
// leave with one move, and the dataset lands past them (with the rows kept on the server it stays
// where it stood). The program's scroll handlers hear every move as a pair: a before-scroll for
// each after-scroll, the hidden row's visit included.
TEST_F(GivenUpRowsDbTest, CancelWithADetailOpenPairsTheScrollEventsAndPassesTwoGoneRows) {
  for (const bool Gone : {true, false})
  for (const bool HideOne : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(HideOne ? "row 1 hidden by its edit" : "nothing hidden") +
                   (WholeRows ? ", whole rows" : ", keys") + (Gone ? "" : ", rows 2 and 3 kept"));
      TDA_Query* B = Orgs(WholeRows);
      TDA_DataSource* S = nullptr;
      TDA_Query* D = Details(B, S, WholeRows);
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
      });
      B->SetFiltered(true);
      B->Open();
      D->Open();
      if (HideOne) ASSERT_NO_FATAL_FAILURE(Rename(B, 1, u"hidden"));
      if (Gone) {
        ASSERT_NO_FATAL_FAILURE(EditAndLose(B, {2, 3}));
      } else {
        ASSERT_NO_FATAL_FAILURE(Rename(B, 2, u"mine"));
        ASSERT_NO_FATAL_FAILURE(Rename(B, 3, u"mine"));
      }
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      int Before = 0, After = 0;
      scrollevents::Count(B, Before, After);
      EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), "(no exception)");
      scrollevents::Drop(B);
      EXPECT_EQ(Before, After);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(Now(B), Gone ? "4:four" : "2:two");
      EXPECT_EQ(Listed(B), Gone ? "1:one,4:four," : "1:one,2:two,3:three,4:four,");
      EXPECT_EQ(B->RecordCount(), Gone ? 2 : 4);
      delete D;
      delete S;
      delete B;
      Tr->Rollback();
    }
}

}  // namespace
