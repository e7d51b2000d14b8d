// A style change the bar refuses (a data-aware style with no class registered for it) leaves the
// panel as it was: its style, its panel control and its style's settings object.
#include <gtest/gtest.h>

#include "Forms.h"
#include "VLKStatusBar.h"

namespace {

struct RefusedPanelStyle : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

TEST_F(RefusedPanelStyle, LeavesThePanelAsItWas) {
  for (TVLKStatusPanelStyle From : {spText, spPanel, spCapsLock, spInsert}) {
    for (TVLKStatusPanelStyle To : {spDBState, spDBField}) {
      SCOPED_TRACE(testing::Message() << From << " -> " << To);
      TForm F(nullptr);
      auto* Bar = new TVLKCustomStatusBar(&F);
      Bar->SetParent(&F);
      TVLKStatusPanel* P = Bar->Panels()->Add();
      P->SetStyle(From);
      TVLKStatusCustomPanel* Control = P->Control();
      TVLKStatusStyleProps* Props = P->StyleProps();
      const bool Timer = Bar->TimerEnabled();
      const Integer Owned = F.ComponentCount();
      EXPECT_THROW(P->SetStyle(To), EVLKDBAwareProps);
      EXPECT_EQ(P->Style(), From);
      EXPECT_EQ(P->Control(), Control);
      EXPECT_EQ(P->StyleProps(), Props);
      EXPECT_EQ(Bar->TimerEnabled(), Timer);
      EXPECT_EQ(F.ComponentCount(), Owned);
      if (Control) EXPECT_EQ(Control->Parent(), Bar);
    }
  }
}

}  // namespace
