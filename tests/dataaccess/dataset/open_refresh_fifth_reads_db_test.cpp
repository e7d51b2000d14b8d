// Opening, refreshing and closing a live query once more, as a user meets them: a refresh with
// cached changes waiting or applied in an open transaction, with a filter, a one-way cursor,
// a detail, a refresh a scroll handler refuses, and failures while opening or refreshing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

// "ID:NAME," of every row from the first, in the order shown.
std::string Rows(TDA_Dataset* D) { return Listed(D); }

class OpenRefreshFifthReadsDbTest : public testsupport::ReportingQueryDbTest {
protected:
  static void SetUpTestSuite() {
    // RV: six rows, D the divisor a query may use (a 0 there makes the server's reading fail).
    // RB: forty rows, more than a first look at the dataset reads.
    std::string S =
        "CREATE TABLE RV (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), D INTEGER);"
        "CREATE TABLE RB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
        "CREATE TABLE RD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
        "INSERT INTO RD VALUES (11, 1, 'd11');"
        "INSERT INTO RD VALUES (21, 2, 'd21');"
        "INSERT INTO RD VALUES (22, 2, 'd22');"
        "INSERT INTO RD VALUES (31, 3, 'd31');";
    for (char C = 'a'; C <= 'f'; ++C)
      S += "INSERT INTO RV VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "', 1);";
    for (int I = 1; I <= 40; ++I)
      S += "INSERT INTO RB VALUES (" + std::to_string(I) + ", 'n" + std::to_string(I) + "');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewLive(const String& Sql = u"SELECT ID, NAME FROM RV ORDER BY ID",
                     const String& Table = u"RV") {
    TDA_Query* Q = NewQuery(Sql);
    Q->KeyLinks()->SetText(Table + u".ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE " + Table +
                             u" SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    return Q;
  }
  std::string ServerRows(const String& Table = u"RV") {
    TDA_Query* F = NewQuery(u"SELECT ID, NAME FROM " + Table + u" ORDER BY ID");
    F->Open();
    const std::string L = Listed(F);
    delete F;
    return L;
  }
  // The suite's rows as written at the start, committed: a case that fails half-way leaves
  // nothing behind for the next.
  void Reset() {
    if (Tr->Started()) Tr->Rollback();
    Run(u"UPDATE RV SET NAME = CASE ID WHEN 1 THEN 'a' WHEN 2 THEN 'b' WHEN 3 THEN 'c' "
        u"WHEN 4 THEN 'd' WHEN 5 THEN 'e' ELSE 'f' END, D = 1");
    Run(u"UPDATE RB SET NAME = 'n' || ID");
    Run(u"DELETE FROM RD WHERE ID NOT IN (11, 21, 22, 31)");
    Run(u"UPDATE RD SET NAME = 'd' || ID, MID = ID / 10");
    Tr->Commit();
  }
  static void Rename(TDA_Dataset* D, Integer Id, const String& Name) {
    ASSERT_TRUE(rowwalks::GoTo(D, Id));
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
};

std::string Expected40(int Renamed = 0, const char* Name = "") {
  std::string L;
  for (int I = 1; I <= 40; ++I)
    L += std::to_string(I) + ":" + (I == Renamed ? std::string(Name) : "n" + std::to_string(I)) +
         ",";
  return L;
}

// Row 2 renamed and applied with the transaction left open, row 4 renamed and only cached; then
// the transaction ends, by each kind of end, with each commit action. Afterwards (opened again
// where the end closed it) the rows show what the user posted, a rollback leaves the applied
// change pending again, and one apply and commit write both changes once.
TEST_F(OpenRefreshFifthReadsDbTest, EveryTransactionEndLeavesCachedRowsAsTheUserPostedThem) {
  enum TEnd { Commit, CommitRetaining, Rollback, RollbackRetaining };
  enum TShape { WholeRows, Keys, OneWay };
  const char* EndNames[] = {"Commit", "CommitRetaining", "Rollback", "RollbackRetaining"};
  const char* ShapeNames[] = {"whole rows", "keys fetched", "one-way"};
  const char* ActionNames[] = {"caClose", "caInvalidateCursor", "caFetchAll", "caRefreshKeys",
                               "caRefresh"};
  for (const TDA_CommitAction Action :
       {caClose, caInvalidateCursor, caFetchAll, caRefreshKeys, caRefresh})
    for (const TEnd End : {Commit, CommitRetaining, Rollback, RollbackRetaining})
      for (const TShape Shape : {WholeRows, Keys, OneWay}) {
        // Keys kept past a hard end with all rows to read by key: its own case below.
        if (Action == caFetchAll && Shape == Keys) continue;
        SCOPED_TRACE(std::string(ActionNames[Action]) + ", " + EndNames[End] + ", " +
                     ShapeNames[Shape]);
        Reset();
        TDA_Query* Q = nullptr;
        const std::string Failed = Raised([&] {
          Q = NewLive();
          Q->SetFetchWholeRows(Shape != Keys);
          Q->SetUnidirectional(Shape == OneWay);
          Q->SetCachedUpdates(true);
          Q->SetCommitAction(Action);
          Q->Open();
          Rename(Q, 2, u"x");
          ASSERT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
          ASSERT_TRUE(Tr->Started());
          Rename(Q, 4, u"y");
          std::string Error = Raised([&] {
            switch (End) {
              case Commit: Tr->Commit(); break;
              case CommitRetaining: Tr->CommitRetaining(); break;
              case Rollback: Tr->Rollback(); break;
              case RollbackRetaining: Tr->RollbackRetaining(); break;
            }
          });
          EXPECT_EQ(Error, NoException);
          EXPECT_TRUE(Handler->Reported.empty());
          EXPECT_FALSE(Q->GetRefreshing());
          if (!Q->Active()) Q->Open();
          const bool Committed = End == Commit || End == CommitRetaining;
          EXPECT_EQ(Rows(Q), "1:a,2:x,3:c,4:y,5:e,6:f,");
          EXPECT_TRUE(Q->GetUpdatesPending());
          EXPECT_EQ(ServerRows(),
                    Committed ? "1:a,2:x,3:c,4:d,5:e,6:f," : "1:a,2:b,3:c,4:d,5:e,6:f,");
          EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
          EXPECT_FALSE(Q->GetUpdatesPending());
          EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
          EXPECT_EQ(ServerRows(), "1:a,2:x,3:c,4:y,5:e,6:f,");
          EXPECT_EQ(Raised([&] {
                      if (!Q->Active()) Q->Open();
                      EXPECT_EQ(Rows(Q), "1:a,2:x,3:c,4:y,5:e,6:f,");
                    }),
                    NoException);
        });
        EXPECT_EQ(Failed, NoException);
        delete Q;
        Handler->Reported.clear();
      }
}

// A refresh whose statement the server refuses (a divisor of 0 met while the rows are sorted):
// the error reaches the caller and the query is left closed, not refreshing, with its cached
// change kept; with the parameter right again it opens, shows the change and writes it once,
// and the transaction ends with no cursor held. The same for an Open that fails that way.
TEST_F(OpenRefreshFifthReadsDbTest, AStatementRefusedWhileOpeningOrRefreshingLeavesItClosed) {
  enum TStep { ByRefresh, ByOpen, ByParam };
  const char* StepNames[] = {"Refresh", "Close+Open", "parameter changed"};
  for (const TStep Step : {ByRefresh, ByOpen, ByParam})
    for (const bool OneWay : {false, true}) {
      SCOPED_TRACE(std::string(StepNames[Step]) + (OneWay ? ", one-way" : ""));
      Reset();
      TDA_Query* Q = NewLive(u"SELECT ID, NAME FROM RV WHERE ID <> 10 / :P ORDER BY NAME");
      Q->SetUnidirectional(OneWay);
      Q->SetCachedUpdates(true);
      Q->SetRefreshOnParamChange(false);
      Q->ParamByName(u"P")->SetAsInteger(1);
      Q->Open();
      Rename(Q, 3, u"C");
      ASSERT_TRUE(Q->GetUpdatesPending());
      if (Step != ByParam) Q->ParamByName(u"P")->SetAsInteger(0);
      if (Step == ByOpen) Q->Close();
      Q->SetRefreshOnParamChange(true);
      TEventCounts N;
      N.Hook(Q);
      const std::string Error = Raised([&] {
        switch (Step) {
          case ByRefresh: Q->Refresh(); break;
          case ByOpen: Q->Open(); break;
          case ByParam: Q->ParamByName(u"P")->SetAsInteger(0); break;
        }
      });
      EXPECT_NE(Error, NoException);
      EXPECT_FALSE(Q->Active());
      EXPECT_EQ(Q->State(), dssPrepared);
      EXPECT_FALSE(Q->GetRefreshing());
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(N.AfterOpen, 0);
      Q->SetRefreshOnParamChange(false);
      Q->ParamByName(u"P")->SetAsInteger(1);
      N = TEventCounts();
      EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
      EXPECT_EQ(N.BeforeOpen, 1);
      EXPECT_EQ(N.AfterOpen, 1);
      EXPECT_EQ(Rows(Q), "1:a,2:b,3:C,4:d,5:e,6:f,");
      EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      EXPECT_FALSE(Q->GetUpdatesPending());
      Q->Close();
      EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
      EXPECT_FALSE(Tr->Started());
      EXPECT_EQ(ServerRows(), "1:a,2:b,3:C,4:d,5:e,6:f,");
      delete Q;
    }
}

// The first row the open reads fails on the server (its divisor is 0): Open raises; the query
// can be closed, its transaction ends with no cursor held, and once the row is right the query
// opens and reads every row, by Open and by a Refresh.
TEST_F(OpenRefreshFifthReadsDbTest, AFirstRowTheServerCannotReadFailsTheOpenAndLetsItGo) {
  for (const bool ThenRefresh : {false, true}) {
    SCOPED_TRACE(ThenRefresh ? "then Refresh" : "then Close+Open");
    Reset();
    Run(u"UPDATE RV SET D = 0 WHERE ID = 1");
    TDA_Query* Q = NewLive(u"SELECT ID, NAME, 10 / D AS Q FROM RV ORDER BY ID");
    EXPECT_NE(Raised([&] { Q->Open(); }), NoException);
    EXPECT_FALSE(Q->GetRefreshing());
    Run(u"UPDATE RV SET D = 1 WHERE ID = 1");
    if (ThenRefresh && Q->Active()) {
      EXPECT_EQ(Raised([&] { Q->Refresh(); }), NoException);
    } else {
      Q->Close();
      EXPECT_EQ(Raised([&] { Q->Open(); }), NoException);
    }
    EXPECT_TRUE(Q->Active());
    EXPECT_EQ(Rows(Q), "1:a,2:b,3:c,4:d,5:e,6:f,");
    Q->Close();
    EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
    EXPECT_FALSE(Tr->Started());
    delete Q;
  }
}

// A refresh a BeforeScroll handler refuses leaves the row in its edit, with the value typed and
// nothing written, on the same row; the refusal reaches the caller for each refresh form. Once
// the handler lets go the edit is posted and written.
TEST_F(OpenRefreshFifthReadsDbTest, ARefreshRefusedByBeforeScrollLeavesTheEditAsTyped) {
  enum TForm { All, Keys, KeysHere };
  for (const int Shape : {0, 1, 2})  // whole rows, keys fetched, one-way
    for (const bool Cached : {false, true})
      for (const TForm Form : {All, Keys, KeysHere}) {
        SCOPED_TRACE(std::string(Shape == 1   ? "keys, "
                                 : Shape == 2 ? "one-way, "
                                              : "") +
                     (Cached ? "cached, " : "") +
                     (Form == All    ? "Refresh"
                      : Form == Keys ? "RefreshKeys"
                                     : "RefreshKeys(here)"));
        Reset();
        TDA_Query* Q = NewLive();
        Q->SetCachedUpdates(Cached);
        Q->SetFetchWholeRows(Shape != 1);
        Q->SetUnidirectional(Shape == 2);
        Q->Open();
        ASSERT_TRUE(rowwalks::GoTo(Q, 3));
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"typed");
        Q->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"refused"); });
        const std::string Error = Raised([&] {
          if (Form == All)
            Q->Refresh();
          else if (Form == Keys)
            Q->RefreshKeys(nullptr);
          else
            Q->RefreshKeys(Q->GetBookmark());
        });
        Q->SetBeforeScroll(nullptr);
        EXPECT_EQ(Error, "refused");
        EXPECT_TRUE(Q->Active());
        EXPECT_FALSE(Q->GetRefreshing());
        EXPECT_EQ(Q->State(), dssEdit);
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()), "typed");
        EXPECT_EQ(Where(Q), "3");
        EXPECT_EQ(ServerRows(), "1:a,2:b,3:c,4:d,5:e,6:f,");
        Q->Post();
        if (Cached) {
          EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        }
        EXPECT_EQ(ServerRows(), "1:a,2:b,3:typed,4:d,5:e,6:f,");
        EXPECT_EQ(Rows(Q), "1:a,2:b,3:typed,4:d,5:e,6:f,");
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
}

// A commit whose action reads the query again while a BeforeScroll handler refuses every move:
// the commit goes through, the refusal is reported, and the query, with only its first rows
// read, still reaches every row once the handler lets go, a cached change among them, and is
// not left refreshing.
TEST_F(OpenRefreshFifthReadsDbTest, ACommitWhoseReReadIsRefusedLeavesTheRowsReachable) {
  for (const TDA_CommitAction Action : {caInvalidateCursor, caRefreshKeys, caRefresh})
    for (const bool Cached : {false, true}) {
      SCOPED_TRACE(std::to_string(Action) + (Cached ? ", cached" : ""));
      Reset();
      TDA_Query* Q = NewLive(u"SELECT ID, NAME FROM RB ORDER BY ID", u"RB");
      Q->SetCachedUpdates(Cached);
      Q->SetCommitAction(Action);
      Q->Open();
      Q->Next();
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"two");
      Q->Post();
      Q->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"refused"); });
      EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
      Q->SetBeforeScroll(nullptr);
      EXPECT_FALSE(Tr->Started());
      EXPECT_FALSE(Q->GetRefreshing());
      EXPECT_EQ(Rows(Q), Expected40(2, "two"));
      EXPECT_EQ(Q->GetUpdatesPending(), Cached);
      if (Cached) {
        EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
      }
      EXPECT_EQ(ServerRows(u"RB"), Expected40(2, "two"));
      delete Q;
      Handler->Reported.clear();
    }
}

// A cached query with a filter hiding the rows named "h", standing on row 4, refreshed by each
// action, whole rows, keys fetched and one-way, with changes waiting in the cache or applied with
// the transaction left open: it lands where its action says, shows each change once, hides what
// the filter hides, and the apply writes what the user posted.
TEST_F(OpenRefreshFifthReadsDbTest, ARefreshWithAFilterAndCachedChangesLandsAsItsActionSays) {
  enum TShape { WholeRows, Keys, OneWay };
  enum TChange { HiddenByAnEdit, HiddenByAnAppliedEdit, AppliedNewRow, AppliedNewRowRenamed };
  struct TCase {
    const char* What;
    TChange Change;
    const char* Shown;
    const char* Server;  // after the apply
  } Cases[] = {
      {"an edit hides row 2", HiddenByAnEdit, "1:a,3:c,4:d,5:e,6:f,", "1:a,2:h,3:c,4:d,5:e,6:f,"},
      {"an applied edit hides row 2, row 3 edited since", HiddenByAnAppliedEdit,
       "1:a,3:C,4:d,5:e,6:f,", "1:a,2:h,3:C,4:d,5:e,6:f,"},
      {"a new row applied", AppliedNewRow, "1:a,2:b,3:c,4:d,5:e,6:f,7:g,",
       "1:a,2:b,3:c,4:d,5:e,6:f,7:g,"},
      {"a new row applied, hidden since", AppliedNewRowRenamed, "1:a,2:b,3:c,4:d,5:e,6:f,",
       "1:a,2:b,3:c,4:d,5:e,6:f,7:h,"},
  };
  const char* ShapeNames[] = {"whole rows", "keys fetched", "one-way"};
  for (const TCase& C : Cases)
    for (const TShape Shape : {WholeRows, Keys, OneWay})
      for (const TDA_RefreshAction Action :
           {raOpen, raKeepRowNum, raKeepDataPos, raKeepDataPosOrRowNum}) {
        SCOPED_TRACE(std::string(C.What) + ", " + ShapeNames[Shape] + ", action " +
                     std::to_string(Action));
        Reset();
        TDA_Query* Q = NewLive();
        const std::string Failed = Raised([&] {
          Q->SetFetchWholeRows(Shape != Keys);
          Q->SetUnidirectional(Shape == OneWay);
          Q->SetCachedUpdates(true);
          Q->SetRefreshAction(Action);
          Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = R->ByName(u"NAME")->GetAsString() != u"h";
          });
          Q->SetFiltered(true);
          Q->Open();
          switch (C.Change) {
            case HiddenByAnEdit: Rename(Q, 2, u"h"); break;
            case HiddenByAnAppliedEdit:
              Rename(Q, 2, u"h");
              ASSERT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
              Rename(Q, 3, u"C");
              break;
            case AppliedNewRow:
            case AppliedNewRowRenamed:
              rowwalks::Add(Q, 7, u"g");
              ASSERT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
              if (C.Change == AppliedNewRowRenamed) Rename(Q, 7, u"h");
              break;
          }
          ASSERT_TRUE(rowwalks::GoTo(Q, 4));
          bool Result = false;
          EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
          // Read again from its first row, a one-way cursor lists an applied new row in the
          // server's order, no longer where it was appended after row 1: the row number kept
          // then names the row after.
          const bool Moved = Shape == OneWay && C.Change == AppliedNewRow;
          EXPECT_EQ(Where(Q), Action == raOpen ? "1" : Action == raKeepRowNum && Moved ? "5" : "4");
          EXPECT_TRUE(Result);
          EXPECT_FALSE(Q->GetRefreshing());
          EXPECT_EQ(Rows(Q), C.Shown);
          EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
          EXPECT_FALSE(Q->GetUpdatesPending());
          EXPECT_EQ(ServerRows(), C.Server);
          EXPECT_EQ(Rows(Q), C.Shown);
        });
        EXPECT_EQ(Failed, NoException);
        delete Q;
      }
}

// A cached detail under master row 2 with a new row and an edit, applied with the transaction
// left open and changed again since; the master refreshed by each action (one-way too), then the
// transaction ends. Back on master row 2 the detail lists what the user posted, and one apply and
// commit write it.
TEST_F(OpenRefreshFifthReadsDbTest, ADetailsAppliedAndPendingRowsOutliveTheMastersRefreshAndEnd) {
  enum TEnd { Commit, Rollback, RollbackRetaining };
  const char* EndNames[] = {"Commit", "Rollback", "RollbackRetaining"};
  for (const bool OneWayMaster : {false, true})
    for (const TDA_RefreshAction Action : {raOpen, raKeepRowNum, raKeepDataPos})
      for (const TEnd End : {Commit, Rollback, RollbackRetaining}) {
        SCOPED_TRACE(std::string(OneWayMaster ? "one-way master, " : "") + "action " +
                     std::to_string(Action) + ", " + EndNames[End]);
        Reset();
        TDA_Query* M = NewLive();
        M->SetUnidirectional(OneWayMaster);
        M->SetRefreshAction(Action);
        TDA_Query* D = NewQuery(u"SELECT ID, MID, NAME FROM RD ORDER BY ID");
        D->KeyLinks()->SetText(u"RD.ID");
        D->SetRequestLive(true);
        D->GetInsertSQL()->SetText(u"INSERT INTO RD (ID, MID, NAME) VALUES (:ID, :MID, :NAME)");
        D->GetEditSQL()->SetText(
            u"UPDATE RD SET ID = :ID, MID = :MID, NAME = :NAME "
            u"WHERE ID = :OLD_ID");
        D->GetDeleteSQL()->SetText(u"DELETE FROM RD WHERE ID = :OLD_ID");
        D->SetCachedUpdates(true);
        D->SetCommitAction(caRefresh);
        D->MasterLinks()->SetText(u"MID=ID");
        auto* Src = new TDA_DataSource(Session);
        Src->SetDataset(M);
        D->SetMasterSource(Src);
        const std::string Failed = Raised([&] {
          M->Open();
          D->Open();
          ASSERT_TRUE(rowwalks::GoTo(M, 2));
          ASSERT_EQ(Listed(D), "21:d21,22:d22,");
          rowwalks::Add(D, 29, u"new");
          Rename(D, 21, u"x");
          ASSERT_EQ(Raised([&] { D->ApplyUpdates(); }), NoException);
          Rename(D, 29, u"N");
          Rename(D, 22, u"y");
          EXPECT_EQ(Raised([&] { M->Refresh(); }), NoException);
          EXPECT_EQ(Raised([&] {
                      switch (End) {
                        case Commit: Tr->Commit(); break;
                        case Rollback: Tr->Rollback(); break;
                        case RollbackRetaining: Tr->RollbackRetaining(); break;
                      }
                    }),
                    NoException);
          if (!M->Active()) M->Open();
          if (!D->Active()) D->Open();
          ASSERT_TRUE(rowwalks::GoTo(M, 2));
          EXPECT_EQ(Listed(D), "21:x,22:y,29:N,");
          EXPECT_TRUE(D->GetUpdatesPending());
          EXPECT_EQ(Raised([&] { D->ApplyUpdates(); }), NoException);
          EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
          TDA_Query* F = NewQuery(u"SELECT ID, NAME FROM RD ORDER BY ID");
          F->Open();
          EXPECT_EQ(Listed(F), "11:d11,21:x,22:y,29:N,31:d31,");
          delete F;
        });
        EXPECT_EQ(Failed, NoException);
        EXPECT_TRUE(Handler->Reported.empty());
        D->SetMasterSource(nullptr);
        delete D;
        delete Src;
        delete M;
        Handler->Reported.clear();
      }
}

// Row 2 deleted in the cache, the query on row 4 (its third row shown) when another writer
// deletes row 4, or rows 4 to 6: a refresh lands as its action says, counting the rows shown
// (the cached delete hidden), and the delete stays pending.
TEST_F(OpenRefreshFifthReadsDbTest, ARefreshCountsRowNumbersOverACachedDelete) {
  struct TCase {
    TDA_RefreshAction Action;
    const char16_t* Change;
    const char* Lands;
    bool Result;
  } Cases[] = {
      {raKeepRowNum, u"DELETE FROM RV WHERE ID = 4", "5", true},
      {raKeepDataPos, u"DELETE FROM RV WHERE ID = 4", "5", false},
      {raKeepDataPosOrRowNum, u"DELETE FROM RV WHERE ID = 4", "5", false},
      {raKeepRowNum, u"DELETE FROM RV WHERE ID >= 4", "eof", false},
      {raKeepDataPos, u"DELETE FROM RV WHERE ID >= 4", "1", false},
      {raKeepDataPosOrRowNum, u"DELETE FROM RV WHERE ID >= 4", "3", false},
  };
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::to_string(C.Action) + " " + StringToUtf8(C.Change) +
                   (KeyMode ? ", keys fetched" : ""));
      Reset();
      TDA_Query* Q = NewLive();
      Q->SetFetchWholeRows(!KeyMode);
      Q->SetCachedUpdates(true);
      Q->SetRefreshAction(C.Action);
      Q->Open();
      ASSERT_TRUE(rowwalks::GoTo(Q, 2));
      Q->Delete();
      ASSERT_TRUE(rowwalks::GoTo(Q, 4));
      ASSERT_EQ(Q->RowNum(), 3);
      Run(C.Change);
      bool Result = !C.Result;
      EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
      EXPECT_EQ(Where(Q), C.Lands);
      EXPECT_EQ(Result, C.Result);
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      const std::string Left =
          StringToUtf8(C.Change) == "DELETE FROM RV WHERE ID = 4" ? "1:a,3:c,5:e,6:f," : "1:a,3:c,";
      EXPECT_EQ(ServerRows(), Left);
      EXPECT_EQ(Rows(Q), Left);
      delete Q;
    }
}

// A query fetching keys only, kept open past its transaction's end with every key fetched: its
// rows are read by their keys in a transaction started for them, showing a cached change, and
// the transaction is left as the server has it (a later explicit start is taken).
TEST_F(OpenRefreshFifthReadsDbTest, AKeysOnlyQueryKeptOpenPastItsTransactionReadsItsRows) {
  for (const bool Commit : {true, false})
    for (const bool Cached : {false, true}) {
      SCOPED_TRACE(std::string(Commit ? "Commit" : "Rollback") + (Cached ? ", cached" : ""));
      Reset();
      TDA_Query* Q = NewLive();
      Q->SetFetchWholeRows(false);
      Q->SetCachedUpdates(Cached);
      Q->SetCommitAction(caFetchAll);
      Q->Open();
      if (Cached) Rename(Q, 4, u"y");
      EXPECT_EQ(Raised([&] { Commit ? Tr->Commit() : Tr->Rollback(); }), NoException);
      EXPECT_TRUE(Q->Active());
      std::string Shown;
      EXPECT_EQ(Raised([&] { Shown = Rows(Q); }), NoException);
      EXPECT_EQ(Shown, Cached ? "1:a,2:b,3:c,4:y,5:e,6:f," : "1:a,2:b,3:c,4:d,5:e,6:f,");
      if (Tr->Started()) Tr->Commit();
      EXPECT_EQ(Raised([&] {
                  Tr->StartTransaction();
                  Tr->Commit();
                }),
                NoException);
      delete Q;
      Handler->Reported.clear();
    }
}

// A one-way cursor with a new row appended after its first row, waiting in the cache, refreshed
// on row 4 (its fifth row shown): read again, it lists the new row where it was appended and
// lands where its action says, on row 4 unless it reopens at the start; kept by its number,
// the move there must not take the rows each fetch lets go for rows that left.
TEST_F(OpenRefreshFifthReadsDbTest, AOneWayCursorWithANewRowWaitingRefreshesOntoItsRow) {
  for (const TDA_RefreshAction Action :
       {raOpen, raKeepRowNum, raKeepDataPos, raKeepDataPosOrRowNum}) {
    SCOPED_TRACE(std::to_string(Action));
    Reset();
    TDA_Query* Q = NewLive();
    Q->SetUnidirectional(true);
    Q->SetCachedUpdates(true);
    Q->SetRefreshAction(Action);
    Q->Open();
    rowwalks::Add(Q, 7, u"g");
    ASSERT_TRUE(rowwalks::GoTo(Q, 4));
    ASSERT_EQ(Q->RowNum(), 5);
    bool Result = false;
    EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
    EXPECT_EQ(Where(Q), Action == raOpen ? "1" : "4");
    EXPECT_EQ(Q->RowNum(), Action == raOpen ? 1 : 5);
    EXPECT_TRUE(Result);
    EXPECT_EQ(Rows(Q), "1:a,7:g,2:b,3:c,4:d,5:e,6:f,");
    EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
    EXPECT_EQ(ServerRows(), "1:a,2:b,3:c,4:d,5:e,6:f,7:g,");
    delete Q;
  }
  // A move by several rows counts the new row once as well: from the first row, MoveBy(4)
  // stands on row 4, not past the end.
  Reset();
  TDA_Query* Q = NewLive();
  Q->SetUnidirectional(true);
  Q->SetCachedUpdates(true);
  Q->Open();
  rowwalks::Add(Q, 7, u"g");
  Q->Close();
  Q->Open();
  ASSERT_EQ(Where(Q), "1");
  EXPECT_EQ(Q->MoveBy(4), 4);
  EXPECT_EQ(Where(Q), "4");
  EXPECT_EQ(Q->RowNum(), 5);
  Q->CancelUpdates();
  delete Q;
}

// A new row posted straight to the server on a one-way cursor, appended after the row the cursor
// stood on, as posted or changed again (renamed, or given another key) before the cursor moves
// on: the walk on from it lists every row once, numbered on from it; the server's copy of the
// new row, met at the end, is the row already shown. Read again, the rows are the server's.
TEST_F(OpenRefreshFifthReadsDbTest, AOneWayCursorListsARowItPostedOnce) {
  enum TThen { AsPosted, Renamed, KeyChanged };
  struct TCase {
    Integer From;
    TThen Then;
    const char* Walk;
    const char* Read;
  } Cases[] = {
      {1, AsPosted, "7:g,2:b,3:c,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,7:g,"},
      {3, AsPosted, "7:g,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,7:g,"},
      {1, Renamed, "7:h,2:b,3:c,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,7:h,"},
      {3, KeyChanged, "8:g,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,8:g,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("from " + std::to_string(C.From) + ", case " + std::to_string(C.Then));
    Reset();
    TDA_Query* Q = NewLive();
    Q->SetUnidirectional(true);
    Q->Open();
    for (Integer I = 1; I < C.From; ++I) Q->Next();
    ASSERT_EQ(Where(Q), std::to_string(C.From));
    rowwalks::Add(Q, 7, u"g");
    if (C.Then != AsPosted) {
      Q->Edit();
      if (C.Then == Renamed) Q->FieldByName(u"NAME")->SetAsString(u"h");
      if (C.Then == KeyChanged) Q->FieldByName(u"ID")->SetAsInteger(8);
      Q->Post();
    }
    std::string Walk, Numbers;
    for (; !Q->Eof(); Q->Next()) {
      Walk += rowwalks::Here(Q) + ",";
      Numbers += std::to_string(Q->RowNum()) + ",";
    }
    EXPECT_EQ(Walk, C.Walk);
    std::string Expected;
    for (Integer N = C.From + 1; N <= 7; ++N) Expected += std::to_string(N) + ",";
    EXPECT_EQ(Numbers, Expected);
    EXPECT_EQ(Rows(Q), C.Read);
    delete Q;
  }
}

}  // namespace
