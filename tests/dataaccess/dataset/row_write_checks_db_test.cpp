// Row writes where two steps meet: a cancel asked while the NULL-key retry of a row write waits
// on another user's lock; a killed cursor whose transaction cannot end quietly; the
// required-column check of a new row under cached updates, where the apply's INSERT decides
// what the server is left to fill; the read-only answers while the program writes rows itself;
// and a loop of key and master sources over three datasets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

std::string Script() {
  std::string S =
      // A key column that may hold NULL: the row under NULL is found by the per-row IS NULL text.
      "CREATE TABLE NK (K INTEGER, NAME VARCHAR(20));"
      "INSERT INTO NK VALUES (NULL, 'nul');"
      "INSERT INTO NK VALUES (1, 'one');"
      "CREATE TABLE REQ (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL,"
      " CODE INTEGER DEFAULT 5 NOT NULL);"
      "INSERT INTO REQ VALUES (1, 'one', 1);"
      "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40));"
      "INSERT INTO PKS VALUES (1, 'alpha');"
      "INSERT INTO PKS VALUES (2, 'beta');"
      "INSERT INTO PKS VALUES (3, 'gamma');"
      "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, NOTE VARCHAR(20));"
      "INSERT INTO DET VALUES (1, 1, 'n1');"
      "INSERT INTO DET VALUES (2, 2, 'n2');"
      "INSERT INTO DET VALUES (3, 3, 'n3');"
      "CREATE TABLE RC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 1; i <= 40; ++i)
    S += "INSERT INTO RC VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "');";
  return S;
}

class RowWriteChecksDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // Runs Sql in the transaction T of another attachment.
  void RunIn(TDA_Database* Cn, TDA_Transaction* T, const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Cn);
    S.SetTransaction(T);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  std::string Scalar(const String& Sql) {
    TDA_Query* R = NewQuery(Sql);
    R->Open();
    const std::string V = R->Eof() ? "<none>" : StringToUtf8(R->Fields()->Columns(0)->GetAsString());
    delete R;
    return V;
  }
};

// ---- Cancelling the NULL-key retry ---------------------------------------------------------------

// The row keyed by NULL is written by the per-row IS NULL text after the prepared UPDATE missed
// it. While that text waits on another user's lock of the row, a cancel asked of the dataset's
// update SQL stops it: the post fails at once with the server's cancel, and does not wait out
// the lock time.
TEST_F(RowWriteChecksDbTest, ACancelStopsTheNullKeyRetryWhileItWaitsOnALock) {
  TDA_Transaction* OtherTr = nullptr;
  TDA_Database* Other = Connect(OtherTr);
  RunIn(Other, OtherTr, u"UPDATE NK SET NAME = 'held' WHERE K IS NULL");
  // Ours waits on locks, twenty seconds at most.
  TDA_Transaction* W = NewTransaction(Db, /*LockWait=*/true);
  W->SetLockTimeout(20);
  TDA_Query* Q = NewQuery(u"SELECT K, NAME FROM NK ORDER BY NAME");
  Q->SetTransaction(W);
  Q->SetRequestLive(true);
  Q->KeyLinks()->SetText(u"K");
  Q->Open();
  ASSERT_TRUE(Q->FieldByName(u"K")->IsNull());
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"mine");
  std::mutex M;
  bool Done = false;
  std::thread Canceller([&] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::lock_guard<std::mutex> L(M);
      if (Done) return;
      try {
        Q->UpdateSQL()->CancelQuery();
      } catch (...) {
      }
    }
  });
  const auto Start = std::chrono::steady_clock::now();
  const std::string Failed = Raised([&] { Q->Post(); });
  {
    std::lock_guard<std::mutex> L(M);
    Done = true;
  }
  Canceller.join();
  const auto Waited = std::chrono::steady_clock::now() - Start;
  EXPECT_NE(Failed.find("cancel"), std::string::npos) << Failed;
  EXPECT_LT(Waited, std::chrono::seconds(10));
  EXPECT_NE(StringToUtf8(Q->UpdateSQL()->LastExecutedSQL(ukiModify)).find("IS NULL"),
            std::string::npos);
  EXPECT_EQ(Q->State(), dssEdit);
  Q->Cancel();
  delete Q;
  if (W->Started()) W->Rollback();
  OtherTr->Rollback();
}

// ---- A killed cursor ---------------------------------------------------------------------------

// A cursor killed in a transaction that may end quietly asks it to; a commit the server refuses
// is swallowed by that check, and the kill still completes: the cursor is closed, its end told as
// a kill, and the transaction stays as it was.
TEST_F(RowWriteChecksDbTest, AKilledCursorCompletesWhenTheQuietCommitIsRefused) {
  Tr->TimeoutProps()->SetAllowCheckOAT(0);
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RC ORDER BY ID");
  Q->Open();
  ASSERT_TRUE(static_cast<TDA_Dataset*>(Q)->GetCursorIsOpen());
  int Killed = 0;
  Q->SetAfterFetchEof([&](TDA_Dataset*, bool WasKilled) { Killed += WasKilled ? 1 : 0; });
  int Commits = 0;
  monitor_commit_transaction = [&](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle*) {
    ++Commits;
    constexpr ISC_STATUS Refused = 335544345;  // lock conflict
    St[0] = 1;
    St[1] = Refused;
    St[2] = 0;
    return Refused;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string Failed = Raised([&] { Q->KillCursor(); });
  monitor_commit_transaction = nullptr;
  EXPECT_EQ(Failed, NoException);
  EXPECT_GE(Commits, 1) << "the quiet commit was not asked for";
  EXPECT_FALSE(static_cast<TDA_Dataset*>(Q)->GetCursorIsOpen());
  EXPECT_TRUE(static_cast<TDA_Dataset*>(Q)->GetCursorWasKilled());
  EXPECT_EQ(Killed, 1);
  EXPECT_TRUE(Tr->Started());
  delete Q;
}

// ---- Required columns of a new row under cached updates ------------------------------------------

// A required column with a server default, emptied in a new row under cached updates: the post
// leaves it to the server only where the row's INSERT is made for the assigned columns alone.
// That INSERT is the apply's, made in the cached-update insert mode: let through by the plain
// mode alone, the cache held a row that every apply wrote with the column NULL, and the server
// refused. Where the post leaves it to the server, the apply's refusal names the column.
TEST_F(RowWriteChecksDbTest, ARequiredColumnIsCheckedByTheInsertTheApplyWrites) {
  struct Case {
    const char* Name;
    TDA_UpdateMode Plain, CachedMode;
    bool Refused;  // at the post, naming the column
  };
  const Case Cases[] = {
      {"assigned columns, the apply writes every column", umModWhereKey, umAllWhereKey, true},
      {"every column, the apply writes every column", umAllWhereKey, umAllWhereKey, true},
      {"every column, the apply writes the assigned ones", umAllWhereKey, umModWhereMod, true},
      {"assigned columns both", umModWhereKey, umModWhereMod, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, CODE FROM REQ");
    Q->SetRequestLive(true);
    Q->SetUpdateModeInsert(C.Plain);
    Q->SetCachedUpdatesUpdateModeInsert(C.CachedMode);
    Q->SetCachedUpdates(true);
    Q->Open();
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(9);
    Q->FieldByName(u"NAME")->SetAsString(u"nine");
    Q->FieldByName(u"CODE")->Clear();
    const std::string Posted = Raised([&] { Q->Post(); });
    if (C.Refused) {
      EXPECT_EQ(Posted, StringToUtf8(Format(E_FieldRequired,
                                            {Q->FieldByName(u"CODE")->GetDisplayName()})));
      EXPECT_EQ(Q->State(), dssInsert);
      if (Q->GetNeedToPost()) Q->Cancel();
    } else {
      EXPECT_EQ(Posted, NoException);
    }
    const std::string Applied = Raised([&] { Q->ApplyUpdates(); });
    if (!C.Refused) EXPECT_NE(Applied.find("CODE"), std::string::npos) << Applied;
    EXPECT_EQ(Scalar(u"SELECT NAME FROM REQ WHERE ID = 9"), "<none>");
    delete Q;
    Tr->Rollback();
  }
}

// ---- Read-only answers while the program writes rows itself ----------------------------------------

// With an OnUpdateRecord handler the columns are the program's to write in every editing state:
// a column of another relation of a join, which no generated text writes, is writable; leaving
// the editing states (searching) still makes every column read-only.
TEST_F(RowWriteChecksDbTest, AnOwnRowWriterLeavesEveryColumnWritableWhileEditing) {
  TDA_Query* Q = NewQuery(
      u"SELECT D.ID, D.NOTE, P.NAZEV FROM DET D JOIN PKS P ON P.CISLO_ORG = D.ORG ORDER BY D.ID");
  Q->SetRequestLive(true);
  Q->SetKeyRelation(u"D");
  Q->Open();
  TDA_Column* Nazev = Q->FieldByName(u"NAZEV");
  TDA_Column* Note = Q->FieldByName(u"NOTE");
  struct Case {
    const char* Name;
    bool Handler;
    std::function<void()> Step;
    bool NazevReadOnly, NoteReadOnly;
  };
  const Case Cases[] = {
      {"browse, generated writes", false, [] {}, true, false},
      {"browse, own writer", true, [] {}, false, false},
      {"edit, own writer", true, [&] { Q->Edit(); }, false, false},
      {"insert, own writer", true, [&] { Q->Insert(); }, false, false},
      {"search, own writer", true, [&] { Q->Search(); }, true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Q->SetOnUpdateRecord(nullptr);
    if (C.Handler) Q->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction&) {});
    C.Step();
    EXPECT_EQ(Nazev->ReadOnly(), C.NazevReadOnly);
    EXPECT_EQ(Note->ReadOnly(), C.NoteReadOnly);
    if (Q->GetNeedToPost() || Q->State() == dssSearch) Q->Cancel();
    if (!Q->Active()) Q->Open();
  }
  delete Q;
}

// ---- Loops of key and master sources -----------------------------------------------------------

// A source that closes a loop of sources is refused also when the loop mixes key and master
// links over three datasets: L looks up D's organisation, D is M's detail and M is L's detail.
// Accepted, each of the three waited on another for its row: none showed one, and the lookup
// list could not scroll. The sources set before stay.
TEST_F(RowWriteChecksDbTest, ALoopOfKeyAndMasterSourcesIsRefusedWhateverItMixes) {
  enum TClose { DetailOfM, MDetailOfL, LLooksUpD };
  for (const TClose Close : {DetailOfM, MDetailOfL, LLooksUpD}) {
    SCOPED_TRACE(Close == DetailOfM    ? "closed by D's master source"
                 : Close == MDetailOfL ? "closed by M's master source"
                                       : "closed by L's key source");
    TDA_Query* L = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    TDA_Query* M = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    L->KeyLinks()->SetText(u"CISLO_ORG=ORG");
    M->MasterLinks()->SetText(u"CISLO_ORG=CISLO_ORG");
    D->MasterLinks()->SetText(u"ORG=CISLO_ORG");
    auto* SL = new TDA_DataSource(Session);
    auto* SM = new TDA_DataSource(Session);
    auto* SD = new TDA_DataSource(Session);
    SL->SetDataset(L);
    SM->SetDataset(M);
    SD->SetDataset(D);
    if (Close != LLooksUpD) L->SetKeySource(SD);
    if (Close != DetailOfM) D->SetMasterSource(SM);
    if (Close != MDetailOfL) M->SetMasterSource(SL);
    const std::string Closed = Raised([&] {
      if (Close == DetailOfM) D->SetMasterSource(SM);
      if (Close == MDetailOfL) M->SetMasterSource(SL);
      if (Close == LLooksUpD) L->SetKeySource(SD);
    });
    EXPECT_EQ(Closed, "Circular reference not allowed");
    EXPECT_EQ(L->KeySource(), Close == LLooksUpD ? nullptr : SD);
    EXPECT_EQ(D->MasterSource(), Close == DetailOfM ? nullptr : SM);
    EXPECT_EQ(M->MasterSource(), Close == MDetailOfL ? nullptr : SL);
  }
}

// ---- A one-way walk over an applied new row deleted since ---------------------------------------

// A one-way cursor standing on its first row adds a row in the cache, applies it with the
// transaction left open and deletes it again. It stands on the hidden row (fields cleared where
// deleted rows are hidden), and holds row 1 before it: Next reads on to row 2, and the walk read
// again from the first row lists every stored row once with its values, and the deleted row,
// where deleted rows are shown, once (its server copy, still on the server, passed by). So also
// after a second apply that writes the delete: the apply leaves the cursor where the delete left
// it, and an applied delete is listed (deleted rows shown) only while the list still holds it,
// so not once the walk reads the rows again from the first row (First after a Next). The record
// count agrees with the walk, and the server keeps no row 41 after a last apply.
TEST_F(RowWriteChecksDbTest, AOneWayWalkListsAnAppliedNewRowDeletedSinceOnce) {
  std::string Stored;
  for (int i = 1; i <= 40; ++i) Stored += std::to_string(i) + ":r" + std::to_string(i) + ",";
  for (const bool ApplyAgain : {false, true})
    for (const bool NextFirst : {false, true})
      for (const bool Shown : {false, true})
        for (const bool WholeRows : {true, false}) {
          SCOPED_TRACE(std::string(ApplyAgain ? "applied again, " : "") +
                       (NextFirst ? "Next, " : "") +
                       (Shown ? "deleted rows shown" : "deleted rows hidden") +
                       (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RC ORDER BY ID");
          Q->KeyLinks()->SetText(u"RC.ID");
          Q->SetRequestLive(true);
          Q->SetFetchWholeRows(WholeRows);
          Q->SetUnidirectional(true);
          Q->SetCachedUpdates(true);
          Q->SetFilterDeletedRecords(!Shown);
          std::string Walked, AfterApply = "-", AfterNext = "-", Left;
          Int64 Count = -1;
          const std::string Failed = Raised([&] {
            Q->Open();
            rowwalks::Add(Q, 41, u"new");
            Q->ApplyUpdates();
            Q->Delete();
            if (ApplyAgain) {
              Q->ApplyUpdates();
              AfterApply = rowwalks::Here(Q);
            }
            if (NextFirst) {
              Q->Next();
              AfterNext = rowwalks::Here(Q);
            }
            Walked = rowwalks::Listed(Q);
            Count = Q->RecordCount();
            Q->ApplyUpdates();
            Left = Scalar(u"SELECT COUNT(*) FROM RC WHERE ID = 41");
          });
          EXPECT_EQ(Failed, NoException);
          // ":" is a row with its fields cleared.
          if (ApplyAgain) EXPECT_EQ(AfterApply, Shown ? "41:new" : ":");
          if (NextFirst) EXPECT_EQ(AfterNext, "2:r2");
          const bool Listed = Shown && !(ApplyAgain && NextFirst);
          const auto At = Walked.find("41:new,");
          EXPECT_EQ(At != std::string::npos, Listed) << Walked;
          if (At != std::string::npos) Walked.erase(At, 7);
          EXPECT_EQ(Walked, Stored);
          EXPECT_EQ(Count, Listed ? 41 : 40);
          EXPECT_EQ(Left, "0");
          delete Q;
          Tr->Rollback();
        }
}

// The same cursor standing on a stored row it deleted in the cache, with a new row it inserted
// before that row still held (no applied row involved): the apply writes both and leaves the
// cursor where the delete left it, Next reads on to the row after the deleted one, and the walk
// read again from the first row lists the new row and the stored rows left.
TEST_F(RowWriteChecksDbTest, AOneWayApplyOnARowDeletedAfterANewRowReadsOnFromThere) {
  std::string Left = "0:x,";
  for (int i = 2; i <= 40; ++i) Left += std::to_string(i) + ":r" + std::to_string(i) + ",";
  for (const bool Shown : {false, true})
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(Shown ? "deleted rows shown" : "deleted rows hidden") +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RC ORDER BY ID");
      Q->KeyLinks()->SetText(u"RC.ID");
      Q->SetRequestLive(true);
      Q->SetFetchWholeRows(WholeRows);
      Q->SetUnidirectional(true);
      Q->SetCachedUpdates(true);
      Q->SetFilterDeletedRecords(!Shown);
      std::string AfterApply, AfterNext, Walked, Server;
      Int64 Count = -1;
      const std::string Failed = Raised([&] {
        Q->Open();
        Q->Insert();
        Q->FieldByName(u"ID")->SetAsInteger(0);
        Q->FieldByName(u"NAME")->SetAsString(u"x");
        Q->Post();
        Q->Next();
        Q->Delete();
        Q->ApplyUpdates();
        AfterApply = rowwalks::Here(Q);
        Q->Next();
        AfterNext = rowwalks::Here(Q);
        Walked = rowwalks::Listed(Q);
        Count = Q->RecordCount();
        Server = Scalar(u"SELECT LIST(ID) FROM (SELECT ID FROM RC WHERE ID < 2 ORDER BY ID)");
      });
      EXPECT_EQ(Failed, NoException);
      // ":" is a row with its fields cleared.
      EXPECT_EQ(AfterApply, Shown ? "1:r1" : ":");
      EXPECT_EQ(AfterNext, "2:r2");
      EXPECT_EQ(Walked, Left);
      EXPECT_EQ(Count, 40);
      EXPECT_EQ(Server, "0");
      delete Q;
      Tr->Rollback();
    }
}

}  // namespace

namespace {

// The same cursor on the applied new row it deleted since, with rows still to read after it (3)
// or none (1), the delete written by a second apply or still pending, then the transaction ended
// or the cache cancelled. A commit keeps a pending delete pending (the row hidden where deleted
// rows are hidden, the next apply deletes it), and makes a written one final: the row goes, and
// the cursor stands on the row before it. A rollback takes the insert back with it: the row goes.
// CancelUpdates takes back only the delete not written yet: the row is shown again and stays on
// the server. In every case Next reads on to the next server row, and the walk read again from
// the first row lists each row once, the new row last (its place in the server's order) where it
// is still listed, the count agreeing. A written delete is listed only while the list holds the
// row, so not once Next has read a row after it.
TEST_F(RowWriteChecksDbTest, AOneWayCursorOnAnAppliedNewRowDeletedSinceAfterTheTransactionEnds) {
  enum TEnd { kNone, kCommit, kRollback, kCancel };
  const char* const EndNames[] = {"nothing more", "commit retaining", "rollback retaining",
                                  "CancelUpdates"};
  for (const Integer Rows : {1, 3})
    for (const TEnd End : {kNone, kCommit, kRollback, kCancel})
      for (const bool Written : {false, true})
        for (const bool Shown : {false, true})
          for (const bool WholeRows : {true, false}) {
            SCOPED_TRACE(std::to_string(Rows) + " rows, " + EndNames[End] +
                         (Written ? ", delete written" : ", delete pending") +
                         (Shown ? ", deleted rows shown" : ", deleted rows hidden") +
                         (WholeRows ? "" : ", key mode"));
            TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RC WHERE ID <= " + IntToStr(Rows) +
                                    u" OR ID > 40 ORDER BY ID");
            Q->KeyLinks()->SetText(u"RC.ID");
            Q->SetRequestLive(true);
            Q->SetFetchWholeRows(WholeRows);
            Q->SetUnidirectional(true);
            Q->SetCachedUpdates(true);
            Q->SetFilterDeletedRecords(!Shown);
            std::string There, AfterNext, Walked, Left;
            Int64 Count = -1;
            const std::string Failed = Raised([&] {
              Q->Open();
              rowwalks::Add(Q, 41, u"new");
              Q->ApplyUpdates();
              Q->Delete();
              if (Written) Q->ApplyUpdates();
              if (End == kCommit) Tr->CommitRetaining();
              if (End == kRollback) Tr->RollbackRetaining();
              if (End == kCancel) Q->CancelUpdates();
              There = rowwalks::Here(Q);
              Q->Next();
              AfterNext = rowwalks::Here(Q);
              Walked = rowwalks::Listed(Q);
              Count = Q->RecordCount();
              Q->ApplyUpdates();
              Left = Scalar(u"SELECT COUNT(*) FROM RC WHERE ID = 41");
            });
            EXPECT_EQ(Failed, NoException);
            const bool Gone = End == kRollback || (End == kCommit && Written);
            const bool Back = End == kCancel && !Written;
            // ":" is a row with its fields cleared.
            EXPECT_EQ(There, Gone ? "1:r1" : (Shown || Back) ? "41:new" : ":");
            EXPECT_EQ(AfterNext, Rows == 1 ? "eof" : "2:r2");
            std::string Want;
            for (Integer i = 1; i <= Rows; ++i) Want += std::to_string(i) + ":r" + std::to_string(i) + ",";
            // A written delete is listed (deleted rows shown) while the list still holds the
            // row: with no row after it, Next reads none and lets it go nowhere.
            const bool Listed = Back || (Shown && !Gone && (!Written || Rows == 1));
            if (Listed) Want += "41:new,";
            EXPECT_EQ(Walked, Want);
            EXPECT_EQ(Count, Rows + (Listed ? 1 : 0));
            EXPECT_EQ(Left, Back ? "1" : "0");
            delete Q;
            if (Tr->Started()) Tr->Rollback();
            // A commit made the new row the server's for good (the last apply's delete is
            // rolled back above), and a cancel kept it: the next case starts without it.
            Run(u"DELETE FROM RC WHERE ID = 41");
            Tr->Commit();
          }
}

}  // namespace
