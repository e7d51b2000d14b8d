// Row writes and the end of their transaction on an embedded database: cached changes that a
// rollback makes pending again (the usual recovery after a refused row), a transaction-level
// apply that fails and is tried again, an applied insert after a plain commit, a post on a
// transaction whose server commits every statement, a pessimistic lock given back by a cancel
// or by the end of the transaction that took it,
// the cancel of an edit to a row inserted in the cache, and a dataset freed with pending
// changes. A second attachment stands for another user.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "DA_Database.h"
#include "DA_NodeList.h"
#include "DA_NodeRecord.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "cached_counts.h"

namespace {

constexpr int Rows = 6;
const String NoException = u"(no exception)";

std::string Script() {
  // NAME 'bad' is refused by the server: the row an apply stops at.
  std::string S =
      "CREATE TABLE TXW (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)"
      " CONSTRAINT TXW_NOT_BAD CHECK (NAME IS NULL OR NAME <> 'bad'));";
  for (int i = 1; i <= Rows; ++i)
    S += "INSERT INTO TXW VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  // Rows of TXW's rows: a join where ID names a column of both tables.
  S += "CREATE TABLE TXJ (ID INTEGER NOT NULL PRIMARY KEY, TXW_ID INTEGER, NOTE VARCHAR(20));"
       "INSERT INTO TXJ VALUES (10, 1, 'j10');"
       "INSERT INTO TXJ VALUES (20, 2, 'j20');"
       // A key that can be NULL, and a table whose server changes what it is given.
       "CREATE TABLE TXN (A INTEGER, B VARCHAR(10));"
       "INSERT INTO TXN VALUES (NULL, 'x');"
       "CREATE TABLE TXU (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
       "INSERT INTO TXU VALUES (2, 'SAME');";
  return S;
}

using testsupport::Counts;
using testsupport::TCounts;

class TransactionWritesDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase({.Script = Script()});
    // A trigger body has semicolons of its own: it goes in one piece.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER TXU_BIU FOR TXU BEFORE INSERT OR UPDATE AS BEGIN "
            "NEW.NAME = UPPER(NEW.NAME); END");
    Db.Commit(T);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = Connect(Tr);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    FreeSession();
    // Whatever a test committed goes back to the script's rows.
    Restore();
    EmbeddedSessionTest::TearDown();
  }
  // A connection of its own with a transaction that does not wait for locks.
  TDA_Database* Connect(TDA_Transaction*& T) {
    auto* Cn = NewConnection({.CharSet = u"", .Connect = true});
    T = NewTransaction(Cn, /*LockWait=*/false);
    return Cn;
  }
  void Restore() {
    TDA_Session S(nullptr);
    S.SetClientLib(&Lib());
    auto* Cn = NewConnection({.CharSet = u"", .Connect = true, .Owner = &S});
    auto* T = new TDA_Transaction(&S);
    T->SetDA_Connection(Cn);
    T->StartTransaction();
    T->ExecuteImmediate(u"DELETE FROM TXW", true);
    for (int i = 1; i <= Rows; ++i)
      T->ExecuteImmediate(u"INSERT INTO TXW VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"')",
                          true);
    T->Commit();
  }
  // A cached (or plain) buffered dataset over TXW with the application's own DML; the edit
  // writes the key too, so that a changed key is found by its old value.
  TDA_BDataset* NewDataset(bool Cached = true, TDA_Transaction* T = nullptr,
                           TDA_Database* Cn = nullptr) {
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Cn ? Cn : Db);
    D->SetTransaction(T ? T : Tr);
    D->SetSQLText(u"SELECT ID, NAME FROM TXW ORDER BY ID");
    D->KeyLinks()->SetText(u"TXW.ID");
    D->SetRequestLive(true);
    D->GetEditSQL()->SetText(u"UPDATE TXW SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO TXW (ID, NAME) VALUES (:ID, :NAME)");
    D->GetDeleteSQL()->SetText(u"DELETE FROM TXW WHERE ID = :OLD_ID");
    D->SetCachedUpdates(Cached);
    return D;
  }
  // The stored name of a row as a transaction sees it ("<none>" when the row is not there).
  String Stored(Integer Id, TDA_Transaction* T = nullptr, TDA_Database* Cn = nullptr) {
    auto* R = new TDA_BDataset(Session);
    R->SetConnection(Cn ? Cn : Db);
    R->SetTransaction(T ? T : Tr);
    R->SetSQLText(u"SELECT NAME FROM TXW WHERE ID = " + IntToStr(Id));
    R->Open();
    const String N = R->Eof() ? String(u"<none>") : R->FieldByName(u"NAME")->GetAsString();
    delete R;
    return N;
  }
  // The stored name as another user sees it: committed values only.
  String StoredElsewhere(Integer Id) {
    TDA_Transaction* T = nullptr;
    TDA_Database* Cn = Connect(T);
    T->SetIsolation(tiCommitted);
    const String N = Stored(Id, T, Cn);
    T->Commit();
    delete T;
    delete Cn;
    return N;
  }
  static bool GoTo(TDA_BDataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
    return false;
  }
  static Integer Occurrences(TDA_BDataset* D, Integer Id) {
    Integer N = 0;
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) ++N;
    return N;
  }
  static void Change(TDA_BDataset* D, Integer Id, const String& Name, Integer NewId = 0) {
    ASSERT_TRUE(GoTo(D, Id)) << Id;
    D->Edit();
    if (NewId) D->FieldByName(u"ID")->SetAsInteger(NewId);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  static void Add(TDA_BDataset* D, Integer Id, const String& Name) {
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  static void Remove(TDA_BDataset* D, Integer Id) {
    ASSERT_TRUE(GoTo(D, Id)) << Id;
    D->Delete();
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

// The recovery after a refused row: the rows written before it are undone by the rollback, so
// they are pending again (a changed key still finds its stored row), and the next apply writes
// every one of them. Through the dataset's own apply and the transaction's.
TEST_F(TransactionWritesDbTest, ARollbackAfterARefusedRowLeavesEveryChangePendingAgain) {
  for (bool ByTransaction : {false, true}) {
    SCOPED_TRACE(ByTransaction ? "transaction's apply" : "dataset's apply");
    TDA_BDataset* D = NewDataset();
    D->Open();
    Change(D, 1, u"edited");
    Change(D, 4, u"moved", 40);  // the key itself changes
    Add(D, 100, u"new");
    Remove(D, 3);
    Change(D, 2, u"bad");  // refused by the server, after all the others
    const TCounts Pending = Counts(D);
    ASSERT_EQ(Pending, (TCounts{3, 0, 0, 1, 0, 0, 1, 0, 0}));
    if (ByTransaction) {
      EXPECT_NE(testsupport::MessageOf([&] { Tr->ApplyUpdates({D}); }), NoException);
    } else {
      EXPECT_NE(testsupport::MessageOf([&] { D->ApplyUpdates(); }), NoException);
      EXPECT_EQ(Stored(1), u"edited") << "written before the refused row";
      Tr->Rollback();
    }
    EXPECT_EQ(Stored(1), u"n1");
    EXPECT_EQ(Stored(100), u"<none>");
    // Every change waits again, none of them marked applied.
    EXPECT_EQ(Counts(D), Pending);
    EXPECT_TRUE(D->GetUpdatesPending());
    ASSERT_TRUE(GoTo(D, 40));
    EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"moved");
    Change(D, 2, u"fixed");
    if (ByTransaction) {
      EXPECT_EQ(testsupport::MessageOf([&] { Tr->ApplyUpdates({D}); }), NoException);
    } else {
      D->ApplyUpdates();
      Tr->Commit();
    }
    for (auto [Id, Name] : std::vector<std::pair<Integer, String>>{
             {1, u"edited"}, {2, u"fixed"}, {3, u"<none>"}, {4, u"<none>"}, {40, u"moved"},
             {100, u"new"}}) {
      SCOPED_TRACE(Id);
      EXPECT_EQ(StoredElsewhere(Id), Name);
    }
    EXPECT_EQ(Counts(D), (TCounts{})) << "the commit made the applied changes final";
    delete D;
    Restore();
  }
}

// An apply that fails after writing rows tells the transaction that it wrote (it waits for
// nothing more), and a failed transaction-level apply leaves it free for the next one.
TEST_F(TransactionWritesDbTest, AFailedApplyLeavesNothingPendingOnTheTransaction) {
  TDA_BDataset* D = NewDataset();
  D->Open();
  Add(D, 100, u"new");
  Change(D, 2, u"bad");
  EXPECT_NE(testsupport::MessageOf([&] { D->ApplyUpdates(); }), NoException);
  EXPECT_EQ(Tr->ActivatePendingCount(), 0);
  EXPECT_EQ(Tr->TransactionState(), tsActive) << "the rows written before the refused one";
  Tr->Rollback();
  EXPECT_NE(testsupport::MessageOf([&] { Tr->ApplyUpdates({D}); }), NoException);
  EXPECT_EQ(Tr->ActivatePendingCount(), 0);
  EXPECT_FALSE(Tr->TransactionState() == tsActive);
  Change(D, 2, u"fixed");
  EXPECT_EQ(testsupport::MessageOf([&] { Tr->ApplyUpdates({D}); }), NoException);
  EXPECT_EQ(StoredElsewhere(100), u"new");
  EXPECT_EQ(StoredElsewhere(2), u"fixed");
  delete D;
}

// Applied, then committed by the transaction alone: one row on the server is one row in the
// dataset when it opens again, and nothing of it is pending.
TEST_F(TransactionWritesDbTest, AnAppliedInsertCommittedWithoutCommitUpdatesShowsOnce) {
  for (bool Retaining : {false, true}) {
    SCOPED_TRACE(Retaining ? "commit retaining" : "commit");
    TDA_BDataset* D = NewDataset();
    D->Open();
    Add(D, 100, u"new");
    Change(D, 1, u"edited");
    Remove(D, 2);
    D->ApplyUpdates();
    if (Retaining)
      Tr->CommitRetaining();
    else
      Tr->Commit();
    EXPECT_EQ(Counts(D), (TCounts{}));
    D->Close();
    D->Open();
    EXPECT_EQ(Occurrences(D, 100), 1);
    EXPECT_EQ(Occurrences(D, 2), 0);
    ASSERT_TRUE(GoTo(D, 1));
    EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"edited");
    EXPECT_FALSE(D->GetUpdatesPending());
    // A rollback now takes nothing back.
    Tr->Rollback();
    EXPECT_EQ(Counts(D), (TCounts{}));
    delete D;
    Restore();
  }
}

// On a transaction whose server commits each statement there is no save point to keep: the
// post succeeds, the dataset rests, and another user reads the value at once.
TEST_F(TransactionWritesDbTest, APostOnAServerAutoCommitTransactionIsNotReportedAsFailed) {
  TDA_Transaction* T = nullptr;
  TDA_Database* Cn = Connect(T);
  T->SetServerAutoCommit(true);
  TDA_BDataset* D = NewDataset(false, T, Cn);
  D->Open();
  ASSERT_TRUE(GoTo(D, 5));
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"at once");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), NoException);
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(StoredElsewhere(5), u"at once");
  Add(D, 100, u"added");
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(StoredElsewhere(100), u"added");
  delete D;
}

// A pessimistic lock that nothing but the edit used is given back when the edit is cancelled:
// another user can write the row.
TEST_F(TransactionWritesDbTest, ACancelledPessimisticEditGivesTheRowLockBack) {
  TDA_BDataset* D = NewDataset(false);
  D->SetPessimisticLocking(true);
  D->Open();
  ASSERT_TRUE(GoTo(D, 3));
  D->Edit();
  EXPECT_TRUE(D->IsRowLocked());
  TDA_Transaction* T2 = nullptr;
  Connect(T2);
  // Locked while the edit lasts.
  T2->StartTransaction();
  EXPECT_NE(testsupport::MessageOf(
                [&] { T2->ExecuteImmediate(u"UPDATE TXW SET NAME = 'other' WHERE ID = 3", true); }),
            NoException);
  T2->Rollback();
  D->FieldByName(u"NAME")->SetAsString(u"never");
  D->Cancel();
  EXPECT_FALSE(D->IsRowLocked());
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"n3");
  T2->StartTransaction();
  EXPECT_EQ(testsupport::MessageOf(
                [&] { T2->ExecuteImmediate(u"UPDATE TXW SET NAME = 'other' WHERE ID = 3", true); }),
            NoException);
  T2->Commit();
  EXPECT_EQ(StoredElsewhere(3), u"other");
  // A posted pessimistic edit keeps its write: the lock is not given back by undoing it.
  ASSERT_TRUE(GoTo(D, 4));
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"kept");
  D->Post();
  EXPECT_FALSE(D->IsRowLocked() && Tr->TransactionState() != tsActive);
  EXPECT_EQ(Stored(4), u"kept");
  Tr->Commit();
  EXPECT_EQ(StoredElsewhere(4), u"kept");
  delete D;
}

// The row lock of a pessimistic edit lasts as long as the transaction that took it: an end of
// that transaction (a commit-retaining among them) gives it back, and the dataset forgets it;
// the end of another transaction leaves it held.
TEST_F(TransactionWritesDbTest, ARowLockIsForgottenWithTheTransactionThatHeldIt) {
  struct Case {
    const char* Name;
    bool Own;  // the transaction that ends is the one holding the lock
    std::function<void(TDA_Transaction*)> End;
  } Cases[] = {
      {"commit-retaining of its transaction", true, [](TDA_Transaction* T) { T->CommitRetaining(); }},
      {"rollback-retaining of its transaction", true,
       [](TDA_Transaction* T) { T->RollbackRetaining(); }},
      {"commit-retaining of another transaction", false,
       [](TDA_Transaction* T) { T->CommitRetaining(); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = NewDataset(false);
    D->SetPessimisticLocking(true);
    D->Open();
    ASSERT_TRUE(GoTo(D, 3));
    D->Edit();
    ASSERT_TRUE(D->IsRowLocked());
    EXPECT_EQ(Tr->PessimisticLockCount(), 1);
    TDA_Transaction* T2 = nullptr;
    Connect(T2);
    T2->StartTransaction();
    C.End(C.Own ? Tr : T2);
    EXPECT_EQ(D->IsRowLocked(), !C.Own);
    EXPECT_EQ(Tr->PessimisticLockCount(), C.Own ? 0 : 1);
    if (T2->Started()) T2->Rollback();
    if (D->State() == dssEdit) D->Cancel();
    EXPECT_FALSE(D->IsRowLocked());
    EXPECT_EQ(Tr->PessimisticLockCount(), 0);
    delete D;
    if (Tr->Started()) Tr->Rollback();
  }
}

// Cancel of an edit to a row inserted in the cache shows the row as it was before that edit at
// once, also after an earlier edit of it was posted; what is applied is the posted value.
TEST_F(TransactionWritesDbTest, CancellingAnEditOfACachedInsertShowsThePostedValues) {
  TDA_BDataset* D = NewDataset();
  D->Open();
  Add(D, 100, u"new");
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"cancelled");
  D->Cancel();
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"new");
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"posted");
  D->Post();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"cancelled again");
  D->Cancel();
  EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 100);
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"posted");
  ASSERT_TRUE(GoTo(D, 100));
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"posted");
  EXPECT_EQ(Counts(D), (TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
  D->ApplyUpdates();
  EXPECT_EQ(Stored(100), u"posted");
  D->CommitUpdates();
  delete D;
}

// A dataset freed with pending cached changes goes quietly once its owner let them go, open or
// closed, deleted by its caller or torn down with its owner; nothing reaches the server.
TEST_F(TransactionWritesDbTest, ADatasetFreedWithPendingChangesGoesQuietly) {
  std::vector<String> Reports;
  SetSwallowedExceptionHandler([&](const String& Where) {
    Reports.push_back(Where + u": " + CurrentExceptionMessage());
  });
  auto Reset = OnScopeExit([] { SetSwallowedExceptionHandler(nullptr); });
  struct TCase {
    const char* Name;
    bool Close, ByOwner;
  };
  for (const TCase& C : {TCase{"open", false, false}, TCase{"closed", true, false},
                         TCase{"torn down with its owner", false, true}}) {
    SCOPED_TRACE(C.Name);
    Reports.clear();
    TDA_Session* Owner = new TDA_Session(nullptr);
    Owner->SetClientLib(&Lib());
    auto* D = new TDA_BDataset(Owner);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME FROM TXW ORDER BY ID");
    D->KeyLinks()->SetText(u"TXW.ID");
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    D->Open();
    Change(D, 1, u"edited");
    Add(D, 100, u"new");
    Change(D, 100, u"edited new");
    Remove(D, 2);
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"unposted");
    if (C.Close) {
      D->Cancel();
      D->Close();
    }
    if (C.ByOwner)
      delete Owner;
    else {
      delete D;
      delete Owner;
    }
    for (const String& R : Reports) ADD_FAILURE() << StringToUtf8(R);
    EXPECT_EQ(Stored(1), u"n1");
    EXPECT_EQ(Stored(100), u"<none>");
  }
}

// ---- The editing steps ------------------------------------------------------------------------

// A dataset that was searching goes back to its criteria when the insert started there is
// cancelled, and when its rows are closed.
TEST_F(TransactionWritesDbTest, ASearchingDatasetReturnsToSearchModeAfterACancelledInsertOrAClose) {
  TDA_BDataset* D = NewDataset(false);
  D->Prepare();
  D->Search();
  ASSERT_EQ(D->State(), dssSearch);
  D->Insert();
  ASSERT_EQ(D->State(), dssInsert);
  D->Cancel();
  EXPECT_EQ(D->State(), dssSearch);
  D->Post();  // the criteria (none) open the rows
  ASSERT_EQ(D->State(), dssBrowse);
  D->Close();
  EXPECT_EQ(D->State(), dssSearch);
  // Prevented from searching, it rests prepared.
  D->Cancel();
  D->Open();
  D->SetPreventSearching(true);
  D->Close();
  EXPECT_EQ(D->State(), dssPrepared);
  delete D;
}

TEST_F(TransactionWritesDbTest, IsSearchNotPostingFollowsTheMasterSearch) {
  TDA_BDataset* M = NewDataset(false);
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  auto* D = new TDA_BDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT ID, TXW_ID, NOTE FROM TXJ");
  D->MasterLinks()->SetText(u"TXW_ID=ID");
  D->SetMasterSource(Src);
  M->Open();
  D->Prepare();
  EXPECT_FALSE(IsSearchNotPosting(D)) << "not searching";
  D->Search();
  ASSERT_EQ(D->State(), dssSearch);
  EXPECT_TRUE(IsSearchNotPosting(D)) << "the master search is off";
  D->SetMasterSearch(true);
  EXPECT_FALSE(IsSearchNotPosting(D)) << "its master does not search";
  M->Search();
  EXPECT_TRUE(IsSearchNotPosting(D));
  EXPECT_FALSE(IsSearchNotPosting(nullptr));
  D->Cancel();
  M->Cancel();
  delete D;
  delete Src;
  delete M;
}

// A bare key name in a join is qualified by the SELECT item that names it, so the key SELECT
// of the buffered dataset is not ambiguous.
TEST_F(TransactionWritesDbTest, ABareKeyNameIsQualifiedByItsSelectItem) {
  auto* D = new TDA_BDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT J.ID, J.NOTE, W.NAME FROM TXJ J JOIN TXW W ON W.ID = J.TXW_ID ORDER BY J.ID");
  D->Prepare();
  for (auto [Name, Found, Result] : std::vector<std::tuple<String, bool, String>>{
           {u"NOTE", true, u"J.NOTE"}, {u"name", true, u"W.name"}, {u"MISSING", false, u"MISSING"}}) {
    SCOPED_TRACE(StringToUtf8(Name));
    String N = Name;
    EXPECT_EQ(D->GetUnambiguousReference(N), Found);
    EXPECT_EQ(N, Result);
  }
  D->Unprepare();
  D->KeyLinks()->SetText(u"ID");
  D->Open();
  Integer Seen = 0;
  for (D->First(); !D->Eof(); D->Next()) ++Seen;
  EXPECT_EQ(Seen, 2);
  D->Last();
  EXPECT_EQ(D->FieldByName(u"NOTE")->GetAsString(), u"j20");
  delete D;
}

// Written or designed, the dataset answers its own read-only setting, not its transaction's.
TEST_F(TransactionWritesDbTest, WhileDesignedReadOnlyIsTheDatasetsOwnSetting) {
  TDA_BDataset* D = NewDataset(false);
  Tr->SetReadOnly(true);
  EXPECT_TRUE(D->GetReadOnly());
  D->SetDesigning(true);
  EXPECT_FALSE(D->GetReadOnly());
  D->SetReadOnly(true);
  EXPECT_TRUE(D->GetReadOnly());
  D->SetDesigning(false);
  D->SetReadOnly(false);
  Tr->SetReadOnly(false);
  delete D;
}

// A connection on its way out does not post a row nobody changed, even when asked to post it
// (here by a handler of the disconnect): the edit is cancelled, no BeforePost, no write. A
// changed row is posted.
TEST_F(TransactionWritesDbTest, AnUnchangedRowIsNotPostedWhileTheConnectionGoes) {
  for (bool Changed : {false, true}) {
    SCOPED_TRACE(Changed ? "changed" : "unchanged");
    TDA_Transaction* T = nullptr;
    TDA_Database* Cn = Connect(T);
    TDA_BDataset* D = NewDataset(false, T, Cn);
    Integer BeforePost = 0;
    D->SetBeforePost([&](TDA_Dataset*) { ++BeforePost; });
    D->Open();
    ASSERT_TRUE(GoTo(D, 2));
    D->Edit();
    if (Changed) D->FieldByName(u"NAME")->SetAsString(u"posted");
    Cn->SetBeforeDisconnect([&](TObject*) { D->Post(); });
    Cn->Disconnect();
    EXPECT_EQ(BeforePost, Changed ? 1 : 0);
    EXPECT_NE(D->State(), dssEdit);
    delete D;
  }
}

// After a post, a key dataset showing a row of the same table reads that row again.
TEST_F(TransactionWritesDbTest, APostRefreshesTheKeyDatasetsRowOfTheSameTable) {
  auto* K = new TDA_Query(Session);
  K->SetConnection(Db);
  K->SetTransaction(Tr);
  K->SetSQLText(u"SELECT ID, NAME FROM TXW WHERE ID = 2");
  auto* KS = new TDA_DataSource(Session);
  KS->SetDataset(K);
  K->Open();
  ASSERT_EQ(K->FieldByName(u"NAME")->GetAsString(), u"n2");
  TDA_BDataset* D = NewDataset(false);
  D->KeyLinks()->SetText(u"TXW.ID=ID");  // the key dataset's ID names this dataset's row
  D->Open();
  D->SetKeySource(KS);
  ASSERT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 2);
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"posted");
  D->Post();
  EXPECT_EQ(K->State(), dssBrowse);
  EXPECT_EQ(K->FieldByName(u"NAME")->GetAsString(), u"posted");
  D->SetKeySource(nullptr);
  delete D;
  delete KS;
  delete K;
}

// ---- Posting through the row buffer ----------------------------------------------------------

// With cached updates a deleted row inserted in the cache leaves the buffer and nothing waits;
// a changed ORDER BY column marks the posted row as out of order.
TEST_F(TransactionWritesDbTest, ACachedDeleteOfACachedInsertLeavesNothingPending) {
  TDA_BDataset* D = NewDataset();
  D->Open();
  D->FetchAll();
  const Integer Before = D->GetBufferRowCount();
  Add(D, 100, u"new");
  EXPECT_EQ(D->GetBufferRowCount(), Before + 1);
  Remove(D, 100);
  EXPECT_EQ(Counts(D), (TCounts{}));
  EXPECT_FALSE(D->GetUpdatesPending());
  EXPECT_EQ(D->GetBufferRowCount(), Before);
  EXPECT_FALSE(GoTo(D, 100));
  D->ApplyUpdates();
  EXPECT_EQ(Stored(100), u"<none>");
  delete D;
}

TEST_F(TransactionWritesDbTest, ChangingAnOrderByColumnMarksThePostedRowUnsorted) {
  for (bool Cached : {false, true}) {
    SCOPED_TRACE(Cached ? "cached" : "posted to the server");
    TDA_BDataset* D = NewDataset(Cached);
    D->SetSQLText(u"SELECT ID, NAME FROM TXW ORDER BY NAME, ID");
    D->Open();
    ASSERT_TRUE(GoTo(D, 3));
    EXPECT_FALSE(HasRF(D->RowFlags(), rfUnsorted));
    Change(D, 3, u"a first");
    EXPECT_TRUE(HasRF(D->RowFlags(), rfUnsorted));
    ASSERT_TRUE(GoTo(D, 4));
    D->Edit();
    D->FieldByName(u"ID")->SetAsInteger(44);  // the second ORDER BY column
    D->Post();
    EXPECT_TRUE(HasRF(D->RowFlags(), rfUnsorted));
    if (Cached) D->CancelUpdates();
    delete D;
    Tr->Rollback();
  }
}

// ---- The update SQL's statements ------------------------------------------------------------

// The application's text runs under a comment naming it; what ran last for a kind is that text,
// and a retry of it for a NULL key follows under its own heading; a kind that never ran has
// nothing to show.
TEST_F(TransactionWritesDbTest, LastExecutedSqlShowsTheCustomHeaderAndTheRetriedText) {
  auto* D = new TDA_BDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT A, B FROM TXN");
  D->KeyLinks()->SetText(u"TXN.A");
  D->SetRequestLive(true);
  D->GetEditSQL()->SetText(u"UPDATE TXN SET B = :B WHERE A = :OLD_A");
  D->Open();
  EXPECT_EQ(D->UpdateSQL()->LastExecutedSQL(ukiModify), u"");
  D->Edit();
  D->FieldByName(u"B")->SetAsString(u"y");
  D->Post();
  const String Last = D->UpdateSQL()->LastExecutedSQL(ukiModify);
  const String Custom = u"/* ZOZ Custom EditSQL */\r\nUPDATE TXN SET B = :B WHERE A = :OLD_A;";
  EXPECT_EQ(Last.substr(0, Custom.size()), Custom) << StringToUtf8(Last);
  const auto Immediate = Last.find(u"\r\n/* Execute Immediate */\r\n/* ZOZ System EditSQL");
  EXPECT_EQ(Immediate, Custom.size()) << StringToUtf8(Last);
  EXPECT_NE(Last.find(u"IS NULL"), String::npos) << StringToUtf8(Last);
  EXPECT_EQ(Last.back(), u';');
  EXPECT_EQ(D->UpdateSQL()->LastExecutedSQL(ukiDelete), u"");
  delete D;
}

// Values the server set in place of the given ones reach the row, are kept as conflicts of the
// row's node (the value given, the value returned) and packed into the node; a value returned
// as given records nothing.
TEST_F(TransactionWritesDbTest, ReturnedValuesThatDifferAreKeptAsConflictsOfTheRow) {
  auto* D = new TDA_BDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT ID, NAME FROM TXU ORDER BY ID");
  D->KeyLinks()->SetText(u"TXU.ID");
  D->SetRequestLive(true);
  D->GetInsertSQL()->SetText(
      u"INSERT INTO TXU (ID, NAME) VALUES (:ID, :NAME) RETURNING ID, NAME");
  D->GetEditSQL()->SetText(
      u"UPDATE TXU SET NAME = :NAME WHERE ID = :OLD_ID RETURNING ID, NAME");
  D->Open();
  auto Conflict = [&](const String& Column) -> TDA_ConflictNode* {
    TDA_Node* N = D->Fields()->RowNode();
    const Integer No = D->Fields()->IndexOfColumn(D->FieldByName(Column));
    if (!N || !N->Ext() || No < 0 ||
        static_cast<std::size_t>(No) >= N->Ext()->ConflictHead.size())
      return nullptr;
    for (TDA_ConflictNode* C = N->Ext()->ConflictHead[static_cast<std::size_t>(No)]; C;
         C = C->Next)
      if (C->ConflictType == cntReturnedValue) return C;
    return nullptr;
  };
  Add(D, 1, u"lower");
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"LOWER");
  TDA_ConflictNode* C = Conflict(u"NAME");
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->ConflictStatus, cnsApplied);
  EXPECT_EQ(Conflict(u"ID"), nullptr) << "returned as given";
  // The node holds the returned value: read from it again, the row shows it.
  ASSERT_TRUE(GoTo(D, 2));
  ASSERT_TRUE(GoTo(D, 1));
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"LOWER");
  // An edit whose value comes back as given records no conflict; one the server changes does.
  ASSERT_TRUE(GoTo(D, 2));
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"KEPT");
  D->Post();
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"KEPT");
  EXPECT_EQ(Conflict(u"NAME"), nullptr);
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"changed");
  D->Post();
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"CHANGED");
  EXPECT_NE(Conflict(u"NAME"), nullptr);
  delete D;
}

// The two values of a returned-value conflict of a write with RETURNING: the server's value as the
// conflicting one, the value given (which it replaced) as the replaced one.
TEST_F(TransactionWritesDbTest, AReturnedValueConflictKeepsTheServersValueAsTheConflictingOne) {
  auto* D = new TDA_BDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT ID, NAME FROM TXU ORDER BY ID");
  D->KeyLinks()->SetText(u"TXU.ID");
  D->SetRequestLive(true);
  D->GetInsertSQL()->SetText(
      u"INSERT INTO TXU (ID, NAME) VALUES (:ID, :NAME) RETURNING ID, NAME");
  D->Open();
  Add(D, 1, u"lower");
  TDA_Node* N = D->Fields()->RowNode();
  const Integer No = D->Fields()->IndexOfColumn(D->FieldByName(u"NAME"));
  ASSERT_TRUE(N && N->Ext() && No >= 0 &&
              static_cast<std::size_t>(No) < N->Ext()->ConflictHead.size());
  TDA_ConflictNode* C = N->Ext()->ConflictHead[static_cast<std::size_t>(No)];
  while (C && C->ConflictType != cntReturnedValue) C = C->Next;
  ASSERT_NE(C, nullptr);
  const auto Packed = [](const Byte* B, Integer Len) {
    return Len < 4 ? std::string("<null>") : std::string(reinterpret_cast<const char*>(B) + 4,
                                                         static_cast<std::size_t>(Len - 4));
  };
  EXPECT_EQ(Packed(C->ConflictDataBuf, C->ConflictDataLen), "LOWER");
  EXPECT_EQ(Packed(C->ReplacedDataBuf, C->ReplacedDataLen), "lower");
  delete D;
}

// A generated write with nothing to write names its kind: the statement prepared once fails to
// generate, the one built for the row is unable to.
TEST_F(TransactionWritesDbTest, AGeneratedWriteWithNothingToWriteNamesItsKind) {
  struct TCase {
    TDA_UpdateMode Mode;
    String Message;
  };
  for (const TCase& C : {TCase{umAllWhereKey, u"Failed to generate insert statement"},
                         TCase{umModWhereKey, u"Unable to generate insert statement"}}) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT NAME FROM TXW");  // the key comes from the server's row key
    D->SetRequestLive(true);
    D->FieldsList(flkReadOnly)->SetText(u"NAME=T");
    D->SetUpdateModeInsert(C.Mode);
    D->Open();
    D->Append();
    EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), C.Message);
    D->Cancel();
    delete D;
  }
}
