// Transactions on embedded databases: one transaction over two databases at once, commit and
// rollback with their retaining forms and save points, and the lock time-out the parameter
// block asks for.
#include <gtest/gtest.h>

#include <chrono>

#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "StringPrinting.h"

using testsupport::MessageOf;

namespace {

class TransactionDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE TT (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10));"
                              "INSERT INTO TT VALUES (100, 'x');"});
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
