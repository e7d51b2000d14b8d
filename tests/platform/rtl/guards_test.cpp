// Scope guards: what is put back on every way out, and where a closing step's exception goes.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "Classes.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {

using testsupport::MessageOf;

// Collects what reaches the exception boundary (sender and message) for one test.
class GuardsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FSaved = ExceptionBoundaryHandler();
    SetExceptionBoundaryHandler(
        [this](TObject* S) { Boundary.emplace_back(S, CurrentExceptionMessage()); });
  }
  void TearDown() override { SetExceptionBoundaryHandler(FSaved); }

  std::vector<std::pair<TObject*, String>> Boundary;

private:
  TExceptionBoundaryHandler FSaved;
};

// The guard kinds whose step runs at every scope exit. Each closing step raises "step failed"
// (the update guard's through the list's change handler) and counts its runs.
enum class TGuardKind { Exit, Reporting, Update, Quiet };

struct TGuardProbe {
  TGuardKind Kind;
  TObject Sender;  // the sender named by the reporting and quiet forms
  TStringList List;
  int Runs = 0;
  bool Raise = true;

  explicit TGuardProbe(TGuardKind K) : Kind(K) {
    List.SetOnChange([this](TObject*) { Step(); });
  }
  void Step() {
    ++Runs;
    if (Raise) throw Exception(u"step failed");
  }
  // The sender the boundary is told of when the step fails while unwinding.
  TObject* ExpectedSender() {
    switch (Kind) {
      case TGuardKind::Exit: return nullptr;
      case TGuardKind::Update: return &List;
      default: return &Sender;
    }
  }
  // Runs Body in a scope that holds one guard of this kind. Early: run the step by Run()/End()
  // before Body.
  void InScope(const std::function<void()>& Body, bool Early = false) {
    switch (Kind) {
      case TGuardKind::Exit: {
        auto G = OnScopeExit([this] { Step(); });
        if (Early) G.Run();
        Body();
        break;
      }
      case TGuardKind::Reporting: {
        auto G = OnScopeExitReporting(&Sender, [this] { Step(); });
        if (Early) G.Run();
        Body();
        break;
      }
      case TGuardKind::Update: {
        TUpdateGuard G(List);
        List.Add(u"x");  // so that EndUpdate tells the change handler
        if (Early) G.End();
        Body();
        break;
      }
      case TGuardKind::Quiet: {
        auto G = OnScopeExitQuiet(&Sender, [this] { Step(); });
        if (Early) G.Run();
        Body();
        break;
      }
    }
  }
};

}  // namespace

TEST_F(GuardsTest, RestoreCounterUpdateAndScopeExitUndoOnEveryWayOut) {
  bool Flag = false;
  int Level = 0;
  TStringList List;
  int Exits = 0;
  try {
    TRestore<bool> R(Flag, true);
    TCounterScope C(Level);
    TUpdateGuard<TStringList> U(List);
    auto E = OnScopeExit([&] { ++Exits; });
    EXPECT_TRUE(Flag);
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(List.UpdateCount(), 1);
    throw Exception(u"boom");
  } catch (const Exception&) {
  }
  EXPECT_FALSE(Flag);
  EXPECT_EQ(Level, 0);
  EXPECT_EQ(List.UpdateCount(), 0);
  EXPECT_EQ(Exits, 1);
  {
    auto E = OnScopeExit([&] { ++Exits; });
    E.Dismiss();
  }
  {
    auto E = OnScopeExitReporting(nullptr, [&] { ++Exits; });
    E.Dismiss();
  }
  EXPECT_EQ(Exits, 1);
}

// Every kind × {normal exit, exit by an exception, step run early}: on a normal exit the step's
// error is the caller's (the quiet form hands it to the boundary instead); while another error
// unwinds, the first error goes on and the step's own goes to the boundary with its sender. The
// step runs exactly once on every way out.
TEST_F(GuardsTest, AClosingStepsErrorReachesTheCallerOnANormalExitAndTheBoundaryWhenUnwinding) {
  struct TGuardCase {
    TGuardKind Kind;
    const char* Name;
    const char16_t* NormalExit;  // what the caller hears of when the scope ends normally
  };
  const TGuardCase Cases[] = {
      {TGuardKind::Exit, "OnScopeExit", u"step failed"},
      {TGuardKind::Reporting, "OnScopeExitReporting", u"step failed"},
      {TGuardKind::Update, "TUpdateGuard", u"step failed"},
      {TGuardKind::Quiet, "OnScopeExitQuiet", u"(no exception)"},
  };
  for (const TGuardCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool Quiet = C.Kind == TGuardKind::Quiet;
    {
      TGuardProbe P(C.Kind);
      Boundary.clear();
      EXPECT_EQ(MessageOf([&] { P.InScope([] {}); }), C.NormalExit);
      EXPECT_EQ(P.Runs, 1);
      EXPECT_EQ(Boundary.size(), Quiet ? 1u : 0u);
      EXPECT_EQ(P.List.UpdateCount(), 0);
    }
    {
      TGuardProbe P(C.Kind);
      Boundary.clear();
      EXPECT_EQ(MessageOf([&] { P.InScope([] { throw Exception(u"first"); }); }), u"first");
      EXPECT_EQ(P.Runs, 1);
      ASSERT_EQ(Boundary.size(), 1u);
      EXPECT_EQ(Boundary[0].first, P.ExpectedSender());
      EXPECT_EQ(Boundary[0].second, u"step failed");
      EXPECT_EQ(P.List.UpdateCount(), 0);
    }
    {
      // A step that does not fail, left by an exception: nothing for the boundary.
      TGuardProbe P(C.Kind);
      P.Raise = false;
      Boundary.clear();
      EXPECT_EQ(MessageOf([&] { P.InScope([] { throw Exception(u"first"); }); }), u"first");
      EXPECT_EQ(P.Runs, 1);
      EXPECT_TRUE(Boundary.empty());
    }
    {
      // Run()/End() runs the step now and raises to the caller (the quiet form too); the scope's
      // end does not run it again.
      TGuardProbe P(C.Kind);
      Boundary.clear();
      int After = 0;
      EXPECT_EQ(MessageOf([&] { P.InScope([&] { ++After; }, true); }), u"step failed");
      EXPECT_EQ(After, 0);
      EXPECT_EQ(P.Runs, 1);
      EXPECT_TRUE(Boundary.empty());
      P.Raise = false;
      P.Runs = 0;
      P.InScope([&] { ++After; }, true);
      EXPECT_EQ(After, 1);
      EXPECT_EQ(P.Runs, 1);
    }
  }
}

// Two guards of one scope whose steps both raise on a normal exit: the later guard (ended first)
// raises to the caller, and the earlier one runs while that error unwinds, reporting its own.
TEST_F(GuardsTest, TwoRaisingStepsOfOneScopeGiveTheCallerTheLaterAndTheBoundaryTheEarlier) {
  TObject First;
  std::vector<String> Order;
  auto Raise = [&](const char16_t* What) {
    Order.push_back(What);
    throw Exception(What);
  };
  EXPECT_EQ(MessageOf([&] {
              auto A = OnScopeExitReporting(&First, [&] { Raise(u"made first"); });
              auto B = OnScopeExit([&] { Raise(u"made second"); });
            }),
            u"made second");
  EXPECT_EQ(Order, (std::vector<String>{u"made second", u"made first"}));
  ASSERT_EQ(Boundary.size(), 1u);
  EXPECT_EQ(Boundary[0].first, &First);
  EXPECT_EQ(Boundary[0].second, u"made first");

  // The same with the update bracket as the earlier guard: the list's update is still ended.
  Boundary.clear();
  TStringList List;
  List.SetOnChange([](TObject*) { throw Exception(u"handler"); });
  EXPECT_EQ(MessageOf([&] {
              TUpdateGuard U(List);
              List.Add(u"a");
              auto B = OnScopeExit([&] { throw Exception(u"step"); });
            }),
            u"step");
  EXPECT_EQ(List.UpdateCount(), 0);
  ASSERT_EQ(Boundary.size(), 1u);
  EXPECT_EQ(Boundary[0].second, u"handler");
}

// "Left by an exception" counts the exceptions in flight when the guard was made: a guard made
// while another exception unwinds (in a destructor run by that unwinding) whose own scope ends
// normally still passes its step's error on to the code around it.
TEST_F(GuardsTest, AGuardMadeWhileUnwindingJudgesItsOwnScope) {
  for (TGuardKind Kind : {TGuardKind::Exit, TGuardKind::Reporting, TGuardKind::Update}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    Boundary.clear();
    String Seen;
    struct TCleanup {
      TGuardKind Kind;
      String& Seen;
      ~TCleanup() {
        TGuardProbe P(Kind);
        try {
          P.InScope([] {});
        } catch (const Exception& E) {
          Seen = E.Message();
        }
      }
    };
    EXPECT_EQ(MessageOf([&] {
                TCleanup C{Kind, Seen};
                throw Exception(u"outer");
              }),
              u"outer");
    EXPECT_EQ(Seen, u"step failed");
    EXPECT_TRUE(Boundary.empty());
  }
}

// The undo step of a failed operation runs only when the scope is left by an exception.
TEST_F(GuardsTest, AFailureStepRunsOnlyWhenUnwindingAndReportsItsOwnError) {
  int Undone = 0;
  EXPECT_EQ(MessageOf([&] { auto U = OnScopeFailure([&] { ++Undone; }); }), u"(no exception)");
  EXPECT_EQ(Undone, 0);
  EXPECT_EQ(MessageOf([&] {
              auto U = OnScopeFailure([&] {
                ++Undone;
                throw Exception(u"undo failed");
              });
              throw Exception(u"second");
            }),
            u"second");
  EXPECT_EQ(Undone, 1);
  ASSERT_EQ(Boundary.size(), 1u);
  EXPECT_EQ(Boundary[0].second, u"undo failed");
  // Dismissed (the operation went through up to the point of no return): no undo.
  EXPECT_EQ(MessageOf([&] {
              auto U = OnScopeFailure([&] { ++Undone; });
              U.Dismiss();
              throw Exception(u"third");
            }),
            u"third");
  EXPECT_EQ(Undone, 1);
}
