// Dataset behaviours read against their callers, on an embedded database: search mode (an
// empty result, criteria lists of a master and its detail, a master taken along), the server's
// record count and its parameters, handlers run when the work ends, default values (imported,
// by domain, with macros), rows written by the program's own update handler, the generated
// write texts (prepared when asked for, the lock, their failures, the FOR UPDATE columns of a
// live buffered dataset), the positioned RETURNING defect, which writes may carry RETURNING by
// the server's version, and the data source's requests and stored settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "ComponentStreams.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "PublishedProps.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  std::string S =
      "CREATE DOMAIN D_CODE VARCHAR(10);"
      "CREATE TABLE CNT (N INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER DEFAULT 7,"
      " NOTE VARCHAR(20) DEFAULT 'server', CODE D_CODE, PLAIN VARCHAR(5));"
      "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
      " UP COMPUTED BY (UPPER(NAME)));"
      "CREATE TABLE LOOSE (A INTEGER, B VARCHAR(5));"
      "INSERT INTO ORGS VALUES (1, 'one');";
  for (int i = 1; i <= 30; ++i)
    S += "INSERT INTO CNT VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

class DatasetReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  String Stored(const String& Sql) {
    TDA_Query* R = NewQuery(Sql);
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
};

}  // namespace

// ---- Search mode --------------------------------------------------------------------------------

// A search that matches nothing is found out also when the dataset does not fetch its first row
// on open: the user is back in search mode with the message, for both ways of fetching rows.
TEST_F(DatasetReadsDbTest, ASearchMatchingNothingIsReportedWhateverTheFirstFetch) {
  for (const bool AutoFetchFirst : {true, false}) {
    SCOPED_TRACE(AutoFetchFirst);
    TDA_Query* Q = NewQuery(u"SELECT N, NAME FROM CNT ORDER BY N");
    Q->SetAutoFetchFirst(AutoFetchFirst);
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(Q);
    auto* Link = new TDA_DataLink(Session);
    Link->SetDataSource(S);
    Q->Prepare();
    Q->Search();
    Link->SetAdvSearchWhere(u"N > 100");
    EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"No records found");
    EXPECT_EQ(Q->State(), dssSearch);
    Link->SetAdvSearchWhere(u"N > 28");
    Q->Post();
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Q->RecordCount(), 2);
    delete Link;
    delete S;
    delete Q;
  }
}

// A master writing its criteria writes its searching detail's into the same list; a detail
// writing on its own starts from an empty list.
TEST_F(DatasetReadsDbTest, CriteriaOfAMasterAndItsSearchingDetailShareOneList) {
  TDA_Query* M = NewQuery(u"SELECT N, NAME FROM CNT ORDER BY N");
  auto* MS = new TDA_DataSource(Session);
  MS->SetDataset(M);
  TDA_Query* D = NewQuery(u"SELECT ID, QTY FROM ITEMS ORDER BY ID");
  TStringList Links;
  Links.SetText(u"ID=N");
  D->SetMasterLinks(&Links);
  D->SetMasterSource(MS);
  D->SetMasterSearch(true);
  auto* DS = new TDA_DataSource(Session);
  DS->SetDataset(D);
  struct TNamed : TDA_DataLink {
    TNamed(TComponent* O, String E) : TDA_DataLink(O), Entry(std::move(E)) {}
    String GetSearchEntryName() override { return Entry; }
    String Entry;
  };
  auto* ML = new TNamed(Session, u"M.N");
  ML->SetDataSource(MS);
  auto* DL = new TNamed(Session, u"D.QTY");
  DL->SetDataSource(DS);
  M->Prepare();
  D->Prepare();
  M->Search();
  ASSERT_EQ(D->State(), dssSearch);
  ML->SetAdvSearchWhere(u"N > 3");
  DL->SetAdvSearchWhere(u"QTY > 1");
  TStringList List;
  List.Add(u"STALE=1");
  M->WriteSearch(&List);
  EXPECT_EQ(StringToUtf8(List.Text()), "M.N.Where=N > 3\r\nD.QTY.Where=QTY > 1\r\n");
  D->WriteSearch(&List);
  EXPECT_EQ(StringToUtf8(List.Text()), "D.QTY.Where=QTY > 1\r\n");
  // Read back into cleared criteria, each link takes its own entry.
  M->ClearSearch();
  EXPECT_EQ(DL->AdvSearchWhere(), u"");
  List.SetText(u"M.N.Where=N > 5\r\nD.QTY.Where=QTY > 2\r\n");
  M->ReadSearch(&List);
  EXPECT_EQ(ML->AdvSearchWhere(), u"N > 5");
  EXPECT_EQ(DL->AdvSearchWhere(), u"QTY > 2");
  M->Cancel();
  delete DL;
  delete ML;
  delete DS;
  delete D;
  delete MS;
  delete M;
}

// A detail that follows its master's search takes the master into search mode with it when
// asked to, and leaves it browsing otherwise.
TEST_F(DatasetReadsDbTest, ASearchingDetailTakesItsMasterAlongOnlyWhenAsked) {
  for (const bool Along : {false, true}) {
    SCOPED_TRACE(Along);
    TDA_Query* M = NewQuery(u"SELECT N, NAME FROM CNT ORDER BY N");
    auto* MS = new TDA_DataSource(Session);
    MS->SetDataset(M);
    TDA_Query* D = NewQuery(u"SELECT ID, QTY FROM ITEMS ORDER BY ID");
    TStringList Links;
    Links.SetText(u"ID=N");
    D->SetMasterLinks(&Links);
    D->SetMasterSource(MS);
    D->SetMasterSearch(true);
    TDA_MasterSearchFlagsSet Flags = D->MasterSearchFlags();
    if (Along)
      Flags.Include(msfSearchMasterOnSearch);
    else
      Flags.Exclude(msfSearchMasterOnSearch);
    D->SetMasterSearchFlags(Flags);
    M->Open();
    D->Open();
    D->Search();
    EXPECT_EQ(D->State(), dssSearch);
    EXPECT_EQ(M->State(), Along ? dssSearch : dssBrowse);
    D->Cancel();
    if (M->State() == dssSearch) M->Cancel();
    delete D;
    delete MS;
    delete M;
  }
}

// ---- Record count -------------------------------------------------------------------------------

// The count sees every parameter of the SELECT, however it is marked: named, positional, or
// one name used twice.
TEST_F(DatasetReadsDbTest, TheServersCountBindsEveryParameter) {
  struct Case {
    const char16_t* SQL;
    Int64 Count;
  } Cases[] = {
      {u"SELECT N FROM CNT WHERE N > ? AND N < ?", 4},
      {u"SELECT N FROM CNT WHERE N > :LO AND N < :HI", 4},
      {u"SELECT N FROM CNT WHERE N > :LO AND N < :LO + 5", 4},
      // The count leaves the select list out (a SKIP stays): the "?" of the WHERE keeps its own
      // value (N < 10), not the one of the "?" left out before it.
      {u"SELECT N, CAST(? AS INTEGER) AS X FROM CNT WHERE N < ?", 9},
      {u"SELECT SKIP ? N FROM CNT WHERE N < ?", 4},
      // Counted as a derived table: a "*" stands for the dataset's own columns.
      {u"SELECT DISTINCT N, CAST(? AS INTEGER) AS X FROM CNT WHERE N < ?", 9},
      {u"SELECT DISTINCT * FROM CNT WHERE N > ? AND N < ?", 4},
      // A macro (the table's name) substituted before the count.
      {u"SELECT N, CAST(? AS INTEGER) AS X FROM [[TBL]] WHERE N < ?", 9},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TDA_Query* Q = NewQuery(C.SQL);
    Q->SetMacroBegin(u"[[");
    Q->SetMacroEnd(u"]]");
    Q->SetOnMacroSubstitute([](TObject*, const String& Name, String& Text, bool&) {
      if (Name == u"TBL") Text = u"CNT";
    });
    Q->Prepare();
    ASSERT_GE(Q->ParamCount(), 1);
    Q->Params()->Columns(0)->SetAsInteger(5);
    if (Q->ParamCount() > 1) Q->Params()->Columns(1)->SetAsInteger(10);
    EXPECT_EQ(Q->RecordCount(), C.Count);
    delete Q;
  }
}

// The end of the busy period around a count, an import of the server's defaults and a writing
// of criteria runs handlers of the program (the session's, the list's): their error reaches
// the caller, and the busy period is over all the same.
TEST_F(DatasetReadsDbTest, AHandlerAtTheEndOfTheWorkReachesTheCaller) {
  TDA_Query* Q = NewQuery(u"SELECT N, NAME FROM CNT");
  Q->Prepare();
  bool Armed = false;
  Session->SetOnEndBusy([&](TObject*) {
    if (std::exchange(Armed, false)) throw Exception(u"end of busy refused");
  });
  struct Case {
    const char* Name;
    std::function<void()> Work;
  } Cases[] = {
      {"count", [&] { Q->RecordCount(); }},
      {"connection defaults", [&] { TDA_Dataset::ImportConnectionDefaults(Db); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Armed = true;
    EXPECT_EQ(testsupport::MessageOf(C.Work), u"end of busy refused");
    EXPECT_FALSE(Session->GetIsBusy());
  }
  Session->SetOnEndBusy(nullptr);
  Db->ColumnSetting(TDA_Connection::csDefaultValues)->Clear();

  TStringList List;
  List.SetOnChange([](TObject*) { throw Exception(u"list refused"); });
  EXPECT_EQ(testsupport::MessageOf([&] { Q->WriteSearch(&List); }), u"list refused");
  List.SetOnChange(nullptr);
  delete Q;
}

// ---- Server defaults ----------------------------------------------------------------------------

TEST_F(DatasetReadsDbTest, ImportedServerDefaultsLeaveThePreparedStateAsItWas) {
  for (const bool PreparedBefore : {false, true}) {
    SCOPED_TRACE(PreparedBefore);
    TDA_Query* Q = NewQuery(u"SELECT ID, QTY, NOTE, CODE, PLAIN FROM ITEMS");
    Q->DefaultValues()->Add(u"ITEMS.PLAIN=stale");
    if (PreparedBefore) Q->Prepare();
    Q->ImportServerDefaults();
    EXPECT_EQ(Q->Prepared(), PreparedBefore);
    EXPECT_EQ(StringToUtf8(Q->DefaultValues()->Text()),
              "ITEMS.QTY=7\r\nITEMS.NOTE=server\r\n");
    delete Q;
  }
}

// A connection's default given for a domain fills every column of that domain, once the
// connection looks entries up by domain name.
TEST_F(DatasetReadsDbTest, AConnectionDefaultByDomainNameFillsTheColumnsOfTheDomain) {
  TDA_Query* Q = NewQuery(u"SELECT ID, QTY, NOTE, CODE, PLAIN FROM ITEMS");
  Db->ColumnSetting(TDA_Connection::csDefaultValues)->Add(u"D_CODE=from domain");
  Q->Prepare();
  Variant V;
  EXPECT_FALSE(Q->GetColumnDefaultValue(Q->FieldByName(u"CODE"), V));
  TDA_ConnectionFieldEntryTypes Types = Db->FieldEntryTypes();
  Types.Include(fetDomainName);
  Db->SetFieldEntryTypes(Types);
  ASSERT_TRUE(Q->GetColumnDefaultValue(Q->FieldByName(u"CODE"), V));
  EXPECT_EQ(VarToStr(V), u"from domain");
  EXPECT_FALSE(Q->GetColumnDefaultValue(Q->FieldByName(u"PLAIN"), V));
  Db->ColumnSetting(TDA_Connection::csDefaultValues)->Clear();
  delete Q;
}

// A default value given with a macro takes the macro's text when the dataset substitutes
// macros, and stays as written when it does not.
TEST_F(DatasetReadsDbTest, ADefaultValueTakesItsMacrosWhenTheDatasetSubstitutes) {
  TDA_Query* Q = NewQuery(u"SELECT ID, QTY, NOTE FROM ITEMS");
  Q->SetMacroBegin(u"<");
  Q->SetMacroEnd(u">");
  Q->DefaultValues()->Add(u"ITEMS.NOTE=user <<WHO>>");
  Q->Prepare();
  Variant V;
  ASSERT_TRUE(Q->GetColumnDefaultValue(Q->FieldByName(u"NOTE"), V));
  EXPECT_EQ(VarToStr(V), u"user <<WHO>>");
  Q->SetOnMacroSubstitute([](TObject*, const String& Name, String& Text, bool&) {
    if (Name == u"WHO") Text = u"ADAM";
  });
  ASSERT_TRUE(Q->GetColumnDefaultValue(Q->FieldByName(u"NOTE"), V));
  EXPECT_EQ(VarToStr(V), u"user ADAM");
  delete Q;
}

// ---- Row writes ---------------------------------------------------------------------------------

// The program's own update handler writes the row: no generated or given DML runs, and an
// action left at "applied" is a successful post.
TEST_F(DatasetReadsDbTest, AnUpdateHandlerWritesTheRowInsteadOfTheDml) {
  TDA_Query* Q = NewQuery(u"SELECT N, NAME FROM CNT ORDER BY N");
  Q->SetRequestLive(true);
  std::vector<TDA_UpdateKind> Kinds;
  Q->SetOnUpdateRecord([&](TDA_Dataset* D, TDA_UpdateKind K, TDA_UpdateAction& A) {
    EXPECT_EQ(A, uacApplied);
    Kinds.push_back(K);
    if (K == ukiModify)
      Run(u"UPDATE CNT SET NAME = 'by handler' WHERE N = " +
          IntToStr(D->FieldByName(u"N")->GetAsInteger()));
  });
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"edited");
  Q->Post();
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"edited");
  EXPECT_EQ(Q->UpdateSQL()->LastExecutedSQL(ukiModify), u"");
  EXPECT_EQ(Stored(u"SELECT NAME FROM CNT WHERE N = 1"), u"by handler");
  Q->Delete();
  EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM CNT"), u"30");
  // The lock step of the edit is the handler's too.
  EXPECT_EQ(Kinds, (std::vector<TDA_UpdateKind>{ukiLock, ukiModify, ukiDelete}));
  delete Q;
}

// The statement of a kind whose generated text serves every row is there, prepared, before the
// first row is written; a kind whose text is built per row stays unprepared until then.
TEST_F(DatasetReadsDbTest, TheStatementOfAPreparedKindIsPreparedWhenAskedFor) {
  TDA_Query* Q = NewQuery(u"SELECT N, NAME FROM CNT ORDER BY N");
  Q->SetRequestLive(true);
  Q->SetUpdateModeInsert(umModWhereKey);
  Q->Open();
  TDA_UpdateDSQL* Edit = Q->UpdateSQL()->GetDSQL(ukiModify);
  ASSERT_NE(Edit, nullptr);
  EXPECT_TRUE(Edit->Prepared());
  const String Header = u"/* ZOZ System EditSQL with UpdateMode umAllWhereKey */";
  EXPECT_EQ(Edit->SQL()->Text().substr(0, Header.size()), Header);
  TDA_UpdateDSQL* Insert = Q->UpdateSQL()->GetDSQL(ukiInsert);
  ASSERT_NE(Insert, nullptr);
  EXPECT_FALSE(Insert->Prepared());
  // The write that follows runs the statement prepared above.
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"x");
  Q->Post();
  EXPECT_EQ(Stored(u"SELECT NAME FROM CNT WHERE N = 1"), u"x");
  delete Q;
}

// A live buffered dataset marks the columns outside its FOR UPDATE OF list, whether it fetches
// whole rows or only keys: the server refuses a positioned write of them.
TEST_F(DatasetReadsDbTest, ABufferedDatasetMarksTheColumnsOutsideItsForUpdateList) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS FOR UPDATE OF NAME");
    Q->SetFetchWholeRows(WholeRows);
    Q->SetRequestLive(true);
    Q->Open();
    EXPECT_EQ(Trim(Q->GetPreparedSQLForUpdateText()), u"FOR UPDATE OF NAME");
    EXPECT_TRUE(Q->FieldByName(u"ID")->NotInForUpdate());
    EXPECT_FALSE(Q->FieldByName(u"NAME")->NotInForUpdate());
    delete Q;
  }
}

// A generated text that cannot be built says why, for each kind of write asked for. The error
// comes from the statement of that write, not from the dataset: an application that catches it
// tells by its sender which write could not be built.
TEST_F(DatasetReadsDbTest, AGeneratedTextThatCannotBeBuiltSaysWhy) {
  struct Case {
    const char16_t* SQL;
    TDA_UpdateKind Kind;
    const char16_t* Message;
    bool Live = true;  // false: neither live nor given key links from the schema
  } Cases[] = {
      {u"SELECT UP FROM ORGS", ukiModify, u"Unable to initialize default EditDSQL"},
      {u"SELECT UP FROM ORGS", ukiLock, u"Unable to initialize default LockDSQL"},
      {u"SELECT ID, NAME FROM ORGS", ukiSelectRow, u"Not supported yet"},
      // Rows found by their key, in a relation without one: no condition can find the row.
      {u"SELECT A, B FROM LOOSE", ukiModify, u"Invalid key column reference", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL) + " / " + std::to_string(C.Kind));
    TDA_Query* Q = NewQuery(C.SQL);
    Q->SetRequestLive(C.Live);
    Q->SetKeyLinksAutoDefine(C.Live);
    Q->Open();
    EXPECT_EQ(testsupport::MessageOf([&] { Q->UpdateSQL()->GetDSQL(C.Kind); }), C.Message);
    TObject* Sender = nullptr;
    try {
      Q->UpdateSQL()->GetDSQL(C.Kind);
    } catch (const EDA_Error& E) {
      Sender = E.Sender();
    }
    EXPECT_EQ(Sender, Q->UpdateSQL()->DSQL(C.Kind));
    EXPECT_FALSE(Q->UpdateSQL()->DSQL(C.Kind)->Prepared());
    delete Q;
  }
}

// The lock writes its first column back to itself and takes back, besides it, the values the
// server computes that come before the next column it could write.
TEST_F(DatasetReadsDbTest, TheLockTouchesItsFirstColumnAndReturnsWhatTheServerComputes) {
  TDA_Query* Q = NewQuery(u"SELECT ID, UP, NAME FROM ORGS");
  Q->SetRequestLive(true);
  Q->SetPessimisticLocking(true);
  Q->Open();
  Q->Edit();
  const String Text = Q->UpdateSQL()->LastExecutedSQL(ukiLock);
  EXPECT_NE(Text.find(u"  SET ORGS.ID = ORGS.ID /* Dummy update for lock */"), String::npos)
      << StringToUtf8(Text);
  EXPECT_EQ(Text.find(u"NAME"), String::npos) << StringToUtf8(Text);
  if (Text.find(u"RETURNING") != String::npos)
    EXPECT_NE(Text.find(u"RETURNING ID\r\n        , UP"), String::npos) << StringToUtf8(Text);
  Q->Cancel();
  delete Q;
}

// The server defect of positioned writes with RETURNING is raised the first time it shows; later
// errors, and every other error, go on to the dataset's own handlers.
TEST_F(DatasetReadsDbTest, TheDefectOfPositionedReturningIsRaisedOnceThenHandledAsAnyError) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS");
  int Handled = 0;
  Q->SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*, Integer,
                      TStrings*, TStrings*, bool&) { ++Handled; });
  TStringList Token, Other, Positioned, Searched;
  Token.SetText(u"Dynamic SQL Error\r\nToken unknown - line 3, column 7\r\n");
  Other.SetText(u"Dynamic SQL Error\r\nColumn unknown\r\n");
  Positioned.SetText(u"UPDATE ORGS SET NAME = ?\r\nWHERE CURRENT OF C1\r\nRETURNING ID\r\n");
  Searched.SetText(u"UPDATE ORGS SET NAME = ?\r\nWHERE ID = ?\r\nRETURNING ID\r\n");
  const TDA_StatusVector Status{};
  auto Report = [&](ISC_STATUS Code, TStrings* Message, TStrings* Sql) {
    bool Raise = true;
    return testsupport::MessageOf([&] {
      Q->UpdateSQL()->DoHandleError(Q, Code, Status, Message, nullptr, -104, nullptr, Sql, Raise);
    });
  };
  TDA_UpdateSQL::FB_Bug_3343 = false;
  // Another code, another message or a searched write: no defect.
  EXPECT_EQ(Report(335544382, &Token, &Positioned), u"(no exception)");
  EXPECT_EQ(Report(335544569, &Other, &Positioned), u"(no exception)");
  EXPECT_EQ(Report(335544569, &Token, &Searched), u"(no exception)");
  EXPECT_EQ(Handled, 3);
  EXPECT_FALSE(TDA_UpdateSQL::FB_Bug_3343);
  EXPECT_NE(Report(335544569, &Token, &Positioned).find(u"3343"), String::npos);
  EXPECT_TRUE(TDA_UpdateSQL::FB_Bug_3343);
  EXPECT_EQ(Handled, 3);
  EXPECT_EQ(Report(335544569, &Token, &Positioned), u"(no exception)");
  EXPECT_EQ(Handled, 4);
  TDA_UpdateSQL::FB_Bug_3343 = false;
  delete Q;
}

// Whether a write may carry a RETURNING list follows the server's version: a positioned edit
// or lock from Firebird 3 on, a searched one from 2.1, an insert from 2.1 when prepared and from
// 2.5 build 26421 when not; the read of one row always, on any server, a delete never; no
// write without a Firebird version (another server); nothing without a connection.
TEST_F(DatasetReadsDbTest, ReturningListsFollowTheServersVersion) {
  // The connection's characteristics as the server would report them.
  struct TServer : TDA_Connection {
    static void Claim(TDA_Connection* Cn, const char16_t* Version, Integer Major, Integer Minor,
                      Integer Build) {
      TDA_ConnectCharacteristics& Ch = Cn->*(&TServer::FCharacteristics);
      Cn->GetCharacteristics(Ch);
      Ch.dbFBVersion = Version;
      Ch.dbServer_Major_Version = Major;
      Ch.dbServer_Minor_Version = Minor;
      Ch.dbServer_Build = Build;
    }
  };
  struct TCase {
    const char* What;
    const char16_t* Version;  // empty: no Firebird version
    Integer Major, Minor, Build;
    TDA_UpdateKind Kind;
    bool Live;      // through a live cursor
    bool Prepared;  // prepared inserts
    bool Supported;
  };
  const TCase Cases[] = {
      {"insert, 2.5.26420", u"LI-V2.5.0.26420", 2, 5, 26420, ukiInsert, false, false, false},
      {"prepared insert, 2.5.26420", u"LI-V2.5.0.26420", 2, 5, 26420, ukiInsert, false, true, true},
      {"insert, 2.5.26421", u"LI-V2.5.0.26421", 2, 5, 26421, ukiInsert, false, false, true},
      {"insert, 2.1", u"LI-V2.1.0.18000", 2, 1, 18000, ukiInsert, false, false, false},
      {"prepared insert, 2.1", u"LI-V2.1.0.18000", 2, 1, 18000, ukiInsert, false, true, true},
      {"prepared insert, 2.0", u"LI-V2.0.0.12000", 2, 0, 12000, ukiInsert, false, true, false},
      {"insert, 3.0", u"LI-V3.0.10.33601", 3, 0, 33601, ukiInsert, false, false, true},
      {"prepared insert, 3.0", u"LI-V3.0.10.33601", 3, 0, 33601, ukiInsert, false, true, true},
      {"edit, 2.1", u"LI-V2.1.0.18000", 2, 1, 18000, ukiModify, false, false, true},
      {"edit, 2.0", u"LI-V2.0.0.12000", 2, 0, 12000, ukiModify, false, false, false},
      {"positioned edit, 2.5", u"LI-V2.5.0.26421", 2, 5, 26421, ukiModify, true, false, false},
      {"positioned edit, 3.0", u"LI-V3.0.10.33601", 3, 0, 33601, ukiModify, true, false, true},
      {"lock, 2.1", u"LI-V2.1.0.18000", 2, 1, 18000, ukiLock, false, false, true},
      {"positioned lock, 2.5", u"LI-V2.5.0.26421", 2, 5, 26421, ukiLock, true, false, false},
      {"read of a row, 1.5", u"LI-V1.5.6.5026", 1, 5, 5026, ukiSelectRow, false, false, true},
      {"delete, 4.0", u"LI-V4.0.2.2816", 4, 0, 2816, ukiDelete, false, false, false},
      {"another server", u"", 6, 5, 100, ukiModify, false, false, false},
      {"another server's insert", u"", 6, 5, 100, ukiInsert, false, true, false},
      {"read of a row, another server", u"", 6, 5, 100, ukiSelectRow, false, false, true},
  };
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TServer::Claim(Db, C.Version, C.Major, C.Minor, C.Build);
    Q->SetPreparedInserts(C.Prepared);
    EXPECT_EQ(Q->ReturningClauseSupported(C.Kind, C.Live), C.Supported);
  }
  // Without a connection that is connected, no server to ask.
  TDA_Query* Alone = new TDA_Query(Session);
  EXPECT_FALSE(Alone->ReturningClauseSupported(ukiSelectRow, false));
  delete Alone;
  Db->Disconnect();
  EXPECT_FALSE(Q->ReturningClauseSupported(ukiSelectRow, false));
  delete Q;
}

// ---- Data sources -------------------------------------------------------------------------------

// A consumer's first change inserts a row when there is none; a one-way dataset standing on a
// row inserts none.
TEST_F(DatasetReadsDbTest, AConsumersChangeInsertsOnlyWhereThereIsNoRow) {
  TDA_Query* Q = NewQuery(u"SELECT ID, QTY FROM ITEMS ORDER BY ID");
  Q->SetRequestLive(true);
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  Q->Open();
  ASSERT_EQ(S->RowState(), rsNone);
  EXPECT_TRUE(S->Modify());
  EXPECT_EQ(Q->State(), dssInsert);
  Q->Cancel();
  S->SetAutoInsert(false);
  EXPECT_FALSE(S->Modify());
  EXPECT_EQ(Q->State(), dssBrowse);
  delete S;
  delete Q;

  auto* C = new TDA_Dataset(Session);
  C->SetConnection(Db);
  C->SetTransaction(Tr);
  C->SetSQLText(u"SELECT N, NAME FROM CNT ORDER BY N");
  C->GetInsertSQL()->SetText(u"INSERT INTO CNT (N, NAME) VALUES (:N, :NAME)");
  auto* CS = new TDA_DataSource(Session);
  CS->SetDataset(C);
  C->Open();
  ASSERT_NE(CS->RowState(), rsNone);
  EXPECT_FALSE(CS->Insert());
  EXPECT_EQ(C->State(), dssBrowse);
  delete CS;
  delete C;
}

// Every published setting of a data source is written only when it differs from its default
// and is read back by name; the link count is shown, never stored.
TEST_F(DatasetReadsDbTest, DataSourceSettingsTravelThroughTheStream) {
  auto RoundTrip = [&](TDA_DataSource* Out) {
    TMemoryStream Stream;
    {
      TWriter W(&Stream);
      W.WriteProperties(Out);
    }
    auto* In = new TDA_DataSource(Session);
    Stream.SetPosition(0);
    In->BeginLoading();
    {
      TReader R(&Stream);
      R.ReadProperties(In);
    }
    In->EndLoading();
    return std::pair<TDA_DataSource*, Int64>(In, Stream.Size());
  };
  auto* Plain = new TDA_DataSource(Session);
  for (const Char* Name : {u"AnnounceFocus", u"AllowFocus", u"AutoEdit", u"AutoInsert",
                           u"Enabled", u"_DataLinkCount"})
    EXPECT_FALSE(IsStoredProp(Plain, FindPropInfo(Plain, Name))) << testsupport::U8(Name);
  auto [PlainIn, PlainSize] = RoundTrip(Plain);
  EXPECT_TRUE(PlainIn->AutoEdit());
  EXPECT_TRUE(PlainIn->AutoInsert());
  EXPECT_TRUE(PlainIn->Enabled());
  EXPECT_FALSE(PlainIn->AllowFocus());

  auto* Set = new TDA_DataSource(Session);
  Set->SetAutoEdit(false);
  Set->SetAutoInsert(false);
  Set->SetAllowFocus(true);
  EXPECT_TRUE(IsStoredProp(Set, FindPropInfo(Set, u"AllowFocus")));
  auto [SetIn, SetSize] = RoundTrip(Set);
  EXPECT_GT(SetSize, PlainSize);
  EXPECT_FALSE(SetIn->AutoEdit());
  EXPECT_FALSE(SetIn->AutoInsert());
  EXPECT_TRUE(SetIn->AllowFocus());
  EXPECT_FALSE(SetIn->AnnounceFocus());
  // Announcing implies allowing: only the announcement is written.
  Set->SetAnnounceFocus(true);
  EXPECT_FALSE(IsStoredProp(Set, FindPropInfo(Set, u"AllowFocus")));
  auto [AnnIn, AnnSize] = RoundTrip(Set);
  (void)AnnSize;
  EXPECT_TRUE(AnnIn->AnnounceFocus());
  EXPECT_TRUE(AnnIn->AllowFocus());
  for (TDA_DataSource* S : {Plain, PlainIn, Set, SetIn, AnnIn}) delete S;
}

// A delete held back for a later post is written as soon as posting at once is switched on: the
// dataset is not left waiting on a post that the setting now says has happened.
TEST_F(DatasetReadsDbTest, SwitchingOnPostingAtOnceWritesAHeldDelete) {
  TDA_Query* Q = NewQuery(u"SELECT N, NAME FROM CNT ORDER BY N");
  Q->SetRequestLive(true);
  Q->SetAutoPostDelete(false);
  Q->Open();
  Q->Delete();
  ASSERT_EQ(Q->State(), dssDelete);
  EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM CNT WHERE N = 1"), u"1");
  Q->SetAutoPostDelete(true);
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM CNT WHERE N = 1"), u"0");
  EXPECT_EQ(Q->FieldByName(u"N")->GetAsInteger(), 2);
  delete Q;
}
