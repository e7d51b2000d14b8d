// Seeded random sequences on a status bar's panels (added, deleted, moved, given every style, the
// data-aware ones refused, their controls deleted from outside, painted), checked after every step
// against what must hold, and the bar's form stored and read back at the end: each panel of
// style spPanel has one control in the bar, joined by id; the form owns no other panel control;
// the bar's timer runs exactly while a timer-driven panel exists.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ComponentStreams.h"
#include "Forms.h"
#include "VLKStatusBar.h"

namespace {

struct StatusBarModel : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

int PanelControlsOwnedBy(TComponent* Form) {
  int N = 0;
  for (Integer i = 0; i < Form->ComponentCount(); ++i)
    if (dynamic_cast<TVLKStatusCustomPanel*>(Form->Components(i))) ++N;
  return N;
}

bool TimerDriven(TVLKStatusPanelStyle S) {
  return S == spCapsLock || S == spNumLock || S == spScrollLock || S == spDateTime;
}

// What must hold of Bar on Form; answers an empty string or what does not.
std::string Check(TVLKCustomStatusBar* Bar, TComponent* Form) {
  int Controls = 0, Timed = 0;
  for (Integer i = 0; i < Bar->Panels()->Count(); ++i) {
    TVLKStatusPanel* P = Bar->Panels()->Items(i);
    const std::string At = "panel " + std::to_string(i) + ": ";
    if (TimerDriven(P->Style())) ++Timed;
    if (P->Style() != spPanel) {
      if (P->Control()) return At + "a control without style spPanel";
      continue;
    }
    ++Controls;
    if (!P->Control()) return At + "style spPanel without a control";
    if (P->Control()->Parent() != Bar) return At + "its control is not in the bar";
    if (P->Control()->BarPanelId() != P->BarPanelId()) return At + "its control has another id";
  }
  if (PanelControlsOwnedBy(Form) != Controls) return "the form owns another number of controls";
  if (Bar->TimerEnabled() != (Timed > 0)) return "the timer does not follow the panels";
  return {};
}

TEST_F(StatusBarModel, PanelsControlsAndTimerStayInStepAndTravelWithTheForm) {
  for (unsigned Seed = 1; Seed <= 60; ++Seed) {
    std::mt19937 Rng(Seed);
    TForm F(nullptr);
    F.SetBounds(0, 0, 400, 200);
    auto* Bar = new TVLKCustomStatusBar(&F);
    Bar->SetName(u"Bar");
    Bar->SetParent(&F);
    F.Show();
    std::string Trail;
    for (int Step = 0; Step < 40; ++Step) {
      const Integer N = Bar->Panels()->Count();
      const Integer K = N ? static_cast<Integer>(Rng() % N) : 0;
      const std::string At = " " + std::to_string(K) + "; ";
      switch (Rng() % 7) {
        case 0: Bar->Panels()->Add(); Trail += "add; "; break;
        case 1:
          if (N) Bar->Panels()->Delete(K), Trail += "delete" + At;
          break;
        case 2:
        case 3:
          if (N) {
            const auto S = static_cast<TVLKStatusPanelStyle>(Rng() % 10);
            TVLKStatusPanel* P = Bar->Panels()->Items(K);
            const TVLKStatusPanelStyle Was = P->Style();
            Trail += "style " + std::to_string(S) + At;
            if (S == spDBState || S == spDBField) {
              // Refused without a registered class: the panel keeps its style.
              EXPECT_THROW(P->SetStyle(S), EVLKDBAwareProps) << "seed " << Seed;
              EXPECT_EQ(P->Style(), Was) << "seed " << Seed;
            } else {
              P->SetStyle(S);
            }
          }
          break;
        case 4:
          if (N > 1) {
            const Integer To = static_cast<Integer>(Rng() % N);
            Bar->Panels()->Items(K)->SetIndex(To);
            Trail += "move to " + std::to_string(To) + At;
          }
          break;
        case 5: F.FlushPaint(); Trail += "paint; "; break;
        case 6:
          if (N && Bar->Panels()->Items(K)->Control()) {
            delete Bar->Panels()->Items(K)->Control();
            Trail += "delete control" + At;
          }
          break;
      }
      const std::string Wrong = Check(Bar, &F);
      ASSERT_TRUE(Wrong.empty()) << "seed " << Seed << ": " << Wrong << " after " << Trail;
    }
    // The form stored and read into another: the same panels, each control once and joined.
    TMemoryStream M;
    TWriter(&M).WriteRootComponent(&F);
    TForm G(nullptr);
    auto* In = new TVLKCustomStatusBar(&G);
    In->SetName(u"Bar");
    In->SetParent(&G);
    M.SetPosition(0);
    TReader(&M).ReadRootComponent(&G);
    ASSERT_EQ(In->Panels()->Count(), Bar->Panels()->Count()) << "seed " << Seed;
    for (Integer i = 0; i < In->Panels()->Count(); ++i)
      EXPECT_EQ(In->Panels()->Items(i)->Style(), Bar->Panels()->Items(i)->Style())
          << "seed " << Seed << " panel " << i;
    const std::string Wrong = Check(In, &G);
    EXPECT_TRUE(Wrong.empty()) << "seed " << Seed << ", read back: " << Wrong << " after " << Trail;
  }
}

}  // namespace
