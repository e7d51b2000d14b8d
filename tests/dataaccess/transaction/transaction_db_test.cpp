// Transactions on embedded databases: one transaction over two databases at once, commit and
// rollback with their retaining forms and save points, and the lock time-out the parameter
// block asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "StringPrinting.h"

using testsupport::MessageOf;

namespace {

class TransactionDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE TT (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10));"
                              "INSERT INTO TT VALUES (100, 'x');"
                              "CREATE TABLE TK (ID INTEGER NOT NULL PRIMARY KEY,"
                              " TT_ID INTEGER REFERENCES TT (ID));"});
  }
  void TearDown() override {
    // What a test committed goes again, so every test starts from the script's data.
    isc_tr_handle T = Database().StartTransaction();
    Database().Exec(T, "DELETE FROM TT WHERE ID <> 100");
    Database().Commit(T);
    EmbeddedSessionTest::TearDown();
  }
  TDA_Connection* NewFileConnection(const std::string& File) {
    auto* C = NewConnection<TDA_Connection>(u"WIN1250", u"3", File);
    C->SetLoginPrompt(false);
    return C;
  }
  // Rows of TT matching Where, read in a transaction of their own.
  long long Rows(const std::string& Where) {
    isc_tr_handle T = Database().StartTransaction();
    const auto Text = Database().Scalar(T, "SELECT COUNT(*) FROM TT WHERE " + Where);
    Database().Commit(T);
    return Text ? std::stoll(*Text) : -1;
  }
};

}  // namespace

TEST_F(TransactionDbTest, OneTransactionOverTwoDatabasesCommitsAndRollsBackBoth) {
  testsupport::TempDir Dir("morvelt-second", testsupport::TestTempRoot());
  TDA_Connection* First = NewFileConnection(Path());
  TDA_Connection* Second = NewFileConnection(Dir.Sub("second.fdb"));
  Second->Connect(true);
  {
    auto* Setup = new TDA_Transaction(Session);
    Setup->AddConnection(Second);
    Setup->ExecuteImmediate(u"CREATE TABLE TT (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10))",
                            true);
    Setup->Commit();
    delete Setup;
  }
  auto* Tr = new TDA_Transaction(Session);
  Tr->SetDA_Connection(First);
  Tr->SetDA_Connection1(Second);
  Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (1, 'ř')", true);
  EXPECT_EQ(First->StartedTransactionCount(), 1);
  EXPECT_EQ(Second->StartedTransactionCount(), 1);
  EXPECT_EQ(Tr->TransactionState(), tsActive);
  Tr->Commit();
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Second->StartedTransactionCount(), 0);
  EXPECT_EQ(Rows("ID = 1 AND A = 'ř'"), 1);
  // The row is in the second database too: inserting it again breaks its key there.
  auto* OnlySecond = new TDA_Transaction(Session);
  OnlySecond->AddConnection(Second);
  EXPECT_NE(MessageOf([&] {
              OnlySecond->ExecuteImmediate(u"INSERT INTO TT VALUES (1, 'y')", true);
            }).find(u"PRIMARY"),
            String::npos);
  OnlySecond->Rollback();
  // A rollback undoes both.
  Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (2, 'z')", true);
  Tr->Rollback();
  EXPECT_EQ(Rows("ID = 2"), 0);
  EXPECT_EQ(
      MessageOf([&] { OnlySecond->ExecuteImmediate(u"INSERT INTO TT VALUES (2, 'y')", true); }),
      u"(no exception)");
  OnlySecond->Rollback();
  delete OnlySecond;
  delete Tr;
  First->Disconnect();
  Second->Disconnect();
}

TEST_F(TransactionDbTest, RetainingFormsAndSavePointsKeepTheServerTransaction) {
  TDA_Connection* Cn = NewFileConnection(Path());
  auto* Tr = new TDA_TransactionDefault(Cn);  // auto-commit by save points
  Tr->TimeoutProps()->SetAllowCheckOAT(60000);
  Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (10, 'a')", true);
  // The activation became a save point: committed, the server transaction kept.
  EXPECT_TRUE(Tr->Started());
  EXPECT_EQ(Tr->TransactionState(), tsInactive);
  EXPECT_EQ(Rows("ID = 10"), 1);
  // Inside an explicit transaction nothing is committed until its end.
  Tr->StartTransaction();
  Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (11, 'b')", true);
  EXPECT_EQ(Tr->TransactionState(), tsActive);
  EXPECT_EQ(Rows("ID = 11"), 0);
  Tr->RollbackRetaining();
  EXPECT_TRUE(Tr->Started());
  EXPECT_FALSE(Tr->InTransaction());
  EXPECT_EQ(Rows("ID = 11"), 0);
  Tr->StartTransaction();
  Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (12, 'c')", true);
  Tr->CommitRetaining();
  EXPECT_TRUE(Tr->Started());
  EXPECT_EQ(Rows("ID = 12"), 1);
  // A lose point undoes the work since the last save point and keeps the transaction.
  Tr->SetAutoCommit(false);
  Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (13, 'd')", true);
  Tr->LosePoint();
  EXPECT_TRUE(Tr->Started());
  Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (14, 'e')", true);
  Tr->SavePoint();
  EXPECT_EQ(Rows("ID IN (13, 14)"), 1);
  EXPECT_EQ(Rows("ID = 14"), 1);
  Tr->Commit();
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Cn->StartedTransactionCount(), 0);
  delete Cn;  // frees the transaction it owns
}

TEST_F(TransactionDbTest, TheLockTimeoutOfTheParameterBlockIsHonoured) {
  TDA_Connection* Cn = NewFileConnection(Path());
  auto* Holder = new TDA_Transaction(Session);
  Holder->AddConnection(Cn);
  Holder->ExecuteImmediate(u"UPDATE TT SET A = 'held' WHERE ID = 100", true);
  auto* Waiter = new TDA_Transaction(Session);
  Waiter->AddConnection(Cn);
  // The engine counts its lock time-out in whole seconds from its own clock tick, so a wait
  // of 2 lasts more than one second and less than three.
  Waiter->SetLockTimeout(2);
  const auto Begin = std::chrono::steady_clock::now();
  const String Message = MessageOf(
      [&] { Waiter->ExecuteImmediate(u"UPDATE TT SET A = 'mine' WHERE ID = 100", true); });
  const auto Waited = std::chrono::steady_clock::now() - Begin;
  EXPECT_NE(Message.find(u"update conflicts"), String::npos) << testsupport::U8(Message);
  EXPECT_GE(Waited, std::chrono::milliseconds(1000));
  EXPECT_LT(Waited, std::chrono::milliseconds(3000));
  Waiter->Rollback();
  // Without waiting the conflict is reported at once.
  Waiter->SetLockWait(false);
  const auto Begin2 = std::chrono::steady_clock::now();
  EXPECT_NE(MessageOf([&] {
              Waiter->ExecuteImmediate(u"UPDATE TT SET A = 'mine' WHERE ID = 100", true);
            }),
            u"(no exception)");
  EXPECT_LT(std::chrono::steady_clock::now() - Begin2, std::chrono::milliseconds(500));
  Waiter->Rollback();
  Holder->Rollback();
  delete Waiter;
  delete Holder;
  delete Cn;
}

// What the server holds after each way of ending work, read through an attachment of its own:
// the retaining forms keep the server transaction and go on with it, and past the time limit
// they end it for real.
TEST_F(TransactionDbTest, EndsAndRetainingFormsLeaveWhatAnotherAttachmentReads) {
  enum TEnd { Commit, CommitRetaining, Rollback, RollbackRetaining };
  struct Case {
    const char* Name;
    TEnd End;
    bool PastLimit;
    bool StillStarted;
    bool Kept;
  };
  const Case Cases[] = {
      {"commit", Commit, false, false, true},
      {"commit retaining", CommitRetaining, false, true, true},
      {"rollback", Rollback, false, false, false},
      {"rollback retaining", RollbackRetaining, false, true, false},
      {"commit retaining past the limit", CommitRetaining, true, false, true},
      {"rollback retaining past the limit", RollbackRetaining, true, false, false},
  };
  TDA_Connection* Cn = NewFileConnection(Path());
  int Id = 20;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* Tr = new TDA_Transaction(Session);
    Tr->AddConnection(Cn);
    Tr->SetAutoCommit(false);
    Tr->TimeoutProps()->SetAllowCheckOAT(C.PastLimit ? 0 : 60000);
    Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (" + IntToStr(Id) + u", 'w')", true);
    EXPECT_EQ(Rows("ID = " + std::to_string(Id)), 0);
    // The limit counts whole ticks of the clock since the start.
    if (C.PastLimit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    switch (C.End) {
      case Commit: Tr->Commit(); break;
      case CommitRetaining: Tr->CommitRetaining(); break;
      case Rollback: Tr->Rollback(); break;
      case RollbackRetaining: Tr->RollbackRetaining(); break;
    }
    EXPECT_EQ(Tr->Started(), C.StillStarted);
    EXPECT_EQ(Cn->StartedTransactionCount(), C.StillStarted ? 1 : 0);
    EXPECT_EQ(Rows("ID = " + std::to_string(Id)), C.Kept ? 1 : 0);
    // Work after the end goes on (in the kept server transaction or a new one) and is undone
    // alone: what the end committed stays.
    Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (" + IntToStr(Id + 1) + u", 'w')", true);
    Tr->Rollback();
    EXPECT_EQ(Rows("ID IN (" + std::to_string(Id) + ", " + std::to_string(Id + 1) + ")"),
              C.Kept ? 1 : 0);
    delete Tr;
    Id += 2;
  }
  delete Cn;
}

// Auto-commit: each statement outside an explicit transaction is committed at once, by a save
// point that keeps the server transaction or by a commit that ends it; inside an explicit
// transaction or without auto-commit nothing is, until the end.
TEST_F(TransactionDbTest, AutoCommitLeavesEachStatementCommittedForAnotherAttachment) {
  struct Case {
    const char* Name;
    bool AutoCommit, Retains, Explicit;
    bool StillStarted, Kept;
  };
  const Case Cases[] = {
      {"auto-commit by save point", true, true, false, true, true},
      {"auto-commit by commit", true, false, false, false, true},
      {"auto-commit inside an explicit transaction", true, true, true, true, false},
      {"no auto-commit", false, true, false, true, false},
  };
  TDA_Connection* Cn = NewFileConnection(Path());
  int Id = 40;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* Tr = new TDA_Transaction(Session);
    Tr->AddConnection(Cn);
    Tr->SetAutoCommit(C.AutoCommit);
    Tr->SetAutoCommitRetains(C.Retains);
    if (C.Explicit) Tr->StartTransaction();
    Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (" + IntToStr(Id) + u", 'a')", true);
    EXPECT_EQ(Tr->Started(), C.StillStarted);
    EXPECT_EQ(Rows("ID = " + std::to_string(Id)), C.Kept ? 1 : 0);
    // What was committed stays when the rest is rolled back.
    if (Tr->Started()) Tr->Rollback();
    EXPECT_EQ(Rows("ID = " + std::to_string(Id)), C.Kept ? 1 : 0);
    delete Tr;
    ++Id;
  }
  delete Cn;
}

// Errors raised by the server answer their kind: a duplicate key, a missing reference, a value
// of no kind, a row another attachment holds (no wait), and a row changed by a transaction
// committed after this snapshot began.
TEST_F(TransactionDbTest, ServerErrorsAnswerTheirKind) {
  TDA_Connection* A = NewFileConnection(Path());
  TDA_Connection* B = NewFileConnection(Path());
  auto* Holder = new TDA_Transaction(Session);
  Holder->AddConnection(A);
  auto* Other = new TDA_Transaction(Session);
  Other->AddConnection(B);
  Other->SetLockWait(false);
  auto KindOf = [](TDA_Transaction* Tr, const String& Sql) {
    try {
      Tr->ExecuteImmediate(Sql, true);
    } catch (EDA_Error& E) {
      return E.Kind();
    }
    ADD_FAILURE() << "no error: " << testsupport::U8(Sql);
    return ekOther;
  };
  EXPECT_EQ(KindOf(Holder, u"INSERT INTO TT VALUES (100, 'dup')"), ekUniqueViolation);
  EXPECT_EQ(KindOf(Holder, u"INSERT INTO TK VALUES (1, 999)"), ekForeignKeyViolation);
  EXPECT_EQ(KindOf(Holder, u"INSERT INTO TT VALUES (NULL, 'null')"), ekOther);
  // A row another attachment holds: the server reports it, without waiting, as a deadlock
  // explained by an update conflict, the same vector as a change committed after a snapshot.
  Holder->ExecuteImmediate(u"UPDATE TT SET A = 'held' WHERE ID = 100", true);
  EXPECT_EQ(KindOf(Other, u"UPDATE TT SET A = 'mine' WHERE ID = 100"), ekUpdateConflict);
  Other->Rollback();
  Holder->Rollback();
  // A snapshot that began before the other attachment's change was committed.
  Other->SetIsolation(tiConcurrency);
  Other->SetLockWait(true);
  Other->StartTransaction();
  ASSERT_TRUE(Other->Started());
  Holder->ExecuteImmediate(u"UPDATE TT SET A = 'new' WHERE ID = 100", true);
  Holder->Commit();
  EXPECT_EQ(KindOf(Other, u"UPDATE TT SET A = 'mine' WHERE ID = 100"), ekUpdateConflict);
  Other->Rollback();
  Holder->ExecuteImmediate(u"UPDATE TT SET A = 'x' WHERE ID = 100", true);
  Holder->Commit();
  delete Other;
  delete Holder;
  delete A;
  delete B;
}

TEST_F(TransactionDbTest, ConnectionServicesTellTheMonitorTheConnectionsWholeName) {
  Session->SetName(u"Sess");
  TDA_Connection* Cn = NewFileConnection(Path());
  Cn->SetName(u"EventCn");
  Cn->Connect();
  std::vector<String> Lines;
  monitor_ClientTrace = [&](const String& T) {
    if (T.find(u"PostEvent") != String::npos || T.find(u"GetUsers") != String::npos)
      Lines.push_back(T);
  };
  auto Unhook = OnScopeExit([] { monitor_ClientTrace = nullptr; });
  Cn->PostEvent(u"EV_ONE");
  EXPECT_GE(Cn->GetUsers()->Count(), 1);
  Unhook.Run();
  EXPECT_EQ(Lines, (std::vector<String>{u"Sess.EventCn.PostEvent( 'EV_ONE' )",
                                        u"Sess.EventCn.GetUsers()\r\n  dbHandle=" +
                                            IntToStr(static_cast<Int64>(Cn->dbHandle()))}));
}

// A user's after-handler that raises (the transaction's own or the session's) is heard by the
// caller of the end, and only once the end is done: the transaction reads ended, the handlers
// after the one that raised still ran, and the transaction works on.
TEST_F(TransactionDbTest, AnAfterHandlerFailureReachesTheCallerOnceTheEndIsDone) {
  using TSetter = void (*)(TDA_Transaction*, TDA_TransactionEvent);
  struct TEnd {
    const char* Name;
    void (*Run)(TDA_Transaction*);
    TSetter SetOwn;
    TNotifyEvent TDA_SessionBase::*SessionAfter;  // nullptr: the form fires none
    bool StillStarted, Kept;
  };
  const TEnd Ends[] = {
      {"commit", [](TDA_Transaction* T) { T->Commit(); },
       [](TDA_Transaction* T, TDA_TransactionEvent E) { T->SetAfterCommit(std::move(E)); },
       &TDA_SessionBase::FAfterCommit, false, true},
      {"rollback", [](TDA_Transaction* T) { T->Rollback(); },
       [](TDA_Transaction* T, TDA_TransactionEvent E) { T->SetAfterRollback(std::move(E)); },
       &TDA_SessionBase::FAfterRollback, false, false},
      {"commit retaining", [](TDA_Transaction* T) { T->CommitRetaining(); },
       [](TDA_Transaction* T, TDA_TransactionEvent E) { T->SetAfterCommitRetaining(std::move(E)); },
       &TDA_SessionBase::FAfterCommitRetaining, true, true},
      {"rollback retaining", [](TDA_Transaction* T) { T->RollbackRetaining(); },
       [](TDA_Transaction* T, TDA_TransactionEvent E) {
         T->SetAfterRollbackRetaining(std::move(E));
       },
       &TDA_SessionBase::FAfterRollbackRetaining, true, false},
      {"save point", [](TDA_Transaction* T) { T->SavePoint(); },
       [](TDA_Transaction* T, TDA_TransactionEvent E) { T->SetAfterSavePoint(std::move(E)); },
       nullptr, true, true},
      {"lose point", [](TDA_Transaction* T) { T->LosePoint(); },
       [](TDA_Transaction* T, TDA_TransactionEvent E) { T->SetAfterLosePoint(std::move(E)); },
       nullptr, true, false},
  };
  TDA_Connection* Cn = NewFileConnection(Path());
  int Id = 60;
  for (const TEnd& End : Ends) {
    for (const bool SessionRaises : {false, true}) {
      if (SessionRaises && !End.SessionAfter) continue;
      SCOPED_TRACE(std::string(End.Name) + (SessionRaises ? ", session's handler" : ", own"));
      auto* Tr = new TDA_Transaction(Session);
      Tr->AddConnection(Cn);
      Tr->SetAutoCommit(false);
      Tr->TimeoutProps()->SetAllowCheckOAT(60000);
      std::vector<std::string> Heard;
      // Each handler notes itself; the chosen one then raises.
      End.SetOwn(Tr, [&, SessionRaises](TObject*) {
        Heard.push_back("own");
        if (!SessionRaises) throw Exception(u"own handler failed");
      });
      if (End.SessionAfter)
        Session->*End.SessionAfter = [&, SessionRaises](TObject* S) {
          if (S != Tr) return;
          Heard.push_back("session");
          if (SessionRaises) throw Exception(u"session handler failed");
        };
      // The connection's own lookups end transactions of the session too: only Tr's counts.
      Session->FAfterEnd = [&](TObject* S) {
        if (S == Tr) Heard.push_back("session end");
      };
      auto Unhook = OnScopeExit([&] {
        if (End.SessionAfter) Session->*End.SessionAfter = nullptr;
        Session->FAfterEnd = nullptr;
      });
      // The status links hear last is the state the end leaves.
      TDA_TransactionLink Link(nullptr);
      TDA_TransactionState Told = tsNone;
      Link.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
        if (E == tetOnStatusChanged) Told = Tr->TransactionState();
      });
      Link.SetTransaction(Tr);
      // Save and lose points leave an explicit transaction open: theirs is plain work.
      if (End.SessionAfter) Tr->StartTransaction();
      Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (" + IntToStr(Id) + u", 'h')", true);

      EXPECT_EQ(MessageOf([&] { End.Run(Tr); }),
                SessionRaises ? u"session handler failed" : u"own handler failed");

      const TDA_TransactionState Ended = End.StillStarted ? tsInactive : tsNone;
      EXPECT_EQ(Tr->Started(), End.StillStarted);
      EXPECT_FALSE(Tr->InTransaction());
      EXPECT_EQ(Tr->TransactionState(), Ended);
      EXPECT_FALSE(Tr->TransactionIsActive());
      EXPECT_EQ(Told, Ended);
      std::vector<std::string> Expected{"own"};
      if (End.SessionAfter) Expected.push_back("session");
      if (!End.StillStarted) Expected.push_back("session end");
      EXPECT_EQ(Heard, Expected);
      EXPECT_EQ(Rows("ID = " + std::to_string(Id)), End.Kept ? 1 : 0);
      Link.SetTransaction(nullptr);
      Unhook.Run();
      End.SetOwn(Tr, nullptr);
      // Work goes on and ends as usual.
      Tr->StartTransaction();
      Tr->ExecuteImmediate(u"INSERT INTO TT VALUES (" + IntToStr(Id + 1) + u", 'h')", true);
      Tr->Commit();
      EXPECT_FALSE(Tr->Started());
      EXPECT_EQ(Rows("ID = " + std::to_string(Id + 1)), 1);
      delete Tr;
      Id += 2;
    }
  }
  EXPECT_EQ(Cn->StartedTransactionCount(), 0);
  delete Cn;
}

TEST_F(TransactionDbTest, AnOpenQueryGivenAnotherTransactionLeavesTheFirstOnesList) {
  // The query is open on a transaction of another form (the one it found for want of its
  // stored one, say) and is then given a transaction of its own form: it closes, leaves the
  // first transaction's list, and that transaction may go before the query does.
  TDA_Connection* C = NewConnection<TDA_Connection>({.Connect = true});
  auto Other = std::make_unique<TComponent>(nullptr);
  auto* First = new TDA_Transaction(Other.get());
  First->AddConnection(C);
  auto* Second = new TDA_Transaction(Session);
  Second->AddConnection(C);
  auto* Q = new TDA_Query(Session);
  auto Free = OnScopeExit([&Q] { delete Q; });
  Q->SetConnection(C);
  Q->SetTransaction(First);
  Q->SetSQLText(u"SELECT ID FROM TT");
  Q->Open();
  ASSERT_TRUE(Q->Active());
  ASSERT_GT(First->_DatasetCount(), 0);
  Q->SetTransaction(Second);
  EXPECT_FALSE(Q->Active());
  EXPECT_EQ(First->_DatasetCount(), 0);
  Other.reset();
  Q->Open();
  EXPECT_TRUE(Q->Active());
  EXPECT_EQ(Q->GetTransaction(), Second);
}
