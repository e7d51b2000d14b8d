// Data sources and data links on an embedded database: events reaching recording consumers
// through a data source (state, data, layout), held back and replayed to every consumer after
// EnableControls, the interface-only hold that spares non-control links, links that attach and
// detach while an event runs, assignment and its refusals, the answers of a link without data
// source, state colours, focus, and the key source's edit request before a scroll.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

std::string Script() {
  std::string S = "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL, NAZEV VARCHAR(40));";
  for (int i = 1; i <= 5; ++i)
    S += "INSERT INTO PKS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
  return S;
}

// A dataset that can be made scrollable (so that it holds notifications back), put into a
// state directly, and given a key data link or a master data source.
class TLinkedDataset : public TDA_Dataset {
public:
  using TDA_Dataset::TDA_Dataset;
  bool Scrollable = false;
  TDA_DataLink* KeyLink = nullptr;
  TDA_DataSource* Master = nullptr;
  bool GetUnidirectional() override { return !Scrollable; }
  TDA_DataSource* GetMasterDataSource() const override { return Master; }
  TDA_DataLink* GetKeyDataLink() const override { return KeyLink; }
  using TDA_Dataset::SetState;
  using TDA_Dataset::SysStateChanged;
};

// A consumer that writes what it is told into a shared log: "<name>:<what>".
class TRecordingLink : public TDA_DataLink {
public:
  TRecordingLink(TComponent* AOwner, std::vector<std::string>* ALog, std::string AName)
      : TDA_DataLink(AOwner), Log(ALog), Name(std::move(AName)) {
    SetOnStateChanged([this](TDA_DataLink*, TDA_DataSource*) { Note("state"); });
    SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column* C) {
      Note(C ? "data " + StringToUtf8(C->FieldName()) : "data");
      if (OnData) OnData();
    });
    SetOnLayoutChanged([this](TDA_DataLink*, TDA_DataSource*) { Note("layout"); });
    SetBeforeAssignment([this](TDA_DataLink*, TDA_DataSource*) { Note("before"); });
    SetAfterAssignment([this](TDA_DataLink*, TDA_DataSource*) { Note("after"); });
  }
  // The base destructor detaches with its events: this part is gone by then.
  ~TRecordingLink() override {
    SetOnStateChanged(nullptr);
    SetOnDataChange(nullptr);
    SetOnLayoutChanged(nullptr);
    SetBeforeAssignment(nullptr);
    SetAfterAssignment(nullptr);
  }
  void Note(const std::string& What) { Log->push_back(Name + ":" + What); }
  // Modify answers what the test says (the key source's edit request).
  bool ModifyAnswer = true;
  int ModifyCalls = 0;
  bool Modify() override {
    ++ModifyCalls;
    return ModifyAnswer;
  }
  std::function<void()> OnData;
  std::vector<std::string>* Log;
  std::string Name;
};

class DataSourceDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    EmbeddedSessionTest::TearDown();
  }
  TLinkedDataset* NewDataset(bool Scrollable = true) {
    auto* D = new TLinkedDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY 1");
    D->Scrollable = Scrollable;
    return D;
  }
  TDA_DataSource* NewSource(TDA_Dataset* D) {
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    return S;
  }
  TRecordingLink* NewLink(TDA_DataSource* S, const std::string& Name) {
    auto* L = new TRecordingLink(Session, &Log, Name);
    L->SetDataSource(S);
    return L;
  }
  int Count(const std::string& Entry) const {
    int N = 0;
    for (const auto& E : Log) N += E == Entry;
    return N;
  }
  std::vector<std::string> Log;
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

TEST_F(DataSourceDbTest, EventsReachEveryConsumerThroughTheDataSource) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  int SourceData = 0, SourceState = 0;
  S->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset* Ds, TDA_Column*) {
    EXPECT_EQ(Ds, D);
    ++SourceData;
  });
  S->SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) { ++SourceState; });
  NewLink(S, "a");
  NewLink(S, "b");
  EXPECT_EQ(Log, (std::vector<std::string>{"a:before", "a:after", "b:before", "b:after"}));
  EXPECT_EQ(S->DataLinkCount(), 2);
  EXPECT_EQ(D->GetDataSourceCount(), 1);
  EXPECT_EQ(D->GetDataSources(0), S);

  Log.clear();
  D->Open();
  EXPECT_GE(Count("a:state"), 1);
  EXPECT_GE(Count("b:data"), 1);
  EXPECT_GE(SourceState, 1);
  Log.clear();
  SourceData = 0;
  D->Next();
  EXPECT_EQ(Count("a:data"), 1);
  EXPECT_EQ(Count("b:data"), 1);
  EXPECT_EQ(SourceData, 1);
  // A value set in one column names that column.
  Log.clear();
  D->FieldByName(u"NAZEV")->SetAsString(u"x");
  EXPECT_EQ(Count("a:data NAZEV"), 1);
  Log.clear();
  D->ProcessLinkEvent(setLayoutChanged, 0);
  EXPECT_EQ(Log, (std::vector<std::string>{"a:layout", "b:layout"}));
}

TEST_F(DataSourceDbTest, EnableControlsReplaysHeldBackChangesToEveryConsumerOnce) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  int SourceData = 0;
  S->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) { ++SourceData; });
  NewLink(S, "a");
  NewLink(S, "b");
  D->Open();

  // A data change alone.
  Log.clear();
  SourceData = 0;
  S->DisableControls();
  S->DisableControls();
  D->Next();
  D->Next();
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(SourceData, 0);
  S->EnableControls();  // still held once
  EXPECT_TRUE(Log.empty());
  S->EnableControls();
  EXPECT_EQ(Log, (std::vector<std::string>{"a:data", "b:data"}));
  EXPECT_EQ(SourceData, 1);

  // A state change brings the row along.
  Log.clear();
  S->DisableControls();
  D->SysStateChanged();
  S->EnableControls();
  EXPECT_EQ(Log, (std::vector<std::string>{"a:state", "b:state", "a:data", "b:data"}));

  // Nothing held back, nothing replayed.
  Log.clear();
  S->DisableControls();
  S->EnableControls();
  EXPECT_TRUE(Log.empty());

  // An extra enable is refused and leaves the level where it was, so the next disable still
  // holds events back.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(testsupport::MessageOf([&] { S->EnableControls(); }),
              u"Controls were not disabled first");
    EXPECT_EQ(testsupport::MessageOf([&] { S->EnableInterface(); }),
              u"Controls were not disabled first");
    EXPECT_EQ(S->ControlsDisabledLevel(), 0);
    EXPECT_EQ(S->InterfaceDisabledLevel(), 0);
  }
  Log.clear();
  S->DisableControls();
  D->Next();
  EXPECT_TRUE(Log.empty());
  S->EnableControls();
  EXPECT_EQ(Count("a:data"), 1);

  // Enabled is the same hold, switched.
  Log.clear();
  S->SetEnabled(false);
  S->SetEnabled(false);
  D->Next();
  EXPECT_TRUE(Log.empty());
  S->SetEnabled(true);
  EXPECT_EQ(Log, (std::vector<std::string>{"a:data", "b:data"}));
  EXPECT_EQ(S->ControlsDisabledLevel(), 0);
}

// A link that notes every event it is handed, before handling it as any link does.
class TEventLog : public TDA_DataLink {
public:
  using TDA_DataLink::TDA_DataLink;
  void ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info) override {
    Seen.push_back(Event);
    TDA_DataLink::ProcessStatementEvent(Event, Info);
  }
  std::vector<TDA_StatementEventType> Seen;
};

// While controls are disabled no event reaches a link, not only data changes: the opening and
// layout of the dataset, the browse-mode check and the grid's events wait too.
TEST_F(DataSourceDbTest, DisabledControlsHoldEveryEventBackFromTheLinks) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  auto* L = new TEventLog(Session);
  L->SetDataSource(S);
  D->Open();
  const TDA_StatementEventType Held[] = {
      setActiveChange,   setLayoutChanged, setCheckBrowseMode, setRowHeightChanged,
      setInvalidateRows, setShowNearest,   setSelectedChanged, setBufferStatusChanged,
      setFieldsDataChange};
  S->DisableControls();
  L->Seen.clear();
  for (TDA_StatementEventType E : Held) S->ProcessEvent(E, 0);
  EXPECT_TRUE(L->Seen.empty()) << L->Seen.size() << " passed, the first " << int(L->Seen[0]);
  D->Close();
  D->Open();
  EXPECT_TRUE(L->Seen.empty()) << L->Seen.size() << " passed";
  S->EnableControls();
  // Enabled, the same events reach the link.
  L->Seen.clear();
  for (TDA_StatementEventType E : Held) S->ProcessEvent(E, 0);
  EXPECT_EQ(L->Seen.size(), std::size(Held));
}

TEST_F(DataSourceDbTest, AHeldInterfaceSparesNonControlLinksAndAssignmentsPassAHold) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  TRecordingLink* Ctrl = NewLink(S, "ctrl");
  Ctrl->SetIsCtrlLink(true);
  NewLink(S, "key");
  D->Open();
  Log.clear();
  S->DisableInterface();
  D->Next();
  D->SysStateChanged();
  EXPECT_EQ(Log, (std::vector<std::string>{"key:data", "key:state"}));
  Log.clear();
  S->EnableInterface();
  EXPECT_EQ(Log,
            (std::vector<std::string>{"ctrl:state", "key:state", "ctrl:data", "key:data"}));

  // With the controls held, assignments and rebuilt rows still reach the links.
  Log.clear();
  S->DisableControls();
  TLinkedDataset* Other = NewDataset();
  S->SetDataset(Other);
  EXPECT_EQ(Count("ctrl:before"), 1);
  EXPECT_EQ(Count("key:after"), 1);
  EXPECT_EQ(Count("key:data"), 0);
  S->EnableControls();
  EXPECT_EQ(Count("key:data"), 1);
  EXPECT_EQ(D->GetDataSourceCount(), 0);
  EXPECT_EQ(Other->GetDataSourceCount(), 1);
}

TEST_F(DataSourceDbTest, LinksAttachedAndDetachedDuringAnEventAreHandledOnce) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  TRecordingLink* A = NewLink(S, "a");
  TRecordingLink* B = NewLink(S, "b");
  TRecordingLink* C = new TRecordingLink(Session, &Log, "c");
  D->Open();
  // a leaves and brings c in while it is told: b, behind it, is not skipped, and c hears the
  // same event.
  bool Moved = false;
  A->OnData = [&] {
    if (Moved) return;
    Moved = true;
    A->SetDataSource(nullptr);
    C->SetDataSource(S);
  };
  Log.clear();
  D->Next();
  EXPECT_EQ(Count("a:data"), 1);
  EXPECT_EQ(Count("b:data"), 1);
  EXPECT_EQ(Count("c:data"), 1);
  EXPECT_EQ(S->DataLinkCount(), 2);

  // On the state road, a link that attaches while the others are told is told too; one that
  // detached is not.
  TRecordingLink* E = new TRecordingLink(Session, &Log, "e");
  bool Swapped = false;
  B->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) {
    if (Swapped) return;
    Swapped = true;
    C->SetDataSource(nullptr);
    E->SetDataSource(S);
  });
  Log.clear();
  D->SysStateChanged();
  EXPECT_EQ(Count("c:state"), 0);
  EXPECT_EQ(Count("e:state"), 1);  // on the second pass
  EXPECT_EQ(Count("a:state"), 0);

  // Destroying a link detaches it; destroying the data source detaches every link.
  delete E;
  EXPECT_EQ(S->DataLinkCount(), 1);
  delete S;
  EXPECT_EQ(B->DataSource(), nullptr);
  EXPECT_EQ(D->GetDataSourceCount(), 0);
}

// A consumer may free its link from the link's own handler (a control that closes itself on
// an event): the link leaves its data source, the event goes on to the link behind it, and
// nothing reaches the freed link on the way back.
TEST_F(DataSourceDbTest, ALinkFreedByItsOwnHandlerLeavesTheEventToTheOthers) {
  struct TCase {
    const char* Name;
    TDA_StatementEventType Event;
    std::function<void(TDA_DataLink*, std::function<void()>)> Handle;  // sets the handler
  };
  const std::vector<TCase> Cases = {
      {"prepared changed", setPreparedChanged,
       [](TDA_DataLink* L, std::function<void()> F) {
         L->SetOnPreparedChanged([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       }},
      {"data change", setFieldsDataChange,
       [](TDA_DataLink* L, std::function<void()> F) {
         L->SetOnDataChange([F](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { F(); });
       }},
      {"update data", setFieldsUpdateData,
       [](TDA_DataLink* L, std::function<void()> F) {
         L->SetOnUpdateData([F](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { F(); });
       }},
      {"layout", setLayoutChanged,
       [](TDA_DataLink* L, std::function<void()> F) {
         L->SetOnLayoutChanged([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       }},
      {"active change", setActiveChange,
       [](TDA_DataLink* L, std::function<void()> F) {
         L->SetOnActiveChange([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       }},
      {"after assignment", setAfterAssignment,
       [](TDA_DataLink* L, std::function<void()> F) {
         L->SetAfterAssignment([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       }},
      {"before assignment", setBeforeAssignment,
       [](TDA_DataLink* L, std::function<void()> F) {
         L->SetBeforeAssignment([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       }},
  };
  TLinkedDataset* D = NewDataset(false);
  TDA_DataSource* S = NewSource(D);
  D->Open();
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    auto* Gone = new TDA_DataLink(Session);
    Gone->SetDataSource(S);
    int Behind = 0;
    auto* B = new TDA_DataLink(Session);
    B->SetDataSource(S);
    T.Handle(B, [&Behind] { ++Behind; });
    bool Freed = false;
    T.Handle(Gone, [&Freed, Gone] {
      if (std::exchange(Freed, true)) return;
      delete Gone;
    });
    D->ProcessLinkEvent(T.Event, 0);
    EXPECT_TRUE(Freed);
    EXPECT_EQ(S->DataLinkCount(), 1);
    EXPECT_EQ(Behind, 1);
    delete B;
  }
}

// A consumer may free its link from the link's OnPrepareSQL (a control closed while its
// dataset prepares): the links behind it still add their conditions to the SQL, or the dataset
// would show rows their consumers ruled out. A data source freed from its own OnPrepareSQL
// adds nothing more, and the dataset opens without its links' conditions, but with those of
// the data sources behind it.
TEST_F(DataSourceDbTest, ALinkFreedWhileTheDatasetPreparesLeavesTheOthersConditions) {
  struct TCase {
    const char* Name;
    bool FreeSource;  // S frees itself, else the first link does
    bool Behind;      // the link with a condition is on a second data source behind S
    Integer FirstRow;
    Integer Links;  // S's links afterwards
  };
  const std::vector<TCase> Cases = {
      {"the first link frees itself", false, false, 4, 1},
      {"the data source frees itself", true, false, 1, 0},
      {"the data source ahead frees itself", true, true, 4, 0},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TLinkedDataset* D = NewDataset(false);
    TDA_DataSource* S = NewSource(D);
    auto* Gone = new TDA_DataLink(Session);
    Gone->SetDataSource(S);
    TDA_DataSource* S2 = T.Behind ? NewSource(D) : nullptr;
    auto* B = new TDA_DataLink(Session);
    B->SetDataSource(T.Behind ? S2 : S);
    B->SetAdvSearchWhere(u"CISLO_ORG > 3");
    bool Freed = false;
    if (T.FreeSource) {
      S->SetOnPrepareSQL([&Freed, &S](TDA_StatementLink*, TDA_Statement*) {
        if (std::exchange(Freed, true)) return;
        TDA_DataSource* Victim = std::exchange(S, nullptr);  // nothing captured after this
        delete Victim;
      });
    } else {
      Gone->SetOnPrepareSQL([&Freed, &Gone](TDA_DataLink*, TDA_DataSource*) {
        if (std::exchange(Freed, true)) return;
        TDA_DataLink* Victim = std::exchange(Gone, nullptr);  // nothing captured after this
        delete Victim;
      });
    }
    D->Open();
    EXPECT_TRUE(Freed);
    EXPECT_EQ(S ? S->DataLinkCount() : 0, T.Links);
    EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->AsInteger(), T.FirstRow);
    delete Gone;
    delete B;
    delete S;
    delete S2;
    delete D;
  }
}

// A consumer may switch its data source to another dataset while a dataset event is told (a
// form that shows another table on a row change). The data sources behind the switched one
// still hear the event, and the links of the switched one that come after hear the dataset it
// now shows, never a column of the one it left.
TEST_F(DataSourceDbTest, ADataSourceSwitchedDuringADatasetEventLeavesThatEventBehind) {
  TLinkedDataset* D1 = NewDataset(false);
  TLinkedDataset* D2 = NewDataset(false);
  TDA_DataSource* S1 = NewSource(D1);
  TDA_DataSource* S2 = NewSource(D1);
  TRecordingLink* A = NewLink(S1, "a");
  NewLink(S1, "b");
  NewLink(S2, "c");
  D1->Open();
  D2->Open();
  std::vector<TDA_Column*> Columns;  // the columns link b is told of
  S1->DataLinks(1)->SetOnDataChange(
      [&](TDA_DataLink*, TDA_DataSource*, TDA_Column* C) { Columns.push_back(C); });
  bool Switched = false;
  A->OnData = [&] {
    if (std::exchange(Switched, true)) return;
    S1->SetDataset(D2);
  };
  Log.clear();
  D1->FieldByName(u"NAZEV")->SetAsString(u"x");
  EXPECT_TRUE(Switched);
  EXPECT_EQ(S1->Dataset(), D2);
  EXPECT_EQ(Count("c:data NAZEV"), 1);
  for (TDA_Column* C : Columns)
    EXPECT_TRUE(C == nullptr || C->Row() != D1->Fields()) << "b was told of a column of D1";
  EXPECT_EQ(D1->GetDataSourceCount(), 1);
  EXPECT_EQ(D2->GetDataSourceCount(), 1);
}

// One consumer's handler may free another consumer's link or data source, or switch several
// data sources at once, while a dataset event is told (a form closing a panel, or showing
// another table, on a row change). What is gone hears nothing more, what is still bound to the
// dataset hears the event once, and nothing is touched after it was freed.
TEST_F(DataSourceDbTest, ConsumersFreedOrSwitchedByAnotherHandlerDuringAnEvent) {
  struct TCase {
    const char* Name;
    // Run from link a's data handler (on S1); S2 is a second data source of D1, D2 another
    // dataset. Returns the entries that must appear exactly once and those that must not.
    std::function<void(TDA_DataSource*& S1, TDA_DataSource*& S2, TRecordingLink*& B,
                       TLinkedDataset* D2)>
        Act;
    std::vector<std::string> Once;
    std::vector<std::string> Never;
  };
  const std::vector<TCase> Cases = {
      {"a frees b behind it",
       [](TDA_DataSource*&, TDA_DataSource*&, TRecordingLink*& B, TLinkedDataset*) {
         delete B;
         B = nullptr;
       },
       {"a:data NAZEV", "c:data NAZEV"},
       {"b:data NAZEV"}},
      {"a frees the other data source",
       [](TDA_DataSource*&, TDA_DataSource*& S2, TRecordingLink*&, TLinkedDataset*) {
         delete S2;
         S2 = nullptr;
       },
       {"a:data NAZEV", "b:data NAZEV"},
       {"c:data NAZEV"}},
      {"a switches both data sources",
       [](TDA_DataSource*& S1, TDA_DataSource*& S2, TRecordingLink*&, TLinkedDataset* D2) {
         S1->SetDataset(D2);
         S2->SetDataset(D2);
       },
       {"a:data NAZEV"},
       {"b:data NAZEV", "c:data NAZEV"}},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TLinkedDataset* D1 = NewDataset(false);
    TLinkedDataset* D2 = NewDataset(false);
    TDA_DataSource* S1 = NewSource(D1);
    TDA_DataSource* S2 = NewSource(D1);
    TRecordingLink* A = NewLink(S1, "a");
    TRecordingLink* B = NewLink(S1, "b");
    TRecordingLink* C = NewLink(S2, "c");
    D1->Open();
    D2->Open();
    bool Done = false;
    A->OnData = [&] {
      if (std::exchange(Done, true)) return;
      T.Act(S1, S2, B, D2);
    };
    Log.clear();
    D1->FieldByName(u"NAZEV")->SetAsString(u"x");
    EXPECT_TRUE(Done);
    for (const std::string& E : T.Once) EXPECT_EQ(Count(E), 1) << E;
    for (const std::string& E : T.Never) EXPECT_EQ(Count(E), 0) << E;
    const int Bound = (S1 && S1->Dataset() == D1) + (S2 && S2->Dataset() == D1);
    EXPECT_EQ(D1->GetDataSourceCount(), Bound);
    A->OnData = nullptr;
    delete A;
    delete B;
    delete C;
    delete S1;
    delete S2;
    delete D1;
    delete D2;
  }
}

// A consumer may free the data source it is bound through from its own handler (a panel that
// closes on a row change or a state change and takes its data source with it): the data source
// is not touched after it is gone, its other links hear nothing more, and the data source
// behind it still hears the event once.
TEST_F(DataSourceDbTest, ADataSourceFreedByItsOwnLinksHandlerDuringAnEvent) {
  struct TCase {
    const char* Name;
    const char* Heard;  // what c, on the other data source, hears
    std::function<void(TRecordingLink*, std::function<void()>)> Arm;
    std::function<void(TLinkedDataset*, TDA_DataSource*)> Tell;  // the dataset, S1
  };
  const std::vector<TCase> Cases = {
      {"data change", "c:data NAZEV",
       [](TRecordingLink* A, std::function<void()> F) { A->OnData = F; },
       [](TLinkedDataset* D, TDA_DataSource*) { D->FieldByName(u"NAZEV")->SetAsString(u"x"); }},
      {"state change", "c:state",
       [](TRecordingLink* A, std::function<void()> F) {
         A->SetOnStateChanged([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       },
       [](TLinkedDataset* D, TDA_DataSource*) { D->SysStateChanged(); }},
      // S1 held the change back; its replay frees it before the data change would follow.
      {"replayed state change", "c:state",
       [](TRecordingLink* A, std::function<void()> F) {
         A->SetOnStateChanged([F](TDA_DataLink*, TDA_DataSource*) { F(); });
       },
       [](TLinkedDataset* D, TDA_DataSource* S1) {
         S1->DisableControls();
         D->SysStateChanged();
         S1->EnableControls();
       }},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TLinkedDataset* D = NewDataset(false);
    TDA_DataSource* S1 = NewSource(D);
    TDA_DataSource* S2 = NewSource(D);
    TRecordingLink* A = NewLink(S1, "a");
    TRecordingLink* B = NewLink(S1, "b");
    TRecordingLink* C = NewLink(S2, "c");
    D->Open();
    bool Freed = false;
    T.Arm(A, [&] {
      if (std::exchange(Freed, true)) return;
      delete S1;
    });
    Log.clear();
    T.Tell(D, S1);
    EXPECT_TRUE(Freed);
    EXPECT_EQ(Count(T.Heard), 1);
    EXPECT_EQ(A->DataSource(), nullptr);
    EXPECT_EQ(B->DataSource(), nullptr);
    EXPECT_EQ(D->GetDataSourceCount(), 1);
    delete A;
    delete B;
    delete C;
    delete S2;
    delete D;
  }
}

// A consumer bound to the dataset while one of its events is told (a panel that opens on a
// row change and binds a new data source) hears that event too, as a link attached to a data
// source during its event does: otherwise it shows the row as it was before the change.
TEST_F(DataSourceDbTest, ADataSourceBoundDuringADatasetEventHearsThatEvent) {
  TLinkedDataset* D = NewDataset(false);
  TDA_DataSource* S1 = NewSource(D);
  TRecordingLink* A = NewLink(S1, "a");
  D->Open();
  TDA_DataSource* S2 = new TDA_DataSource(Session);
  NewLink(S2, "late");
  bool Bound = false;
  A->OnData = [&] {
    if (std::exchange(Bound, true)) return;
    S2->SetDataset(D);
  };
  Log.clear();
  D->FieldByName(u"NAZEV")->SetAsString(u"x");
  EXPECT_TRUE(Bound);
  EXPECT_EQ(D->GetDataSourceCount(), 2);
  EXPECT_EQ(Count("late:data NAZEV"), 1);
  A->OnData = nullptr;
}

// A later consumer's handler may free or switch a data source ahead of its own in the
// dataset's list (a panel that closes another on a row change): the list moves under the walk,
// and the data sources still bound hear the event once, not again from their new place.
TEST_F(DataSourceDbTest, ADataSourceAheadLeavingDuringAnEventLetsTheOthersHearItOnce) {
  struct TCase {
    const char* Name;
    bool Free;  // free S1, else switch it to D2
  };
  const std::vector<TCase> Cases = {
      {"c frees the data source ahead", true},
      {"c switches the data source ahead", false},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TLinkedDataset* D1 = NewDataset(false);
    TLinkedDataset* D2 = NewDataset(false);
    TDA_DataSource* S1 = NewSource(D1);
    TDA_DataSource* S2 = NewSource(D1);
    TDA_DataSource* S3 = NewSource(D1);
    TRecordingLink* A = NewLink(S1, "a");
    TRecordingLink* C = NewLink(S2, "c");
    TRecordingLink* E = NewLink(S3, "e");
    D1->Open();
    D2->Open();
    bool Done = false;
    C->OnData = [&] {
      if (std::exchange(Done, true)) return;
      if (T.Free) {
        delete S1;
        S1 = nullptr;
      } else {
        S1->SetDataset(D2);
      }
    };
    Log.clear();
    D1->FieldByName(u"NAZEV")->SetAsString(u"x");
    EXPECT_TRUE(Done);
    EXPECT_EQ(Count("a:data NAZEV"), 1);
    EXPECT_EQ(Count("c:data NAZEV"), 1);
    EXPECT_EQ(Count("e:data NAZEV"), 1);
    EXPECT_EQ(D1->GetDataSourceCount(), 2);
    C->OnData = nullptr;
    delete A;
    delete C;
    delete E;
    delete S1;
    delete S2;
    delete S3;
    delete D1;
    delete D2;
  }
}

// A handler may free a consumer and make a new one of the same kind (a form that rebuilds a
// control on a row or state change); the allocator then readily hands the new one the place of
// the freed one. The new consumer hears the event like any consumer bound while it runs, and
// is not taken for the freed one because it sits at the same address. The fixture rebuilds the
// consumer in the same storage, which is what the allocator does in a release build.
TEST_F(DataSourceDbTest, AConsumerMadeInAFreedOnesPlaceDuringAnEventHearsIt) {
  enum TPlace { plLink, plSource };
  struct TCase {
    const char* Name;
    TPlace Place;      // what is rebuilt in place: the last link of S, or the data source S
    bool StateRoad;    // told through the state road, else a column's data change
    const char* Heard; // what the rebuilt consumer's link hears of the event
  };
  const std::vector<TCase> Cases = {
      {"last link, data change", plLink, false, "new:data NAZEV"},
      {"last link, state change", plLink, true, "new:state"},
      {"data source, data change", plSource, false, "new:data NAZEV"},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TLinkedDataset* D = NewDataset(false);
    alignas(TDA_DataSource) unsigned char SourcePlace[sizeof(TDA_DataSource)];
    alignas(TRecordingLink) unsigned char LinkPlace[sizeof(TRecordingLink)];
    auto* S = new (SourcePlace) TDA_DataSource(Session);
    S->SetDataset(D);
    TRecordingLink* A = NewLink(S, "a");
    auto* Old = new (LinkPlace) TRecordingLink(Session, &Log, "old");
    Old->SetDataSource(S);
    TRecordingLink* Late = nullptr;  // the rebuilt data source's link
    D->Open();
    bool Rebuilt = false;
    // Runs inside the freed consumer's own handler, whose copy of a closure goes with it: the
    // handler only calls this one, which lives on.
    const std::function<void()> Rebuild = [&] {
      if (std::exchange(Rebuilt, true)) return;
      if (T.Place == plLink) {
        std::launder(reinterpret_cast<TRecordingLink*>(LinkPlace))->~TRecordingLink();
        auto* New = new (LinkPlace) TRecordingLink(Session, &Log, "new");
        New->SetDataSource(std::launder(reinterpret_cast<TDA_DataSource*>(SourcePlace)));
      } else {
        std::launder(reinterpret_cast<TDA_DataSource*>(SourcePlace))->~TDA_DataSource();
        auto* New = new (SourcePlace) TDA_DataSource(Session);
        Late = NewLink(New, "new");
        New->SetDataset(D);
      }
    };
    const std::function<void()>* Call = &Rebuild;
    TRecordingLink* Arming = T.Place == plLink ? Old : A;
    if (T.StateRoad)
      Arming->SetOnStateChanged([Call](TDA_DataLink*, TDA_DataSource*) { (*Call)(); });
    else
      Arming->OnData = [Call] { (*Call)(); };
    Log.clear();
    if (T.StateRoad)
      D->SysStateChanged();
    else
      D->FieldByName(u"NAZEV")->SetAsString(u"x");
    EXPECT_TRUE(Rebuilt);
    EXPECT_EQ(Count(T.Heard), 1);
    auto* NowSource = std::launder(reinterpret_cast<TDA_DataSource*>(SourcePlace));
    EXPECT_EQ(NowSource->Dataset(), D);
    EXPECT_EQ(D->GetDataSourceCount(), 1);
    A->OnData = nullptr;
    delete A;
    delete Late;
    std::launder(reinterpret_cast<TRecordingLink*>(LinkPlace))->~TRecordingLink();
    NowSource->~TDA_DataSource();
    delete D;
  }
}

TEST_F(DataSourceDbTest, AssignmentRefusalsKeepTheDatasetAndAGoneDatasetIsLetGo) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  TRecordingLink* L = NewLink(S, "a");
  std::vector<std::string> Fired;
  S->SetBeforeAssignment([&](TDA_DataSource*, TDA_Dataset* Ds) {
    Fired.push_back(Ds == D ? "before D" : "before ?");
  });
  S->SetAfterAssignment([&](TDA_DataSource*, TDA_Dataset* Ds) {
    Fired.push_back(Ds ? "after ?" : "after nil");
  });
  // A plain statement is no dataset.
  auto* Sql = new TDA_DSQL(Session);
  EXPECT_EQ(testsupport::MessageOf([&] { S->SetStatement(Sql); }), u"Invalid class type");
  EXPECT_EQ(S->Dataset(), D);
  // A dataset whose master chain leads back here.
  TLinkedDataset* Detail = NewDataset();
  TLinkedDataset* Grand = NewDataset();
  TDA_DataSource* Mid = NewSource(Grand);
  Detail->Master = Mid;  // Detail's master is Grand
  Grand->Master = S;     // Grand's master is this data source
  EXPECT_EQ(testsupport::MessageOf([&] { S->SetDataset(Detail); }),
            u"Circular reference not allowed");
  EXPECT_EQ(S->Dataset(), D);
  EXPECT_EQ(D->GetDataSourceCount(), 1);
  EXPECT_TRUE(Fired.empty());
  Grand->Master = nullptr;
  // The dataset goes away: the data source lets go and its links hear it.
  Log.clear();
  delete D;
  EXPECT_EQ(S->Dataset(), nullptr);
  EXPECT_EQ(Fired, (std::vector<std::string>{"before D", "after nil"}));
  EXPECT_EQ(Count("a:after"), 1);
  EXPECT_EQ(L->State(), dssInactive);
}

// A dataset given through the statement link's own setter binds as through Dataset: the data
// source joins the dataset's data sources, so its links hear the dataset's state changes, and a
// master chain that leads back here is refused as well.
TEST_F(DataSourceDbTest, ADatasetGivenAsTheStatementBindsAsThroughDataset) {
  TLinkedDataset* D = NewDataset();
  auto* S = new TDA_DataSource(Session);
  S->SetStatement(D);
  TRecordingLink* L = NewLink(S, "a");
  EXPECT_EQ(D->GetDataSourceCount(), 1);
  Log.clear();
  D->Open();
  EXPECT_GE(Count("a:state"), 1);
  EXPECT_EQ(L->State(), D->State());
  // A dataset whose master chain leads back here.
  TLinkedDataset* Detail = NewDataset();
  TLinkedDataset* Grand = NewDataset();
  TDA_DataSource* Mid = NewSource(Grand);
  Detail->Master = Mid;
  Grand->Master = S;
  EXPECT_EQ(testsupport::MessageOf([&] { S->SetStatement(Detail); }),
            u"Circular reference not allowed");
  EXPECT_EQ(S->Dataset(), D);
  Grand->Master = nullptr;
  S->SetStatement(nullptr);
  EXPECT_EQ(D->GetDataSourceCount(), 0);
  delete L;
  delete S;
  delete Mid;
  delete Grand;
  delete Detail;
  delete D;
}

TEST_F(DataSourceDbTest, ALinkAnswersSafelyAndByStateAndColour) {
  struct TAnswers {
    TDA_DatasetState State;
    bool ReadOnly, CanModify, PreventEditing, PreventInserting, PreventDeleting, PreventSearching,
        Bof, Eof;
    Int64 RecordCount;
    Integer BufferCount, ActiveRecord;
  };
  auto Read = [](TDA_DataLink* L) {
    return TAnswers{L->State(),
                    L->ReadOnly(),
                    L->CanModify(),
                    L->GetPreventEditing(),
                    L->GetPreventInserting(),
                    L->GetPreventDeleting(),
                    L->GetPreventSearching(),
                    L->Bof(),
                    L->Eof(),
                    L->RecordCount(),
                    L->BufferCount(),
                    L->ActiveRecord()};
  };
  auto* Lone = new TRecordingLink(Session, &Log, "lone");
  TAnswers A = Read(Lone);
  EXPECT_EQ(A.State, dssInactive);
  EXPECT_FALSE(A.ReadOnly);
  EXPECT_FALSE(A.CanModify);
  EXPECT_TRUE(A.PreventEditing && A.PreventInserting && A.PreventDeleting && A.PreventSearching);
  EXPECT_TRUE(A.Bof && A.Eof);
  EXPECT_EQ(A.RecordCount, -1);
  EXPECT_EQ(A.BufferCount, -1);
  EXPECT_EQ(A.ActiveRecord, 0);
  EXPECT_FALSE(Lone->Edit());
  // A data source without dataset answers the same way.
  auto* Empty = new TDA_DataSource(Session);
  Lone->SetDataSource(Empty);
  EXPECT_EQ(Read(Lone).RecordCount, -1);
  EXPECT_TRUE(Empty->ReadOnly());
  EXPECT_FALSE(Empty->CanModify());

  // With a dataset: state by state, the colour and the editing flag follow; a link bound to
  // the buffer reports browsing whatever the state.
  TLinkedDataset* D = NewDataset(false);
  TDA_DataSource* S = NewSource(D);
  TRecordingLink* L = NewLink(S, "a");
  EXPECT_EQ(L->Color(), Session->InvalidColor());
  D->Prepare();
  EXPECT_EQ(L->Color(), Session->PreparedColor());
  D->Open();
  EXPECT_EQ(L->Color(), Session->BrowsingColor());
  EXPECT_EQ(L->ActiveRecord(), 1);
  EXPECT_FALSE(L->CanModify());  // a plain dataset cannot edit
  struct TRow {
    TDA_DatasetState State;
    TColor Color;
    bool Editing;
  };
  for (const TRow& R : {TRow{dssEdit, Session->EditingColor(), true},
                        TRow{dssInsert, Session->InsertingColor(), true},
                        TRow{dssDelete, Session->DeletingColor(), true},
                        TRow{dssSearch, Session->SearchingColor(), true},
                        TRow{dssBrowse, Session->BrowsingColor(), false}}) {
    D->SetState(R.State);
    EXPECT_EQ(L->Color(), R.Color) << R.State;
    EXPECT_EQ(L->Editing(), R.Editing && R.State != dssDelete) << R.State;
  }
  D->SetPreventEditing(true);
  D->SetState(dssEdit);
  EXPECT_TRUE(L->ReadOnly());
  EXPECT_EQ(L->Color(), Session->ReadOnlyColor());
  L->SetBoundToBuffer(true);
  EXPECT_EQ(L->State(), dssBrowse);
  EXPECT_EQ(L->Color(), Session->BrowsingColor());
  D->SetState(dssBrowse);
  L->SetBoundToBuffer(false);
  // The session's handler has the last word.
  Session->SetOnGetDataLinkColor([](TObject*, TComponent*, TColor& C) { C = 0x123456; });
  EXPECT_EQ(L->Color(), 0x123456);
  Session->SetOnGetDataLinkColor(nullptr);
  // SearchAlways redraws at once outside search.
  Log.clear();
  L->SetSearchAlways(true);
  EXPECT_EQ(Log, (std::vector<std::string>{"a:state", "a:data"}));
  EXPECT_EQ(L->Color(), Session->SearchingColor());
}

TEST_F(DataSourceDbTest, ADisabledLinkOfAScrollableDatasetSkipsDataChanges) {
  TLinkedDataset* D = NewDataset(true);
  TDA_DataSource* S = NewSource(D);
  TRecordingLink* L = NewLink(S, "a");
  S->DisableControls();
  EXPECT_TRUE(L->Disabled());
  Log.clear();
  L->Reset();
  EXPECT_TRUE(Log.empty());
  D->Scrollable = false;  // a unidirectional dataset is never held back
  EXPECT_FALSE(L->Disabled());
  L->Reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"a:data"}));
  S->EnableControls();
}

TEST_F(DataSourceDbTest, FocusMovesLinksThatFollowIt) {
  auto* S1 = new TDA_DataSource(Session);
  auto* S2 = new TDA_DataSource(Session);
  S2->SetAnnounceFocus(true);
  EXPECT_TRUE(S2->AllowFocus());
  S1->SetAnnounceFocus(true);
  S1->SetAllowFocus(false);
  EXPECT_FALSE(S1->AnnounceFocus());
  auto* L = new TRecordingLink(Session, &Log, "a");
  L->SetReceiveFocus(true);
  std::vector<std::string> Seen;
  S2->SetOnGainFocus([&](TDA_DataSource*, TDA_Dataset*) { Seen.push_back("gain 2"); });
  S2->SetOnLoseFocus([&](TDA_DataSource*, TDA_Dataset*) { Seen.push_back("lose 2"); });
  S1->SetFocus();  // focus not allowed: nothing happens
  EXPECT_EQ(Session->FocusedDataSource(), nullptr);
  S2->SetFocus();
  EXPECT_EQ(Session->FocusedDataSource(), S2);
  EXPECT_EQ(L->DataSource(), S2);
  // A data source that does not announce itself takes the focus without moving the links.
  S1->SetAllowFocus(true);
  S1->SetFocus();
  EXPECT_EQ(Session->FocusedDataSource(), S1);
  EXPECT_EQ(L->DataSource(), S2);
  EXPECT_EQ(Seen, (std::vector<std::string>{"gain 2", "lose 2"}));
}

// The cursor lock is released in the session it was taken in when the link moves on.
TEST_F(DataSourceDbTest, ALinkMovingToAnotherSessionReleasesItsCursorLock) {
  auto* L = new TRecordingLink(Session, &Log, "a");
  L->LockSessionCursor();
  EXPECT_EQ(Session->LockCursorLevel(), 1);
  auto* Other = new TDA_Session(nullptr);
  L->SetSession(Other);
  EXPECT_EQ(Session->LockCursorLevel(), 0);
  EXPECT_EQ(Other->LockCursorLevel(), 0);
  EXPECT_FALSE(L->SessionCursorIsLocked());
  L->SetSession(Session);
  delete Other;
}

// Letting go of the cursor lock ends the link's busy period, whose end runs the application's
// end-of-busy handler: when that raises, the lock is still released (the screen cursor would
// otherwise never show the session's busy state again) and the handler's error reaches the
// caller; an unlock without a lock does nothing.
TEST_F(DataSourceDbTest, ALinkReleasesItsCursorLockWhenTheEndOfBusyHandlerRaises) {
  auto* L = new TRecordingLink(Session, &Log, "a");
  int Raised = 0;
  Session->SetOnEndBusy([&](TObject*) {
    ++Raised;
    throw Exception(u"end refused");
  });
  L->LockSessionCursor();
  ASSERT_EQ(Session->LockCursorLevel(), 1);
  EXPECT_EQ(testsupport::MessageOf([&] { L->UnlockSessionCursor(); }), u"end refused");
  EXPECT_EQ(Raised, 1);
  EXPECT_EQ(Session->LockCursorLevel(), 0);
  EXPECT_EQ(Session->BusyLevel(), 0);
  EXPECT_FALSE(L->SessionCursorIsLocked());
  EXPECT_EQ(testsupport::MessageOf([&] { L->UnlockSessionCursor(); }), u"(no exception)");
  EXPECT_EQ(Raised, 1);
  Session->SetOnEndBusy(nullptr);
  delete L;
}

// A link freed while it holds the cursor lock lets the lock go and leaves its data source, also
// when the session's end-of-busy handler raises as the lock's busy period ends (the error goes
// to the boundary: a destructor raises nothing): the data source lists only the links it still
// has, and its next notice reaches them alone.
TEST_F(DataSourceDbTest, ALinkFreedWhileTheEndOfBusyHandlerRaisesLeavesItsDataSource) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  TRecordingLink* Locked = NewLink(S, "a");
  NewLink(S, "b");
  Locked->LockSessionCursor();
  ASSERT_EQ(Session->LockCursorLevel(), 1);
  Session->SetOnEndBusy([&](TObject*) { throw Exception(u"end refused"); });
  delete Locked;
  Session->SetOnEndBusy(nullptr);
  EXPECT_EQ(Session->LockCursorLevel(), 0);
  EXPECT_EQ(Session->BusyLevel(), 0);
  EXPECT_EQ(S->DataLinkCount(), 1);
  Log.clear();
  D->Open();
  EXPECT_GE(Count("b:state"), 1);
  EXPECT_EQ(Count("a:state"), 0);
}

// A cursor lock whose busy period the session refuses (its OnBeginBusy raises) is not taken:
// the error goes on, the session's cursor is not left locked, and a later lock and unlock
// raise and lower it once.
TEST_F(DataSourceDbTest, ALockWhoseBusyPeriodIsRefusedIsNotTaken) {
  auto* L = new TRecordingLink(Session, &Log, "a");
  bool Armed = true;
  Session->SetOnBeginBusy([&](TObject*) {
    if (std::exchange(Armed, false)) throw Exception(u"busy refused");
  });
  EXPECT_EQ(testsupport::MessageOf([&] { L->LockSessionCursor(); }), u"busy refused");
  EXPECT_FALSE(L->SessionCursorIsLocked());
  EXPECT_EQ(Session->LockCursorLevel(), 0);
  EXPECT_EQ(Session->BusyLevel(), 0);
  L->LockSessionCursor();
  EXPECT_EQ(Session->LockCursorLevel(), 1);
  L->UnlockSessionCursor();
  EXPECT_EQ(Session->LockCursorLevel(), 0);
  EXPECT_EQ(Session->BusyLevel(), 0);
  Session->SetOnBeginBusy(nullptr);
  delete L;
}

// A dataset or data source moved to another session takes the old session's focus with it;
// the data source is told it lost the focus, and the new session gains no focus from the move.
TEST_F(DataSourceDbTest, ADatasetAndDataSourceLeavingASessionTakeItsFocusWithThem) {
  TLinkedDataset* D = NewDataset(false);
  TDA_DataSource* S = NewSource(D);
  int Lost = 0;
  S->SetOnLoseFocus([&](TDA_DataSource*, TDA_Dataset*) { ++Lost; });
  S->SetAllowFocus(true);
  S->SetFocus();
  ASSERT_EQ(Session->FocusedDataSource(), S);
  ASSERT_EQ(Session->FocusedDataset(), D);
  ASSERT_EQ(Session->FocusedTransaction(), Tr);
  auto* Other = new TDA_Session(nullptr);
  D->SetSession(Other);
  EXPECT_EQ(Session->FocusedDataset(), nullptr);
  EXPECT_EQ(Session->FocusedTransaction(), nullptr);
  EXPECT_EQ(Session->FocusedDataSource(), S);
  EXPECT_EQ(Lost, 0);
  S->SetSession(Other);
  EXPECT_EQ(Session->FocusedDataSource(), nullptr);
  EXPECT_EQ(Lost, 1);
  EXPECT_EQ(Other->FocusedDataset(), nullptr);
  EXPECT_EQ(Other->FocusedDataSource(), nullptr);
  // A component that is not focused leaves the other session's focus alone.
  S->SetSession(Session);
  D->SetSession(Session);
  Session->SetFocusedDataSource(S);
  auto* E = NewDataset(false);
  E->SetSession(Other);
  EXPECT_EQ(Session->FocusedDataSource(), S);
  EXPECT_EQ(Session->FocusedDataset(), D);
  E->SetSession(Session);
  delete Other;
}

TEST_F(DataSourceDbTest, AScrollAsksTheKeySourceToEditFirstAndStopsSilentlyWhenRefused) {
  TLinkedDataset* Keys = NewDataset(false);
  TDA_DataSource* KeySource = NewSource(Keys);
  TLinkedDataset* D = NewDataset(false);
  auto* KeyLink = new TRecordingLink(Session, &Log, "key");
  KeyLink->SetDataSource(KeySource);
  D->KeyLink = KeyLink;
  D->Open();
  // The key link's dataset is not prepared: no request.
  D->Next();
  EXPECT_EQ(KeyLink->ModifyCalls, 0);
  Keys->Prepare();
  D->Next();
  EXPECT_EQ(KeyLink->ModifyCalls, 1);
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 3);
  EXPECT_EQ(D->KeyDataFreezeLevel(), 0);
  KeyLink->ModifyAnswer = false;
  EXPECT_EQ(testsupport::MessageOf<EAbort>([&] { D->Next(); }), u"Operation aborted");
  EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 3);
  EXPECT_EQ(D->KeyDataFreezeLevel(), 0);
  D->KeyLink = nullptr;
}

}  // namespace

namespace {

// The Prevent switches are announced as ReadOnly is: a changed value reaches the data source as
// a state change (controls follow what the dataset now allows), an unchanged one does not.
TEST_F(DataSourceDbTest, APreventSwitchThatChangesIsAnnouncedAsAStateChange) {
  TLinkedDataset* D = NewDataset();
  TDA_DataSource* S = NewSource(D);
  D->Open();
  int States = 0;
  S->SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) { ++States; });
  struct Case {
    const char* Name;
    void (TDA_Dataset::*Set)(bool);
    bool (TDA_Dataset::*Get)() const;
  };
  const Case Cases[] = {
      {"PreventEditing", &TDA_Dataset::SetPreventEditing, &TDA_Dataset::PreventEditing},
      {"PreventInserting", &TDA_Dataset::SetPreventInserting, &TDA_Dataset::PreventInserting},
      {"PreventDeleting", &TDA_Dataset::SetPreventDeleting, &TDA_Dataset::PreventDeleting},
      {"PreventSearching", &TDA_Dataset::SetPreventSearching, &TDA_Dataset::PreventSearching},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    States = 0;
    (D->*C.Set)(true);
    EXPECT_TRUE((D->*C.Get)());
    EXPECT_EQ(States, 1);
    (D->*C.Set)(true);  // no change, no notice
    EXPECT_EQ(States, 1);
    (D->*C.Set)(false);
    EXPECT_FALSE((D->*C.Get)());
    EXPECT_EQ(States, 2);
  }
  // The answers controls ask for follow at once.
  D->SetPreventEditing(true);
  EXPECT_FALSE(D->CanEdit());
  D->SetPreventInserting(true);
  EXPECT_FALSE(D->CanInsert());
  D->SetPreventDeleting(true);
  EXPECT_FALSE(D->CanDelete());
}

}  // namespace
