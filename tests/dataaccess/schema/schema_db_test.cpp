// The schema unit and the schema cache on an embedded database: every system-table routine
// against golden lists, the cache's loading, local files and version table, the lookups, the
// raw cursor, generators and old-value parameter names.
#include <gtest/gtest.h>

#include <filesystem>

#include "DA_Database.h"
#include "DA_SchemaCache.h"
#include "DA_ParseWords.h"
#include "DA_SchemaCursor.h"
#include "DA_SchemaConsts.h"
#include "DA_Statement.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "Files.h"
#include "Guards.h"

namespace {

const char* const Script =
    "CREATE DOMAIN D_AMOUNT AS NUMERIC(15,2) DEFAULT 0;"
    "CREATE DOMAIN D_NAME AS VARCHAR(40) CHARACTER SET WIN1250 DEFAULT 'nic' COLLATE PXW_CSY;"
    "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10) NOT NULL UNIQUE,"
    " NAME D_NAME, NOTE VARCHAR(20) COLLATE PXW_CSY, MEMO BLOB SUB_TYPE TEXT SEGMENT SIZE 120);"
    "CREATE TABLE \"Orders\" (ID INTEGER NOT NULL, \"CustId\" INTEGER, AMOUNT D_AMOUNT,"
    " ODATE DATE DEFAULT 'NOW', TAX COMPUTED BY (AMOUNT * 2),"
    " CONSTRAINT PK_ORDERS PRIMARY KEY (ID),"
    " CONSTRAINT FK_ORD_CUST FOREIGN KEY (\"CustId\") REFERENCES CUSTOMERS (ID)"
    " ON UPDATE CASCADE ON DELETE SET NULL);"
    "CREATE DESCENDING INDEX IX_ODATE ON \"Orders\" (ODATE);"
    "CREATE TABLE NOKEY (A INTEGER, OLD_PRICE INTEGER, PRICE INTEGER, OLD_ONLY INTEGER);"
    "CREATE VIEW V_CUST (ID, CODE) AS SELECT ID, CODE FROM CUSTOMERS;"
    "CREATE GENERATOR GEN_ONE;"
    "CREATE SEQUENCE SEQ_TWO;";

// Bodies with semicolons go one by one.
const char* const Procedures[] = {
    "CREATE PROCEDURE ADD_ONE (X INTEGER, \"Step\" INTEGER = 5) RETURNS (Y INTEGER, Z D_AMOUNT)"
    " AS BEGIN Y = X + 1; Z = 0; SUSPEND; END",
    "CREATE PROCEDURE \"MixedProc\" (\"a\" INTEGER) AS BEGIN END",
    "CREATE PACKAGE PK_A AS BEGIN PROCEDURE SAME (P INTEGER) RETURNS (R INTEGER); END",
    "CREATE PACKAGE BODY PK_A AS BEGIN PROCEDURE SAME (P INTEGER) RETURNS (R INTEGER) AS"
    " BEGIN R = P; SUSPEND; END END",
    "CREATE PACKAGE PK_B AS BEGIN PROCEDURE SAME (Q VARCHAR(5)) RETURNS (S INTEGER); END",
    "CREATE PACKAGE BODY PK_B AS BEGIN PROCEDURE SAME (Q VARCHAR(5)) RETURNS (S INTEGER) AS"
    " BEGIN S = 1; SUSPEND; END END",
};

class SchemaDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    testsupport::TEmbeddedDatabase& Db = CreateDatabase({.Script = Script});
    isc_tr_handle Tr = Db.StartTransaction();
    for (const char* P : Procedures) Db.Exec(Tr, P);
    Db.Commit(Tr);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Cache = std::make_unique<testsupport::TempDir>("morvelt-schema", testsupport::TestTempRoot());
    Cn = NewNamedConnection(u"Cn");
  }
  void TearDown() override {
    GenValueCrashProof = false;
    TDA_SchemaCache::GrantSchemaVersionToPublic = false;
    EmbeddedSessionTest::TearDown();
  }
  TDA_Connection* NewNamedConnection(const String& Name, const String& Dialect = u"3") {
    auto* C = NewConnection<TDA_Connection>(u"UTF8", Dialect);
    C->SetName(Name);
    C->Connect();
    return C;
  }
  TDA_SchemaCache* CacheOf(TDA_Connection* C) { return SchemaCacheOf(C); }
  String LocalDir() const { return Utf8ToString(Cache->Path()); }
  // Runs DDL in a transaction of its own, committed.
  void Ddl(const std::string& Sql) {
    isc_tr_handle Tr = Database().StartTransaction();
    Database().Exec(Tr, Sql);
    Database().Commit(Tr);
  }
  void DropVersionTable() {
    if (ScalarInt("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                  "'ZOZ$SCHEMA_VERSION'") > 0) {
      const bool View = ScalarInt(
                            "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME ="
                            " 'ZOZ$SCHEMA_VERSION' AND RDB$VIEW_BLR IS NOT NULL") > 0;
      Database().Rollback(Tr());
      Ddl(View ? "DROP VIEW ZOZ$SCHEMA_VERSION" : "DROP TABLE ZOZ$SCHEMA_VERSION");
      Tr() = Database().StartTransaction();
    }
  }
  static String Lines(TStrings* L) {
    String S;
    for (Integer I = 0; I < L->Count(); ++I) S += (I ? u"|" : u"") + L->Strings(I);
    return S;
  }
  std::unique_ptr<testsupport::TempDir> Cache;
  TDA_Connection* Cn = nullptr;
};

}  // namespace

// ---- The routines ---------------------------------------------------------------------------

TEST_F(SchemaDbTest, EveryCursorRoutineGivesItsGoldenList) {
  using TRoutine = std::function<void(TStrings*)>;
  struct Case {
    const char* What;
    TRoutine Run;
    const char16_t* Golden;
  };
  TDA_Connection* C = Cn;
  const Case Cases[] = {
      {"generators", [C](TStrings* L) { SchemaGeneratorNames(C, nullptr, false, L); },
       u"GEN_ONE|SEQ_TWO"},
      {"tables", [C](TStrings* L) { SchemaRelationNames(C, nullptr, false, true, false, L); },
       u"CUSTOMERS|NOKEY|\"Orders\""},
      {"views", [C](TStrings* L) { SchemaRelationNames(C, nullptr, false, false, true, L); },
       u"V_CUST"},
      {"tables and views",
       [C](TStrings* L) { SchemaRelationNames(C, nullptr, false, true, true, L); },
       u"CUSTOMERS|NOKEY|\"Orders\"|V_CUST"},
      {"neither", [C](TStrings* L) { SchemaRelationNames(C, nullptr, false, false, false, L); },
       u""},
      // Packaged procedures (two packages repeat the name SAME) stay out of the lists.
      {"procedures", [C](TStrings* L) { SchemaProcedureInfo(C, nullptr, L); },
       u"ADD_ONE|\"MixedProc\""},
      {"field domains", [C](TStrings* L) { SchemaFieldDomains(C, nullptr, L); },
       u"CUSTOMERS.NAME=D_NAME|\"Orders\".AMOUNT=D_AMOUNT"},
      {"parameter domains", [C](TStrings* L) { SchemaProcParamDomains(C, nullptr, L); },
       u"ADD_ONE.Z=D_AMOUNT"},
      {"fields of one table", [C](TStrings* L) { SchemaFieldNames(C, nullptr, L, u"Orders"); },
       u"ID|\"CustId\"|AMOUNT|ODATE|TAX"},
      {"fields by table", [C](TStrings* L) { SchemaFieldNames(C, nullptr, L, u"<BY TABLE>"); },
       u"CUSTOMERS=ID,CODE,NAME,NOTE,MEMO|NOKEY=A,OLD_PRICE,PRICE,OLD_ONLY|"
       u"\"Orders\"=ID,\"CustId\",AMOUNT,ODATE,TAX|V_CUST=ID,CODE"},
      {"parameters", [C](TStrings* L) { SchemaStoredProcParamNames(C, nullptr, L, u""); },
       u"ADD_ONE.X|ADD_ONE.Y|ADD_ONE.Z|ADD_ONE.\"Step\"|\"MixedProc\".\"a\""},
      {"parameters by procedure",
       [C](TStrings* L) { SchemaStoredProcParamNames(C, nullptr, L, u"<BY STOREDPROC>"); },
       u"ADD_ONE=X,Y,Z,\"Step\"|\"MixedProc\"=\"a\""},
      {"parameters of one procedure",
       [C](TStrings* L) { SchemaStoredProcParamNames(C, nullptr, L, u"ADD_ONE"); },
       u"X|Y|Z|\"Step\""},
      {"collation info", [C](TStrings* L) { SchemaCollationInfo(C, nullptr, L); },
       u"CUSTOMERS.NOTE=CO=PXW_CSY;"},
      {"blob info", [C](TStrings* L) { SchemaBlobInfo(C, nullptr, L); }, u"CUSTOMERS.MEMO=SL=120;"},
      {"constraints of a quoted name",
       [C](TStrings* L) { SchemaConstraintInfo(C, nullptr, false, L, u"\"Orders\""); },
       u"FK_ORD_CUST|INTEG_5|PK_ORDERS"},
      {"indices", [C](TStrings* L) { SchemaIndexInfo(C, nullptr, false, L, u""); },
       u"FK_ORD_CUST,\"Orders\"|IX_ODATE,\"Orders\"|PK_ORDERS,\"Orders\"|RDB$2,CUSTOMERS|"
       u"RDB$PRIMARY1,CUSTOMERS"},
      {"indices of one table",
       [C](TStrings* L) { SchemaIndexInfo(C, nullptr, false, L, u"Orders"); },
       u"FK_ORD_CUST|IX_ODATE|PK_ORDERS"},
      {"primary keys", [C](TStrings* L) { SchemaPrimaryKeyInfo(C, nullptr, u"", L); },
       u"ID,CUSTOMERS|ID,\"Orders\""},
      {"primary keys by keys",
       [C](TStrings* L) { SchemaPrimaryKeyInfo(C, nullptr, u"<BY KEYS>", L); },
       u"ID=CUSTOMERS|ID=\"Orders\""},
      // A plain name is upper-cased in dialect 3 too.
      {"primary key of one table",
       [C](TStrings* L) { SchemaPrimaryKeyInfo(C, nullptr, u"customers", L); }, u"ID"},
      {"foreign keys", [C](TStrings* L) { SchemaForeignKeyInfo(C, nullptr, u"", true, L); },
       u"\"CustId\",\"Orders\""},
      {"required", [C](TStrings* L) { SchemaRequiredCols(C, nullptr, false, u"", L); },
       u"CODE,CUSTOMERS|ID,CUSTOMERS|ID,\"Orders\""},
      {"required of one table",
       [C](TStrings* L) { SchemaRequiredCols(C, nullptr, false, u"CUSTOMERS", L); }, u"CODE|ID"},
      {"computed", [C](TStrings* L) { SchemaComputedCols(C, nullptr, false, u"", L); },
       u"TAX,\"Orders\""},
      {"defaulted", [C](TStrings* L) { SchemaDefaultedCols(C, nullptr, false, false, u"", L); },
       u"CUSTOMERS.NAME|\"Orders\".AMOUNT|\"Orders\".ODATE"},
      {"defaulted with values",
       [C](TStrings* L) { SchemaDefaultedCols(C, nullptr, false, true, u"", L); },
       u"CUSTOMERS.NAME=DV='''nic''';FT='37'|\"Orders\".AMOUNT=DV='0';FT='16'|"
       u"\"Orders\".ODATE=DV='''NOW''';FT='12'"},
      {"defaulted of one table",
       [C](TStrings* L) { SchemaDefaultedCols(C, nullptr, false, true, u"\"Orders\"", L); },
       u"AMOUNT=DV='0';FT='16'|ODATE=DV='''NOW''';FT='12'"},
      {"index definitions", [C](TStrings* L) { SchemaIndexDefinitions(C, nullptr, false, L); },
       u"RDB$PRIMARY1=PK;REL='CUSTOMERS';CNST='INTEG_2';SEGS='ID';|"
       u"RDB$2=UN;REL='CUSTOMERS';CNST='INTEG_4';SEGS='CODE';|"
       u"PK_ORDERS=PK;REL='\"Orders\"';CNST='PK_ORDERS';SEGS='ID';|"
       u"FK_ORD_CUST=REL='\"Orders\"';CNST='FK_ORD_CUST';FK='RDB$PRIMARY1';UR='CASCADE';"
       u"DR='\"SET NULL\"';SEGS='\"CustId\"';|IX_ODATE=DESC;REL='\"Orders\"';SEGS='ODATE';"},
  };
  TStringList L;
  // Schema cursors trim their columns whatever the connection says, and leave its setting.
  Cn->SetDefaultNoTrimming(true);
  for (const Case& K : Cases) {
    L.Add(u"stale");
    K.Run(&L);
    EXPECT_EQ(Lines(&L), K.Golden) << K.What;
  }
  EXPECT_TRUE(Cn->DefaultNoTrimming());
  // Mode lists holding system relations too: the tables of this database come first.
  SchemaPrimaryKeyInfo(Cn, nullptr, u"<BY TABLE>", &L);
  ASSERT_GE(L.Count(), 3);
  EXPECT_EQ(L.Strings(0) + u"|" + L.Strings(1) + u"|" + L.Strings(2),
            u"CUSTOMERS=ID|CUSTOMERS=CODE|\"Orders\"=ID");
  SchemaPrimaryKeyInfo(Cn, nullptr, u"<BY UNIQUE KEYS>", &L);
  EXPECT_EQ(L.Strings(0), u"CODE,CUSTOMERS");
  SchemaRelationsByID(Cn, nullptr, true, &L);
  EXPECT_EQ(L.Strings(0), u"0=RDB$PAGES");
  EXPECT_EQ(Copy(L.Strings(1), 1, 3), u"10=");  // text order: 10= before 1=
  EXPECT_LT(L.IndexOfName(u"19"), L.IndexOfName(u"2"));
}

TEST_F(SchemaDbTest, DescriptorRoutinesReadCharacterSetsCollationsAndVersions) {
  TStringList L;
  SchemaCharacterSetList(Cn, nullptr, &L);
  EXPECT_EQ(Lines(&L),
            u"0=CS=NONE;CL=NONE;BT=1;|1=CS=OCTETS;CL=OCTETS;BT=1;|2=CS=ASCII;CL=ASCII;BT=1;|"
            u"3=CS=UNICODE_FSS;CL=UNICODE_FSS;BT=3;|4=CS=UTF8;CL=UTF8;BT=4;|"
            u"51=CS=WIN1250;CL=WIN1250;BT=1;");
  SchemaCollationList(Cn, nullptr, &L);
  EXPECT_GE(L.IndexOf(u"51.1=CL=PXW_CSY;"), 0);
  EXPECT_GE(L.IndexOf(u"51.0=CL=WIN1250;"), 0);
  SchemaCharacterSetInfo(Cn, nullptr, &L);
  EXPECT_EQ(L.Strings(0), u"ZOZ$DATABASE.ZOZ$DEF_CHAR_SET_NAME=CS=WIN1250;");
  EXPECT_EQ(L.Values(u"CUSTOMERS.NAME"), u"CL=40;CS=51;CO=1;");
  EXPECT_EQ(L.Values(u"CUSTOMERS.CODE"), u"CL=10;CS=51;CO=0;");
  // Without the version table: an empty list and no error.
  DropVersionTable();
  L.Add(u"stale");
  SchemaVersionInfo(Cn, nullptr, &L);
  EXPECT_EQ(L.Count(), 0);

  // A version "table" whose rows fail to fetch: the cache raises and keeps the list not
  // current, so the next request asks again instead of trusting an empty answer.
  Database().Rollback(Tr());
  Ddl("CREATE VIEW ZOZ$SCHEMA_VERSION (SCHEMA_ITEM, VERSION_NUMBER) AS SELECT 'TableNames',"
      " 1 / (RDB$RELATION_ID - RDB$RELATION_ID) FROM RDB$DATABASE");
  Tr() = Database().StartTransaction();
  TDA_SchemaCache* C = CacheOf(Cn);
  EXPECT_THROW(C->GetSchemaCacheList(sciDatabaseSchemaVer), EDA_ISCError);
  EXPECT_FALSE(C->IsItemValid(sciDatabaseSchemaVer));
  EXPECT_THROW(C->GetSchemaCacheList(sciDatabaseSchemaVer), EDA_ISCError);  // asked again
  C->FreeResources();
  DropVersionTable();
}

TEST_F(SchemaDbTest, AbsentListsAndConnectionsAreHarmless) {
  TStringList L;
  L.Add(u"x");
  SchemaDomainNames(nullptr, nullptr, false, &L);
  EXPECT_EQ(L.Count(), 0);
  L.Add(u"x");
  SchemaCollationInfo(nullptr, nullptr, &L);  // tests both first: the list stays
  EXPECT_EQ(L.Count(), 1);
  SchemaDomainNames(Cn, nullptr, false, nullptr);
  SchemaCharacterSetList(Cn, nullptr, nullptr);
  SchemaCharacterSetList(nullptr, nullptr, &L);
  EXPECT_EQ(L.Count(), 1);
}

// A fetch that fails part-way raises instead of passing the rows read so far for the answer.
TEST_F(SchemaDbTest, AFailingFetchRaisesInsteadOfEndingTheListQuietly) {
  TStringList L;
  EXPECT_THROW(
      SchemaDescriptorQuery(Cn, nullptr, &L,
                            "SELECT 1000 / (RDB$RELATION_ID - 5) FROM RDB$RELATIONS "
                            "ORDER BY RDB$RELATION_ID",
                            {SQL_LONG + 1}, u"C_Test_",
                            [](TStrings* List, const XSQLDA* Da) { List->Add(GetVarStr(0, Da)); }),
      EDA_ISCError);
  SchemaCacheOf(Cn)->FreeResources();
}

TEST_F(SchemaDbTest, TheSchemaCursorCommitsOnlyWhatItStarted) {
  auto* Tr = new TDA_Transaction(Session);
  Tr->AddConnection(Cn);
  Tr->SetAutoCommit(false);
  Tr->TimeoutProps()->SetAllowCheckOAT(0);
  // Not read-committed: the cursor reaching its end would otherwise commit an idle transaction
  // quietly (the oldest-active check), whoever started it; here only the cursor's own rule acts.
  Tr->SetIsolation(tiConcurrency);
  TStringList L;
  SchemaGeneratorNames(Cn, Tr, false, &L);
  EXPECT_FALSE(Tr->Started());  // started by the cursor, committed by it
  Tr->SetStarted(true);
  SchemaGeneratorNames(Cn, Tr, false, &L);
  EXPECT_TRUE(Tr->Started());  // the caller's open transaction stays open
  Tr->Rollback();

  // The commit of what the cursor started runs in the open: refused by the user's handler, it
  // reaches the caller instead of passing for success. The routines with a loop of their own
  // and with two cursors (the one that started the transaction prepared first) alike.
  TDA_Connection* C = Cn;
  const struct {
    const char* What;
    std::function<void(TStrings*)> Run;
  } Routines[] = {
      {"generators", [&](TStrings* L) { SchemaGeneratorNames(C, Tr, false, L); }},
      {"defaults", [&](TStrings* L) { SchemaDefaultedCols(C, Tr, false, true, String(), L); }},
      {"index definitions", [&](TStrings* L) { SchemaIndexDefinitions(C, Tr, false, L); }},
  };
  for (const auto& R : Routines) {
    SCOPED_TRACE(R.What);
    Tr->SetBeforeCommit([](TObject*) { throw Exception(u"commit refused"); });
    EXPECT_EQ(testsupport::MessageOf([&] { R.Run(&L); }), u"commit refused");
    Tr->SetBeforeCommit(nullptr);
    if (Tr->Started()) Tr->Rollback();
    R.Run(&L);
    EXPECT_GT(L.Count(), 0);
    EXPECT_FALSE(Tr->Started());
  }
}

// The routines that read through descriptors of their own: a transaction they started is
// committed (one the caller had open, or a read-only one, stays open), and what a user's handler
// raises at their end (the list's change handler when the update bracket closes, the
// transaction's BeforeCommit) reaches the caller, the list's one notification included.
TEST_F(SchemaDbTest, DescriptorRoutinesCommitWhatTheyStartedAndPassHandlerErrorsOn) {
  using TRoutine = std::function<void(TDA_Transaction*, TStrings*)>;
  TDA_Connection* C = Cn;
  const struct {
    const char* What;
    TRoutine Run;
  } Routines[] = {
      {"version", [C](TDA_Transaction* T, TStrings* L) { SchemaVersionInfo(C, T, L); }},
      {"character sets", [C](TDA_Transaction* T, TStrings* L) { SchemaCharacterSetList(C, T, L); }},
      {"collations", [C](TDA_Transaction* T, TStrings* L) { SchemaCollationList(C, T, L); }},
      {"character-set info",
       [C](TDA_Transaction* T, TStrings* L) { SchemaCharacterSetInfo(C, T, L); }},
  };
  for (const auto& R : Routines) {
    SCOPED_TRACE(R.What);
    auto* Tr = new TDA_Transaction(Session);
    Tr->AddConnection(Cn);
    Tr->SetAutoCommit(false);
    Tr->TimeoutProps()->SetAllowCheckOAT(0);
    Tr->SetIsolation(tiConcurrency);
    TStringList L;
    int Changes = 0;
    L.SetOnChange([&](TObject*) { ++Changes; });
    R.Run(Tr, &L);
    EXPECT_FALSE(Tr->Started());  // started by the routine, committed by it
    EXPECT_EQ(Changes, 1);        // the whole answer is one change of the list
    Tr->SetStarted(true);
    R.Run(Tr, &L);
    EXPECT_TRUE(Tr->Started());  // the caller's open transaction stays open
    Tr->Rollback();
    Tr->SetReadOnly(true);
    R.Run(Tr, &L);
    EXPECT_TRUE(Tr->Started());  // a read-only one is left to its owner
    Tr->Rollback();
    Tr->SetReadOnly(false);

    // A commit refused by the user's handler is no success.
    Tr->SetBeforeCommit([](TObject*) { throw Exception(u"commit refused"); });
    EXPECT_EQ(testsupport::MessageOf([&] { R.Run(Tr, &L); }), u"commit refused");
    EXPECT_TRUE(Tr->Started());
    Tr->SetBeforeCommit(nullptr);
    Tr->Rollback();
    L.SetOnChange([](TObject*) { throw Exception(u"change refused"); });
    EXPECT_EQ(testsupport::MessageOf([&] { R.Run(Tr, &L); }), u"change refused");
    EXPECT_FALSE(Tr->Started());  // committed all the same
    L.SetOnChange(nullptr);
  }
}

// A schema cursor is a dataset that takes the cache's transaction and never defines key links
// of its own (that would ask the schema cache from inside its loading).
TEST_F(SchemaDbTest, TheSchemaCursorIsADatasetOnTheCacheTransactionWithoutKeyLinks) {
  auto C = std::make_unique<TDA_SchemaCursor>(Cn);
  C->SetConnection(Cn);
  C->SetKeyLinksAutoDefine(true);
  C->SetSQLText(u"SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NOKEY'");
  C->Prepare();
  EXPECT_FALSE(C->KeyLinksAutoDefine());
  EXPECT_EQ(C->GetTransaction(), CacheOf(Cn)->Transaction());
  C->First();
  ASSERT_FALSE(C->Eof());
  EXPECT_EQ(C->Str(0), u"NOKEY");
  C->Next();
  EXPECT_TRUE(C->Eof());
}

// ---- The cache ---------------------------------------------------------------------------

TEST_F(SchemaDbTest, ListsLoadOnceUntilInvalidatedAndNotWhileDisconnected) {
  TDA_SchemaCache* C = CacheOf(Cn);
  EXPECT_EQ(Lines(C->GetSchemaCacheList(sciTableNames)), u"CUSTOMERS|NOKEY|\"Orders\"");
  EXPECT_EQ(C->LoadCount(), 1);
  C->GetSchemaCacheList(sciTableNames);
  EXPECT_EQ(C->LoadCount(), 1);
  C->InvalidateAllItems();
  C->GetSchemaCacheItemList(sciTableNames);
  EXPECT_EQ(C->LoadCount(), 2);

  auto* Off = new TDA_Connection(Session);
  TDA_SchemaCache* C2 = CacheOf(Off);
  EXPECT_EQ(C2->GetSchemaCacheList(sciTableNames)->Count(), 0);
  EXPECT_FALSE(C2->IsItemValid(sciTableNames));
  EXPECT_EQ(C2->GetCharSetFromCharID(59), u"WIN1256");
  EXPECT_EQ(C2->GetCharIDFromCharSet(u"NO_SUCH_SET"), -1);
  EXPECT_EQ(C2->GetIdentifierLength(), 32);
  EXPECT_EQ(TDA_SchemaCache::GetSchemaCacheItemName(30), u"");
  EXPECT_EQ(TDA_SchemaCache::GetSchemaCacheItemName(sciBlobInfo), u"BlobInfo");
  // Character sets the client's table does not know are asked of the server.
  EXPECT_EQ(C->GetCharIDFromCharSet(u"WIN1250"), 51);
  EXPECT_EQ(C->GetCharIDFromCharSet(u"NO'SUCH"), -1);  // a quote stays inside the literal
  EXPECT_EQ(C->GetCharSetFromCharID(250), u"");
  // A disconnect forgets what was loaded.
  Cn->Disconnect();
  EXPECT_FALSE(C->IsItemValid(sciTableNames));
}

TEST_F(SchemaDbTest, TheCharacterSetTableIsTheEngineCatalogue) {
  // Every set the engine lists, both ways, in the library's table and in the cache's lookups
  // (which answer without asking the server), and no id of the table that the engine lacks.
  TDA_SchemaCache* C = CacheOf(Cn);
  auto* S = new TDA_Statement(Session);
  S->SetConnection(Cn);
  S->SetSQLText(u"SELECT RDB$CHARACTER_SET_ID, RDB$CHARACTER_SET_NAME FROM RDB$CHARACTER_SETS");
  S->Open();
  Integer Rows = 0;
  while (S->Fetch()) {
    const Integer Id = S->FieldByName(u"RDB$CHARACTER_SET_ID")->GetAsInteger();
    const String Name = Trim(S->FieldByName(u"RDB$CHARACTER_SET_NAME")->GetAsString());
    SCOPED_TRACE(testsupport::U8(Name));
    ++Rows;
    EXPECT_EQ(GetCharIDFromCharSet(Name), Id);
    EXPECT_EQ(GetCharSetFromCharID(static_cast<Word>(Id)), Name);
    EXPECT_EQ(C->GetCharSetFromCharID(Id), Name);
    EXPECT_EQ(C->GetCharIDFromCharSet(Name), Id);
  }
  Integer Known = 0;
  for (Word Id = 0; Id < 256; ++Id) Known += GetCharSetFromCharID(Id).empty() ? 0 : 1;
  EXPECT_GT(Rows, 0);
  EXPECT_EQ(Known, Rows);

  // A WIN1256 attachment encodes a SoundEx word as a set of one byte per character does (the
  // system page), not as UTF-8: the first byte of the word is part of the key.
  auto* Arabic = new TDA_Connection(Session);
  Arabic->Params()->SetText(ConnectParams(u"WIN1256"));
  Arabic->SetPath(Utf8ToString(Path()));
  Arabic->Connect();
  EXPECT_EQ(Arabic->CharID(), 59);
  EXPECT_EQ(Arabic->GetSoundEx(u"\u00E9t"), IntToStr(TC_SoundEx(RawByteString("\xE9t"))));
}

TEST_F(SchemaDbTest, LocalFilesServeTheNextConnectionWithoutTheVersionTable) {
  DropVersionTable();
  Cn->SetSchemaCacheDir(LocalDir() + u"\\\\ ");
  EXPECT_EQ(Cn->SchemaCacheDir(), LocalDir());
  TDA_SchemaCache* C = CacheOf(Cn);
  C->GetSchemaCacheList(sciTableNames);
  C->GetSchemaCacheList(sciFieldDomains);
  const String Dir = StringReplace(C->GetLocalFileName(sciTableNames), u"TableNames.ZOZ", u"", {});
  ASSERT_TRUE(FileExists(Dir + u"TableNames.ZOZ"));
  TStringList Versions;
  Versions.LoadFromFile(Dir + u"ClientSchemaVer.ZOZ");
  EXPECT_EQ(Lines(&Versions), u"TableNames=|FieldDomains=");

  TDA_Connection* Next = NewNamedConnection(u"Next");
  Next->SetSchemaCacheDir(LocalDir());
  TDA_SchemaCache* N = CacheOf(Next);
  EXPECT_EQ(Lines(N->GetSchemaCacheList(sciTableNames)), u"CUSTOMERS|NOKEY|\"Orders\"");
  EXPECT_EQ(N->LoadCount(), 1);  // only the version table was asked
  // With local files, a table missing from the loaded key list is not looked up.
  TStringList Keys;
  N->GetTableKeys(u"NO_SUCH_TABLE", &Keys, 0);
  EXPECT_EQ(Keys.Count(), 0);
  EXPECT_EQ(N->LookupCount(), 0);

  // A metadata change through the connection removes the files.
  Next->FlushSchemaCache();
  EXPECT_FALSE(FileExists(Dir + u"TableNames.ZOZ"));
  EXPECT_FALSE(N->IsItemValid(sciTableNames));
}

TEST_F(SchemaDbTest, ARaisedVersionReloadsThatItemOnly) {
  DropVersionTable();
  TDA_SchemaCache* C = CacheOf(Cn);
  C->CheckSchemaVersionTable();
  C->CheckSchemaVersionTable();  // an existing table and existing rows are no error
  Database().Rollback(Tr());
  Tr() = Database().StartTransaction();
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM ZOZ$SCHEMA_VERSION"), 27);
  // Every user may read the versions (another user's cache checks them), but only the owner,
  // or those granted by hand, may change them unless the setting asks for more.
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC'"
                      " AND RDB$RELATION_NAME = 'ZOZ$SCHEMA_VERSION' AND RDB$PRIVILEGE = 'S'"),
            1);
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC'"
                      " AND RDB$RELATION_NAME = 'ZOZ$SCHEMA_VERSION' AND RDB$PRIVILEGE <> 'S'"),
            0);
  Cn->SetSchemaCacheDir(LocalDir());
  C->GetSchemaCacheList(sciTableNames);
  C->GetSchemaCacheList(sciViewNames);
  Database().Rollback(Tr());
  Ddl("UPDATE ZOZ$SCHEMA_VERSION SET VERSION_NUMBER = 1 WHERE SCHEMA_ITEM = 'TableNames'");
  Tr() = Database().StartTransaction();

  TDA_Connection* Next = NewNamedConnection(u"Next");
  Next->SetSchemaCacheDir(LocalDir());
  TDA_SchemaCache* N = CacheOf(Next);
  N->GetSchemaCacheList(sciViewNames);
  EXPECT_EQ(N->LoadCount(), 1);  // the version list; the views come from their file
  N->GetSchemaCacheList(sciTableNames);
  EXPECT_EQ(N->LoadCount(), 2);  // the tables again from the server
  TStringList Versions;
  Versions.LoadFromFile(StringReplace(N->GetLocalFileName(sciTableNames), u"TableNames.ZOZ",
                                      u"ClientSchemaVer.ZOZ", {}));
  EXPECT_EQ(Versions.Values(u"TableNames"), u"1");
  EXPECT_EQ(Versions.Values(u"ViewNames"), u"0");

  // The old grant, on request.
  Next->Disconnect();
  Cn->Disconnect();
  DropVersionTable();
  Cn->Connect();
  TDA_SchemaCache::GrantSchemaVersionToPublic = true;
  C->CheckSchemaVersionTable();
  Database().Rollback(Tr());
  Tr() = Database().StartTransaction();
  EXPECT_GT(ScalarInt("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC'"
                      " AND RDB$RELATION_NAME = 'ZOZ$SCHEMA_VERSION' AND RDB$PRIVILEGE = 'U'"),
            0);
  Cn->Disconnect();
  DropVersionTable();
}

TEST_F(SchemaDbTest, TheCacheTransactionStaysOpenForAWhileOnFirebird) {
  TDA_SchemaCache* C = CacheOf(Cn);
  C->GetSchemaCacheList(sciGeneratorNames);
  // Read-only, read committed, just started, on Firebird 3: kept for the next question.
  EXPECT_TRUE(C->Transaction()->Started());
  EXPECT_TRUE(C->Transaction()->ReadOnly());
  C->FreeResources();
  EXPECT_FALSE(C->Transaction()->Started());
  // The session's flush ends it too.
  C->GetSchemaCacheList(sciViewNames);
  ASSERT_TRUE(C->Transaction()->Started());
  Session->FlushResources();
  EXPECT_FALSE(C->Transaction()->Started());
}

// ---- Lookups -----------------------------------------------------------------------------

TEST_F(SchemaDbTest, DomainNamesAreAskedOnceAndImplicitDomainsReported) {
  TDA_SchemaCache* C = CacheOf(Cn);
  String D;
  C->GetDomainName(u"CUSTOMERS", u"NAME", D);
  EXPECT_EQ(D, u"D_NAME");
  EXPECT_EQ(C->LookupCount(), 0);  // from the list
  C->GetDomainName(u"CUSTOMERS", u"CODE", D);
  EXPECT_EQ(Copy(D, 1, 4), u"RDB$");
  C->GetDomainName(u"CUSTOMERS", u"CODE", D);
  EXPECT_EQ(C->LookupCount(), 1);
  C->GetDomainName(u"ADD_ONE", u"X", D);
  EXPECT_EQ(Copy(D, 1, 4), u"RDB$");
  C->GetDomainName(u"\"Orders\"", u"\"CustId\"", D);
  EXPECT_EQ(Copy(D, 1, 4), u"RDB$");
  C->GetDomainName(u"CUSTOMERS", u"NO_SUCH", D);
  EXPECT_EQ(D, u"");
  C->GetDomainName(u"CUSTOMERS", u"NO_SUCH", D);
  EXPECT_EQ(C->LookupCount(), 4);
}

TEST_F(SchemaDbTest, TableKeysByOffsetAndTablesWithoutKeys) {
  TDA_SchemaCache* C = CacheOf(Cn);
  TStringList K;
  struct {
    Integer Offset;
    const char16_t* Keys;
  } const Cases[] = {{-1, u"ID|CODE"}, {0, u"CUSTOMERS.ID"}, {1, u"CUSTOMERS.CODE"}, {2, u""}};
  for (const auto& Case : Cases) {
    C->GetTableKeys(u"customers", &K, Case.Offset);
    EXPECT_EQ(Lines(&K), Case.Keys) << Case.Offset;
  }
  C->GetTableKeys(u"\"Orders\"", &K, 0);
  EXPECT_EQ(Lines(&K), u"\"Orders\".ID");
  EXPECT_EQ(C->LookupCount(), 0);
  C->GetTableKeys(u"NOKEY", &K, -1);
  EXPECT_EQ(K.Count(), 0);
  C->GetTableKeys(u"NOKEY", &K, 0);
  EXPECT_EQ(C->LookupCount(), 1);
  EXPECT_GE(C->GetSchemaCacheList(sciTableKeys)->IndexOf(u"NOKEY="), 0);
}

TEST_F(SchemaDbTest, TableFieldsAndProcedureParameters) {
  TDA_SchemaCache* C = CacheOf(Cn);
  TStringList L;
  C->GetTableFields(u"\"Orders\"", &L);
  EXPECT_EQ(Lines(&L), u"ID|\"CustId\"|AMOUNT|ODATE|TAX");
  EXPECT_EQ(C->LookupCount(), 0);
  C->GetProcedureParamNames(u"add_one", true, &L);
  EXPECT_EQ(Lines(&L), u"X|\"Step\"");
  C->GetProcedureParamNames(u"ADD_ONE", false, &L);
  EXPECT_EQ(Lines(&L), u"Y|Z");
  C->GetProcedureParamNames(u"ADD_ONE", true, &L);
  EXPECT_EQ(C->LookupCount(), 2);
  TDA_StringList* P = C->GetSchemaCacheList(sciProcedureParams);
  EXPECT_EQ(Lines(P), u"ADD_ONE%IN=X,\"Step\"|ADD_ONE%OUT=Y,Z");
  // A packaged procedure of the same name in two packages is not mistaken for a plain one.
  C->GetProcedureParamNames(u"SAME", true, &L);
  EXPECT_EQ(L.Count(), 0);
  // A parameter keeps the case of its name (read as it is written in the system table).
  C->GetProcParamAttr(u"add_one", u"z", &L);
  EXPECT_EQ(Lines(&L), u"DEFAULT_SOURCE=DEFAULT 0");
  C->GetProcParamAttr(u"\"MixedProc\"", u"\"a\"", &L);
  EXPECT_EQ(Lines(&L), u"DEFAULT_SOURCE=");
  EXPECT_GT(C->GetMaxDefaultLength(), 3);
}

TEST_F(SchemaDbTest, TheRawCursorFetchesOneRowAndReportsNoRowQuietly) {
  TDA_SchemaCache* C = CacheOf(Cn);
  TDA_SchemaRawCursor R(C);
  ASSERT_TRUE(R.PrepareCursor(
      u"SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", 1, 1));
  R.SetCursorParamValue(0, u"NO_SUCH");
  EXPECT_EQ(R.GetCursorParamValue(0), u"NO_SUCH");
  EXPECT_FALSE(R.FetchSingle());
  R.SetCursorParamValue(0, u"RDB$DATABASE");
  EXPECT_TRUE(R.FetchSingle());
  EXPECT_EQ(R.GetCursorFieldValue(5), u"");
  TDA_SchemaRawCursor Bad(C);
  EXPECT_EQ(
      testsupport::MessageOf([&] { Bad.PrepareCursor(u"SELECT 1, 2 FROM RDB$DATABASE", 0, 1); }),
      u"Invalid column count");
  Bad.UnprepareCursor();
  EXPECT_EQ(testsupport::MessageOf(
                [&] { Bad.PrepareCursor(u"SELECT 1 FROM RDB$DATABASE WHERE 1 = ?", 2, 1); }),
            u"Invalid param count");
  // The failed prepare gave back what it took: the cursor is not prepared, and the next
  // prepare with a fitting text makes it usable.
  EXPECT_FALSE(Bad.Prepared());
  EXPECT_EQ(Bad.PreparedSQL(), u"");
  ASSERT_TRUE(Bad.PrepareCursor(
      u"SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", 1, 1));
  Bad.SetCursorParamValue(0, u"RDB$DATABASE");
  EXPECT_TRUE(Bad.FetchSingle());
}

// Key and column look-ups on a connection that is not connected answer empty, cache nothing
// and leave the connection as it was (the lookup dataset's prepare must not connect, since the
// connect frees that very dataset).
TEST_F(SchemaDbTest, KeyAndColumnLookupsOfADisconnectedConnectionAnswerEmpty) {
  for (const bool Keys : {true, false}) {
    SCOPED_TRACE(Keys ? "GetTableKeys" : "GetTableFields");
    auto* D = NewConnection<TDA_Connection>(u"UTF8", u"3");
    D->SetName(Keys ? u"K" : u"F");
    TDA_SchemaCache* C = CacheOf(D);
    TStringList L;
    L.Add(u"stale");
    if (Keys)
      C->GetTableKeys(u"CUSTOMERS", &L, 0);
    else
      C->GetTableFields(u"\"Orders\"", &L);
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(C->LookupCount(), 0);
    EXPECT_FALSE(D->Connected());
    // Connected, the same call asks the server.
    D->Connect();
    if (Keys)
      C->GetTableKeys(u"CUSTOMERS", &L, 0);
    else
      C->GetTableFields(u"\"Orders\"", &L);
    EXPECT_EQ(Lines(&L), Keys ? u"CUSTOMERS.ID" : u"ID|\"CustId\"|AMOUNT|ODATE|TAX");
  }
}

// ---- Generators and the parameter order --------------------------------------------------

// A commit of the routine's own transaction that the server refuses is a failure like any other:
// it raises instead of answering a value, and the transaction is rolled back, not left open.
TEST_F(SchemaDbTest, ARefusedCommitOfTheOwnTransactionRaises) {
  Integer Commits = 0, Rollbacks = 0;
  monitor_commit_transaction = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* H) {
    if (++Commits == 1) {
      St[0] = 1;
      St[1] = 335544721;  // the server refused
      St[2] = 0;
      return ISC_STATUS{335544721};
    }
    return L->isc_commit_transaction(St, H);
  };
  monitor_rollback_transaction = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* H) {
    ++Rollbacks;
    return L->isc_rollback_transaction(St, H);
  };
  auto Unhook = OnScopeExit([] {
    monitor_commit_transaction = nullptr;
    monitor_rollback_transaction = nullptr;
  });
  for (const bool Sequence : {false, true}) {
    SCOPED_TRACE(Sequence ? "GetNextValue" : "GetGeneratorValue");
    Commits = Rollbacks = 0;
    Int64 V = 0;
    EXPECT_THROW(Sequence ? GetNextValue(Cn, nullptr, u"SEQ_TWO", V)
                          : GetGeneratorValue(Cn, nullptr, u"GEN_ONE", 1, V),
                 EDA_ISCError);
    EXPECT_EQ(Commits, 1);
    EXPECT_EQ(Rollbacks, 1);
    // The next call, committed, answers.
    EXPECT_TRUE(Sequence ? GetNextValue(Cn, nullptr, u"SEQ_TWO", V)
                         : GetGeneratorValue(Cn, nullptr, u"GEN_ONE", 1, V));
    EXPECT_GT(V, 0);
  }
}

// Without a transaction of its own the connection reads a value through the schema cache's
// transaction, whose start attaches a connection that is not connected.
TEST_F(SchemaDbTest, AGeneratorValueWithoutATransactionAttachesTheConnection) {
  for (const bool Sequence : {false, true}) {
    SCOPED_TRACE(Sequence ? "NextValue" : "Gen_ID");
    auto* D = NewConnection<TDA_Connection>(u"UTF8", u"3");
    D->SetName(Sequence ? u"S" : u"G");
    ASSERT_FALSE(D->Connected());
    const Int64 V = Sequence ? D->NextValue(u"SEQ_TWO", DA_NoTransaction)
                             : D->Gen_ID(u"GEN_ONE", 0, DA_NoTransaction);
    EXPECT_TRUE(D->Connected());
    EXPECT_GE(V, 0);
  }
}

TEST_F(SchemaDbTest, GeneratorAndSequenceValues) {
  Int64 V = 0;
  EXPECT_TRUE(GetGeneratorValue(Cn, nullptr, u"GEN_ONE", 0, V));
  const Int64 Start = V;
  EXPECT_TRUE(GetGeneratorValue(Cn, nullptr, u"GEN_ONE", 5, V));
  EXPECT_EQ(V, Start + 5);
  EXPECT_TRUE(GetGeneratorValue(Cn, nullptr, u"GEN_ONE", 0, V));
  EXPECT_EQ(V, Start + 5);  // increment 0 only reads
  EXPECT_EQ(Cn->Gen_ID(u"gen_one", 1, DA_NoTransaction), Start + 6);
  EXPECT_TRUE(CacheOf(Cn)->Transaction()->Started());  // the cache's transaction was started
  const Int64 Seq = Cn->NextValue(u"SEQ_TWO", DA_NoTransaction);
  EXPECT_EQ(Cn->NextValue(u"seq_two", DA_NoTransaction), Seq + 1);
  EXPECT_EQ(testsupport::MessageOf([&] { Cn->Gen_ID(u"NO_SUCH_GEN", 1, DA_NoTransaction); }),
            u"Unable to get generator value");
  auto* Off = new TDA_Connection(Session);
  EXPECT_FALSE(GetGeneratorValue(Off, nullptr, u"GEN_ONE", 1, V));
  EXPECT_EQ(V, -1);

  // With the crash-proof setting a started caller transaction is not used: the value is
  // committed at once and a rollback of the caller's work keeps it.
  auto* Caller = new TDA_Transaction(Session);
  Caller->AddConnection(Cn);
  Caller->SetStarted(true);
  GenValueCrashProof = true;
  EXPECT_TRUE(GetGeneratorValue(Cn, Caller, u"GEN_ONE", 10, V));
  Caller->Rollback();
  EXPECT_TRUE(GetGeneratorValue(Cn, nullptr, u"GEN_ONE", 0, V));
  EXPECT_EQ(V, Start + 16);

  // A generator is 64-bit, and so is its increment: nothing of it is cut off.
  const Int64 Big = (Int64(1) << 32) + 3;
  EXPECT_TRUE(GetGeneratorValue(Cn, nullptr, u"GEN_ONE", Big, V));
  EXPECT_EQ(V, Start + 16 + Big);
  EXPECT_EQ(Cn->Gen_ID(u"GEN_ONE", -Big, DA_NoTransaction), Start + 16);

  // Dialect 1 reads 32 bits and keeps the sign.
  Database().Rollback(Tr());
  Ddl("ALTER SEQUENCE GEN_ONE RESTART WITH -5");
  Tr() = Database().StartTransaction();
  TDA_Connection* One = NewNamedConnection(u"One", u"1");
  EXPECT_TRUE(GetGeneratorValue(One, nullptr, u"GEN_ONE", 0, V));
  EXPECT_EQ(V, -5);
}

// A dialect-1 database gives its generator values as 32-bit integers: read as such, with the
// sign kept (a dialect-3 attachment that only asks for dialect 1 still answers dialect 3).
TEST_F(SchemaDbTest, ADialectOneDatabaseReadsNarrowGeneratorValues) {
  auto* One = NewConnection<TDA_Connection>(u"UTF8", u"1");
  One->SetDatabaseName(LocalDir() + u"/dialect1.fdb");
  One->SetLoginPrompt(false);
  One->CreateDatabase();
  ASSERT_TRUE(One->Connected());
  ASSERT_EQ(One->SQLDialect(), 1);
  auto* Tr = new TDA_Transaction(Session);
  Tr->AddConnection(One);
  Tr->ExecuteImmediate(u"CREATE GENERATOR G_NARROW", true);
  Tr->Commit();
  delete Tr;
  Int64 V = 0;
  EXPECT_TRUE(GetGeneratorValue(One, nullptr, u"G_NARROW", -5, V));
  EXPECT_EQ(V, -5);
  EXPECT_TRUE(GetGeneratorValue(One, nullptr, u"G_NARROW", 7, V));
  EXPECT_EQ(V, 2);
  One->DropDatabase();
}

TEST_F(SchemaDbTest, ParameterOrderOfTheServer) {
  // Firebird 3 numbers parameters in text order: the sub-select's comes first.
  EXPECT_FALSE(GetOldParameterOrder(Cn));
  EXPECT_TRUE(GetOldParameterOrder(nullptr));
  // Connecting with the automatic setting asks the server and leaves no transaction open.
  TDA_Connection* Fresh = NewNamedConnection(u"Fresh");
  EXPECT_FALSE(Fresh->OldParameterOrder());
  EXPECT_EQ(Fresh->StartedTransactionCount(), 0);
  Fresh->Disconnect();
  Fresh->SetParameterOrder(poOld);
  Fresh->Connect();
  EXPECT_TRUE(Fresh->OldParameterOrder());
}

// ---- Old-value parameter names -----------------------------------------------------------

TEST_F(SchemaDbTest, OldValueParameterNamesSplit) {
  TDA_SchemaCache* C = CacheOf(Cn);
  struct Case {
    const char16_t* Name;
    bool UseSchema;
    const char16_t* Rel;
    const char16_t* Col;
    const char16_t* Status;
  };
  const Case Cases[] = {
      {u"OLD.PRICE", false, u"", u"PRICE", u"."},
      {u"ITEMS.OLD.PRICE", false, u"ITEMS", u"PRICE", u".f"},
      {u"OLD.ITEMS.PRICE", false, u"ITEMS", u"PRICE", u".r"},
      {u"ITEMS.PRICE", false, u"ITEMS", u"PRICE", u""},
      {u"NEW.PRICE", false, u"", u"PRICE", u""},
      {u"NEW", false, u"", u"NEW", u""},
      {u"OLD", false, u"", u"OLD", u""},
      {u"OLD_PRICE", false, u"", u"PRICE", u"_"},
      {u"ITEMS.OLD_PRICE", false, u"ITEMS", u"PRICE", u"_f"},
      {u"old.price", false, u"", u"PRICE", u"."},
      {u"OLD.\"Price\"", false, u"", u"Price", u".xq"},
      {u"\"Items\".\"Price\"", false, u"Items", u"Price", u""},
      {u"OLD_\"Price\"", false, u"", u"Price", u"_xq"},
      {u"\"OLD.PRICE\"", false, u"", u"PRICE", u".iq"},
      // With the schema: NOKEY has OLD_PRICE and PRICE (ambiguous) and OLD_ONLY but no ONLY.
      {u"NOKEY.OLD_PRICE", true, u"NOKEY", u"OLD_PRICE", u"a"},
      {u"NOKEY.OLD_ONLY", true, u"NOKEY", u"OLD_ONLY", u""},
      {u"NOKEY.OLD_A", true, u"NOKEY", u"A", u"_f"},
  };
  for (const Case& K : Cases) {
    String R, Col, St;
    C->ExtractParamName(K.Name, R, Col, St, K.UseSchema);
    EXPECT_EQ(R, K.Rel) << StringToUtf8(K.Name);
    EXPECT_EQ(Col, K.Col) << StringToUtf8(K.Name);
    EXPECT_EQ(St, K.Status) << StringToUtf8(K.Name);
  }
  for (const char16_t* Bad : {u"A.B.C.D", u"A.B.OLD", u"ITEMS.OLD", u"A.B.C"}) {
    String R, Col, St;
    EXPECT_EQ(testsupport::MessageOf([&] { C->ExtractParamName(Bad, R, Col, St, false); }),
              u"Invalid parameter name")
        << StringToUtf8(Bad);
  }
}

TEST_F(SchemaDbTest, MetadataChangesThroughATransactionInvalidateTheCache) {
  TDA_SchemaCache* C = CacheOf(Cn);
  EXPECT_LT(C->GetSchemaCacheList(sciDomainNames)->IndexOf(u"D_TMP"), 0);
  auto* Tr = new TDA_Transaction(Session);
  Tr->AddConnection(Cn);
  Tr->SetAutoCommit(false);
  Tr->SetStarted(true);
  Tr->ExecuteImmediate(u"CREATE DOMAIN D_TMP AS INTEGER", false);
  Tr->Commit();
  EXPECT_FALSE(C->IsItemValid(sciDomainNames));
  EXPECT_GE(C->GetSchemaCacheList(sciDomainNames)->IndexOf(u"D_TMP"), 0);
  Tr->SetStarted(true);
  Tr->ExecuteImmediate(u"DROP DOMAIN D_TMP", false);
  Tr->Commit();
  EXPECT_LT(C->GetSchemaCacheList(sciDomainNames)->IndexOf(u"D_TMP"), 0);
}

TEST_F(SchemaDbTest, IndexNamedLikeAPrimaryKeyIsMarkedAsOne) {
  // An index whose name carries the primary-key prefix counts as a key index even when no
  // constraint owns it; a plain index beside it stays unmarked.
  Database().Rollback(Tr());
  Ddl("CREATE INDEX RDB$PRIMARY99 ON NOKEY (A)");
  Ddl("CREATE INDEX IX_NOKEY_PRICE ON NOKEY (PRICE)");
  auto Drop = OnScopeExit([this] {
    Ddl("DROP INDEX RDB$PRIMARY99");
    Ddl("DROP INDEX IX_NOKEY_PRICE");
  });
  Tr() = Database().StartTransaction();
  TStringList L;
  SchemaIndexDefinitions(Cn, nullptr, false, &L);
  EXPECT_GE(L.IndexOf(u"RDB$PRIMARY99=PK;REL='NOKEY';SEGS='A';"), 0) << StringToUtf8(Lines(&L));
  EXPECT_GE(L.IndexOf(u"IX_NOKEY_PRICE=REL='NOKEY';SEGS='PRICE';"), 0) << StringToUtf8(Lines(&L));
}
