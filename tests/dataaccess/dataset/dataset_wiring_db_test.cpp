// How a buffered query hands on what the application gave it, on an embedded database: column
// handlers reaching the buffer row the grid paints from, the blob events reaching the cursors
// that read the rows, the position a refined order closes on, what a failed apply of cached
// updates still tells the controls and the transaction, the detail hearing of a master move
// before any control, and server errors of the helper cursors reaching the query's own error
// events.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DA_BindingCursor.h"
#include "DA_DataSource.h"
#include "DA_DatasetConsts.h"
#include "DA_Handlers.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_InternalCursor.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"

namespace {

constexpr int Names = 12;
constexpr int BigRows = 2010;

std::string Script() {
  std::string S =
      "CREATE TABLE NAMES (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
      "CREATE TABLE MST (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
      "CREATE TABLE REFUSE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(10));"
      "CREATE EXCEPTION NO_WRITE 'this row is not written';"
      "CREATE TABLE BL (ID INTEGER NOT NULL PRIMARY KEY, TXT BLOB SUB_TYPE TEXT);"
      "INSERT INTO BL VALUES (1, 'abcdefghijklmnopqrstuvwxyz0123456789');"
      "CREATE TABLE FV (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);"
      "INSERT INTO FV VALUES (1, 1);"
      "INSERT INTO FV VALUES (2, 7);"
      "INSERT INTO FV VALUES (3, 3);"
      "INSERT INTO FV VALUES (4, 8);"
      "CREATE TABLE ORGS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
      "CREATE TABLE KDET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, NOTE VARCHAR(20));"
      "INSERT INTO ORGS VALUES (1, 'o1');"
      "INSERT INTO ORGS VALUES (2, 'o2');"
      "INSERT INTO ORGS VALUES (3, 'o3');"
      "INSERT INTO KDET VALUES (1, 1, 'k1');"
      "INSERT INTO KDET VALUES (2, 2, 'k2');"
      "INSERT INTO MST VALUES (1, 'm1');"
      "INSERT INTO MST VALUES (2, 'm2');"
      "INSERT INTO DET VALUES (1, 1, 'd1');"
      "INSERT INTO DET VALUES (2, 2, 'd2');"
      "INSERT INTO DET VALUES (3, 2, 'd3');";
  for (int i = 1; i <= Names; ++i)
    S += "INSERT INTO NAMES VALUES (" + std::to_string(i) + ", 'name " +
         (i < 10 ? "0" : "") + std::to_string(i) + "');";
  for (int i = 1; i <= 3; ++i)
    S += "INSERT INTO REFUSE VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "');";
  return S;
}

// The protected state these cases look at.
class TProbeQuery : public TDA_Query {
public:
  using TDA_Query::TDA_Query;
  String ClosedRefineStr() const { return FClosedRefineStr; }
  TDA_InternalCursor* SyncEof1() const { return FSyncEofCursor1; }
};

class DatasetWiringDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase({.Script = Script()});
    // Trigger and block bodies have semicolons of their own: each goes in one piece.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER REFUSE_BU FOR REFUSE BEFORE UPDATE AS BEGIN "
            "IF (NEW.ID = 2) THEN EXCEPTION NO_WRITE; END");
    Db.Exec(T,
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
                std::to_string(BigRows) +
                ") DO BEGIN INSERT INTO BIG VALUES (:I, 't' || :I); I = I + 1; END END");
    Db.Commit(T);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TProbeQuery* NewQuery(const String& Sql, const String& Keys = String()) {
    auto* Q = new TProbeQuery(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    if (!Keys.empty()) Q->KeyLinks()->SetText(Keys);
    return Q;
  }
  // DML in the queries' own transaction, as another statement of the program runs it.
  void Run(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  Integer Count(const String& Sql) {
    TDA_Cursor C(Session);
    C.SetConnection(Db);
    C.SetTransaction(Tr);
    C.SetSQLText(Sql);
    C.Open();
    return C.Fields()->ColumnAt(0)->GetAsInteger();
  }
  TDA_DataSource* NewSource(TDA_Dataset* D) {
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    return S;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

// A handler on the query's error events that counts its calls and lets the error be raised.
struct TErrorCount {
  int Ex = 0, Plain = 0;
  void Attach(TDA_Dataset* D) {
    D->SetOnErrorEx([this](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*,
                           Integer, TStrings*, TStrings*, bool&) { ++Ex; });
    D->SetOnError(
        [this](TObject*, ISC_STATUS, TStrings*, TStrings*, Integer, TStrings*, TStrings*, bool&) {
          ++Plain;
        });
  }
};

}  // namespace

// A grid paints every row but the current one through the buffer row: a column handler set
// when the query is prepared answers there too, for reading and for writing.
TEST_F(DatasetWiringDbTest, ColumnHandlersGivenAtPrepareReachTheBufferRow) {
  TProbeQuery* Q = NewQuery(u"SELECT ID, NAZEV FROM NAMES ORDER BY ID", u"NAMES.ID");
  int Validated = 0;
  Q->SetAfterPrepare([&](TObject*) {
    TDA_Column* C = Q->FieldByName(u"NAZEV");
    C->SetOnGetText([](TDA_Column*, String& S) { S = u"<" + S + u">"; });
    C->SetOnSetText([](TDA_Column*, String& S) { S = u"set " + S; });
    C->SetOnValidate([&](TDA_Column*) { ++Validated; });
  });
  Q->Open();
  EXPECT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), u"<name 01>");
  Q->SetBufferRowNum(2);
  ASSERT_EQ(Q->GetBufferRowNum(), 2);
  TDA_Column* B = Q->GetBufferFields()->ByName(u"NAZEV");
  ASSERT_NE(B, Q->FieldByName(u"NAZEV"));
  EXPECT_EQ(B->GetAsString(), u"<name 02>");
  // The same column, one text: every row of the grid reads alike.
  Q->SetBufferRowNum(Names);
  EXPECT_EQ(B->GetAsString(), u"<name 12>");
  // A handler given after the prepare is the application's own business: it is not handed on.
  Q->FieldByName(u"NAZEV")->SetOnGetText(nullptr);
  EXPECT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), u"name 01");
  delete Q;
}

// Both blob events reach the two cursors that read the query's rows: which one a read
// reports to follows the connection's descriptor version.
TEST_F(DatasetWiringDbTest, BothBlobEventsReachTheCursorsThatReadTheRows) {
  TProbeQuery* Q = NewQuery(u"SELECT ID, NAZEV FROM NAMES ORDER BY ID", u"NAMES.ID");
  int V1 = 0, V2 = 0;
  Q->SetOnBlobCallback([&](XSQLVAR_V1*, TDA_BlobCallbackStatus, Integer&, Integer) { ++V1; });
  Q->SetOnBlobCallback2([&](XSQLVAR_V2*, TDA_BlobCallbackStatus, Integer&, Integer) { ++V2; });
  Q->Prepare();
  for (TDA_BindingCursor* C : {Q->FieldsCursor(), Q->BufferCursor()}) {
    SCOPED_TRACE(StringToUtf8(C->Name()));
    EXPECT_TRUE(C->OnBlobCallback() == Q->OnBlobCallback());
    EXPECT_TRUE(C->OnBlobCallback2() == Q->OnBlobCallback2());
    EXPECT_TRUE(C->OnBlobCallback2().Assigned());
  }
  delete Q;
}

// A query closed on a row of its refined order keeps that row's criteria for the next open;
// closed off a row, it keeps none.
TEST_F(DatasetWiringDbTest, ClosingOnARowKeepsItsRefineCriteria) {
  TProbeQuery* Q = NewQuery(u"SELECT ID, NAZEV FROM NAMES", u"NAMES.ID");
  Q->OrderingItems()->SetText(u"NAZEV=NAZEV");
  Q->OrderingLinks()->SetText(u"NAZEV=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
  Q->SetOrderingLinkName(u"NAZEV");
  Q->SetOrderingItemNo(1);
  Q->Open();
  ASSERT_TRUE(Q->GetHorizontalRefinement());
  Q->MoveBy(4);
  ASSERT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), u"name 05");
  String Expected;
  Q->GetRefineCriteria(Q->Fields(), Expected);
  ASSERT_NE(Expected.find(u"name 05"), String::npos) << StringToUtf8(Expected);
  Q->Close();
  EXPECT_EQ(Q->ClosedRefineStr(), Expected);
  // The refresh reopens the window there and lands on the row.
  Q->Open();
  Q->MoveBy(4);
  EXPECT_TRUE(Q->Refresh());
  EXPECT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), u"name 05");
  // At the end there is no row to name.
  Q->Last();
  Q->Next();
  ASSERT_TRUE(Q->Eof());
  Q->Close();
  EXPECT_EQ(Q->ClosedRefineStr(), String());
  delete Q;
}

// An apply that a row of the server refuses still ends like any other: the controls hear of
// it as they hear of an apply that succeeds, and the transaction still counts the query as
// holding pending updates.
TEST_F(DatasetWiringDbTest, AFailedApplyStillTellsTheControlsAndTheTransaction) {
  struct TRun {
    int Changes = 0, States = 0;
    String Error;
    bool Pending = false;
    Integer Registered = 0;
  };
  const auto Apply = [&](std::vector<Integer> Rows) {
    TRun R;
    TProbeQuery* Q = NewQuery(u"SELECT ID, NAME FROM REFUSE ORDER BY ID", u"REFUSE.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    TDA_DataSource* S = NewSource(Q);
    auto* L = new TDA_DataLink(Session);
    L->SetDataSource(S);
    Q->Open();
    for (Integer Id : Rows) {
      EXPECT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"x" + IntToStr(Id));
      Q->Post();
    }
    Q->First();
    L->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { ++R.Changes; });
    L->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) { ++R.States; });
    R.Error = testsupport::MessageOf([&] { Q->ApplyUpdates(); });
    R.Pending = Q->GetUpdatesPending();
    R.Registered = Tr->CachedUpdatePendingCount();
    L->SetOnDataChange(nullptr);
    L->SetOnStateChanged(nullptr);
    L->SetDataSource(nullptr);
    delete L;
    Q->CancelUpdates();
    delete Q;
    Tr->Rollback();
    return R;
  };
  const TRun Good = Apply({1, 3});
  EXPECT_EQ(Good.Error, u"(no exception)");
  EXPECT_FALSE(Good.Pending);
  const TRun Refused = Apply({1, 2, 3});
  EXPECT_NE(Refused.Error.find(u"this row is not written"), String::npos);
  EXPECT_TRUE(Refused.Pending);
  EXPECT_EQ(Refused.Registered, 1);
  EXPECT_GE(Good.Changes, 1);
  EXPECT_EQ(Refused.Changes, Good.Changes);
  EXPECT_EQ(Refused.States, Good.States);
}

// A control on the master's data source, there before the detail was linked, sees in its
// data-change handler the detail rows of the master row it is told about.
TEST_F(DatasetWiringDbTest, TheDetailHearsOfAMasterMoveBeforeAnyControl) {
  TProbeQuery* M = NewQuery(u"SELECT ID, NAME FROM MST ORDER BY ID", u"MST.ID");
  TDA_DataSource* S = NewSource(M);
  TProbeQuery* D = NewQuery(u"SELECT ID, MID, NAME FROM DET ORDER BY ID", u"DET.ID");
  auto* Control = new TDA_DataLink(Session);
  Control->SetDataSource(S);
  std::vector<std::pair<Integer, Integer>> Seen;  // master ID, detail MID
  Control->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
    if (!M->Active() || !D->Active() || M->Eof()) return;
    Seen.emplace_back(M->FieldByName(u"ID")->GetAsInteger(),
                      D->Eof() ? 0 : D->FieldByName(u"MID")->GetAsInteger());
  });
  TStringList L;
  L.SetText(u"MID=ID");
  D->SetMasterLinks(&L);
  D->SetMasterSource(S);
  EXPECT_NE(S->DataLinks(0), Control);
  M->Open();
  D->Open();
  Seen.clear();
  M->Next();
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), (std::pair<Integer, Integer>(2, 2)));
  for (const auto& P : Seen) EXPECT_EQ(P.first, P.second);
  Control->SetOnDataChange(nullptr);
  Control->SetDataSource(nullptr);
  delete Control;
  delete D;
  delete M;
}

// Server errors of the cursors a query makes for itself reach the query's own error events,
// as an error of its own fetch does: the locate cursor and the find cursor (a handler given
// after the cursor was made included).
TEST_F(DatasetWiringDbTest, ErrorsOfTheHelperCursorsReachTheQuerysErrorEvents) {
  {
    SCOPED_TRACE("locate on the server");
    TProbeQuery* Q =
        NewQuery(u"SELECT ID, TXT, 10 / (ID - 2000) AS R FROM BIG ORDER BY ID", u"BIG.ID");
    TErrorCount E;
    E.Attach(Q);
    Q->Open();
    ASSERT_LT(Q->GetBufferRowCount(), 2000);
    EXPECT_FALSE(testsupport::MessageOf([&] { Q->Locate(u"R", Variant(Integer(5)), {}); }).empty());
    EXPECT_EQ(E.Ex, 1);
    EXPECT_EQ(E.Plain, 1);
    delete Q;
  }
  {
    SCOPED_TRACE("find through the SQL filter");
    TProbeQuery* Q = NewQuery(u"SELECT ID, TXT FROM BIG WHERE ID <= 20 ORDER BY ID", u"BIG.ID");
    Q->SetFilterInSQLText(u"ID = 3");
    Q->Open();
    ASSERT_TRUE(Q->FindFirst());
    TErrorCount E;
    E.Attach(Q);
    // A text the server cannot compare with a number: refused when the rows are read.
    Q->SetFilterInSQLText(u"TXT > 0");
    const String Msg = testsupport::MessageOf([&] { Q->FindFirst(); });
    EXPECT_NE(Msg.find(u"conversion"), String::npos) << StringToUtf8(Msg);
    EXPECT_EQ(E.Ex, 1);
    EXPECT_EQ(E.Plain, 1);
    delete Q;
  }
}

// A refined order on a column compared without case: the refinement cursors compare the
// column by its full name, whatever the ORDER BY item wrote, and find the rows after the window.
TEST_F(DatasetWiringDbTest, ARefinedCaseFreeOrderComparesTheColumnByItsFullName) {
  TProbeQuery* Q = NewQuery(
      u"SELECT O.ID, O.NAZEV, R.NAME FROM NAMES O LEFT JOIN REFUSE R ON R.ID = O.ID", u"O.ID");
  Q->ColumnAttributes()->SetText(u"NAZEV=NOCASE");
  Q->OrderingItems()->SetText(u"NAZEV=NAZEV");
  Q->OrderingLinks()->SetText(u"NAZEV=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
  Q->SetOrderingLinkName(u"NAZEV");
  Q->SetOrderingItemNo(1);
  Q->Prepare();
  ASSERT_NE(Q->SyncEof1(), nullptr);
  ASSERT_NE(Q->GetOrderingLink1(), u"NAZEV");
  EXPECT_EQ(Q->SyncEof1()->FColName1, u"UPPER( " + Q->GetOrderingLink1() + u" )");
  // Opened inside the order, it reads on past its window to the end.
  Q->Open(RawByteString(), u"NAME 06", DA_NoRowNum);
  std::vector<String> Seen;
  for (; !Q->Eof(); Q->Next())
    if (!Q->Bof() && !Q->FieldByName(u"NAZEV")->IsNull())
      Seen.push_back(Q->FieldByName(u"NAZEV")->GetAsString());
  EXPECT_EQ(Seen, (std::vector<String>{u"name 06", u"name 07", u"name 08", u"name 09", u"name 10",
                                       u"name 11", u"name 12"}));
  delete Q;
}

// The key source's state changes reach the application through OnKeySourceStateChanged.
TEST_F(DatasetWiringDbTest, TheKeySourcesStateChangesReachTheApplication) {
  TProbeQuery* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM KDET ORDER BY ID", u"KDET.ID");
  KeyDs->SetRequestLive(true);
  TDA_DataSource* KS = NewSource(KeyDs);
  KeyDs->Open();
  TProbeQuery* List = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG");
  TStringList L;
  L.SetText(u"CISLO_ORG=ORG");
  List->SetKeyLinks(&L);
  std::vector<TDA_Dataset*> Heard;
  List->SetOnKeySourceStateChanged([&](TDA_Dataset* D) { Heard.push_back(D); });
  List->Open();
  List->SetKeySource(KS);
  Heard.clear();
  KeyDs->Edit();
  ASSERT_FALSE(Heard.empty());
  EXPECT_EQ(Heard.back(), List);
  const std::size_t AfterEdit = Heard.size();
  KeyDs->Cancel();
  EXPECT_GT(Heard.size(), AfterEdit);
  List->SetOnKeySourceStateChanged(nullptr);
  List->SetKeySource(nullptr);
  delete List;
  delete KS;
  delete KeyDs;
}

// A key column the controls may not change: the lookup list does not scroll, silently, and
// the key dataset stays as it was.
TEST_F(DatasetWiringDbTest, ALookupListDoesNotScrollWhenTheKeyColumnIsReadOnlyForControls) {
  TProbeQuery* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM KDET ORDER BY ID", u"KDET.ID");
  KeyDs->SetRequestLive(true);
  TDA_DataSource* KS = NewSource(KeyDs);
  KeyDs->Open();
  KeyDs->FieldByName(u"ORG")->SetForceControlsReadOnly(true);
  TProbeQuery* List = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG");
  TStringList L;
  L.SetText(u"CISLO_ORG=ORG");
  List->SetKeyLinks(&L);
  List->Open();
  List->SetKeySource(KS);
  ASSERT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
  EXPECT_THROW(List->Next(), EAbort);
  EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
  EXPECT_EQ(KeyDs->State(), dssBrowse);
  EXPECT_EQ(KeyDs->FieldByName(u"ORG")->GetAsInteger(), 1);
  List->SetKeySource(nullptr);
  delete List;
  delete KS;
  delete KeyDs;
}

// An unbuffered dataset's key row and its fields know each other once the key links are
// mapped: the key column names its field and the field its key column.
TEST_F(DatasetWiringDbTest, TheKeyLinksMapPairsTheKeyColumnWithItsField) {
  auto* C = new TDA_Cursor(Session);
  C->SetConnection(Db);
  C->SetTransaction(Tr);
  C->SetSQLText(u"SELECT O.NAZEV, O.CISLO_ORG FROM ORGS O ORDER BY O.CISLO_ORG");
  C->KeyLinks()->SetText(u"O.CISLO_ORG");
  C->Prepare();
  C->CheckKeyLinksMaps();
  TDA_Row* K = C->KeyFields();
  ASSERT_NE(K, C->Fields());
  ASSERT_EQ(K->ColumnCount(), 1);
  TDA_Column* F = C->Fields()->ByName(u"CISLO_ORG");
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(K->ColumnAt(0)->KeyLinksFieldNo(), F->FieldNo());
  EXPECT_EQ(F->KeyLinksFieldNo(), K->ColumnAt(0)->FieldNo());
  delete C;
}

// A refresh that keeps the data position, after another statement deleted the current row:
// the old row number when it is still there (the next row moved up), else the first row; the
// result says the row was not found again. Never the empty end.
TEST_F(DatasetWiringDbTest, ARefreshKeepingTheDataPositionAfterTheRowWasDeleted) {
  struct TCase {
    const char* Name;
    Integer Row;
    Integer RowAfter;
    const char16_t* NameAfter;
  };
  const TCase Cases[] = {
      {"a middle row", 5, 5, u"name 06"},
      {"the last row", Names, 1, u"name 01"},
      {"the first row", 1, 1, u"name 02"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TProbeQuery* Q = NewQuery(u"SELECT ID, NAZEV FROM NAMES ORDER BY ID", u"NAMES.ID");
    Q->SetRefreshAction(raKeepDataPos);
    Q->Open();
    Q->SetRowNum(C.Row);
    ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
    Run(u"DELETE FROM NAMES WHERE ID = " + IntToStr(C.Row));
    EXPECT_FALSE(Q->Refresh());
    EXPECT_FALSE(Q->Eof());
    EXPECT_EQ(Q->GetRowNum(), C.RowAfter);
    EXPECT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), C.NameAfter);
    delete Q;
    Tr->Rollback();
  }
}

// A row number past the last row is the end: Eof, no row, the end's row number.
TEST_F(DatasetWiringDbTest, ARowNumberPastTheLastRowIsTheEnd) {
  TProbeQuery* Q = NewQuery(u"SELECT ID, NAZEV FROM NAMES ORDER BY ID", u"NAMES.ID");
  Q->Open();
  for (Integer Past : {Names + 1, Names + 50}) {
    SCOPED_TRACE(Past);
    Q->First();
    Q->SetRowNum(Past);
    EXPECT_TRUE(Q->Eof());
    EXPECT_EQ(Q->GetRowNum(), Q->GetEofRowNum());
    EXPECT_EQ(Q->GetRowNum(), Names + 1);
  }
  Q->SetRowNum(Names);
  EXPECT_FALSE(Q->Eof());
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Names);
  delete Q;
}

// The SQL filter is the server's: a row with a pending cached edit is listed by its server
// values and a pending insert is listed whatever it holds; applied, the server judges again.
TEST_F(DatasetWiringDbTest, TheSqlFilterJudgesTheServersRowsNotPendingChanges) {
  TProbeQuery* Q = NewQuery(u"SELECT ID, V FROM FV ORDER BY ID", u"FV.ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  Q->SetFilterInSQLText(u"V > 5");
  Q->SetFiltered(true);
  Q->Open();
  const auto Ids = [&] {
    std::vector<Integer> R;
    for (Q->First(); !Q->Eof(); Q->Next()) R.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    // Which rows are listed, not where a pending insert is placed.
    std::sort(R.begin(), R.end());
    return R;
  };
  ASSERT_EQ(Ids(), (std::vector<Integer>{2, 4}));
  Q->First();
  Q->Edit();
  Q->FieldByName(u"V")->SetAsInteger(1);
  Q->Post();
  Q->Append();
  Q->FieldByName(u"ID")->SetAsInteger(5);
  Q->FieldByName(u"V")->SetAsInteger(2);
  Q->Post();
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 4, 5}));
  Q->Refresh();
  EXPECT_EQ(Ids(), (std::vector<Integer>{2, 4, 5}));
  Q->ApplyUpdates();
  Q->CommitUpdates();
  Q->Close();
  Q->Open();
  EXPECT_EQ(Ids(), (std::vector<Integer>{4}));
  delete Q;
}

// The library cascades nothing: a master row deleted without a cascading foreign key leaves
// its detail rows on the server.
TEST_F(DatasetWiringDbTest, DeletingAMasterRowLeavesItsDetailRowsOnTheServer) {
  TProbeQuery* M = NewQuery(u"SELECT ID, NAME FROM MST ORDER BY ID", u"MST.ID");
  M->SetRequestLive(true);
  TProbeQuery* D = NewQuery(u"SELECT ID, MID, NAME FROM DET ORDER BY ID", u"DET.ID");
  TStringList L;
  L.SetText(u"MID=ID");
  D->SetMasterLinks(&L);
  D->SetMasterSource(NewSource(M));
  M->Open();
  D->Open();
  M->Next();
  ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 2);
  M->Delete();
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MST WHERE ID = 2"), 0);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM DET WHERE MID = 2"), 2);
  delete D;
  delete M;
}

// Edits the dataset refuses, each with its message and the state it leaves: a required column
// left empty, a delete prompt with no one to ask, pessimistic locking in a transaction that
// waits on locks, and an Append whose fetch to the last row was stopped.
TEST_F(DatasetWiringDbTest, RefusedEditsSayWhyAndLeaveTheDatasetAsItWas) {
  TProbeQuery* Q = NewQuery(u"SELECT ID, NAZEV FROM NAMES ORDER BY ID", u"NAMES.ID");
  Q->SetRequestLive(true);
  Q->Open();
  {
    SCOPED_TRACE("a required column left empty");
    Q->Append();
    Q->FieldByName(u"NAZEV")->SetAsString(u"no key");
    EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }),
              Format(E_FieldRequired, {Q->FieldByName(u"ID")->GetDisplayName()}));
    EXPECT_EQ(Q->State(), dssInsert);
    Q->Cancel();
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NAMES"), Names);
  }
  {
    SCOPED_TRACE("a delete prompt with no application handler");
    TDA_ApplicationHandler* Was = DA_ApplicationHandler;
    DA_ApplicationHandler = nullptr;
    Q->ConfirmDeletePrompt()->SetText(u"Delete the row?");
    Q->First();
    EXPECT_EQ(testsupport::MessageOf([&] { Q->Delete(); }), E_ApplicationHandlerMissing);
    DA_ApplicationHandler = Was;
    Q->ConfirmDeletePrompt()->Clear();
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM NAMES WHERE ID = 1"), 1);
  }
  delete Q;
  Tr->Rollback();
  {
    SCOPED_TRACE("pessimistic locking while the transaction waits on locks");
    Tr->SetLockWait(true);
    TProbeQuery* P = NewQuery(u"SELECT ID, NAZEV FROM NAMES ORDER BY ID", u"NAMES.ID");
    P->SetRequestLive(true);
    P->SetPessimisticLocking(true);
    P->Open();
    EXPECT_EQ(testsupport::MessageOf([&] { P->Edit(); }), E_PessimisticLockWait);
    EXPECT_EQ(P->State(), dssBrowse);
    delete P;
    Tr->Rollback();
    Tr->SetLockWait(false);
  }
  {
    SCOPED_TRACE("an Append whose fetch to the end was stopped");
    TProbeQuery* B = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID", u"BIG.ID");
    B->SetRequestLive(true);
    B->Open();
    ASSERT_LT(B->GetBufferRowCount(), BigRows);
    B->SetOnCallback([](TDA_Dataset*, TDA_CallbackStatus, bool& Abort, Integer) { Abort = true; });
    EXPECT_EQ(testsupport::MessageOf([&] { B->Append(); }), E_AppendAborted);
    EXPECT_EQ(B->State(), dssBrowse);
    B->SetOnCallback(nullptr);
    delete B;
  }
}

// A blob read in pieces smaller than its segments, the size a progress handler chose: the read
// goes on after each partial piece and the value arrives whole.
TEST_F(DatasetWiringDbTest, ABlobReadInPiecesSmallerThanItsSegmentsArrivesWhole) {
  TProbeQuery* Q = NewQuery(u"SELECT ID, TXT FROM BL ORDER BY ID", u"BL.ID");
  int Pieces = 0;
  const auto Small = [&](TDA_BlobCallbackStatus S, Integer& Seg) {
    if (S == bcsInitGet) Seg = 5;
    if (S == bcsRefreshGet) ++Pieces;
  };
  Q->SetOnBlobCallback(
      [&](XSQLVAR_V1*, TDA_BlobCallbackStatus S, Integer& Seg, Integer) { Small(S, Seg); });
  Q->SetOnBlobCallback2(
      [&](XSQLVAR_V2*, TDA_BlobCallbackStatus S, Integer& Seg, Integer) { Small(S, Seg); });
  Q->Open();
  EXPECT_EQ(Q->FieldByName(u"TXT")->GetAsString(), u"abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_GE(Pieces, 36 / 5);
  delete Q;
}

// A query, its connection and its transaction on one form, and some of them moved to another
// form or taken off, the others left: what goes on working together still does (a commit ends
// the query's cursor, cached updates are applied; the cursors it owns still serve it), a
// connection or transaction seen leaving the query's form is let go by the open query (its order
// columns read as it closes), and each is freed afterwards, in either order, with nothing left
// that reaches what went.
TEST_F(DatasetWiringDbTest, AQueryItsConnectionAndItsTransactionMovedApartOrTogether) {
  enum TWho { Query = 1, Connection = 2, Transaction = 4 };
  const struct Case {
    const char* Name;
    int Who;
    bool Moved;          // to another form, else taken off
    bool FormGoesFirst;  // the form left is freed before what left it
  } Cases[] = {
      {"all three moved", Query | Connection | Transaction, true, true},
      {"all three taken off", Query | Connection | Transaction, false, false},
      {"the query moved", Query, true, true},
      {"the query taken off", Query, false, true},
      {"the query moved, the form goes last", Query, true, false},
      {"the connection and transaction moved", Connection | Transaction, true, true},
      {"the connection and transaction taken off", Connection | Transaction, false, false},
      {"the transaction moved", Transaction, true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TComponent> Form(new TComponent(Session)), Other(new TComponent(Session));
    auto* Cn = NewConnection({.CharSet = u"WIN1250", .Connect = true, .Owner = Form.get()});
    auto* T = new TDA_Transaction(Form.get());
    T->SetDA_Connection(Cn);
    auto* Q = new TDA_Query(Form.get());
    Q->SetConnection(Cn);
    Q->SetTransaction(T);
    Q->SetSQLText(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    Q->Open();
    ASSERT_EQ(T->OpenCursors(), 1) << "the query reads a part of the rows";
    // The cursors that serve the query (they answer for its rows) go wherever it goes.
    std::vector<TDA_Statement*> Serving;
    for (Integer I = 0; I < Q->ComponentCount(); ++I)
      if (auto* S = dynamic_cast<TDA_Statement*>(Q->Components(I)); S && S->BindingCursor() == Q)
        Serving.push_back(S);
    ASSERT_FALSE(Serving.empty());
    std::vector<std::unique_ptr<TComponent>> Off;
    for (TComponent* X : {static_cast<TComponent*>(Q), static_cast<TComponent*>(Cn),
                          static_cast<TComponent*>(T)}) {
      const int Kind = X == Q ? Query : X == Cn ? Connection : Transaction;
      if (!(C.Who & Kind)) continue;
      if (C.Moved) {
        Other->InsertComponent(X);
      } else {
        Form->RemoveComponent(X);
        Off.emplace_back(X);
      }
    }
    // The query (moved first) keeps whatever it does not see leave its form: what stays, what
    // follows it, and all it left behind; one that leaves the query's form is let go.
    const auto Kept = [&](int Kind) { return !(C.Who & Kind) || (C.Who & Query); };
    EXPECT_EQ(Q->DA_Connection() == Cn, Kept(Connection));
    EXPECT_EQ(Q->GetTransaction() == T, Kept(Transaction));
    const bool Keeps = Kept(Connection) && Kept(Transaction);
    for (TDA_Statement* S : Serving) EXPECT_EQ(S->BindingCursor(), Q);
    if (Keeps) {
      ASSERT_TRUE(Q->Active());
      Q->Edit();
      Q->FieldByName(u"TXT")->SetAsString(u"moved");
      Q->Post();
      Q->ApplyUpdates();
      T->Commit();
      EXPECT_EQ(T->OpenCursors(), 0) << "the commit left the query's cursor open";
      auto* Check = new TDA_Query(Session);
      Check->SetConnection(Cn);
      Check->SetTransaction(T);
      Check->SetSQLText(u"SELECT TXT FROM BIG WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->FieldByName(u"TXT")->GetAsString(), u"moved");
      delete Check;
      Run(u"UPDATE BIG SET TXT = 't1' WHERE ID = 1");
      Tr->Commit();
    } else {
      EXPECT_FALSE(Q->Active());
      EXPECT_EQ(T->OpenCursors(), 0);
    }
    // Freed in turn: the form left, then the other form and what was taken off, or the other way.
    if (C.FormGoesFirst) {
      Form.reset();
      Other.reset();
      Off.clear();
    } else {
      Off.clear();
      Other.reset();
      Form.reset();
    }
  }
}

// A transaction that leaves the form of a query it serves (moved to another form, or taken off)
// is let go by the query, open or only prepared, as one the query is given none in place of by
// code: the transaction lists neither the query nor a
// cursor of it any more, so its later commit leaves the query alone once the query works in
// another transaction, and each can be freed in either order.
TEST_F(DatasetWiringDbTest, ATransactionThatLeavesTheQuerysFormListsItNoMore) {
  const struct Case {
    const char* Name;
    enum { Moved, TakenOff, LetGoByCode } How;  // moved to another form, taken off it, or
                                                // the query given none by code
    bool Open;  // its cursor open in the transaction, else prepared only
  } Cases[] = {
      {"moved, the query open", Case::Moved, true},
      {"taken off, the query open", Case::TakenOff, true},
      {"let go by code, the query open", Case::LetGoByCode, true},
      {"moved, the query prepared", Case::Moved, false},
      {"taken off, the query prepared", Case::TakenOff, false},
  };
  // The query's own parts are the query and the cursors it owns (a cursor of the query hears
  // of a transaction leaving the form as the query does; one given none by code is the query
  // alone).
  const auto Lists = [](TDA_Transaction* T, TDA_Dataset* Q, bool WithCursors) {
    for (Integer I = 0; I < T->_DatasetCount(); ++I)
      if (TComponent* D = T->Dataset(I); D == Q || (WithCursors && D && D->Owner() == Q))
        return true;
    return false;
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TComponent> Form(new TComponent(Session)), Other(new TComponent(Session));
    auto* T = new TDA_Transaction(Form.get());
    T->SetDA_Connection(Db);
    auto* Q = new TDA_Query(Form.get());
    Q->SetConnection(Db);
    Q->SetTransaction(T);
    Q->SetSQLText(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    if (C.Open) {
      Q->Open();
      ASSERT_EQ(T->OpenCursors(), 1);
    } else {
      Q->Prepare();
    }
    ASSERT_TRUE(Lists(T, Q, false));
    std::unique_ptr<TComponent> Off;
    if (C.How == Case::Moved) {
      Other->InsertComponent(T);
    } else if (C.How == Case::TakenOff) {
      Form->RemoveComponent(T);
      Off.reset(T);
    } else {
      Q->SetTransaction(nullptr);
    }
    EXPECT_EQ(Q->GetTransaction(), nullptr);
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(T->OpenCursors(), 0);
    EXPECT_FALSE(Lists(T, Q, C.How != Case::LetGoByCode))
        << "the transaction that left still lists the query";
    // The query goes on in the fixture's transaction; the one that left ends its own work.
    Q->SetTransaction(Tr);
    Q->Open();
    T->StartTransaction();
    T->Commit();
    EXPECT_TRUE(Q->Active()) << "the commit of a transaction the query let go closed it";
    Q->Close();
    Off.reset();
    Other.reset();
    Form.reset();
  }
}

// A connection, a transaction and a query of one form, each staying, moved to another form or
// taken off, the query going first or last, prepared, open or holding a posted cached change:
// the query keeps what it does not see leave its form and lets go of the rest. What it let go
// lists no part of it and holds no server statement of it; what it kept still works with it
// (its change is applied and committed); a change it could not apply stays pending. Freed
// afterwards, in either order, nothing is swallowed on the way out and no cursor stays counted.
TEST_F(DatasetWiringDbTest, EveryWayAQueryItsConnectionAndItsTransactionLeaveTheirForm) {
  enum TWay { Stays, Moved, TakenOff };
  enum TState { Prepared, Open, CachedChange };
  static const char* const WayNames[] = {"stays", "moved", "taken off"};
  static const char* const StateNames[] = {"prepared", "open", "a cached change"};
  std::vector<String> Swallowed;
  SetSwallowedExceptionHandler([&](const String& Where) { Swallowed.push_back(Where); });
  auto Unhook = OnScopeExit([] { SetSwallowedExceptionHandler(nullptr); });
  TDA_Transaction* Snapshot = NewTransaction(Db);
  // Server statements of the query's text on attachments other than the fixture's.
  const auto ServerStatements = [&] {
    TDA_Cursor C(Session);
    C.SetConnection(Db);
    C.SetTransaction(Snapshot);
    C.SetSQLText(
        u"SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"
        u" AND MON$SQL_TEXT CONTAINING 'FROM BIG'");
    C.Open();
    const Integer N = C.Fields()->ColumnAt(0)->GetAsInteger();
    C.Close();
    Snapshot->Commit();
    return N;
  };
  const auto Part = [](TComponent* D, TComponent* Q) { return D && (D == Q || D->Owner() == Q); };
  for (const TWay WayQ : {Stays, Moved, TakenOff})
    for (const TWay WayC : {Stays, Moved, TakenOff})
      for (const TWay WayT : {Stays, Moved, TakenOff})
        for (const TState State : {Prepared, Open, CachedChange})
          for (const bool QueryFirst : {true, false}) {
              if (WayQ == Stays && !QueryFirst) continue;  // the same as going first
              // Either freeing order, taken in turn over the cases.
              const bool FormFirst = (WayQ + WayC + WayT + State + QueryFirst) % 2 == 0;
              SCOPED_TRACE(std::string("query ") + WayNames[WayQ] +
                           (QueryFirst ? " first" : " last") + ", connection " + WayNames[WayC] +
                           ", transaction " + WayNames[WayT] + ", " + StateNames[State] +
                           (FormFirst ? ", the form freed first" : ", the form freed last"));
              Swallowed.clear();
              std::unique_ptr<TComponent> Form(new TComponent(Session)),
                  Other(new TComponent(Session));
              auto* Cn = NewConnection({.CharSet = u"WIN1250", .Connect = true, .Owner = Form.get()});
              auto* T = new TDA_Transaction(Form.get());
              T->SetDA_Connection(Cn);
              auto* Q = new TDA_Query(Form.get());
              Q->SetConnection(Cn);
              Q->SetTransaction(T);
              Q->SetSQLText(u"SELECT ID, TXT FROM BIG ORDER BY ID");
              Q->KeyLinks()->SetText(u"BIG.ID");
              Q->SetRequestLive(true);
              Q->SetCachedUpdates(true);
              if (State == Prepared) {
                Q->Prepare();
              } else {
                Q->Open();
                ASSERT_EQ(T->OpenCursors(), 1);
              }
              if (State == CachedChange) {
                Q->Edit();
                Q->FieldByName(u"TXT")->SetAsString(u"moved");
                Q->Post();
                ASSERT_TRUE(Q->GetUpdatesPending());
              }
              std::vector<std::unique_ptr<TComponent>> Off;
              const auto Leave = [&](TComponent* X, TWay Way) {
                if (Way == Moved) {
                  Other->InsertComponent(X);
                } else if (Way == TakenOff) {
                  Form->RemoveComponent(X);
                  Off.emplace_back(X);
                }
              };
              if (QueryFirst) Leave(Q, WayQ);
              Leave(Cn, WayC);
              Leave(T, WayT);
              if (!QueryFirst) Leave(Q, WayQ);
              const bool KeepsC = WayC == Stays || (QueryFirst && WayQ != Stays);
              const bool KeepsT = WayT == Stays || (QueryFirst && WayQ != Stays);
              EXPECT_EQ(Q->DA_Connection() == Cn, KeepsC);
              EXPECT_EQ(Q->GetTransaction() == T, KeepsT);
              if (!KeepsT) {
                EXPECT_EQ(T->OpenCursors(), 0);
                for (Integer I = 0; I < T->_DatasetCount(); ++I)
                  EXPECT_FALSE(Part(T->Dataset(I), Q)) << "the transaction let go lists the query";
              }
              if (!KeepsC) {
                for (Integer I = 0; I < Cn->DatasetCount(); ++I)
                  EXPECT_FALSE(Part(Cn->Dataset(I), Q)) << "the connection let go lists the query";
                for (Integer I = 0; I < Cn->StatementCount(); ++I)
                  EXPECT_FALSE(Part(Cn->Statement(I), Q))
                      << "the connection let go lists a statement of the query";
                EXPECT_EQ(ServerStatements(), 0) << "a server statement of the query stayed";
              }
              if (KeepsC && KeepsT) {
                EXPECT_EQ(Q->Active(), State != Prepared);
                if (State == CachedChange) {
                  Q->ApplyUpdates();
                  T->Commit();
                  Q->Close();
                  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM BIG WHERE ID = 1 AND TXT = 'moved'"), 1);
                  Run(u"UPDATE BIG SET TXT = 't1' WHERE ID = 1");
                  Tr->Commit();
                }
              } else {
                EXPECT_FALSE(Q->Active());
                if (State == CachedChange) {
                  EXPECT_TRUE(Q->GetUpdatesPending()) << "the query's cached change was lost";
                  Q->CancelUpdates();
                }
              }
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

// A query working in its database's own transaction, the two on one form, and the query, the
// database or both moved to another form or taken off: a query that sees the database leave
// lets go of it and of its transaction, and keeps a posted cached change; one that keeps them
// applies and commits it; freed afterwards in either order nothing is swallowed.
TEST_F(DatasetWiringDbTest, AQueryInItsDatabasesOwnTransactionAndTheDatabaseLeaveTheirForm) {
  const struct Case {
    const char* Name;
    int QueryWay, DatabaseWay;  // 0 stays, 1 moved, 2 taken off; the query leaves first
    bool FormFirst;
  } Cases[] = {
      {"the query moved", 1, 0, true},        {"the query taken off", 2, 0, false},
      {"the database moved", 0, 1, false},    {"the database taken off", 0, 2, true},
      {"both moved", 1, 1, true},             {"both taken off", 2, 2, false},
      {"the query moved, the database taken off", 1, 2, true},
  };
  std::vector<String> Swallowed;
  SetSwallowedExceptionHandler([&](const String& Where) { Swallowed.push_back(Where); });
  auto Unhook = OnScopeExit([] { SetSwallowedExceptionHandler(nullptr); });
  for (const Case& C : Cases)
    for (const bool Change : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Change ? ", a cached change posted" : ", open"));
      Swallowed.clear();
      std::unique_ptr<TComponent> Form(new TComponent(Session)), Other(new TComponent(Session));
      auto* Cn = NewConnection({.CharSet = u"WIN1250", .Connect = true, .Owner = Form.get()});
      auto* Q = new TDA_Query(Form.get());
      Q->SetConnection(Cn);
      Q->SetSQLText(u"SELECT ID, TXT FROM BIG ORDER BY ID");
      Q->KeyLinks()->SetText(u"BIG.ID");
      Q->SetRequestLive(true);
      Q->SetCachedUpdates(true);
      Q->Open();
      auto* T = Q->GetTransaction();
      ASSERT_TRUE(T && static_cast<TComponent*>(T) == Cn->DefaultTransactionField());
      if (Change) {
        Q->Edit();
        Q->FieldByName(u"TXT")->SetAsString(u"moved");
        Q->Post();
      }
      std::vector<std::unique_ptr<TComponent>> Off;
      for (auto [X, Way] : {std::pair<TComponent*, int>{Q, C.QueryWay}, {Cn, C.DatabaseWay}}) {
        if (Way == 1) {
          Other->InsertComponent(X);
        } else if (Way == 2) {
          Form->RemoveComponent(X);
          Off.emplace_back(X);
        }
      }
      const bool Keeps = C.DatabaseWay == 0 || C.QueryWay != 0;
      EXPECT_EQ(Q->DA_Connection() == Cn, Keeps);
      EXPECT_EQ(Q->GetTransaction() == T, Keeps);
      EXPECT_EQ(Q->Active(), Keeps);
      if (!Keeps) {
        EXPECT_EQ(T->OpenCursors(), 0);
        for (Integer I = 0; I < T->_DatasetCount(); ++I)
          EXPECT_NE(T->Dataset(I), static_cast<TComponent*>(Q));
      }
      if (Change) {
        EXPECT_TRUE(Q->GetUpdatesPending()) << "the query's cached change was lost";
        if (Keeps) {
          Q->ApplyUpdates();
          if (T->Started()) T->Commit();
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM BIG WHERE ID = 1 AND TXT = 'moved'"), 1);
          Run(u"UPDATE BIG SET TXT = 't1' WHERE ID = 1");
          Tr->Commit();
        } else {
          Q->CancelUpdates();
        }
      }
      if (C.FormFirst) {
        Form.reset();
        Other.reset();
        Off.clear();
      } else {
        Off.clear();
        Other.reset();
        Form.reset();
      }
      EXPECT_TRUE(Swallowed.empty()) << StringToUtf8(Swallowed.front());
    }
}

// A query given no transaction by code while its cursor was open in one: that transaction lists
// no cursor of the query any more (the cursors the query made for its order's ends among them),
// as it lists none once it left the query's form.
TEST_F(DatasetWiringDbTest, AQueryGivenNoTransactionByCodeLeavesNoCursorListedByTheOldOne) {
  auto* T = new TDA_Transaction(Session);
  T->SetDA_Connection(Db);
  TProbeQuery* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID", u"BIG.ID");
  Q->SetTransaction(T);
  Q->Open();
  ASSERT_EQ(T->OpenCursors(), 1);
  Q->SetTransaction(nullptr);
  for (Integer I = 0; I < T->_DatasetCount(); ++I) {
    TComponent* D = T->Dataset(I);
    EXPECT_FALSE(D == Q || (D && D->Owner() == Q)) << StringToUtf8(D->Name()) << " is listed";
  }
  delete Q;
  delete T;
}

// A query given another transaction, or none, by code, in either role, takes every cursor it
// made along at once: the transaction it left lists none of them (as dataset or as statement)
// and counts no cursor of theirs open; the one it was given holds them all, and the query opens
// and reads there.
TEST_F(DatasetWiringDbTest, AQueryGivenAnotherTransactionByCodeTakesEveryCursorOfItsAlong) {
  struct Case {
    const char* Name;
    bool ForUpdates;
    bool ToAnother;
  };
  const Case Cases[] = {
      {"its transaction, to another", false, true},
      {"its transaction, to none", false, false},
      {"its transaction for updates, to another", true, true},
      {"its transaction for updates, to none", true, false},
  };
  auto Family = [](TComponent* C, TProbeQuery* Q) { return C && (C == Q || C->Owner() == Q); };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* Old = new TDA_Transaction(Session);
    Old->SetDA_Connection(Db);
    TDA_Transaction* New = C.ToAnother ? NewTransaction(Db) : nullptr;
    TProbeQuery* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID", u"BIG.ID");
    if (C.ForUpdates)
      Q->SetTransactionForUpdates(Old);
    else
      Q->SetTransaction(Old);
    Q->Open();
    ASSERT_NE(Q->SyncEof1(), nullptr);
    if (C.ForUpdates)
      Q->SetTransactionForUpdates(New);
    else
      Q->SetTransaction(New);
    for (Integer I = 0; I < Old->_DatasetCount(); ++I)
      EXPECT_FALSE(Family(Old->Dataset(I), Q)) << StringToUtf8(Old->Dataset(I)->Name());
    for (Integer I = 0; I < Old->_StatementCount(); ++I)
      EXPECT_FALSE(Family(Old->Statement(I), Q)) << StringToUtf8(Old->Statement(I)->Name());
    EXPECT_EQ(Old->OpenCursors(), 0);
    TDA_Dataset* Eof = Q->SyncEof1();
    EXPECT_EQ(C.ForUpdates ? Eof->GetTransactionForUpdates() : Eof->GetTransaction(), New);
    if (New) {
      bool Listed = false;
      for (Integer I = 0; I < New->_StatementCount(); ++I) Listed |= New->Statement(I) == Eof;
      EXPECT_TRUE(Listed);
      if (!C.ForUpdates) {
        Q->Open();
        EXPECT_TRUE(Q->Active());
        EXPECT_EQ(New->OpenCursors(), 1);
        Q->Close();
      }
    }
    delete Q;
    delete Old;
    delete New;
  }
}
