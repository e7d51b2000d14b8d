// Connections on an embedded database: the program's own road (WIN1250 ending at character set
// 51 and code page 1250), the second attach with the database's default character set,
// automatic creation, and the detach with an open statement.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "DA_Database.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

// A statement holding a raw client handle of its connection, prepared in a transaction of its
// own.
class TRawStatement : public TDA_Component, public IDA_ConnectionStatement {
public:
  TRawStatement(TComponent* AOwner, TDA_Connection* C) : TDA_Component(AOwner), FConnection(C) {
    C->AddStatement(this);
  }
  ~TRawStatement() override { FConnection->RemoveStatement(this); }
  void SysDeallocate(bool) override { FConnection->DeallocateStmtHandle(Handle, false); }
  bool GetHasStmtHandle() override { return Handle != 0; }
  void SysReallocate() override { FConnection->DeallocateStmtHandle(Handle, false); }
  void SysPrepareAfterLoad() override {}
  void Unprepare() override {}
  isc_stmt_handle Handle = 0;

private:
  TDA_Connection* FConnection;
};

class ConnectionDbTest : public testsupport::EmbeddedSessionTest {
protected:
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    // Counts the attaches while passing them on to the engine.
    monitor_attach_database = [this](TDA_ClientLib* L, ISC_STATUS* St, short Len, const char* Name,
                                     isc_db_handle* H, short DpbLen, const char* Dpb) {
      ++Attaches;
      LastDpb.assign(Dpb, static_cast<std::size_t>(DpbLen));
      return L->isc_attach_database(St, Len, Name, H, DpbLen, Dpb);
    };
  }
  void TearDown() override {
    monitor_attach_database = nullptr;
    EmbeddedSessionTest::TearDown();
  }
  int Attaches = 0;
  std::string LastDpb;
};

}  // namespace

TEST_F(ConnectionDbTest, TheProgramsRoadEndsAtWin1250) {
  auto* Db = new TDA_Database(Session);
  Db->SetName(u"Database");
  // Set one by one as the program sets them, not through the fixture's connect parameters.
  Db->Params()->SetValues(u"USER NAME", Utf8ToString(testsupport::TestUser));
  Db->SetPasswordStorage(psNotSecure);
  Db->SetPassword(Utf8ToString(testsupport::TestPassword));
  Db->Params()->SetValues(u"SQL DIALECT", u"3");
  Db->Params()->SetValues(u"ROLE NAME", u"SYSDBA");
  Db->Params()->SetValues(u"CHARACTER SET", u"WIN1250");
  Db->Params()->SetValues(u"PATH", Utf8ToString(Path()));
  Db->SetCacheStatementHandles(false);
  Db->SetLoginPrompt(false);
  Db->SetConnected(true);
  Db->Open();
  ASSERT_TRUE(Db->Connected());
  EXPECT_EQ(Attaches, 1);
  EXPECT_EQ(Db->CharID(), 51);
  EXPECT_EQ(Db->CodePage(), 1250u);
  EXPECT_EQ(Db->CharSet(), u"WIN1250");
  EXPECT_EQ(Db->GetAttachedCharID(), 51);
  EXPECT_EQ(Db->SQLDialect(), 3);
  EXPECT_EQ(Db->SQLDAVersion(), 1);
  TDA_ConnectCharacteristics C;
  Db->GetCharacteristics(C);
  EXPECT_EQ(C.dbServer_Major_Version, 3);
  EXPECT_EQ(C.dbPlatform, u"LI");
  EXPECT_EQ(C.dbPage_Size, 8192);
  EXPECT_EQ(Db->PageSize(), 8192);
  EXPECT_TRUE(Db->VerifyConnection());
  String Default;
  Db->GetDefaultCharSet(Default);
  EXPECT_EQ(Default, u"WIN1250");
  Db->Close();
  EXPECT_FALSE(Db->Connected());
  EXPECT_EQ(Db->CharID(), -1);
}

TEST_F(ConnectionDbTest, WithoutACharacterSetASecondAttachTakesTheDatabaseDefault) {
  // No character set and no dialect named. The options are set one by one: a braced list of
  // designated members matches both NewConnection overloads for g++.
  TConnectOptions Options;
  Options.CharSet = u"";
  Options.Dialect = u"";
  auto* Cn = NewConnection<TDA_Connection>(Options);
  Cn->SetPasswordStorage(psParams);
  Cn->Connect();
  ASSERT_TRUE(Cn->Connected());
  EXPECT_EQ(Attaches, 2);
  EXPECT_EQ(LastDpb.substr(LastDpb.size() - 9), std::string("\x30\x07WIN1250"));
  EXPECT_EQ(Cn->CharSet(), u"WIN1250");
  EXPECT_EQ(Cn->CharID(), 51);
  EXPECT_EQ(Cn->CodePage(), 1250u);
  Cn->Disconnect();
}

TEST_F(ConnectionDbTest, AMissingDatabaseIsCreatedOnlyWhenAsked) {
  testsupport::TempDir Dir("morvelt-autocreate", testsupport::TestTempRoot());
  TConnectOptions Options;
  Options.CharSet = u"WIN1250";
  Options.Dialect = u"";
  Options.File = Dir.Sub("new.fdb");
  Options.Extra = u"PAGE SIZE=4096";
  auto* Cn = NewConnection<TDA_Connection>(Options);
  int AfterConnects = 0;
  Cn->SetAfterConnect([&](TObject*) { ++AfterConnects; });
  int AfterCreates = 0;
  Cn->SetAfterCreateDatabase([&](TObject*) { ++AfterCreates; });
  const String Msg = testsupport::MessageOf<EDA_ISCError>([&] { Cn->Connect(); });
  EXPECT_NE(Msg.find(u"335544344"), String::npos) << testsupport::U8(Msg);
  EXPECT_FALSE(std::filesystem::exists(Dir.Sub("new.fdb")));
  Cn->Connect(true);
  ASSERT_TRUE(Cn->Connected());
  EXPECT_TRUE(std::filesystem::exists(Dir.Sub("new.fdb")));
  EXPECT_EQ(AfterConnects, 2);  // the after-connect step runs again after the creation
  EXPECT_EQ(AfterCreates, 1);
  EXPECT_EQ(Cn->PageSize(), 4096);
  EXPECT_EQ(Cn->CharID(), 51);
  String Default;
  Cn->GetDefaultCharSet(Default);
  EXPECT_EQ(Default, u"WIN1250");
  Cn->Disconnect();
}

TEST_F(ConnectionDbTest, DisconnectFreesAnOpenStatementBeforeDetaching) {
  TConnectOptions Options;
  Options.CharSet = u"WIN1250";
  Options.Dialect = u"";
  Options.Connect = true;
  auto* Cn = NewConnection<TDA_Connection>(Options);
  auto* St = new TRawStatement(Session, Cn);
  Cn->AllocateStmtHandle(St->Handle);
  ASSERT_NE(St->Handle, 0u);
  // Prepared and executed: an open cursor in a transaction of the test's own.
  TDA_StatusVector Status{};
  isc_tr_handle Tr = 0;
  struct {
    isc_db_handle* Db;
    long Len;
    const char* Tpb;
  } Teb{Cn->pdbHandle(), 0, nullptr};
  ASSERT_EQ(Lib().isc_start_multiple(Status.data(), &Tr, 1, &Teb), 0);
  const char* Sql = "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS";
  ASSERT_EQ(Lib().isc_dsql_prepare(Status.data(), &Tr, &St->Handle, 0, Sql, 3, nullptr), 0);
  ASSERT_EQ(Lib().isc_dsql_execute(Status.data(), &Tr, &St->Handle, 3, nullptr), 0);
  ASSERT_EQ(Lib().isc_rollback_transaction(Status.data(), &Tr), 0);
  int Detaches = 0;
  monitor_detach_database = [&](TDA_ClientLib* L, ISC_STATUS* S, isc_db_handle* H) {
    ++Detaches;
    EXPECT_EQ(St->Handle, 0u);  // the statement went first
    return L->isc_detach_database(S, H);
  };
  Cn->Disconnect();
  monitor_detach_database = nullptr;
  EXPECT_EQ(Detaches, 1);
  EXPECT_EQ(St->Handle, 0u);
  EXPECT_FALSE(Cn->Connected());
  delete St;
}

// The schema lists are read again after every connect: a list read by a handler that ran
// before the after-connect step (here the one that sets up a new database) must not stand for
// what the database holds once connected.
TEST_F(ConnectionDbTest, SchemaListsReadBeforeTheAfterConnectStepAreReadAgain) {
  testsupport::TempDir Dir("morvelt-latelist", testsupport::TestTempRoot());
  TConnectOptions Options;
  Options.CharSet = u"WIN1250";
  Options.File = Dir.Sub("new.fdb");
  auto* Cn = NewConnection<TDA_Connection>(Options);
  auto Names = [&] { return Cn->SchemaCache()->GetSchemaCacheItemList(sciTableNames)->Text(); };
  String SeenOnCreate;
  Cn->SetAfterCreateDatabase([&](TObject*) {
    SeenOnCreate = Names();
    // The new database's tables come from a script run outside the library.
    TDA_StatusVector Status{};
    isc_tr_handle T = 0;
    struct {
      isc_db_handle* Db;
      long Len;
      const char* Tpb;
    } Teb{Cn->pdbHandle(), 0, nullptr};
    ASSERT_EQ(Lib().isc_start_multiple(Status.data(), &T, 1, &Teb), 0);
    const char* Sql = "CREATE TABLE LATE_TABLE (A INTEGER)";
    ASSERT_EQ(Lib().isc_dsql_execute_immediate(Status.data(), Cn->pdbHandle(), &T, 0, Sql, 3,
                                               nullptr),
              0);
    ASSERT_EQ(Lib().isc_commit_transaction(Status.data(), &T), 0);
  });
  Cn->Connect(true);
  ASSERT_TRUE(Cn->Connected());
  EXPECT_EQ(SeenOnCreate, u"");
  EXPECT_NE(Names().find(u"LATE_TABLE"), String::npos) << testsupport::U8(Names());
  Cn->Disconnect();
}

// A forced disconnect ends with the connection detached and every transaction on it ended, also
// when several transactions refuse their own close (an AutoCommit transaction whose commit a
// handler refuses is rolled back, and the refusal reported): one refusal must not keep the
// transactions after it open, nor the connection attached.
TEST_F(ConnectionDbTest, AForcedDisconnectEndsEveryTransactionThoughSomeRefuseTheirClose) {
  TConnectOptions Options;
  Options.CharSet = u"WIN1250";
  Options.Dialect = u"";
  Options.Connect = true;
  for (const int Refusing : {1, 3, 5}) {
    SCOPED_TRACE(Refusing);
    auto* Cn = NewConnection<TDA_Connection>(Options);
    ASSERT_TRUE(Cn->Connected());
    std::vector<TDA_Transaction*> Trs;
    for (int i = 0; i < Refusing + 1; ++i) {
      auto* T = new TDA_Transaction(Session);
      T->AddConnection(Cn);
      T->SetAutoCommit(true);
      // The last one closes without a word.
      if (i < Refusing) T->SetBeforeCommit([](TObject*) { throw Exception(u"refused"); });
      T->SetStarted(true);
      ASSERT_TRUE(T->Started());
      Trs.push_back(T);
    }
    Cn->ForceDisconnect();
    EXPECT_FALSE(Cn->Connected());
    for (TDA_Transaction* T : Trs) EXPECT_FALSE(T->Started());
    for (TDA_Transaction* T : Trs) delete T;
  }
}

// A transaction that refuses every end (its commit and its rollback both refused by handlers)
// cannot be closed by any number of tries. A forced disconnect must then not return as if it had
// done its work with the connection still attached: the caller takes a quiet return for a
// detached connection (a session closing its connections, a program ending).
TEST_F(ConnectionDbTest, AForcedDisconnectThatCannotDetachDoesNotReturnQuietly) {
  TConnectOptions Options;
  Options.CharSet = u"WIN1250";
  Options.Dialect = u"";
  Options.Connect = true;
  for (const bool AutoCommit : {true, false}) {
    SCOPED_TRACE(AutoCommit ? "AutoCommit" : "plain");
    auto* Cn = NewConnection<TDA_Connection>(Options);
    ASSERT_TRUE(Cn->Connected());
    auto* T = new TDA_Transaction(Session);
    T->AddConnection(Cn);
    T->SetAutoCommit(AutoCommit);
    T->SetBeforeCommit([](TObject*) { throw Exception(u"refused"); });
    T->SetBeforeRollback([](TObject*) { throw Exception(u"refused"); });
    T->SetStarted(true);
    ASSERT_TRUE(T->Started());
    bool Raised = false;
    try {
      Cn->ForceDisconnect();
    } catch (Exception&) {
      Raised = true;
    }
    EXPECT_TRUE(Raised || !Cn->Connected()) << "returned quietly, still attached";
    T->SetBeforeCommit(nullptr);
    T->SetBeforeRollback(nullptr);
    if (Cn->Connected()) Cn->Disconnect();
    delete T;
  }
}
