// Base objects, controllers with their links, and the sizing hit test.
#include <gtest/gtest.h>

#include "VLKClasses.h"

namespace {

// Records handler calls in firing order. Named builds a handler that appends its tag and captures
// this, so the log must outlive every object holding one.
struct TLog {
  std::vector<std::string> Calls;
  TNotifyEvent Named(const std::string& N) {
    return [this, N](TObject*) { Calls.push_back(N); };
  }
};

}  // namespace

// TVLKObject keeps a flag, not a counter: the second BeginUpdate adds nothing and one EndUpdate
// ends the update. While it lasts, Change fires nothing. EndUpdate(true) fires even with no update
// open, and GetChange fires too, so the log grows 1, 2, 3.
TEST(VLKObject, UpdateFlagDoesNotNest) {
  TLog L;
  TVLKObject O(nullptr);
  O.SetOnChange(L.Named("o"));
  O.BeginUpdate();
  O.BeginUpdate();
  O.Change();
  EXPECT_TRUE(L.Calls.empty());
  O.EndUpdate(false);
  EXPECT_FALSE(O.IsUpdating());
  O.Change();
  EXPECT_EQ(L.Calls.size(), 1u);
  O.EndUpdate(true);
  O.GetChange(nullptr);
  EXPECT_EQ(L.Calls.size(), 3u);
  EXPECT_EQ(O.GetSetStr(), u"");
}

// TVLKCustomComponent counts nested updates. Only the EndUpdate that brings the count back to zero
// fires, and one more at zero neither goes negative nor stays silent. VLKSupports finds the
// component interface but not the background one, and it answers false for a null object.
TEST(VLKCustomComponent, UpdateCounterNests) {
  TLog L;
  TVLKCustomComponent C(nullptr);
  C.SetOnChange(L.Named("c"));
  C.BeginUpdate();
  C.BeginUpdate();
  C.EndUpdate(true);
  EXPECT_TRUE(L.Calls.empty());
  C.EndUpdate(true);
  EXPECT_EQ(L.Calls.size(), 1u);
  C.EndUpdate(true);  // at 0: stays 0 and fires when asked
  EXPECT_EQ(L.Calls.size(), 2u);
  EXPECT_FALSE(C.IsUpdating());
  IVLKInterface* I;
  EXPECT_TRUE(VLKSupports(&C, IVLKComponent::IID, I));
  EXPECT_FALSE(VLKSupports(&C, IVLKBackground::IID, I));
  EXPECT_FALSE(VLKSupports(nullptr, IVLKComponent::IID, I));
}

// Registered links hear a change after the controller's own handler, in registration order, with
// the controller as sender. The null registration adds no client, as the later counts of 3 and 2
// show.
TEST(VLKBaseController, LinksInOrderAndCleanup) {
  TLog L;
  auto* Ctl = new TVLKBaseController(nullptr);
  EXPECT_FALSE(Ctl->ComponentStyle().Contains(csInheritable));
  Ctl->SetOnChange(L.Named("self"));
  TVLKChangeLink A, B, C;
  TObject* SeenSender = nullptr;
  A.SetOnChange([&](TObject* S) {
    SeenSender = S;
    L.Calls.push_back("A");
  });
  B.SetOnChange(L.Named("B"));
  C.SetOnChange(L.Named("C"));
  Ctl->RegisterChanges(&A);
  Ctl->RegisterChanges(&B);
  Ctl->RegisterChanges(&C);
  Ctl->RegisterChanges(nullptr);
  Ctl->Change();
  EXPECT_EQ(L.Calls, (std::vector<std::string>{"self", "A", "B", "C"}));
  EXPECT_EQ(SeenSender, Ctl);
  L.Calls.clear();
  Ctl->BeginUpdate();
  Ctl->Change();
  Ctl->EndUpdate(false);
  Ctl->BeginLoading();
  Ctl->Change();
  EXPECT_TRUE(L.Calls.empty());
  // Neither EndUpdate(false) nor EndLoading replays the changes made meanwhile, so the next log
  // holds only the later Change.
  Ctl->EndLoading();
  Ctl->UnRegisterChanges(&B);
  EXPECT_EQ(B.Sender(), nullptr);
  Ctl->Change();
  EXPECT_EQ(L.Calls, (std::vector<std::string>{"self", "A", "C"}));
  {
    TVLKChangeLink D;
    Ctl->RegisterChanges(&D);
    EXPECT_EQ(Ctl->ClientCount(), 3);
  }  // a link that goes unregisters itself
  EXPECT_EQ(Ctl->ClientCount(), 2);
  delete Ctl;
  EXPECT_EQ(A.Sender(), nullptr);
  EXPECT_EQ(C.Sender(), nullptr);
}

// Each registration adds an entry, so a link registered twice counts twice. Destroying it removes
// both, and Change then gives Calls 1 rather than 201.
TEST(VLKBaseController, ALinkRegisteredTwiceLeavesWithAllItsEntries) {
  TVLKBaseController Ctl(nullptr);
  int Calls = 0;
  TVLKChangeLink Kept;
  Kept.SetOnChange([&](TObject*) { ++Calls; });
  Ctl.RegisterChanges(&Kept);
  {
    auto Twice = std::make_unique<TVLKChangeLink>();
    Twice->SetOnChange([&](TObject*) { Calls += 100; });
    Ctl.RegisterChanges(Twice.get());
    Ctl.RegisterChanges(Twice.get());
    EXPECT_EQ(Ctl.ClientCount(), 3);
  }
  EXPECT_EQ(Ctl.ClientCount(), 1);
  Ctl.Change();  // reaches the link left, never the one gone
  EXPECT_EQ(Calls, 1);
}

// The border is 4 on a 100 by 50 rectangle. A point 2 from an edge lies in that edge's zone, and 2
// from two edges in the corner. (96,46) is 4 from the right and bottom and already outside, so the
// zones cover distances below 4.
TEST(VLKHitTest, Zones) {
  TRect R{0, 0, 100, 50};
  struct {
    TPoint P;
    Integer Code;
  } Cases[] = {{{98, 48}, HTBOTTOMRIGHT}, {{2, 48}, HTBOTTOMLEFT}, {{50, 48}, HTBOTTOM},
               {{98, 2}, HTTOPRIGHT},     {{2, 2}, HTTOPLEFT},     {{50, 2}, HTTOP},
               {{98, 25}, HTRIGHT},       {{2, 25}, HTLEFT},       {{50, 25}, HTNOWHERE},
               {{96, 46}, HTNOWHERE}};
  for (const auto& C : Cases)
    EXPECT_EQ(VLKControlSizingHitTest(0, C.P, R, 4), C.Code) << C.P.X << "," << C.P.Y;
}
