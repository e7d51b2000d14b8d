// Hidden message windows and window timers on stepped ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Forms.h"
#include "Guards.h"
#include "LayerTimers.h"
#include "MessageWindows.h"
#include "StyleServices.h"
#include "TickCount.h"

namespace {
struct TManualClock {
  Cardinal Now = 5000;
  TManualClock() {
    SetTickCountSource([this] { return Now; });
    SetManualLayerTimers(true);
  }
  ~TManualClock() {
    SetManualLayerTimers(false);
    SetTickCountSource(nullptr);
  }
  void Step(Cardinal Ms) {
    Now += Ms;
    RunDueLayerTimers();
  }
};
}  // namespace

TEST(MessageWindows, HiddenWindowTakesSentAndPostedMessages) {
  Application->Initialize();
  std::vector<std::string> Seen;
  HWND W = AllocateHWnd([&](TMessage& M) {
    Seen.push_back(std::to_string(M.Msg - WM_USER) + ":" + std::to_string(M.WParam));
    M.Result = 7;
  });
  ASSERT_TRUE(IsWindow(W));
  EXPECT_EQ(SendMessage(W, WM_USER + 1, 10, 0), 7);
  EXPECT_TRUE(PostMessage(W, WM_USER + 2, 20, 0));
  Application->ProcessMessages();
  EXPECT_EQ(Seen, (std::vector<std::string>{"1:10", "2:20"}));
  // Posted to a window that is gone: dropped.
  PostMessage(W, WM_USER + 3, 30, 0);
  DeallocateHWnd(W);
  Application->ProcessMessages();
  EXPECT_FALSE(IsWindow(W));
  EXPECT_EQ(Seen.size(), 2u);
}

TEST(MessageWindows, SetTimerSendsWmTimerOnSteppedTicks) {
  Application->Initialize();
  TManualClock Clock;
  std::vector<WPARAM> Ticks;
  HWND W = AllocateHWnd([&](TMessage& M) {
    if (M.Msg == WM_TIMER) Ticks.push_back(M.WParam);
  });
  EXPECT_EQ(SetTimer(W, 3, 100), 3u);
  EXPECT_EQ(SetTimer(W, 4, 250), 4u);
  EXPECT_EQ(SetTimer(W, 0, 100), 0u);      // id 0 is refused
  EXPECT_EQ(SetTimer(123456, 1, 10), 0u);  // unknown window
  Clock.Step(99);
  EXPECT_TRUE(Ticks.empty());
  Clock.Step(1);
  Clock.Step(100);
  Clock.Step(50);
  EXPECT_EQ(Ticks, (std::vector<WPARAM>{3, 3, 4}));
  // Setting a running id again restarts it with the new interval.
  SetTimer(W, 3, 30);
  Ticks.clear();
  Clock.Step(30);
  EXPECT_EQ(Ticks, (std::vector<WPARAM>{3}));
  EXPECT_TRUE(KillTimer(W, 3));
  EXPECT_FALSE(KillTimer(W, 3));
  Ticks.clear();
  Clock.Step(300);
  EXPECT_EQ(Ticks, (std::vector<WPARAM>{4}));
  // The window's end stops its timers.
  DeallocateHWnd(W);
  Clock.Step(1000);
  EXPECT_EQ(Ticks.size(), 1u);
  EXPECT_FALSE(KillTimer(W, 4));
}

TEST(MessageWindows, ProgramWideMessagesReachEveryHiddenWindowOldestFirst) {
  std::vector<std::string> Seen;
  HWND Gone = 0, Late = 0;
  HWND A = AllocateHWnd([&](TMessage& M) {
    Seen.push_back("A" + std::to_string(M.WParam));
    // A window destroyed or made by a handler is left out of this round.
    if (Gone) {
      DeallocateHWnd(Gone);
      Gone = 0;
    }
    if (!Late) Late = AllocateHWnd([&](TMessage&) { Seen.push_back("late"); });
  });
  Gone = AllocateHWnd([&](TMessage&) { Seen.push_back("gone"); });
  HWND C = AllocateHWnd([&](TMessage& M) { Seen.push_back("C" + std::to_string(M.WParam)); });
  SendToMessageWindows(WM_USER, 4, 0);
  EXPECT_EQ(Seen, (std::vector<std::string>{"A4", "C4"}));
  // The theme broadcast reaches them too.
  Seen.clear();
  BroadcastThemeChange();
  EXPECT_EQ(Seen, (std::vector<std::string>{"A0", "C0", "late"}));
  for (HWND W : {A, C, Late}) DeallocateHWnd(W);
  Seen.clear();
  SendToMessageWindows(WM_USER, 1, 0);
  EXPECT_TRUE(Seen.empty());
}
