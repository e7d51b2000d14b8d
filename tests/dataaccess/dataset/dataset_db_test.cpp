// Datasets on an embedded database: the states and the guards' texts through prepare, open,
// refresh, close and unprepare; the open level after every path into SysOpen; navigation and
// its errors; the dataset events with a recording handler; fetch limits, progress and
// throttling on a manual clock across the tick counter's wrap; a deadlock during a fetch;
// notifications held back while controls are disabled; errors that reach the application
// handler; cursor names; the transaction's view of a dataset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_NodeRecord.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "session_handler_testutil.h"

namespace {

constexpr int BigRows = 60;

std::string Script() {
  std::string S =
      "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL, NAZEV VARCHAR(40));"
      "CREATE TABLE BIG (ID INTEGER NOT NULL, NAZEV VARCHAR(40), CASTKA NUMERIC(18,2));";
  for (int i = 1; i <= 12; ++i)
    S += "INSERT INTO PKS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
  for (int i = 1; i <= BigRows; ++i)
    S += "INSERT INTO BIG VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "', " +
         std::to_string(i) + ".5);";
  return S;
}

// The dataset with its protected steps in reach, and optionally scrollable, so that the
// held-back notifications of a scrollable dataset can be seen.
class TTestDataset : public TDA_Dataset {
public:
  using TDA_Dataset::TDA_Dataset;
  bool Scrollable = false;
  bool GetUnidirectional() override { return !Scrollable; }
  using TDA_Dataset::DoAfterCancel;
  using TDA_Dataset::DoAfterDelete;
  using TDA_Dataset::DoAfterEdit;
  using TDA_Dataset::DoAfterInsert;
  using TDA_Dataset::DoAfterPost;
  using TDA_Dataset::DoAfterPosted;
  using TDA_Dataset::DoAfterSearch;
  using TDA_Dataset::DoBeforeCancel;
  using TDA_Dataset::DoBeforeDelete;
  using TDA_Dataset::DoBeforeEdit;
  using TDA_Dataset::DoBeforeInsert;
  using TDA_Dataset::DoBeforePost;
  using TDA_Dataset::DoBeforeSearch;
  using TDA_Dataset::DoNewRecord;
  using TDA_Dataset::SetState;
  using TDA_Dataset::SysAfterScroll;
  using TDA_Dataset::SysExecute;
  using TDA_Dataset::SysStateChanged;
};

// A data source that counts the state changes it is told of.
class TRecordingSource : public TDA_DataSource {
public:
  TRecordingSource() : TDA_DataSource(nullptr) {}
  int StateChanges = 0;
  bool Fail = false;
  void DoStateChanged() override {
    ++StateChanges;
    if (Fail) throw Exception(u"data source failed");
  }
};

// A statement link that records the events it is told.
class TRecordingLink : public TDA_StatementLink {
public:
  using TDA_StatementLink::TDA_StatementLink;
  std::vector<TDA_StatementEventType> Events;
  void ProcessEvent(TDA_StatementEventType Event, std::intptr_t Arg) override {
    Events.push_back(Event);
    TDA_StatementLink::ProcessEvent(Event, Arg);
  }
  int Count(TDA_StatementEventType E) const {
    int N = 0;
    for (auto X : Events) N += X == E;
    return N;
  }
};

class DatasetDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Handler = std::make_unique<TRecordingHandler>();
    Db = NewConnection(u"WIN1250");
    Db->Connect();
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    monitor_dsql_fetch = nullptr;
    EmbeddedSessionTest::TearDown();
    Handler.reset();
    DA_ApplicationHandler = nullptr;
  }
  TTestDataset* NewDataset(const String& Sql) {
    auto* D = new TTestDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    return D;
  }
  std::vector<Integer> ReadAll(TDA_Dataset* D) {
    std::vector<Integer> Ids;
    while (!D->Eof()) {
      Ids.push_back(D->Fields()->Columns(0)->GetAsInteger());
      D->Next();
    }
    return Ids;
  }
  std::unique_ptr<TRecordingHandler> Handler;
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

TEST_F(DatasetDbTest, StatesAndGuardTextsThroughTheLifecycle) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  auto Guards = [&] {
    return std::vector<String>{testsupport::MessageOf([&] { D->CheckActive(); }),
                               testsupport::MessageOf([&] { D->CheckPrepared(); })};
  };
  const String None = u"(no exception)";
  EXPECT_EQ(D->State(), dssInactive);
  EXPECT_EQ(Guards(),
            (std::vector<String>{u"Dataset is inactive", u"Statement has not been prepared"}));
  EXPECT_FALSE(D->Refresh());
  D->Prepare();
  EXPECT_EQ(D->State(), dssPrepared);
  EXPECT_EQ(Guards(), (std::vector<String>{u"Dataset is inactive", None}));
  D->Open();
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(Guards(), (std::vector<String>{None, None}));
  EXPECT_EQ(D->RowNum(), 1);  // the first row comes with the open
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"org 1");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Execute(); }), u"Statement has already been opened");
  EXPECT_EQ(testsupport::MessageOf([&] { D->SysExecute(); }), u"Dataset is currently open");
  D->Open();  // already open: nothing
  EXPECT_EQ(D->RowNum(), 1);
  D->Next();
  EXPECT_TRUE(D->Refresh());  // reopened at the start
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(D->RowNum(), 1);
  D->Close();
  EXPECT_EQ(D->State(), dssPrepared);
  EXPECT_FALSE(D->GetCursorIsOpen());
  EXPECT_EQ(Tr->OpenCursors(), 0);
  EXPECT_EQ(Guards(), (std::vector<String>{u"Dataset is inactive", None}));
  D->SetActive(true);
  EXPECT_EQ(D->State(), dssBrowse);
  D->Unprepare();
  EXPECT_EQ(D->State(), dssInactive);
  EXPECT_FALSE(D->Active());
  EXPECT_EQ(Guards(),
            (std::vector<String>{u"Dataset is inactive", u"Statement has not been prepared"}));
  EXPECT_EQ(Tr->OpenCursors(), 0);
}

TEST_F(DatasetDbTest, NoOpenStaysPendingAfterAnyPathIntoTheOpen) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY CISLO_ORG");
  D->First();
  EXPECT_FALSE(D->GetOpenPending());
  EXPECT_EQ(D->RowNum(), 1);
  D->Next();
  D->First();  // a unidirectional dataset executes its query again
  EXPECT_FALSE(D->GetOpenPending());
  EXPECT_EQ(D->RowNum(), 1);
  D->Close();
  D->FetchAll();
  EXPECT_FALSE(D->GetOpenPending());
  EXPECT_TRUE(D->Eof());
  D->Close();
  D->Last();
  EXPECT_FALSE(D->GetOpenPending());
  D->RefreshAll();
  EXPECT_FALSE(D->GetOpenPending());
  D->Close();
  // An open that fails leaves nothing pending either, and the next one works.
  bool Fail = true;
  D->SetBeforeOpen([&](TDA_Dataset*) {
    if (Fail) throw Exception(u"not now");
  });
  EXPECT_EQ(testsupport::MessageOf([&] { D->Open(); }), u"not now");
  EXPECT_FALSE(D->GetOpenPending());
  EXPECT_EQ(D->ControlsDisabledLevel(), 0);
  Fail = false;
  D->Open();
  EXPECT_TRUE(D->Active());
  EXPECT_EQ(D->RowNum(), 1);
}

TEST_F(DatasetDbTest, NavigationAndItsErrors) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY CISLO_ORG");
  D->Open();
  EXPECT_EQ(D->MoveBy(5), 5);
  EXPECT_EQ(D->RowNum(), 6);
  EXPECT_EQ(testsupport::MessageOf([&] { D->Prior(); }), u"DA_CURSOR is unidirectional");
  EXPECT_EQ(D->MoveBy(10), 6);  // six rows were left
  EXPECT_TRUE(D->Eof());
  EXPECT_FALSE(D->GetCursorIsOpen());
  EXPECT_EQ(testsupport::MessageOf([&] { D->Next(); }), u"At end of Dataset");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Last(); }), u"At end of dataset");
  D->First();
  EXPECT_EQ(ReadAll(D), (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  D->Close();
  D->SetAutoFetchFirst(false);
  D->Open();
  EXPECT_TRUE(D->Bof());
  EXPECT_EQ(testsupport::MessageOf([&] { D->Prior(); }), u"At beginning of Dataset");
  EXPECT_EQ(testsupport::MessageOf([&] { D->SetRowNum(3); }), u"RowNum is not implemented yet");
  EXPECT_EQ(testsupport::MessageOf([&] { D->SetBookmark("x"); }), u"Not implemented");
  // MoveBy(0) goes through the scroll guard but moves nothing.
  int Before = 0, After = 0;
  D->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
  D->SetAfterScroll([&](TDA_Dataset*) { ++After; });
  EXPECT_EQ(D->MoveBy(0), 0);
  EXPECT_EQ(Before, 1);
  EXPECT_EQ(After, 0);
  // Max rows: the eleventh fetch is the end; the cursor is closed.
  D->Close();
  D->SetMaxRows(10);
  D->Open();
  EXPECT_EQ(D->MoveBy(20), 10);  // AutoFetchFirst is off: all ten come from the move
  EXPECT_EQ(D->RowNum(), 10);
  EXPECT_TRUE(D->Eof());
  EXPECT_FALSE(D->GetCursorIsOpen());
  EXPECT_EQ(Tr->OpenCursors(), 0);
}

TEST_F(DatasetDbTest, TheDatasetEventsWithARecordingHandler) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS WHERE CISLO_ORG <= 2 ORDER BY 1");
  std::vector<std::string> Log;
  auto Rec = [&](const char* Name) { return [&Log, Name](TDA_Dataset*) { Log.push_back(Name); }; };
  D->SetBeforeOpen(Rec("BeforeOpen"));
  D->SetAfterOpen(Rec("AfterOpen"));
  D->SetBeforeClose(Rec("BeforeClose"));
  D->SetAfterClose(Rec("AfterClose"));
  D->SetBeforeSearch(Rec("BeforeSearch"));
  D->SetAfterSearch(Rec("AfterSearch"));
  D->SetBeforeEdit(Rec("BeforeEdit"));
  D->SetAfterEdit(Rec("AfterEdit"));
  D->SetBeforeInsert(Rec("BeforeInsert"));
  D->SetAfterInsert(Rec("AfterInsert"));
  D->SetBeforeDelete(Rec("BeforeDelete"));
  D->SetAfterDelete(Rec("AfterDelete"));
  D->SetBeforePost(Rec("BeforePost"));
  D->SetAfterPost(Rec("AfterPost"));
  D->SetAfterPosted(Rec("AfterPosted"));
  D->SetBeforeCancel(Rec("BeforeCancel"));
  D->SetAfterCancel(Rec("AfterCancel"));
  D->SetBeforeScroll(Rec("BeforeScroll"));
  D->SetAfterScroll(Rec("AfterScroll"));
  D->SetOnNewRecord(Rec("OnNewRecord"));
  D->SetOnOrderingChanged(Rec("OnOrderingChanged"));
  D->SetAfterFetchRow(Rec("AfterFetchRow"));
  D->SetAfterFetchEof([&](TDA_Dataset*, bool Killed) {
    Log.push_back(Killed ? "AfterFetchEof(killed)" : "AfterFetchEof");
  });
  D->SetOnGetCanScroll([&](TDA_Dataset*, bool&) { Log.push_back("OnGetCanScroll"); });
  D->Open();
  EXPECT_EQ(
      Log, (std::vector<std::string>{"OnOrderingChanged", "BeforeOpen", "AfterOpen", "BeforeScroll",
                                     "OnGetCanScroll", "AfterFetchRow", "AfterScroll"}));
  Log.clear();
  D->Next();
  D->Next();
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeScroll", "OnGetCanScroll", "AfterFetchRow",
                                           "AfterScroll", "BeforeScroll", "OnGetCanScroll",
                                           "AfterFetchEof"}));
  Log.clear();
  D->RefreshAll();  // a refresh shows no open and no close
  for (const auto& E : Log) {
    EXPECT_NE(E, "BeforeOpen");
    EXPECT_NE(E, "AfterClose");
  }
  Log.clear();
  D->Close();
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeClose", "AfterClose"}));
  Log.clear();
  // The dispatchers of editing and searching fire their own event, and none while loading.
  D->DoBeforeSearch();
  D->DoAfterSearch();
  D->DoBeforeEdit();
  D->DoAfterEdit();
  D->DoBeforeInsert();
  D->DoAfterInsert();
  D->DoBeforeDelete();
  D->DoAfterDelete();
  D->DoBeforePost();
  D->DoAfterPost();
  D->DoAfterPosted();
  D->DoBeforeCancel();
  D->DoAfterCancel();
  D->DoNewRecord();
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeSearch", "AfterSearch", "BeforeEdit", "AfterEdit",
                                           "BeforeInsert", "AfterInsert", "BeforeDelete",
                                           "AfterDelete", "BeforePost", "AfterPost", "AfterPosted",
                                           "BeforeCancel", "AfterCancel", "OnNewRecord"}));
  Log.clear();
  D->BeginLoading();
  D->DoBeforeEdit();
  D->DoNewRecord();  // skips only an unassigned event
  D->EndLoading();
  EXPECT_EQ(Log, (std::vector<std::string>{"OnNewRecord"}));
}

TEST_F(DatasetDbTest, FetchProgressIsThrottledAcrossTheTickCounterWrap) {
  TTestDataset* D = NewDataset(u"SELECT ID FROM BIG ORDER BY ID");
  // 100 ms a row, starting just before the 32-bit counter wraps.
  TManualClock Clock(0xFFFFFFFFu - 1500u);
  D->SetAfterFetchRow([&](TDA_Dataset*) { Clock.Advance(100); });
  std::vector<std::pair<TDA_CallbackStatus, Integer>> Calls;
  D->SetOnCallback(
      [&](TDA_Dataset*, TDA_CallbackStatus S, bool&, Integer Row) { Calls.emplace_back(S, Row); });
  D->SetAutoFetchFirst(false);
  D->Open();
  D->FetchAll();
  EXPECT_TRUE(D->Eof());
  // Nothing during the first three seconds, then every fifth row (500 ms apart >= 250 ms).
  std::vector<std::pair<TDA_CallbackStatus, Integer>> Expected{{csInit, 0}};
  for (Integer Row = 30; Row <= BigRows; Row += 5) Expected.emplace_back(csRefresh, Row);
  Expected.emplace_back(csFinal, BigRows);
  EXPECT_EQ(Calls, Expected);
  // The application had its messages processed every fifth row, and at the end of data.
  EXPECT_EQ(Handler->Pumps, BigRows / 5 + 1);

  // CallbackInc 0: the beginning and the end only, messages after every row.
  Calls.clear();
  Handler->Pumps = 0;
  D->Close();
  D->SetCallbackInc(0);
  D->Open();
  D->FetchAll();
  EXPECT_EQ(Calls,
            (std::vector<std::pair<TDA_CallbackStatus, Integer>>{{csInit, 0}, {csFinal, BigRows}}));
  EXPECT_EQ(Handler->Pumps, BigRows + 1);

  // CallbackInc -1: no callbacks and no message processing at all.
  Calls.clear();
  Handler->Pumps = 0;
  D->Close();
  D->SetCallbackInc(-1);
  D->Open();
  D->FetchAll();
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Handler->Pumps, 0);
}

TEST_F(DatasetDbTest, AnAbortFromTheCallbackStopsTheFetchAndKeepsTheCursor) {
  TTestDataset* D = NewDataset(u"SELECT ID FROM BIG ORDER BY ID");
  TManualClock Clock(0xFFFFFFFFu - 10u);
  D->SetAfterFetchRow([&](TDA_Dataset*) { Clock.Advance(100); });
  std::vector<TDA_CallbackStatus> Calls;
  D->SetOnCallback([&](TDA_Dataset*, TDA_CallbackStatus S, bool& Abort, Integer) {
    Calls.push_back(S);
    if (S == csRefresh) Abort = true;
  });
  D->SetAutoFetchFirst(false);
  D->Open();
  D->FetchAll();
  EXPECT_EQ(Calls, (std::vector<TDA_CallbackStatus>{csInit, csRefresh, csFinal}));
  EXPECT_EQ(D->RowNum(), 30);
  EXPECT_TRUE(D->GetCursorIsOpen());
  EXPECT_FALSE(D->Eof());
  EXPECT_FALSE(D->FetchingAborted());  // cleared when the fetch period ended
  D->Next();
  EXPECT_EQ(D->RowNum(), 31);
}

TEST_F(DatasetDbTest, MaxTicksEndsTheFetchAcrossTheWrap) {
  TTestDataset* D = NewDataset(u"SELECT ID FROM BIG ORDER BY ID");
  TManualClock Clock(0xFFFFFFFFu - 250u);
  D->SetAfterFetchRow([&](TDA_Dataset*) { Clock.Advance(100); });
  D->SetMaxTicks(1000);
  D->SetAutoFetchFirst(false);
  D->Open();
  D->FetchAll();
  EXPECT_TRUE(D->Eof());
  EXPECT_EQ(D->RowNum(), 10);
  EXPECT_FALSE(D->GetCursorIsOpen());
}

// The time budget counts from the fetching of the cursor at hand: a cursor closed before its end
// (or whose fetch was stopped) leaves no start behind for the next open to measure from.
TEST_F(DatasetDbTest, TheTimeBudgetStartsAgainWithEveryOpen) {
  // The plain cursor, and the buffered query over the same rows.
  for (const bool Buffered : {false, true}) {
    SCOPED_TRACE(Buffered ? "query" : "dataset");
    TDA_Dataset* D = nullptr;
    if (Buffered) {
      auto* Q = new TDA_Query(Session);
      Q->SetConnection(Db);
      Q->SetTransaction(Tr);
      Q->SetSQLText(u"SELECT ID FROM BIG ORDER BY ID");
      D = Q;
    } else {
      D = NewDataset(u"SELECT ID FROM BIG ORDER BY ID");
    }
    TManualClock Clock(5000);
    D->SetAfterFetchRow([&](TDA_Dataset*) { Clock.Advance(100); });
    D->SetMaxTicks(1000);
    D->Open();
    D->Next();
    D->Next();
    EXPECT_EQ(D->RowNum(), 3);
    D->Close();
    Clock.Advance(5000);
    D->Open();
    EXPECT_FALSE(D->Eof());
    // The budget holds for the new cursor, from its open: ten rows of 100 ms each.
    EXPECT_EQ(ReadAll(D), (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(D->GetCursorIsOpen());
    delete D;
  }
}

TEST_F(DatasetDbTest, ADeadlockDuringAFetchClosesTheCursorAndIsRaised) {
  for (const bool Suppress : {false, true}) {
    SCOPED_TRACE(Suppress ? "suppressed" : "raised");
    TTestDataset* D = NewDataset(u"SELECT ID FROM BIG ORDER BY ID");
    D->Prepare();  // the schema cache's reads before a first prepare are not counted
    int Fetches = 0;
    monitor_dsql_fetch = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_stmt_handle* H,
                             unsigned short Dialect, const XSQLDA* Da) -> ISC_STATUS {
      if (++Fetches == 4) {
        St[0] = isc_arg_gds;
        St[1] = DA_isc_deadlock;
        St[2] = isc_arg_end;
        return DA_isc_deadlock;
      }
      return L->isc_dsql_fetch(St, H, Dialect, Da);
    };
    Session->SetOnError([&](TObject*, ISC_STATUS, TStrings*, TStrings*, Integer, TStrings*,
                            TStrings*, bool& Raise) {
      if (Suppress) Raise = false;
    });
    D->Open();
    D->Next();
    D->Next();
    EXPECT_EQ(D->RowNum(), 3);
    try {
      D->Next();
      ADD_FAILURE() << "the deadlock was not raised";
    } catch (EDA_ISCError& E) {
      EXPECT_FALSE(Suppress);
      EXPECT_EQ(E.ErrCode(), DA_isc_deadlock);
    } catch (EDA_DatasetError& E) {
      EXPECT_TRUE(Suppress);
      EXPECT_EQ(E.Message(), u"Fetch ended by a deadlock; the result is incomplete");
    }
    EXPECT_FALSE(D->GetCursorIsOpen());
    EXPECT_TRUE(D->Eof());
    EXPECT_EQ(Tr->OpenCursors(), 0);
    monitor_dsql_fetch = nullptr;
    Session->SetOnError(nullptr);
    delete D;
  }
}

TEST_F(DatasetDbTest, DisabledControlsHoldNotificationsBackAndReplayThemOnce) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY 1");
  D->Scrollable = true;
  TRecordingSource Src;
  Src.SetDataset(D);
  auto* Link = new TRecordingLink(Session);
  Link->SetStatement(D);
  int AfterScroll = 0;
  D->SetAfterScroll([&](TDA_Dataset*) { ++AfterScroll; });
  D->Prepare();
  EXPECT_EQ(testsupport::MessageOf([&] { D->EnableControls(); }),
            u"Controls were not disabled first");
  D->SetAllowTooManyEnableControls(true);
  D->EnableControls();
  EXPECT_EQ(D->ControlsDisabledLevel(), 0);
  D->SetAllowTooManyEnableControls(false);

  Src.StateChanges = 0;
  Link->Events.clear();
  D->DisableControls();
  D->DisableControls();
  D->SysStateChanged();
  D->SysStateChanged();
  D->ProcessLinkEvent(setFieldsDataChange, 0);
  D->ProcessLinkEvent(setFieldsDataChange, 0);
  D->SysAfterScroll();
  D->SysAfterScroll();
  EXPECT_EQ(Src.StateChanges, 0);
  EXPECT_EQ(Link->Count(setFieldsDataChange), 0);
  EXPECT_EQ(AfterScroll, 0);
  D->EnableControls();  // still disabled once
  EXPECT_EQ(Src.StateChanges, 0);
  EXPECT_EQ(AfterScroll, 0);
  D->EnableControls();
  EXPECT_EQ(Src.StateChanges, 1);
  EXPECT_EQ(Link->Count(setFieldsDataChange), 1);
  EXPECT_EQ(AfterScroll, 1);

  // A unidirectional dataset delivers at once.
  D->Scrollable = false;
  Src.StateChanges = 0;
  Link->Events.clear();
  D->DisableControls();
  D->SysStateChanged();
  D->ProcessLinkEvent(setFieldsDataChange, 0);
  EXPECT_EQ(Src.StateChanges, 1);
  EXPECT_EQ(Link->Count(setFieldsDataChange), 1);
  D->EnableControls();
  EXPECT_EQ(Src.StateChanges, 1);
  Src.SetDataset(nullptr);
}

TEST_F(DatasetDbTest, DroppedErrorsReachTheApplicationHandler) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY 1");
  TRecordingSource Src;
  Src.SetDataset(D);
  Src.Fail = true;
  // A failing state change leaves the new state set and is reported, not raised.
  D->Prepare();
  EXPECT_EQ(D->State(), dssPrepared);
  ASSERT_EQ(Handler->Reported.size(), 1u);
  EXPECT_EQ(Handler->Reported[0], u"data source failed");
  Src.Fail = false;
  Src.SetDataset(nullptr);
  // A failed open after loading is reported and loading completes.
  TTestDataset* Bad = NewDataset(u"SELECT NOSUCH FROM PKS");
  Bad->BeginLoading();
  Bad->SetActive(true);
  EXPECT_FALSE(Bad->Active());
  Bad->EndLoading();
  EXPECT_FALSE(Bad->Active());
  EXPECT_EQ(Handler->Reported.size(), 2u);
  // The deferred open of a good dataset happens when loading ends.
  TTestDataset* Good = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY 1");
  Good->BeginLoading();
  Good->SetActive(true);
  EXPECT_FALSE(Good->Active());
  Good->EndLoading();
  EXPECT_TRUE(Good->Active());
  EXPECT_EQ(Good->RowNum(), 1);
}

TEST_F(DatasetDbTest, CursorNamesComeFromACounterWithin31Characters) {
  TTestDataset* A = NewDataset(u"SELECT CISLO_ORG FROM PKS");
  TTestDataset* B = NewDataset(u"SELECT CISLO_ORG FROM PKS");
  A->Open();
  B->Open();
  for (TTestDataset* D : {A, B}) {
    const String N = D->CursorName();
    ASSERT_GE(N.size(), 2u);
    EXPECT_LE(N.size(), 31u);
    EXPECT_EQ(N[0], u'C');
    for (std::size_t i = 1; i < N.size(); ++i) EXPECT_TRUE(N[i] >= u'0' && N[i] <= u'9');
    EXPECT_EQ(D->Fields()->CursorName(), N);
  }
  EXPECT_NE(A->CursorName(), B->CursorName());
}

TEST_F(DatasetDbTest, RecordCountsAre64BitAndRefreshKeepsTheRowNumber) {
  static_assert(std::is_same_v<decltype(std::declval<TDA_Dataset&>().RecordCount()), Int64>);
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS WHERE CISLO_ORG > :MIN ORDER BY 1");
  D->ParamByName(u"MIN")->SetAsInteger(2);
  D->Open();
  EXPECT_EQ(D->RecordCount(), 10);
  D->MoveBy(6);
  EXPECT_EQ(D->RowNum(), 7);
  D->SetRefreshAction(raKeepRowNum);
  EXPECT_TRUE(D->RefreshAll());
  EXPECT_EQ(D->RowNum(), 7);
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 9);
  // A parameter change of an open dataset reopens it once, from the start.
  D->SetRefreshAction(raOpen);
  D->SetRefreshOnParamChange(true);
  int Opens = 0;
  D->SetBeforeExecute([&](TObject*) { ++Opens; });
  D->ParamByName(u"MIN")->SetAsInteger(5);
  EXPECT_EQ(Opens, 1);
  EXPECT_TRUE(D->Active());
  EXPECT_EQ(D->RowNum(), 1);
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 6);
  EXPECT_EQ(D->RecordCount(), 7);
}

TEST_F(DatasetDbTest, TheRowSourceStepPacksEachNextRowIntoTheRecordGiven) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS WHERE CISLO_ORG > :MIN ORDER BY 1");
  D->ParamByName(u"MIN")->SetAsInteger(8);
  D->Open();
  ASSERT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 9);  // the open fetched the first row
  IDA_RowSource* Source = D;
  TDA_NodeArena Arena(0);
  std::vector<TDA_Node*> Records;
  for (TDA_Node* N = Arena.AllocNode(); Source->FetchNextRowInto(N); N = Arena.AllocNode())
    Records.push_back(N);
  // The rows after the first, each in its own record; the step answers false at the end.
  ASSERT_EQ(Records.size(), 3u);
  TDA_Row* Row = D->Fields();
  for (std::size_t i = 0; i < Records.size(); ++i) {
    Row->SetRowNode(Records[i]);
    Row->LoadFromNode(false, false);
    EXPECT_EQ(Row->Columns(0)->GetAsInteger(), static_cast<Integer>(10 + i));
  }
  Row->SetRowNode(nullptr);
}

TEST_F(DatasetDbTest, TheTransactionClosesItsDatasetsAndSeesTheirCursors) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY 1");
  D->Open();
  IDA_TransactionDataset* I = D;
  EXPECT_TRUE(I->GetCursorIsOpen(Tr));
  EXPECT_TRUE(I->GetCursorIsOpen(nullptr));
  EXPECT_EQ(Tr->OpenCursors(), 1);
  Tr->Commit();
  EXPECT_FALSE(D->Active());
  EXPECT_FALSE(I->GetCursorIsOpen(nullptr));
  EXPECT_EQ(Tr->OpenCursors(), 0);
  // Killing the cursor keeps the dataset open at its end.
  D->Open();
  int Killed = 0;
  D->SetAfterFetchEof([&](TDA_Dataset*, bool K) { Killed += K; });
  D->KillCursor();
  EXPECT_TRUE(D->Active());
  EXPECT_TRUE(D->Eof());
  EXPECT_TRUE(I->GetCursorWasKilled(Tr));
  EXPECT_EQ(Killed, 1);
  EXPECT_EQ(Tr->OpenCursors(), 0);
  D->Close();
}

TEST_F(DatasetDbTest, ASingletonWithoutARowLeavesTheDatasetPrepared) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS WHERE CISLO_ORG = :ID");
  D->SetTreatSingletonEmptySetAsEof(true);
  int Eofs = 0;
  D->SetAfterFetchEof([&](TDA_Dataset*, bool) { ++Eofs; });
  D->ParamByName(u"ID")->SetAsInteger(3);
  EXPECT_TRUE(D->FetchSingle());
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 3);
  D->ParamByName(u"ID")->SetAsInteger(99);
  EXPECT_FALSE(D->FetchSingle());
  EXPECT_EQ(D->State(), dssPrepared);
  EXPECT_EQ(Eofs, 1);
}

TEST_F(DatasetDbTest, TheDirectClientFetchStopsAtMaxRowsWithoutAskingTheServer) {
  TTestDataset* D = NewDataset(u"SELECT ID FROM BIG ORDER BY ID");
  D->Prepare();  // the schema cache's reads before a first prepare are not counted
  int ServerFetches = 0;
  monitor_dsql_fetch = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_stmt_handle* H,
                           unsigned short Dialect, const XSQLDA* Da) -> ISC_STATUS {
    ++ServerFetches;
    return L->isc_dsql_fetch(St, H, Dialect, Da);
  };
  D->SetMaxRows(10);
  D->APIFirst();
  EXPECT_TRUE(D->Active());
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 1);
  ISC_STATUS Rc = 0;
  Integer Rows = 1;
  while ((Rc = D->APINext()) == 0) ++Rows;
  EXPECT_EQ(Rc, 100);
  EXPECT_EQ(Rows, 10);
  EXPECT_EQ(ServerFetches, 10);
  EXPECT_TRUE(D->Eof());
  EXPECT_FALSE(D->GetCursorIsOpen());
  EXPECT_EQ(Tr->OpenCursors(), 0);
  monitor_dsql_fetch = nullptr;
}

TEST_F(DatasetDbTest, TheKeyRowFollowsKeyLinksOrIsTheRowNumber) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  D->Prepare();
  ASSERT_EQ(D->CursorKeyFields()->ColumnCount(), 1);
  EXPECT_EQ(D->CursorKeyFields()->Columns(0)->FieldName(), u"KEYROWNUM");
  EXPECT_EQ(D->CursorKeyFields()->Var(0).sqltype() & ~1, SQL_LONG);
  // A new key list unprepares; the next prepare builds the key row from it.
  D->KeyLinks()->SetText(u"PKS.NAZEV\r\nCISLO_ORG");
  EXPECT_FALSE(D->Prepared());
  D->Prepare();
  ASSERT_EQ(D->CursorKeyFields()->ColumnCount(), 2);
  EXPECT_EQ(D->CursorKeyFields()->Columns(0)->FieldName(), u"NAZEV");
  EXPECT_EQ(D->CursorKeyFields()->Columns(1)->FieldName(), u"CISLO_ORG");
  EXPECT_EQ(D->FindKeyField(u"CISLO_ORG"), D->CursorKeyFields()->Columns(1));
  D->KeyLinks()->SetText(u"NOPE");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Prepare(); }), u"Invalid KeyLinks entry: NOPE");
  EXPECT_FALSE(D->Prepared());
  EXPECT_EQ(D->CursorKeyFields()->ColumnCount(), 0);
}

TEST_F(DatasetDbTest, ChoosingAnotherOrderReopensInThatOrder) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS");
  D->OrderingItems()->SetText(u"By number=CISLO_ORG;CISLO_ORG DESC\r\nBy name=NAZEV");
  D->SetOrderingItemNo(1);
  int Changed = 0;
  D->SetOnOrderingChanged([&](TDA_Dataset*) { ++Changed; });
  D->Open();
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 1);
  EXPECT_NE(D->ServerSQL().find(u"ORDER BY CISLO_ORG ASC"), String::npos);
  Changed = 0;
  D->SetOrderingItemNo(-1);
  EXPECT_TRUE(D->Active());
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 12);
  EXPECT_NE(D->ServerSQL().find(u"ORDER BY CISLO_ORG DESC"), String::npos);
  EXPECT_GE(Changed, 1);
  // An order without a descending form (no ';') has no ORDER BY for its negative number.
  struct {
    Integer Item;
    String Order, Sent;  // what the item gives, the clause sent to the server
  } Orders[] = {{1, u"ORDER BY CISLO_ORG", u"ORDER BY CISLO_ORG ASC"},
                {-1, u"ORDER BY CISLO_ORG DESC", u"ORDER BY CISLO_ORG DESC"},
                {2, u"ORDER BY NAZEV", u"ORDER BY NAZEV ASC"},
                {-2, u"", u""}};
  for (const auto& O : Orders) {
    SCOPED_TRACE(O.Item);
    String T = u"?";
    D->GetOrderingSQL(O.Item, T);
    EXPECT_EQ(T, O.Order);
    D->SetOrderingItemNo(O.Item);
    EXPECT_TRUE(D->Active());
    if (O.Sent.empty())
      EXPECT_EQ(D->ServerSQL().find(u"ORDER BY"), String::npos) << testsupport::U8(D->ServerSQL());
    else
      EXPECT_NE(D->ServerSQL().find(O.Sent), String::npos) << testsupport::U8(D->ServerSQL());
  }
  EXPECT_EQ(Trim(D->SQL()->Text()), u"SELECT CISLO_ORG FROM PKS");
}

// A unidirectional dataset takes a new row without being open: its browse check posts the row
// instead of refusing it as inactive. A row begun from search mode and cancelled leaves the
// dataset searching again; one begun from a resting dataset leaves it resting.
TEST_F(DatasetDbTest, ANewRowOfAClosedCursorIsPostedByTheBrowseCheck) {
  for (const bool FromSearch : {false, true}) {
    SCOPED_TRACE(FromSearch ? "from search mode" : "from a prepared cursor");
    TTestDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM PKS");
    D->GetInsertSQL()->SetText(u"INSERT INTO PKS (CISLO_ORG, NAZEV) VALUES (:CISLO_ORG, :NAZEV)");
    D->Prepare();
    if (FromSearch) D->Search();
    D->Insert();
    ASSERT_EQ(D->State(), dssInsert);
    D->Cancel();
    EXPECT_EQ(D->State(), FromSearch ? dssSearch : dssPrepared);
    D->Insert();
    D->FieldByName(u"CISLO_ORG")->SetAsInteger(900);
    D->FieldByName(u"NAZEV")->SetAsString(u"new");
    EXPECT_EQ(testsupport::MessageOf([&] { D->CheckBrowseMode(); }), u"(no exception)");
    EXPECT_FALSE(D->GetNeedToPost());
    TTestDataset* C = NewDataset(u"SELECT NAZEV FROM PKS WHERE CISLO_ORG = 900");
    C->Open();
    EXPECT_EQ(C->Fields()->Columns(0)->GetAsString(), u"new");
    delete C;
    delete D;
    Tr->Rollback();
  }
}

// Open on an open dataset does nothing while its text holds; once the text changed (a WHERE
// written through its section, which only invalidates the text) the open prepares it again,
// closing the old result, and opens the new one. Open events come once per real open.
TEST_F(DatasetDbTest, OpenOnAnOpenDatasetReopensOnlyWhenItsTextChanged) {
  for (const bool Scrollable : {false, true}) {
    SCOPED_TRACE(Scrollable ? "scrollable" : "unidirectional");
    TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY CISLO_ORG");
    D->Scrollable = Scrollable;
    int Opens = 0, Closes = 0;
    D->SetAfterOpen([&](TDA_Dataset*) { ++Opens; });
    D->SetAfterClose([&](TDA_Dataset*) { ++Closes; });
    D->Open();
    D->Next();
    D->Open();
    EXPECT_EQ(Opens, 1);
    EXPECT_EQ(Closes, 0);
    EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 2);
    D->GetSQLSection(ssWhere)->SetText(u"WHERE CISLO_ORG > 10");
    EXPECT_TRUE(D->Prepared());
    D->Open();
    EXPECT_TRUE(D->Active());
    EXPECT_EQ(Opens, 2);
    EXPECT_EQ(Closes, 1);
    EXPECT_EQ(ReadAll(D), (std::vector<Integer>{11, 12}));
    delete D;
  }
}

// A table without a key gives a cursor that defines its key links itself the row's DB_KEY: the
// select list takes the relation's DB_KEY column, "*" qualified by the relation (the server
// takes no other column beside a bare "*"), FIRST and SKIP kept where they stand.
TEST_F(DatasetDbTest, ACursorKeyedByTheDbKeySelectsItBesideItsColumns) {
  const struct {
    const char16_t* Sql;
    const char16_t* Select;  // the select list sent
    std::vector<Integer> Rows;
  } Cases[] = {
      {u"SELECT * FROM PKS WHERE CISLO_ORG < 3 ORDER BY 1", u"SELECT PKS.*, PKS.RDB$DB_KEY", {1, 2}},
      {u"SELECT FIRST 2 * FROM PKS ORDER BY 1", u"SELECT FIRST 2 PKS.*, PKS.RDB$DB_KEY", {1, 2}},
      {u"SELECT FIRST 1 SKIP 2 * FROM PKS ORDER BY 1", u"SELECT FIRST 1 SKIP 2 PKS.*, PKS.RDB$DB_KEY",
       {3}},
      {u"SELECT CISLO_ORG FROM PKS WHERE CISLO_ORG = 4", u"SELECT CISLO_ORG, PKS.RDB$DB_KEY", {4}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Sql));
    TTestDataset* D = NewDataset(C.Sql);
    D->SetKeyLinksAutoDefine(true);
    EXPECT_EQ(testsupport::MessageOf([&] { D->Open(); }), u"(no exception)");
    EXPECT_NE(D->ServerSQL().find(C.Select), String::npos) << testsupport::U8(D->ServerSQL());
    EXPECT_EQ(ReadAll(D), C.Rows);
    delete D;
  }
}

TEST_F(DatasetDbTest, StateChangesKeepThePostPendingCountAndTheScrollAndLiveGuards) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY 1");
  TRecordingSource Src;
  Src.SetDataset(D);
  D->Open();
  Src.StateChanges = 0;
  D->SetState(dssBrowse);  // the same state: nothing happens
  EXPECT_EQ(Src.StateChanges, 0);
  D->SetState(dssEdit);
  EXPECT_EQ(Tr->PostPendingCount(), 1);
  D->SetState(dssInsert);  // down one, up one
  EXPECT_EQ(Tr->PostPendingCount(), 1);
  D->SetState(dssBrowse);
  EXPECT_EQ(Tr->PostPendingCount(), 0);
  EXPECT_EQ(Src.StateChanges, 3);
  EXPECT_EQ(testsupport::MessageOf([&] { D->SetRequestLive(true); }),
            u"Cannot change RequestLive while active");
  D->SetOnGetCanScroll([](TDA_Dataset*, bool& CanScroll) { CanScroll = false; });
  EXPECT_FALSE(D->CanScroll());
  EXPECT_EQ(testsupport::MessageOf([&] { D->Next(); }), u"Dataset cannot scroll");
  EXPECT_EQ(testsupport::MessageOf([&] { D->CheckCanScroll(); }), u"Dataset cannot scroll");
  Src.SetDataset(nullptr);
}

TEST_F(DatasetDbTest, ALiveDatasetMarksTheColumnsOutsideItsForUpdateList) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM PKS FOR UPDATE OF NAZEV");
  EXPECT_TRUE(D->RequestLive());
  D->Prepare();
  EXPECT_TRUE(D->FieldByName(u"CISLO_ORG")->NotInForUpdate());
  EXPECT_TRUE(D->FieldByName(u"CISLO_ORG")->ReadOnly());
  EXPECT_FALSE(D->FieldByName(u"NAZEV")->NotInForUpdate());
  // Without an OF list the server lets every column change: none is marked.
  D->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS FOR UPDATE");
  D->Prepare();
  EXPECT_FALSE(D->FieldByName(u"CISLO_ORG")->NotInForUpdate());
  EXPECT_FALSE(D->FieldByName(u"NAZEV")->NotInForUpdate());
  // A dataset that is not live leaves the marks alone.
  D->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS");
  D->SetRequestLive(false);
  D->Prepare();
  EXPECT_FALSE(D->FieldByName(u"CISLO_ORG")->NotInForUpdate());
}

TEST_F(DatasetDbTest, BookmarksAreTheKeyRowsDataAsHexText) {
  // Without key links the row number is the key: indicator, then the 32-bit number.
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  EXPECT_EQ(D->GetBookmark(), RawByteString());
  D->Open();
  EXPECT_EQ(D->GetBookmark(), "000001000000");
  D->Next();
  EXPECT_EQ(D->GetBookmark(), "000002000000");
  EXPECT_EQ(D->GetKeyFields(), D->CursorKeyFields());
  // With key links the key columns' bytes: equal keys give equal bookmarks whatever row the
  // buffers held before (a shorter VARCHAR leaves no trace of a longer one).
  TTestDataset* After = NewDataset(
      u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG IN (1, 10) ORDER BY CISLO_ORG DESC");
  TTestDataset* Direct = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM PKS WHERE CISLO_ORG = 1");
  for (TTestDataset* X : {After, Direct}) X->KeyLinks()->SetText(u"NAZEV");
  After->Open();
  const RawByteString Longer = After->GetBookmark();
  After->Next();
  ASSERT_EQ(After->FieldByName(u"NAZEV")->GetAsString(), u"org 1");
  Direct->Open();
  EXPECT_EQ(After->GetBookmark(), Direct->GetBookmark());
  EXPECT_NE(Longer, Direct->GetBookmark());
  After->Next();
  EXPECT_TRUE(After->Eof());
  EXPECT_EQ(After->GetBookmark(), RawByteString());
}

TEST_F(DatasetDbTest, UnprepareTellsItsLinksOnceAndLeavesNothingOfTheOldStatement) {
  TTestDataset* D = NewDataset(
      u"SELECT P.CISLO_ORG, B.NAZEV FROM PKS P JOIN BIG B ON B.ID = P.CISLO_ORG ORDER BY 1");
  auto* Link = new TRecordingLink(Session);
  Link->SetStatement(D);
  D->Open();
  ASSERT_EQ(D->Fields()->RelationCount(), 2);
  ASSERT_EQ(D->SQLOrderLinks().size(), 1u);
  ASSERT_FALSE(D->CursorName().empty());
  // What the handler sees: the ORDER BY items are already gone, the cursor name not yet.
  int Fired = 0;
  std::size_t OrderItemsSeen = 99;
  String CursorNameSeen;
  D->SetAfterUnprepare([&](TObject*) {
    ++Fired;
    OrderItemsSeen = D->SQLOrderLinks().size();
    CursorNameSeen = D->CursorName();
  });
  Link->Events.clear();
  D->Unprepare();
  EXPECT_EQ(Fired, 1);
  EXPECT_EQ(Link->Count(setAfterUnprepare), 1);
  EXPECT_EQ(OrderItemsSeen, 0u);
  EXPECT_FALSE(CursorNameSeen.empty());
  EXPECT_EQ(D->Fields()->RelationCount(), 0);
  EXPECT_TRUE(D->CursorName().empty());
  EXPECT_TRUE(D->Fields()->CursorName().empty());
  // A dataset never prepared has nothing to announce.
  Fired = 0;
  D->Unprepare();
  EXPECT_EQ(Fired, 0);
}

namespace {
// Reads the row again when a write starts, as entering the edit state may.
class TReloadingDataset : public TTestDataset {
public:
  using TTestDataset::TTestDataset;
  int Reloads = 0;

protected:
  void SysBeforeFieldDataChange(TDA_Row* R, TDA_Column* C) override {
    ++Reloads;
    std::memcpy(R->RowBuffer(), R->OldBuffer(), R->BufferLength());
    TTestDataset::SysBeforeFieldDataChange(R, C);
  }
};
}  // namespace

TEST_F(DatasetDbTest, TheFirstWriteIntoABrowsedRowSurvivesTheRowBeingReadAgain) {
  auto* D = new TReloadingDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY 1");
  D->Open();
  D->FieldByName(u"NAZEV")->SetAsString(u"nové jméno");
  EXPECT_EQ(D->Reloads, 1);
  EXPECT_EQ(D->FieldByName(u"NAZEV")->AsString(), u"nové jméno");
  D->FieldByName(u"CISLO_ORG")->SetAsInteger(77);
  EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->AsInteger(), 77);
  // Once the dataset needs to post, nothing is kept aside: a reload there would win.
  D->SetState(dssEdit);
  D->FieldByName(u"NAZEV")->SetAsString(u"jiné");
  EXPECT_EQ(D->FieldByName(u"NAZEV")->AsString(), u"org 1");
  D->SetState(dssBrowse);
}

TEST_F(DatasetDbTest, FocusingADatasetFocusesItsConnectionThenItsTransaction) {
  std::vector<std::string> Log;
  Db->SetOnGainFocus([&](TObject*) { Log.push_back("connection"); });
  Tr->SetOnGainFocus([&](TObject*) { Log.push_back("transaction"); });
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS");
  Session->SetFocusedDataset(D);
  EXPECT_EQ(Session->FocusedDataset(), D);
  EXPECT_EQ(Session->FocusedConnection(), Db);
  EXPECT_EQ(Session->FocusedTransaction(), Tr);
  EXPECT_EQ(Log, (std::vector<std::string>{"connection", "transaction"}));
  // The transaction for updates goes before the reading one.
  auto* Updates = new TDA_Transaction(Session);
  Updates->SetDA_Connection(Db);
  TTestDataset* E = NewDataset(u"SELECT CISLO_ORG FROM PKS");
  E->SetTransactionForUpdates(Updates);
  Session->SetFocusedDataset(E);
  EXPECT_EQ(Session->FocusedTransaction(), Updates);
  Session->SetFocusedDataset(nullptr);
  EXPECT_EQ(Session->FocusedConnection(), nullptr);
  EXPECT_EQ(Session->FocusedTransaction(), nullptr);
}

// A condition list whose brackets do not close fails the prepare with the lines it was given.
// A first prepare leaves the dataset unprepared; a prepared dataset whose text is composed again
// keeps its statement (a failed re-prepare unprepares nothing) but is not opened on it. Either
// way the next prepare with a sound list composes again and opens on it.
TEST_F(DatasetDbTest, AnUnbalancedConditionListFailsThePrepareAndOpensNothing) {
  for (const bool PreparedBefore : {false, true}) {
    SCOPED_TRACE(PreparedBefore ? "composed again" : "first prepare");
    TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY CISLO_ORG");
    if (PreparedBefore) {
      D->Open();
      ASSERT_EQ(D->State(), dssBrowse);
      D->Close();
    }
    bool Unbalanced = true;
    D->SetOnPrepareSQL([&](TObject*) {
      if (Unbalanced) D->SQLWhereMed()->Add(u"(");
      D->SQLWhereMed()->Add(u"CISLO_ORG > 10");
    });
    D->InvalidateSQL();
    EXPECT_EQ(testsupport::MessageOf([&] { D->Open(); }),
              u"Invalid syntax: extra or missing parenthesis:\r\n(\r\nCISLO_ORG > 10\r\n");
    EXPECT_FALSE(D->Active());
    EXPECT_EQ(D->Prepared(), PreparedBefore);
    EXPECT_EQ(D->State(), PreparedBefore ? dssPrepared : dssInactive);
    Unbalanced = false;
    D->Open();
    EXPECT_EQ(ReadAll(D), (std::vector<Integer>{11, 12}));
    delete D;
  }
}

// Search mode: refused while searching is prevented; entered once (a second Search sends no
// events); a cancelled search rests prepared with its criteria cleared, a posted one opens.
TEST_F(DatasetDbTest, SearchModeIsEnteredOnceAndLeftByCancelOrPost) {
  TTestDataset* D = NewDataset(u"SELECT CISLO_ORG FROM PKS ORDER BY CISLO_ORG");
  int Before = 0, After = 0;
  D->SetBeforeSearch([&](TDA_Dataset*) { ++Before; });
  D->SetAfterSearch([&](TDA_Dataset*) { ++After; });
  D->SetPreventSearching(true);
  D->Open();
  EXPECT_EQ(testsupport::MessageOf([&] { D->Search(); }), u"Searching is not allowed");
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(Before, 0);
  D->SetPreventSearching(false);
  D->Search();
  EXPECT_EQ(D->State(), dssSearch);
  EXPECT_FALSE(D->Active());
  D->Search();
  EXPECT_EQ(D->State(), dssSearch);
  EXPECT_EQ(Before, 1);
  EXPECT_EQ(After, 1);
  D->Cancel();
  EXPECT_EQ(D->State(), dssPrepared);
  EXPECT_FALSE(D->Active());
  D->Search();
  EXPECT_EQ(Before, 2);
  D->Post();
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(ReadAll(D).size(), 12u);
  delete D;
}
