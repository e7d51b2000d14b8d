// The component base and the component session: binding to sessions, busy periods and the busy
// cursor, the passive-task cycle, the default session and the timer rules, with a recording
// application handler and a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "ComponentStreams.h"
#include "DA_ComponentSession.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "session_handler_testutil.h"

namespace {

// A component that serves passive tasks and records when it is served.
class TTaskItem : public TDA_Component {
public:
  TTaskItem(TComponent* AOwner, std::vector<std::string>* Log, std::string Tag)
      : TDA_Component(AOwner), FLog(Log), FTag(std::move(Tag)) {
    SetOnSessionTimer([this](TComponent*, bool& IsDone, bool&, bool&) {
      FLog->push_back(FTag);
      if (Raise) throw Exception(u"task " + Utf8ToString(FTag) + u" failed");
      IsDone = Done;
    });
  }
  bool Raise = false;
  bool Done = true;

private:
  std::vector<std::string>* FLog;
  std::string FTag;
};

// A component that counts the aborts the session reports to it.
class TAbortable : public TDA_Component {
public:
  using TDA_Component::TDA_Component;
  void DoAppCallbackAborted() override { ++Aborts; }
  int Aborts = 0;
};

// Listens to a session's busy and yield handlers for a test: each one heard is written to Events
// by name, and those named in Raising raise "<name> refused". What reaches the exception boundary
// is counted in Boundary. The session's handlers and the boundary's are put back as it goes.
class TBusyHandlerLog {
public:
  explicit TBusyHandlerLog(TDA_Session& S) : Session(S), Kept(ExceptionBoundaryHandler()) {
    SetExceptionBoundaryHandler([this](TObject*) { ++Boundary; });
    Session.SetOnBeginBusy(Handler("begin busy"));
    Session.SetOnBeginYield(Handler("begin yield"));
    Session.SetOnEndYield(Handler("end yield"));
    Session.SetOnEndBusy(Handler("end busy"));
  }
  ~TBusyHandlerLog() {
    Session.SetOnBeginBusy(nullptr);
    Session.SetOnBeginYield(nullptr);
    Session.SetOnEndYield(nullptr);
    Session.SetOnEndBusy(nullptr);
    SetExceptionBoundaryHandler(Kept);
  }
  TBusyHandlerLog(const TBusyHandlerLog&) = delete;
  TBusyHandlerLog& operator=(const TBusyHandlerLog&) = delete;
  std::vector<std::string> Events;
  std::vector<std::string> Raising;
  int Boundary = 0;

private:
  TNotifyEvent Handler(const char* Name) {
    return [this, Name](TObject*) {
      Events.push_back(Name);
      if (std::find(Raising.begin(), Raising.end(), Name) != Raising.end())
        throw Exception(Utf8ToString(std::string(Name) + " refused"));
    };
  }
  TDA_Session& Session;
  TExceptionBoundaryHandler Kept;
};

class ComponentTest : public ::testing::Test {
protected:
  void TearDown() override { DA_ReleaseDefaultSession(); }
};

}  // namespace

TEST_F(ComponentTest, BindingFollowsTheOwnerAndNilAncestryStaysOutOfTheLists) {
  TDA_Session S(nullptr);
  // Owned by a session: bound at once, listed.
  auto* Owned = new TDA_Component(&S);
  EXPECT_EQ(Owned->BoundSession(), &S);
  EXPECT_FALSE(Owned->HasNilAncestry());
  // Below a bound component: takes its session.
  auto* Child = new TDA_Component(Owned);
  EXPECT_EQ(Child->BoundSession(), &S);
  EXPECT_EQ(S.Session_Components().size(), 2u);
  // Without owner: counted, never listed.
  TDA_Component Orphan(nullptr);
  EXPECT_TRUE(Orphan.HasNilAncestry());
  Orphan.SetSession(&S);
  EXPECT_EQ(S.cntComponents(), 3);
  EXPECT_EQ(S.Session_Components().size(), 2u);
  Orphan.SetSession(nullptr);
  EXPECT_EQ(S.cntComponents(), 2);
  EXPECT_EQ(Owned->Version(), u"5.12.3 3064");
  Owned->SetVersion(u"1.0");
  EXPECT_EQ(Owned->Version(), u"5.12.3 3064");
}

TEST_F(ComponentTest, TheSearchFindsASessionBesideTheOwnerAndFindComponentExWalksDots) {
  TComponent Form(nullptr);
  Form.SetName(u"Form");
  auto* Module = new TComponent(&Form);
  Module->SetName(u"DM");
  auto* S = new TDA_Session(Module);
  auto* Target = new TComponent(Module);
  Target->SetName(u"Target");
  auto* Holder = new TComponent(&Form);
  Holder->SetName(u"Holder");
  auto* C = new TDA_Component(Holder);
  EXPECT_EQ(C->BoundSession(), nullptr);
  ASSERT_TRUE(C->CheckSession(false));
  EXPECT_EQ(C->BoundSession(), S);
  // "DM.Target" from a component owned by Holder: DM among the components of Holder's owner.
  EXPECT_EQ(C->FindComponentEx(u"DM.Target"), Target);
  EXPECT_EQ(C->FindComponentEx(u"Nothing.Target"), nullptr);
  EXPECT_EQ(C->FindComponentEx(u"Holder"), nullptr);  // only Holder's own components
}

TEST_F(ComponentTest, BusyPeriodsMoveWithTheComponentAndNeverGoBelowZero) {
  TDA_Session A(nullptr), B(nullptr);
  {
    auto* C = new TDA_Component(&A);
    C->BeginBusy(false);
    C->BeginBusy(false);
    EXPECT_EQ(A.BusyLevel(), 2);
    delete C;  // destroying it closes its two periods
    EXPECT_EQ(A.BusyLevel(), 0);
  }
  TDA_Component* C = new TDA_Component(&A);
  C->BeginBusy(false);
  C->SetSession(&B);
  EXPECT_EQ(A.BusyLevel(), 0);
  EXPECT_EQ(B.BusyLevel(), 1);
  EXPECT_TRUE(B.GetIsYielding());  // carried over as a yielding period
  C->EndBusy();
  EXPECT_EQ(B.BusyLevel(), 0);
  // One end too many: the component stays at 0 and so does the session.
  C->EndBusy();
  EXPECT_EQ(C->BusyLevel(), 0);
  EXPECT_EQ(B.BusyLevel(), 0);
  delete C;
}

// The old session's end-of-busy handler may raise as a busy component leaves it. Moved, the
// component leaves all the same and its periods begin again in the new session, the handler's
// error reaching the caller once the move is done; freed, nothing leaves its destructor and the
// session hears the period end once.
TEST_F(ComponentTest, ABusyComponentLeavesASessionWhoseEndBusyHandlerRaises) {
  TDA_Session A(nullptr), B(nullptr);
  int Ends = 0;
  A.SetOnEndBusy([&](TObject*) {
    ++Ends;
    throw Exception(u"end refused");
  });
  auto* C = new TDA_Component(&A);
  C->BeginBusy(false);
  C->BeginBusy(false);
  EXPECT_EQ(testsupport::MessageOf([&] { C->SetSession(&B); }), u"end refused");
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(C->BoundSession(), &B);
  EXPECT_EQ(C->BusyLevel(), 2);
  EXPECT_EQ(A.BusyLevel(), 0);
  EXPECT_EQ(B.BusyLevel(), 2);
  C->EndBusy();
  C->EndBusy();
  EXPECT_EQ(B.BusyLevel(), 0);
  C->SetSession(&A);
  C->BeginBusy(false);
  Ends = 0;
  delete C;
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(A.BusyLevel(), 0);
}

// The new session's begin handlers may refuse the periods a moving component carries over: the
// component moves all the same, with the components it owns (half of a form's components left
// in the old session would be reported to it and kept by it), and the refusal reaches the
// caller once the move is done. The component counts only the periods that began in the new
// session, and another component's period there is left as it was.
TEST_F(ComponentTest, AComponentMovesWithWhatItOwnsWhenTheNewSessionRefusesItsPeriods) {
  struct TCase {
    const char* Name;
    bool OtherBusy;  // another component of the new session is busy (its yield is refused)
    bool OldEndRaises;  // the old session's end-of-busy handler raises first
    const char* Caller;
  };
  const std::vector<TCase> Cases = {
      {"idle session refuses the busy period", false, false, "begin busy refused"},
      {"busy session refuses the yield", true, false, "begin yield refused"},
      // The first error reaches the caller; the refusal after it goes to the boundary.
      {"old session's end raises, then the new one refuses", false, true, "end refused"},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TDA_Session A(nullptr), B(nullptr);
    if (T.OldEndRaises) A.SetOnEndBusy([](TObject*) { throw Exception(u"end refused"); });
    B.SetOnBeginBusy([](TObject*) { throw Exception(u"begin busy refused"); });
    auto* Other = new TDA_Component(&B);
    if (T.OtherBusy) {
      B.SetOnBeginBusy(nullptr);
      Other->BeginBusy(false);
      B.SetOnBeginYield([](TObject*) { throw Exception(u"begin yield refused"); });
    }
    auto* C = new TDA_Component(&A);
    auto* Child = new TDA_Component(C);
    C->BeginBusy(false);
    C->BeginBusy(false);
    EXPECT_EQ(testsupport::MessageOf([&] { C->SetSession(&B); }), Utf8ToString(T.Caller));
    EXPECT_EQ(C->BoundSession(), &B);
    EXPECT_EQ(Child->BoundSession(), &B);
    EXPECT_TRUE(A.Session_Components().empty());
    EXPECT_EQ(A.cntComponents(), 0);
    EXPECT_EQ(B.cntComponents(), 3);
    EXPECT_EQ(A.BusyLevel(), 0);
    EXPECT_EQ(C->BusyLevel(), 0);
    EXPECT_EQ(B.BusyLevel(), T.OtherBusy ? 1 : 0);
    EXPECT_FALSE(B.GetIsYielding());
    // The caller ends the two periods it began: they never began in the new session, so they
    // end nothing there (neither the other component's period nor an end the application
    // would hear without its begin).
    int Ends = 0;
    B.SetOnEndBusy([&Ends](TObject*) { ++Ends; });
    C->EndBusy();
    C->EndBusy();
    EXPECT_EQ(Ends, 0);
    EXPECT_EQ(B.BusyLevel(), T.OtherBusy ? 1 : 0);
    delete C;
    EXPECT_EQ(B.BusyLevel(), T.OtherBusy ? 1 : 0);
    EXPECT_EQ(B.cntComponents(), 1);
    if (T.OtherBusy) Other->EndBusy();
    delete Other;
  }
}

// The refusal may come from a component the moving one owns (a busy query on a form moved to
// a session whose begin handler refuses): the move still reaches every component owned after
// it, and the owned component keeps only the periods that began in the new session.
TEST_F(ComponentTest, AnOwnedComponentWhosePeriodsAreRefusedDoesNotStopTheMove) {
  struct TCase {
    const char* Name;
    bool OwnerBusy;
  };
  const std::vector<TCase> Cases = {
      {"idle owner", false},
      {"busy owner", true},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TDA_Session A(nullptr), B(nullptr);
    auto* C = new TDA_Component(&A);
    auto* Busy = new TDA_Component(C);
    auto* After = new TDA_Component(C);
    Busy->BeginBusy(false);
    if (T.OwnerBusy) C->BeginBusy(false);
    B.SetOnBeginBusy([](TObject*) { throw Exception(u"begin busy refused"); });
    EXPECT_EQ(testsupport::MessageOf([&] { C->SetSession(&B); }), u"begin busy refused");
    EXPECT_EQ(C->BoundSession(), &B);
    EXPECT_EQ(Busy->BoundSession(), &B);
    EXPECT_EQ(After->BoundSession(), &B);
    EXPECT_EQ(A.cntComponents(), 0);
    EXPECT_EQ(B.cntComponents(), 3);
    EXPECT_EQ(A.BusyLevel(), 0);
    EXPECT_EQ(B.BusyLevel(), 0);
    EXPECT_EQ(Busy->BusyLevel(), 0);
    B.SetOnBeginBusy(nullptr);
    delete C;
    EXPECT_EQ(A.cntComponents(), 0);
    EXPECT_EQ(B.cntComponents(), 0);
  }
}

TEST_F(ComponentTest, NoDefaultSessionOnAWorkerThread) {
  TDA_Session* Found = reinterpret_cast<TDA_Session*>(1);
  String Raised;
  std::thread T([&] {
    Found = TDA_Session::GetDefaultSession();
    TDA_Component C(nullptr);
    Raised = testsupport::MessageOf([&] { C.CheckSession(true); });
  });
  T.join();
  EXPECT_EQ(Found, nullptr);
  EXPECT_EQ(Raised, u"Session is undefined");
  // On the main thread it is made, and it goes when its last component leaves.
  TDA_Session* D = TDA_Session::GetDefaultSession();
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->IsDefaultSession());
  EXPECT_EQ(D->Name(), u"ZOZ_DefaultSession");
}

TEST_F(ComponentTest, ATimerNeedsAnApplicationHandler) {
  TDA_Session S(nullptr);
  EXPECT_EQ(S.TimerInterval(), 0u);
  EXPECT_FALSE(S.UseCursor());
  EXPECT_EQ(testsupport::MessageOf([&] { S.SetTimerInterval(100); }),
            u"( TimerInterval <> 0 ) requires and ApplicationHandler.\r\n"
            u"Consider adding DA_VCL to project uses clause.");
  EXPECT_EQ(S.TimerInterval(), 0u);
  S.SetTimerInterval(0);
  EXPECT_EQ(testsupport::MessageOf([&] { S.WakeUp(&S, false); }), u"No wakeup mechanism provided.");
  EXPECT_EQ(testsupport::MessageOf([&] { S.SetSessionPropsAsserted(&S); }),
            u"Can only be done to default session.");
}

TEST_F(ComponentTest, ACycleServesEachItemOncePerTickAndEndsWithTheSessionHandler) {
  TRecordingHandler H;
  TDA_Session S(nullptr);
  EXPECT_EQ(S.TimerInterval(), 250u);
  EXPECT_TRUE(S.UseCursor());
  std::vector<std::string> Log;
  auto* A = new TTaskItem(&S, &Log, "a");
  auto* B = new TTaskItem(&S, &Log, "b");
  new TTaskItem(&S, &Log, "c");
  S.SetOnSessionTimer([&](TComponent*, bool&, bool&, bool&) { Log.push_back("session"); });
  B->Done = false;
  std::vector<bool> DoneReports;
  for (int I = 0; I < 4; ++I) {
    bool Done = false, Waiting = false, Aborted = false;
    S.ProcessPassiveTasks(&S, Done, Waiting, Aborted);
    DoneReports.push_back(Done);
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"a", "b", "c", "session"}));
  // Done only at the end of the cycle, and only when every item left it true.
  EXPECT_EQ(DoneReports, (std::vector<bool>{false, false, false, false}));
  B->Done = true;
  Log.clear();
  DoneReports.clear();
  for (int I = 0; I < 4; ++I) {
    bool Done = false, Waiting = false, Aborted = false;
    S.ProcessPassiveTasks(&S, Done, Waiting, Aborted);
    DoneReports.push_back(Done);
  }
  EXPECT_EQ(DoneReports, (std::vector<bool>{false, false, false, true}));

  // A raising item is reported and the next tick serves the item after it.
  A->Raise = true;
  Log.clear();
  for (int I = 0; I < 4; ++I) S.DoTimer(&S);
  EXPECT_EQ(Log, (std::vector<std::string>{"a", "b", "c", "session"}));
  ASSERT_EQ(H.Reported.size(), 1u);
  EXPECT_EQ(H.Reported[0], u"task a failed");
  // The timer the session made drives the same cycle.
  ASSERT_FALSE(H.Timers.empty());
  Log.clear();
  H.Timers[0]->Fire();
  EXPECT_EQ(Log, (std::vector<std::string>{"a"}));
}

TEST_F(ComponentTest, RemovingItemsDuringACycleMovesTheIndexBack) {
  TRecordingHandler H;
  TDA_Session S(nullptr);
  std::vector<std::string> Log;
  auto* A = new TTaskItem(&S, &Log, "a");
  new TTaskItem(&S, &Log, "b");
  auto* C = new TTaskItem(&S, &Log, "c");
  S.DoTimer(&S);  // a
  S.DoTimer(&S);  // b
  ASSERT_EQ(S.TimerItemIndex(), 2);
  // Removing the item served last-but-one moves the index back: c is next all the same.
  A->SetOnSessionTimer(nullptr);
  EXPECT_EQ(S.TimerItemIndex(), 1);
  S.DoTimer(&S);
  EXPECT_EQ(Log.back(), "c");
  // Removing the item at the index itself moves it back too: the last one is served again.
  Log.clear();
  S.DoTimer(&S);  // session handler, index 0
  S.DoTimer(&S);  // b, index 1
  C->SetOnSessionTimer(nullptr);
  EXPECT_EQ(S.TimerItemIndex(), 0);
  S.DoTimer(&S);
  EXPECT_EQ(Log, (std::vector<std::string>{"b", "b"}));
  // Without a timer no component is served by one.
  S.SetTimerInterval(0);
  EXPECT_EQ(S.TimerInterval(), 0u);
}

TEST_F(ComponentTest, TheBusyCursorFollowsYieldAndBusyPeriodsOnTheClock) {
  TRecordingHandler H;
  TManualClock Clock;
  TDA_Session S(nullptr);
  // A yielding period at level 0 shows the yield cursor at once.
  S.BeginBusy(true);
  EXPECT_EQ(H.Cursor, crAppStart);
  S.EndBusy();
  // The yield cursor stays until RestoreCursorTicks have passed, then the cursor timer puts it
  // back.
  EXPECT_EQ(H.Cursor, crAppStart);
  Clock.Advance(S.RestoreCursorTicks());
  ASSERT_NE(S.ScreenCursorTimer(), nullptr);
  S.CheckScreenCursor(false);
  EXPECT_EQ(H.Cursor, crDefault);
  // A plain busy period at level 0 leaves the screen cursor alone.
  H.CursorChanges.clear();
  S.BeginBusy(false);
  EXPECT_TRUE(H.CursorChanges.empty());
  S.EndBusy();
  // Without a timer every check takes a busy or yield cursor back.
  H.Cursor = crSQLWait;
  S.SetTimerInterval(0);
  S.CheckScreenCursor(false);
  EXPECT_EQ(H.Cursor, crDefault);
  EXPECT_EQ(S.ScreenCursorTimer(), nullptr);
  // Events of the outermost periods.
  std::vector<std::string> Events;
  S.SetOnBeginBusy([&](TObject*) { Events.push_back("begin busy"); });
  S.SetOnEndBusy([&](TObject*) { Events.push_back("end busy"); });
  S.SetOnBeginYield([&](TObject*) { Events.push_back("begin yield"); });
  S.SetOnEndYield([&](TObject*) { Events.push_back("end yield"); });
  S.BeginBusy(false);
  S.BeginBusy(true);
  S.EndBusy();
  S.EndBusy();
  EXPECT_EQ(Events,
            (std::vector<std::string>{"begin busy", "begin yield", "end yield", "end busy"}));
}

// The application's busy and yield handlers may raise. A yielding busy period that ends still
// tells OnEndBusy when OnEndYield raised (the busy display would stay up otherwise); the first
// error reaches the caller and a second one goes to the exception boundary. A period whose
// begin raised has not begun: the session is neither busy nor yielding, and the next period
// hears its begin and end handlers in pairs.
TEST_F(ComponentTest, ARaisingBusyOrYieldHandlerLeavesTheBusyAndYieldPeriodsInPairs) {
  TRecordingHandler H;
  TDA_Session S(nullptr);
  TBusyHandlerLog Log(S);
  std::vector<std::string>& Events = Log.Events;
  std::vector<std::string>& Raising = Log.Raising;
  int& Boundary = Log.Boundary;
  const std::vector<std::string> Pairs = {"begin busy", "begin yield", "end yield", "end busy"};
  struct TCase {
    std::vector<std::string> Raising;
    bool AtBegin;        // the begin raises (else the end)
    const char* Caller;  // the error the caller sees
    int Boundary;        // errors that went to the boundary
    std::vector<std::string> Heard;
  };
  const std::vector<TCase> Cases = {
      {{"end yield"}, false, "end yield refused", 0, Pairs},
      {{"end busy"}, false, "end busy refused", 0, Pairs},
      {{"end yield", "end busy"}, false, "end yield refused", 1, Pairs},
      {{"begin busy"}, true, "begin busy refused", 0, {"begin busy"}},
      {{"begin yield"}, true, "begin yield refused", 0, {"begin busy", "begin yield", "end busy"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Raising.front() + (C.Raising.size() > 1 ? " and " + C.Raising.back() : ""));
    Events.clear();
    Boundary = 0;
    Raising = C.Raising;
    if (C.AtBegin) {
      EXPECT_EQ(testsupport::MessageOf([&] { S.BeginBusy(true); }), Utf8ToString(C.Caller));
    } else {
      S.BeginBusy(true);
      EXPECT_EQ(testsupport::MessageOf([&] { S.EndBusy(); }), Utf8ToString(C.Caller));
    }
    EXPECT_EQ(Events, C.Heard);
    EXPECT_EQ(Boundary, C.Boundary);
    EXPECT_EQ(S.BusyLevel(), 0);
    EXPECT_FALSE(S.GetIsYielding());
    // The next period, a plain one with a yielding one inside, is heard in pairs.
    Raising.clear();
    Events.clear();
    S.BeginBusy(false);
    S.BeginBusy(true);
    S.EndBusy();
    S.EndBusy();
    EXPECT_EQ(Events, Pairs);
    EXPECT_FALSE(S.GetIsYielding());
  }
}

// Nested periods, a raise at each level: a begin that raised has not begun (its caller ends
// nothing), an end that raised has ended, so the levels go back to where the failed call found
// them and the periods around it end as usual. Whatever level raised, the application hears
// every busy and yield period it was told of end once (its busy display goes down), the error
// reaches the caller and nothing goes to the exception boundary.
TEST_F(ComponentTest, NestedBusyPeriodsEndInPairsWhicheverLevelRaises) {
  TRecordingHandler H;
  TDA_Session S(nullptr);
  TBusyHandlerLog Log(S);
  std::vector<std::string>& Events = Log.Events;
  std::vector<std::string>& Raising = Log.Raising;
  int& Boundary = Log.Boundary;
  // A step: a begin (plain or yielding) or an end. The periods of a case open and close in
  // order; the step at Raise runs with its handler raising.
  struct TStep {
    bool Begin;
    bool Yield;
  };
  const TStep Plain{true, false}, Yielding{true, true}, End{false, false};
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::size_t Raise;        // the step whose handler raises
    const char* Handler;      // the handler that raises there
    Integer LevelAfterRaise;  // the session's busy level once the raising call returned
    bool YieldingAfterRaise;
    std::vector<std::string> Heard;
  };
  const std::vector<std::string> Pairs = {"begin busy", "begin yield", "end yield", "end busy"};
  const std::vector<TStep> ThreeLevels = {Plain, Yielding, Plain, End, End, End};
  const std::vector<TCase> Cases = {
      {"outermost begin busy", ThreeLevels, 0, "begin busy", 0, false, {"begin busy"}},
      {"middle begin yield", ThreeLevels, 1, "begin yield", 1, false,
       {"begin busy", "begin yield", "end busy"}},
      {"middle end yield", ThreeLevels, 4, "end yield", 1, false, Pairs},
      {"outermost end busy", ThreeLevels, 5, "end busy", 0, false, Pairs},
      // A yielding period at level 0 tells both begins: a refused yield ends the busy period
      // the application was told of.
      {"outermost begin yield", {Yielding, Plain, End, End}, 0, "begin yield", 0, false,
       {"begin busy", "begin yield", "end busy"}},
      {"inner yield over a yielding one", {Yielding, Yielding, End, End}, 3, "end yield", 0,
       false, {"begin busy", "begin yield", "end yield", "end busy"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Events.clear();
    Boundary = 0;
    int Skip = 0;  // the periods opened inside a begin that raised are not run
    for (std::size_t I = 0; I < C.Steps.size(); ++I) {
      const TStep& Step = C.Steps[I];
      if (Skip > 0) {
        Skip += Step.Begin ? 1 : -1;
        continue;
      }
      const auto Call = [&] { Step.Begin ? S.BeginBusy(Step.Yield) : S.EndBusy(); };
      if (I != C.Raise) {
        Call();
        continue;
      }
      Raising = {C.Handler};
      EXPECT_EQ(testsupport::MessageOf(Call), Utf8ToString(std::string(C.Handler) + " refused"));
      Raising.clear();
      EXPECT_EQ(S.BusyLevel(), C.LevelAfterRaise);
      EXPECT_EQ(S.GetIsYielding(), C.YieldingAfterRaise);
      if (Step.Begin) Skip = 1;
    }
    EXPECT_EQ(Events, C.Heard);
    EXPECT_EQ(Boundary, 0);
    EXPECT_EQ(S.BusyLevel(), 0);
    EXPECT_FALSE(S.GetIsYielding());
  }
}

// The application call-back hears IsDone true and the other flags false; setting IsTerminated
// aborts the component that called back (a plain object has nothing to abort). Nothing runs
// while the session is already inside a call-back, and a handler's error stays with the session.
TEST_F(ComponentTest, TheAppCallbackCanAskTheCallerToAbort) {
  TDA_Session S(nullptr);
  ASSERT_EQ(S.TimerInterval(), 0u);
  auto* C = new TAbortable(&S);
  TObject Plain;
  struct Case {
    const char* What;
    bool Done, Waiting, Terminated;
    TObject* Sender;
    int Aborts;
  };
  const Case Cases[] = {
      {"nothing asked", true, false, false, C, 0},
      {"not done, waiting", false, true, false, C, 0},
      {"terminated", true, false, true, C, 1},
      {"terminated, not done", false, false, true, C, 1},
      {"terminated by a plain object", true, false, true, &Plain, 0},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    C->Aborts = 0;
    int Calls = 0;
    S.FOnAppCallback = [&](TObject* Sender, bool& IsDone, bool& IsWaiting, bool& IsTerminated) {
      ++Calls;
      EXPECT_EQ(Sender, &S);
      EXPECT_TRUE(IsDone);
      EXPECT_FALSE(IsWaiting);
      EXPECT_FALSE(IsTerminated);
      IsDone = K.Done;
      IsWaiting = K.Waiting;
      IsTerminated = K.Terminated;
    };
    S.DoAppCallback(K.Sender);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(C->Aborts, K.Aborts);
  }
  // A call-back made from inside the handler does not run it again.
  int Calls = 0;
  S.FOnAppCallback = [&](TObject*, bool&, bool&, bool& IsTerminated) {
    if (++Calls == 1) S.DoAppCallback(C);
    IsTerminated = true;
  };
  C->Aborts = 0;
  S.DoAppCallback(C);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(C->Aborts, 1);
  // An error of the handler is handled by the session: the caller goes on, nothing aborted.
  S.FOnAppCallback = [&](TObject*, bool&, bool&, bool& IsTerminated) {
    IsTerminated = true;
    throw Exception(u"call-back failed");
  };
  C->Aborts = 0;
  EXPECT_NO_THROW(S.DoAppCallback(C));
  EXPECT_EQ(C->Aborts, 0);
  S.FOnAppCallback = nullptr;
}

TEST_F(ComponentTest, WakeUpGoesToTheHandlerAndAgainThroughTheQueue) {
  TRecordingHandler H;
  TDA_Session S(nullptr);
  S.WakeUp(&S, true);
  EXPECT_EQ(H.WakeUps, 1);
  std::vector<TObject*> Senders;
  TObject Other;
  S.SetWakeup([&](TObject* Sender) { Senders.push_back(Sender); });
  S.WakeUp(&Other, false);
  S.QueueProcessItems(false);
  // Once at once with the caller, and for each queued item with the session.
  ASSERT_GE(Senders.size(), 2u);
  EXPECT_EQ(Senders[0], &Other);
  EXPECT_EQ(Senders.back(), &S);
}

TEST_F(ComponentTest, ColoursComeFromTheHandlerUntilSet) {
  TRecordingHandler H;
  TDA_Session S(nullptr);
  H.SetEditingColor(0x123456);
  EXPECT_EQ(S.EditingColor(), 0x123456);
  EXPECT_FALSE(S.IsEditingColorStored());
  S.SetEditingColor(0x654321);
  H.SetEditingColor(0x111111);
  EXPECT_EQ(S.EditingColor(), 0x654321);
  EXPECT_TRUE(S.IsEditingColorStored());
}

TEST_F(ComponentTest, ASessionTravelsInTheComponentStreamWithOnlyTheColoursSetOnIt) {
  TDA_Session A(nullptr);
  A.SetAllowDefaultTransaction(false);
  A.SetStoreActive(true);
  A.SetRestoreCursorTicks(250);
  A.SetEditingColor(0x123456);
  A.SetBrowsingColor(DefaultBrowsingColor);  // set, though to the default value: stored
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WriteProperties(&A);
  }
  const std::string Raw(static_cast<const char*>(Stream.Memory()),
                        static_cast<std::size_t>(Stream.Size()));
  for (const char* Written : {"AllowDefaultTransaction", "StoreActive", "RestoreCursorTicks",
                              "EditingColor", "BrowsingColor", "TimerInterval"})
    EXPECT_NE(Raw.find(Written), std::string::npos) << Written;
  for (const char* Left : {"AllowDefaultConnection", "InsertingColor", "ReadOnlyColor"})
    EXPECT_EQ(Raw.find(Left), std::string::npos) << Left;
  TDA_Session B(nullptr);
  Stream.SetPosition(0);
  {
    TReader R(&Stream);
    R.ReadProperties(&B);
  }
  EXPECT_FALSE(B.AllowDefaultTransaction());
  EXPECT_TRUE(B.AllowDefaultConnection());
  EXPECT_TRUE(B.StoreActive());
  EXPECT_EQ(B.RestoreCursorTicks(), 250u);
  EXPECT_EQ(B.EditingColor(), 0x123456);
  EXPECT_TRUE(B.IsEditingColorStored());
  EXPECT_TRUE(B.IsBrowsingColorStored());
  EXPECT_FALSE(B.IsInsertingColorStored());
  EXPECT_EQ(B.TimerInterval(), 0u);
}

// A session that only leaves the form of the components bound to it (moved to another form, or
// taken off) lives on: each of them lets it go as setting no session does, so the session no
// longer counts or lists a component that is freed later, and a component that stays bound keeps
// its busy periods there.
TEST_F(ComponentTest, ASessionThatLeavesTheFormIsLetGoAsSettingNoSessionDoes) {
  struct Case {
    const char* Name;
    std::function<void(TComponent& Form, TComponent& Other, TDA_Session* S)> Leave;
  } Cases[] = {
      {"moved to another form", [](TComponent&, TComponent& Other, TDA_Session* S) {
         Other.InsertComponent(S);
       }},
      {"taken off the form", [](TComponent& Form, TComponent&, TDA_Session* S) {
         Form.RemoveComponent(S);
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TComponent Form(nullptr), Other(nullptr);
    std::unique_ptr<TDA_Session> S(new TDA_Session(&Form));
    auto* Comp = new TDA_Component(&Form);
    ASSERT_TRUE(Comp->CheckSession(false));
    ASSERT_EQ(Comp->BoundSession(), S.get());
    Comp->BeginBusy(false);
    ASSERT_EQ(S->BusyLevel(), 1);
    const Integer Counted = S->cntComponents();
    C.Leave(Form, Other, S.get());
    if (!S->Owner()) {
      // Taken off: it is the test's to free.
    } else {
      Other.RemoveComponent(S.get());
    }
    EXPECT_EQ(Comp->BoundSession(), nullptr);
    EXPECT_EQ(S->cntComponents(), Counted - 1);
    EXPECT_EQ(S->BusyLevel(), 0) << "the component's busy period left with it";
    const auto& L = S->Session_Components();
    EXPECT_EQ(std::find(L.begin(), L.end(), Comp), L.end());
    delete Comp;
  }
}
