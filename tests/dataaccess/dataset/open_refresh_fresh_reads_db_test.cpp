// Opening, refreshing and closing a live query: where a refresh puts the dataset back for each
// refresh action, changes waiting in the cache across a refresh or a close and open, a one-way
// cursor, a filter and a detail that follows its master, events that raise (the dataset is left
// as it was or closed, and no refresh stays running), and a prepare that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "open_events.h"
#include "query_db_fixture.h"
#include "row_walks.h"

using openevents::TEventCounts;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

namespace {

// The listing "ID:NAME," sorted by its entries: the rows shown, whatever their order.
std::string SortedListing(TDA_Dataset* D) {
  std::vector<std::string> E;
  for (D->First(); !D->Eof(); D->Next())
    E.push_back(StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
                StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",");
  std::sort(E.begin(), E.end());
  std::string L;
  for (const auto& S : E) L += S;
  return L;
}

class OpenRefreshFreshReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE RF (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
        "CREATE TABLE RD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
        "INSERT INTO RD VALUES (11, 1, 'd11');"
        "INSERT INTO RD VALUES (21, 2, 'd21');"
        "INSERT INTO RD VALUES (22, 2, 'd22');"
        "INSERT INTO RD VALUES (31, 3, 'd31');";
    for (char C = 'a'; C <= 'e'; ++C)
      S += "INSERT INTO RF VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewLive(const String& Table = u"RF", const String& Cols = u"ID, NAME") {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + Table + u" ORDER BY ID");
    Q->KeyLinks()->SetText(Table + u".ID");
    Q->SetRequestLive(true);
    String Params, Sets;
    if (Table == u"RF") {
      Params = u":ID, :NAME";
      Sets = u"ID = :ID, NAME = :NAME";
    } else {
      Params = u":ID, :MID, :NAME";
      Sets = u"ID = :ID, MID = :MID, NAME = :NAME";
    }
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (" + Cols + u") VALUES (" + Params +
                               u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    return Q;
  }
  // The server's rows of RF as this transaction sees them.
  std::string ServerRows() {
    TDA_Query* F = NewQuery(u"SELECT ID, NAME FROM RF ORDER BY ID");
    F->Open();
    const std::string L = Listed(F);
    delete F;
    return L;
  }
};

}  // namespace

// Standing on ID 3 (the third of five rows), another statement changes the rows and the query is
// refreshed: the row it lands on, what Refresh answers, and one scroll told only when the row
// changed; the open and close events stay silent.
TEST_F(OpenRefreshFreshReadsDbTest, RefreshPutsTheDatasetBackAsItsActionSays) {
  struct TCase {
    TDA_RefreshAction Action;
    const char16_t* Change;  // null: nothing changed
    const char* Lands;
    bool Result;
    int Scrolls;  // -1: not asked (kept by its number, the row is not compared)
  } Cases[] = {
      {raOpen, nullptr, "1", true, 1},
      {raKeepRowNum, nullptr, "3", true, -1},
      {raKeepRowNum, u"INSERT INTO RF VALUES (0, 'z')", "2", true, 1},
      {raKeepRowNum, u"DELETE FROM RF WHERE ID = 3", "4", true, 1},
      // The third row is gone: the end of the rows, and Refresh says the row was not kept.
      {raKeepRowNum, u"DELETE FROM RF WHERE ID >= 3", "eof", false, -1},
      {raKeepDataPos, nullptr, "3", true, 0},
      {raKeepDataPos, u"INSERT INTO RF VALUES (0, 'z')", "3", true, 0},
      {raKeepDataPos, u"DELETE FROM RF WHERE ID = 3", "4", false, 1},
      {raKeepDataPos, u"DELETE FROM RF WHERE ID >= 3", "1", false, 1},
      {raKeepDataPosOrRowNum, u"INSERT INTO RF VALUES (0, 'z')", "3", true, 0},
      {raKeepDataPosOrRowNum, u"DELETE FROM RF WHERE ID = 3", "4", false, 1},
      {raKeepDataPosOrRowNum, u"DELETE FROM RF WHERE ID >= 3", "2", false, 1},
  };
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::to_string(C.Action) + " " + (C.Change ? StringToUtf8(C.Change) : "-") +
                   (KeyMode ? ", keys fetched" : ""));
      TDA_Query* Q = NewLive();
      Q->SetFetchWholeRows(!KeyMode);
      Q->SetRefreshAction(C.Action);
      Q->Open();
      ASSERT_TRUE(rowwalks::GoTo(Q, 3));
      if (C.Change) Run(C.Change);
      TEventCounts N;
      N.Hook(Q);
      bool Result = false;
      EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
      EXPECT_EQ(Where(Q), C.Lands);
      EXPECT_EQ(Result, C.Result);
      EXPECT_FALSE(Q->GetRefreshing());
      if (C.Scrolls >= 0) EXPECT_EQ(N.AfterScroll, C.Scrolls);
      EXPECT_GE(N.BeforeScroll, 1);
      EXPECT_EQ(N.BeforeOpen + N.AfterOpen + N.BeforeClose + N.AfterClose, 0);
      delete Q;
      Tr->Rollback();
    }
}

// A change waiting in the cache (a new row, an edit, a key edit, a delete) across a Refresh or a
// Close and Open: shown as the user left it, still pending, and written once by the next apply.
// Also when an earlier change of the same row was applied with the transaction left open.
TEST_F(OpenRefreshFreshReadsDbTest, CachedChangesOutliveARefreshAndACloseAndOpen) {
  enum TKind { Insert, Edit, KeyEdit, Delete };
  struct TCase {
    const char* What;
    TKind Kind;
    bool AppliedFirst;  // an edit of row 2 applied, the transaction left open, before the change
    const char* Shown;  // sorted
    const char* Server;
  } Cases[] = {
      {"a new row", Insert, false, "1:a,2:b,3:c,4:d,5:e,9:new,", "1:a,2:b,3:c,4:d,5:e,9:new,"},
      {"an edit", Edit, false, "1:a,2:B,3:c,4:d,5:e,", "1:a,2:B,3:c,4:d,5:e,"},
      {"a key edit", KeyEdit, false, "1:a,3:c,4:d,5:e,7:b,", "1:a,3:c,4:d,5:e,7:b,"},
      {"a delete", Delete, false, "1:a,3:c,4:d,5:e,", "1:a,3:c,4:d,5:e,"},
      {"an edit after an applied edit", Edit, true, "1:a,2:B,3:c,4:d,5:e,", "1:a,2:B,3:c,4:d,5:e,"},
      {"a key edit after an applied edit", KeyEdit, true, "1:a,3:c,4:d,5:e,7:x,",
       "1:a,3:c,4:d,5:e,7:x,"},
      {"a delete after an applied edit", Delete, true, "1:a,3:c,4:d,5:e,", "1:a,3:c,4:d,5:e,"},
  };
  for (const TCase& C : Cases) {
    for (const bool ByRefresh : {true, false})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.What) + (ByRefresh ? ", Refresh" : ", Close+Open") +
                     (KeyMode ? ", keys fetched" : ""));
        TDA_Query* Q = NewLive();
        Q->SetFetchWholeRows(!KeyMode);
        Q->SetCachedUpdates(true);
        Q->Open();
        ASSERT_TRUE(rowwalks::GoTo(Q, 2));
        if (C.AppliedFirst) {
          Q->Edit();
          Q->FieldByName(u"NAME")->SetAsString(u"x");
          Q->Post();
          ASSERT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
          ASSERT_TRUE(Tr->Started());
        }
        switch (C.Kind) {
          case Insert:
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(9);
            Q->FieldByName(u"NAME")->SetAsString(u"new");
            Q->Post();
            break;
          case Edit:
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(u"B");
            Q->Post();
            break;
          case KeyEdit:
            Q->Edit();
            Q->FieldByName(u"ID")->SetAsInteger(7);
            Q->Post();
            break;
          case Delete: Q->Delete(); break;
        }
        ASSERT_TRUE(Q->GetUpdatesPending());
        if (ByRefresh) {
          EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
        } else {
          Q->Close();
          Q->Open();
        }
        EXPECT_EQ(Q->State(), dssBrowse);
        EXPECT_EQ(SortedListing(Q), C.Shown);
        EXPECT_TRUE(Q->GetUpdatesPending());
        EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        EXPECT_FALSE(Q->GetUpdatesPending());
        EXPECT_EQ(ServerRows(), C.Server);
        EXPECT_EQ(SortedListing(Q), C.Shown);
        delete Q;
        Tr->Rollback();
      }
  }
}

// A one-way cursor refreshed while it stands on its third row, with an edit waiting in its cache:
// it reads up to the row again where the action keeps the row, the edit shows there and the
// reading goes on to the end, and the apply writes the edit once.
TEST_F(OpenRefreshFreshReadsDbTest, AOneWayCursorRefreshedReadsBackToItsRow) {
  struct TCase {
    TDA_RefreshAction Action;
    const char* Lands;
    const char* RestWalked;
  } Cases[] = {
      {raOpen, "1", "1:a,2:b,3:C,4:d,5:e,"},
      {raKeepRowNum, "3", "3:C,4:d,5:e,"},
      {raKeepDataPos, "3", "3:C,4:d,5:e,"},
      {raKeepDataPosOrRowNum, "3", "3:C,4:d,5:e,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Action));
    TDA_Query* Q = NewLive();
    Q->SetUnidirectional(true);
    Q->SetCachedUpdates(true);
    Q->SetRefreshAction(C.Action);
    Q->Open();
    Q->Next();
    Q->Next();
    ASSERT_EQ(Where(Q), "3");
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"C");
    Q->Post();
    EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
    EXPECT_EQ(Where(Q), C.Lands);
    std::string Rest;
    for (; !Q->Eof(); Q->Next())
      Rest += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ":" +
              StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
    EXPECT_EQ(Rest, C.RestWalked);
    EXPECT_TRUE(Q->GetUpdatesPending());
    EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
    EXPECT_EQ(ServerRows(), "1:a,2:b,3:C,4:d,5:e,");
    delete Q;
    Tr->Rollback();
  }
}

// A filter stays on across a Refresh and a Close and Open: the rows it hides stay hidden, also
// one an edit waiting in the cache made hidden, and the dataset comes back to the row it stood on.
TEST_F(OpenRefreshFreshReadsDbTest, AFilterHidesTheSameRowsAfterARefreshAndAReopen) {
  for (const bool ByRefresh : {true, false}) {
    SCOPED_TRACE(ByRefresh ? "Refresh" : "Close+Open");
    TDA_Query* Q = NewLive();
    Q->SetCachedUpdates(true);
    Q->SetRefreshAction(raKeepDataPos);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
    });
    Q->SetFiltered(true);
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, 2));
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"hidden");
    Q->Post();
    Run(u"UPDATE RF SET NAME = 'hidden' WHERE ID = 5");
    ASSERT_TRUE(rowwalks::GoTo(Q, 4));
    if (ByRefresh) {
      EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
      EXPECT_EQ(Where(Q), "4");
    } else {
      Q->Close();
      Q->Open();
    }
    EXPECT_EQ(Listed(Q), "1:a,3:c,4:d,");
    Q->SetFiltered(false);
    EXPECT_EQ(Listed(Q), "1:a,2:hidden,3:c,4:d,5:hidden,");
    EXPECT_TRUE(Q->GetUpdatesPending());
    delete Q;
    Tr->Rollback();
  }
}

// A detail follows its master through the master's Refresh and Close and Open: it shows the rows
// of the master row the master lands on, and a new row waiting in the detail's cache under the
// master's row is still there when the master comes back to that row.
TEST_F(OpenRefreshFreshReadsDbTest, ADetailFollowsItsMasterThroughARefreshAndAReopen) {
  struct TCase {
    const char* What;
    TDA_RefreshAction Action;
    bool ByRefresh;
    const char* MasterLands;
    const char* DetailRows;
  } Cases[] = {
      {"Refresh, row kept", raKeepDataPos, true, "2", "21:d21,22:d22,29:new,"},
      {"Refresh, reopened at the top", raOpen, true, "1", "11:d11,"},
      {"Close+Open", raKeepDataPos, false, "1", "11:d11,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* M = NewLive();
    M->SetRefreshAction(C.Action);
    TDA_Query* D = NewLive(u"RD", u"ID, MID, NAME");
    D->SetCachedUpdates(true);
    D->MasterLinks()->SetText(u"MID=ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    ASSERT_TRUE(rowwalks::GoTo(M, 2));
    ASSERT_EQ(Listed(D), "21:d21,22:d22,");
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(29);
    D->FieldByName(u"NAME")->SetAsString(u"new");
    D->Post();
    if (C.ByRefresh) {
      EXPECT_EQ(Raised([&] { M->Refresh(); }), NoException);
    } else {
      M->Close();
      M->Open();
    }
    EXPECT_EQ(Where(M), C.MasterLands);
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(Listed(D), C.DetailRows);
    ASSERT_TRUE(rowwalks::GoTo(M, 2));
    EXPECT_EQ(Listed(D), "21:d21,22:d22,29:new,");
    ASSERT_TRUE(rowwalks::GoTo(D, 29));
    EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 2);
    D->SetMasterSource(nullptr);
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// An event handler that raises during an open, a close or a refresh: the error reaches the
// caller, the dataset is left open as it was or closed, no open or refresh stays running (the
// next open and close tell their events again), and a change waiting in the cache is kept.
TEST_F(OpenRefreshFreshReadsDbTest, AnEventThatRaisesLeavesTheDatasetAsItWasOrClosed) {
  enum TStep { Open, Close, Refresh };
  struct TCase {
    const char* What;
    TStep Step;
    void (*Set)(TDA_Dataset*, TDA_DatasetEvent);
    bool ActiveAfter;
  } Cases[] = {
      {"BeforeOpen on Open", Open, [](TDA_Dataset* D, TDA_DatasetEvent E) { D->SetBeforeOpen(E); },
       false},
      {"AfterOpen on Open", Open, [](TDA_Dataset* D, TDA_DatasetEvent E) { D->SetAfterOpen(E); },
       true},
      {"AfterScroll on Open", Open,
       [](TDA_Dataset* D, TDA_DatasetEvent E) { D->SetAfterScroll(E); }, true},
      {"BeforeClose on Close", Close,
       [](TDA_Dataset* D, TDA_DatasetEvent E) { D->SetBeforeClose(E); }, true},
      {"AfterClose on Close", Close,
       [](TDA_Dataset* D, TDA_DatasetEvent E) { D->SetAfterClose(E); }, false},
      {"BeforeScroll on Refresh", Refresh,
       [](TDA_Dataset* D, TDA_DatasetEvent E) { D->SetBeforeScroll(E); }, true},
      {"AfterScroll on Refresh", Refresh,
       [](TDA_Dataset* D, TDA_DatasetEvent E) { D->SetAfterScroll(E); }, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewLive();
    Q->SetCachedUpdates(true);
    Q->SetRefreshAction(raOpen);  // the refresh moves the dataset: a scroll is told
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"C");
    Q->Post();
    if (C.Step == Open) Q->Close();
    C.Set(Q, [](TDA_Dataset*) { throw Exception(u"refused"); });
    const std::string Error = Raised([&] {
      switch (C.Step) {
        case Open: Q->Open(); break;
        case Close: Q->Close(); break;
        case Refresh: Q->Refresh(); break;
      }
    });
    C.Set(Q, nullptr);
    EXPECT_EQ(Error, "refused");
    EXPECT_EQ(Q->Active(), C.ActiveAfter);
    EXPECT_EQ(Q->State(), C.ActiveAfter ? dssBrowse : dssPrepared);
    EXPECT_FALSE(Q->GetRefreshing());
    EXPECT_TRUE(Q->GetUpdatesPending());
    if (C.ActiveAfter) {
      EXPECT_EQ(SortedListing(Q), "1:a,2:b,3:C,4:d,5:e,");
    }
    // Nothing stays running: a close and an open tell their events, once each, and the rows
    // come back with the change.
    TEventCounts N;
    N.Hook(Q);
    Q->Close();
    EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
    EXPECT_EQ(N.BeforeClose, C.ActiveAfter ? 1 : 0);
    EXPECT_EQ(N.AfterClose, C.ActiveAfter ? 1 : 0);
    EXPECT_EQ(N.BeforeOpen, 1);
    EXPECT_EQ(N.AfterOpen, 1);
    EXPECT_EQ(SortedListing(Q), "1:a,2:b,3:C,4:d,5:e,");
    EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
    EXPECT_EQ(ServerRows(), "1:a,2:b,3:C,4:d,5:e,");
    delete Q;
    Tr->Rollback();
  }
}

// A prepare that fails on SQL the server refuses leaves the dataset unprepared and closed, with
// no columns and no cursor, and the same query opens once its text is right; a dataset that was
// open before keeps nothing of the old text.
TEST_F(OpenRefreshFreshReadsDbTest, AFailedPrepareLeavesTheDatasetAsItWas) {
  struct TCase {
    const char* What;
    bool OpenedBefore;
    bool ByPrepare;
  } Cases[] = {
      {"a new query opened", false, false},
      {"a new query prepared", false, true},
      {"a query that was open, opened again", true, false},
      {"a query that was open, prepared again", true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewLive();
    TEventCounts N;
    N.Hook(Q);
    if (C.OpenedBefore) {
      Q->Open();
      Q->Close();
      N = TEventCounts();
      N.Hook(Q);
    }
    Q->SetSQLText(u"SELECT ID, NAME FROM NO_SUCH_TABLE ORDER BY ID");
    const std::string Error = Raised([&] {
      if (C.ByPrepare)
        Q->Prepare();
      else
        Q->Open();
    });
    EXPECT_NE(Error, NoException);
    EXPECT_FALSE(Q->Prepared());
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Q->State(), dssInactive);
    EXPECT_EQ(N.BeforeOpen + N.AfterOpen, 0);
    // Asked again, it fails again rather than opening anything.
    EXPECT_NE(Raised([&] { Q->Open(); }), NoException);
    EXPECT_EQ(Q->State(), dssInactive);
    Q->SetSQLText(u"SELECT ID, NAME FROM RF ORDER BY ID");
    EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,");
    delete Q;
    Tr->Rollback();
  }
}

// An open given a position: the row of the bookmark when it is still there; when it is gone, the
// row number given (the last row when there are fewer rows), or the first row without one.
TEST_F(OpenRefreshFreshReadsDbTest, OpenOnABookmarkFallsBackToTheRowNumberGiven) {
  struct TCase {
    const char* What;
    const char16_t* Change;
    Integer RowNum;
    const char* Lands;
  } Cases[] = {
      {"the row is there", nullptr, DA_NoRowNum, "3"},
      {"the row is there, a row added ahead", u"INSERT INTO RF VALUES (0, 'z')", 3, "3"},
      {"the row is gone, its number given", u"DELETE FROM RF WHERE ID = 3", 3, "4"},
      {"the row and its number are gone", u"DELETE FROM RF WHERE ID >= 3", 3, "2"},
      {"the row is gone, no number given", u"DELETE FROM RF WHERE ID = 3", DA_NoRowNum, "1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewLive();
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    const RawByteString Bm = Q->GetBookmark();
    Q->Close();
    if (C.Change) Run(C.Change);
    EXPECT_EQ(Raised([&] { Q->Open(Bm, String(), C.RowNum); }), NoException);
    EXPECT_EQ(Where(Q), C.Lands);
    delete Q;
    Tr->Rollback();
  }
}

// A row step that fails on the way (the row's write refused by the server) during a Refresh or a
// Close: the error reaches the caller, the dataset stays open in its edit with the user's value,
// nothing stays running, and once the edit is cancelled the same step works and tells its events.
TEST_F(OpenRefreshFreshReadsDbTest, ARefusedWriteStopsARefreshOrACloseAndLeavesTheEdit) {
  for (const bool ByRefresh : {true, false}) {
    SCOPED_TRACE(ByRefresh ? "Refresh" : "Close");
    TDA_Query* Q = NewLive();
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    Q->Edit();
    Q->FieldByName(u"ID")->SetAsInteger(1);  // the key of another row
    TEventCounts N;
    N.Hook(Q);
    const std::string Error = Raised([&] {
      if (ByRefresh)
        Q->Refresh();
      else
        Q->Close();
    });
    EXPECT_NE(Error, NoException);
    EXPECT_TRUE(Q->Active());
    EXPECT_EQ(Q->State(), dssEdit);
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 1);
    EXPECT_FALSE(Q->GetRefreshing());
    Q->Cancel();
    EXPECT_EQ(Where(Q), "3");
    N = TEventCounts();
    N.Hook(Q);
    if (ByRefresh) {
      Q->SetRefreshAction(raKeepDataPos);
      EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
      EXPECT_EQ(Where(Q), "3");
      EXPECT_EQ(N.BeforeClose + N.AfterClose + N.BeforeOpen + N.AfterOpen, 0);
    } else {
      EXPECT_EQ(Raised([&] { Q->Close(); }), NoException);
      EXPECT_FALSE(Q->Active());
      EXPECT_EQ(N.BeforeClose, 1);
      EXPECT_EQ(N.AfterClose, 1);
      Q->Open();
    }
    EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,");
    EXPECT_EQ(ServerRows(), "1:a,2:b,3:c,4:d,5:e,");
    delete Q;
    Tr->Rollback();
  }
}

// A parameter of an open query changed, with RefreshOnParamChange on: the query is read again
// once, from its first row (the old row is not sought), with one scroll told and no open or
// close events.
TEST_F(OpenRefreshFreshReadsDbTest, AChangedParameterReadsTheQueryAgainFromItsFirstRow) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RF WHERE ID >= :LO ORDER BY ID");
  Q->KeyLinks()->SetText(u"RF.ID");
  Q->SetRefreshOnParamChange(true);
  Q->SetRefreshAction(raKeepDataPos);
  Q->Prepare();
  Q->ParamByName(u"LO")->SetAsInteger(1);
  Q->Open();
  ASSERT_TRUE(rowwalks::GoTo(Q, 3));
  TEventCounts N;
  N.Hook(Q);
  Q->ParamByName(u"LO")->SetAsInteger(2);
  EXPECT_EQ(Where(Q), "2");
  EXPECT_EQ(N.AfterScroll, 1);
  EXPECT_EQ(N.BeforeOpen + N.AfterOpen + N.BeforeClose + N.AfterClose, 0);
  EXPECT_FALSE(Q->GetRefreshing());
  EXPECT_EQ(Listed(Q), "2:b,3:c,4:d,5:e,");
  delete Q;
}

// The text of an open query made invalid (a macro that now gives a condition the server refuses)
// and the query read again by Refresh, by Open or by Close and Open: the prepare fails, the
// error reaches the caller, the dataset is closed with no refresh left running,
// and once the text is right again it opens with the change waiting in its cache still there.
TEST_F(OpenRefreshFreshReadsDbTest, AQueryWhosePrepareNowFailsIsLeftClosedWithItsCacheKept) {
  enum TStep { Refresh, OpenAgain, CloseAndOpen };
  for (const TStep Step : {Refresh, OpenAgain, CloseAndOpen}) {
    SCOPED_TRACE(Step == Refresh ? "Refresh" : Step == OpenAgain ? "Open" : "Close+Open");
    String Cond = u"1 = 1";
    TDA_Query* Q = NewLive();
    Q->SetSQLText(u"SELECT ID, NAME FROM RF WHERE <<COND>> ORDER BY ID");
    Q->SetOnMacroSubstitute([&Cond](TObject*, const String& Name, String& Value, bool& Handled) {
      if (Name == u"COND") {
        Value = Cond;
        Handled = true;
      }
    });
    Q->SetCachedUpdates(true);
    Q->Open();
    ASSERT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,");
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"C");
    Q->Post();
    Cond = u"NO_SUCH_COLUMN = 1";
    Q->InvalidateSQL();
    const std::string Error = Raised([&] {
      switch (Step) {
        case Refresh: Q->Refresh(); break;
        case OpenAgain: Q->Open(); break;
        case CloseAndOpen:
          Q->Close();
          Q->Open();
          break;
      }
    });
    EXPECT_NE(Error, NoException);
    // Prepared before, it stays prepared with its text still to be prepared again: a second
    // open fails the same way instead of opening anything.
    EXPECT_FALSE(Q->Active());
    EXPECT_TRUE(Q->Prepared());
    EXPECT_EQ(Q->State(), dssPrepared);
    EXPECT_FALSE(Q->GetRefreshing());
    EXPECT_NE(Raised([&] { Q->Open(); }), NoException);
    EXPECT_FALSE(Q->Active());
    Cond = u"1 = 1";
    EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Listed(Q), "1:a,2:b,3:C,4:d,5:e,");
    EXPECT_TRUE(Q->GetUpdatesPending());
    EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
    EXPECT_EQ(ServerRows(), "1:a,2:b,3:C,4:d,5:e,");
    delete Q;
    Tr->Rollback();
  }
}

// A one-way cursor with a change waiting in its cache, read again by Refresh (kept at its row
// number) or by Close and Open: walked from where it lands, it shows the change once and the
// rows of the server, and the apply writes the change once.
TEST_F(OpenRefreshFreshReadsDbTest, AOneWayCursorReadAgainShowsItsCachedChangeOnce) {
  enum TKind { Edit, KeyEdit, Delete };
  struct TCase {
    const char* What;
    TKind Kind;
    const char* Shown;  // sorted, walked from the first row
    const char* Server;
  } Cases[] = {
      {"an edit", Edit, "1:a,2:b,3:C,4:d,5:e,", "1:a,2:b,3:C,4:d,5:e,"},
      {"a key edit", KeyEdit, "1:a,2:b,4:d,5:e,8:c,", "1:a,2:b,4:d,5:e,8:c,"},
      {"a delete", Delete, "1:a,2:b,4:d,5:e,", "1:a,2:b,4:d,5:e,"},
  };
  for (const TCase& C : Cases) {
    for (const bool ByRefresh : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (ByRefresh ? ", Refresh" : ", Close+Open"));
      TDA_Query* Q = NewLive();
      Q->SetUnidirectional(true);
      Q->SetCachedUpdates(true);
      Q->SetRefreshAction(raOpen);
      Q->Open();
      Q->Next();
      Q->Next();
      ASSERT_EQ(Where(Q), "3");
      switch (C.Kind) {
        case Edit:
          Q->Edit();
          Q->FieldByName(u"NAME")->SetAsString(u"C");
          Q->Post();
          break;
        case KeyEdit:
          Q->Edit();
          Q->FieldByName(u"ID")->SetAsInteger(8);
          Q->Post();
          break;
        case Delete: Q->Delete(); break;
      }
      if (ByRefresh) {
        EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
      } else {
        Q->Close();
        Q->Open();
      }
      std::vector<std::string> E;
      for (; !Q->Eof(); Q->Next())
        E.push_back(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ":" +
                    StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",");
      std::sort(E.begin(), E.end());
      std::string Shown;
      for (const auto& S : E) Shown += S;
      EXPECT_EQ(Shown, C.Shown);
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      EXPECT_EQ(ServerRows(), C.Server);
      delete Q;
      Tr->Rollback();
    }
  }
}

// A master with a new row waiting in its cache and a detail row posted under it: the master read
// again (Refresh keeping its row, or Close and Open) still has its new row, the detail shows its
// row under it, and the two applies write both.
TEST_F(OpenRefreshFreshReadsDbTest, ANewMasterRowAndItsDetailRowOutliveTheMastersReread) {
  for (const bool ByRefresh : {true, false}) {
    SCOPED_TRACE(ByRefresh ? "Refresh" : "Close+Open");
    TDA_Query* M = NewLive();
    M->SetCachedUpdates(true);
    M->SetRefreshAction(raKeepDataPos);
    TDA_Query* D = NewLive(u"RD", u"ID, MID, NAME");
    D->SetCachedUpdates(true);
    D->MasterLinks()->SetText(u"MID=ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(9);
    M->FieldByName(u"NAME")->SetAsString(u"nine");
    M->Post();
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(91);
    D->FieldByName(u"NAME")->SetAsString(u"d91");
    D->Post();
    ASSERT_EQ(Listed(D), "91:d91,");
    if (ByRefresh) {
      EXPECT_EQ(Raised([&] { M->Refresh(); }), NoException);
      EXPECT_EQ(Where(M), "9");
    } else {
      M->Close();
      M->Open();
    }
    EXPECT_EQ(Listed(M), "1:a,2:b,3:c,4:d,5:e,9:nine,");
    ASSERT_TRUE(rowwalks::GoTo(M, 9));
    EXPECT_EQ(Listed(D), "91:d91,");
    EXPECT_EQ(Raised([&] { M->ApplyUpdates(); }), NoException);
    EXPECT_EQ(Raised([&] { D->ApplyUpdates(); }), NoException);
    EXPECT_EQ(ServerRows(), "1:a,2:b,3:c,4:d,5:e,9:nine,");
    TDA_Query* F = NewQuery(u"SELECT ID, MID FROM RD WHERE ID = 91");
    F->Open();
    EXPECT_FALSE(F->Eof());
    EXPECT_EQ(F->FieldByName(u"MID")->GetAsInteger(), 9);
    delete F;
    D->SetMasterSource(nullptr);
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// RefreshKeys given the bookmark of another row: it lands on that row, unless the action keeps
// the row number (then the row it stood on by number). Landing on another row is a move: one
// BeforeScroll on the row it stood on and one AfterScroll where it lands; given the bookmark of
// the row it stands on, it stays there and tells no AfterScroll.
TEST_F(OpenRefreshFreshReadsDbTest, RefreshKeysGoesToTheBookmarkGivenUnlessTheRowNumberIsKept) {
  struct TCase {
    TDA_RefreshAction Action;
    Integer Given;
    const char* Lands;
    int Scrolls;  // -1: not asked (kept by its number, the row is not compared)
  } Cases[] = {
      {raOpen, 5, "5", 1},
      {raKeepRowNum, 5, "3", -1},
      {raKeepDataPos, 5, "5", 1},
      {raKeepDataPosOrRowNum, 5, "5", 1},
      {raOpen, 3, "3", 0},
      {raKeepDataPos, 3, "3", 0},
      {raKeepDataPosOrRowNum, 3, "3", 0},
  };
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::to_string(C.Action) + " given " + std::to_string(C.Given) +
                   (KeyMode ? ", keys fetched" : ""));
      TDA_Query* Q = NewLive();
      Q->SetFetchWholeRows(!KeyMode);
      Q->SetRefreshAction(C.Action);
      Q->Open();
      ASSERT_TRUE(rowwalks::GoTo(Q, C.Given));
      const RawByteString Bm = Q->GetBookmark();
      ASSERT_TRUE(rowwalks::GoTo(Q, 3));
      TEventCounts N;
      N.Hook(Q);
      bool Result = false;
      EXPECT_EQ(Raised([&] { Result = Q->RefreshKeys(Bm); }), NoException);
      EXPECT_EQ(Where(Q), C.Lands);
      EXPECT_TRUE(Result);
      EXPECT_GE(N.BeforeScroll, 1);
      if (C.Scrolls >= 0) EXPECT_EQ(N.AfterScroll, C.Scrolls);
      delete Q;
      Tr->Rollback();
    }
}

// RefreshRows reads the rows again where they are shown and leaves the cursor: a changed value
// shows, the dataset stays on its row, nothing is closed or opened. A closed dataset refreshed
// stays closed and says so.
TEST_F(OpenRefreshFreshReadsDbTest, RefreshRowsRereadsTheValuesAndAClosedDatasetStaysClosed) {
  TDA_Query* Q = NewLive();
  Q->Open();
  ASSERT_TRUE(rowwalks::GoTo(Q, 3));
  Run(u"UPDATE RF SET NAME = 'cc' WHERE ID = 3");
  TEventCounts N;
  N.Hook(Q);
  EXPECT_TRUE(Q->RefreshRows());
  EXPECT_EQ(Where(Q), "3");
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"cc");
  EXPECT_EQ(N.BeforeOpen + N.AfterOpen + N.BeforeClose + N.AfterClose, 0);
  Q->Close();
  for (const bool Rows : {false, true}) {
    SCOPED_TRACE(Rows ? "RefreshRows" : "Refresh");
    EXPECT_FALSE(Rows ? Q->RefreshRows() : Q->Refresh());
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Q->State(), dssPrepared);
  }
  delete Q;
}

// An open query whose text changed (its macro gives another condition) opened again: Open closes
// it and opens it on the new text.
TEST_F(OpenRefreshFreshReadsDbTest, OpenOnAnOpenQueryWhoseTextChangedOpensTheNewText) {
  String Cond = u"1 = 1";
  TDA_Query* Q = NewLive();
  Q->SetSQLText(u"SELECT ID, NAME FROM RF WHERE <<COND>> ORDER BY ID");
  Q->SetOnMacroSubstitute([&Cond](TObject*, const String& Name, String& Value, bool& Handled) {
    if (Name == u"COND") {
      Value = Cond;
      Handled = true;
    }
  });
  Q->Open();
  Q->Open();  // still valid: nothing happens
  EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,");
  Cond = u"ID > 3";
  Q->InvalidateSQL();
  EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
  EXPECT_TRUE(Q->Active());
  EXPECT_EQ(Listed(Q), "4:d,5:e,");
  delete Q;
}

// A row still being inserted or edited when the query is refreshed is posted first (into the
// cache when cached) and shown after the re-read, where the action keeps the row.
TEST_F(OpenRefreshFreshReadsDbTest, ARowStillInItsEditIsPostedByARefresh) {
  for (const bool Cached : {false, true}) {
    for (const bool Insert : {false, true}) {
      SCOPED_TRACE(std::string(Cached ? "cached, " : "") + (Insert ? "insert" : "edit"));
      TDA_Query* Q = NewLive();
      Q->SetCachedUpdates(Cached);
      Q->SetRefreshAction(raKeepDataPos);
      Q->Open();
      ASSERT_TRUE(rowwalks::GoTo(Q, 3));
      if (Insert) {
        Q->Insert();
        Q->FieldByName(u"ID")->SetAsInteger(6);
      } else {
        Q->Edit();
      }
      Q->FieldByName(u"NAME")->SetAsString(u"x");
      EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(Where(Q), Insert ? "6" : "3");
      EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"x");
      EXPECT_EQ(Q->GetUpdatesPending(), Cached);
      if (Cached) EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      EXPECT_EQ(ServerRows(), Insert ? "1:a,2:b,3:c,4:d,5:e,6:x," : "1:a,2:b,3:x,4:d,5:e,");
      delete Q;
      Tr->Rollback();
    }
  }
}

// A row in its edit when the transaction rolls back: the edit is given up, not written, and the
// dataset is left at rest; the same for a commit, which posts it first.
TEST_F(OpenRefreshFreshReadsDbTest, AnEditOpenAtTheTransactionsEndIsPostedOnlyByACommit) {
  for (const bool Commit : {false, true}) {
    SCOPED_TRACE(Commit ? "commit" : "rollback");
    Run(u"UPDATE RF SET NAME = 'c' WHERE ID = 3");
    Tr->Commit();
    TDA_Query* Q = NewLive();
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"x");
    EXPECT_EQ(Raised([&] {
                if (Commit)
                  Tr->Commit();
                else
                  Tr->Rollback();
              }),
              NoException);
    EXPECT_NE(Q->State(), dssEdit);
    EXPECT_EQ(ServerRows(), Commit ? "1:a,2:b,3:x,4:d,5:e," : "1:a,2:b,3:c,4:d,5:e,");
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    Run(u"UPDATE RF SET NAME = 'c' WHERE ID = 3");
    Tr->Commit();
  }
}

// Server resources given back while open with the dataset on its third row and an edit in its
// cache: the rows fetched stay shown, and the next Refresh prepares again and reads them anew
// with the edit kept.
TEST_F(OpenRefreshFreshReadsDbTest, FreedServerResourcesAreTakenAgainByTheNextRefresh) {
  TDA_Query* Q = NewLive();
  Q->SetCachedUpdates(true);
  Q->SetRefreshAction(raKeepDataPos);
  Q->Open();
  ASSERT_TRUE(rowwalks::GoTo(Q, 3));
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"C");
  Q->Post();
  EXPECT_EQ(Raised([&] { Q->FreeServerResources(); }), NoException);
  EXPECT_EQ(Where(Q), "3");
  Run(u"INSERT INTO RF VALUES (6, 'f')");
  EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
  EXPECT_TRUE(Q->Active());
  EXPECT_EQ(Where(Q), "3");
  EXPECT_EQ(Listed(Q), "1:a,2:b,3:C,4:d,5:e,6:f,");
  EXPECT_TRUE(Q->GetUpdatesPending());
  delete Q;
}

// A one-way cursor gives its server resources back standing on a row (the first, a middle one,
// the last, past the end), whole rows or keys fetched, with or without an edit of that row in
// its cache. Its statement is given back, it still stands on its row with the row's values, and
// the step after (Next, Prior, First, Last) lands and reads on to the end as on the same dataset
// that gave nothing back, with the same events: none for an open or a close, one scroll. The
// edit stays pending and shown. Reading every row first to keep them, as a two-way dataset does,
// lets them go on a one-way cursor, which holds only the row it stands on: it stood before its
// first row, and the next Next went to the last row.
TEST_F(OpenRefreshFreshReadsDbTest, AOneWayCursorGivingItsServerResourcesBackReadsOnFromItsRow) {
  enum class TStep { Next, Prior, First, Last };
  struct TCase {
    Integer Row;  // 0: past the last row (the edit made on the last row)
    TStep Step;
    const char* Lands;
    const char* Rest;  // the rows Next reads on from there
  } Cases[] = {
      {1, TStep::Next, "2", "3,4,5,"},   {3, TStep::Next, "4", "5,"},
      {5, TStep::Next, "eof", ""},       {3, TStep::Prior, "bof", "3,4,5,"},
      {3, TStep::First, "1", "2,3,4,5,"}, {1, TStep::First, "1", "2,3,4,5,"},
      {3, TStep::Last, "5", ""},         {0, TStep::First, "1", "2,3,4,5,"},
  };
  const char* const StepNames[] = {"Next", "Prior", "First", "Last"};
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true})
      for (const bool Cached : {false, true}) {
        SCOPED_TRACE("row " + std::to_string(C.Row) + ", " +
                     StepNames[static_cast<int>(C.Step)] + (KeyMode ? ", keys fetched" : "") +
                     (Cached ? ", an edit in the cache" : ""));
        // The scroll, open and close events of the step, "before/after scroll, open/close".
        const auto Go = [&](bool Free) {
          TDA_Query* Q = NewLive();
          Q->SetUnidirectional(true);
          Q->SetFetchWholeRows(!KeyMode);
          Q->SetCachedUpdates(Cached);
          Q->Open();
          const Integer EditRow = C.Row == 0 ? 5 : C.Row;
          EXPECT_TRUE(rowwalks::GoTo(Q, EditRow));
          if (Cached) rowwalks::EditHere(Q);
          if (C.Row == 0) Q->Next();
          const std::string Stands = rowwalks::Here(Q);
          if (Free) {
            EXPECT_EQ(Raised([&] { Q->FreeServerResources(); }), NoException);
            EXPECT_EQ(Q->stHandle(), static_cast<isc_stmt_handle>(-1));
            EXPECT_EQ(rowwalks::Here(Q), Stands);
          }
          TEventCounts N;
          N.Hook(Q);
          EXPECT_EQ(Raised([&] {
                      switch (C.Step) {
                        case TStep::Next: Q->Next(); break;
                        case TStep::Prior: Q->Prior(); break;
                        case TStep::First: Q->First(); break;
                        case TStep::Last: Q->Last(); break;
                      }
                    }),
                    NoException);
          const std::string Events =
              std::to_string(N.BeforeScroll) + "/" + std::to_string(N.AfterScroll) + ", " +
              std::to_string(N.BeforeOpen + N.AfterOpen) + "/" +
              std::to_string(N.BeforeClose + N.AfterClose);
          EXPECT_EQ(Where(Q), C.Lands);
          std::string Rest;
          EXPECT_EQ(Raised([&] {
                      while (!Q->Eof()) {
                        Q->Next();
                        if (!Q->Eof()) Rest += Where(Q) + ",";
                      }
                    }),
                    NoException);
          EXPECT_EQ(Rest, C.Rest);
          const std::string Edited = "e" + std::to_string(EditRow);
          std::string Want;
          for (Integer Id = 1; Id <= 5; ++Id)
            Want += std::to_string(Id) + ":" +
                    (Cached && Id == EditRow ? Edited : std::string(1, char('a' + Id - 1))) + ",";
          EXPECT_EQ(Listed(Q), Want);
          EXPECT_EQ(Q->GetUpdatesPending(), Cached);
          if (Cached) Q->CancelUpdates();
          delete Q;
          Tr->Rollback();
          return Events;
        };
        const std::string Kept = Go(false);
        EXPECT_EQ(Go(true), Kept);
      }
}

// The row a one-way cursor gave its server resources back on is deleted meanwhile (by another
// statement of its transaction): Next lands on the row that followed it, or past the end when it
// was the last row, as on the same dataset that gave nothing back. Read up to the row that took
// the gone row's number, the cursor stood there already, and Next skipped that row.
TEST_F(OpenRefreshFreshReadsDbTest, AOneWayCursorWhoseFreedRowWentReadsOnFromTheRowAfterIt) {
  struct TCase {
    Integer Row;
    const char* Walk;  // where Next lands, then the rows Next reads on from there
  } Cases[] = {{1, "2:3,4,5,"}, {3, "4:5,"}, {5, "eof:"}};
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE("row " + std::to_string(C.Row) + (KeyMode ? ", keys fetched" : ""));
      const auto Go = [&](bool Free) {
        TDA_Query* Q = NewLive();
        Q->SetUnidirectional(true);
        Q->SetFetchWholeRows(!KeyMode);
        Q->Open();
        EXPECT_TRUE(rowwalks::GoTo(Q, C.Row));
        if (Free) Q->FreeServerResources();
        Run(u"DELETE FROM RF WHERE ID = " + Utf8ToString(std::to_string(C.Row)));
        std::string Walk;
        EXPECT_EQ(Raised([&] {
                    Q->Next();
                    Walk = Where(Q) + ":";
                    while (!Q->Eof()) {
                      Q->Next();
                      if (!Q->Eof()) Walk += Where(Q) + ",";
                    }
                  }),
                  NoException);
        delete Q;
        Tr->Rollback();
        return Walk;
      };
      EXPECT_EQ(Go(true), C.Walk);
      EXPECT_EQ(Go(false), C.Walk);
    }
}

// A filter on: the row the dataset stood on, hidden by a change on the server, is not where a
// refresh that keeps the row lands: it goes to the row that took its place among the rows shown.
TEST_F(OpenRefreshFreshReadsDbTest, ARefreshDoesNotLandOnARowTheFilterNowHides) {
  for (const TDA_RefreshAction A : {raKeepDataPos, raKeepDataPosOrRowNum, raKeepRowNum}) {
    SCOPED_TRACE(std::to_string(A));
    TDA_Query* Q = NewLive();
    Q->SetRefreshAction(A);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
    });
    Q->SetFiltered(true);
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    Run(u"UPDATE RF SET NAME = 'hidden' WHERE ID = 3");
    bool Result = true;
    EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
    EXPECT_EQ(Where(Q), "4");
    EXPECT_NE(Q->FieldByName(u"NAME")->GetAsString(), u"hidden");
    if (A != raKeepRowNum) EXPECT_FALSE(Result);
    EXPECT_EQ(Listed(Q), "1:a,2:b,4:d,5:e,");
    delete Q;
    Tr->Rollback();
  }
}

// Key links that name no column of the query: the prepare fails with the entry named and leaves
// the query unprepared and closed; with the entry put right the query opens and keeps its row
// across a refresh by its key.
TEST_F(OpenRefreshFreshReadsDbTest, KeyLinksNamingNoColumnFailThePrepareAndLeaveItUndone) {
  for (const bool ByPrepare : {false, true}) {
    SCOPED_TRACE(ByPrepare ? "Prepare" : "Open");
    TDA_Query* Q = NewLive();
    Q->KeyLinks()->SetText(u"RF.NO_SUCH");
    TEventCounts N;
    N.Hook(Q);
    EXPECT_EQ(Raised([&] {
                if (ByPrepare)
                  Q->Prepare();
                else
                  Q->Open();
              }),
              "Invalid KeyLinks entry: RF.NO_SUCH");
    EXPECT_FALSE(Q->Prepared());
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Q->State(), dssInactive);
    EXPECT_EQ(N.BeforeOpen + N.AfterOpen, 0);
    Q->KeyLinks()->SetText(u"RF.ID");
    Q->SetRefreshAction(raKeepDataPos);
    EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    Run(u"INSERT INTO RF VALUES (0, 'z')");
    EXPECT_TRUE(Q->Refresh());
    EXPECT_EQ(Where(Q), "3");
    delete Q;
    Tr->Rollback();
  }
}

// Execute on an open SELECT is refused and leaves the dataset where it was.
TEST_F(OpenRefreshFreshReadsDbTest, ExecuteOnAnOpenSelectIsRefused) {
  TDA_Query* Q = NewLive();
  Q->Open();
  ASSERT_TRUE(rowwalks::GoTo(Q, 3));
  EXPECT_EQ(Raised([&] { Q->Execute(); }), "Statement has already been opened");
  EXPECT_TRUE(Q->Active());
  EXPECT_EQ(Where(Q), "3");
  delete Q;
}

// A new row or a key edit applied with the transaction left open, then changed again (edited,
// its key edited, deleted, or the new row reverted) and read again by Refresh or Close and Open:
// the rows show the last change, and the next apply writes it.
TEST_F(OpenRefreshFreshReadsDbTest, AChangeAfterAnApplyLeftOpenOutlivesARereadAndIsWritten) {
  enum TStep { Name, Key, Del, Revert };
  struct TCase {
    const char* What;
    bool FirstInsert;  // the applied change: a new row 9, or row 2's key made 7
    TStep Then;
    const char* Rows;  // shown and on the server afterwards, sorted
  } Cases[] = {
      {"new row, edited", true, Name, "1:a,2:b,3:c,4:d,5:e,9:N,"},
      {"new row, key edited", true, Key, "1:a,2:b,3:c,4:d,5:e,6:new,"},
      {"new row, deleted", true, Del, "1:a,2:b,3:c,4:d,5:e,"},
      {"new row, reverted", true, Revert, "1:a,2:b,3:c,4:d,5:e,"},
      {"key edit, edited", false, Name, "1:a,3:c,4:d,5:e,7:N,"},
      {"key edit, key edited", false, Key, "1:a,3:c,4:d,5:e,6:b,"},
      {"key edit, deleted", false, Del, "1:a,3:c,4:d,5:e,"},
  };
  for (const TCase& C : Cases) {
    for (const bool ByRefresh : {true, false})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.What) + (ByRefresh ? ", Refresh" : ", Close+Open") +
                     (KeyMode ? ", keys fetched" : ""));
        TDA_Query* Q = NewLive();
        Q->SetFetchWholeRows(!KeyMode);
        Q->SetCachedUpdates(true);
        Q->Open();
        if (C.FirstInsert) {
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(9);
          Q->FieldByName(u"NAME")->SetAsString(u"new");
          Q->Post();
        } else {
          ASSERT_TRUE(rowwalks::GoTo(Q, 2));
          Q->Edit();
          Q->FieldByName(u"ID")->SetAsInteger(7);
          Q->Post();
        }
        ASSERT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        ASSERT_TRUE(Tr->Started());
        ASSERT_TRUE(rowwalks::GoTo(Q, C.FirstInsert ? 9 : 7));
        switch (C.Then) {
          case Name:
            Q->Edit();
            Q->FieldByName(u"NAME")->SetAsString(u"N");
            Q->Post();
            break;
          case Key:
            Q->Edit();
            Q->FieldByName(u"ID")->SetAsInteger(6);
            Q->Post();
            break;
          case Del: Q->Delete(); break;
          case Revert: Q->RevertRecord(); break;
        }
        if (ByRefresh) {
          EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
        } else {
          Q->Close();
          Q->Open();
        }
        EXPECT_EQ(SortedListing(Q), C.Rows);
        EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        EXPECT_FALSE(Q->GetUpdatesPending());
        EXPECT_EQ(ServerRows(), C.Rows);
        delete Q;
        Tr->Rollback();
      }
  }
}

// The events of an open and a close, in their order and once each: the open's before and after,
// then the move onto the first row; the close's before and after. An open of an open dataset and
// a close of a closed one tell nothing.
TEST_F(OpenRefreshFreshReadsDbTest, OpenAndCloseTellTheirEventsInOrderOnceEach) {
  TDA_Query* Q = NewLive();
  std::string Log;
  Q->SetBeforeOpen([&](TDA_Dataset*) { Log += "BeforeOpen,"; });
  Q->SetAfterOpen([&](TDA_Dataset* D) {
    Log += std::string("AfterOpen(") + (D->Active() ? "active" : "closed") + "),";
  });
  Q->SetBeforeClose([&](TDA_Dataset* D) { Log += std::string("BeforeClose(") + Where(D) + "),"; });
  Q->SetAfterClose([&](TDA_Dataset* D) {
    Log += std::string("AfterClose(") + (D->Active() ? "active" : "closed") + "),";
  });
  Q->SetBeforeScroll([&](TDA_Dataset*) { Log += "BeforeScroll,"; });
  Q->SetAfterScroll([&](TDA_Dataset* D) { Log += "AfterScroll(" + Where(D) + "),"; });
  Q->Open();
  EXPECT_EQ(Log, "BeforeOpen,AfterOpen(active),BeforeScroll,AfterScroll(1),");
  Log.clear();
  Q->Open();
  EXPECT_EQ(Log, "");
  Q->Next();
  Log.clear();
  Q->Close();
  EXPECT_EQ(Log, "BeforeClose(2),AfterClose(closed),");
  Log.clear();
  Q->Close();
  EXPECT_EQ(Log, "");
  delete Q;
}

// A commit of the transaction the query reads in, by the query's commit action: closed, or kept
// open on its row (its rows fetched first, or read again).
TEST_F(OpenRefreshFreshReadsDbTest, ACommitClosesOrKeepsTheQueryAsItsCommitActionSays) {
  struct TCase {
    TDA_CommitAction Action;
    bool Open;
  } Cases[] = {
      {caClose, false},
      {caFetchAll, true},
      {caRefreshKeys, true},
      {caRefresh, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Action));
    TDA_Query* Q = NewLive();
    Q->SetCommitAction(C.Action);
    Q->SetRefreshAction(raKeepDataPos);
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, 3));
    EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
    EXPECT_EQ(Q->Active(), C.Open);
    EXPECT_FALSE(Q->GetRefreshing());
    if (C.Open) {
      EXPECT_EQ(Where(Q), "3");
      EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,");
    } else {
      EXPECT_EQ(Q->State(), dssPrepared);
      Q->Open();
      EXPECT_EQ(Where(Q), "1");
    }
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

// A one-way cursor with a filter, refreshed on a row the filter shows: it reads up to that row
// again, and the rows the filter hides stay hidden on the way and after.
TEST_F(OpenRefreshFreshReadsDbTest, AOneWayCursorWithAFilterReadsBackToItsRow) {
  for (const TDA_RefreshAction A : {raKeepRowNum, raKeepDataPos}) {
    SCOPED_TRACE(std::to_string(A));
    TDA_Query* Q = NewLive();
    Q->SetUnidirectional(true);
    Q->SetRefreshAction(A);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"NAME")->GetAsString() != u"b";
    });
    Q->SetFiltered(true);
    Q->Open();
    Q->Next();
    ASSERT_EQ(Where(Q), "3");
    EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
    EXPECT_EQ(Where(Q), "3");
    std::string Rest;
    for (; !Q->Eof(); Q->Next()) Rest += Where(Q) + ",";
    EXPECT_EQ(Rest, "3,4,5,");
    delete Q;
    Tr->Rollback();
  }
}

// The key row of a prepared query: one column per key link, named as the link's column, the
// primary key's when none are given, or, when neither (a join), a single INTEGER column named
// KEYROWNUM (the row number stands for the key).
TEST_F(OpenRefreshFreshReadsDbTest, TheKeyRowHasAColumnPerKeyLinkOrTheRowNumber) {
  struct TCase {
    const char16_t* Sql;
    const char16_t* KeyLinks;
    const char* Columns;
  } Cases[] = {
      {u"SELECT A.ID, A.NAME FROM RF A JOIN RF B ON B.ID = A.ID ORDER BY A.ID", u"",
       "KEYROWNUM:496,"},
      {u"SELECT ID, NAME FROM RF ORDER BY ID", u"", "ID:496,"},
      {u"SELECT ID, NAME FROM RF ORDER BY ID", u"RF.ID", "ID:496,"},
      {u"SELECT ID, NAME FROM RF ORDER BY ID", u"RF.ID\nRF.NAME", "ID:496,NAME:448,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql) + " / " + StringToUtf8(C.KeyLinks));
    TDA_Query* Q = NewQuery(C.Sql);
    Q->KeyLinks()->SetText(C.KeyLinks);
    Q->Prepare();
    TDA_Row* K = Q->CursorKeyFields();
    std::string Cols;
    for (Integer i = 0; i < K->ColumnCount(); ++i)
      Cols += StringToUtf8(K->ColumnAt(i)->FieldName()) + ":" +
              std::to_string(K->ColumnAt(i)->BaseType()) + ",";
    EXPECT_EQ(Cols, C.Columns);
    Q->Open();
    EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,");
    delete Q;
  }
}

// A detail with a new row waiting in its cache under one master row, read again itself (Refresh
// or Close and Open) while its master stands on another row: back on the first master row the
// new row is there once, and the apply writes it under that row.
TEST_F(OpenRefreshFreshReadsDbTest, ADetailReadAgainUnderAnotherMasterRowKeepsItsWaitingRow) {
  for (const bool ByRefresh : {true, false}) {
    SCOPED_TRACE(ByRefresh ? "Refresh" : "Close+Open");
    TDA_Query* M = NewLive();
    TDA_Query* D = NewLive(u"RD", u"ID, MID, NAME");
    D->SetCachedUpdates(true);
    D->MasterLinks()->SetText(u"MID=ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    ASSERT_TRUE(rowwalks::GoTo(M, 2));
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(29);
    D->FieldByName(u"NAME")->SetAsString(u"new");
    D->Post();
    ASSERT_TRUE(rowwalks::GoTo(M, 3));
    ASSERT_EQ(Listed(D), "31:d31,");
    if (ByRefresh) {
      EXPECT_EQ(Raised([&] { D->Refresh(); }), NoException);
    } else {
      D->Close();
      D->Open();
    }
    EXPECT_EQ(Listed(D), "31:d31,");
    ASSERT_TRUE(rowwalks::GoTo(M, 2));
    EXPECT_EQ(Listed(D), "21:d21,22:d22,29:new,");
    EXPECT_TRUE(D->GetUpdatesPending());
    EXPECT_EQ(Raised([&] { D->ApplyUpdates(); }), NoException);
    TDA_Query* F = NewQuery(u"SELECT ID, MID FROM RD WHERE ID = 29");
    F->Open();
    EXPECT_FALSE(F->Eof());
    EXPECT_EQ(F->FieldByName(u"MID")->GetAsInteger(), 2);
    delete F;
    D->SetMasterSource(nullptr);
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// A live query's FOR UPDATE OF list: after the prepare the columns left out of it are marked as
// not to be changed (which makes them read-only), the listed ones not; without an OF list, or
// when the query is not live, no column is marked. A new text prepared marks its own columns.
TEST_F(OpenRefreshFreshReadsDbTest, ColumnsLeftOutOfTheForUpdateListAreReadOnly) {
  struct TCase {
    const char16_t* Sql;
    bool Live;
    const char* HeldBack;  // "ID:NAME", 1 for a column marked
  } Cases[] = {
      {u"SELECT ID, NAME FROM RF ORDER BY ID FOR UPDATE OF NAME", true, "1:0"},
      {u"SELECT ID, NAME FROM RF ORDER BY ID FOR UPDATE OF ID, NAME", true, "0:0"},
      {u"SELECT ID, NAME FROM RF ORDER BY ID FOR UPDATE", true, "0:0"},
      {u"SELECT ID, NAME FROM RF ORDER BY ID", true, "0:0"},
      {u"SELECT ID, NAME FROM RF ORDER BY ID FOR UPDATE OF NAME", false, "0:0"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    TDA_Query* Q = NewLive();
    Q->SetSQLText(C.Sql);
    Q->SetRequestLive(C.Live);
    Q->Prepare();
    const auto Flags = [&] {
      return std::to_string(Q->FieldByName(u"ID")->NotInForUpdate()) + ":" +
             std::to_string(Q->FieldByName(u"NAME")->NotInForUpdate());
    };
    EXPECT_EQ(Flags(), C.HeldBack);
    // Another text prepared: its own list decides.
    Q->SetSQLText(u"SELECT ID, NAME FROM RF ORDER BY ID");
    Q->Prepare();
    EXPECT_EQ(Flags(), "0:0");
    delete Q;
  }
}

// A one-way cursor on its third row, that row deleted by another statement, refreshed: kept by
// number, or by its data and the row gone, it stands on the row that took the number, as a
// two-way cursor does; reopened it starts again from the first row; Refresh says whether the
// row was kept.
TEST_F(OpenRefreshFreshReadsDbTest, AOneWayCursorWhoseRowIsGoneLandsAsItsActionSays) {
  struct TCase {
    TDA_RefreshAction Action;
    const char* Lands;
    bool Result;
  } Cases[] = {
      {raOpen, "1", true},
      {raKeepRowNum, "4", true},
      {raKeepDataPos, "4", false},
      {raKeepDataPosOrRowNum, "4", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Action));
    TDA_Query* Q = NewLive();
    Q->SetUnidirectional(true);
    Q->SetRefreshAction(C.Action);
    Q->Open();
    Q->Next();
    Q->Next();
    ASSERT_EQ(Where(Q), "3");
    Run(u"DELETE FROM RF WHERE ID = 3");
    bool Result = !C.Result;
    EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
    EXPECT_EQ(Where(Q), C.Lands);
    EXPECT_EQ(Result, C.Result);
    std::string Rest;
    for (; !Q->Eof(); Q->Next()) Rest += Where(Q) + ",";
    EXPECT_EQ(Rest, C.Lands == std::string("1") ? "1,2,4,5," : "4,5,");
    delete Q;
    Tr->Rollback();
  }
}
