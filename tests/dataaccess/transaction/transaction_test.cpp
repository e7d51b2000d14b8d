// Transactions against a stand-in server: the parameter block bytes and existence blocks, the
// state machine and its guards, the end operations and their events, the mends (a failed
// auto-commit on close and a failed rollback are raised, a link leaving during an event walk does
// not make the next one miss it), timeouts with a manual clock, and commit actions, post-all,
// cached updates and the record-change cache over stub datasets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ComponentStreams.h"
#include "DA_Database.h"
#include "DA_TranComponent.h"
#include "ExceptionText.h"
#include "columns_testutil.h"
#include "session_handler_testutil.h"
#include "transaction_testutil.h"

using testsupport::MessageOf;

static_assert(sizeof(TDA_TEB) == 24 && offsetof(TDA_TEB, tpb_len) == 8 &&
                  offsetof(TDA_TEB, tpb_ptr) == 16,
              "the existence block has the platform's natural layout");

namespace {

// For the length of a test: what reaches the exception boundary is counted in Boundary, and the
// session's OnEndBusy raises "end refused" once each time Armed is set, as an application that
// refuses a busy period's end would. Both handlers are put back as it goes.
struct TEndBusyRefusal {
  explicit TEndBusyRefusal(TDA_Session* S) : Session(S), Kept(ExceptionBoundaryHandler()) {
    SetExceptionBoundaryHandler([this](TObject*) { ++Boundary; });
    Session->SetOnEndBusy([this](TObject*) {
      if (std::exchange(Armed, false)) throw Exception(u"end refused");
    });
  }
  ~TEndBusyRefusal() {
    Session->SetOnEndBusy(nullptr);
    SetExceptionBoundaryHandler(Kept);
  }
  TEndBusyRefusal(const TEndBusyRefusal&) = delete;
  TEndBusyRefusal& operator=(const TEndBusyRefusal&) = delete;
  TDA_Session* Session;
  TExceptionBoundaryHandler Kept;
  int Boundary = 0;
  bool Armed = false;
};

// The caller heard the error Heard or, where Heard is null, a failure of the server's: an error
// that is not the refused busy period's end.
void ExpectHeard(const String& Message, const char* Heard) {
  if (Heard) {
    EXPECT_EQ(Message, Utf8ToString(Heard));
  } else {
    EXPECT_NE(Message, u"(no exception)");
    EXPECT_NE(Message, u"end refused");
  }
}

class TransactionTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ProgramParams(Cn, u"/data/x.fdb");
    Tr = new TDA_Transaction(Session);
    Tr->SetName(u"Tr");
    Tr->AddConnection(Cn);
    // The attach reads the database's character set in a transaction of its own; the record
    // starts after it.
    Cn->Connect();
    Tran.Calls.clear();
    Tran.Starts.clear();
  }
  TDA_Connection* SecondConnection() {
    auto* C = new TDA_Connection(Session);
    C->SetName(u"Cn2");
    ProgramParams(C, u"/data/y.fdb");
    return C;
  }
  TTranServer Tran;
  TDA_Transaction* Tr = nullptr;
};

// Records the events a transaction link receives.
struct TEventLog {
  std::vector<TDA_TransactionEventType> Events;
  void Attach(TDA_TransactionLink* L) {
    L->SetOnProcessEvent(
        [this](TDA_TransactionLink*, TDA_TransactionEventType E) { Events.push_back(E); });
  }
};

}  // namespace

// ---- Parameter block and start ---------------------------------------------------------------------

TEST_F(TransactionTest, ParameterBlockBytesBySetting) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Transaction*)> Setup;
    std::string FBVersion;
    std::vector<int> Tpb;
  };
  const std::string FB = "LI-V3.0.11.33637 Firebird 3.0";
  const std::vector<Case> Cases = {
      {"defaults", [](TDA_Transaction*) {}, FB, {3, 9, 15, 17, 7}},
      {"dirty read, wait 5 s",
       [](TDA_Transaction* T) {
         T->SetRecVersion(false);
         T->SetLockTimeout(5);
       },
       FB,
       {3, 9, 15, 18, 6, 21, 4, 5, 0, 0, 0}},
      {"wait 5 s, no Firebird version",
       [](TDA_Transaction* T) {
         T->SetRecVersion(false);
         T->SetLockTimeout(5);
       },
       "",
       {3, 9, 15, 18, 6}},
      {"read only", [](TDA_Transaction* T) { T->SetReadOnly(true); }, FB, {3, 8, 15, 17, 7}},
      {"concurrency", [](TDA_Transaction* T) { T->SetIsolation(tiConcurrency); }, FB, {3, 9, 2, 7}},
      {"consistency, wait",
       [](TDA_Transaction* T) {
         T->SetIsolation(tiConsistency);
         T->SetLockWait(true);
       },
       FB,
       {3, 9, 1, 6}},
      {"server auto-commit, no undo",
       [](TDA_Transaction* T) {
         T->SetServerAutoCommit(true);
         T->SetNoAutoUndo(true);
       },
       FB,
       {3, 9, 15, 17, 16, 20, 7}},
      {"timeout 0x01020304",
       [](TDA_Transaction* T) { T->SetLockTimeout(0x01020304); },
       FB,
       {3, 9, 15, 17, 6, 21, 4, 4, 3, 2, 1}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Server.FBVersion = C.FBVersion;
    auto* T = new TDA_Transaction(Session);
    T->AddConnection(Cn);
    C.Setup(T);
    T->SetStarted(true);
    ASSERT_TRUE(T->Started());
    EXPECT_EQ(Tran.LastTpb(), C.Tpb);
    EXPECT_EQ(Tran.Starts.back().Dbs, std::vector<isc_db_handle*>{Cn->pdbHandle()});
    T->Rollback();
    delete T;
    Cn->Disconnect();
  }
  // A database the server reports read-only gets a read block whatever ReadOnly says.
  Tr->SetStarted(true);
  EXPECT_EQ(Tran.LastTpb()[1], 9);
}

TEST_F(TransactionTest, TwoConnectionsGetOneBlockEachAndTheCommonPartIsCustomizedOnce) {
  TDA_Connection* Cn2 = SecondConnection();
  Tr->AddConnection(Cn2);
  Tr->AddConnection(Cn2);  // once only
  EXPECT_EQ(Tr->GetConnectionCount(), 2);
  // Each connection lists the transaction once, so that its disconnect ends the transaction.
  auto Listed = [this](TDA_Connection* C) {
    int N = 0;
    for (Integer i = 0; i < C->TransactionCount(); ++i) N += C->Transaction(i) == Tr;
    return N;
  };
  EXPECT_EQ(Listed(Cn), 1);
  EXPECT_EQ(Listed(Cn2), 1);
  EXPECT_EQ(Tr->DA_Connection1(), Cn2);
  std::vector<TDA_Connection*> Asked;
  Tr->SetOnCustomizeTPB([&](TObject*, TDA_Connection* C, Integer& BufInd, char*& Buffer) {
    Asked.push_back(C);
    if (C == Cn2) {
      *Buffer++ = 99;
      ++BufInd;
    }
  });
  Tr->SetStarted(true);
  ASSERT_TRUE(Tr->Started());
  EXPECT_EQ(Asked, (std::vector<TDA_Connection*>{nullptr, Cn, Cn2}));
  ASSERT_EQ(Tran.Starts.back().Tpbs.size(), 2u);
  EXPECT_EQ(Tran.LastTpb(0), (std::vector<int>{3, 9, 15, 17, 7}));
  EXPECT_EQ(Tran.LastTpb(1), (std::vector<int>{3, 9, 15, 17, 7, 99}));
  EXPECT_EQ(Tran.Starts.back().Dbs,
            (std::vector<isc_db_handle*>{Cn->pdbHandle(), Cn2->pdbHandle()}));
  EXPECT_EQ(Cn->StartedTransactionCount(), 1);
  EXPECT_EQ(Cn2->StartedTransactionCount(), 1);
  Tr->Commit();
  EXPECT_EQ(Cn2->StartedTransactionCount(), 0);
  // A handler that moves the buffer without counting the bytes stops the start.
  Tr->SetOnCustomizeTPB([](TObject*, TDA_Connection*, Integer&, char*& Buffer) { ++Buffer; });
  EXPECT_EQ(MessageOf([&] { Tr->SetStarted(true); }).substr(0, 17), u"Assertion failure");
  EXPECT_FALSE(Tr->Started());
  // Writing DA_Connection: a connection already among the first three is left alone.
  Tr->SetOnCustomizeTPB(nullptr);
  Tr->SetDA_Connection(Cn2);
  EXPECT_EQ(Tr->GetConnectionCount(), 2);
  // A connection that goes away leaves the transaction.
  delete Cn2;
  EXPECT_EQ(Tr->GetConnectionCount(), 1);
}

// A running transaction given another connection, none, or one more (by its connection
// properties, or by a stored form's reference set once its module arrives): it ends first on
// the connections it ran on, as a link given another connection ends it, and then holds the
// connections asked for.
TEST_F(TransactionTest, ARunningTransactionGivenOtherConnectionsEndsFirst) {
  struct TCase {
    const char* What;
    void (*Change)(TDA_Transaction*, TDA_Connection*);
    bool KeepsFirst, HasSecond;
  } Cases[] = {
      {"another one in its place", [](TDA_Transaction* T, TDA_Connection* C) { T->SetDA_Connection(C); },
       false, true},
      {"none in its place", [](TDA_Transaction* T, TDA_Connection*) { T->SetDA_Connection(nullptr); },
       false, false},
      {"a second one", [](TDA_Transaction* T, TDA_Connection* C) { T->SetDA_Connection1(C); }, true,
       true},
      {"one more added", [](TDA_Transaction* T, TDA_Connection* C) { T->AddConnection(C); }, true,
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Connection* Cn2 = SecondConnection();
    Tr->SetStarted(true);
    ASSERT_TRUE(Tr->Started());
    ASSERT_EQ(Cn->StartedTransactionCount(), 1);
    EXPECT_NO_THROW(C.Change(Tr, Cn2));
    EXPECT_FALSE(Tr->Started());
    EXPECT_EQ(Cn->StartedTransactionCount(), 0);
    EXPECT_EQ(Tr->GetConnectionIndex(Cn) >= 0, C.KeepsFirst);
    EXPECT_EQ(Tr->GetConnectionIndex(Cn2) >= 0, C.HasSecond);
    delete Cn2;
    if (Tr->GetConnectionIndex(Cn) < 0) Tr->AddConnection(Cn);
    ASSERT_EQ(Tr->GetConnectionCount(), 1);
  }
}

// A component whose unlinking fails while it is destroyed: the failure is reported, and the
// link, destroyed after the component's own part, never calls the component again.
TEST_F(TransactionTest, AComponentWhoseUnlinkFailsInItsDestructorIsNotCalledBackByItsLink) {
  const Integer Links = Cn->ConnectionLinkCount();
  auto* C = new TDA_ConComponent(nullptr);
  C->SetConnection(Cn);
  int Calls = 0;
  C->SetOnProcessConnectionEvent([&Calls](TDA_ConnectionLink*, TDA_ConnectionEventType E) {
    if (E != cetBeforeAssignment) return;
    ++Calls;
    throw Exception(u"unlink refused");
  });
  delete C;
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Cn->ConnectionLinkCount(), Links);
}

TEST_F(TransactionTest, AnOverrunNamesTheNeededLengthAndWritesNothingBeyondTheArea) {
  Tr->SetTPBLength(8);
  Tr->SetLockTimeout(5);
  EXPECT_EQ(MessageOf([&] { Tr->SetStarted(true); }),
            u"TPB buffer overrun: Increase TPBLength setting to at least 11.");
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Tran.Count("start"), 0);
  Tr->SetTPBLength(11);
  Tr->SetStarted(true);
  EXPECT_EQ(Tran.LastTpb().size(), 11u);
}

TEST_F(TransactionTest, StartFindsTheSessionsOnlyConnectionOrRefuses) {
  auto* Lone = new TDA_Transaction(Session);
  Lone->SetStarted(true);
  EXPECT_EQ(Lone->GetDA_Connection(), Cn);
  Lone->Rollback();
  delete Lone;
  SecondConnection();
  auto* None = new TDA_Transaction(Session);
  EXPECT_EQ(MessageOf([&] { None->SetStarted(true); }), u"Transaction has no connections");
  delete None;
}

// ---- State machine -----------------------------------------------------------------------------------

TEST_F(TransactionTest, SettingsCannotChangeWhenStarted) {
  Tr->TimeoutProps()->SetAllowCheckOAT(60000);  // no quiet commit makes room
  Tr->SetStarted(true);
  struct Case {
    std::function<void()> Change;
    const Char* Message;
  };
  const std::vector<Case> Cases = {
      {[&] { Tr->SetReadOnly(true); }, u"Cannot change ReadOnly when started"},
      {[&] { Tr->SetIsolation(tiConcurrency); }, u"Cannot change Isolation when started"},
      {[&] { Tr->SetRecVersion(false); }, u"Cannot change RecVersion when started"},
      {[&] { Tr->SetLockWait(true); }, u"Cannot change LockWait when started"},
      {[&] { Tr->SetLockTimeout(3); }, u"Cannot change LockWait when started"},
      {[&] { Tr->SetNoAutoUndo(true); }, u"Transaction has already been started"},
      {[&] { Tr->SetReadOnly(false); }, u"(no exception)"},  // unchanged values pass
  };
  for (const Case& C : Cases) EXPECT_EQ(MessageOf(C.Change), C.Message);
  // The lock settings move together.
  Tr->Rollback();
  Tr->SetLockTimeout(4);
  EXPECT_TRUE(Tr->LockWait());
  Tr->SetLockWait(false);
  EXPECT_EQ(Tr->LockTimeout(), 0);
}

TEST_F(TransactionTest, TheTypicalPathThroughTheStates) {
  TDA_TransactionLink Link(nullptr);
  TEventLog Log;
  Log.Attach(&Link);
  Link.SetTransaction(Tr);
  EXPECT_EQ(Tr->TransactionState(), tsNone);
  Tr->SetStarted(true);
  EXPECT_EQ(Tr->TransactionState(), tsInactive);
  Tr->SysAdjustPostPendingCount(1);
  EXPECT_EQ(Tr->TransactionState(), tsActivePending);
  EXPECT_TRUE(Tr->TransactionIsActive());
  Tr->SysAdjustPostPendingCount(-1);
  EXPECT_EQ(Tr->TransactionState(), tsInactive);
  // A request to activate is pending work until the activation comes, and is used up by it.
  Tr->AdjustActivatePendingCount(1);
  EXPECT_EQ(Tr->TransactionState(), tsActivePending);
  Tr->Activate();
  EXPECT_EQ(Tr->TransactionState(), tsActive);
  EXPECT_EQ(Tr->ActivatePendingCount(), 0);
  EXPECT_EQ(Tr->ActivateCount(), std::numeric_limits<Int64>::min() + 1);
  Tr->Commit();
  EXPECT_EQ(Tr->TransactionState(), tsNone);
  EXPECT_FALSE(Tr->Started());
  // Runs of status changes counted as one.
  std::vector<TDA_TransactionEventType> Seen;
  for (auto E : Log.Events)
    if (E != tetOnStatusChanged || Seen.empty() || Seen.back() != tetOnStatusChanged)
      Seen.push_back(E);
  EXPECT_EQ(Seen, (std::vector<TDA_TransactionEventType>{
                      tetBeforeAssignment, tetAfterAssignment, tetOnStatusChanged, tetBeforeStart,
                      tetOnStatusChanged, tetAfterStart, tetOnStatusChanged, tetBeforeEnd,
                      tetBeforeCommit, tetAfterCommit, tetOnStatusChanged, tetAfterEnd,
                      tetOnStatusChanged}));
  Link.SetTransaction(nullptr);
}

TEST_F(TransactionTest, ActivateFromEachState) {
  Tr->SetStarted(true);
  Tr->SetTransactionState(tsLosePointPending);
  EXPECT_EQ(MessageOf([&] { Tr->Activate(); }), u"Invalid transaction state. Cannot activate");
  Tr->SetTransactionState(tsSavePointPending);
  Tr->Activate();
  EXPECT_EQ(Tr->TransactionState(), tsSavePointPending);
  Tr->SetTransactionState(tsInactivePending);
  EXPECT_EQ(MessageOf([&] { Tr->Activate(); }), u"Invalid transaction state. Cannot activate");
  Tr->SetTransactionState(tsInactive);
  // A link that activates again while it is told about the activation is refused.
  TDA_TransactionLink Link(nullptr);
  String Inner;
  Link.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
    if (E == tetOnStatusChanged && Inner.empty()) Inner = MessageOf([&] { Tr->Activate(); });
  });
  Link.SetTransaction(Tr);
  Tr->Activate();
  EXPECT_EQ(Inner, u"Activate has already been called.");
  Link.SetTransaction(nullptr);
  Tr->Rollback();
}

TEST_F(TransactionTest, AutoCommitWorkBecomesSavePointsAndExplicitTransactionsWait) {
  Tr->SetAutoCommit(true);
  Tr->SetStarted(true);
  for (int I = 0; I < 3; ++I) {
    Tr->Activate();
    EXPECT_NE(Tr->TransactionState(), tsActive);
  }
  EXPECT_EQ(Tran.Count("commit_retaining"), 3);
  EXPECT_TRUE(Tr->Started());
  // Without retaining, each activation commits.
  Tr->SetAutoCommitRetains(false);
  Tr->Activate();
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Tran.Count("commit"), 1);
  // An explicit transaction of read-committed isolation starts on first use only.
  Tr->StartTransaction();
  EXPECT_TRUE(Tr->InTransaction());
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(MessageOf([&] { Tr->StartTransaction(); }), u"Transaction has already been started");
  Tr->SetStarted(true);
  Tr->Activate();
  EXPECT_EQ(Tr->TransactionState(), tsActive);  // no auto-commit inside it
  Tr->Commit();
  EXPECT_FALSE(Tr->InTransaction());
  // Concurrency starts at once; server auto-commit refuses explicit transactions.
  Tr->SetIsolation(tiConcurrency);
  Tr->StartTransaction();
  EXPECT_TRUE(Tr->Started());
  Tr->Rollback();
  Tr->SetServerAutoCommit(true);
  EXPECT_EQ(MessageOf([&] { Tr->StartTransaction(); }),
            u"Explicit trans. not allowed with ServerAutoCommit");
}

// ---- End operations and the mends ---------------------------------------------------------------------

TEST_F(TransactionTest, EndOperationsCallTheServerAndFireTheirEvents) {
  std::vector<std::string> Fired;
  Tr->SetBeforeCommitRetaining([&](TObject*) { Fired.push_back("before commit retaining"); });
  Tr->SetAfterSavePoint([&](TObject*) { Fired.push_back("after save point"); });
  Tr->SetAfterLosePoint([&](TObject*) { Fired.push_back("after lose point"); });
  Tr->SetAfterRollback([&](TObject*) { Fired.push_back("after rollback"); });
  Session->FAfterCommit = [&](TObject* S) {
    Fired.push_back(S == Tr ? "session after commit" : "?");
  };
  Tr->TimeoutProps()->SetAllowCheckOAT(60000);
  Tr->SetStarted(true);
  Tr->Activate();
  Tr->CommitRetaining();
  EXPECT_TRUE(Tr->Started());
  EXPECT_EQ(Tr->TransactionState(), tsInactive);
  Tr->SavePoint();
  Tr->LosePoint();
  Tr->RollbackRetaining();
  Tr->Rollback();
  Tr->SetStarted(true);
  Tr->Commit();
  Tr->Commit();  // nothing open: no call
  EXPECT_EQ(Tran.Calls, (std::vector<std::string>{"start", "commit_retaining", "commit_retaining",
                                                  "rollback_retaining", "rollback_retaining",
                                                  "rollback", "start", "commit"}));
  EXPECT_EQ(Fired, (std::vector<std::string>{"before commit retaining", "after save point",
                                             "after lose point", "after rollback",
                                             "session after commit"}));
  Session->FAfterCommit = nullptr;
}

TEST_F(TransactionTest, AFailedAutoCommitOnCloseIsRaisedAndTheTransactionStillEnds) {
  Tr->SetAutoCommit(true);
  Tr->SetAutoCommitRetains(true);
  Tr->SetStarted(true);
  Tr->SysAdjustPostPendingCount(0);
  Tran.CommitFailures = 2;  // the commit and its one retry
  const String Message = MessageOf([&] { Tr->Close(); });
  EXPECT_NE(Message, u"(no exception)");
  EXPECT_EQ(Tran.Count("commit"), 2);
  EXPECT_EQ(Tran.Count("rollback"), 1);
  EXPECT_FALSE(Tr->Started());
  EXPECT_TRUE(Tr->TimeoutProps()->DisableCheckOATFromError());
}

TEST_F(TransactionTest, AFailedRollbackIsRaisedAfterTheTransactionEnded) {
  Tr->SetStarted(true);
  Tr->Activate();
  Tran.RollbackFailures = 1;
  EXPECT_NE(MessageOf([&] { Tr->Rollback(); }), u"(no exception)");
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Tr->TransactionState(), tsNone);
  EXPECT_EQ(Cn->StartedTransactionCount(), 0);
  // After a lost connection the rollback makes no call and ends quietly.
  Tr->SetStarted(true);
  Tr->SetServerConnectionWasLost();
  Tr->Rollback();
  EXPECT_EQ(Tran.Count("rollback"), 1);
  EXPECT_FALSE(Tr->Started());
}

// A refused rollback is the failure the caller hears even when an after-handler raises too:
// the handler's goes to the exception boundary, and the refusal is not kept for a later end.
TEST_F(TransactionTest, ARefusedRollbackIsNotHiddenByAFailingAfterHandler) {
  int Boundary = 0;
  const TExceptionBoundaryHandler Kept = ExceptionBoundaryHandler();
  SetExceptionBoundaryHandler([&](TObject*) { ++Boundary; });
  auto Restore = OnScopeExit([&] { SetExceptionBoundaryHandler(Kept); });
  Tr->SetAfterRollback([](TObject*) { throw Exception(u"handler failed"); });
  Tr->SetStarted(true);
  Tr->Activate();
  Tran.RollbackFailures = 1;
  const String Message = MessageOf([&] { Tr->Rollback(); });
  EXPECT_NE(Message, u"(no exception)");
  EXPECT_NE(Message, u"handler failed");
  EXPECT_EQ(Boundary, 1);
  EXPECT_EQ(Tr->TransactionState(), tsNone);
  EXPECT_FALSE(Tr->Started());
  // Without a refusal the handler's failure is the one heard, and only once.
  Tr->SetStarted(true);
  Tr->Activate();
  EXPECT_EQ(MessageOf([&] { Tr->Rollback(); }), u"handler failed");
  EXPECT_EQ(Boundary, 1);
  Tr->SetAfterRollback(nullptr);
  Tr->SetStarted(true);
  Tr->Activate();
  EXPECT_EQ(MessageOf([&] { Tr->Rollback(); }), u"(no exception)");
}

// An activation whose auto-commit went through is used up even when a user's after-handler of
// that commit raises: the failure reaches the caller and no pending work is left behind. A
// commit the server refused leaves the work pending.
TEST_F(TransactionTest, AnAutoCommitWhoseAfterHandlerRaisesLeavesNoPendingWork) {
  struct Case {
    const char* Name;
    bool Retains;
    int CommitFailures;
    bool Used;  // the activation counts and its pending work is gone
  };
  const Case Cases[] = {
      {"by commit", false, 0, true},
      {"by save point", true, 0, true},
      {"commit refused", false, 2, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Tr->SetAutoCommit(true);
    Tr->SetAutoCommitRetains(C.Retains);
    Tr->SetAfterCommit([](TObject*) { throw Exception(u"handler failed"); });
    Tr->SetAfterSavePoint([](TObject*) { throw Exception(u"handler failed"); });
    Tr->SetStarted(true);
    Tr->AdjustActivatePendingCount(1);
    const Int64 Sequence = Tr->ActivateSequence();
    Tran.CommitFailures = C.CommitFailures;
    const String Message = MessageOf([&] { Tr->Activate(); });
    if (C.Used)
      EXPECT_EQ(Message, u"handler failed");
    else
      EXPECT_NE(Message, u"(no exception)");
    EXPECT_EQ(Tr->ActivatePendingCount(), C.Used ? 0 : 1);
    EXPECT_EQ(Tr->TransactionIsActive(), !C.Used);
    EXPECT_EQ(Tr->ActivateSequence() != Sequence, C.Used);
    EXPECT_EQ(Tr->Started(), C.Retains || !C.Used);
    Tr->SetAfterCommit(nullptr);
    Tr->SetAfterSavePoint(nullptr);
    Tr->SetAutoCommit(false);
    if (Tr->ActivatePendingCount() > 0) Tr->AdjustActivatePendingCount(-1);
    Tr->Rollback();
    EXPECT_FALSE(Tr->Started());
  }
}

// An auto-commit by save point runs in a busy period of the session: an OnEndBusy that raises
// as it ends reaches the caller of the activation, which is used up all the same (the server
// holds the work). By commit, the activation runs no busy period of its own; a commit the
// server refused leaves the work pending and its error is the one heard.
TEST_F(TransactionTest, AnAutoCommitWhoseBusyEndRaisesIsUsedUp) {
  TEndBusyRefusal Refusal(Session);
  int& Boundary = Refusal.Boundary;
  bool& Armed = Refusal.Armed;
  struct Case {
    const char* Name;
    bool Retains;
    int CommitFailures;
    const char* Heard;  // nullptr: the server's refusal
    bool Used;
    int Boundary;
  };
  const Case Cases[] = {
      {"by save point", true, 0, "end refused", true, 0},
      {"by commit", false, 0, "(no exception)", true, 0},
      {"commit refused", false, 2, nullptr, false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Tr->SetAutoCommit(true);
    Tr->SetAutoCommitRetains(C.Retains);
    Tr->SetStarted(true);
    Tr->AdjustActivatePendingCount(1);
    const Int64 Sequence = Tr->ActivateSequence();
    Tran.CommitFailures = C.CommitFailures;
    Boundary = 0;
    Armed = true;
    const String Message = MessageOf([&] { Tr->Activate(); });
    Tran.CommitFailures = 0;
    ExpectHeard(Message, C.Heard);
    EXPECT_EQ(Boundary, C.Boundary);
    EXPECT_EQ(Tr->ActivatePendingCount(), C.Used ? 0 : 1);
    EXPECT_EQ(Tr->ActivateSequence() != Sequence, C.Used);
    EXPECT_EQ(Tr->BusyLevel(), 0);
    EXPECT_EQ(Session->BusyLevel(), 0);
    Armed = false;
    Tr->SetAutoCommit(false);
    if (Tr->ActivatePendingCount() > 0) Tr->AdjustActivatePendingCount(-1);
    Tr->Rollback();
  }
}

// The end operations run in a busy period of the session, whose OnEndBusy may raise: its error
// reaches the caller as an after-handler's does, once the end went through; after a refused end
// the refusal is the error heard and the handler's goes to the exception boundary. Nothing is
// left busy.
TEST_F(TransactionTest, AnEndBusyErrorOfAnEndOperationReachesTheCaller) {
  TEndBusyRefusal Refusal(Session);
  int& Boundary = Refusal.Boundary;
  bool& Armed = Refusal.Armed;
  struct Case {
    const char* Name;
    std::function<void()> End;
    const char* Call;  // the server call the end makes
    bool Refused;      // the server refuses it
    bool StartedAfter;
  };
  const std::vector<Case> Cases = {
      {"Commit", [&] { Tr->Commit(); }, "commit", false, false},
      {"Rollback", [&] { Tr->Rollback(); }, "rollback", false, false},
      {"CommitRetaining", [&] { Tr->CommitRetaining(); }, "commit_retaining", false, true},
      {"SavePoint", [&] { Tr->SavePoint(); }, "commit_retaining", false, true},
      {"RollbackRetaining", [&] { Tr->RollbackRetaining(); }, "rollback_retaining", false, true},
      {"LosePoint", [&] { Tr->LosePoint(); }, "rollback_retaining", false, true},
      {"Close", [&] { Tr->Close(); }, "rollback", false, false},
      {"refused Rollback", [&] { Tr->Rollback(); }, "rollback", true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Tr->SetStarted(true);
    Tr->Activate();
    Tran.Calls.clear();
    Boundary = 0;
    Tran.RollbackFailures = C.Refused ? 1 : 0;
    Armed = true;
    const String Message = MessageOf(C.End);
    EXPECT_FALSE(Armed);
    if (C.Refused) {
      EXPECT_NE(Message, u"(no exception)");
      EXPECT_NE(Message, u"end refused");
      EXPECT_EQ(Boundary, 1);
    } else {
      EXPECT_EQ(Message, u"end refused");
      EXPECT_EQ(Boundary, 0);
    }
    EXPECT_EQ(Tran.Count(C.Call), 1);
    EXPECT_EQ(Tr->Started(), C.StartedAfter);
    EXPECT_EQ(Tr->BusyLevel(), 0);
    EXPECT_EQ(Session->BusyLevel(), 0);
    if (Tr->Started()) Tr->Rollback();
  }
}

// A connection freed with two transactions running closes both, also when the session's
// end-of-busy handler raises as the first one's close ends: no transaction is left started
// on a connection that is gone.
TEST_F(TransactionTest, AConnectionFreedWhileAnEndBusyHandlerRaisesClosesEveryTransaction) {
  auto* Tr2 = new TDA_Transaction(Session);
  Tr2->AddConnection(Cn);
  Tr->SetStarted(true);
  Tr2->SetStarted(true);
  Tran.Calls.clear();
  int Raised = 0;
  Session->SetOnEndBusy([&](TObject*) {
    ++Raised;
    throw Exception(u"end refused");
  });
  delete Cn;
  Cn = nullptr;
  Session->SetOnEndBusy(nullptr);
  EXPECT_GE(Raised, 1);
  EXPECT_FALSE(Tr->Started());
  EXPECT_FALSE(Tr2->Started());
  EXPECT_EQ(Tran.Count("commit") + Tran.Count("rollback"), 2);
}

TEST_F(TransactionTest, ALinkLeavingDuringAnEventWalkDoesNotMakeTheNextMissIt) {
  TDA_TransactionLink A(nullptr), B(nullptr), C(nullptr);
  std::vector<std::string> Seen;
  A.SetOnProcessEvent([&](TDA_TransactionLink* L, TDA_TransactionEventType E) {
    if (E != tetOnStatusChanged) return;
    Seen.push_back("A");
    L->SetTransaction(nullptr);
  });
  B.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
    if (E == tetOnStatusChanged) Seen.push_back("B");
  });
  C.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
    if (E == tetOnStatusChanged) Seen.push_back("C");
  });
  A.SetTransaction(Tr);
  B.SetTransaction(Tr);
  C.SetTransaction(Tr);
  Tr->UpdateStatus();
  EXPECT_EQ(Seen, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Tr->_TransactionLinkCount(), 2);
  // Assignment events carry the new transaction while the old one still holds the link.
  TDA_Transaction* Announced = nullptr;
  B.SetOnProcessEvent([&](TDA_TransactionLink* L, TDA_TransactionEventType E) {
    if (E == tetBeforeAssignment) Announced = L->NewTransaction();
  });
  auto* Other = new TDA_Transaction(Session);
  B.SetTransaction(Other);
  EXPECT_EQ(Announced, Other);
  delete Other;  // its links let go of it
  EXPECT_EQ(B.DA_Transaction(), nullptr);
}

// ---- Timeouts ----------------------------------------------------------------------------------------

class TransactionTimeoutTest : public TransactionTest {
protected:
  TRecordingHandler Handler;
  TManualClock Clock;
};

TEST_F(TransactionTimeoutTest, AnIdleReadCommittedTransactionIsCommittedQuietlyAfter120Units) {
  Tr->SetStarted(true);
  bool Done = true, Waiting = false, Aborted = false;
  Clock.Advance(117000);  // 120 units are 117.29 s
  Tr->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_TRUE(Tr->Started());
  EXPECT_TRUE(Waiting);
  Clock.Advance(300);
  Session->BeginBusy(false);
  Waiting = false;
  Tr->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_TRUE(Tr->Started());  // a busy session is left alone
  Session->EndBusy();
  Waiting = false;
  Tr->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_FALSE(Tr->Started());
  EXPECT_FALSE(Waiting);
  EXPECT_EQ(Tran.Count("commit"), 1);
  EXPECT_EQ(Tr->TransactionState(), tsInactive);  // no end events, no commit actions
  // Open cursors, row locks or pending activations keep it open.
  Tr->SetStarted(true);
  Tr->AdjustOpenCursors(1);
  Clock.Advance(200000);
  Tr->CheckOAT();
  EXPECT_TRUE(Tr->Started());
  Tr->AdjustOpenCursors(-1);
  Tr->AdjustPessimisticLockCount(1);
  Tr->CheckOAT();
  EXPECT_TRUE(Tr->Started());
  Tr->AdjustPessimisticLockCount(-1);
  // A changed isolation first commits quietly, so the change is accepted.
  EXPECT_EQ(MessageOf([&] { Tr->SetIsolation(tiConcurrency); }), u"(no exception)");
  EXPECT_FALSE(Tr->Started());
}

TEST_F(TransactionTimeoutTest, WithLimitZeroRetainingEndsBecomeFullEnds) {
  Tr->TimeoutProps()->SetAllowCheckOAT(0);
  Tr->SetStarted(true);
  Tr->Activate();
  Clock.Advance(1);
  Tr->CommitRetaining();
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Tran.Calls.back(), "commit");
  // Inside an explicit transaction a save point stays a save point.
  Tr->StartTransaction();
  Tr->SetStarted(true);
  Clock.Advance(1);
  Tr->SavePoint();
  EXPECT_TRUE(Tr->Started());
  EXPECT_EQ(Tran.Calls.back(), "commit_retaining");
  Tr->RollbackRetaining();  // the retaining form ends in full past the limit
  EXPECT_EQ(Tran.Calls.back(), "rollback");
  EXPECT_FALSE(Tr->Started());
  // An open cursor keeps the retaining form.
  Tr->SetStarted(true);
  Tr->AdjustOpenCursors(1);
  Clock.Advance(1);
  Tr->CommitRetaining();
  EXPECT_TRUE(Tr->Started());
  Tr->AdjustOpenCursors(-1);
}

TEST_F(TransactionTimeoutTest, AttemptsPromptsAndForcedClose) {
  TDA_TimeoutProps& P = *Tr->TimeoutProps();
  P.SetAllowCheckOAT(10);
  Tr->SetStarted(true);
  EXPECT_EQ(P.NextAttempt(), 1200);  // every start resets it
  // An attempt with nothing to fetch commits; its next time saturates.
  P.SetNextAttempt(65533);
  Tr->AdjustOpenCursors(1);  // no quiet commit
  Clock.Advance(86400000);   // a day
  bool Done = true, Waiting = false, Aborted = false;
  Tr->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_EQ(P.NextAttempt(), 65535);
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Tran.Calls.back(), "commit");
  // Prompts come at their times; the forced close ends the transaction.
  P.SetAttempt(0);
  P.SetPromptUser(20);
  int Prompts = 0;
  Tr->SetOnTimeoutPromptUser([&](TObject*) { ++Prompts; });
  Tr->SetStarted(true);
  EXPECT_EQ(P.NextPromptUser(), 20);
  Clock.Advance(86400000);
  Tr->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_EQ(Prompts, 1);
  EXPECT_EQ(P.NextPromptUser(), 80);
  EXPECT_TRUE(Tr->Started());
  P.SetForceClosed(30);
  Tr->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_EQ(Prompts, 2);
  EXPECT_FALSE(Tr->Started());  // closed: rolled back, it is not auto-commit
  EXPECT_EQ(Tran.Calls.back(), "rollback");
  Tr->AdjustOpenCursors(-1);
  // Copying the settings keeps everything but the error flag.
  TDA_TimeoutProps Copy(nullptr);
  P.SetDisableCheckOATFromError(true);
  Copy.Assign(&P);
  EXPECT_EQ(Copy.PromptUser(), 20u);
  EXPECT_EQ(Copy.ForceClosed(), 30u);
  EXPECT_FALSE(Copy.DisableCheckOATFromError());
}

TEST_F(TransactionTimeoutTest, AnAttemptFetchesAheadThenCommitsKeepingTheDatasets) {
  auto* D = new TStubDataset(Session, u"Q");
  D->SetConnection(Cn);
  D->SetTransaction(Tr);
  D->Attach();
  Tr->SetStarted(true);
  D->OpenIn = Tr;
  Tr->AdjustOpenCursors(1);
  D->RowsOnFetch = 10;
  bool Done = true;
  Clock.Advance(200000);
  Tr->SysTimeOutAttempt(Done);
  EXPECT_TRUE(Tr->Started());  // rows came: try again later
  EXPECT_FALSE(Done);
  // With nothing more, and a refresh that keeps the row, the attempt commits; the cursor is
  // killed and the keys reloaded with the current row.
  Done = true;
  D->Log.clear();
  Tr->SysTimeOutAttempt(Done);
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(D->Log, (std::vector<std::string>{"fetch", "kill", "refreshkeys(row7)", "clear"}));
  // raOpen without key links is never committed by an attempt.
  Tr->SetStarted(true);
  D->OpenIn = Tr;
  D->RefreshAct = raOpen;
  D->KeyLinks = false;
  Clock.Advance(200000);
  Tr->SysTimeOutAttempt(Done);
  EXPECT_TRUE(Tr->Started());
  D->OpenIn = nullptr;
  Tr->AdjustOpenCursors(-1);
  delete D;
}

TEST_F(TransactionTimeoutTest, PauseEndsTheServerTransactionAndResumeFinishesIt) {
  auto* D = new TStubDataset(Session, u"Q");
  D->SetConnection(Cn);
  D->SetTransaction(Tr);
  D->Attach();
  Tr->TimeoutProps()->SetAllowCheckOAT(60000);
  Tr->SetStarted(true);
  Tr->Activate();
  EXPECT_FALSE(Tr->Pause(true));  // active: cannot pause
  Tr->CommitRetaining();
  ASSERT_TRUE(Tr->Started());
  EXPECT_TRUE(Tr->Pause(true));
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(MessageOf([&] { Tr->SetStarted(true); }), u"Transaction is Paused");
  EXPECT_EQ(MessageOf([&] { Tr->DisablePause(); }), u"Transaction is Paused");
  D->Log.clear();
  EXPECT_TRUE(Tr->Resume(true));
  EXPECT_EQ(D->Log, (std::vector<std::string>{"refresh", "clear"}));
  EXPECT_EQ(Tr->TransactionState(), tsNone);
  delete D;
}

// ---- Datasets --------------------------------------------------------------------------------------

class TransactionDatasetTest : public TransactionTest {
protected:
  TStubDataset* NewDataset(const String& Name, TDA_Transaction* T = nullptr) {
    auto* D = new TStubDataset(Session, Name);
    D->SetConnection(Cn);
    D->SetTransaction(T ? T : Tr);
    D->Attach();
    return D;
  }
  TRecordingHandler Handler;
};

TEST_F(TransactionDatasetTest, CommitActionsByKind) {
  struct Case {
    const char* Name;
    TDA_CommitAction Action;
    bool Open;
    bool Commit;
    std::vector<std::string> Log;
  };
  const std::vector<Case> Cases = {
      {"close, open", caClose, true, true, {"close", "clear"}},
      {"close, rollback", caClose, true, false, {"close", "clear"}},
      {"refresh", caRefresh, true, true, {"kill", "refresh", "clear"}},
      {"refresh keys", caRefreshKeys, true, true, {"kill", "refreshkeys", "clear"}},
      {"invalidate, open", caInvalidateCursor, true, true, {"kill", "refreshkeys(row7)", "clear"}},
      {"invalidate, not open here", caInvalidateCursor, false, true, {}},
      {"fetch all", caFetchAll, true, true, {"fetchall", "clear"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStubDataset* D = NewDataset(u"D");
    D->Action = C.Action;
    Tr->SetStarted(true);
    if (C.Open) D->OpenIn = Tr;
    Tr->Activate();
    C.Commit ? Tr->Commit() : Tr->Rollback();
    EXPECT_EQ(D->Log, C.Log);
    delete D;
  }
  // A rollback kills the cursor of an invalidated dataset with change flags even when it was not
  // open here.
  TStubDataset* D = NewDataset(u"D");
  D->Action = caInvalidateCursor;
  D->ChangeFlags = true;
  D->KilledIn = Tr;
  Tr->SetStarted(true);
  Tr->Rollback();
  EXPECT_EQ(D->Log, (std::vector<std::string>{"kill", "refreshkeys(row7)", "clear"}));
  delete D;
}

TEST_F(TransactionDatasetTest, RefreshKillsEveryCursorAndFailuresAreReportedWithoutStoppingTheEnd) {
  TStubDataset* A = NewDataset(u"A");
  TStubDataset* B = NewDataset(u"B");
  A->Action = caClose;
  B->Action = caInvalidateCursor;
  Tr->SetStarted(true);
  A->OpenIn = B->OpenIn = Tr;
  A->FailOnRefresh = true;
  Tr->Refresh(false);
  EXPECT_EQ(A->Log, (std::vector<std::string>{"kill", "refresh"}));
  EXPECT_EQ(B->Log, (std::vector<std::string>{"kill", "refresh", "clear"}));
  EXPECT_EQ(Handler.Reported, std::vector<String>{u"refresh failed"});
  EXPECT_FALSE(Tr->Started());
  delete A;
  delete B;
}

TEST_F(TransactionDatasetTest, ADatasetThatLeavesDuringTheCommitActionsDoesNotHideTheNext) {
  struct TLeaving : TStubDataset {
    using TStubDataset::TStubDataset;
    void Close() override {
      TStubDataset::Close();
      Detach();
    }
  };
  auto* A = new TLeaving(Session, u"A");
  A->SetConnection(Cn);
  A->SetTransaction(Tr);
  A->Attach();
  TStubDataset* B = NewDataset(u"B");
  Tr->SetStarted(true);
  A->OpenIn = B->OpenIn = Tr;
  Tr->Commit();
  EXPECT_EQ(A->Log, std::vector<std::string>{"close"});
  EXPECT_EQ(B->Log, (std::vector<std::string>{"close", "clear"}));
  // Closing every dataset starts over whenever the list changed under the walk.
  A->Attach();
  A->Log.clear();
  B->Log.clear();
  Tr->CloseDatasets();  // B, then A (which leaves), then from the start again: B
  EXPECT_EQ(A->Log, std::vector<std::string>{"close"});
  EXPECT_EQ(B->Log, (std::vector<std::string>{"close", "close"}));
  delete A;
  delete B;
}

TEST_F(TransactionDatasetTest, PostAllCancelAllAndPendingChanges) {
  TStubDataset* Master = NewDataset(u"Master");
  TStubDataset* Detail = NewDataset(u"Detail");
  Detail->Master = Master;
  Tr->SetStarted(true);
  Master->NeedToPost = Detail->NeedToPost = true;
  Tr->SysAdjustPostPendingCount(2);
  EXPECT_EQ(Tr->TransactionState(), tsActivePending);
  Tr->PostAll();
  EXPECT_EQ(Master->Log, std::vector<std::string>{"post"});
  EXPECT_EQ(Detail->Log, std::vector<std::string>{"post"});
  EXPECT_EQ(Tr->PostPendingCount(), 0);
  // A count nobody clears is a failure.
  Tr->SysAdjustPostPendingCount(1);
  EXPECT_EQ(MessageOf([&] { Tr->PostAll(); }), u"Failed to post all datasets");
  EXPECT_EQ(MessageOf([&] { Tr->CancelAll(); }), u"Failed to cancel all datasets");
  Tr->SysAdjustPostPendingCount(-1);
  // A commit posts what is pending first.
  Detail->NeedToPost = true;
  Tr->SysAdjustPostPendingCount(1);
  Detail->Log.clear();
  Tr->Commit();
  EXPECT_EQ(Detail->Log.front(), "post");
  delete Detail;
  delete Master;
}

TEST_F(TransactionDatasetTest, ApplyUpdatesChecksOwnershipAndRollsBack) {
  TStubDataset* Mine = NewDataset(u"Mine");
  auto* Other = new TDA_Transaction(Session);
  Other->SetName(u"Other");
  Other->AddConnection(Cn);
  TStubDataset* Theirs = NewDataset(u"Theirs", Other);
  Tr->SetIsolation(tiCommitted);
  EXPECT_EQ(MessageOf([&] {
              Tr->ApplyUpdates({Mine, Theirs}, tiConcurrency);
            }),
            u"Cannot update, Theirs is not owned by Tr");
  EXPECT_EQ(Mine->Log,
            (std::vector<std::string>{"apply", "close", "clear"}));  // the rollback's actions
  EXPECT_FALSE(Tr->InTransaction());
  EXPECT_EQ(Tr->Isolation(), tiCommitted);
  EXPECT_EQ(Tran.Count("commit"), 0);
  Mine->Log.clear();
  Tr->ApplyUpdates({});
  EXPECT_EQ(Mine->Log, (std::vector<std::string>{"apply", "clear", "commitupdates"}));
  EXPECT_EQ(Tran.Count("commit"), 0);  // read committed: no server transaction was needed
  EXPECT_FALSE(Tr->InTransaction());
  // An after-commit handler that raises is heard once the updates are saved, and the datasets
  // have let their cached copies go (a second apply would write them again); a refused commit
  // keeps them.
  Tr->SetIsolation(tiConcurrency);
  Tr->SetAfterCommit([](TObject*) { throw Exception(u"handler failed"); });
  Mine->Log.clear();
  EXPECT_EQ(MessageOf([&] { Tr->ApplyUpdates({}); }), u"handler failed");
  EXPECT_EQ(Mine->Log.back(), "commitupdates");
  EXPECT_FALSE(Tr->Started());
  EXPECT_FALSE(Tr->InTransaction());
  Mine->Log.clear();
  Tran.CommitFailures = 2;
  EXPECT_NE(MessageOf([&] { Tr->ApplyUpdates({}); }), u"handler failed");
  EXPECT_EQ(std::count(Mine->Log.begin(), Mine->Log.end(), "commitupdates"), 0);
  Tr->SetAfterCommit(nullptr);
  Tr->SetIsolation(tiCommitted);
  Tr->SetStarted(true);
  Tr->Activate();
  EXPECT_EQ(MessageOf([&] { Tr->ApplyUpdates({}); }), u"Transaction has pending changes");
  Tr->Rollback();
  delete Theirs;
  delete Other;
  delete Mine;
}

// The end steps that walk the datasets run in one busy period of the session, whose OnEndBusy
// may raise once the walk is done: the error reaches the caller with the walk's work kept (the
// updates saved and let go, every dataset posted or cancelled, the cursors refreshed). When the
// walk itself failed, its error is the one heard and the handler's goes to the exception
// boundary. A transaction freed while the handler raises is closed and nothing leaves its
// destructor. No level is left raised.
TEST_F(TransactionDatasetTest, AnEndBusyErrorAfterADatasetWalkReachesTheCallerWithTheWorkKept) {
  TStubDataset* Mine = NewDataset(u"Mine");
  TEndBusyRefusal Refusal(Session);
  int& Boundary = Refusal.Boundary;
  bool& Armed = Refusal.Armed;
  struct Case {
    const char* Name;
    std::function<void()> Prepare;
    std::function<void()> Run;
    const char* Heard;  // the error the caller sees (nullptr: the walk's own)
    int Boundary;
    std::string LastStep;  // the dataset's last step
    bool StartedAfter;
  };
  const std::vector<Case> Cases = {
      {"ApplyUpdates", [&] { Tr->SetIsolation(tiConcurrency); }, [&] { Tr->ApplyUpdates({}); },
       "end refused", 0, "commitupdates", false},
      {"refused ApplyUpdates",
       [&] {
         Tr->SetIsolation(tiConcurrency);
         Tran.CommitFailures = 2;
       },
       [&] { Tr->ApplyUpdates({}); }, nullptr, 1, "clear", false},
      {"PostAll",
       [&] {
         Tr->SetStarted(true);
         Mine->NeedToPost = true;
         Tr->SysAdjustPostPendingCount(1);
       },
       [&] { Tr->PostAll(); }, "end refused", 0, "post", true},
      {"Refresh",
       [&] {
         Tr->SetStarted(true);
         Mine->OpenIn = Tr;
         Mine->Action = caRefresh;
       },
       [&] { Tr->Refresh(true); }, "end refused", 0, "clear", false},
      {"ChangeIsolation",
       [&] {
         Tr->SetStarted(true);
         Tr->Activate();
       },
       [&] { Tr->ChangeIsolation(tiCommitted, true); }, "end refused", 0, "clear", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Mine->Log.clear();
    Mine->OpenIn = nullptr;
    Mine->Action = caClose;
    Boundary = 0;
    C.Prepare();
    Armed = true;
    const String Message = MessageOf(C.Run);
    Tran.CommitFailures = 0;
    EXPECT_FALSE(Armed);
    ExpectHeard(Message, C.Heard);
    EXPECT_EQ(Boundary, C.Boundary);
    ASSERT_FALSE(Mine->Log.empty());
    EXPECT_EQ(Mine->Log.back(), C.LastStep);
    EXPECT_EQ(Tr->Started(), C.StartedAfter);
    EXPECT_EQ(Tr->BusyLevel(), 0);
    EXPECT_EQ(Session->BusyLevel(), 0);
    if (Tr->Started()) Tr->Rollback();
  }
  // Freed while started: the close is made, the handler's error stays inside the destructor.
  Tr->SetStarted(true);
  Tr->Activate();
  Tran.Calls.clear();
  Mine->SetTransaction(nullptr);
  Armed = true;
  delete Tr;
  Tr = nullptr;
  EXPECT_FALSE(Armed);
  EXPECT_EQ(Tran.Count("commit") + Tran.Count("rollback"), 1);
  EXPECT_EQ(Session->BusyLevel(), 0);
  Session->SetOnEndBusy(nullptr);
  delete Mine;
}

TEST_F(TransactionDatasetTest, ClosingWithConfirmation) {
  Tr->SetStarted(true);
  Tr->Activate();
  struct TPrompting : TRecordingHandler {
    TModalResult Answer = DA_mrCancel;
    String Asked;
    TModalResult PromptUser(TObject*, const String& M, Integer, bool) override {
      Asked = M;
      return Answer;
    }
  };
  {
    TPrompting Prompt;
    EXPECT_EQ(Tr->CloseWithConfirm(true), DA_mrCancel);
    EXPECT_EQ(Prompt.Asked, u"Save changes?");
    EXPECT_TRUE(Tr->Started());
    Prompt.Answer = DA_mrNo;
    EXPECT_EQ(Tr->CloseWithConfirm(true), DA_mrOk);
    EXPECT_EQ(Tran.Calls.back(), "rollback");
    Tr->SetStarted(true);
    Tr->Activate();
    Prompt.Answer = DA_mrYes;
    EXPECT_EQ(Tr->EndWithConfirm(true), DA_mrOk);
    EXPECT_EQ(Tran.Calls.back(), "commit_retaining");
  }
  DA_ApplicationHandler = nullptr;
  EXPECT_EQ(MessageOf([&] { Tr->CloseWithConfirm(true); }), u"CloseWithConfirm() unsupported.");
  EXPECT_EQ(MessageOf([&] { Tr->EndWithConfirm(true); }), u"EndWithConfirm() unsupported.");
  DA_ApplicationHandler = &Handler;
  Tr->Rollback();
}

TEST_F(TransactionDatasetTest, ExecuteImmediateEndsTheTransactionForCommitAndRollbackWords) {
  Tr->TimeoutProps()->SetAllowCheckOAT(60000);
  Tr->ExecuteImmediate(u"commit Retaining", false);
  EXPECT_TRUE(Tran.Executed.empty());
  EXPECT_EQ(Tran.Calls.back(), "commit_retaining");
  Tr->ExecuteImmediate(u"COMMIT WORK", false);
  EXPECT_EQ(Tran.Calls.back(), "commit");
  EXPECT_FALSE(Tr->Started());
  Tr->ExecuteImmediate(u"COMMIT FOO", false);
  EXPECT_EQ(Tran.Executed, std::vector<std::string>{"COMMIT FOO"});
  Tr->ExecuteImmediate(u"UPDATE T SET A = 'č'", true);
  EXPECT_EQ(Tran.Executed.back(), "UPDATE T SET A = '\xE8'");  // WIN1250
  EXPECT_EQ(Tr->TransactionState(), tsActive);
  Tr->ExecuteImmediate(u"rollback", false);
  EXPECT_EQ(Tran.Calls.back(), "rollback");
}

TEST_F(TransactionDatasetTest, RecordChangesReachTheRightDatasetsAtTheRightTime) {
  auto* ReadCommitted = new TDA_Transaction(Session);
  ReadCommitted->AddConnection(Cn);
  auto* Snapshot = new TDA_Transaction(Session);
  Snapshot->AddConnection(Cn);
  Snapshot->SetIsolation(tiConcurrency);
  TStubDataset* Writer = NewDataset(u"Writer");
  TStubDataset* Sibling = NewDataset(u"Sibling");
  TStubDataset* Elsewhere = NewDataset(u"Elsewhere", ReadCommitted);
  TStubDataset* Frozen = NewDataset(u"Frozen", Snapshot);
  TStubDataset* Deaf = NewDataset(u"Deaf");
  const TDA_DMLCacheFlags All{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete};
  Writer->DMLFlags = Sibling->DMLFlags = Elsewhere->DMLFlags = Frozen->DMLFlags = All;
  Tr->SetStarted(true);
  Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
  EXPECT_EQ(Sibling->Received.size(), 1u);
  EXPECT_TRUE(Writer->Received.empty());
  EXPECT_TRUE(Elsewhere->Received.empty());
  EXPECT_TRUE(Deaf->Received.empty());
  Tr->Commit();
  EXPECT_EQ(Sibling->Received.size(), 1u);
  EXPECT_EQ(Elsewhere->Received, std::vector<TDA_DMLCacheItemType>{ditEdit});
  EXPECT_TRUE(Frozen->Received.empty());
  // A rollback drops the items.
  Tr->SetStarted(true);
  Tr->AddDMLCacheItem(nullptr, Writer, ditDelete, Variant(2), u"ID");
  Tr->Rollback();
  EXPECT_EQ(Elsewhere->Received.size(), 1u);
  EXPECT_EQ(Tr->DMLCache()->Count(), 0);
  // Without a dataset: told at once to the connection's read-committed datasets, not kept; a
  // failing receiver is reported.
  Elsewhere->FailOnReceive = true;
  Tr->AddDMLCacheItem(Cn, nullptr, ditInsert, Variant(3), u"ID");
  EXPECT_EQ(Elsewhere->Received.back(), ditInsert);
  EXPECT_EQ(Tr->DMLCache()->Count(), 0);
  EXPECT_EQ(Handler.Reported, std::vector<String>{u"receive failed"});
  // A sibling that fails to take a change does not fail the dataset that made it: the failure
  // is reported and the item stays for the commit.
  Elsewhere->FailOnReceive = false;
  Sibling->FailOnReceive = true;
  Sibling->Active = true;  // the commit closed it
  Tr->SetStarted(true);
  EXPECT_EQ(MessageOf([&] { Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(4), u"ID"); }),
            u"(no exception)");
  EXPECT_EQ(Tr->DMLCache()->Count(), 1);
  EXPECT_EQ(Sibling->Received.size(), 2u);
  EXPECT_EQ(Handler.Reported, (std::vector<String>{u"receive failed", u"receive failed"}));
  Tr->Commit();
  EXPECT_EQ(Elsewhere->Received.back(), ditEdit);
  for (TStubDataset* D : {Writer, Sibling, Elsewhere, Frozen, Deaf}) delete D;
  delete Snapshot;
  delete ReadCommitted;
}

// A receiver that stops an item it hears stops only itself, on each of the three walks an item
// takes: to the writer's transaction at its post, to the connection's datasets at once when no
// dataset wrote it, and to the other transactions' datasets at the commit. The writer hears no
// error and the receiver after it is told; a silent abort is reported nowhere, an error once, to
// the application's error handler.
TEST_F(TransactionDatasetTest, AReceiverThatStopsAnItemStopsOnlyItself) {
  struct TStopping : TStubDataset {
    using TStubDataset::TStubDataset;
    bool Silent = true;
    void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) override {
      Received.push_back(Item->DMLCacheItemType);
      if (Silent) Abort();
      throw Exception(u"not taken");
    }
  };
  enum TWalk { wPost, wNoDataset, wCommit };
  const struct {
    const char* What;
    TWalk Walk;
    bool Silent;
  } Cases[] = {
      {"at the post, silent", wPost, true},
      {"without a dataset, silent", wNoDataset, true},
      {"at the commit, silent", wCommit, true},
      {"at the post, an error", wPost, false},
      {"without a dataset, an error", wNoDataset, false},
      {"at the commit, an error", wCommit, false},
  };
  auto* Other = new TDA_Transaction(Session);
  Other->AddConnection(Cn);
  const TDA_DMLCacheFlags All{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Transaction* In = C.Walk == wCommit ? Other : Tr;
    TStubDataset* Writer = NewDataset(u"Writer");
    auto* First = new TStopping(Session, u"First");
    First->Silent = C.Silent;
    First->SetConnection(Cn);
    First->SetTransaction(In);
    First->Attach();
    TStubDataset* Second = NewDataset(u"Second", In);
    First->DMLFlags = Second->DMLFlags = All;
    Handler.Reported.clear();
    Tr->SetStarted(true);
    EXPECT_EQ(MessageOf([&] {
                if (C.Walk == wNoDataset)
                  Tr->AddDMLCacheItem(Cn, nullptr, ditInsert, Variant(1), u"ID");
                else
                  Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
                if (C.Walk == wCommit) Tr->Commit();
              }),
              u"(no exception)");
    EXPECT_EQ(First->Received.size(), 1u);
    EXPECT_EQ(Second->Received.size(), 1u);
    if (C.Silent)
      EXPECT_TRUE(Handler.Reported.empty())
          << StringToUtf8(Handler.Reported.empty() ? String() : Handler.Reported.front());
    else
      EXPECT_EQ(Handler.Reported, std::vector<String>{u"not taken"});
    if (Tr->Started()) Tr->Rollback();
    for (TStubDataset* D : {Writer, static_cast<TStubDataset*>(First), Second}) delete D;
  }
  delete Other;
}

// Past the retaining limit a retaining rollback ends the server transaction in full. When the
// server refuses that rollback the transaction is gone all the same: the end runs to its close
// (state reset, end events, recorded edits dropped) and the failure is raised afterwards, so the
// next commit announces nothing of the rolled-back edit. The same holds for the hard form a
// client library without a retaining rollback takes.
TEST_F(TransactionDatasetTest, ARefusedRollbackOfARetainingRollbackStillEndsAndDropsTheEdits) {
  TManualClock Clock;
  auto* Other = new TDA_Transaction(Session);
  Other->AddConnection(Cn);
  TStubDataset* Writer = NewDataset(u"Writer");
  TStubDataset* Reader = NewDataset(u"Reader", Other);
  Reader->DMLFlags = TDA_DMLCacheFlags{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete};
  TEventLog Log;
  TDA_TransactionLink Link(nullptr);
  Log.Attach(&Link);
  Link.SetTransaction(Tr);
  Tr->TimeoutProps()->SetAllowCheckOAT(0);
  Tr->SetStarted(true);
  Tr->Activate();
  Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
  Clock.Advance(1);
  Tran.RollbackFailures = 1;
  Log.Events.clear();
  EXPECT_NE(MessageOf([&] { Tr->RollbackRetaining(); }), u"(no exception)");
  EXPECT_EQ(Tran.Calls.back(), "rollback");
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Tr->TransactionState(), tsNone);
  EXPECT_EQ(Tr->DMLCache()->Count(), 0);
  EXPECT_EQ(std::count(Log.Events.begin(), Log.Events.end(), tetAfterEnd), 1);
  Tr->SetStarted(true);
  Tr->Activate();
  Tr->Commit();
  EXPECT_TRUE(Reader->Received.empty());
  // The hard form: a rollback and a new start. A refused rollback still starts the new
  // transaction, ends the step and drops the edit, then raises.
  Tr->TimeoutProps()->SetAllowCheckOAT(60000);
  const auto Retaining = Lib.isc_rollback_retaining;
  Lib.isc_rollback_retaining = nullptr;
  Tr->SetStarted(true);
  Tr->Activate();
  Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
  Tran.RollbackFailures = 1;
  Log.Events.clear();
  EXPECT_NE(MessageOf([&] { Tr->RollbackRetaining(); }), u"(no exception)");
  Lib.isc_rollback_retaining = Retaining;
  EXPECT_TRUE(Tr->Started());
  EXPECT_EQ(Tran.Calls.back(), "start");
  EXPECT_EQ(Tr->TransactionState(), tsInactive);
  EXPECT_EQ(Tr->DMLCache()->Count(), 0);
  EXPECT_EQ(std::count(Log.Events.begin(), Log.Events.end(), tetAfterRollbackRetaining), 1);
  Tr->Commit();
  EXPECT_TRUE(Reader->Received.empty());
  Link.SetTransaction(nullptr);
  delete Writer;
  delete Reader;
  delete Other;
}

// Focus across sessions. A link that follows focus, moved to another session, takes that
// session's focused object. A focused dataset that is destroyed takes the focused connection and
// transaction with it.
TEST_F(TransactionDatasetTest, FocusFollowsLinksIntoAnotherSessionAndLeavesWithADestroyedDataset) {
  auto* B = new TDA_Session(nullptr);
  B->SetClientLib(&Lib);
  auto* CnB = new TDA_Connection(B);
  auto* TrB = new TDA_Transaction(B);
  B->SetFocusedConnection(CnB);
  B->SetFocusedTransaction(TrB);
  auto* TLink = new TDA_TransactionLink(Session);
  auto* CLink = new TDA_ConnectionLink(Session);
  TLink->SetReceiveFocus(true);
  CLink->SetReceiveFocus(true);
  EXPECT_EQ(TLink->DA_Transaction(), nullptr);
  TLink->SetSession(B);
  CLink->SetSession(B);
  EXPECT_EQ(TLink->DA_Transaction(), TrB);
  EXPECT_EQ(CLink->DA_Connection(), CnB);
  TLink->SetSession(Session);
  CLink->SetSession(Session);
  // A focused dataset destroyed: its connection and transaction leave the focus too.
  TStubDataset* D = NewDataset(u"D");
  Session->SetFocusedDataset(D);
  ASSERT_EQ(Session->FocusedConnection(), Cn);
  ASSERT_EQ(Session->FocusedTransaction(), Tr);
  delete D;
  EXPECT_EQ(Session->FocusedDataset(), nullptr);
  EXPECT_EQ(Session->FocusedConnection(), nullptr);
  EXPECT_EQ(Session->FocusedTransaction(), nullptr);
  delete TLink;
  delete CLink;
  delete B;
}

// Row locks go with a save point or a lose point, not with the retaining forms, which keep the
// transaction's work open. A commit retaining the server refused once is tried again, and the
// keep-alive clock counts from the retry.
TEST_F(TransactionDatasetTest, SavePointsReleaseRowLocksAndARetriedCommitRetainingTouchesTheKeepAlive) {
  TManualClock Clock;
  TStubDataset* D = NewDataset(u"D");
  struct Case {
    void (TDA_Transaction::*End)();
    bool Releases;
  } Cases[] = {{&TDA_Transaction::CommitRetaining, false},
               {&TDA_Transaction::RollbackRetaining, false},
               {&TDA_Transaction::SavePoint, true},
               {&TDA_Transaction::LosePoint, true}};
  Tr->TimeoutProps()->SetAllowCheckOAT(60000);
  for (const Case& C : Cases) {
    Tr->SetStarted(true);
    Tr->Activate();
    D->LockedIn = Tr;
    Tr->AdjustPessimisticLockCount(1);
    (Tr->*C.End)();
    EXPECT_TRUE(Tr->Started());
    EXPECT_EQ(D->LockedIn == nullptr, C.Releases);
    EXPECT_EQ(Tr->PessimisticLockCount(), C.Releases ? 0 : 1);
    if (!C.Releases) Tr->AdjustPessimisticLockCount(-1);
    D->LockedIn = nullptr;
  }
  int Refusals = 1;
  monitor_commit_retaining = [&](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle*) -> ISC_STATUS {
    Tran.Calls.push_back("commit_retaining");
    if (Refusals-- <= 0) return 0;
    Clock.Advance(500);  // the refusal takes its time
    St[0] = 1;
    St[1] = 335544345;
    St[2] = 0;
    return St[1];
  };
  Tr->Activate();
  Clock.Advance(1000);
  Tran.Calls.clear();
  Tr->CommitRetaining();
  EXPECT_EQ(Tran.Count("commit_retaining"), 2) << ::testing::PrintToString(Tran.Calls);
  EXPECT_EQ(Cn->KeepAliveLastTicks(), Clock.Now());
  Tr->Rollback();
  delete D;
}

// The session's statement list holds the statements and datasets bound to it, as they come, move
// and go.
TEST_F(TransactionDatasetTest, TheSessionListsItsStatementsAsTheyComeMoveAndGo) {
  auto Listed = [](TDA_Session* S, TDA_Component* C) {
    const auto& L = S->Session_Statements();
    return std::count(L.begin(), L.end(), C);
  };
  auto* Statement = new TDA_TranComponent(Session);
  TStubDataset* D = NewDataset(u"D");
  EXPECT_EQ(Listed(Session, Statement), 1);
  EXPECT_EQ(Listed(Session, D), 1);
  auto* B = new TDA_Session(nullptr);
  Statement->SetSession(B);
  EXPECT_EQ(Listed(Session, Statement), 0);
  EXPECT_EQ(Listed(B, Statement), 1);
  delete D;
  EXPECT_EQ(Listed(Session, D), 0);
  delete Statement;
  EXPECT_TRUE(B->Session_Statements().empty());
  TDA_TranComponent Unowned(nullptr);  // no owner: never listed
  Unowned.SetSession(Session);
  EXPECT_EQ(Listed(Session, &Unowned), 0);
  Unowned.SetSession(nullptr);
  delete B;
}

// ---- Binding of components -------------------------------------------------------------------------

TEST_F(TransactionDatasetTest, ComponentsBindTheirConnectionAndTransactionOnFirstUse) {
  auto* S = new TStubDataset(Session, u"Q");
  // The session's only connection, taken by default and so not stored.
  EXPECT_TRUE(S->CheckConnection(false));  // already attached
  EXPECT_EQ(S->GetConnection(), Cn);
  EXPECT_TRUE(S->SetToDefaultConnection());
  EXPECT_FALSE(S->IsConnectionStored());
  // The connection's default transaction.
  TDA_Transaction* T = S->CheckTransaction(false, tmReadCursor, false);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T, Cn->GetDefaultTransaction());
  EXPECT_EQ(T->ClassName(), u"TDA_TransactionDefault");
  EXPECT_TRUE(S->UsingDefaultTransaction());
  EXPECT_FALSE(S->IsTransactionStored());
  // With a transaction for updates, writes go there.
  S->SetTransactionForUpdates(Tr);
  EXPECT_EQ(S->CheckTransaction(false, tmWriteDML, false), Tr);
  EXPECT_EQ(S->CheckTransaction(false, tmReadCursor, false), T);
  Tr->SetStarted(true);
  Tr->Activate();
  EXPECT_EQ(S->CheckTransaction(false, tmReadCursor, false), Tr);
  Tr->Rollback();
  S->SetTransactionForUpdates(nullptr);
  // A transaction over other connections is refused.
  TDA_Connection* Cn2 = SecondConnection();
  auto* Foreign = new TDA_Transaction(Session);
  Foreign->AddConnection(Cn2);
  S->SetTransaction(Foreign);
  EXPECT_EQ(MessageOf([&] { S->CheckTransaction(false, tmReadCursor, false); }),
            u"Transaction is not valid for the current connection");
  delete S;
  delete Foreign;
  // Without a connection default transaction the component makes its own, named after it.
  auto* Own = new TStubDataset(Session, u"Orders");
  Own->SetConnection(Cn2);
  DA_DefaultTransactionFactory = nullptr;
  auto Restore = OnScopeExit([] {
    DA_DefaultTransactionFactory = [](TComponent* O) -> TDA_Component* {
      return new TDA_TransactionDefault(O);
    };
  });
  TDA_Transaction* Made = Own->CheckTransaction(false, tmReadCursor, false);
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->Name(), u"trOrders");
  EXPECT_EQ(Made->GetDA_Connection(), Cn2);
  EXPECT_EQ(Made->Owner(), Own);
  Own->SetTransaction(Tr);
  EXPECT_EQ(Own->OwnDefaultTransaction(), nullptr);  // freed
  delete Own;
}

// A component a connection owns works on that connection, before the session's default; one
// bound to a connection by hand keeps it.
TEST_F(TransactionDatasetTest, AComponentOwnedByAConnectionTakesItsOwner) {
  TDA_Connection* Cn2 = SecondConnection();
  Session->SetAllowDefaultConnection(true);
  Session->SetDefaultConnection(Cn);
  auto* Owned = new TStubDataset(Cn2, u"Q");
  Owned->CheckConnection(false);
  EXPECT_EQ(Owned->GetConnection(), Cn2);
  Owned->SetConnection(Cn);
  Owned->CheckConnection(false);
  EXPECT_EQ(Owned->GetConnection(), Cn);
  delete Owned;
}

// A component that took the session's connection by default follows the session's default: after
// the switch its next use binds the new default, again by default and not stored with the form.
TEST_F(TransactionDatasetTest, AComponentTakenByDefaultFollowsTheSessionsNewDefaultConnection) {
  TDA_Connection* Cn2 = SecondConnection();
  Session->SetAllowDefaultConnection(true);
  Session->SetDefaultConnection(Cn);
  auto* S = new TStubDataset(Session, u"Q");
  S->CheckConnection(false);
  ASSERT_EQ(S->GetConnection(), Cn);
  EXPECT_TRUE(S->SetToDefaultConnection());
  Session->SetDefaultConnection(Cn2);
  EXPECT_EQ(S->GetConnection(), nullptr);
  EXPECT_FALSE(S->IsDatabaseNameStored());
  S->CheckConnection(false);
  EXPECT_EQ(S->GetConnection(), Cn2);
  EXPECT_TRUE(S->SetToDefaultConnection());
  EXPECT_FALSE(S->IsConnectionStored());
  // A connection set by hand stays when the default changes.
  S->SetConnection(Cn);
  Session->SetDefaultConnection(nullptr);
  EXPECT_EQ(S->GetConnection(), Cn);
  EXPECT_TRUE(S->IsConnectionStored());
  delete S;
}

// The own default transaction is taken again when the link lost it; one with auto-commit that is
// still started is committed first. The transaction for updates serves a read while it holds work:
// active, or with activations pending.
TEST_F(TransactionDatasetTest, TheOwnDefaultTransactionAndTheTransactionForUpdatesByUse) {
  auto* Own = new TStubDataset(Session, u"Orders");
  Own->SetConnection(SecondConnection());
  DA_DefaultTransactionFactory = nullptr;
  auto Restore = OnScopeExit([] {
    DA_DefaultTransactionFactory = [](TComponent* O) -> TDA_Component* {
      return new TDA_TransactionDefault(O);
    };
  });
  TDA_Transaction* Made = Own->CheckTransaction(false, tmReadCursor, false);
  ASSERT_NE(Made, nullptr);
  Made->SetAutoCommit(true);
  Made->SetStarted(true);
  Tran.Calls.clear();
  Own->DA_TransactionLink()->SetTransaction(nullptr);
  EXPECT_EQ(Own->CheckTransaction(false, tmReadCursor, false), Made);
  EXPECT_FALSE(Made->Started());
  EXPECT_EQ(Tran.Calls, std::vector<std::string>{"commit"});
  // Without auto-commit a started one is left as it is.
  Made->SetAutoCommit(false);
  Made->SetStarted(true);
  Tran.Calls.clear();
  Own->DA_TransactionLink()->SetTransaction(nullptr);
  EXPECT_EQ(Own->CheckTransaction(false, tmReadCursor, false), Made);
  EXPECT_TRUE(Made->Started());
  EXPECT_TRUE(Tran.Calls.empty());
  Made->Rollback();
  delete Own;
  // The transaction for updates with an activation pending.
  auto* Reading = new TDA_Transaction(Session);
  Reading->AddConnection(Cn);
  auto* S = new TStubDataset(Session, u"Q");
  S->SetConnection(Cn);
  S->SetTransaction(Reading);
  S->SetTransactionForUpdates(Tr);
  EXPECT_EQ(S->CheckTransaction(false, tmReadCursor, false), Reading);
  Tr->AdjustActivatePendingCount(1);
  EXPECT_EQ(S->CheckTransaction(false, tmReadCursor, false), Tr);
  Tr->AdjustActivatePendingCount(-1);
  EXPECT_EQ(S->CheckTransaction(false, tmReadCursor, false), Reading);
  S->SetTransactionForUpdates(nullptr);
  delete S;
  delete Reading;
}

TEST_F(TransactionTest, TheDatabaseRepublishesItsTransaction) {
  auto* Db = new TDA_Database(Session);
  Db->SetName(u"Main");
  TDA_Transaction* T = Db->InternalDA_Transaction();
  EXPECT_EQ(T->ClassName(), u"TDA_TransactionDefault");
  EXPECT_EQ(T->Name(), u"trMain");
  EXPECT_TRUE(Db->AutoCommit());
  // No session timer: the limit is 0 and counts as the default.
  EXPECT_EQ(Db->TimeoutProps()->AllowCheckOAT(), 0);
  EXPECT_FALSE(Db->TimeoutProps()->IsAllowCheckOATStored());
  Db->ReadTransIsolation(u"tiDirtyRead");
  EXPECT_EQ(T->Isolation(), tiCommitted);
  EXPECT_FALSE(T->RecVersion());
  Db->ReadTransIsolation(u"tiRepeatableRead");
  EXPECT_EQ(Db->Isolation(), tiConcurrency);
  Db->SetLockTimeout(7);
  EXPECT_TRUE(T->LockWait());
  int Starts = 0;
  Db->SetAfterStart([&](TObject*) { ++Starts; });
  ProgramParams(Db, u"/data/z.fdb");
  Db->StartTransaction();  // concurrency: starts at once
  EXPECT_EQ(Starts, 1);
  EXPECT_TRUE(Db->InTransaction());
  Db->Commit();
  EXPECT_FALSE(Db->InTransaction());
  delete Db;
}

TEST_F(TransactionTest, SettingsRoundTripThroughTheComponentStreamAndDefaultsStayOut) {
  Tr->SetIsolation(tiConsistency);
  Tr->SetLockWait(true);
  Tr->SetLockTimeout(9);
  Tr->SetAutoCommitRetains(false);
  Tr->SetReadOnly(true);
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WriteProperties(Tr);
  }
  const std::string Raw(static_cast<const char*>(Stream.Memory()),
                        static_cast<std::size_t>(Stream.Size()));
  EXPECT_NE(Raw.find("Isolation"), std::string::npos);  // always written
  EXPECT_EQ(Raw.find("RecVersion"), std::string::npos);  // at its default
  auto* T = new TDA_Transaction(Session);
  Stream.SetPosition(0);
  {
    TReader R(&Stream);
    R.ReadProperties(T);
  }
  EXPECT_EQ(T->Isolation(), tiConsistency);
  EXPECT_TRUE(T->LockWait());
  EXPECT_EQ(T->LockTimeout(), 9);
  EXPECT_FALSE(T->AutoCommitRetains());
  EXPECT_TRUE(T->ReadOnly());
  EXPECT_TRUE(T->RecVersion());
}

namespace {
std::string StreamRoundTrip(TPersistent* From, TPersistent* To) {
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WriteProperties(From);
  }
  Stream.SetPosition(0);
  TReader R(&Stream);
  R.ReadProperties(To);
  return std::string(static_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.Size()));
}
}  // namespace

// Every row of the transaction's published table by name; the prompts and the time-out settings
// travel (each setting only when it is not at its default), the counters are read-only.
TEST_F(TransactionTest, ThePromptsAndTimeoutSettingsTravelWithTheTransaction) {
  for (const Char* Name :
       {u"DA_Session", u"DA_Connection", u"DA_Connection1", u"DA_Connection2", u"AutoCommit",
        u"AutoCommitRetains", u"ServerAutoCommit", u"NoAutoUndo", u"ConfirmCancelPrompt",
        u"ConfirmClosePrompt", u"AnnounceFocus", u"ReadOnly", u"Isolation", u"RecVersion",
        u"LockTimeout", u"LockWait", u"TimeoutProps", u"_TransactionLinkCount",
        u"_ConnectionCount", u"_StatementCount", u"_DatasetCount"})
    EXPECT_NE(GetPropInfo(Tr, Name), nullptr) << StringToUtf8(Name);
  for (const Char* Name :
       {u"_TransactionLinkCount", u"_ConnectionCount", u"_StatementCount", u"_DatasetCount"})
    EXPECT_TRUE(GetPropInfo(Tr, Name)->IsReadOnly()) << StringToUtf8(Name);
  EXPECT_EQ(GetObjectProp(Tr, GetPropInfo(Tr, u"DA_Connection")), Cn);
  EXPECT_TRUE(GetPropInfo(Tr, u"DA_Connection")->StoredFn(Tr));
  auto* Fresh = new TDA_Transaction(Session);
  EXPECT_FALSE(GetPropInfo(Fresh, u"DA_Connection")->StoredFn(Fresh));
  // At the defaults nothing of the prompts and time-outs is written.
  std::string Raw = StreamRoundTrip(Fresh, Fresh);
  for (const char* Out : {"ConfirmClosePrompt", "AllowCheckOAT", "Attempt", "ForceClosed",
                          "PromptUser", "_ConnectionCount"})
    EXPECT_EQ(Raw.find(Out), std::string::npos) << Out;
  Tr->ConfirmClosePrompt()->SetText(u"Zav\u0159\u00edt?");
  Tr->ConfirmCancelPrompt()->SetText(u"Zru\u0161it?");
  TDA_TimeoutProps* P = Tr->TimeoutProps();
  P->SetAllowCheckOAT(0);
  P->SetAttempt(0);
  P->SetAttemptMaxRows(10);
  P->SetAttemptTicks(20);
  P->SetAttemptRetry(1);
  P->SetPromptUser(300);
  P->SetPromptUserDuration(5);
  P->SetPromptUserRetry(6);
  P->SetForceClosed(600);
  auto* T = new TDA_Transaction(Session);
  Raw = StreamRoundTrip(Tr, T);
  EXPECT_EQ(T->ConfirmClosePrompt()->Text(), Tr->ConfirmClosePrompt()->Text());
  EXPECT_EQ(T->ConfirmCancelPrompt()->Text(), Tr->ConfirmCancelPrompt()->Text());
  const TDA_TimeoutProps* Q = T->TimeoutProps();
  EXPECT_EQ(Q->AllowCheckOAT(), 0);
  EXPECT_EQ(Q->Attempt(), 0);
  EXPECT_EQ(Q->AttemptMaxRows(), 10);
  EXPECT_EQ(Q->AttemptTicks(), 20);
  EXPECT_EQ(Q->AttemptRetry(), 1);
  EXPECT_EQ(Q->PromptUser(), 300u);
  EXPECT_EQ(Q->PromptUserDuration(), 5);
  EXPECT_EQ(Q->PromptUserRetry(), 6);
  EXPECT_EQ(Q->ForceClosed(), 600u);
  delete T;
  delete Fresh;
}

// The database republishes its transaction's time-out settings; AutoCommit at its default (true)
// stays out of the stream.
TEST_F(TransactionTest, TheDatabasesTimeoutSettingsTravelAndAutoCommitAtItsDefaultStaysOut) {
  auto* A = new TDA_Database(Session);
  A->TimeoutProps()->SetAttempt(0);
  A->TimeoutProps()->SetForceClosed(600);
  A->TimeoutProps()->SetPromptUser(300);
  A->TimeoutProps()->SetAllowCheckOAT(30);
  auto* B = new TDA_Database(Session);
  const std::string Raw = StreamRoundTrip(A, B);
  EXPECT_EQ(Raw.find("AutoCommit"), std::string::npos);
  EXPECT_NE(GetPropInfo(A, u"_TransactionLinkCount"), nullptr);
  EXPECT_EQ(B->TimeoutProps()->Attempt(), 0);
  EXPECT_EQ(B->TimeoutProps()->ForceClosed(), 600u);
  EXPECT_EQ(B->TimeoutProps()->PromptUser(), 300u);
  EXPECT_EQ(B->TimeoutProps()->AllowCheckOAT(), 30);
  EXPECT_TRUE(B->AutoCommit());
  A->SetAutoCommit(false);
  StreamRoundTrip(A, B);
  EXPECT_FALSE(B->AutoCommit());
  delete B;
  delete A;
}

// A started transaction moved to another session is closed first.
TEST_F(TransactionTest, MovingAStartedTransactionToAnotherSessionClosesIt) {
  auto* Other = new TDA_Session(nullptr);
  Other->SetClientLib(&Lib);
  Tr->SetStarted(true);
  Tr->Activate();
  Tr->SetSession(Other);
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Tran.Count("commit") + Tran.Count("rollback"), 1);
  Tr->SetSession(Session);
  delete Other;
}

TEST_F(TransactionTest, BindingsAndLinksTravelInTheComponentStreamByTheirPublishedNames) {
  auto RoundTrip = [](TPersistent* From, TPersistent* To) {
    TMemoryStream Stream;
    {
      TWriter W(&Stream);
      W.WriteProperties(From);
    }
    Stream.SetPosition(0);
    TReader R(&Stream);
    R.ReadProperties(To);
    return std::string(static_cast<const char*>(Stream.Memory()),
                       static_cast<std::size_t>(Stream.Size()));
  };
  // The name of a connection not bound yet travels as "DatabaseName"; the version never does.
  auto& A = *new TDA_TranComponent(Session);
  A.SetDatabaseName(u"Elsewhere");
  auto& B = *new TDA_TranComponent(Session);
  const std::string Raw = RoundTrip(&A, &B);
  EXPECT_NE(Raw.find("DatabaseName"), std::string::npos);
  EXPECT_EQ(Raw.find("Version"), std::string::npos);
  EXPECT_EQ(B.GetDatabaseName(), u"Elsewhere");
  // Bound to a connection, the name stays out (the connection says it).
  auto& C = *new TDA_TranComponent(Session);
  C.SetConnection(Cn);
  auto& D = *new TDA_TranComponent(Session);
  EXPECT_EQ(RoundTrip(&C, &D).find("DatabaseName"), std::string::npos);
  // A transaction link's focus setting.
  auto& L1 = *new TDA_TransactionLink(Session);
  auto& L2 = *new TDA_TransactionLink(Session);
  L1.SetReceiveFocus(true);
  EXPECT_NE(RoundTrip(&L1, &L2).find("ReceiveFocus"), std::string::npos);
  EXPECT_TRUE(L2.ReceiveFocus());
  auto& L3 = *new TDA_TransactionLink(Session);
  EXPECT_EQ(RoundTrip(&L3, &L1).find("ReceiveFocus"), std::string::npos);  // at its default
  // The published names are the ones older streams used.
  for (const Char* Name : {u"DA_Connection", u"DatabaseName", u"DA_Transaction", u"DA_Session"})
    EXPECT_NE(GetPropInfo(&A, Name), nullptr) << StringToUtf8(Name);
  EXPECT_NE(GetPropInfo(&L1, u"DA_Transaction"), nullptr);
}

namespace {
// Opens the session's error character-set answer to the test.
class TCharIDSession : public TDA_Session {
public:
  using TDA_Session::TDA_Session;
  using TDA_Session::GetExceptionCharID;
};
}  // namespace

TEST(SessionCharIDTest, AnErrorOfAColumnIsDecodedInTheColumnsCharacterSet) {
  TCharIDSession Session(nullptr);
  TStubStatement St;
  St.Vars = {{SQL_VARYING + 1, 20, 0, DA_CHARSET_WIN1250, "A", "T", "A"},
             {SQL_TEXT + 1, 8, 0, 4 + 256 * 2, "B", "T", "B"},
             {SQL_LONG + 1, 4, 0, 0, "C", "T", "C"}};
  St.CharID = 4;
  auto Row = BuildRow(St);
  EXPECT_EQ(Session.GetExceptionCharID(Row->ColumnAt(0)), DA_CHARSET_WIN1250);
  EXPECT_EQ(Session.GetExceptionCharID(Row->ColumnAt(1)), 4);  // the collation byte is not the set
  // A column without a character set falls back to the base answer.
  EXPECT_EQ(Session.GetExceptionCharID(Row->ColumnAt(2)), 0);
}

// The default-transaction classes start from other values (auto-commit and announcing focus on,
// the internal one read-only): a setting changed away from those starting values is written and
// comes back, and one left at them is not written.
TEST_F(TransactionTest, TheDefaultTransactionClassesKeepASettingChangedFromTheirOwnStartingValue) {
  struct Case {
    const char* Name;
    std::function<TDA_Transaction*()> Make;
    std::function<void(TDA_Transaction*)> Change;
    std::function<bool(TDA_Transaction*)> Read;
    const char* Property;
  };
  const std::vector<Case> Cases = {
      {"default, auto-commit off", [this] { return new TDA_TransactionDefault(Session); },
       [](TDA_Transaction* T) { T->SetAutoCommit(false); },
       [](TDA_Transaction* T) { return T->GetAutoCommit(); }, "AutoCommit"},
      {"default, focus not announced", [this] { return new TDA_TransactionDefault(Session); },
       [](TDA_Transaction* T) { T->SetAnnounceFocus(false); },
       [](TDA_Transaction* T) { return T->AnnounceFocus(); }, "AnnounceFocus"},
      {"internal, writable", [this] { return new TDA_TransactionInternal(Session); },
       [](TDA_Transaction* T) { T->SetReadOnly(false); },
       [](TDA_Transaction* T) { return T->ReadOnly(); }, "ReadOnly"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // At the class's own starting value: nothing of it is written, and it reads back the same.
    TDA_Transaction* A = C.Make();
    TDA_Transaction* B = C.Make();
    const bool Start = C.Read(A);
    std::string Raw = StreamRoundTrip(A, B);
    EXPECT_EQ(Raw.find(C.Property), std::string::npos);
    EXPECT_EQ(C.Read(B), Start);
    // Changed away from it: written, and read back as changed.
    C.Change(A);
    ASSERT_NE(C.Read(A), Start);
    TDA_Transaction* D = C.Make();
    Raw = StreamRoundTrip(A, D);
    EXPECT_NE(Raw.find(C.Property), std::string::npos);
    EXPECT_EQ(C.Read(D), C.Read(A));
    delete D;
    delete B;
    delete A;
  }
}

// A start the server refuses leaves the transaction as it was before the call: no explicit
// transaction is left marked as running, no start is left pending, and the next start or
// explicit transaction goes ahead once the server takes it.
TEST_F(TransactionTest, AStartTheServerRefusesLeavesNoStartAndNoExplicitTransactionBehind) {
  for (const bool Explicit : {false, true}) {
    SCOPED_TRACE(Explicit ? "StartTransaction, concurrency" : "Started := true");
    Tr->SetIsolation(tiConcurrency);
    const TDA_TransactionState Before = Tr->TransactionState();
    Tran.StartError = 335544345;
    EXPECT_THROW(Explicit ? Tr->StartTransaction() : Tr->SetStarted(true), EDA_ISCError);
    EXPECT_FALSE(Tr->Started());
    EXPECT_FALSE(Tr->InTransaction());
    EXPECT_FALSE(Tr->TransactionOpen());
    EXPECT_EQ(Tr->TransactionState(), Before);
    Tran.StartError = 0;
    Explicit ? Tr->StartTransaction() : Tr->SetStarted(true);
    EXPECT_TRUE(Tr->Started());
    EXPECT_EQ(Tr->InTransaction(), Explicit);
    Tr->Rollback();
    EXPECT_FALSE(Tr->InTransaction());
  }
}

// Every published default is the value a new component of that class starts with: a setting
// equal to the default is not written, so a different starting value would be lost on reading.
TEST_F(TransactionTest, EveryPublishedDefaultIsTheValueANewComponentStartsWith) {
  std::vector<TPersistent*> Objects = {
      new TDA_Connection(Session), new TDA_Database(Session), new TDA_Transaction(Session),
      new TDA_TransactionDefault(Session), new TDA_TransactionInternal(Session), Session,
      new TDA_TransactionLink(Session), new TDA_ConnectionLink(Session)};
  Objects.push_back(Tr->TimeoutProps());
  for (TPersistent* O : Objects) {
    for (const TPropInfo* P : GetPropList(O->ClassType())) {
      if (!P->HasDefault || !P->GetOrd) continue;
      EXPECT_EQ(P->GetOrd(O), P->DefaultOrd)
          << StringToUtf8(O->ClassType()->ClassName()) << "." << StringToUtf8(P->Name);
    }
  }
}

// The status a link last hears after a start the server refuses is the status the transaction is
// left in: a control that follows the status changes shows no transaction open.
TEST_F(TransactionTest, TheLastStatusALinkHearsAfterARefusedStartIsTheStateLeft) {
  TDA_TransactionLink Link(nullptr);
  std::vector<bool> Open;
  Link.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
    if (E == tetOnStatusChanged) Open.push_back(Tr->TransactionOpen());
  });
  Link.SetTransaction(Tr);
  for (const bool Explicit : {false, true}) {
    SCOPED_TRACE(Explicit ? "StartTransaction, concurrency" : "Started := true");
    Tr->SetIsolation(tiConcurrency);
    Open.clear();
    Tran.StartError = 335544345;
    EXPECT_THROW(Explicit ? Tr->StartTransaction() : Tr->SetStarted(true), EDA_ISCError);
    Tran.StartError = 0;
    ASSERT_FALSE(Tr->TransactionOpen());
    ASSERT_FALSE(Open.empty());
    EXPECT_FALSE(Open.back());
  }
  Link.SetTransaction(nullptr);
}

// A user's after-start handler that raises does so once the server transaction began: the caller
// hears the error, and an explicit transaction it opened stays marked as running, so that it
// is still ended by a commit or a rollback and a second explicit start is refused.
TEST_F(TransactionTest, AnAfterStartHandlersErrorLeavesTheExplicitTransactionThatBegan) {
  Tr->SetIsolation(tiConcurrency);
  Tr->SetAfterStart([](TObject*) { throw Exception(u"after start"); });
  EXPECT_EQ(MessageOf([&] { Tr->StartTransaction(); }), u"after start");
  Tr->SetAfterStart(nullptr);
  EXPECT_TRUE(Tr->Started());
  EXPECT_TRUE(Tr->InTransaction());
  EXPECT_EQ(MessageOf([&] { Tr->StartTransaction(); }), SDA_TransactionAlreadyStarted);
  Tr->Rollback();
  EXPECT_FALSE(Tr->Started());
  EXPECT_FALSE(Tr->InTransaction());
}

// A dataset that only leaves the form of its connection and transaction (moved to another form,
// or taken off) keeps both: they go on listing it, so a commit still ends its cursor and the
// connection still knows it. One that is freed is forgotten by both.
TEST_F(TransactionDatasetTest, ADatasetThatLeavesTheFormStaysListedByItsConnectionAndTransaction) {
  auto Lists = [](TDA_Transaction* T, TDA_Connection* C, TDA_Component* D) {
    bool InT = false, InC = false;
    for (Integer I = 0; I < T->_DatasetCount(); ++I) InT = InT || T->Dataset(I) == D;
    for (Integer I = 0; I < C->DatasetCount(); ++I) InC = InC || C->Dataset(I) == D;
    return std::make_pair(InT, InC);
  };
  for (bool Moved : {true, false}) {
    SCOPED_TRACE(Moved ? "moved to another form" : "taken off the form");
    TComponent Other(nullptr);
    TStubDataset* D = NewDataset(u"D");
    std::unique_ptr<TStubDataset> Unowned;
    if (Moved) {
      Other.InsertComponent(D);
    } else {
      Session->RemoveComponent(D);
      Unowned.reset(D);
    }
    ASSERT_EQ(D->GetTransaction(), Tr);
    EXPECT_EQ(Lists(Tr, Cn, D), std::make_pair(true, true));
    Tr->SetStarted(true);
    D->OpenIn = Tr;
    Tr->Activate();
    Tr->Commit();
    EXPECT_EQ(D->Log, (std::vector<std::string>{"close", "clear"}));
    if (Moved) Other.RemoveComponent(D);
    if (!Unowned) Unowned.reset(D);
    Unowned.reset();
    EXPECT_EQ(Lists(Tr, Cn, D), std::make_pair(false, false));
  }
}

// An item no dataset wrote is announced to the connection's datasets at once and then freed. A
// receiver whose handler ends the transaction meanwhile (a commit or a rollback, which settle the
// items in the cache) must leave that item whole for the rest of the walk and for its own free:
// the walk went on with the item the end had freed, and freed it again. So for a dataset's
// write, told to the transaction's other datasets and kept for the commit: after a commit the
// receivers after the one that ended the transaction still hear it, whole. After a rollback the
// write is undone and they hear nothing of it: told, a dataset dropped a deleted row the server
// holds again, or listed a new one it no longer has.
TEST_F(TransactionDatasetTest, AReceiverEndingTheTransactionLeavesAnItemNoDatasetWroteWhole) {
  struct TEnding : TStubDataset {
    using TStubDataset::TStubDataset;
    bool Commit = true;
    TDA_Transaction* Ends = nullptr;
    void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) override {
      Received.push_back(Item->DMLCacheItemType);
      if (Ends && Ends->Started()) Commit ? Ends->Commit() : Ends->Rollback();
    }
  };
  const struct {
    const char* What;
    bool NoDataset;
    bool Commit;
  } Cases[] = {
      {"without a dataset, a commit", true, true},
      {"without a dataset, a rollback", true, false},
      // A dataset's write stays in the cache for the commit: the end a receiver makes frees it
      // there while the transaction's other datasets are still to hear it.
      {"a dataset's write, a commit", false, true},
      {"a dataset's write, a rollback", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TStubDataset* Writer = NewDataset(u"Writer");
    auto* First = new TEnding(Session, u"First");
    First->Commit = C.Commit;
    First->Ends = Tr;
    First->SetConnection(Cn);
    First->SetTransaction(Tr);
    First->Attach();
    TStubDataset* Second = NewDataset(u"Second", Tr);
    const TDA_DMLCacheFlags All{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete};
    First->DMLFlags = Second->DMLFlags = All;
    Second->Action = caInvalidateCursor;  // open after the end, still to hear the write
    Tr->SetStarted(true);
    EXPECT_EQ(MessageOf([&] {
                if (C.NoDataset)
                  Tr->AddDMLCacheItem(Cn, nullptr, ditInsert, Variant(1), u"ID");
                else
                  Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
              }),
              u"(no exception)");
    EXPECT_EQ(First->Received.size(), 1u);
    if (!C.NoDataset) EXPECT_EQ(Second->Received.size(), C.Commit ? 1u : 0u);
    if (Tr->Started()) Tr->Rollback();
    for (TStubDataset* D : {Writer, static_cast<TStubDataset*>(First), Second}) delete D;
  }
}

// A receiver's handler may free a dataset while a write is told (itself, closed for good, or
// one told before it) or free the connection. The lists close up under the walk: each
// receiver still listed hears the write once, in list order, the one after a freed receiver
// too, and nothing freed is read. Told at once to the transaction's datasets and to the
// connection's (an item no dataset wrote), and at the commit to another read-committed
// transaction's.
TEST_F(TransactionDatasetTest, AReceiverFreeingADatasetOrTheConnectionLeavesTheOthersTheirTurn) {
  struct TFreeing : TStubDataset {
    using TStubDataset::TStubDataset;
    std::function<void()> OnReceive;
    void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) override {
      Received.push_back(Item->DMLCacheItemType);
      if (auto F = std::exchange(OnReceive, nullptr)) F();
    }
  };
  enum TWhen { wDatasetsWrite, wNoDataset, wAtTheCommit };
  enum TFrees { fItself, fTheWriter, fTheConnection };
  const struct {
    const char* What;
    TWhen When;
    TFrees Frees;
    size_t Heard;  // by each of the two receivers after the one that frees
  } Cases[] = {
      {"a dataset's write, the receiver frees itself", wDatasetsWrite, fItself, 1},
      {"no dataset, the receiver frees itself", wNoDataset, fItself, 1},
      {"at the commit, the receiver frees itself", wAtTheCommit, fItself, 1},
      {"a dataset's write, the writer is freed", wDatasetsWrite, fTheWriter, 1},
      {"no dataset, the writer is freed", wNoDataset, fTheWriter, 1},
      {"at the commit, the writer is freed", wAtTheCommit, fTheWriter, 1},
      // The datasets leave their transaction with their connection: none is left to tell.
      {"a dataset's write, the connection is freed", wDatasetsWrite, fTheConnection, 0},
      {"no dataset, the connection is freed", wNoDataset, fTheConnection, 0},
      {"at the commit, the connection is freed", wAtTheCommit, fTheConnection, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    if (!Cn) {
      Cn = new TDA_Connection(Session);
      ProgramParams(Cn, u"/data/x.fdb");
      Tr->AddConnection(Cn);
      Cn->Connect();
    }
    Tr->SetIsolation(tiCommitted);
    auto* Other = new TDA_Transaction(Session);
    Other->SetIsolation(tiCommitted);
    Other->AddConnection(Cn);
    TDA_Transaction* Receiving = C.When == wAtTheCommit ? Other : Tr;
    TStubDataset* Writer = NewDataset(u"Writer");
    auto* First = new TFreeing(Session, u"First");
    First->SetConnection(Cn);
    First->SetTransaction(Receiving);
    First->Attach();
    TStubDataset* Second = NewDataset(u"Second", Receiving);
    TStubDataset* Third = NewDataset(u"Third", Receiving);
    const TDA_DMLCacheFlags All{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete};
    First->DMLFlags = Second->DMLFlags = Third->DMLFlags = All;
    TStubDataset* Freed = First;
    First->OnReceive = [&] {
      if (C.Frees == fItself) delete std::exchange(Freed, nullptr);
      if (C.Frees == fTheWriter) delete std::exchange(Writer, nullptr);
      if (C.Frees == fTheConnection) delete std::exchange(Cn, nullptr);
    };
    Tr->SetStarted(true);
    EXPECT_EQ(MessageOf([&] {
                if (C.When == wNoDataset)
                  Tr->AddDMLCacheItem(Cn, nullptr, ditInsert, Variant(1), u"ID");
                else
                  Tr->AddDMLCacheItem(nullptr, Writer, ditEdit, Variant(1), u"ID");
                if (C.When == wAtTheCommit) Tr->Commit();
              }),
              u"(no exception)");
    EXPECT_EQ(Second->Received.size(), C.Heard);
    EXPECT_EQ(Third->Received.size(), C.Heard);
    if (Tr->Started()) Tr->Rollback();
    for (TStubDataset* D : {Writer, Freed, Second, Third}) delete D;
    delete Other;
  }
}
