// One embedded Firebird database per test program, and a transaction per test.
//
// A fixture derives from EmbeddedDatabaseTest and, when it needs tables, creates the database
// from its script in its own SetUpTestSuite:
//
//   class OrdersDbTest : public testsupport::EmbeddedDatabaseTest {
//   protected:
//     static void SetUpTestSuite() {
//       CreateDatabase({.Script = "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10));"
//                                 "INSERT INTO T VALUES (1, 'x');"});
//     }
//   };
//
// The database is created once, on the first suite that asks for it, through the raw client
// (CREATE DATABASE run by the data-access core's client binding) in a folder of its own under
// $MORVELT_TEST_TMP (or /tmp), with the page size and default character set given (WIN1250 by
// default). Every script is run once, statement by statement, each statement committed; suites
// of one program that pass different scripts share the database and must not clash. The test's
// own attachment talks UTF-8, so Czech literals in SQL and the texts read back are plain UTF-8.
//
// Each test runs in a transaction started by SetUp and rolled back by TearDown, so tests leave
// the data as the script made it; Commit() makes a test's changes stay (and starts a new
// transaction). Data-access objects under test attach on their own through Path().
//
// A fixture that works through the data-access objects derives from EmbeddedSessionTest
// instead: each test gets a session bound to the database's client library (freed after the
// test with every connection, transaction and statement it owns), NewConnection makes a
// connection to the test database with the one set of connect parameters (ConnectParams; a
// TConnectOptions names what differs: character set, dialect, another file, further lines,
// connected at once), and NewTransaction a transaction over a connection, waiting on locks or not.
// The test account lives in this file alone (TestUser, AccountSql, AttachDpb): scripts/check-connect
// fails on a db test that writes connect parameters of its own.
//
// The embedded engine keeps its lock files in $FIREBIRD_LOCK; scripts/test sets it, and a bare
// run of a test program gets a private folder (EnsureFirebirdLock) before the client loads.
// The database is detached and its folder removed after the last test of the program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "DA_ClientLib.h"
#include "DA_ComponentSession.h"
#include "DA_Database.h"
#include "DA_Transaction.h"
#include "TestSandbox.h"

namespace testsupport {

// The account every test attachment uses (the embedded engine takes any password; a server
// test's own accounts are its business).
inline constexpr const char* TestUser = "SYSDBA";
inline constexpr const char* TestPassword = "masterkey";

// The account written as the SQL of CREATE, CONNECT and DROP DATABASE takes it.
inline std::string AccountSql() {
  return std::string("USER '") + TestUser + "' PASSWORD '" + TestPassword + "'";
}

// A parameter block for an attachment a test makes through the raw client: the test account
// and, unless empty, the attachment's character set.
inline std::string AttachDpb(const std::string& CharSet = std::string()) {
  std::string Dpb{static_cast<char>(isc_dpb_version1)};
  auto Add = [&Dpb](char Tag, const std::string& Value) {
    Dpb += Tag;
    Dpb += static_cast<char>(Value.size());
    Dpb += Value;
  };
  Add(isc_dpb_user_name, TestUser);
  Add(isc_dpb_password, TestPassword);
  if (!CharSet.empty()) Add(isc_dpb_lc_ctype, CharSet);
  return Dpb;
}

// The folder test files go to: $MORVELT_TEST_TMP when the runner set it, /tmp otherwise.
inline std::string TestTempRoot() {
  const char* Root = ::getenv("MORVELT_TEST_TMP");
  return Root && *Root ? Root : "/tmp";
}

// Gives the embedded engine a lock folder of the process's own when the runner set none; call
// before the client library loads (every fixture below does).
inline void EnsureFirebirdLock() {
  const char* Lock = ::getenv("FIREBIRD_LOCK");
  if (Lock && *Lock) {
    std::error_code Ec;
    std::filesystem::create_directories(Lock, Ec);
    return;
  }
  // Kept for the life of the process: the engine holds its lock files open until exit.
  static const TempDir Folder("morvelt-fblock", TestTempRoot());
  ::setenv("FIREBIRD_LOCK", Folder.Path().c_str(), 1);
}

struct TEmbeddedDatabaseOptions {
  // Statements separated by ";" (quotes and comments respected; no SET TERM, so a procedure body
  // with semicolons goes through a fixture's Exec instead).
  std::string Script;
  int PageSize = 8192;
  std::string CharSet = "WIN1250";
};

// The process's one database. Reached through EmbeddedDatabaseTest; a test needing more (its
// own attachment, the client's calls) uses Lib(), Path() and Handle().
class TEmbeddedDatabase {
public:
  // Creates the database on the first call and runs each script not run before; later calls
  // must agree on page size and character set.
  static TEmbeddedDatabase& Create(const TEmbeddedDatabaseOptions& Options) {
    std::unique_ptr<TEmbeddedDatabase>& Db = Slot();
    if (!Db) {
      Db.reset(new TEmbeddedDatabase(Options));
      // Detached after the program's last test; a repeated run creates it anew.
      ::testing::AddGlobalTestEnvironment(new TCloser);
    } else if (Db->FOptions.PageSize != Options.PageSize ||
               Db->FOptions.CharSet != Options.CharSet) {
      throw std::logic_error("one database per test program: page size and character set differ");
    }
    Db->RunScript(Options.Script);
    return *Db;
  }
  static bool Exists() { return Slot() != nullptr; }
  static TEmbeddedDatabase& Current() {
    if (!Slot()) throw std::logic_error("no test database: call CreateDatabase first");
    return *Slot();
  }

  ~TEmbeddedDatabase() {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    if (FDb) FLib->isc_detach_database(Status, &FDb);
    FLib.reset();
  }

  TDA_ClientLib& Lib() { return *FLib; }
  isc_db_handle& Handle() { return FDb; }
  const std::string& Path() const { return FPath; }

  // The client's message lines for a failed call.
  std::string StatusText(const ISC_STATUS* Status) {
    std::string Text;
    char Buf[512];
    const ISC_STATUS* P = Status;
    while (FLib->fb_interpret(Buf, sizeof Buf, &P) > 0) Text += std::string(Buf) + "\n";
    return Text;
  }
  // Raises std::runtime_error with the client's message when Code is not 0.
  void Check(ISC_STATUS Code, const ISC_STATUS* Status, const std::string& What) {
    if (Code != 0) throw std::runtime_error(What + "\n" + StatusText(Status));
  }

  isc_tr_handle StartTransaction() {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_tr_handle Tr = 0;
    // The transaction existence block of one database: handle, parameter length, parameters.
    struct {
      isc_db_handle* Db;
      long Len;
      const char* Tpb;
    } Teb{&FDb, 0, nullptr};
    Check(FLib->isc_start_multiple(Status, &Tr, 1, &Teb), Status, "start transaction");
    return Tr;
  }
  void Commit(isc_tr_handle& Tr) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    if (Tr) Check(FLib->isc_commit_transaction(Status, &Tr), Status, "commit");
  }
  void Rollback(isc_tr_handle& Tr) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    if (Tr) Check(FLib->isc_rollback_transaction(Status, &Tr), Status, "rollback");
  }
  void Exec(isc_tr_handle& Tr, const std::string& Sql) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    Check(FLib->isc_dsql_execute_immediate(Status, &FDb, &Tr, 0, Sql.c_str(), SQL_DIALECT_V6,
                                           nullptr),
          Status, Sql);
  }
  // The first column of the first row, as text (the server's own conversion; dates come as
  // "2024-02-29"); nullopt for NULL or no row.
  std::optional<std::string> Scalar(isc_tr_handle& Tr, const std::string& Sql) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_stmt_handle St = 0;
    Check(FLib->isc_dsql_allocate_statement(Status, &FDb, &St), Status, "allocate statement");
    std::vector<char> OutMem(XSQLDA_LENGTH(1));
    auto* Out = reinterpret_cast<XSQLDA*>(OutMem.data());
    Out->version = SQLDA_VERSION1;
    Out->sqln = 1;
    std::vector<char> Value(2 + 32765);
    short Null = 0;
    std::string Error;
    ISC_STATUS Fetched = 100;
    if (FLib->isc_dsql_prepare(Status, &Tr, &St, 0, Sql.c_str(), SQL_DIALECT_V6, Out) != 0 ||
        Out->sqld < 1) {
      Error = Sql + "\n" + (Out->sqld < 1 ? std::string("no column\n") : StatusText(Status));
    } else {
      Out->sqlvar[0].sqltype = SQL_VARYING + 1;
      Out->sqlvar[0].sqlsubtype = 0;
      Out->sqlvar[0].sqlscale = 0;
      Out->sqlvar[0].sqllen = static_cast<ISC_SHORT>(Value.size() - 2);
      Out->sqlvar[0].sqldata = Value.data();
      Out->sqlvar[0].sqlind = &Null;
      if (FLib->isc_dsql_execute(Status, &Tr, &St, SQL_DIALECT_V6, nullptr) != 0 ||
          ((Fetched = FLib->isc_dsql_fetch(Status, &St, SQL_DIALECT_V6, Out)) != 0 &&
           Fetched != 100))
        Error = Sql + "\n" + StatusText(Status);
    }
    ISC_STATUS Ignored[ISC_STATUS_LENGTH] = {};
    FLib->isc_dsql_free_statement(Ignored, &St, DSQL_drop);
    if (!Error.empty()) throw std::runtime_error(Error);
    if (Fetched == 100 || Null) return std::nullopt;
    const auto Len = static_cast<std::size_t>(static_cast<unsigned char>(Value[0]) |
                                              static_cast<unsigned char>(Value[1]) << 8);
    return std::string(Value.data() + 2, Len);
  }

  // Splits a script into statements at ";" outside quotes and comments.
  static std::vector<std::string> SplitScript(const std::string& Script) {
    std::vector<std::string> Out;
    std::string Cur;
    auto Flush = [&] {
      const auto B = Cur.find_first_not_of(" \t\r\n");
      if (B != std::string::npos) Out.push_back(Cur.substr(B));
      Cur.clear();
    };
    for (std::size_t i = 0; i < Script.size(); ++i) {
      const char C = Script[i];
      if (C == '\'' || C == '"') {
        const std::size_t End = Script.find(C, i + 1);
        const std::size_t Stop = End == std::string::npos ? Script.size() : End + 1;
        Cur.append(Script, i, Stop - i);
        i = Stop - 1;
      } else if (C == '-' && i + 1 < Script.size() && Script[i + 1] == '-') {
        const std::size_t End = Script.find('\n', i);
        i = End == std::string::npos ? Script.size() : End;
      } else if (C == '/' && i + 1 < Script.size() && Script[i + 1] == '*') {
        const std::size_t End = Script.find("*/", i + 2);
        i = End == std::string::npos ? Script.size() : End + 1;
      } else if (C == ';') {
        Flush();
      } else {
        Cur += C;
      }
    }
    Flush();
    return Out;
  }

private:
  struct TCloser : ::testing::Environment {
    void TearDown() override { Slot().reset(); }
  };

  static std::unique_ptr<TEmbeddedDatabase>& Slot() {
    static std::unique_ptr<TEmbeddedDatabase> Db;
    return Db;
  }

  explicit TEmbeddedDatabase(const TEmbeddedDatabaseOptions& Options)
      : FOptions(Options), FDir("morvelt-db", TestTempRoot()) {
    EnsureFirebirdLock();
    FPath = FDir.Sub("test.fdb");
    FLib = std::make_unique<TDA_ClientLib>(nullptr);
    FLib->Open();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_tr_handle None = 0;
    const std::string Create =
        "CREATE DATABASE '" + FPath + "' USER '" + TestUser + "' PASSWORD '" + TestPassword +
        "' PAGE_SIZE " +
        std::to_string(Options.PageSize) + " DEFAULT CHARACTER SET " + Options.CharSet;
    Check(FLib->isc_dsql_execute_immediate(Status, &FDb, &None, 0, Create.c_str(), SQL_DIALECT_V6,
                                           nullptr),
          Status, Create);
    Check(FLib->isc_detach_database(Status, &FDb), Status, "detach");
    // Attached again talking UTF-8, and with forced writes off: a test database need not
    // survive a power cut, and every commit would otherwise wait for the disk.
    std::string Dpb{static_cast<char>(isc_dpb_version1)};
    auto Add = [&Dpb](char Tag, const std::string& Value) {
      Dpb += Tag;
      Dpb += static_cast<char>(Value.size());
      Dpb += Value;
    };
    Add(isc_dpb_user_name, TestUser);
    Add(isc_dpb_password, TestPassword);
    Add(isc_dpb_lc_ctype, "UTF8");
    Add(isc_dpb_force_write, std::string(1, '\0'));
    Check(FLib->isc_attach_database(Status, 0, FPath.c_str(), &FDb, static_cast<short>(Dpb.size()),
                                    Dpb.data()),
          Status, "attach " + FPath);
  }

  void RunScript(const std::string& Script) {
    if (Script.empty() || !FScripts.insert(Script).second) return;
    for (const std::string& Sql : SplitScript(Script)) {
      isc_tr_handle Tr = StartTransaction();
      try {
        Exec(Tr, Sql);
      } catch (...) {
        Rollback(Tr);
        throw;
      }
      Commit(Tr);
    }
  }

  TEmbeddedDatabaseOptions FOptions;
  TempDir FDir;
  std::string FPath;
  std::unique_ptr<TDA_ClientLib> FLib;
  isc_db_handle FDb = 0;
  std::set<std::string> FScripts;
};

// The base of a database test fixture: see the top of this file.
class EmbeddedDatabaseTest : public ::testing::Test {
protected:
  // An empty database; a fixture with tables hides this with its own that passes its script.
  static void SetUpTestSuite() { CreateDatabase({}); }
  static TEmbeddedDatabase& CreateDatabase(const TEmbeddedDatabaseOptions& Options) {
    return TEmbeddedDatabase::Create(Options);
  }

  void SetUp() override { FTr = Database().StartTransaction(); }
  void TearDown() override {
    try {
      Database().Rollback(FTr);
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
  }

  static TEmbeddedDatabase& Database() { return TEmbeddedDatabase::Current(); }
  static TDA_ClientLib& Lib() { return Database().Lib(); }
  static const std::string& Path() { return Database().Path(); }
  isc_db_handle& Db() { return Database().Handle(); }
  // The test's transaction.
  isc_tr_handle& Tr() { return FTr; }

  // Runs a statement in the test's transaction; a failure fails the test with the client's text.
  void Exec(const std::string& Sql) {
    try {
      Database().Exec(FTr, Sql);
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
  }
  // The first column of the first row as text; nullopt for NULL or no row.
  std::optional<std::string> Scalar(const std::string& Sql) {
    try {
      return Database().Scalar(FTr, Sql);
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
      return std::nullopt;
    }
  }
  // The first column of the first row as a number; -1 (and a failure) when it is not one.
  long long ScalarInt(const std::string& Sql) {
    const std::optional<std::string> Text = Scalar(Sql);
    try {
      if (Text) return std::stoll(*Text);
    } catch (const std::exception&) {
    }
    ADD_FAILURE() << Sql << ": no number (" << Text.value_or("NULL") << ")";
    return -1;
  }
  // Makes the test's changes stay and goes on in a new transaction.
  void Commit() {
    try {
      Database().Commit(FTr);
      FTr = Database().StartTransaction();
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
  }

private:
  isc_tr_handle FTr = 0;
};

// The base of a fixture that works through the data-access objects: see the top of this file.
class EmbeddedSessionTest : public EmbeddedDatabaseTest {
protected:
  void SetUp() override {
    EmbeddedDatabaseTest::SetUp();
    RenewSession();
  }
  void TearDown() override {
    FreeSession();
    EmbeddedDatabaseTest::TearDown();
  }
  // Frees the session with everything it owns; a TearDown that must put something back only
  // after every connection is gone, or before its own hooks go, calls it first.
  void FreeSession() {
    delete Session;
    Session = nullptr;
  }
  // Frees the session with everything it owns and makes a new one, for a step that must run
  // with none of the test's connections or prepared statements about.
  void RenewSession() {
    FreeSession();
    Session = new TDA_Session(nullptr);
    Session->SetClientLib(&Lib());
  }

  // How a test connection differs from the usual one (UTF-8, dialect 3, the test database):
  //   NewConnection({.CharSet = u"WIN1250", .Connect = true})
  struct TConnectOptions {
    // Empty: no character set is named, and the attachment takes the database's default.
    String CharSet = u"UTF8";
    // Empty: no dialect is named.
    String Dialect = u"3";
    // Another database file (a second database the test made); empty: the test database.
    // Every member has an initialiser, so that designated initialisers may leave any out under
    // every compiler's missing-initialiser warning.
    std::string File{};
    // Further parameter lines, CRLF between them ("PAGE SIZE=4096").
    String Extra{};
    bool Connect = false;
    // The owner: a session of the test's own (one that writes beside the test's connections
    // and goes with its own), or null: the fixture's.
    TComponent* Owner = nullptr;
  };

  // The parameters of a test connection: the test account, a character set and a dialect.
  static String ConnectParams(const TConnectOptions& Options) {
    String Text = u"USER NAME=" + Utf8ToString(TestUser) + u"\r\nPASSWORD=" +
                  Utf8ToString(TestPassword);
    if (!Options.Dialect.empty()) Text += u"\r\nSQL DIALECT=" + Options.Dialect;
    if (!Options.CharSet.empty()) Text += u"\r\nCHARACTER SET=" + Options.CharSet;
    if (!Options.Extra.empty()) Text += u"\r\n" + Options.Extra;
    return Text;
  }
  static String ConnectParams(const String& CharSet = u"UTF8", const String& Dialect = u"3") {
    TConnectOptions Options;
    Options.CharSet = CharSet;
    Options.Dialect = Dialect;
    return ConnectParams(Options);
  }
  // A connection of class T (a TDA_Database unless told otherwise), owned by the session, to
  // the test database or to Options.File; connected only when Options.Connect says so.
  template <class T = TDA_Database>
  T* NewConnection(const TConnectOptions& Options) {
    auto* C = new T(Options.Owner ? Options.Owner : Session);
    C->Params()->SetText(ConnectParams(Options));
    C->SetPath(Utf8ToString(Options.File.empty() ? Path() : Options.File));
    if (Options.Connect) C->Connect();
    return C;
  }
  template <class T = TDA_Database>
  T* NewConnection() {
    return NewConnection<T>(TConnectOptions());
  }
  // The character set is deduced, not a String parameter: one compiler takes a braced list of
  // the options' designated members for a String too, and then calls the options form ambiguous.
  template <class T = TDA_Database, class S>
    requires std::is_convertible_v<const S&, String>
  T* NewConnection(const S& CharSet, const String& Dialect = u"3",
                   const std::string& File = std::string()) {
    TConnectOptions Options;
    Options.CharSet = CharSet;
    Options.Dialect = Dialect;
    Options.File = File;
    return NewConnection<T>(Options);
  }
  // A transaction owned by the session over connection C; LockWait false (its default) makes a
  // write that meets another attachment's lock fail at once instead of waiting.
  TDA_Transaction* NewTransaction(TDA_Connection* C, bool LockWait = false) {
    auto* Tr = new TDA_Transaction(Session);
    Tr->SetDA_Connection(C);
    Tr->SetLockWait(LockWait);
    return Tr;
  }

  TDA_Session* Session = nullptr;
};

}  // namespace testsupport
