// The published query and filtering on an embedded database: the SQL filter as the settings
// program uses it ("cislo_org = N", empty, with a parameter, refused by the server), the
// in-memory filter and OnFilterRecord, the Filtered switch, the query's published properties
// through the component stream, its starting settings, and its fetch-progress window.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ComponentStreams.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_FilterCursor.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "PublishedProps.h"
#include "session_handler_testutil.h"

namespace {

std::string Script() {
  std::string S = "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40));";
  for (int i = 1; i <= 8; ++i)
    S += "INSERT INTO PKS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
  return S;
}

// A progress window that counts how often it was brought back to its normal size.
class TTestFetch : public TDA_FetchHandler {
public:
  using TDA_FetchHandler::TDA_FetchHandler;
  int Normalised = 0;
  void SetWindowStateNormal() override { ++Normalised; }
};

// A handler that makes progress windows on request.
class TFetchMakingHandler : public TRecordingHandler {
public:
  int Made = 0;
  TDA_FetchHandler* MakeFetch(TComponent* aUser) override {
    ++Made;
    return new TTestFetch(aUser);
  }
};

class QueryDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    FreeSession();
    DA_ApplicationHandler = nullptr;
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* NewQuery() {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    return Q;
  }
  static std::vector<Integer> Rows(TDA_Dataset* D) {
    std::vector<Integer> Ids;
    D->First();
    while (!D->Eof()) {
      Ids.push_back(D->FieldByName(u"CISLO_ORG")->GetAsInteger());
      D->Next();
    }
    return Ids;
  }
  // A new query with the properties Q writes to a stream, read back as a form loads them.
  TDA_Query* StoredAndLoaded(TDA_Query* Q) {
    TMemoryStream Stream;
    {
      TWriter W(&Stream);
      W.WriteProperties(Q);
    }
    auto* Copy = new TDA_Query(Session);
    Stream.SetPosition(0);
    Copy->BeginLoading();
    {
      TReader R(&Stream);
      R.ReadProperties(Copy);
    }
    Copy->EndLoading();
    return Copy;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

using TIds = std::vector<Integer>;

TEST_F(QueryDbTest, TheSQLFilterRestrictsTheRowsAndAFailingOneChangesNothing) {
  TDA_Query* Q = NewQuery();
  int Prepares = 0;
  Q->SetOnPrepareSQL([&](TObject*) { ++Prepares; });
  // As the settings program loads it: Filtered comes from the form before the dataset opens.
  Q->SetFiltered(true);
  Q->SetFilterInSQLText(u"cislo_org = 7");
  Q->Open();
  EXPECT_EQ(Rows(Q), (TIds{7}));
  EXPECT_EQ(Prepares, 2);  // the first prepare runs twice: the filter needs the columns

  struct TCase {
    const Char* Filter;
    TIds Expected;
  };
  for (const TCase& C : {TCase{u"cislo_org = 3", {3}}, TCase{u"", {1, 2, 3, 4, 5, 6, 7, 8}},
                         TCase{u"  ", {1, 2, 3, 4, 5, 6, 7, 8}},
                         TCase{u"cislo_org > 6 OR cislo_org = 1", {1, 7, 8}},
                         TCase{u"::SQL::NAZEV STARTING 'org 2'", {2}}}) {
    Q->SetFilterInSQLText(C.Filter);
    EXPECT_TRUE(Q->Active()) << testsupport::U8(C.Filter);
    EXPECT_EQ(Q->RowNum(), 1) << testsupport::U8(C.Filter);
    EXPECT_EQ(Rows(Q), C.Expected) << testsupport::U8(C.Filter);
  }

  // The same text again does nothing.
  Prepares = 0;
  Q->SetFilterInSQLText(u"::SQL::NAZEV STARTING 'org 2'");
  EXPECT_EQ(Prepares, 0);

  // A value from outside goes in as a parameter.
  Q->SetFilterInSQLText(u"cislo_org = :ORG");
  Q->ParamByName(u"ORG")->SetAsInteger(5);
  Q->Refresh();
  EXPECT_EQ(Rows(Q), (TIds{5}));

  // A text the server refuses: the error goes on, the dataset stays as it was.
  Q->SetFilterInSQLText(u"cislo_org > 2");
  Q->First();
  Q->Next();
  ASSERT_EQ(Q->FieldByName(u"CISLO_ORG")->GetAsInteger(), 4);
  EXPECT_NE(testsupport::MessageOf([&] { Q->SetFilterInSQLText(u"no_such_column = 1"); }),
            u"(no exception)");
  EXPECT_EQ(Q->FilterInSQLText(), u"cislo_org > 2");
  EXPECT_TRUE(Q->Prepared());
  EXPECT_TRUE(Q->Active());
  EXPECT_EQ(Q->FieldByName(u"CISLO_ORG")->GetAsInteger(), 4);
  EXPECT_EQ(Rows(Q), (TIds{3, 4, 5, 6, 7, 8}));

  // Not filtered: the text waits and the open dataset is left alone; switching Filtered on
  // takes it into the SELECT.
  Q->SetFiltered(false);
  EXPECT_EQ(Rows(Q), (TIds{1, 2, 3, 4, 5, 6, 7, 8}));
  Prepares = 0;
  Q->SetFilterInSQLText(u"cislo_org < 3");
  EXPECT_EQ(Prepares, 0);
  EXPECT_EQ(Rows(Q).size(), 8u);
  Q->SetFiltered(true);
  EXPECT_EQ(Rows(Q), (TIds{1, 2}));
}

// A switch of Filtered that the SQL filter makes the server refuse (a text it cannot take, a
// prepare handler that stops it) leaves the dataset as it stood: the old rows, and the row it
// rested on, as a refused change of the text does. Reopened at the first row, a user's place
// was lost to a switch that changed nothing.
TEST_F(QueryDbTest, ARefusedSwitchOfTheSQLFilterLeavesTheDatasetOnItsRow) {
  const struct {
    const char* What;
    bool On;  // the switch: on with a text the server refuses, else off with a prepare refused
    TIds Rows;
  } Cases[] = {
      {"switched on, the text refused by the server", true, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"switched off, the prepare refused", false, {3, 4, 5, 6, 7, 8}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery();
    bool Refuse = false;
    Q->SetOnPrepareSQL([&](TObject*) {
      if (std::exchange(Refuse, false)) Abort();
    });
    Q->SetFiltered(!C.On);
    Q->SetFilterInSQLText(C.On ? u"no_such_column = 1" : u"cislo_org > 2");
    Q->Open();
    Q->First();
    Q->Next();
    Q->Next();
    const Integer At = Q->FieldByName(u"CISLO_ORG")->GetAsInteger();
    Refuse = !C.On;
    EXPECT_NE(testsupport::MessageOf([&] { Q->SetFiltered(C.On); }), u"(no exception)");
    EXPECT_EQ(Q->GetFiltered(), !C.On);
    EXPECT_TRUE(Q->Active());
    EXPECT_EQ(Q->FieldByName(u"CISLO_ORG")->GetAsInteger(), At);
    EXPECT_EQ(Rows(Q), C.Rows);
    delete Q;
  }
}

TEST_F(QueryDbTest, TheBufferedFilterHidesFlaggedRowsWithoutTheServer) {
  TDA_Query* Q = NewQuery();
  Q->Open();
  Q->SetFiltered(true);
  struct TCase {
    const Char* Text;
    TIds Expected;
  };
  for (const TCase& C : {TCase{u"CISLO_ORG > 5", {6, 7, 8}}, TCase{u"", {1, 2, 3, 4, 5, 6, 7, 8}},
                         TCase{u"NAZEV = \"org 2\" OR CISLO_ORG = 8", {2, 8}}}) {
    Q->SetFilterInMemText(C.Text);
    EXPECT_EQ(Rows(Q), C.Expected) << testsupport::U8(C.Text);
  }
  // Raw SQL has no in-memory form: refused, the old text stays in force.
  EXPECT_EQ(testsupport::MessageOf([&] { Q->SetFilterInMemText(u"::SQL::CISLO_ORG = 1"); }),
            u"Unsupported Filter operation");
  EXPECT_EQ(Q->FilterInMemText(), u"NAZEV = \"org 2\" OR CISLO_ORG = 8");
  EXPECT_EQ(Rows(Q), (TIds{2, 8}));
  // The flags stay when the switch goes off and on.
  Q->SetFiltered(false);
  EXPECT_EQ(Rows(Q).size(), 8u);
  Q->SetFiltered(true);
  EXPECT_EQ(Rows(Q), (TIds{2, 8}));
  // OnFilterRecord joins the text's test.
  Q->SetFilterInMemText(u"");
  Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"CISLO_ORG")->GetAsInteger() % 2 == 0;
  });
  EXPECT_EQ(Rows(Q), (TIds{2, 4, 6, 8}));
  Q->SetOnFilterRecord(nullptr);
  EXPECT_EQ(Rows(Q).size(), 8u);
}

TEST_F(QueryDbTest, FilterOptionsAndDeletedRowsChangeAnOpenQueryAtOnce) {
  TDA_Query* Q = NewQuery();
  Q->SetRequestLive(true);
  Q->Open();
  Q->SetFiltered(true);
  Q->SetFilterInMemText(u"NAZEV = \"ORG 2\"");
  EXPECT_TRUE(Rows(Q).empty());
  Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
  EXPECT_EQ(Rows(Q), (TIds{2}));
  Q->SetFilterOptions(TDA_FilterOptions());
  EXPECT_TRUE(Rows(Q).empty());
  Q->SetFilterInMemText(u"");
  // A deleted row waiting in the cache is hidden or shown as the switch says, with no refresh.
  Q->SetCachedUpdates(true);
  Q->First();
  Q->Next();
  Q->Delete();
  EXPECT_EQ(Rows(Q), (TIds{1, 3, 4, 5, 6, 7, 8}));
  Q->SetFilterDeletedRecords(false);
  EXPECT_EQ(Rows(Q), (TIds{1, 2, 3, 4, 5, 6, 7, 8}));
  Q->SetFilterDeletedRecords(true);
  EXPECT_EQ(Rows(Q).size(), 7u);
  Q->CancelUpdates();
}

// New filter options on an open query whose busy period's end the session's OnEndBusy refuses:
// the error goes on, and whichever options the query then reads, its rows are the ones those
// options give, before and after a refresh. A filter in SQL is one the server applies (the
// options change the query's text and the rows fetched), one in memory flags the fetched rows.
TEST_F(QueryDbTest, FilterOptionsWhoseBusyEndRaisesLeaveOptionsAndRowsAgreeing) {
  struct TCase {
    const char* Name;
    bool InSQL;
  };
  for (const TCase& C : {TCase{"in SQL", true}, TCase{"in memory", false}}) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery();
    Q->SetFiltered(true);
    const String Text = u"NAZEV = \"ORG 2\" OR CISLO_ORG = 5";
    if (C.InSQL)
      Q->SetFilterInSQLText(Text);
    else
      Q->SetFilterInMemText(Text);
    Q->Open();
    ASSERT_EQ(Rows(Q), (TIds{5}));
    bool Armed = true;
    Session->SetOnEndBusy([&](TObject*) {
      if (std::exchange(Armed, false)) throw Exception(u"end refused");
    });
    EXPECT_EQ(testsupport::MessageOf(
                  [&] { Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive}); }),
              u"end refused");
    Session->SetOnEndBusy(nullptr);
    EXPECT_FALSE(Armed);
    const TIds Given = Q->GetFilterOptions() == TDA_FilterOptions{fopCaseInsensitive}
                           ? TIds{2, 5}
                           : TIds{5};
    EXPECT_EQ(Rows(Q), Given);
    Q->Refresh();
    EXPECT_EQ(Rows(Q), Given);
    EXPECT_EQ(Session->BusyLevel(), 0);
    delete Q;
  }
}

// New filter options for an SQL filter refresh an open query. The column's case-free form is
// one the server refuses: the error goes on, the old options come back and the query is open
// again at its row with the rows the old options give.
TEST_F(QueryDbTest, FilterOptionsWhoseRefreshIsRefusedLeaveTheQueryAsItWas) {
  TDA_Query* Q = NewQuery();
  Q->ColumnAttributes()->SetText(u"NAZEV=NOCASE=NO_SUCH_COLUMN");
  Q->SetFiltered(true);
  Q->SetFilterInSQLText(u"NAZEV = \"org 2\" OR NAZEV = \"ORG 3\" OR CISLO_ORG = 5");
  Q->Open();
  ASSERT_EQ(Rows(Q), (TIds{2, 5}));
  Q->Last();
  const String Message =
      testsupport::MessageOf([&] { Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive}); });
  EXPECT_NE(Message, u"(no exception)");
  EXPECT_TRUE(Q->GetFilterOptions() == TDA_FilterOptions());
  EXPECT_TRUE(Q->Prepared());
  ASSERT_TRUE(Q->Active());
  EXPECT_EQ(Q->FieldByName(u"CISLO_ORG")->GetAsInteger(), 5);
  EXPECT_EQ(Rows(Q), (TIds{2, 5}));
  Q->Refresh();
  EXPECT_EQ(Rows(Q), (TIds{2, 5}));
}

// Not Filtered, the SQL filter still tells a find which rows match while every row stays shown.
// New filter options change what it matches: the next find compares as they say.
TEST_F(QueryDbTest, AFindAfterNewFilterOptionsComparesAsTheySay) {
  TDA_Query* Q = NewQuery();
  Q->SetFilterInSQLText(u"NAZEV = \"ORG 3\"");
  Q->Open();
  const TDA_FilterOptions Exact, NoCase{fopCaseInsensitive};
  struct TStep {
    const char* Name;
    TDA_FilterOptions Options;
    bool Found;
  };
  const TStep Steps[] = {
      {"exact", Exact, false}, {"without case", NoCase, true}, {"exact again", Exact, false}};
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Name);
    Q->SetFilterOptions(S.Options);
    Q->First();
    EXPECT_EQ(Q->FindFirst(), S.Found);
    EXPECT_EQ(Q->FieldByName(u"CISLO_ORG")->GetAsInteger(), S.Found ? 3 : 1);
    EXPECT_EQ(Rows(Q).size(), 8u);
  }
}

// A stored session with its components keeps their state: with StoreActive a connection stored
// connected, a query stored open and a statement stored prepared come back so once the whole
// root is read (each after the components it stands on), the password kept in Params
// travelling jumbled.
TEST_F(QueryDbTest, AStoredSessionComesBackConnectedOpenAndPrepared) {
  auto MakeSession = [] {
    auto* S = new TDA_Session(nullptr);
    S->SetClientLib(&Lib());
    return std::unique_ptr<TDA_Session>(S);
  };
  auto Out = MakeSession();
  Out->SetStoreActive(true);
  auto* Cn = new TDA_Connection(Out.get());
  Cn->SetName(u"Cn");
  Cn->SetPasswordStorage(psParams);
  Cn->Params()->SetText(ConnectParams(u"WIN1250"));
  Cn->SetPath(Utf8ToString(Path()));
  Cn->Connect();
  auto* T = new TDA_Transaction(Out.get());
  T->SetName(u"Tr");
  T->SetDA_Connection(Cn);
  auto* Q = new TDA_Query(Out.get());
  Q->SetName(u"Q");
  Q->SetConnection(Cn);
  Q->SetTransaction(T);
  Q->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  Q->Open();
  auto* D = new TDA_DSQL(Out.get());
  D->SetName(u"Count");
  D->SetConnection(Cn);
  D->SetTransaction(T);
  D->SetSQLText(u"SELECT COUNT(*) FROM PKS");
  D->Prepare();
  TMemoryStream Stream;
  TWriter(&Stream).WriteRootComponent(Out.get());
  const std::string Raw(static_cast<const char*>(Stream.Memory()),
                        static_cast<std::size_t>(Stream.Size()));
  EXPECT_EQ(Raw.find(testsupport::TestPassword), std::string::npos);

  auto In = MakeSession();
  Stream.SetPosition(0);
  TReader(&Stream).ReadRootComponent(In.get());
  EXPECT_TRUE(In->StoreActive());
  auto* Cn2 = dynamic_cast<TDA_Connection*>(In->FindComponent(u"Cn"));
  auto* Q2 = dynamic_cast<TDA_Query*>(In->FindComponent(u"Q"));
  auto* D2 = dynamic_cast<TDA_DSQL*>(In->FindComponent(u"Count"));
  ASSERT_TRUE(Cn2 && Q2 && D2);
  EXPECT_TRUE(Cn2->Connected());
  EXPECT_EQ(Cn2->Password(), Utf8ToString(testsupport::TestPassword));
  EXPECT_EQ(Q2->GetConnection(), Cn2);
  EXPECT_EQ(Q2->GetTransaction(), In->FindComponent(u"Tr"));
  EXPECT_TRUE(Q2->Active());
  EXPECT_EQ(Rows(Q2), (TIds{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(D2->Prepared());
  Q->Close();
  Q2->Close();
}

// A stored form keeps how its queries hang together: the master and key sources (references to
// a data source of the same form) and every link and value list, read back under their names.
TEST_F(QueryDbTest, AStoredFormKeepsItsSourcesAndLinkLists) {
  auto MakeSession = [] {
    auto* S = new TDA_Session(nullptr);
    S->SetClientLib(&Lib());
    return std::unique_ptr<TDA_Session>(S);
  };
  auto Out = MakeSession();
  auto* M = new TDA_Query(Out.get());
  M->SetName(u"Master");
  M->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  auto* MS = new TDA_DataSource(Out.get());
  MS->SetName(u"MasterSource");
  MS->SetDataset(M);
  auto* D = new TDA_Query(Out.get());
  D->SetName(u"Detail");
  D->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG > :LOW");
  D->SetMasterSource(MS);
  auto* L = new TDA_Query(Out.get());
  L->SetName(u"List");
  L->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  L->SetKeySource(MS);
  L->SetKeySeeking(false);
  // Each list property of a query, with the text set on one of them.
  struct TList {
    TDA_Query* Q;
    const Char* Name;
    const Char* Text;
  };
  const TList Lists[] = {
      {D, u"MasterLinks", u"PKS.CISLO_ORG=CISLO_ORG"},
      {D, u"MasterParamLinks", u"LOW=CISLO_ORG"},
      {D, u"JoinLinks", u"PKS.CISLO_ORG = PKS.CISLO_ORG"},
      {D, u"DefaultValues", u"PKS.NAZEV=new"},
      {D, u"GeneratorLinks", u"CISLO_ORG=GEN_PKS, 10"},
      {L, u"KeyLinks", u"PKS.CISLO_ORG=CISLO_ORG"},
      {L, u"KeyDescLinks", u"NAZEV=NAZEV"},
      {L, u"SQLCustomKeySelect", u"SELECT CISLO_ORG FROM PKS"},
      {L, u"OrderingItems", u"By name=NAZEV"},
      {L, u"OrderingLinks", u"NAZEV=CISLO_ORG"},
      {L, u"SearchingLinks", u"NAZEV=CISLO_ORG"},
      {L, u"FieldsDisplayLabel", u"NAZEV=Name"},
      {L, u"Hints", u"NAZEV=The name"},
  };
  for (const TList& E : Lists) {
    auto* P = dynamic_cast<TStrings*>(GetObjectProp(E.Q, FindPropInfo(E.Q, E.Name)));
    ASSERT_NE(P, nullptr) << testsupport::U8(E.Name);
    P->SetText(E.Text);
  }
  D->SetMasterSearch(true);
  TMemoryStream Stream;
  TWriter(&Stream).WriteRootComponent(Out.get());

  auto In = MakeSession();
  Stream.SetPosition(0);
  TReader(&Stream).ReadRootComponent(In.get());
  auto* M2 = dynamic_cast<TDA_Query*>(In->FindComponent(u"Master"));
  auto* MS2 = dynamic_cast<TDA_DataSource*>(In->FindComponent(u"MasterSource"));
  auto* D2 = dynamic_cast<TDA_Query*>(In->FindComponent(u"Detail"));
  auto* L2 = dynamic_cast<TDA_Query*>(In->FindComponent(u"List"));
  ASSERT_TRUE(M2 && MS2 && D2 && L2);
  EXPECT_EQ(MS2->Dataset(), M2);
  EXPECT_EQ(D2->MasterSource(), MS2);
  EXPECT_EQ(L2->KeySource(), MS2);
  EXPECT_TRUE(D2->MasterSearch());
  EXPECT_FALSE(L2->KeySeeking());
  // Each list as the written query holds it (a link list keeps its own form of an entry).
  for (const TList& E : Lists) {
    TDA_Query* Q2 = E.Q == D ? D2 : L2;
    auto* Was = dynamic_cast<TStrings*>(GetObjectProp(E.Q, FindPropInfo(E.Q, E.Name)));
    auto* P = dynamic_cast<TStrings*>(GetObjectProp(Q2, FindPropInfo(Q2, E.Name)));
    ASSERT_NE(P, nullptr) << testsupport::U8(E.Name);
    EXPECT_FALSE(Trim(P->Text()).empty()) << testsupport::U8(E.Name);
    EXPECT_EQ(P->Text(), Was->Text()) << testsupport::U8(E.Name);
  }
}

TEST_F(QueryDbTest, PublishedPropertiesTravelThroughTheStream) {
  auto* Q = new TDA_Query(Session);
  // A new query starts with the buffered dataset's settings.
  EXPECT_EQ(Q->UpdateModeEdit(), umAllWhereKey);
  EXPECT_TRUE(Q->KeyLinksAutoDefine());
  EXPECT_EQ(Q->RefreshAction(), raKeepRowNum);
  // Defaults are not written.
  EXPECT_EQ(GetPropText(Q, FindPropInfo(Q, u"ReadOnly")), u"0");
  EXPECT_FALSE(IsStoredProp(Q, FindPropInfo(Q, u"ReadOnly")));
  {
    TMemoryStream Stream;
    {
      TWriter W(&Stream);
      W.WriteProperties(Q);
    }
    Q->SetMaxRows(5);
    TMemoryStream Changed;
    {
      TWriter W(&Changed);
      W.WriteProperties(Q);
    }
    Q->SetMaxRows(0);
    EXPECT_GT(Changed.Size(), Stream.Size());
  }
  const std::vector<std::pair<const Char*, const Char*>> Values = {
      {u"AutoFetchAll", u"1"},
      {u"CallbackCaption", u"Načítám…"},
      {u"CallbackInc", u"7"},
      {u"MaxRows", u"100"},
      {u"CommitAction", u"caRefresh"},
      {u"RefreshAction", u"raKeepDataPos"},
      {u"UpdateModeDelete", u"umModWhereMod"},
      {u"ReadOnly", u"1"},
      {u"PreventDeleting", u"1"},
      {u"ColorScheme", u"1"},
      {u"CheckRequired", u"0"},
      {u"GetServerDefaults", u"1"},
      {u"KeyRelation", u"PKS"},
      {u"MasterSearchFlags", u"[msfSearchMasterOnSearch]"},
      {u"Filter", u"cislo_org = 3"},
      {u"Filtered", u"1"},
      {u"FilterOptions", u"[fopCaseInsensitive]"},
      {u"FilterDeletedRecords", u"0"},
      {u"FilterPlan", u"PLAN (PKS NATURAL)"},
      {u"IncSearchKeyInt", u"1200"},
      {u"DMLCacheFlags", u"[dcfAnnounceEdit,dcfReceiveDelete]"},
      {u"CachedUpdatesUpdateModeEdit", u"umAllWhereAll"},
      {u"CachedUpdatesUpdateModeInsert", u"umModWhereKey"},
      {u"CachedUpdatesUpdateModeDelete", u"umAllCursorPos"},
      {u"UpdateModeInsert", u"umModWhereAll"},
  };
  // The statement texts travel with their lines.
  const String Sql = u"SELECT CISLO_ORG, NAZEV\r\nFROM PKS\r\nORDER BY CISLO_ORG";
  const String Edit = u"UPDATE PKS SET NAZEV = :NAZEV\r\nWHERE CISLO_ORG = :OLD_CISLO_ORG";
  const String Insert = u"INSERT INTO PKS (CISLO_ORG, NAZEV)\r\nVALUES (:CISLO_ORG, :NAZEV)";
  Q->SetSQLText(Sql);
  Q->GetEditSQL()->SetText(Edit);
  Q->GetInsertSQL()->SetText(Insert);
  Q->KeyLinks()->SetText(u"PKS.CISLO_ORG");
  for (const auto& [Name, Text] : Values) {
    EXPECT_EQ(testsupport::MessageOf(
                  [&, &Name = Name, &Text = Text] { SetPropText(Q, FindPropInfo(Q, Name), Text); }),
              u"(no exception)")
        << testsupport::U8(Name);
  }
  auto* Copy = StoredAndLoaded(Q);
  for (const auto& [Name, Text] : Values)
    EXPECT_EQ(GetPropText(Copy, FindPropInfo(Copy, Name)), String(Text)) << testsupport::U8(Name);
  EXPECT_TRUE(Copy->ReadOnly());
  EXPECT_FALSE(Copy->CanModify());
  EXPECT_EQ(Trim(Copy->SQL()->Text()), Sql);
  EXPECT_EQ(Trim(Copy->GetEditSQL()->Text()), Edit);
  EXPECT_EQ(Trim(Copy->GetInsertSQL()->Text()), Insert);
  EXPECT_EQ(Copy->GetDeleteSQL()->Count(), 0);
  EXPECT_EQ(Trim(Copy->KeyLinks()->Text()), u"PKS.CISLO_ORG");
  // The views of the modes follow the modes read; a stored SearchedDeletes adjusts its mode.
  EXPECT_FALSE(Copy->PreparedInserts());
  EXPECT_TRUE(Copy->SearchedDeletes());
  EXPECT_TRUE(Copy->PreparedEdits());
  EXPECT_EQ(testsupport::MessageOf(
                [&] { SetPropText(Copy, FindPropInfo(Copy, u"SearchedDeletes"), u"0"); }),
            u"(no exception)");
  EXPECT_EQ(Copy->UpdateModeDelete(), umAllCursorPos);
  // The counts, the views of the edit and insert modes and the tree settings are shown,
  // never stored.
  for (const Char* Name : {u"SearchedEdits", u"PreparedEdits", u"PreparedInserts",
                           u"PreparedDeletes", u"IsTree", u"TreeTrash", u"TreeExpandLevel"})
    EXPECT_FALSE(IsStoredProp(Q, FindPropInfo(Q, Name))) << testsupport::U8(Name);
  EXPECT_FALSE(IsStoredProp(Q, FindPropInfo(Q, u"_DataSourceCount")));
  EXPECT_FALSE(IsStoredProp(Q, FindPropInfo(Q, u"_StatementLinkCount")));
}

TEST_F(QueryDbTest, TheProgressWindowComesOnNeedFollowsTheCaptionAndMayGoAway) {
  TDA_Query* Q = NewQuery();
  // Without an application handler, no window.
  Q->DefaultProcessCallback(csRefresh);
  EXPECT_EQ(Q->FetchHandler(), nullptr);
  TFetchMakingHandler Handler;
  // Outside a fetch, none either; a final report without a window does nothing.
  Q->DefaultProcessCallback(csRefresh);
  Q->DefaultProcessCallback(csFinal);
  EXPECT_EQ(Handler.Made, 0);
  Q->SetCallbackCaption(u"Loading");
  Q->Open();
  Q->BeginCallbackFetching();
  Q->DefaultProcessCallback(csRefresh);
  TDA_FetchHandler* F = Q->FetchHandler();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->Caption(), u"Loading");
  EXPECT_TRUE(F->Visible());
  EXPECT_EQ(F->DatasetToAbort(), Q);
  Q->SetCallbackCaption(u"Still loading");
  EXPECT_EQ(F->Caption(), u"Still loading");
  Q->DefaultProcessCallback(csRefresh);
  EXPECT_EQ(Handler.Made, 1);
  Q->EndCallbackFetching();
  Q->DefaultProcessCallback(csFinal);
  EXPECT_FALSE(F->Visible());
  EXPECT_EQ(F->DatasetToAbort(), nullptr);
  // Freed from outside: the query forgets it and makes a new one next time.
  delete F;
  EXPECT_EQ(Q->FetchHandler(), nullptr);
  Q->BeginCallbackFetching();
  Q->DefaultProcessCallback(csRefresh);
  EXPECT_NE(Q->FetchHandler(), nullptr);
  EXPECT_EQ(Handler.Made, 2);
  Q->EndCallbackFetching();
  delete Q;  // the query frees its window first
}

TEST_F(QueryDbTest, TheFilterCursorRunsTheOwnersFilterWithItsParameters) {
  TDA_Query* Q = NewQuery();
  Q->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG <> :SKIP ORDER BY CISLO_ORG");
  Q->SetFilterInSQLText(u"cislo_org > 5");
  Q->Open();
  Q->ParamByName(u"SKIP")->SetAsInteger(7);
  EXPECT_EQ(Rows(Q).size(), 7u);  // not Filtered: every row but the skipped one
  auto* C = new TDA_FilterCursor(Q);
  C->SetConnection(Db);
  C->SetSQL(Q->SQL());
  C->Open();
  EXPECT_EQ(Rows(C), (TIds{6, 8}));
  // A cursor whose parameters are not the owner's cannot take their values.
  auto* Other = new TDA_FilterCursor(Q);
  Other->SetConnection(Db);
  Other->SetSQLText(u"SELECT CISLO_ORG FROM PKS");
  EXPECT_EQ(testsupport::MessageOf([&] { Other->Open(); }), u"Params buffer size mismatch");
  auto* Plain = new TDA_Dataset(Session);
  EXPECT_EQ(testsupport::MessageOf([&] { new TDA_FilterCursor(Plain); }),
            u"Invalid class typecast");
}

// A new query starts with every published property at the default its table declares: a
// property not stored (the tree settings) shows its default nowhere else.
TEST_F(QueryDbTest, EveryPublishedPropertyOfANewQueryStartsAtItsDefault) {
  auto* Q = new TDA_Query(Session);
  Integer Checked = 0;
  for (const TPropInfo* P : GetPropList(TDA_Query::StaticClass())) {
    if (!P->HasDefault) continue;
    ++Checked;
    if (P->Kind == tkFloat)
      EXPECT_EQ(GetFloatProp(Q, P), P->DefaultFloat) << testsupport::U8(P->Name);
    else
      EXPECT_EQ(GetOrdProp(Q, P), P->DefaultOrd) << testsupport::U8(P->Name);
  }
  EXPECT_GT(Checked, 40);
  EXPECT_EQ(Q->PubTreeExpandLevel(), -1);
  delete Q;
}

// The set-valued settings have defaults like the others: a new query writes none of them, and a
// set that differs from its default, the empty set too, is written and read back as it was.
TEST_F(QueryDbTest, SetSettingsAreWrittenOnlyWhenTheyDifferFromTheirDefaults) {
  auto* Q = new TDA_Query(Session);
  struct TCase {
    const Char* Name;
    const Char* Default;
    const Char* Other;
  };
  const TCase Cases[] = {
      {u"MasterSearchFlags", u"[msfOpenMasterOnOpen,msfSearchAppliesToMasterOnly]", u"[]"},
      {u"FilterOptions", u"[]", u"[fopCaseInsensitive]"},
      {u"BufferSynchroFlags", u"[]", u"[bsBeforeEdit]"},
      {u"DMLCacheFlags", u"[]", u"[dcfAnnounceEdit]"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Name));
    const TPropInfo* P = FindPropInfo(Q, C.Name);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(GetPropText(Q, P), String(C.Default));
    EXPECT_FALSE(IsStoredProp(Q, P));
    SetPropText(Q, P, C.Other);
    EXPECT_TRUE(IsStoredProp(Q, P));
  }
  auto* Copy = StoredAndLoaded(Q);
  for (const TCase& C : Cases)
    EXPECT_EQ(GetPropText(Copy, FindPropInfo(Copy, C.Name)), String(C.Other))
        << testsupport::U8(C.Name);
  delete Copy;
  delete Q;
}

}  // namespace
