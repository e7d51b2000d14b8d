// Statements on an embedded database: prepare, execute and fetch per statement type, singleton
// selects and empty sets, rows affected, the plan, parameters, and CanPrepare leaving the
// statement's own preparation alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComponentStreams.h"
#include "DA_ColumnNumeric.h"
#include "DA_ColumnText.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Schema.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "DA_StatementLink.h"
#include "DA_Transaction.h"
#include "DateUtils.h"
#include "EmbeddedDatabase.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "PublishedProps.h"

namespace {

class StatementDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE ST (ID INTEGER NOT NULL, NAZEV VARCHAR(40),"
                              " CASTKA NUMERIC(18,2), KDY TIMESTAMP);"
                              "INSERT INTO ST VALUES (1, 'jedna', 1.50, '2023-02-15 10:00:00');"
                              "INSERT INTO ST VALUES (2, 'dva', 2.25, NULL);"
                              "INSERT INTO ST VALUES (3, 'tři', NULL, NULL);"
                              "CREATE GENERATOR GEN_ST;"
                              "CREATE TABLE ST2 (ID INTEGER, POZN VARCHAR(10));"
                              "INSERT INTO ST2 VALUES (1, 'x');"
                              "CREATE DOMAIN D_POZN VARCHAR(10);"
                              "CREATE TABLE ST3 (ID INTEGER, POZN D_POZN);"
                              "CREATE TABLE STB (ID INTEGER NOT NULL PRIMARY KEY,"
                              " T BLOB SUB_TYPE TEXT);"
                              "CREATE TABLE CS_M (ID INTEGER NOT NULL PRIMARY KEY,"
                              " KOD VARCHAR(10) CHARACTER SET WIN1250 NOT NULL UNIQUE"
                              " COLLATE PXW_CSY, MNOZ INTEGER DEFAULT 5,"
                              " DVOJ COMPUTED BY (MNOZ * 2),"
                              " POZN BLOB SUB_TYPE TEXT CHARACTER SET WIN1250 COLLATE PXW_CSY,"
                              " U8 VARCHAR(10) CHARACTER SET UTF8,"
                              " U8B BLOB SUB_TYPE TEXT CHARACTER SET UTF8);"
                              "CREATE TABLE CS_D (ID INTEGER NOT NULL,"
                              " M_ID INTEGER REFERENCES CS_M(ID));"
                              "CREATE TABLE STA (ID INTEGER, T VARCHAR(10) CHARACTER SET WIN1256);"
                              "CREATE TABLE T2 (CISLO_ORG INTEGER, NAZEV VARCHAR(10),"
                              " NOTE VARCHAR(10));"
                              "INSERT INTO T2 VALUES (1, 'one', 'n1');"
                              "INSERT INTO T2 VALUES (2, 'two', 'n2');"
                              "CREATE TABLE LT (ID INTEGER NOT NULL);"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection(u"WIN1250");
    Db->Connect();
  }
  TDA_Statement* NewStatement(const String& Sql) {
    auto* S = new TDA_Statement(Session);
    S->SetConnection(Db);
    S->SetSQLText(Sql);
    return S;
  }
  // A transaction on Db that ends only when told to.
  TDA_Transaction* NewManualTransaction() {
    auto* Tr = new TDA_Transaction(Session);
    Tr->AddConnection(Db);
    Tr->SetAutoCommit(false);
    return Tr;
  }
  // Counts every end Tr reports, whole or retaining.
  static void CountEveryEnd(TDA_Transaction* Tr, int& Ends) {
    Tr->SetAfterCommit([&Ends](TObject*) { ++Ends; });
    Tr->SetAfterRollback([&Ends](TObject*) { ++Ends; });
    Tr->SetAfterCommitRetaining([&Ends](TObject*) { ++Ends; });
    Tr->SetAfterRollbackRetaining([&Ends](TObject*) { ++Ends; });
  }
  // Runs Text by one of the two immediate routes (Immed2: ExecImmed2, else ExecuteImmediate).
  static void RunImmediate(TDA_Statement* S, bool Immed2, const String& Text) {
    if (Immed2)
      S->ExecImmed2(Text, nullptr, tmUnknown, nullptr);
    else
      S->ExecuteImmediate(Text, nullptr, tmUnknown);
  }
  // A statement reads in one transaction and writes through another. It reads its first row,
  // then End ends one of the two (Own: the one it reads in); Keeps: the statement stays open.
  // Open, it reads on from where it stood; then, closed and opened again, it reads every row.
  void EndOneOfTheStatementsTransactions(bool Own, bool Keeps,
                                         const std::function<void(TDA_Transaction*)>& End) {
    TDA_Transaction* Read = NewTransaction(Db);
    TDA_Transaction* Upd = NewTransaction(Db);
    auto* S = NewStatement(u"SELECT NAZEV FROM ST ORDER BY ID");
    S->SetTransaction(Read);
    S->SetTransactionForUpdates(Upd);
    auto Free = OnScopeExit([&] {
      delete S;
      for (TDA_Transaction* T : {Read, Upd})
        if (T->Started()) T->Rollback();
    });
    S->Open();
    ASSERT_TRUE(S->Fetch());
    EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"jedna");
    TDA_Transaction* Ending = Own ? Read : Upd;
    if (!Ending->Started()) Ending->StartTransaction();
    End(Ending);
    EXPECT_EQ(S->Active(), Keeps);
    std::vector<String> Names;
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                if (S->Active()) {
                  while (S->Fetch()) Names.push_back(S->FieldByName(u"NAZEV")->GetAsString());
                  EXPECT_EQ(Names, (std::vector<String>{u"dva", u"tři"}));
                }
                S->SetActive(false);
                S->Open();
                Names.clear();
                while (S->Fetch()) Names.push_back(S->FieldByName(u"NAZEV")->GetAsString());
              })),
              "(no exception)");
    EXPECT_EQ(Names, (std::vector<String>{u"jedna", u"dva", u"tři"}));
  }
  TDA_Database* Db = nullptr;
};

}  // namespace

TEST_F(StatementDbTest, ACursorSelectFetchesEveryRowThenEnds) {
  auto* S = NewStatement(u"SELECT ID, NAZEV, CASTKA, KDY FROM ST WHERE ID >= :MIN ORDER BY ID");
  S->Prepare();
  ASSERT_TRUE(S->Prepared());
  EXPECT_EQ(S->StatementType(), stSelect);
  EXPECT_EQ(S->FieldCount(), 4);
  ASSERT_EQ(S->ParamCount(), 1);
  S->ParamByName(u"MIN")->SetAsInteger(2);
  S->Open();
  ASSERT_TRUE(S->Active());
  EXPECT_FALSE(S->CursorName().empty());
  EXPECT_LE(S->CursorName().size(), 31u);
  std::vector<String> Names;
  while (S->Fetch()) Names.push_back(S->FieldByName(u"NAZEV")->GetAsString());
  EXPECT_EQ(Names, (std::vector<String>{u"dva", u"tři"}));
  EXPECT_FALSE(S->Active());
  EXPECT_NE(S->StatementPlan().find(u"PLAN"), String::npos);
}

TEST_F(StatementDbTest, ActiveExecutesAndClosesAndNameListsCoverEveryColumn) {
  // Active: true executes (a select without Open is a singleton), false closes.
  auto* S = NewStatement(u"SELECT ID, NAZEV FROM ST WHERE ID >= :MIN AND ID <= :MAX");
  S->ParamByName(u"MIN")->SetAsInteger(2);
  S->ParamByName(u"MAX")->SetAsInteger(2);
  S->SetActive(true);
  ASSERT_TRUE(S->Active());
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"dva");
  S->SetActive(false);
  EXPECT_FALSE(S->Active());
  S->ParamByName(u"MIN")->SetAsInteger(3);
  S->ParamByName(u"MAX")->SetAsInteger(3);
  S->SetActive(true);
  ASSERT_TRUE(S->Active());
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"tři");
  S->SetActive(false);
  EXPECT_FALSE(S->Active());
  TStringList Names;
  Names.Add(u"stale");
  S->GetParamNamesList(&Names);
  EXPECT_EQ(Names.CommaText(), u"MIN,MAX");
  S->GetFieldNamesList(&Names);
  EXPECT_EQ(Names.CommaText(), u"ID,NAZEV");
  S->GetParamNamesList(nullptr);  // ignored
  S->GetFieldNamesList(nullptr);
}

TEST_F(StatementDbTest, ASingletonSelectFillsTheFieldRowAndAnEmptySetIsEndOfData) {
  auto* S = NewStatement(u"SELECT NAZEV, CASTKA FROM ST WHERE ID = :ID");
  S->ParamByName(u"ID")->SetAsInteger(1);
  S->ExecSQL();
  EXPECT_TRUE(S->Active());
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"jedna");
  EXPECT_EQ(S->FieldByName(u"CASTKA")->GetAsString(), u"1.50");
  S->ParamByName(u"ID")->SetAsInteger(99);
  EXPECT_THROW(S->ExecSQL(), EDA_ISCError);  // no row: the server's error without the setting
  S->SetTreatSingletonEmptySetAsEof(true);
  S->ExecSQL();
  EXPECT_FALSE(S->Active());
  EXPECT_TRUE(S->FieldByName(u"NAZEV")->IsNull());
}

TEST_F(StatementDbTest, EachStatementTypeExecutesAndCountsItsRows) {
  struct Case {
    const char16_t* Sql;
    TDA_StatementType Type;
    Integer Rows;
  };
  const Case Cases[] = {
      {u"INSERT INTO ST (ID, NAZEV) VALUES (10, 'deset')", stInsert, 1},
      {u"UPDATE ST SET NAZEV = 'x' WHERE ID >= 2", stUpdate, 3},
      {u"DELETE FROM ST WHERE ID = 10", stDelete, 1},
      {u"INSERT INTO ST (ID) SELECT ID + 100 FROM ST WHERE ID < 3", stInsert, 2},
      {u"CREATE TABLE ST_DDL (A INTEGER)", stDDL, -1},
  };
  // A transaction of the test's own that keeps its work until told.
  auto* Tr = NewManualTransaction();
  for (const Case& C : Cases) {
    auto* S = NewStatement(C.Sql);
    S->SetTransaction(Tr);
    // The text holds a SELECT but is no select: not taken for a singleton.
    EXPECT_EQ(S->GetIsSelectSQL(), false) << StringToUtf8(C.Sql);
    S->ExecSQL();
    EXPECT_EQ(S->StatementType(), C.Type) << StringToUtf8(C.Sql);
    EXPECT_EQ(S->RowsAffected(), C.Rows) << StringToUtf8(C.Sql);
    // A statement that changed data tells its transaction it holds work.
    EXPECT_TRUE(Tr->TransactionIsActive()) << StringToUtf8(C.Sql);
  }
  Tr->Rollback();
}

// A select is told by its first word outside comments, the same before the prepare as after.
TEST_F(StatementDbTest, ASelectLedByACommentIsASelectBeforeAndAfterThePrepare) {
  struct Case {
    const char16_t* Sql;
    bool Select;
    TDA_StatementType Type;
  };
  const Case Cases[] = {
      {u"SELECT ID FROM ST", true, stSelect},
      {u"WITH X AS (SELECT ID FROM ST) SELECT ID FROM X", true, stSelect},
      {u"/* note */ SELECT ID FROM ST", true, stSelect},
      {u"-- note\r\nSELECT ID FROM ST", true, stSelect},
      {u"/* a */ /* b */\r\n-- c\r\nselect ID from ST for update", true, stSelectForUpdate},
      {u"INSERT INTO ST (ID) SELECT ID + 100 FROM ST", false, stInsert},
      {u"/* note */ INSERT INTO ST (ID) SELECT ID + 100 FROM ST", false, stInsert},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    auto* S = NewStatement(C.Sql);
    EXPECT_EQ(S->GetIsSelectSQL(), C.Select) << "before the prepare";
    S->Prepare();
    EXPECT_EQ(S->GetIsSelectSQL(), C.Select) << "after the prepare";
    EXPECT_EQ(S->StatementType(), C.Type);
  }
}

TEST_F(StatementDbTest, ParametersOfEveryKindRoundTrip) {
  auto* Tr = NewManualTransaction();
  auto* Ins =
      NewStatement(u"INSERT INTO ST (ID, NAZEV, CASTKA, KDY) VALUES (:ID, :NAZEV, :CASTKA, :KDY)");
  Ins->SetTransaction(Tr);
  Ins->ParamByName(u"ID")->SetAsInteger(50);
  Ins->ParamByName(u"NAZEV")->SetAsString(u"Česká pošta – středisko");
  Ins->ParamByName(u"CASTKA")->SetAsString(u"1234567890123456.78");
  Ins->ParamByName(u"KDY")->SetAsString(u"15.2.2023 10:20:30");
  Ins->ExecSQL();
  Ins->ParamByName(u"ID")->SetAsInteger(51);
  for (const char16_t* N : {u"NAZEV", u"CASTKA", u"KDY"}) Ins->ParamByName(N)->Clear();
  Ins->ExecSQL();
  auto* Sel = NewStatement(u"SELECT NAZEV, CASTKA, KDY FROM ST WHERE ID = :ID");
  Sel->SetTransaction(Tr);
  Sel->ParamByName(u"ID")->SetAsInteger(50);
  Sel->ExecSQL();
  EXPECT_EQ(Sel->FieldByName(u"NAZEV")->GetAsString(), u"Česká pošta – středisko");
  EXPECT_EQ(Sel->FieldByName(u"CASTKA")->GetAsString(), u"1234567890123456.78");
  EXPECT_FALSE(Sel->FieldByName(u"KDY")->IsNull());
  Sel->ParamByName(u"ID")->SetAsInteger(51);
  Sel->ExecSQL();
  for (const char16_t* N : {u"NAZEV", u"CASTKA", u"KDY"})
    EXPECT_TRUE(Sel->FieldByName(N)->IsNull());
  Tr->Rollback();
}

TEST_F(StatementDbTest, AnOptionalFilterParameterIsOneValueSentTwice) {
  // The server describes the first occurrence (":P IS NULL") with no type of its own; the
  // second one's type serves both.
  auto* S = NewStatement(u"SELECT ID FROM ST WHERE (:P IS NULL OR ID = :P) ORDER BY ID");
  S->Prepare();
  ASSERT_EQ(S->ParamCount(), 1);
  auto Ids = [S] {
    std::vector<Integer> R;
    S->Open();
    while (S->Fetch()) R.push_back(S->FieldByName(u"ID")->GetAsInteger());
    return R;
  };
  S->ParamByName(u"P")->Clear();
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3}));
  S->ParamByName(u"P")->SetAsInteger(2);
  EXPECT_EQ(Ids(), (std::vector<Integer>{2}));
  S->ParamByName(u"P")->SetAsInteger(7);
  EXPECT_EQ(Ids(), (std::vector<Integer>{}));
}

TEST_F(StatementDbTest, SqlTextTravelsInTheConnectionCharacterSet) {
  // The process's code page (1250) has no Arabic letters; the attachment's set (WIN1256) has.
  auto* Ar = NewConnection({.CharSet = u"WIN1256", .Connect = true});
  auto* Tr = new TDA_Transaction(Session);
  Tr->AddConnection(Ar);
  Tr->SetAutoCommit(false);
  auto Run = [&](const String& Sql) {
    auto* S = new TDA_Statement(Session);
    S->SetConnection(Ar);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->ExecSQL();
    return S;
  };
  Run(u"INSERT INTO STA (ID, T) VALUES (1, '\u0628\u064A\u062A')");
  EXPECT_EQ(Run(u"SELECT T FROM STA WHERE ID = 1")->FieldByName(u"T")->GetAsString(),
            u"\u0628\u064A\u062A");
  EXPECT_EQ(Run(u"SELECT COUNT(*) FROM STA WHERE T = '\u0628\u064A\u062A'")
                ->Fields()
                ->ColumnAt(0)
                ->GetAsInteger(),
            1);
  Tr->Rollback();
}

TEST_F(StatementDbTest, PasswordLiteralsNeverReachTheMonitor) {
  // The immediate command's line (cut at 35 characters) and the SQL section of the errors both
  // print SQL text; neither shows the literal.
  std::vector<String> Trace;
  monitor_ClientTrace = [&](const String& T) { Trace.push_back(T); };
  auto* Tr = new TDA_Transaction(Session);
  Tr->AddConnection(Db);
  (void)testsupport::MessageOf(
      [&] { Tr->ExecuteImmediate(u"ALTER USER NOBODY54 PASSWORD 'tajne1'", false); });
  auto* S = NewStatement(u"UPDATE ST SET NAZEV = 'x' WHERE PASSWORD = 'tajne2' AND ID = 1");
  EXPECT_THROW(S->ExecSQL(), EDA_ISCError);
  monitor_ClientTrace = nullptr;
  bool Immediate = false, ErrorSql = false;
  for (const String& T : Trace) {
    EXPECT_EQ(T.find(u"tajne"), String::npos) << testsupport::U8(T);
    Immediate = Immediate || T.find(u"ALTER USER NOBODY54 PASSWORD ''***''") != String::npos;
    ErrorSql = ErrorSql || T.find(u"WHERE PASSWORD = '***' AND ID = 1") != String::npos;
  }
  EXPECT_TRUE(Immediate);
  EXPECT_TRUE(ErrorSql);
}

TEST_F(StatementDbTest, CanPrepareLeavesThePreparationAsItWas) {
  auto* S = NewStatement(u"SELECT ID, NAZEV FROM ST WHERE ID = 1");
  S->Prepare();
  const isc_stmt_handle H = S->stHandle();
  EXPECT_TRUE(S->CanPrepare(u"SELECT KDY FROM ST"));
  EXPECT_FALSE(S->CanPrepare(u"SELECT NOPE FROM ST"));
  EXPECT_EQ(S->stHandle(), H);
  S->ExecSQL();  // still the statement's own text and descriptors
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"jedna");
}

TEST_F(StatementDbTest, AFailedPrepareRaisesAndLeavesTheStatementUnprepared) {
  auto* S = NewStatement(u"SELECT NOPE FROM ST");
  EXPECT_THROW(S->Prepare(), EDA_ISCError);
  EXPECT_FALSE(S->Prepared());
  EXPECT_FALSE(S->TryPrepare());
  auto* Blank = NewStatement(u"  ");
  EXPECT_THROW(Blank->Prepare(), EDA_StatementError);
  EXPECT_EQ(NewStatement(u"SELECT 1 FROM RDB$DATABASE")->StatementPlan(), u"Unprepared statement");
}

TEST_F(StatementDbTest, ChangingTheTextPreparesAgain) {
  auto* S = NewStatement(u"SELECT ID FROM ST WHERE ID = 1");
  S->ExecSQL();
  EXPECT_EQ(S->FieldCount(), 1);
  S->SetSQLText(u"SELECT ID, NAZEV FROM ST WHERE ID = 2");
  S->ExecSQL();
  EXPECT_EQ(S->FieldCount(), 2);
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"dva");
}

TEST_F(StatementDbTest, CursorNamesComeFromAProcessCounter) {
  const String A = DA_NextCursorName(), B = DA_NextCursorName();
  EXPECT_NE(A, B);
  EXPECT_LE(A.size(), 31u);
}

TEST_F(StatementDbTest, GeneratorValuesInDialectThreeAndOne) {
  auto* S = NewStatement(u"SELECT 1 FROM RDB$DATABASE");
  const Int64 A = S->GeneratorValue(u"GEN_ST", 1);
  EXPECT_EQ(S->GeneratorValue(u"GEN_ST", 5), A + 5);
  // A name is quoted as the connection quotes it: both reach the same generator.
  EXPECT_EQ(S->GeneratorValue(u"gen_st", 1), A + 6);
  EXPECT_EQ(Db->Gen_ID(u"gen_st", 0, DA_NoTransaction), S->GeneratorValue(u"gen_st", 0));
  EXPECT_THROW(S->GeneratorValue(u"\"gen_st\"", 1), EDA_StatementError);
  EXPECT_EQ(S->NextValue(u"GEN_ST", TDA_Statement::OwnTransaction), A + 7);
  EXPECT_THROW(S->GeneratorValue(u"NO_SUCH_GEN", 1), EDA_StatementError);
  // A dialect-1 database (in the test database's folder, removed with it): its generators are
  // read through the same 64-bit value, and a name in any case is upper-cased.
  const std::string D1 = (std::filesystem::path(Path()).parent_path() / "dialect1.fdb").string();
  if (!std::filesystem::exists(D1)) {
    ISC_STATUS St[ISC_STATUS_LENGTH] = {};
    isc_db_handle H = 0;
    isc_tr_handle None = 0;
    const std::string Create = "CREATE DATABASE '" + D1 + "' " + testsupport::AccountSql();
    ASSERT_EQ(Lib().isc_dsql_execute_immediate(St, &H, &None, 0, Create.c_str(), 1, nullptr), 0);
    Lib().isc_detach_database(St, &H);
  }
  auto* Db1 = NewConnection(u"NONE", u"1", D1);
  Db1->Connect();
  ASSERT_EQ(Db1->SQLDialect(), 1);
  auto* S1 = new TDA_Statement(Session);
  S1->SetConnection(Db1);
  S1->ExecuteDDL(u"CREATE GENERATOR GEN_D1");
  S1->ExecuteImmediate(u"COMMIT", nullptr, tmUnknown);
  const Int64 B = S1->GeneratorValue(u"gen_d1", 1);  // dialect 1 upper-cases the name
  EXPECT_EQ(S1->GeneratorValue(u"GEN_D1", 10), B + 10);
  EXPECT_EQ(S1->NextValue(u"gen_d1", TDA_Statement::OwnTransaction), B + 11);
}

TEST_F(StatementDbTest, GeneratorValuesComeWithAnyTransactionArgument) {
  // No transaction, the "not given" mark, an idle and a started transaction: the services and
  // the statement's calls all answer the generator's next value (in a transaction of their own
  // where none is running), and never crash on the mark.
  auto* Started = new TDA_Transaction(Session);
  Started->AddConnection(Db);
  Started->SetAutoCommit(false);
  Started->StartTransaction();
  auto* Idle = new TDA_Transaction(Session);
  Idle->AddConnection(Db);
  auto* S = NewStatement(u"");
  TDA_Transaction* const Mark = TDA_Statement::OwnTransaction;
  enum TCall { clService, clNextService, clGenID, clNextValue };
  Int64 Last = S->GeneratorValue(u"GEN_ST", 0);
  for (const bool CrashProof : {false, true}) {
    TRestore<bool> Proof(GenValueCrashProof, CrashProof);
    for (TDA_Transaction* Tr : {static_cast<TDA_Transaction*>(nullptr), Mark, Idle, Started})
      for (const TCall Call : {clService, clNextService, clGenID, clNextValue}) {
        SCOPED_TRACE(testing::Message()
                     << "crash-proof " << CrashProof << ", transaction "
                     << (Tr == nullptr ? "nil" : Tr == Mark ? "-1" : Tr == Idle ? "idle" : "started")
                     << ", call " << Call);
        Int64 V = -1;
        switch (Call) {
          case clService: EXPECT_TRUE(GetGeneratorValue(Db, Tr, u"GEN_ST", 1, V)); break;
          case clNextService: EXPECT_TRUE(GetNextValue(Db, Tr, u"GEN_ST", V)); break;
          case clGenID: V = S->Gen_ID(u"GEN_ST", 1, Tr); break;
          case clNextValue: V = S->NextValue(u"GEN_ST", Tr); break;
        }
        EXPECT_EQ(V, Last + 1);
        Last = V;
      }
  }
  EXPECT_FALSE(Idle->Started());
  Started->Rollback();
}

TEST_F(StatementDbTest, ImmediateTextsRunAndCommitTextsEndTheTransactionComponent) {
  auto* Tr = NewManualTransaction();
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  S->ExecuteDML(u"INSERT INTO ST (ID) VALUES (70)", nullptr);
  EXPECT_TRUE(Tr->Started());
  EXPECT_TRUE(Tr->TransactionIsActive());
  int Commits = 0;
  monitor_commit_transaction = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* H) {
    ++Commits;
    return L->isc_commit_transaction(St, H);
  };
  S->ExecuteImmediate(u"ROLLBACK WORK", nullptr, tmUnknown);  // the component's rollback
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Commits, 0);
  monitor_commit_transaction = nullptr;
  S->ExecuteDDL(u"CREATE TABLE ST_IMM (A INTEGER)");
  S->ExecuteImmediate(u"COMMIT", nullptr, tmUnknown);
  EXPECT_FALSE(Tr->Started());
  EXPECT_THROW(S->ExecuteDML(u"INSERT INTO NO_SUCH_TABLE VALUES (1)", nullptr), EDA_ISCError);
  Tr->Rollback();
}

// An immediate text goes in the server's form (the client's comment styles made server ones),
// and its first words are read outside comments: a COMMIT or ROLLBACK led by a comment still
// ends the transaction component's transaction, with its events, rather than the server's
// behind its back.
TEST_F(StatementDbTest, ImmediateTextsGoInServerFormAndAreKnownPastComments) {
  auto* Tr = NewManualTransaction();
  int Commits = 0, RollbacksRetaining = 0, CommitsRetaining = 0;
  Tr->SetAfterCommit([&](TObject*) { ++Commits; });
  Tr->SetAfterRollbackRetaining([&](TObject*) { ++RollbacksRetaining; });
  Tr->SetAfterCommitRetaining([&](TObject*) { ++CommitsRetaining; });
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  auto* Name = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = :ID");
  Name->SetTransaction(Tr);
  auto NameOf = [&](Integer Id) {
    Name->ParamByName(u"ID")->SetAsInteger(Id);
    Name->ExecSQL();
    return Name->Fields()->ColumnAt(0)->GetAsString();
  };
  enum TKind { kRuns, kCommit, kRollbackRetaining, kCommitRetaining };
  struct Case {
    const char16_t* Sql;
    TKind Kind;
  };
  const Case Cases[] = {
      {u"UPDATE ST SET NAZEV = 'i' // immediate\r\nWHERE ID = 1", kRuns},
      {u"UPDATE ST SET NAZEV = 'i' -- immediate\r\nWHERE ID = 1", kRuns},
      {u"/* done */ COMMIT", kCommit},
      {u"-- done\r\nCOMMIT WORK", kCommit},
      {u"/* undo */ ROLLBACK RETAINING", kRollbackRetaining},
      // The words in any letter case, after blanks and line ends, with blanks after them.
      {u"commit", kCommit},
      {u"  \r\n\tCommit Work  ", kCommit},
      {u"commit retaining", kCommitRetaining},
      {u"\r\n  COMMIT   RETAINING\r\n", kCommitRetaining},
      {u"rollback retaining", kRollbackRetaining},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    // Work to end (a change only where it is undone: the table is shared with other cases).
    S->ExecuteDML(C.Kind == kRollbackRetaining ? u"UPDATE ST SET NAZEV = 'pending' WHERE ID = 1"
                                               : u"UPDATE ST SET NAZEV = NAZEV WHERE ID = 1",
                  nullptr);
    ASSERT_TRUE(Tr->Started());
    Commits = RollbacksRetaining = CommitsRetaining = 0;
    S->ExecuteImmediate(C.Sql, nullptr, tmUnknown);
    switch (C.Kind) {
      case kRuns:
        EXPECT_EQ(NameOf(1), u"i");
        EXPECT_NE(NameOf(2), u"i");
        Tr->Rollback();
        break;
      case kCommit:
        EXPECT_EQ(Commits, 1);
        EXPECT_FALSE(Tr->Started());
        break;
      case kRollbackRetaining:
        EXPECT_EQ(RollbacksRetaining, 1);
        EXPECT_TRUE(Tr->Started());
        EXPECT_NE(NameOf(1), u"pending");
        Tr->Rollback();
        break;
      case kCommitRetaining:
        EXPECT_EQ(CommitsRetaining, 1);
        EXPECT_EQ(Commits, 0);
        EXPECT_TRUE(Tr->Started());
        Tr->Rollback();
        break;
    }
  }
  if (Tr->Started()) Tr->Rollback();
}

// A ROLLBACK or COMMIT with more words (back to a save point) and the save point texts are the
// server's: they leave the transaction running, its work before the save point kept. Taken for
// the component's end, a ROLLBACK TO SAVEPOINT dropped the whole transaction's work. Both immediate routes read the text alike.
TEST_F(StatementDbTest, SavePointTextsGoToTheServerAndKeepTheTransaction) {
  auto* Tr = NewManualTransaction();
  int Ends = 0;
  CountEveryEnd(Tr, Ends);
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  auto* Name = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 1");
  Name->SetTransaction(Tr);
  auto NameOf1 = [&] {
    Name->ExecSQL();
    return Name->Fields()->ColumnAt(0)->GetAsString();
  };
  const char16_t* BackTexts[] = {u"ROLLBACK TO SAVEPOINT SP1", u"rollback work to savepoint SP1",
                                 u"/* back */ ROLLBACK TO SP1"};
  for (const bool Immed2 : {false, true})
    for (const char16_t* Back : BackTexts) {
      SCOPED_TRACE(testing::Message() << (Immed2 ? "ExecImmed2: " : "ExecuteImmediate: ")
                                      << StringToUtf8(Back));
      auto Run = [&](const String& Text) { RunImmediate(S, Immed2, Text); };
      Ends = 0;
      S->ExecuteDML(u"UPDATE ST SET NAZEV = 'before' WHERE ID = 1", nullptr);
      Run(u"SAVEPOINT SP1");
      S->ExecuteDML(u"UPDATE ST SET NAZEV = 'after' WHERE ID = 1", nullptr);
      Run(Back);
      EXPECT_TRUE(Tr->Started());
      EXPECT_EQ(Ends, 0);
      EXPECT_EQ(NameOf1(), u"before");
      Run(u"RELEASE SAVEPOINT SP1");
      EXPECT_TRUE(Tr->Started());
      EXPECT_EQ(NameOf1(), u"before");
      EXPECT_EQ(Ends, 0);
      Tr->Rollback();
    }
  EXPECT_NE(NameOf1(), u"before");
  if (Tr->Started()) Tr->Rollback();
}

// The retaining ends written out in full ("COMMIT WORK RETAINING") or in the server's own words
// ("COMMIT RETAIN", "ROLLBACK WORK RETAIN") are the transaction component's retaining ends too,
// by either immediate route: sent to the server they ended the work behind the component's back,
// which then fired none of its retaining events (a dataset's applied rows were never told that
// they were committed), and a later Rollback of the component could not take back what the
// server had already committed.
TEST_F(StatementDbTest, RetainingEndsInEveryFormAreTheComponentsOwn) {
  auto* Tr = NewManualTransaction();
  int CommitsRetaining = 0, RollbacksRetaining = 0, Ends = 0;
  Tr->SetAfterCommitRetaining([&](TObject*) { ++CommitsRetaining; });
  Tr->SetAfterRollbackRetaining([&](TObject*) { ++RollbacksRetaining; });
  Tr->SetAfterCommit([&](TObject*) { ++Ends; });
  Tr->SetAfterRollback([&](TObject*) { ++Ends; });
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  auto* Name = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 2");
  Name->SetTransaction(Tr);
  auto NameOf2 = [&] {
    Name->ExecSQL();
    return Name->Fields()->ColumnAt(0)->GetAsString();
  };
  const struct {
    const char16_t* Sql;
    bool Commit;
  } Cases[] = {
      {u"COMMIT WORK RETAINING", true},     {u"commit retain", true},
      {u"COMMIT WORK RETAIN", true},        {u"/* kept */ COMMIT RETAIN", true},
      {u"ROLLBACK WORK RETAINING", false},  {u"ROLLBACK RETAIN", false},
      {u"rollback work retain", false},
      // The server's retaining end with its optional last word, and remarks between the words.
      {u"COMMIT RETAIN SNAPSHOT", true},    {u"commit work retain snapshot", true},
      {u"ROLLBACK RETAIN SNAPSHOT", false},
      {u"COMMIT /* a */ WORK -- b\r\n RETAIN // c\r\n SNAPSHOT", true},
  };
  for (const bool Immed2 : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(testing::Message() << (Immed2 ? "ExecImmed2: " : "ExecuteImmediate: ")
                                      << StringToUtf8(C.Sql));
      CommitsRetaining = RollbacksRetaining = Ends = 0;
      S->ExecuteDML(u"UPDATE ST SET NAZEV = 'retained' WHERE ID = 2", nullptr);
      ASSERT_TRUE(Tr->Started());
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { RunImmediate(S, Immed2, C.Sql); })),
                "(no exception)");
      EXPECT_TRUE(Tr->Started());
      EXPECT_EQ(CommitsRetaining, C.Commit ? 1 : 0);
      EXPECT_EQ(RollbacksRetaining, C.Commit ? 0 : 1);
      EXPECT_EQ(Ends, 0);
      EXPECT_EQ(NameOf2(), C.Commit ? u"retained" : u"dva");
      // Put the row back for the next case, for good.
      S->ExecuteDML(u"UPDATE ST SET NAZEV = 'dva' WHERE ID = 2", nullptr);
      Tr->Commit();
    }
  if (Tr->Started()) Tr->Rollback();
}

// A word past a whole end ("COMMIT WORK RETAIN SNAPSHOT NOW") makes no end of the component's:
// the text goes to the server, which refuses it, and the work stays as it was, uncommitted and
// not rolled back. Taken for the end, the text's error went unseen and the work was committed.
TEST_F(StatementDbTest, AnEndWithAWordTooManyIsTheServersToRefuse) {
  auto* Tr = NewManualTransaction();
  int Ends = 0;
  CountEveryEnd(Tr, Ends);
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  auto* Name = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 2");
  Name->SetTransaction(Tr);
  const char16_t* Texts[] = {u"COMMIT WORK RETAIN SNAPSHOT NOW", u"COMMIT RETAIN SNAPSHOT NOW",
                             u"ROLLBACK WORK RETAIN SNAPSHOT NOW", u"COMMIT WORK RETAINING NOW",
                             u"COMMIT /* a */ WORK RETAIN SNAPSHOT -- b\r\n NOW"};
  for (const bool Immed2 : {false, true})
    for (const char16_t* T : Texts) {
      SCOPED_TRACE(testing::Message() << (Immed2 ? "ExecImmed2: " : "ExecuteImmediate: ")
                                      << StringToUtf8(T));
      Ends = 0;
      S->ExecuteDML(u"UPDATE ST SET NAZEV = 'pending' WHERE ID = 2", nullptr);
      ASSERT_TRUE(Tr->Started());
      EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { RunImmediate(S, Immed2, T); })),
                "(no exception)");
      EXPECT_EQ(Ends, 0);
      ASSERT_TRUE(Tr->Started());
      Name->ExecSQL();
      EXPECT_EQ(Name->Fields()->ColumnAt(0)->GetAsString(), u"pending");
      Tr->Rollback();
    }
}

// Only the bare words of an end make one: a word quoted as a literal or as a name, or a text that
// only begins like an end, is the server's to refuse, and the work stays as it was. The words
// inside quotes were read like bare ones, so "'COMMIT'" committed the work and reported success
// where the server refuses the text. Bare words in any case and spacing, a remark holding a
// quote, and the server's closing semicolon still make the component's end.
TEST_F(StatementDbTest, OnlyTheBareWordsOfAnEndAreTheComponentsEnd) {
  auto* Tr = NewManualTransaction();
  int Ends = 0, CommitsRetaining = 0;
  CountEveryEnd(Tr, Ends);
  Tr->SetAfterCommitRetaining([&](TObject*) { ++CommitsRetaining; });
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  auto* Name = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 2");
  Name->SetTransaction(Tr);
  const struct {
    const char16_t* Sql;
    bool Retaining;  // the component's retaining commit; else the server's refusal
  } Cases[] = {
      {u"'COMMIT'", false},
      {u"\"COMMIT\"", false},
      {u"COMMIT 'WORK'", false},
      {u"COMMIT RETAIN 'SNAPSHOT'", false},
      {u"COMMIT RETAIN \"SNAPSHOT\"", false},
      {u"'COMMIT RETAIN SNAPSHOT'", false},
      {u"COMMIT RETAIN q'{SNAPSHOT}'", false},
      {u"COMMIT RETAINSNAPSHOT", false},
      {u"COMMITRETAIN", false},
      {u"COMMIT SNAPSHOT", false},
      {u"COMMIT WORK WORK RETAIN", false},
      {u"COMMIT RETAINING SNAPSHOT", false},
      {u"COMMIT RETAIN SNAPSHOT SNAPSHOT", false},
      {u"  CoMmIt\tWoRk\r\n  ReTaIn   SnApShOt  ", true},
      {u"/* it's */ COMMIT -- don't\r\n RETAIN", true},
      {u"COMMIT RETAIN;", true},
      // Remarks in the client's "//" style reach the check in the server's form, a "*/" or a
      // quote written in them included; the words around them still make the end.
      {u"COMMIT // a */ b\r\n RETAIN", true},
      {u"COMMIT // it's\r\n RETAIN", true},
      {u"COMMIT -- a */ 'b'\r\n RETAIN", true},
      {u"COMMIT RETAIN // the last line", true},
      {u"COMMIT /* 'x' */ 'WORK'", false},
      {u"COMMIT // a */\r\n 'RETAIN'", false},
  };
  for (const bool Immed2 : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(testing::Message() << (Immed2 ? "ExecImmed2: " : "ExecuteImmediate: ")
                                      << StringToUtf8(C.Sql));
      Ends = CommitsRetaining = 0;
      S->ExecuteDML(u"UPDATE ST SET NAZEV = 'pending' WHERE ID = 2", nullptr);
      ASSERT_TRUE(Tr->Started());
      const std::string Message =
          StringToUtf8(testsupport::MessageOf([&] { RunImmediate(S, Immed2, C.Sql); }));
      if (C.Retaining)
        EXPECT_EQ(Message, "(no exception)");
      else
        EXPECT_NE(Message, "(no exception)");
      EXPECT_EQ(CommitsRetaining, C.Retaining ? 1 : 0);
      EXPECT_EQ(Ends, 0);
      EXPECT_TRUE(Tr->Started());
      if (Tr->Started()) {
        Name->ExecSQL();
        EXPECT_EQ(Name->Fields()->ColumnAt(0)->GetAsString(), u"pending");
      }
      // Put the row back for the next case, for good.
      S->ExecuteDML(u"UPDATE ST SET NAZEV = 'dva' WHERE ID = 2", nullptr);
      Tr->Commit();
    }
}

// ExecImmed2 sends the text in the server's form as ExecuteImmediate does: a remark in the
// client's own line-comment style ("//") is no syntax error, and the statement runs.
TEST_F(StatementDbTest, ExecImmed2TakesTheClientsRemarks) {
  auto* Tr = NewManualTransaction();
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  auto* Name = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 3");
  Name->SetTransaction(Tr);
  const char16_t* Texts[] = {
      u"UPDATE ST SET NAZEV = 'remark' -- the server's remark\r\nWHERE ID = 3",
      u"UPDATE ST SET NAZEV = 'remark' // the client's remark\r\nWHERE ID = 3",
      u"/* lead */ UPDATE ST SET NAZEV = 'remark' WHERE ID = 3",
      // A "//" inside a literal is text, not a remark.
      u"UPDATE ST SET NAZEV = 'remark' WHERE ID = 3 AND NAZEV <> 'a//b'",
  };
  for (const char16_t* T : Texts) {
    SCOPED_TRACE(StringToUtf8(T));
    // ExecImmed2 starts no transaction of its own.
    S->ExecuteDML(u"UPDATE ST SET NAZEV = NAZEV WHERE ID = 3", nullptr);
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf(
                  [&] { S->ExecImmed2(T, nullptr, tmUnknown, nullptr); })),
              "(no exception)");
    Name->ExecSQL();
    EXPECT_EQ(Name->Fields()->ColumnAt(0)->GetAsString(), u"remark");
    if (Tr->Started()) Tr->Rollback();
  }
}

TEST_F(StatementDbTest, ATextPastSixtyFourKilobytesRunsWhole) {
  // A DELETE padded with blanks so that its WHERE lies past the client's 16-bit length word:
  // the server must get the whole text, or the DELETE alone empties the table.
  auto* Tr = NewManualTransaction();
  auto* S = NewStatement(u"");
  S->SetTransaction(Tr);
  auto* Count = NewStatement(u"SELECT COUNT(*), MIN(ID) FROM LT");
  Count->SetTransaction(Tr);
  enum TRoute { rtTransaction, rtImmediate, rtImmed2, rtPrepared };
  const TRoute Routes[] = {rtTransaction, rtImmediate, rtImmed2, rtPrepared};
  for (const TRoute Route : Routes)
    for (const size_t Size : {size_t(65535), size_t(65536), size_t(70000)}) {
      SCOPED_TRACE(testing::Message() << "route " << Route << ", " << Size << " bytes");
      Tr->ExecuteImmediate(u"DELETE FROM LT", true);
      Tr->ExecuteImmediate(u"INSERT INTO LT SELECT ID FROM ST", true);
      const String Head = u"DELETE FROM LT", Tail = u" WHERE ID = 1";
      const String Text = Head + String(Size - Head.size() - Tail.size(), u' ') + Tail;
      ASSERT_EQ(Text.size(), Size);
      switch (Route) {
        case rtTransaction: Tr->ExecuteImmediate(Text, true); break;
        case rtImmediate: S->ExecuteDML(Text, nullptr); break;
        case rtImmed2: S->ExecImmed2(Text, nullptr, tmWriteDML, nullptr); break;
        case rtPrepared:
          S->SetSQLText(Text);
          S->ExecSQL();
          break;
      }
      Count->ExecSQL();
      EXPECT_EQ(Count->Fields()->ColumnAt(0)->GetAsInteger(), 2);
      EXPECT_EQ(Count->Fields()->ColumnAt(1)->GetAsInteger(), 2);
    }
  // Past the length word a text is measured up to its first zero byte: one holding a zero is
  // refused before it is sent, and every row stays.
  String WithZero = u"DELETE FROM LT" + String(70000, u' ') + u" WHERE ID = 2";
  WithZero[20] = u'\0';
  EXPECT_THROW(Tr->ExecuteImmediate(WithZero, true), EDA_Error);
  EXPECT_THROW(S->ExecuteDML(WithZero, nullptr), EDA_Error);
  Count->ExecSQL();
  EXPECT_EQ(Count->Fields()->ColumnAt(0)->GetAsInteger(), 2);
  Tr->Rollback();
}

namespace {
// Records what it hears; can leave its statement from inside a notification.
class TRecordingLink : public TDA_StatementLink {
public:
  using TDA_StatementLink::TDA_StatementLink;
  void ProcessEvent(TDA_StatementEventType Event, std::intptr_t Arg) override {
    Heard.push_back(Event);
    if (Event == RaiseOn) throw Exception(u"link failed");
    if (Event == LeaveOn) SetStatement(nullptr);
    TDA_StatementLink::ProcessEvent(Event, Arg);
  }
  std::vector<TDA_StatementEventType> Heard;
  TDA_StatementEventType LeaveOn = setUserDefined;
  TDA_StatementEventType RaiseOn = setUserDefined;
};
}  // namespace

TEST_F(StatementDbTest, ADestroyedStatementLetsEachOfItsLinksGo) {
  // Each link hears the assignment to no statement, before and after, and ends without one;
  // a link whose handler raises is let go all the same (its error reported as swallowed), and
  // the others still hear theirs.
  for (const bool Dsql : {false, true})
    for (const std::size_t Count : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
      SCOPED_TRACE(testing::Message() << (Dsql ? "DSQL" : "statement") << ", links " << Count);
      TDA_Statement* S = Dsql ? new TDA_DSQL(Session) : new TDA_Statement(Session);
      std::vector<std::unique_ptr<TRecordingLink>> Links;
      for (std::size_t i = 0; i < Count; ++i) {
        Links.push_back(std::make_unique<TRecordingLink>(nullptr));
        Links.back()->SetStatement(S);
        Links.back()->Heard.clear();
      }
      const bool Raising = Count == 3;
      if (Raising) Links[1]->RaiseOn = setBeforeAssignment;
      delete S;
      for (std::size_t i = 0; i < Count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Links[i]->Statement(), nullptr);
        if (Raising && i == 1)
          EXPECT_EQ(Links[i]->Heard, std::vector<TDA_StatementEventType>{setBeforeAssignment});
        else
          EXPECT_EQ(Links[i]->Heard,
                    (std::vector<TDA_StatementEventType>{setBeforeAssignment, setAfterAssignment}));
      }
      Links.clear();
    }
}

TEST_F(StatementDbTest, LinksHearTheLifeOfTheirStatementInOrder) {
  auto* S = new TDA_DSQL(Session);
  S->SetConnection(Db);
  S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = :ID");
  TRecordingLink A(nullptr), B(nullptr);
  B.SetStatement(S);
  A.SetStatement(S);
  A.SetStatement(S);  // the same statement again: nothing
  EXPECT_EQ(A.Heard,
            (std::vector<TDA_StatementEventType>{setBeforeAssignment, setAfterAssignment}));
  EXPECT_EQ(S->_StatementLinkCount(), 2);
  A.Heard.clear();
  A.LeaveOn = setAfterPrepare;  // the last link leaves in the middle: B hears every event
  std::vector<String> Order;
  S->SetAfterPrepare([&](TObject*) { Order.push_back(u"handler"); });
  S->Prepare();
  EXPECT_EQ(A.Heard,
            (std::vector<TDA_StatementEventType>{
                setBeforePrepare, setParamsRefsChanged, setFieldsRefsChanged, setLayoutChanged,
                setPreparedChanged, setAfterPrepare, setBeforeAssignment, setAfterAssignment}));
  EXPECT_EQ(A.Statement(), nullptr);
  EXPECT_EQ(S->_StatementLinkCount(), 1);
  EXPECT_EQ(B.Heard.back(), setAfterPrepare);
  B.Heard.clear();
  // The rows' changes reach the links: the parameter row turns modified, takes the value and
  // is unmodified again; the execution cleans and then fills the field row.
  S->ParamByName(u"ID")->SetAsInteger(1);
  EXPECT_EQ(B.Heard, (std::vector<TDA_StatementEventType>{
                         setParamsStateChanged, setParamsDataChange, setParamsStateChanged}));
  B.Heard.clear();
  S->ExecSQL();
  EXPECT_EQ(B.Heard,
            (std::vector<TDA_StatementEventType>{
                setBeforeExecute, setParamsUpdateData, setFieldsStateChanged, setFieldsDataChange,
                setFieldsDataChange, setActiveChange, setAfterExecute}));
  delete S;  // the link forgets its statement
  EXPECT_EQ(B.Statement(), nullptr);
}

TEST_F(StatementDbTest, DDLMarksTheSchemaFlagsOfTheFieldsStale) {
  auto* S = NewStatement(u"SELECT ID, NAZEV FROM ST");
  S->Prepare();
  auto LoadAll = [&] {
    for (Integer i = 0; i < S->FieldCount(); ++i) S->Fields()->ColumnAt(i)->SetColInfoValid(0x1F);
  };
  auto Flags = [&] {
    std::vector<int> V;
    for (Integer i = 0; i < S->FieldCount(); ++i)
      V.push_back(S->Fields()->ColumnAt(i)->ColInfoValid());
    return V;
  };
  LoadAll();
  S->ProcessLinkEvent(setAfterExecDML, 0);
  EXPECT_EQ(Flags(), (std::vector<int>{0x1F, 0x1F}));
  S->ProcessLinkEvent(setAfterExecDDL, 0);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0}));
}

TEST_F(StatementDbTest, LayoutListsReachTheColumnsFromTheStatementOrTheConnection) {
  auto* S = NewStatement(u"SELECT ID, NAZEV, CASTKA FROM ST");
  S->FieldsList(flkVisible)->SetText(u"ID=False");
  S->FieldsList(flkIndex)->SetText(u"CASTKA\r\nNAZEV");
  S->FieldsList(flkAlignment)->SetText(u"NAZEV=Right");
  Db->ColumnSetting(TDA_Connection::csFieldsAlignment)->SetText(u"NAZEV=Center\r\nID=Left");
  S->Prepare();
  TDA_Row* F = S->Fields();
  EXPECT_EQ(F->ColumnAt(0)->FieldName(), u"CASTKA");
  EXPECT_EQ(F->ColumnAt(1)->FieldName(), u"NAZEV");
  EXPECT_FALSE(S->FieldByName(u"ID")->Visible());
  EXPECT_EQ(S->FieldByName(u"NAZEV")->Alignment(), taRightJustify);   // the statement's entry
  EXPECT_EQ(S->FieldByName(u"ID")->Alignment(), taLeftJustify);       // the connection's
  EXPECT_EQ(S->FieldByName(u"CASTKA")->Alignment(), taRightJustify);  // numeric default
  // Changes inside a layout bracket apply once, at its end.
  int Changes = 0;
  S->SetOnLayoutChanged([&](TObject*) { ++Changes; });
  S->BeginLayout();
  S->FieldsList(flkVisible)->SetText(u"ID=True");
  S->FieldsList(flkAlignment)->Clear();
  EXPECT_EQ(Changes, 0);
  S->EndLayout();
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(S->FieldByName(u"ID")->Visible());
  EXPECT_EQ(S->FieldByName(u"NAZEV")->Alignment(), taCenter);
}

TEST_F(StatementDbTest, ThePreparedTextAndItsHistory) {
  auto* S = NewStatement(u"SELECT ID FROM ST WHERE ID = :ID");
  S->SetKeepSQLHistory(true);
  S->Prepare();
  EXPECT_EQ(Trim(S->GetServerSQL()), u"SELECT ID FROM ST WHERE ID = ?/* ID */");
  EXPECT_EQ(Trim(S->GetPreparedSQL()), Trim(S->GetServerSQL()));
  EXPECT_EQ(Trim(S->GetRefinedSQL()), Trim(S->GetServerSQL()));  // nothing refined
  EXPECT_FALSE(S->GetSQLIsRefined());
  String Client;
  S->GetClientSQL(Client);
  EXPECT_EQ(Trim(Client), u"SELECT ID FROM ST WHERE ID = :ID");
  EXPECT_EQ(S->GetSysParamNames()->Count(), 1);
  // The same text prepared again adds no second entry.
  S->Unprepare();
  S->Prepare();
  EXPECT_EQ(S->SQLHistory()->Count(), 1);
  S->SetSQLText(u"SELECT NAZEV FROM ST");
  S->Prepare();
  EXPECT_EQ(S->SQLHistory()->Count(), 2);
  EXPECT_EQ(S->SQLHistoryRef(), 2);
  // The server list is forgotten with the preparation.
  S->Unprepare();
  EXPECT_EQ(Trim(S->GetServerSQL()), u"");
}

TEST_F(StatementDbTest, ParameterValuesSurviveANewPreparation) {
  auto* S = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = :ID AND NAZEV <> :SKIP");
  S->ParamByName(u"ID")->SetAsInteger(2);
  S->ParamByName(u"SKIP")->SetIsNull(true);
  S->InvalidateSQL();
  S->Prepare();  // prepared again: the values are kept
  EXPECT_EQ(S->ParamByName(u"ID")->GetAsInteger(), 2);
  EXPECT_TRUE(S->ParamByName(u"SKIP")->IsNull());
  // Another statement's text brings the values along.
  auto* T = NewStatement(u"");
  T->SQL()->Assign(S->SQL());
  T->Prepare();
  EXPECT_EQ(T->ParamByName(u"ID")->GetAsInteger(), 2);
  EXPECT_EQ(T->OldParamValueLinks()->Count(), 0);  // used up
}

TEST_F(StatementDbTest, MacroDelimitersFollowTheConnectionUntilSetOwn) {
  auto* S = NewStatement(u"SELECT <<COL>> FROM ST WHERE ID = 1");
  EXPECT_EQ(S->MacroBegin(), Db->MacroBegin());
  S->SetMacroBegin(u"[");
  S->SetMacroEnd(u"]");
  EXPECT_TRUE(S->StoreMacroBegin());
  S->SetMacroBegin(Db->MacroBegin());  // equal to the connection's: inherited again
  S->SetMacroEnd(Db->MacroEnd());
  EXPECT_FALSE(S->StoreMacroBegin());
  Db->SetMacroBegin(u"{");
  Db->SetMacroEnd(u"}");
  EXPECT_EQ(S->MacroBegin(), u"{");
  S->SetSQLText(u"SELECT {{COL}} FROM ST WHERE ID = 1");
  S->SetOnMacroSubstitute([](TObject*, const String&, String& Text, bool&) { Text = u"NAZEV"; });
  S->ExecSQL();
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"jedna");
  Db->SetMacroBegin(u"<");
  Db->SetMacroEnd(u">");
}

TEST_F(StatementDbTest, CancellingLeavesThePreparationInPlace) {
  // The client's cancel call stops a running request; freeing the statement with the old
  // cancel option would unprepare it on current servers instead.
  auto* S = NewStatement(u"SELECT ID FROM ST ORDER BY ID");
  S->Open();
  const isc_stmt_handle H = S->stHandle();
  EXPECT_NO_THROW(S->CancelQuery());
  EXPECT_TRUE(S->Prepared());
  EXPECT_EQ(S->stHandle(), H);
  S->SysClose();
  S->Open();
  EXPECT_TRUE(S->Fetch());
  EXPECT_EQ(S->FieldByName(u"ID")->GetAsInteger(), 1);
}

TEST_F(StatementDbTest, ImmediateTextIsReencodedOnlyForTransliterationErrors) {
  auto* S = NewStatement(u"");
  const String Text = u"CREATE TABLE \"Tabulka č\" (ID INTEGER)";
  struct Case {
    ISC_STATUS Code;
    bool Retry;
  };
  // 335544351 (unsuccessful metadata update) is a failure of the text, not of its bytes.
  for (const Case& C : {Case{335544351, false}, Case{335544565, true}, Case{335544849, true}}) {
    TDA_StatusVector Status{};
    Status[0] = isc_arg_gds;
    Status[1] = C.Code;
    ISC_STATUS Result = C.Code;
    RawByteString Bytes = S->EncodeText(Text);
    Integer RetryCount = 0;
    bool Retry = false;
    S->API_CheckStatement(Text, Result, Bytes, RetryCount, Retry, Status);
    EXPECT_EQ(Retry, C.Retry) << C.Code;
    if (C.Retry) {
      EXPECT_NE(Bytes, S->EncodeText(Text));
    }
  }
}

TEST_F(StatementDbTest, DatabaseTextsOnADetachedConnectionConfigureAndAttachIt) {
  auto* S = NewStatement(u"");
  Db->Disconnect();
  ASSERT_FALSE(Db->Connected());
  // DISCONNECT while detached: nothing further.
  S->ExecuteImmediate(u"DISCONNECT", nullptr, tmUnknown);
  EXPECT_FALSE(Db->Connected());
  // An ordinary text has no database to run on.
  try {
    S->ExecuteImmediate(u"SELECT 1 FROM RDB$DATABASE", nullptr, tmUnknown);
    FAIL() << "ran without a database";
  } catch (Exception& E) {
    EXPECT_NE(E.Message().find(u"Invalid CREATE, CONNECT or DROP DATABASE syntax"), String::npos)
        << testsupport::U8(E.Message());
  }
  EXPECT_FALSE(Db->Connected());
  // CONNECT reads database, user, password and role into the component and attaches it.
  Db->SetUsername(u"");
  S->ExecuteImmediate(
      u"CONNECT '" + Utf8ToString(Path()) + u"' " + Utf8ToString(testsupport::AccountSql()), nullptr,
      tmUnknown);
  EXPECT_TRUE(Db->Connected());
  EXPECT_EQ(Db->Username(), u"SYSDBA");
  auto* Q = NewStatement(u"SELECT COUNT(*) FROM ST");
  Q->ExecSQL();
  EXPECT_EQ(Q->Fields()->ColumnAt(0)->GetAsInteger(), 3);
}

TEST_F(StatementDbTest, ExecImmed2ReturnsItsSingleRow) {
  auto* S = NewStatement(u"");
  TDA_SQLDAHandle Out = MakeSQLDAHandle(1, SQLDA_VERSION1);
  Int64 Value = 0;
  short Ind = 0;
  Out->sqld = 1;
  Out->sqlvar[0].sqltype = SQL_INT64 + 1;
  Out->sqlvar[0].sqllen = sizeof(Int64);
  Out->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&Value);
  Out->sqlvar[0].sqlind = &Ind;
  // The text runs in the statement's transaction as it is: it is not started for it.
  S->CheckTransaction(true, tmReadRecord, true);
  S->ExecImmed2(u"SELECT MAX(ID) FROM ST", nullptr, tmReadRecord, Out.get());
  EXPECT_EQ(Value, 3);
  EXPECT_THROW(S->ExecImmed2(u"SELECT NOPE FROM ST", nullptr, tmReadRecord, Out.get()),
               EDA_ISCError);
}

TEST_F(StatementDbTest, RoutineTextKeepsItsVariables) {
  // ":A" inside a procedure body is the routine's own variable: without parameter checking the
  // text goes to the server as written.
  auto* S = NewStatement(
      u"CREATE OR ALTER PROCEDURE P_TWICE (A INTEGER) RETURNS (B INTEGER) AS\r\n"
      u"BEGIN\r\n  B = :A * 2;\r\n  SUSPEND;\r\nEND");
  S->SetParamCheck(false);
  S->ExecSQL();
  EXPECT_EQ(S->ParamCount(), 0);
  S->DA_Transaction()->Commit();
  auto* Q = NewStatement(u"SELECT B FROM P_TWICE(:X)");
  Q->ParamByName(u"X")->SetAsInteger(21);
  Q->ExecSQL();
  EXPECT_EQ(Q->FieldByName(u"B")->GetAsInteger(), 42);
}

TEST_F(StatementDbTest, ALostRequestIsPreparedAgainOnlyForTheSynchronisationError) {
  // The first execution fails as the server does when it lost the compiled request; the quick
  // fetch prepares the same text again and runs once more. A neighbouring code is a failure.
  for (const ISC_STATUS Code : {ISC_STATUS{335544364}, ISC_STATUS{335544365}}) {
    auto* S = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 2");
    S->SetStoredProcHasDML(false);
    S->Prepare();
    Integer Calls = 0;
    monitor_dsql_execute2 = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* Tr,
                                isc_stmt_handle* H, unsigned short D, auto In,
                                auto Out) -> ISC_STATUS {
      if (++Calls == 1) {
        St[0] = isc_arg_gds;
        St[1] = Code;
        St[2] = isc_arg_end;
        return Code;
      }
      return L->isc_dsql_execute2(St, Tr, H, D, In, Out);
    };
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = S->API_QuickFetch(Status);
    monitor_dsql_execute2 = nullptr;
    if (Code == 335544364) {
      EXPECT_EQ(Rc, 0);
      EXPECT_EQ(Calls, 2);
      S->Fields()->RefreshBuffers(true, false, false);
      EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"dva");
    } else {
      EXPECT_EQ(Rc, Code);
      EXPECT_EQ(Calls, 1);
    }
  }
}

TEST_F(StatementDbTest, ReleasedServerResourcesArePreparedAgainOnUse) {
  auto* S = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 1");
  S->Prepare();
  S->FreeServerResources();
  EXPECT_EQ(S->stHandle(), static_cast<isc_stmt_handle>(-1));
  EXPECT_TRUE(S->Prepared());
  S->FreeServerResources();  // a second call does nothing
  EXPECT_EQ(S->stHandle(), static_cast<isc_stmt_handle>(-1));
  S->ExecSQL();
  EXPECT_NE(S->stHandle(), static_cast<isc_stmt_handle>(-1));
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"jedna");
}

TEST_F(StatementDbTest, ErrorsNameTheStatementAndLeavingTheTransactionUnprepares) {
  auto* S = NewStatement(u"SELECT NOPE FROM ST");
  S->SetName(u"Broken");
  std::vector<String> Messages;
  S->SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings* Msg, TStrings*,
                      Integer, TStrings*, TStrings*, bool&) {
    for (Integer i = 0; i < Msg->Count(); ++i) Messages.push_back(Msg->Strings(i));
  });
  EXPECT_THROW(S->Prepare(), EDA_ISCError);
  EXPECT_NE(std::find(Messages.begin(), Messages.end(), u"STATEMENT:"), Messages.end());
  EXPECT_NE(std::find(Messages.begin(), Messages.end(), u"Broken"), Messages.end());

  auto* T = NewStatement(u"SELECT ID FROM ST");
  T->Prepare();
  T->SetTransaction(nullptr);
  EXPECT_FALSE(T->Prepared());
}

TEST_F(StatementDbTest, ColumnOrderReadOnlyRuleAndAttributeParameters) {
  auto* S = NewStatement(u"SELECT A.ID, A.NAZEV, B.POZN FROM ST A JOIN ST2 B ON B.ID = A.ID");
  S->SetKeyRelation(u"st");
  S->FieldsList(flkIndex)->SetText(u"POZN");
  S->Prepare();
  TDA_Row* F = S->Fields();
  auto Order = [F] {
    std::vector<String> R;
    for (Integer i = 0; i < F->ColumnCount(); ++i) R.push_back(F->ColumnAt(i)->FieldName());
    return R;
  };
  EXPECT_EQ(Order(), (std::vector<String>{u"POZN", u"ID", u"NAZEV"}));
  S->FieldsList(flkIndex)->SetText(u"NAZEV");  // back to select order, then the listed one
  EXPECT_EQ(Order(), (std::vector<String>{u"NAZEV", u"ID", u"POZN"}));
  // Only the key relation's columns can be changed.
  EXPECT_FALSE(S->FieldByName(u"NAZEV")->ReadOnly());
  EXPECT_TRUE(S->FieldByName(u"POZN")->ReadOnly());
  // Attribute parameters: the statement's list, else the connection's.
  S->ColumnAttributes()->SetText(u"NAZEV=WIDTH=5;NOSEARCH");
  Db->ColumnSetting(TDA_Connection::csColumnAttributes)->SetText(u"POZN=WIDTH=9");
  EXPECT_EQ(S->GetColAttributeParams(u"NAZEV", u"WIDTH"), u"5");
  EXPECT_EQ(S->GetColAttributeParams(u"POZN", u"WIDTH"), u"9");
  EXPECT_TRUE(S->GetColIsAttributeSet(u"NAZEV", u"NOSEARCH"));
  EXPECT_FALSE(S->GetColIsAttributeSet(u"NAZEV", u"NOEDIT"));
  S->SetColIsAttributeSet(S->FieldByName(u"NAZEV"), u"NOEDIT", true);
  EXPECT_TRUE(S->GetColIsAttributeSet(u"NAZEV", u"NOEDIT"));
}

TEST_F(StatementDbTest, ReallocatingKeepsAPreparedStatementUsable) {
  auto* S = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 3");
  S->SetName(u"Q");
  std::vector<String> Trace;
  monitor_ClientTrace = [&](const String& T) { Trace.push_back(T); };
  S->Prepare();
  monitor_ClientTrace = nullptr;
  const bool Traced = std::any_of(Trace.begin(), Trace.end(), [](const String& T) {
    return T.find(u"STATEMENT PREPARED") != String::npos &&
           T.find(u"\"Q\" stHandle=") != String::npos;
  });
  EXPECT_TRUE(Traced);
  auto* U = NewStatement(u"SELECT ID FROM ST WHERE ID = 1");
  U->Prepare();
  U->Unprepare();  // the handle stays with an unprepared statement only until reallocation
  // A new attachment in place of the old one: the handles of the old one died with it.
  Db->SwapOutHandle(false);
  EXPECT_TRUE(S->Prepared());
  EXPECT_NE(S->stHandle(), isc_stmt_handle{0});
  S->ExecSQL();
  EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"tři");
  EXPECT_EQ(U->stHandle(), isc_stmt_handle{0});
  U->ExecSQL();
  EXPECT_EQ(U->FieldByName(u"ID")->GetAsInteger(), 1);
}

TEST_F(StatementDbTest, ANewConnectionDropsTheOldConnectionsDefaultTransaction) {
  auto* S = NewStatement(u"SELECT ID FROM ST");
  S->Prepare();
  TDA_Transaction* Old = S->DA_Transaction();
  ASSERT_NE(Old, nullptr);
  ASSERT_EQ(static_cast<TDA_Component*>(Old), Db->DefaultTransactionField());
  auto* Other = new TDA_Database(Session);
  S->SetConnection(Other);
  EXPECT_FALSE(S->Prepared());
  EXPECT_NE(S->GetTransaction(), Old);
  EXPECT_EQ(S->DA_Connection(), Other);
}

TEST_F(StatementDbTest, OneChangedListReachesOnlyTheColumnsItConcerns) {
  auto* S = NewStatement(u"SELECT ID, NAZEV FROM ST WHERE NAZEV <> :NAZEV");
  S->SetSetParamAttribs(true);
  S->Prepare();
  int Changes = 0;
  S->SetOnLayoutChanged([&](TObject*) { ++Changes; });
  S->FieldsList(flkVisible)->SetText(u"NAZEV=False");
  EXPECT_FALSE(S->FieldByName(u"NAZEV")->Visible());
  EXPECT_FALSE(S->ParamByName(u"NAZEV")->Visible());  // visibility reaches the parameters
  S->FieldsList(flkAlignment)->SetText(u"NAZEV=Center");
  EXPECT_EQ(S->FieldByName(u"NAZEV")->Alignment(), taCenter);
  EXPECT_NE(S->ParamByName(u"NAZEV")->Alignment(), taCenter);  // alignment does not
  EXPECT_EQ(Changes, 2);
}

TEST_F(StatementDbTest, ATransactionStartedByImmediateTextIsCounted) {
  auto* S = NewStatement(u"");
  TDA_Transaction* Tr = S->CheckTransaction(false, tmUnknown, true);
  ASSERT_FALSE(Tr->Started());
  const Integer Before = Db->StartedTransactionCount();
  S->ExecuteImmediate(u"SET TRANSACTION READ COMMITTED", nullptr, tmUnknown);
  EXPECT_TRUE(Tr->Started());
  EXPECT_EQ(Db->StartedTransactionCount(), Before + 1);
  S->ExecuteImmediate(u"ROLLBACK", nullptr, tmUnknown);  // the component's own rollback
  EXPECT_FALSE(Tr->Started());
}

// A prepared SET TRANSACTION starts the transaction component: it is in a transaction, as
// after its own StartTransaction, until the ROLLBACK text ends it.
TEST_F(StatementDbTest, APreparedSetTransactionStartsTheTransactionComponent) {
  auto* S = NewStatement(u"SET TRANSACTION READ COMMITTED");
  TDA_Transaction* Tr = S->CheckTransaction(false, tmUnknown, true);
  ASSERT_FALSE(Tr->InTransaction());
  S->ExecSQL();
  EXPECT_EQ(S->StatementType(), stStartTrans);
  EXPECT_TRUE(Tr->Started());
  EXPECT_TRUE(Tr->InTransaction());
  S->SetSQLText(u"ROLLBACK");
  S->ExecSQL();
  EXPECT_FALSE(Tr->Started());
  EXPECT_FALSE(Tr->InTransaction());
}

TEST_F(StatementDbTest, ATextChangeHandsTheHandleBackOnlyToACachingConnection) {
  auto* S = NewStatement(u"SELECT ID FROM ST");
  S->Prepare();
  S->SetSQLText(u"SELECT NAZEV FROM ST");  // no caching: the handle stays for the next prepare
  EXPECT_FALSE(S->Prepared());
  EXPECT_NE(S->stHandle(), isc_stmt_handle{0});
  S->Prepare();
  S->Unprepare();  // always released
  EXPECT_EQ(S->stHandle(), isc_stmt_handle{0});
  Db->SetCacheStatementHandles(true);
  S->Prepare();
  S->SetSQLText(u"SELECT ID FROM ST WHERE ID = 1");
  EXPECT_EQ(S->stHandle(), isc_stmt_handle{0});
  S->ExecSQL();  // a cached handle serves the next prepare
  EXPECT_EQ(S->FieldByName(u"ID")->GetAsInteger(), 1);
  Db->SetCacheStatementHandles(false);
}

TEST_F(StatementDbTest, ParameterValuesTravelInTheStreamAndReturnAtThePrepare) {
  Session->SetStoreActive(true);  // "Prepared" is written only then
  auto* S = new TDA_DSQL(Session);
  S->SetConnection(Db);
  S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = :ID AND NAZEV <> :SKIP");
  S->ParamByName(u"ID")->SetAsInteger(2);
  S->ParamByName(u"SKIP")->SetIsNull(true);
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WriteProperties(S);
  }
  auto* T = new TDA_DSQL(Session);
  T->SetConnection(Db);
  T->SetSQLText(S->SQL()->Text());  // the lines of a string list are not streamed yet
  Stream.SetPosition(0);
  // As a form reads it: the prepare asked for by "Prepared" waits for the end of loading.
  T->BeginLoading();
  {
    TReader R(&Stream);
    R.ReadProperties(T);
  }
  EXPECT_FALSE(T->Prepared());
  EXPECT_EQ(T->OldParamValueLinks()->Count(), 2);
  T->EndLoading();
  EXPECT_TRUE(T->Prepared());
  EXPECT_EQ(T->ParamByName(u"ID")->GetAsInteger(), 2);
  EXPECT_TRUE(T->ParamByName(u"SKIP")->IsNull());
}

TEST_F(StatementDbTest, DescriptorsAcceptNullAfterPrepareAndPerColumn) {
  auto* S = NewStatement(u"SELECT ID, NAZEV FROM ST WHERE ID = :ID");
  S->Prepare();
  // ID is NOT NULL in the table, yet every descriptor accepts NULL after the prepare.
  EXPECT_EQ(S->FieldByName(u"ID")->SQLType() & 1, 1);
  EXPECT_EQ(S->ParamByName(u"ID")->SQLType() & 1, 1);
  TDA_Column* Id = S->FieldByName(u"ID");
  TDA_Column* Name = S->FieldByName(u"NAZEV");
  Id->Var().Set_sqltype(static_cast<ISC_SHORT>(Id->SQLType() - 1));
  Name->Var().Set_sqltype(static_cast<ISC_SHORT>(Name->SQLType() - 1));
  S->SysCoerceNotRequired(Id);  // only the matching column of each row
  EXPECT_EQ(Id->SQLType() & 1, 1);
  EXPECT_EQ(Name->SQLType() & 1, 0);
  S->SysCoerceNotRequired(nullptr);
  EXPECT_EQ(Name->SQLType() & 1, 1);
}

namespace {
// A second database next to the test's own (removed with it), made through the plain client.
std::string MakeSpareDatabase(TDA_ClientLib& Lib, const std::string& Beside, const char* Name) {
  const std::string P = (std::filesystem::path(Beside).parent_path() / Name).string();
  std::filesystem::remove(P);
  ISC_STATUS St[ISC_STATUS_LENGTH] = {};
  isc_db_handle H = 0;
  isc_tr_handle None = 0;
  const std::string Create = "CREATE DATABASE '" + P + "' " + testsupport::AccountSql();
  if (Lib.isc_dsql_execute_immediate(St, &H, &None, 0, Create.c_str(), 3, nullptr) == 0)
    Lib.isc_detach_database(St, &H);
  return P;
}
}  // namespace

TEST_F(StatementDbTest, ADropDatabaseTextDropsTheDatabaseAttachedOrNamed) {
  // Attached: the connection component drops the database it is attached to.
  const std::string A = MakeSpareDatabase(Lib(), Path(), "drop_a.fdb");
  ASSERT_TRUE(std::filesystem::exists(A));
  auto* DbA = NewConnection(u"NONE", u"3", A);
  DbA->Connect();
  auto* S = new TDA_Statement(Session);
  S->SetConnection(DbA);
  // Words of a drop somewhere in another text drop nothing.
  EXPECT_THROW(S->ExecuteImmediate(u"DELETE FROM RDB$DATABASE WHERE 'DROP DATABASE' = ''", nullptr,
                                   tmUnknown),
               EDA_ISCError);
  EXPECT_TRUE(DbA->Connected());
  S->ExecuteImmediate(u"DROP DATABASE", nullptr, tmUnknown);
  EXPECT_FALSE(DbA->Connected());
  EXPECT_FALSE(std::filesystem::exists(A));
  // Detached: the component takes the database and credentials from the text, attaches and
  // drops; a database that cannot be attached is left without a word.
  const std::string B = MakeSpareDatabase(Lib(), Path(), "drop_b.fdb");
  ASSERT_TRUE(std::filesystem::exists(B));
  auto* DbB = new TDA_Database(Session);
  auto* T = new TDA_Statement(Session);
  T->SetConnection(DbB);
  const String Drop =
      u"DROP DATABASE '" + Utf8ToString(B) + u"' " + Utf8ToString(testsupport::AccountSql());
  T->ExecuteImmediate(Drop, nullptr, tmUnknown);
  EXPECT_FALSE(std::filesystem::exists(B));
  EXPECT_FALSE(DbB->Connected());
  EXPECT_NO_THROW(T->ExecuteImmediate(Drop, nullptr, tmUnknown));
  EXPECT_FALSE(DbB->Connected());
}

TEST_F(StatementDbTest, TheDefaultCharacterSetOfADatabaseTextBecomesTheConnections) {
  auto* C = new TDA_Database(Session);
  struct Case {
    const char16_t* Text;
    const char16_t* CharSet;
    SmallInt CharID;
  };
  // A text without the clause leaves the set of the text before.
  for (const Case& K :
       {Case{u"CREATE DATABASE 'a.fdb' USER 'U' PASSWORD 'P' DEFAULT CHARACTER SET utf8", u"UTF8",
             4},
        Case{u"CREATE DATABASE 'b.fdb' DEFAULT CHARACTER SET WIN1250 PAGE_SIZE 8192", u"WIN1250",
             51},
        Case{u"CONNECT 'c.fdb' USER 'U' PASSWORD 'P'", u"WIN1250", 51}}) {
    TDA_DBStatementKind Kind = dbkNone;
    ASSERT_TRUE(TDA_Statement::SetConnectionProperties(C, K.Text, Kind)) << testsupport::U8(K.Text);
    EXPECT_EQ(C->CharSet(), K.CharSet) << testsupport::U8(K.Text);
    EXPECT_EQ(C->ConnectedCharSet(), K.CharSet) << testsupport::U8(K.Text);
    EXPECT_EQ(C->CharID(), K.CharID) << testsupport::U8(K.Text);
  }
}

TEST_F(StatementDbTest, ExecImmed2StampsTheTransactionItStartsOrEnds) {
  auto* S = NewStatement(u"");
  TDA_Transaction* Tr = S->CheckTransaction(false, tmUnknown, true);
  ASSERT_FALSE(Tr->Started());
  const Integer Before = Db->StartedTransactionCount();
  // Each stamp below must be told apart from the one before it.
  auto Later = [](TDateTime T) {
    while (Now() <= T) {
    }
  };
  const TDateTime Created = std::max(Tr->LastStarted(), Tr->StartedDateTime());
  Later(Created);
  S->ExecImmed2(u"SET TRANSACTION READ COMMITTED", nullptr, tmUnknown, nullptr);
  ASSERT_TRUE(Tr->Started());
  EXPECT_EQ(Db->StartedTransactionCount(), Before + 1);
  EXPECT_GT(Tr->LastStarted(), Created);
  EXPECT_GT(Tr->StartedDateTime(), Created);
  const TDateTime Started = Tr->LastStarted();
  Later(std::max(Started, Tr->LastStopped()));
  S->ExecImmed2(u"COMMIT", nullptr, tmUnknown, nullptr);
  EXPECT_FALSE(Tr->Started());
  EXPECT_EQ(Db->StartedTransactionCount(), Before);
  EXPECT_GT(Tr->LastStopped(), Started);
}

TEST_F(StatementDbTest, TheSchemaCacheAnswersDomainsProceduresAndColumnLists) {
  auto* S = NewStatement(u"SELECT ID, POZN FROM ST3");
  S->Prepare();
  // The character-set list is loaded before a prepare.
  EXPECT_TRUE(SchemaCacheOf(Db)->IsItemValid(sciCharacterSetInfo));
  EXPECT_EQ(S->FieldByName(u"POZN")->DomainName(), u"D_POZN");
  auto* NoDomains = NewStatement(u"SELECT ID, POZN FROM ST3");
  NoDomains->SetRetrieveDomainNames(false);
  NoDomains->Prepare();
  EXPECT_EQ(NoDomains->FieldByName(u"POZN")->DomainName(), u"");
  // A procedure without arguments is known by its name only.
  auto* D = NewStatement(u"");
  D->ExecuteDDL(u"CREATE PROCEDURE P_ST RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END");
  D->ExecuteImmediate(u"COMMIT", nullptr, tmUnknown);
  struct Case {
    const char16_t* Sql;
    const char16_t* KeyRelation;
    bool Prepare;
    bool SelectProc;
  };
  for (const Case& K : {Case{u"SELECT X FROM P_ST", u"", true, true},
                        Case{u"SELECT X FROM P_ST", u"p_st", false, true},
                        Case{u"SELECT P.X FROM P_ST P", u"P", false, true},
                        Case{u"SELECT ID FROM ST", u"", true, false},
                        Case{u"SELECT ID FROM ST", u"ST", false, false}}) {
    auto* Q = NewStatement(K.Sql);
    if (*K.KeyRelation) Q->SetKeyRelation(K.KeyRelation);
    if (K.Prepare) Q->Prepare();
    EXPECT_EQ(Q->GetSQLIsSelectProc(), K.SelectProc) << testsupport::U8(K.Sql);
  }
  // A qualified wildcard over a table the cache knows becomes its columns; over anything else
  // it stays as written.
  auto Items = [this](const String& Sql) {
    auto* Q = NewStatement(Sql);
    TDA_StringList* F = Q->SQL()->GetParsedSQLInfo()->GetFieldsList();
    std::vector<String> R;
    for (Integer i = 0; i < F->Count(); ++i) R.push_back(stLitCriteria(F->Strings(i), u' ', false));
    return R;
  };
  EXPECT_EQ(Items(u"SELECT S.* FROM ST3 S"), (std::vector<String>{u"S.ID", u"S.POZN"}));
  EXPECT_EQ(Items(u"SELECT P.* FROM P_ST P").size(), 1u);
}

namespace {
// Reaches the protected parts that a statement's own transaction and its binding cursor are
// about; its buffer timeout can be set.
class TProbeStatement : public TDA_Statement {
public:
  using TDA_Statement::TDA_Statement;
  TDA_TransactionMode ModeOf(TDA_StatementType T) { return TranModeOfType(T); }
  void TakeOwnTransaction(TDA_Connection* C) {
    FOwnDefaultTransaction = new TDA_TransactionDefault(this);
    FOwnDefaultTransaction->SetDA_Connection(C);
    FOwnDefaultTransaction->SetAutoCommit(false);
    SetTransaction(FOwnDefaultTransaction);
  }
  Cardinal GetCurBufferTimeout() override {
    return Timeout ? Timeout : TDA_Statement::GetCurBufferTimeout();
  }
  Cardinal Timeout = 0;
};
}  // namespace

// The statement's own transaction ends with its handle, by an unprepare or by the statement's
// destruction: committed; rolled back when its server connection was lost.
TEST_F(StatementDbTest, TheStatementsOwnTransactionEndsWithItsHandle) {
  auto Count = [this] {
    auto* Q = NewStatement(u"SELECT COUNT(*) FROM ST WHERE ID = 80");
    Q->ExecSQL();
    const Integer N = Q->Fields()->ColumnAt(0)->GetAsInteger();
    delete Q;
    return N;
  };
  struct Case {
    bool Destroyed;  // the statement freed, else unprepared
    bool Lost;
    Integer Kept;
  };
  for (const Case& K : {Case{false, true, 0}, Case{false, false, 1}, Case{true, true, 0},
                        Case{true, false, 1}}) {
    SCOPED_TRACE(std::string(K.Destroyed ? "destroyed, " : "unprepared, ") +
                 (K.Lost ? "lost" : "connected"));
    auto* S = new TProbeStatement(Session);
    S->SetConnection(Db);
    S->TakeOwnTransaction(Db);
    S->SetSQLText(u"INSERT INTO ST (ID) VALUES (80)");
    S->ExecSQL();
    TDA_Transaction* Own = S->OwnDefaultTransaction();
    ASSERT_TRUE(Own->Started());
    if (K.Lost) Own->SetServerConnectionWasLost();
    if (K.Destroyed) {
      delete S;
    } else {
      S->Unprepare();
      EXPECT_FALSE(Own->Started());
    }
    EXPECT_EQ(Count(), K.Kept);
    auto* D = NewStatement(u"");
    D->ExecuteDML(u"DELETE FROM ST WHERE ID = 80", nullptr);
    D->ExecuteImmediate(u"COMMIT", nullptr, tmUnknown);
    delete D;
  }
}

TEST_F(StatementDbTest, AStatementServingADatasetFollowsIt) {
  auto* Owner = new TProbeStatement(Session);
  Owner->SetConnection(Db);
  Owner->Timeout = 250;
  auto* Cur = new TProbeStatement(Session);
  Cur->SetConnection(Db);
  EXPECT_EQ(Cur->CurBufferTimeout(), 1000u);
  EXPECT_EQ(Cur->ModeOf(stSelect), tmReadCursor);
  Cur->SetBindingCursor(Owner);
  // Its timeout is the dataset's, and its selects read single records.
  EXPECT_EQ(Cur->CurBufferTimeout(), 250u);
  EXPECT_EQ(Cur->ModeOf(stSelect), tmReadRecord);
  // Parameter values are the dataset's business: a new text starts without them.
  Cur->SetSQLText(u"SELECT ID, NAZEV FROM ST WHERE ID = :ID");
  Cur->ParamByName(u"ID")->SetAsInteger(2);
  Cur->SetSQLText(u"SELECT ID, NAZEV FROM ST WHERE ID = :ID AND 1 = 1");
  EXPECT_TRUE(Cur->ParamByName(u"ID")->IsNull());
  // A changed layout list reaches the dataset's list of the same name.
  Cur->FieldsList(flkDisplayLabel)->SetText(u"NAZEV=Název");
  EXPECT_EQ(Cur->FieldByName(u"NAZEV")->GetDisplayLabel(), u"Název");
  EXPECT_EQ(Owner->FieldsList(flkDisplayLabel)->Text(), u"NAZEV=Název\r\n");
  delete Owner;
  EXPECT_EQ(Cur->BindingCursor(), nullptr);
  EXPECT_EQ(Cur->CurBufferTimeout(), 1000u);
}

TEST_F(StatementDbTest, CalculatedColumnsAreComputedAndTheirCharacterSetsReported) {
  std::vector<String> Monitor;
  monitor_ClientTrace = [&](const String& Text) { Monitor.push_back(Text); };
  auto* S = NewStatement(u"SELECT ID, NAZEV FROM ST WHERE ID = :ID");
  S->SetName(u"Calc");
  S->CalculatedFields()->SetText(u"DVOJITE=INTEGER\r\nPOPIS=VARCHAR(20)");
  std::vector<String> Calls;
  bool CalculatingSeen = true;
  S->SetOnCalculateField([&](TObject*, TDA_Row* R, TDA_Column* C) {
    CalculatingSeen = CalculatingSeen && S->GetCalculatingFields();
    Calls.push_back(C ? C->FieldName() : String(u"*"));
    if (!C || C->FieldName() == u"DVOJITE")
      R->ByName(u"DVOJITE")->SetAsInteger(R->ByName(u"ID")->GetAsInteger() * 2);
  });
  S->ParamByName(u"ID")->SetAsInteger(2);
  S->ExecSQL();
  monitor_ClientTrace = nullptr;
  EXPECT_EQ(Calls, (std::vector<String>{u"DVOJITE", u"POPIS"}));
  EXPECT_TRUE(CalculatingSeen);
  EXPECT_FALSE(S->GetCalculatingFields());
  EXPECT_EQ(S->FieldByName(u"DVOJITE")->GetAsInteger(), 4);
  EXPECT_EQ(S->Fields()->RowState(), rsUnmodified);
  // In one call when asked for.
  Calls.clear();
  S->SetCalculateAllFields(true);
  S->CalculateFields();
  EXPECT_EQ(Calls, (std::vector<String>{u"*"}));
  // After the prepare the monitor hears the character sets of the text columns.
  const auto Report = std::find_if(Monitor.begin(), Monitor.end(), [](const String& T) {
    return T.find(u".SysAfterPrepare()") != String::npos;
  });
  ASSERT_NE(Report, Monitor.end());
  EXPECT_NE(Report->find(u"Calc.SysAfterPrepare()\r\n  stHandle="), String::npos)
      << testsupport::U8(*Report);
  EXPECT_NE(Report->find(u"\r\n  CharSet Information:"), String::npos);
  EXPECT_EQ(Report->find(u"Param Name:ID"), String::npos);  // not a text column
  EXPECT_NE(Report->find(u"Field Name:ST.NAZEV CharSet:WIN1250|WIN1250"), String::npos)
      << testsupport::U8(*Report);
  EXPECT_NE(Report->find(u"ByteLen:40"), String::npos);
}

TEST_F(StatementDbTest, ATemporaryResultBlobIsReadWhileItsIdIsGood) {
  auto* S = NewStatement(u"SELECT CAST('dočasný text' AS BLOB SUB_TYPE TEXT) FROM RDB$DATABASE");
  S->ExecSQL();
  // The server forgets a blob made for a result when the transaction ends.
  S->DA_Transaction()->Commit();
  EXPECT_EQ(S->Fields()->ColumnAt(0)->GetAsString(), u"dočasný text");
}

TEST_F(StatementDbTest, AFailedInsertForgetsTheBlobsItPosted) {
  int Creates = 0;
  monitor_create_blob = [&](TDA_ClientLib* L, auto... A) {
    ++Creates;
    return L->isc_create_blob(A...);
  };
  monitor_create_blob2 = [&](TDA_ClientLib* L, auto... A) {
    ++Creates;
    return L->isc_create_blob2(A...);
  };
  auto* S = NewStatement(u"INSERT INTO STB (ID, T) VALUES (:ID, :T)");
  S->ParamByName(u"ID")->SetAsInteger(1);
  S->ParamByName(u"T")->SetAsString(u"první");
  S->ExecSQL();
  EXPECT_EQ(Creates, 1);
  // Each execution writes the contents anew, also after one that failed (the same key again).
  EXPECT_THROW(S->ExecSQL(), EDA_ISCError);
  EXPECT_EQ(Creates, 2);
  S->ParamByName(u"ID")->SetAsInteger(2);
  S->ExecSQL();
  EXPECT_EQ(Creates, 3);
  monitor_create_blob = nullptr;
  monitor_create_blob2 = nullptr;
  auto* Q = NewStatement(u"SELECT T FROM STB WHERE ID = 2");
  Q->ExecSQL();
  EXPECT_EQ(Q->Fields()->ColumnAt(0)->GetAsString(), u"první");
  S->DA_Transaction()->Rollback();
}

// A statement's own transaction, auto-committing, commits each write at once and the write
// outlives the statement; told not to, it keeps the write uncommitted until the statement is
// freed, which ends the transaction as an unprepare does: committed. Read through an
// attachment of its own.
TEST_F(StatementDbTest, TheStatementsOwnTransactionLeavesWhatAnotherAttachmentReads) {
  auto Rows = [](Integer Id) {
    isc_tr_handle T = Database().StartTransaction();
    const auto Text =
        Database().Scalar(T, "SELECT COUNT(*) FROM ST WHERE ID = " + std::to_string(Id));
    Database().Commit(T);
    return Text ? std::stoi(*Text) : -1;
  };
  struct Case {
    const char* Name;
    bool Prepared;    // a prepared statement, else immediate text
    bool AutoCommit;  // as the own transaction comes, or told not to
    Integer KeptAfterRun, KeptAfterFree;
  };
  const Case Cases[] = {
      {"prepared insert", true, true, 1, 1},
      {"immediate insert", false, true, 1, 1},
      {"prepared insert without auto-commit", true, false, 0, 1},
      {"immediate insert without auto-commit", false, false, 0, 1},
  };
  Integer Id = 60;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* S = new TProbeStatement(Session);
    S->SetConnection(Db);
    S->TakeOwnTransaction(Db);
    TDA_Transaction* Own = S->OwnDefaultTransaction();
    ASSERT_EQ(S->GetTransaction(), Own);
    Own->SetAutoCommit(C.AutoCommit);
    const String Insert = u"INSERT INTO ST (ID) VALUES (" + IntToStr(Id) + u")";
    if (C.Prepared) {
      S->SetSQLText(Insert);
      S->ExecSQL();
    } else {
      S->ExecuteDML(Insert, nullptr);
    }
    EXPECT_EQ(Rows(Id), C.KeptAfterRun);
    delete S;
    EXPECT_EQ(Rows(Id), C.KeptAfterFree);
    ++Id;
  }
  isc_tr_handle T = Database().StartTransaction();
  Database().Exec(T, "DELETE FROM ST WHERE ID >= 60 AND ID < 70");
  Database().Commit(T);
}

TEST_F(StatementDbTest, ColumnsTakeKeysDefaultsCharacterSetsAndCollationsFromTheSchema) {
  auto* S = NewStatement(u"SELECT M.ID, M.KOD, M.MNOZ, M.DVOJ, M.POZN, M.U8, M.U8B, D.M_ID,"
                         u" M.ID + 1 AS X FROM CS_M M JOIN CS_D D ON D.M_ID = M.ID");
  S->Prepare();
  struct Case {
    const char16_t* Name;
    bool Primary, Alternate, Foreign, Defaulted, Index, Computed;
  };
  for (const Case& K : {Case{u"ID", true, false, false, false, true, false},
                        Case{u"KOD", false, true, false, false, true, false},
                        Case{u"MNOZ", false, false, false, true, false, false},
                        Case{u"DVOJ", false, false, false, false, false, true},
                        Case{u"M_ID", false, false, true, false, true, false},
                        Case{u"X", false, false, false, false, false, false}}) {
    TDA_Column* C = S->FieldByName(K.Name);
    ASSERT_NE(C, nullptr) << testsupport::U8(K.Name);
    EXPECT_EQ(C->IsPrimary(), K.Primary) << testsupport::U8(K.Name);
    EXPECT_EQ(C->IsAlternate(), K.Alternate) << testsupport::U8(K.Name);
    EXPECT_EQ(C->IsForeign(), K.Foreign) << testsupport::U8(K.Name);
    EXPECT_EQ(C->IsDefaulted(), K.Defaulted) << testsupport::U8(K.Name);
    EXPECT_EQ(C->IsIndexField(), K.Index) << testsupport::U8(K.Name);
    EXPECT_EQ(C->Computed(), K.Computed) << testsupport::U8(K.Name);
  }
  // The index question loads the three key flags and no more.
  auto* Fresh = NewStatement(u"SELECT ID FROM CS_M");
  Fresh->Prepare();
  EXPECT_TRUE(Fresh->FieldByName(u"ID")->IsIndexField());
  EXPECT_EQ(Fresh->FieldByName(u"ID")->ColInfoValid(), 0x07);

  // The character set of the table column, not the one the attachment reads it in.
  TDA_Column* U8B = S->FieldByName(u"U8B");
  EXPECT_EQ(U8B->GetNativeCharID(), DA_CHARSET_UTF8);
  EXPECT_EQ(U8B->GetNativeCharSet(), u"UTF8");
  TDA_Column* U8 = S->FieldByName(u"U8");
  EXPECT_EQ(U8->GetNativeCharSet(), u"UTF8");
  EXPECT_EQ(U8->GetNativeCharLen(), 10);
  // A text blob's collation comes from the schema; a plain text column's from its descriptor.
  TDA_Column* Pozn = S->FieldByName(u"POZN");
  EXPECT_GT(Pozn->CollateID(), 0);
  EXPECT_EQ(Pozn->GetNativeCollateID(), Pozn->CollateID());
  EXPECT_EQ(Pozn->Collation(), u"PXW_CSY");
  EXPECT_EQ(S->FieldByName(u"KOD")->GetNativeCollateID(), Pozn->CollateID());
  EXPECT_EQ(S->FieldByName(u"ID")->Collation(), u"");

  // A blob parameter of an INSERT names its column through the statement's table.
  auto* Ins = NewStatement(u"INSERT INTO CS_M (ID, KOD, U8B) VALUES (:ID, :KOD, :U8B)");
  Ins->Prepare();
  EXPECT_EQ(Ins->ParamByName(u"U8B")->GetNativeCharID(), DA_CHARSET_UTF8);
}

namespace {
class TSuppliedText : public TDA_ColumnVarText {
public:
  using TDA_ColumnVarText::TDA_ColumnVarText;
};
class TSuppliedInteger : public TDA_ColumnInteger {
public:
  using TDA_ColumnInteger::TDA_ColumnInteger;
};
}  // namespace

TEST_F(StatementDbTest, ColumnHooksAndRowEventsOfTheStatementAndItsConnection) {
  // The statement's hook goes first; the connection's first hook, then its second, only for
  // what the one before left; the type map for the rest.
  std::vector<std::string> Asked;
  XSQLVAR_V1* LastV1 = nullptr;
  Db->SetOnCreateColumn(
      [&](TObject* Sender, TDA_Row*, SmallInt N, XSQLVAR_V1* V1, TDA_Column*&) {
        EXPECT_NE(dynamic_cast<TDA_Statement*>(Sender), nullptr);
        LastV1 = V1;
        Asked.push_back("conn1:" + std::to_string(N));
      });
  Db->FOnCreateColumn2 = [&](TObject*, TDA_Row* R, SmallInt N, XSQLVAR_V2* V2, TDA_Column*& C) {
    Asked.push_back("conn2:" + std::to_string(N));
    if (N == 0 && R->RowType() == rtField)
      C = new TSuppliedInteger(R, N, V2, V2 ? nullptr : LastV1);
  };
  auto* S = NewStatement(u"SELECT ID, NAZEV FROM ST WHERE ID = :ID");
  S->SetOnCreateColumn([&](TObject* Sender, TDA_Row* R, TDA_Column*& C, XSQLVAR_V1* V1,
                           XSQLVAR_V2* V2, SmallInt N) {
    EXPECT_EQ(Sender, S);
    Asked.push_back("stmt:" + std::to_string(N));
    if (N == 1 && R->RowType() == rtField) C = new TSuppliedText(R, N, V2, V1);
  });
  S->Prepare();
  EXPECT_NE(dynamic_cast<TSuppliedInteger*>(S->FieldByName(u"ID")), nullptr);
  EXPECT_NE(dynamic_cast<TSuppliedText*>(S->FieldByName(u"NAZEV")), nullptr);
  std::sort(Asked.begin(), Asked.end());
  // Parameter ID (0), fields ID (0) and NAZEV (1).
  EXPECT_EQ(Asked, (std::vector<std::string>{"conn1:0", "conn1:0", "conn2:0", "conn2:0",
                                             "stmt:0", "stmt:0", "stmt:1"}));

  // A validation that raises undoes the write; one that passes sees the row and the column.
  std::vector<String> Validated;
  S->SetOnValidateField([&](TObject* Sender, TDA_Row* R, TDA_Column* C) {
    EXPECT_EQ(Sender, S);
    EXPECT_EQ(R, S->Params());
    Validated.push_back(C->AsString());
    if (C->AsInteger() < 0) throw Exception(u"no negative ids");
  });
  int ParamStates = 0, FieldStates = 0;
  S->SetOnParamsStateChanged([&](TObject*) { ++ParamStates; });
  S->SetOnFieldsStateChanged([&](TObject*) { ++FieldStates; });
  S->ParamByName(u"ID")->SetAsInteger(2);
  EXPECT_EQ(testsupport::MessageOf([&] { S->ParamByName(u"ID")->SetAsInteger(-5); }),
            u"no negative ids");
  EXPECT_EQ(S->ParamByName(u"ID")->AsInteger(), 2);
  EXPECT_EQ(Validated, (std::vector<String>{u"2", u"-5"}));
  EXPECT_GE(ParamStates, 1);
  S->ExecSQL();
  EXPECT_EQ(S->FieldByName(u"NAZEV")->AsString(), u"dva");
  EXPECT_GE(FieldStates, 1);
}

TEST_F(StatementDbTest, ConnectionListsNameAColumnByDomainOrSQLTypeOnlyWhenAllowed) {
  Db->ColumnSetting(TDA_Connection::csFieldsDisplayLabel)
      ->SetText(u"D_POZN=Poznámka\r\nINTEGER=Číslo");
  struct Case {
    TDA_ConnectionFieldEntryTypes Types;
    const char16_t* IdLabel;
    const char16_t* PoznLabel;
  };
  for (const Case& K : {Case{{}, u"ID", u"POZN"}, Case{{fetDomainName}, u"ID", u"Poznámka"},
                        Case{{fetSQLType}, u"Číslo", u"POZN"},
                        Case{{fetDomainName, fetSQLType}, u"Číslo", u"Poznámka"}}) {
    Db->SetFieldEntryTypes(K.Types);
    auto* S = NewStatement(u"SELECT ID, POZN FROM ST3");
    S->Prepare();
    EXPECT_EQ(S->FieldByName(u"ID")->GetDisplayLabel(), K.IdLabel);
    EXPECT_EQ(S->FieldByName(u"POZN")->GetDisplayLabel(), K.PoznLabel);
  }
}

namespace {
// A statement with a trimming rule of its own: the layout must ask it, not the list.
class TLeftTrimmingStatement : public TDA_Statement {
public:
  using TDA_Statement::TDA_Statement;
  void SysUpdateTrimming(TDA_Column* C) override { C->SetTrimming(ctLeft); }
};
}  // namespace

TEST_F(StatementDbTest, PerListUpdatesApplyOneListAndAnOverriddenColumnStepIsUsed) {
  auto* S = new TLeftTrimmingStatement(Session);
  S->SetConnection(Db);
  S->SetSQLText(u"SELECT ID, NAZEV FROM ST");
  S->FieldsList(flkTrimming)->SetText(u"NAZEV=Both");
  S->FieldsList(flkCharCase)->SetText(u"NAZEV=Upper");
  S->Prepare();
  TDA_Column* N = S->FieldByName(u"NAZEV");
  EXPECT_EQ(N->Trimming(), ctLeft);
  EXPECT_EQ(N->CharCase(), ccUpper);
  // Inside a layout bracket the lists only hold text until one of them is applied by name.
  S->BeginLayout();
  S->FieldsList(flkAlignment)->SetText(u"NAZEV=Centre");
  S->FieldsList(flkVisible)->SetText(u"NAZEV=False");
  S->FieldsList(flkCharCase)->SetText(u"NAZEV=Proper");
  EXPECT_EQ(N->Alignment(), taLeftJustify);
  S->UpdateAlignment();
  EXPECT_EQ(N->Alignment(), taCenter);
  EXPECT_TRUE(N->Visible());
  EXPECT_EQ(N->CharCase(), ccUpper);
  S->UpdateVisible();
  EXPECT_FALSE(N->Visible());
  S->SysUpdateCharCase(N);
  EXPECT_EQ(N->CharCase(), ccProper);
  S->EndLayout();
  EXPECT_EQ(N->Trimming(), ctLeft);
}

TEST_F(StatementDbTest, ExecutionsAndCommitsWriteTheirMonitorLinesAndANilBlobNodeIsRefused) {
  auto* Tr = new TDA_Transaction(Session);
  Tr->SetName(u"TrM");
  Tr->AddConnection(Db);
  Tr->SetAutoCommit(false);
  auto* Upd = NewStatement(u"UPDATE ST SET NAZEV = NAZEV WHERE ID = 1");
  Upd->SetName(u"UpdM");
  Upd->SetTransaction(Tr);
  auto* Sel = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 1");
  Sel->SetName(u"SelM");
  Sel->SetTransaction(Tr);
  std::vector<String> Trace;
  monitor_ClientTrace = [&](const String& T) { Trace.push_back(T); };
  Upd->ExecSQL();
  Sel->ExecSQL();
  Tr->Commit();
  monitor_ClientTrace = nullptr;
  auto Has = [&](const String& Part) {
    return std::any_of(Trace.begin(), Trace.end(),
                       [&](const String& T) { return T.find(Part) != String::npos; });
  };
  const String Tran = u"\r\n  Tran: " + GetFullIdentName(Tr, false);
  EXPECT_TRUE(Has(u"Execute Statement: " + GetFullIdentName(Upd, false) + Tran));
  EXPECT_TRUE(Has(u"Execute2 Statement: " + GetFullIdentName(Sel, false) + Tran));
  EXPECT_TRUE(Has(GetFullIdentName(Session, false) + u".StartedTransactions = "));
  EXPECT_EQ(testsupport::MessageOf([&] { Sel->GetBlobNodeData(Sel->FieldByName(u"NAZEV"), nullptr); }),
            u"Unassigned BlobNode");
  EXPECT_EQ(testsupport::MessageOf([&] {
              Sel->PutBlobNodeData(Sel->FieldByName(u"NAZEV"), nullptr, 1);
            }),
            u"Unassigned BlobNode");
}

TEST_F(StatementDbTest, TheLegacyDatabaseAndTransactionNamesOfAStreamBindWhenLoadingEnds) {
  Db->SetName(u"MainDb");
  auto* Tr = new TDA_Transaction(Session);
  Tr->SetName(u"MainTr");
  Tr->AddConnection(Db);
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WritePropName(u"Database");
    W.WriteIdent(u"MainDb");
    W.WritePropName(u"Transaction");
    W.WriteIdent(u"MainTr");
    W.WritePropName(u"");
  }
  auto* S = new TDA_DSQL(Session);
  Stream.SetPosition(0);
  S->BeginLoading();
  {
    TReader R(&Stream);
    R.ReadProperties(S);
  }
  EXPECT_EQ(S->DA_Connection(), nullptr);  // resolved only when loading ends
  S->EndLoading();
  EXPECT_EQ(S->DA_Connection(), Db);
  EXPECT_EQ(S->GetTransaction(), Tr);
}

// An old-value parameter of the application's own UPDATE is bound to the value the row had: the
// edited row is the one written, whatever the new values coincide with.
TEST_F(StatementDbTest, OldValueParametersOfACustomUpdateFindTheEditedRow) {
  const struct {
    const char16_t* Where;
  } Cases[] = {{u"NAZEV = :OLD.NAZEV"},
               {u"NAZEV = :OLD.T2.NAZEV"},
               {u"NAZEV = :T2.OLD.NAZEV"},
               {u"CISLO_ORG = :OLD.CISLO_ORG AND NAZEV = :OLD_NAZEV"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Where));
    TDA_Transaction* Tr = NewTransaction(Db);
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT CISLO_ORG, NAZEV, NOTE FROM T2 ORDER BY CISLO_ORG");
    Q->GetEditSQL()->SetText(u"UPDATE T2 SET CISLO_ORG = :CISLO_ORG, NAZEV = :NAZEV, "
                             u"NOTE = :NOTE WHERE " + String(C.Where));
    Q->Open();
    Q->Next();
    ASSERT_EQ(Q->FieldByName(u"CISLO_ORG")->GetAsInteger(), 2);
    Q->Edit();
    Q->FieldByName(u"CISLO_ORG")->SetAsInteger(20);
    Q->FieldByName(u"NAZEV")->SetAsString(u"one");
    Q->FieldByName(u"NOTE")->SetAsString(u"changed");
    Q->Post();
    auto* R = NewStatement(u"SELECT LIST(CISLO_ORG || '=' || NAZEV || '/' || NOTE, ' ') "
                           u"FROM (SELECT * FROM T2 ORDER BY CISLO_ORG)");
    R->SetTransaction(Tr);
    R->ExecSQL();
    EXPECT_EQ(R->Fields()->Columns(0)->GetAsString(), u"1=one/n1 20=one/changed");
    delete R;
    delete Q;
    Tr->Rollback();
    delete Tr;
  }
}

// A re-prepare the server refuses leaves the statement as the server still has it: every later
// Prepare tries again (and fails again), and the prepared text is the one the server runs.
TEST_F(StatementDbTest, AFailedReprepareIsTriedAgainAndKeepsTheTextTheServerRuns) {
  auto* S = NewStatement(u"SELECT ID FROM ST WHERE ID = :ID");
  S->Prepare();
  const String Sent = S->GetPreparedSQL();
  ASSERT_EQ(S->ParamCount(), 1);
  S->SetParamChar(u'#');
  EXPECT_THROW(S->Prepare(), EDA_ISCError);
  EXPECT_THROW(S->Prepare(), EDA_ISCError);
  EXPECT_TRUE(S->Prepared());
  EXPECT_EQ(S->GetPreparedSQL(), Sent);
  EXPECT_EQ(S->ParamCount(), 1);
  S->SetParamChar(u':');
  S->Prepare();
  S->ParamByName(u"ID")->SetAsInteger(2);
  S->ExecSQL();
  EXPECT_EQ(S->FieldByName(u"ID")->GetAsInteger(), 2);
}

// What a user's after-handler raises reaches the caller of Prepare or ExecSQL, as any other
// error, and is not handed to the exception boundary instead.
TEST_F(StatementDbTest, AnExceptionOfAnAfterHandlerReachesTheCaller) {
  const TExceptionBoundaryHandler Kept = ExceptionBoundaryHandler();
  Integer Boundary = 0;
  SetExceptionBoundaryHandler([&](TObject*) { ++Boundary; });
  auto Restore = OnScopeExit([&] { SetExceptionBoundaryHandler(Kept); });
  for (const bool Prepare : {true, false}) {
    SCOPED_TRACE(Prepare ? "AfterPrepare" : "AfterExecute");
    Boundary = 0;
    auto* S = NewStatement(u"SELECT ID FROM ST WHERE ID = 1");
    const TNotifyEvent Raise = [](TObject*) { throw Exception(u"after"); };
    if (Prepare)
      S->SetAfterPrepare(Raise);
    else
      S->SetAfterExecute(Raise);
    EXPECT_EQ(testsupport::MessageOf([&] { S->ExecSQL(); }), u"after");
    EXPECT_EQ(Boundary, 0);
    delete S;
  }
}

// An immediate DDL text runs the connection's after-DDL steps once, and before the statement's
// own handler, which then finds the schema cache's lists already dropped.
TEST_F(StatementDbTest, ImmediateDDLRunsTheConnectionsAfterStepsOnceAndFirst) {
  auto* Sc = dynamic_cast<TDA_SchemaCache*>(Db->SchemaCache());
  ASSERT_NE(Sc, nullptr);
  auto* S = NewStatement(u"");
  std::vector<String> Log;
  Db->SetAfterExecDDL([&](TObject*) { Log.push_back(u"connection"); });
  S->SetAfterExecDDL([&](TObject*) {
    Log.push_back(Sc->IsItemValid(sciTableNames) ? u"statement, stale cache" : u"statement");
  });
  Sc->GetSchemaCacheItemList(sciTableNames);
  ASSERT_TRUE(Sc->IsItemValid(sciTableNames));
  S->ExecuteDDL(u"CREATE TABLE DDL_ORDER (A INTEGER)");
  EXPECT_EQ(Log, (std::vector<String>{u"connection", u"statement"}));
  Db->SetAfterExecDDL(nullptr);
  S->CheckTransaction(false, tmUnknown, true)->Rollback();
}

// A statement whose connection is merely not connected reads generator and sequence values: the
// transaction's start attaches the connection; -1 is the answer only without any connection.
TEST_F(StatementDbTest, GeneratorValuesAttachADisconnectedConnection) {
  auto* S = NewStatement(u"");
  const Int64 A = S->GeneratorValue(u"GEN_ST", 0);
  for (const bool Sequence : {false, true}) {
    SCOPED_TRACE(Sequence ? "NextValue" : "Gen_ID");
    S->CheckTransaction(false, tmUnknown, true)->Rollback();
    Db->Disconnect();
    ASSERT_FALSE(Db->Connected());
    const Int64 V = Sequence ? S->NextValue(u"GEN_ST", TDA_Statement::OwnTransaction)
                             : S->Gen_ID(u"GEN_ST", 1, TDA_Statement::OwnTransaction);
    EXPECT_TRUE(Db->Connected());
    EXPECT_GT(V, A);
  }
  auto* Lone = new TDA_Statement(nullptr);
  EXPECT_EQ(Lone->GeneratorValue(u"GEN_ST", 1), -1);
  delete Lone;
}

// Every descriptor of every row accepts NULL after the prepare, the key row's included: a key
// column NOT NULL in the table can still be cleared in a key search.
TEST_F(StatementDbTest, EveryRowsDescriptorsAcceptNullAfterPrepare) {
  auto* Q = new TDA_Query(Session);
  Q->SetConnection(Db);
  Q->SetSQLText(u"SELECT ID, NAZEV FROM ST WHERE ID >= :LOW");
  Q->KeyLinks()->SetText(u"ST.ID");
  Q->Prepare();
  Integer Rows = 0;
  for (TDA_Row* R : {Q->Params(), Q->CursorFieldsRow(), Q->CursorKeyFields()}) {
    ASSERT_NE(R, nullptr);
    XSQLDA* Da = R->PSQLDA();
    ASSERT_NE(Da, nullptr);
    ASSERT_GT(Da->sqld, 0);
    ++Rows;
    for (Integer i = 0; i < Da->sqld; ++i) EXPECT_EQ(R->Var(i).sqltype() & 1, 1) << Rows << i;
  }
  delete Q;
}

// A prepare the server answers with a warning only succeeds and reports the warning, once, to
// the session's error handler (which may keep it from raising).
TEST_F(StatementDbTest, APrepareWarningReachesTheErrorHandlerOnce) {
  constexpr ISC_STATUS Warning = 335544808;
  monitor_dsql_prepare = [&](TDA_ClientLib* L, ISC_STATUS* St, auto... Rest) {
    const ISC_STATUS Rc = L->isc_dsql_prepare(St, Rest...);
    if (Rc == 0) {
      St[0] = isc_arg_gds;
      St[1] = 0;
      St[2] = isc_arg_warning;
      St[3] = Warning;
      St[4] = isc_arg_end;
    }
    return Rc;
  };
  auto Unhook = OnScopeExit([] { monitor_dsql_prepare = nullptr; });
  std::vector<ISC_STATUS> Codes;
  Session->SetOnError([&](TObject*, ISC_STATUS Code, TStrings*, TStrings*, Integer, TStrings*,
                          TStrings*, bool& Raise) {
    Codes.push_back(Code);
    Raise = false;
  });
  auto* S = NewStatement(u"SELECT ID FROM ST WHERE ID = 1");
  S->Prepare();
  EXPECT_TRUE(S->Prepared());
  EXPECT_EQ(Codes, (std::vector<ISC_STATUS>{Warning}));
  Session->SetOnError(nullptr);
}

// The layout events: an unprepare closes first and tells the links the columns went; a new
// preparation of a prepared statement and a layout list changed before any prepare are heard
// once each (none while the layout is held).
TEST_F(StatementDbTest, UnprepareReprepareAndListChangesAnnounceTheLayout) {
  auto* S = new TDA_DSQL(Session);
  S->SetConnection(Db);
  S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 1");
  Integer Layouts = 0;
  S->SetOnLayoutChanged([&](TObject*) { ++Layouts; });
  S->FieldsList(flkVisible)->SetText(u"NAZEV=F");
  EXPECT_EQ(Layouts, 1);
  S->BeginLayout();
  S->FieldsList(flkVisible)->SetText(u"NAZEV=T");
  EXPECT_EQ(Layouts, 1);
  S->EndLayout();
  TRecordingLink L(nullptr);
  L.SetStatement(S);
  S->ExecSQL();
  ASSERT_TRUE(S->Active());
  L.Heard.clear();
  Layouts = 0;
  S->InvalidateSQL();
  S->Prepare();
  EXPECT_EQ(std::count(L.Heard.begin(), L.Heard.end(), setLayoutChanged), 1);
  EXPECT_EQ(Layouts, 1);
  S->ExecSQL();
  L.Heard.clear();
  S->Unprepare();
  std::vector<TDA_StatementEventType> Main;
  for (TDA_StatementEventType E : L.Heard)
    if (E == setActiveChange || E == setBeforeUnprepare || E == setLayoutChanged ||
        E == setPreparedChanged || E == setAfterUnprepare)
      Main.push_back(E);
  EXPECT_EQ(Main, (std::vector<TDA_StatementEventType>{setActiveChange, setBeforeUnprepare,
                                                        setLayoutChanged, setPreparedChanged,
                                                        setAfterUnprepare}));
  L.SetStatement(nullptr);
  delete S;
}

// "Prepared" is written only while the session stores the active state (a form loaded without it
// does not prepare, and so connect, at once); CalculateAllFields is published, false unwritten.
TEST_F(StatementDbTest, PreparedIsStreamedOnlyWithStoreActiveAndCalculateAllFieldsIsPublished) {
  auto* S = new TDA_DSQL(Session);
  S->SetConnection(Db);
  S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 1");
  S->Prepare();
  auto Written = [&] {
    TMemoryStream Stream;
    {
      TWriter W(&Stream);
      W.WriteProperties(S);
    }
    const auto* P = static_cast<const char*>(Stream.Memory());
    return std::string(P, static_cast<std::size_t>(Stream.Size()));
  };
  for (const bool Store : {false, true}) {
    SCOPED_TRACE(Store ? "StoreActive" : "without StoreActive");
    Session->SetStoreActive(Store);
    const std::string Bytes = Written();
    EXPECT_EQ(Bytes.find("Prepared") != std::string::npos, Store);
    EXPECT_EQ(Bytes.find("CalculateAllFields"), std::string::npos);
  }
  ASSERT_NE(GetPropInfo(S, u"CalculateAllFields"), nullptr);
  S->SetCalculateAllFields(true);
  EXPECT_NE(Written().find("CalculateAllFields"), std::string::npos);
  Session->SetStoreActive(false);
}

// A statement that took its connection's schema-cache transaction (it has a transaction for
// updates and none of its own) lets it go when it moves to another connection.
TEST_F(StatementDbTest, ANewConnectionDropsTheOldSchemaCacheTransaction) {
  Session->SetAllowDefaultTransaction(false);
  auto* A = NewConnection<TDA_Connection>(u"WIN1250");
  A->Connect();
  auto* S = new TDA_Statement(Session);
  S->SetConnection(A);
  S->SetSQLText(u"SELECT ID FROM ST WHERE ID = 1");
  S->SetTransactionForUpdates(NewTransaction(A));
  S->CheckTransaction(false, tmPrepare, true);
  ASSERT_EQ(S->DA_Transaction(), SchemaCacheOf(A)->Transaction());
  auto* B = NewConnection<TDA_Connection>(u"WIN1250");
  B->Connect();
  S->SetConnection(B);
  S->SetTransactionForUpdates(NewTransaction(B));
  EXPECT_NE(S->DA_Transaction(), SchemaCacheOf(A)->Transaction());
  S->Prepare();
  EXPECT_TRUE(S->Prepared());
  EXPECT_EQ(S->DA_Transaction()->GetConnectionIndex(B), 0);
  Session->SetAllowDefaultTransaction(true);
}

// Without a key relation (a join, no KeyRelation set) a cursor that is not live has no column
// that can be changed; a live one leaves them writable; with a key relation the relation
// decides, live or not.
TEST_F(StatementDbTest, ACursorThatIsNotLiveHasReadOnlyColumnsWithoutAKeyRelation) {
  struct Case {
    const char16_t* KeyRelation;
    bool Live;
    bool IdReadOnly;
    bool PoznReadOnly;
  };
  for (const Case& K : {Case{u"", false, true, true}, Case{u"", true, false, false},
                        Case{u"ST", false, false, true}, Case{u"ST", true, false, true}}) {
    SCOPED_TRACE(testsupport::U8(String(K.KeyRelation)) + (K.Live ? " live" : " not live"));
    auto* Q = new TDA_Cursor(Session);
    Q->SetConnection(Db);
    Q->SetSQLText(u"SELECT ST.ID, ST2.POZN FROM ST JOIN ST2 ON ST2.ID = ST.ID");
    Q->SetKeyRelation(K.KeyRelation);
    Q->SetRequestLive(K.Live);
    Q->Open();
    ASSERT_TRUE(Q->Active());
    EXPECT_EQ(Q->Fields()->ByName(u"ID")->ReadOnly(), K.IdReadOnly);
    EXPECT_EQ(Q->Fields()->ByName(u"POZN")->ReadOnly(), K.PoznReadOnly);
    delete Q;
  }
}

// The quick fetch's recovery from a lost compiled request tells the client monitor before it
// prepares the text again: the statement by class and owner-qualified name, its handle, "#QF".
TEST_F(StatementDbTest, TheQuickFetchRecoveryIsAnnouncedToTheMonitor) {
  auto* Owner = new TComponent(Session);
  Owner->SetName(u"ModQF");
  auto* S = new TDA_Statement(Owner);
  S->SetName(u"SelQF");
  S->SetConnection(Db);
  S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 2");
  S->SetStoredProcHasDML(false);
  S->Prepare();
  Integer Calls = 0;
  monitor_dsql_execute2 = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* Tr,
                              isc_stmt_handle* H, unsigned short D, auto In, auto Out) -> ISC_STATUS {
    if (++Calls == 1) {
      St[0] = isc_arg_gds;
      St[1] = 335544364;
      St[2] = isc_arg_end;
      return 335544364;
    }
    return L->isc_dsql_execute2(St, Tr, H, D, In, Out);
  };
  std::vector<String> Trace;
  monitor_ClientTrace = [&](const String& T) { Trace.push_back(T); };
  TDA_StatusVector Status{};
  const ISC_STATUS Rc = S->API_QuickFetch(Status);
  monitor_ClientTrace = nullptr;
  monitor_dsql_execute2 = nullptr;
  EXPECT_EQ(Rc, 0);
  const String Line = u"//>>> STATEMENT PREPARED <<<//\r\nTDA_Statement.API_QuickFetch()\r\n"
                      u"Recovery from lost server compile needed.\r\nTDA_Statement: \"ModQF.SelQF\""
                      u" stHandle=" +
                      IntToStr(static_cast<Int64>(S->stHandle())) + u" #QF";
  EXPECT_TRUE(std::any_of(Trace.begin(), Trace.end(),
                          [&](const String& T) { return T.find(Line) != String::npos; }))
      << testsupport::U8(Line);
  delete Owner;
}

// Destroying a statement ends it as an unprepare allowing the cache does: an open cursor is
// closed first (its transaction no longer counts it), and a caching connection gets the handle
// back.
TEST_F(StatementDbTest, DestroyingAStatementClosesItsCursorAndCachesItsHandle) {
  for (const bool Caching : {false, true})
    for (const bool Open : {false, true}) {
      SCOPED_TRACE(std::string(Caching ? "caching" : "not caching") + (Open ? ", open" : ""));
      Db->SetCacheStatementHandles(Caching);
      auto* S = NewStatement(u"SELECT ID FROM ST");
      TDA_Transaction* Tr = S->CheckTransaction(false, tmUnknown, true);
      const Integer Cursors = Tr->OpenCursors();
      if (Open)
        S->Open();
      else
        S->Prepare();
      ASSERT_EQ(Tr->OpenCursors(), Cursors + (Open ? 1 : 0));
      const Integer Cached = Db->StmtHandleCacheCount();
      delete S;
      EXPECT_EQ(Tr->OpenCursors(), Cursors);
      EXPECT_EQ(Db->StmtHandleCacheCount(), Cached + (Caching ? 1 : 0));
      // A cached handle serves the next statement, with no cursor left open on it.
      auto* Next = NewStatement(u"SELECT ID FROM ST");
      Next->Open();
      EXPECT_TRUE(Next->Fetch());
      delete Next;
    }
  Db->SetCacheStatementHandles(false);
}

// A connection that only leaves the form of a statement it serves (moved to another form, or
// taken off) lives on, attached: the statement lets it go, and with it the server statement it
// held there, prepared or kept for the next prepare after a text change. The connection no
// longer lists it, so its disconnect leaves the statement's work on another connection alone;
// set again, the statement works as before, and freed it leaves nothing behind.
TEST_F(StatementDbTest, AConnectionThatLeavesTheStatementsFormTakesNoServerStatementWithIt) {
  TDA_Transaction* Snapshot = NewTransaction(Db);
  // The server statements of the attachments other than the fixture's (the statement's
  // connection), as the server's monitoring lists them; a fresh snapshot each time (the count
  // ends its transaction).
  auto ServerStatements = [&] {
    auto* Q = NewStatement(
        u"SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    Q->SetTransaction(Snapshot);
    Q->ExecSQL();
    const Integer N = Q->Fields()->ColumnAt(0)->GetAsInteger();
    delete Q;
    Snapshot->Commit();
    return N;
  };
  auto Lists = [](TDA_Connection* C, TDA_Statement* S) {
    for (Integer I = 0; I < C->StatementCount(); ++I)
      if (C->Statement(I) == S) return true;
    return false;
  };
  for (const bool Moved : {true, false})
    for (const bool TextChanged : {false, true}) {
      SCOPED_TRACE(std::string(Moved ? "moved to another form" : "taken off the form") +
                   (TextChanged ? ", its handle kept after a text change" : ", prepared"));
      auto* Form = new TComponent(Session);
      auto* Other = new TComponent(Session);
      auto* Cn = NewConnection({.CharSet = u"WIN1250", .Connect = true, .Owner = Form});
      const Integer Before = ServerStatements();
      auto* S = new TDA_Statement(Form);
      S->SetConnection(Cn);
      S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 1");
      S->Prepare();
      if (TextChanged) S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 2");
      ASSERT_NE(S->stHandle(), isc_stmt_handle{0});
      ASSERT_EQ(ServerStatements(), Before + 1);
      std::unique_ptr<TDA_Connection> Unowned;
      if (Moved) {
        Other->InsertComponent(Cn);
      } else {
        Form->RemoveComponent(Cn);
        Unowned.reset(Cn);
      }
      EXPECT_EQ(S->DA_Connection(), nullptr);
      EXPECT_EQ(S->stHandle(), isc_stmt_handle{0});
      EXPECT_FALSE(Lists(Cn, S));
      EXPECT_EQ(ServerStatements(), Before) << "the statement's server statement was left behind";
      // Set on another connection, its work there is none of the one that left.
      S->SetConnection(Db);
      S->ExecSQL();
      Cn->Disconnect();
      EXPECT_TRUE(S->Prepared()) << "disconnecting the connection that left unprepared it";
      Cn->Connect();
      S->SetConnection(Cn);
      S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 3");
      S->ExecSQL();
      EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"tři");
      EXPECT_TRUE(Lists(Cn, S));
      delete S;
      EXPECT_FALSE(Lists(Cn, S));
      EXPECT_EQ(ServerStatements(), Before);
      Unowned.reset();
      delete Other;
      delete Form;
    }
}

// A statement given another connection by code, prepared or holding the handle it kept for the
// next prepare after a text change, lets the old connection go as one that leaves its form:
// the server statement there is freed, the old connection lists it no more (its disconnect
// leaves the statement's work alone), and the statement works on the new one.
TEST_F(StatementDbTest, AnotherConnectionSetByCodeTakesNoServerStatementOfTheOldOne) {
  TDA_Transaction* Snapshot = NewTransaction(Db);
  auto ServerStatements = [&] {
    auto* Q = NewStatement(
        u"SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    Q->SetTransaction(Snapshot);
    Q->ExecSQL();
    const Integer N = Q->Fields()->ColumnAt(0)->GetAsInteger();
    delete Q;
    Snapshot->Commit();
    return N;
  };
  auto Lists = [](TDA_Connection* C, TDA_Statement* S) {
    for (Integer I = 0; I < C->StatementCount(); ++I)
      if (C->Statement(I) == S) return true;
    return false;
  };
  for (const bool TextChanged : {false, true}) {
    SCOPED_TRACE(TextChanged ? "its handle kept after a text change" : "prepared");
    auto* Cn = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    const Integer Before = ServerStatements();
    auto* S = new TDA_Statement(Session);
    S->SetConnection(Cn);
    S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 1");
    S->Prepare();
    if (TextChanged) S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 2");
    ASSERT_NE(S->stHandle(), isc_stmt_handle{0});
    ASSERT_EQ(ServerStatements(), Before + 1);
    S->SetConnection(Db);
    EXPECT_FALSE(Lists(Cn, S));
    EXPECT_EQ(ServerStatements(), Before) << "the statement's server statement was left behind";
    S->SetSQLText(u"SELECT NAZEV FROM ST WHERE ID = 3");
    S->ExecSQL();
    EXPECT_EQ(S->FieldByName(u"NAZEV")->GetAsString(), u"tři");
    Cn->Disconnect();
    EXPECT_TRUE(S->Prepared()) << "disconnecting the old connection unprepared it";
    delete S;
  }
}

// A statement, its connection and its transaction on one form, each staying, moved to another
// form or taken off, the statement going first or last, prepared, holding the handle kept after
// a text change, or with its write pending in the transaction: the statement keeps what it does
// not see leave its form. A connection it let go lists it no more and holds no server
// statement of it; what it kept still runs it (its write committed); freed afterwards, in
// either order, nothing is swallowed on the way out.
TEST_F(StatementDbTest, EveryWayAStatementItsConnectionAndItsTransactionLeaveTheirForm) {
  enum TWay { Stays, Moved, TakenOff };
  enum TState { Prepared, TextChanged, WritePending };
  static const char* const WayNames[] = {"stays", "moved", "taken off"};
  static const char* const StateNames[] = {"prepared", "its handle kept after a text change",
                                           "its write pending"};
  std::vector<String> Swallowed;
  SetSwallowedExceptionHandler([&](const String& Where) { Swallowed.push_back(Where); });
  auto Unhook = OnScopeExit([] { SetSwallowedExceptionHandler(nullptr); });
  TDA_Transaction* Snapshot = NewTransaction(Db);
  const auto ServerStatements = [&] {
    auto* Q = NewStatement(
        u"SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"
        u" AND MON$SQL_TEXT CONTAINING 'ST2'");
    Q->SetTransaction(Snapshot);
    Q->ExecSQL();
    const Integer N = Q->Fields()->ColumnAt(0)->GetAsInteger();
    delete Q;
    Snapshot->Commit();
    return N;
  };
  for (const TWay WayS : {Stays, Moved, TakenOff})
    for (const TWay WayC : {Stays, Moved, TakenOff})
      for (const TWay WayT : {Stays, Moved, TakenOff})
        for (const TState State : {Prepared, TextChanged, WritePending})
          for (const bool StatementFirst : {true, false}) {
            if (WayS == Stays && !StatementFirst) continue;  // the same as going first
            const bool FormFirst = (WayS + WayC + WayT + State + StatementFirst) % 2 == 0;
            SCOPED_TRACE(std::string("statement ") + WayNames[WayS] +
                         (StatementFirst ? " first" : " last") + ", connection " +
                         WayNames[WayC] + ", transaction " + WayNames[WayT] + ", " +
                         StateNames[State] +
                         (FormFirst ? ", the form freed first" : ", the form freed last"));
            Swallowed.clear();
            std::unique_ptr<TComponent> Form(new TComponent(Session)),
                Other(new TComponent(Session));
            auto* Cn = NewConnection({.CharSet = u"WIN1250", .Connect = true, .Owner = Form.get()});
            auto* T = new TDA_Transaction(Form.get());
            T->SetDA_Connection(Cn);
            auto* S = new TDA_Statement(Form.get());
            S->SetConnection(Cn);
            S->SetTransaction(T);
            S->SetSQLText(u"UPDATE ST2 SET POZN = 'y' WHERE ID = 1");
            if (State == WritePending)
              S->ExecSQL();
            else
              S->Prepare();
            if (State == TextChanged) S->SetSQLText(u"UPDATE ST2 SET POZN = 'z' WHERE ID = 1");
            std::vector<std::unique_ptr<TComponent>> Off;
            const auto Leave = [&](TComponent* X, TWay Way) {
              if (Way == Moved) {
                Other->InsertComponent(X);
              } else if (Way == TakenOff) {
                Form->RemoveComponent(X);
                Off.emplace_back(X);
              }
            };
            if (StatementFirst) Leave(S, WayS);
            Leave(Cn, WayC);
            Leave(T, WayT);
            if (!StatementFirst) Leave(S, WayS);
            const bool KeepsC = WayC == Stays || (StatementFirst && WayS != Stays);
            const bool KeepsT = WayT == Stays || (StatementFirst && WayS != Stays);
            EXPECT_EQ(S->DA_Connection() == Cn, KeepsC);
            EXPECT_EQ(S->GetTransaction() == T, KeepsT);
            if (!KeepsC) {
              for (Integer I = 0; I < Cn->StatementCount(); ++I)
                EXPECT_NE(Cn->Statement(I), S) << "the connection let go lists the statement";
              EXPECT_EQ(ServerStatements(), 0) << "a server statement of the statement stayed";
            }
            if (KeepsC && KeepsT) {
              S->ExecSQL();
              T->Commit();
              auto* Check = NewStatement(u"SELECT POZN FROM ST2 WHERE ID = 1");
              Check->SetTransaction(Snapshot);
              Check->ExecSQL();
              EXPECT_NE(Check->FieldByName(u"POZN")->GetAsString(), u"x");
              delete Check;
              Snapshot->Commit();
            } else if (T->Started()) {
              T->Rollback();
            }
            auto* Back = NewStatement(u"UPDATE ST2 SET POZN = 'x' WHERE ID = 1");
            Back->SetTransaction(Snapshot);
            Back->ExecSQL();
            delete Back;
            Snapshot->Commit();
            if (FormFirst) {
              Form.reset();
              Other.reset();
              Off.clear();
            } else {
              Off.clear();
              Other.reset();
              Form.reset();
            }
            EXPECT_TRUE(Swallowed.empty()) << StringToUtf8(Swallowed.front());
            if (::testing::Test::HasFailure()) return;
          }
}

// A transaction lists the statements bound to it, as its transaction or its transaction for
// updates: a statement set to another one moves from the old list to the new one, and one freed
// is listed nowhere.
TEST_F(StatementDbTest, ATransactionListsTheStatementsBoundToIt) {
  TDA_Transaction* A = NewTransaction(Db);
  TDA_Transaction* B = NewTransaction(Db);
  TDA_Transaction* U = NewTransaction(Db);
  auto Lists = [](TDA_Transaction* T, TDA_Statement* S) {
    for (Integer I = 0; I < T->_StatementCount(); ++I)
      if (T->Statement(I) == S) return true;
    return false;
  };
  auto* S = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 1");
  S->SetTransaction(A);
  EXPECT_TRUE(Lists(A, S));
  S->SetTransaction(B);
  EXPECT_FALSE(Lists(A, S));
  EXPECT_TRUE(Lists(B, S));
  S->SetTransactionForUpdates(U);
  EXPECT_TRUE(Lists(U, S));
  delete S;
  for (TDA_Transaction* T : {A, B, U}) EXPECT_FALSE(Lists(T, S));
}

// Every way a statement's transactions change moves it between the transactions' statement
// lists: it is listed once by each transaction it is bound to, in either role, and by no other;
// one freed before the statement leaves it nothing to point at (the sanitizer watches the
// statement's own end), and a statement freed first leaves no list naming it.
TEST_F(StatementDbTest, EveryWayAStatementsTransactionsChangeKeepsTheirStatementLists) {
  auto Times = [](TDA_Transaction* T, TDA_Statement* S) {
    Integer N = 0;
    for (Integer I = 0; I < T->_StatementCount(); ++I)
      if (T->Statement(I) == S) ++N;
    return N;
  };
  struct Case {
    const char* Name;
    // Binds S, changes it; returns the transactions that must list S once, and those that
    // must not list it, afterwards.
    std::function<void(TDA_Statement* S, std::vector<TDA_Transaction*>& Listing,
                       std::vector<TDA_Transaction*>& NotListing)>
        Steps;
  };
  const std::vector<Case> Cases = {
      {"one transaction in both roles is listed once, and stays for the role left",
       [&](TDA_Statement* S, auto& Listing, auto&) {
         TDA_Transaction* T = NewTransaction(Db);
         S->SetTransaction(T);
         S->SetTransactionForUpdates(T);
         S->SetTransaction(nullptr);
         Listing = {T};
       }},
      {"both roles left: listed by neither",
       [&](TDA_Statement* S, auto&, auto& NotListing) {
         TDA_Transaction* T = NewTransaction(Db);
         TDA_Transaction* U = NewTransaction(Db);
         S->SetTransaction(T);
         S->SetTransactionForUpdates(U);
         S->SetTransactionForUpdates(nullptr);
         S->SetTransaction(nullptr);
         NotListing = {T, U};
       }},
      {"the connection's default transaction taken on first use is listed",
       [&](TDA_Statement* S, auto& Listing, auto&) {
         S->CheckTransaction(false, tmPrepare, true);
         ASSERT_NE(S->DA_Transaction(), nullptr);
         Listing = {S->DA_Transaction()};
       }},
      {"an own transaction is listed, and leaves no list behind when another frees it",
       [&](TDA_Statement*, auto&, auto&) {
         auto* P = new TProbeStatement(Session);
         P->SetConnection(Db);
         P->TakeOwnTransaction(Db);
         TDA_Transaction* Own = P->OwnDefaultTransaction();
         ASSERT_NE(Own, nullptr);
         EXPECT_EQ(Times(Own, P), 1);
         TDA_Transaction* B = NewTransaction(Db);
         P->SetTransaction(B);  // frees Own: the sanitizer sees any use of it after
         EXPECT_EQ(P->OwnDefaultTransaction(), nullptr);
         EXPECT_EQ(Times(B, P), 1);
         delete P;
         EXPECT_EQ(Times(B, P), 0);
       }},
      {"a transaction freed in both roles leaves the statement, which can be bound again",
       [&](TDA_Statement* S, auto& Listing, auto&) {
         TDA_Transaction* T = NewTransaction(Db);
         S->SetTransaction(T);
         S->SetTransactionForUpdates(T);
         delete T;
         EXPECT_EQ(S->DA_Transaction(), nullptr);
         EXPECT_EQ(S->GetTransactionForUpdates(), nullptr);
         TDA_Transaction* B = NewTransaction(Db);
         S->SetTransaction(B);
         Listing = {B};
       }},
      {"a statement taken off its form still works in its transaction and stays listed",
       [&](TDA_Statement* S, auto& Listing, auto&) {
         TDA_Transaction* T = NewTransaction(Db);
         S->SetTransaction(T);
         Session->RemoveComponent(S);
         Listing = {T};
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* S = NewStatement(u"SELECT NAZEV FROM ST WHERE ID = 1");
    std::vector<TDA_Transaction*> Listing, NotListing;
    C.Steps(S, Listing, NotListing);
    for (TDA_Transaction* T : Listing) EXPECT_EQ(Times(T, S), 1) << StringToUtf8(T->Name());
    for (TDA_Transaction* T : NotListing) EXPECT_EQ(Times(T, S), 0) << StringToUtf8(T->Name());
    delete S;
    for (TDA_Transaction* T : Listing) EXPECT_EQ(Times(T, S), 0) << "after the statement went";
  }
}

// A statement's cursor lives in the transaction it was opened in. The end of the other
// transaction the statement is bound to (the one for its updates) closes nothing on the server:
// the cursor stays open and reads on, and the statement can be closed and opened again. The end
// of the cursor's own transaction does close it, and the statement then opens again.
TEST_F(StatementDbTest, OnlyTheCursorsOwnTransactionsEndClosesIt) {
  const struct {
    const char* Name;
    bool Own;     // the cursor's own transaction ends, else the one for updates
    bool Commit;  // commit, else rollback
  } Cases[] = {
      {"updates transaction commits", false, true},
      {"updates transaction rolls back", false, false},
      {"own transaction commits", true, true},
      {"own transaction rolls back", true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_NO_FATAL_FAILURE(
        EndOneOfTheStatementsTransactions(C.Own, !C.Own, [&](TDA_Transaction* Ending) {
          if (C.Commit)
            Ending->Commit();
          else
            Ending->Rollback();
        }));
  }
}

// A retaining end keeps the transaction and, on the server, its cursors: a statement whose
// transaction commits or rolls back retaining, or sets or loses a save point, reads on from
// where it stood. Where the client cannot roll back retaining, the transaction is rolled back
// and started anew, which closes its cursors on the server: the statement is then closed, and
// opens again. The statement's transaction for updates ending so closes nothing.
TEST_F(StatementDbTest, ARetainingEndKeepsTheCursorOnlyWhereTheServerDoes) {
  enum How {
    CommitRetaining,
    RollbackRetaining,
    SavePoint,
    LosePoint,
    RestartedRollback,
    RestartedLosePoint
  };
  const struct {
    const char* Name;
    How End;
    bool Own;         // the cursor's own transaction ends, else the one for updates
    bool KeepsCursor;  // the statement reads on
  } Cases[] = {
      {"own commit retaining", CommitRetaining, true, true},
      {"own rollback retaining", RollbackRetaining, true, true},
      {"own save point", SavePoint, true, true},
      {"own lose point", LosePoint, true, true},
      {"own rollback retaining, restarted", RestartedRollback, true, false},
      {"own lose point, restarted", RestartedLosePoint, true, false},
      {"updates commit retaining", CommitRetaining, false, true},
      {"updates rollback retaining, restarted", RestartedRollback, false, true},
  };
  TDA_ClientLib* Lib = Session->DA_ClientLib();
  ASSERT_NE(Lib, nullptr);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Retaining = Lib->isc_rollback_retaining;
    auto Back = OnScopeExit([&] { Lib->isc_rollback_retaining = Retaining; });
    ASSERT_NO_FATAL_FAILURE(EndOneOfTheStatementsTransactions(
        C.Own, C.KeepsCursor, [&](TDA_Transaction* Ending) {
          EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                      switch (C.End) {
                        case CommitRetaining: Ending->CommitRetaining(); break;
                        case RollbackRetaining: Ending->RollbackRetaining(); break;
                        case SavePoint: Ending->SavePoint(); break;
                        case LosePoint: Ending->LosePoint(); break;
                        case RestartedRollback:
                        case RestartedLosePoint:
                          Lib->isc_rollback_retaining = nullptr;
                          if (C.End == RestartedRollback)
                            Ending->RollbackRetaining();
                          else
                            Ending->LosePoint();
                          Lib->isc_rollback_retaining = Retaining;
                          break;
                      }
                    })),
                    "(no exception)");
          // The cursor's transaction goes on (an idle one for updates may end for good).
          if (C.Own) EXPECT_TRUE(Ending->Started());
        }));
  }
}

// A COMMIT or ROLLBACK text run on the statement's own transaction by another statement ends the
// server transaction as the component's own end does, cursors and all: the statement is closed
// and opens again, also after the transaction has started anew and ended retaining (a cursor
// taken for open then failed its next fetch). Run through ExecImmed2 the text reaches the server
// itself; through ExecuteImmediate it is the component's own end.
TEST_F(StatementDbTest, AnEndRunAsTextClosesTheCursorsOfItsTransaction) {
  const struct {
    const char* Name;
    const char16_t* Text;
    bool Immed2;
    bool Restarted;  // the transaction started again and committed retaining before the check
  } Cases[] = {
      {"COMMIT through ExecImmed2", u"COMMIT", true, false},
      {"ROLLBACK through ExecImmed2", u"ROLLBACK", true, false},
      {"COMMIT through ExecImmed2, restarted", u"COMMIT", true, true},
      {"COMMIT through ExecuteImmediate", u"COMMIT", false, false},
      {"ROLLBACK WORK through ExecuteImmediate, restarted", u"ROLLBACK WORK", false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_NO_FATAL_FAILURE(EndOneOfTheStatementsTransactions(
        /*Own=*/true, /*Keeps=*/false, [&](TDA_Transaction* Ending) {
          auto* X = NewStatement(u"");
          X->SetTransaction(Ending);
          EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                      if (C.Immed2)
                        X->ExecImmed2(C.Text, nullptr, tmUnknown, nullptr);
                      else
                        X->ExecuteImmediate(C.Text, nullptr, tmUnknown);
                    })),
                    "(no exception)");
          delete X;
          EXPECT_FALSE(Ending->Started());
          if (C.Restarted) {
            Ending->StartTransaction();
            Ending->CommitRetaining();
          }
        }));
  }
}
