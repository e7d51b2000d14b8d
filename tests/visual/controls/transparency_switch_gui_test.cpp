// A windowed control of the library switched between opaque and transparent in the states a
// form meets: shown, hidden, before its window exists, switched back and forth, set to the value
// it has. Each is pixel-checked over a parent panel with a picture, and its paints counted.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "Forms.h"
#include "VLKPanels.h"

namespace {

// A panel that counts its paints.
class TCountingPanel : public TVLKCustomPanel {
public:
  using TVLKCustomPanel::TVLKCustomPanel;
  int Paints = 0;

protected:
  void Paint() override {
    ++Paints;
    TVLKCustomPanel::Paint();
  }
};

QRgb ColourRgb(TColor C) {
  const Cardinal V = static_cast<Cardinal>(ColorToRGB(C));
  return qRgb(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF) & 0xFFFFFF;
}

// A form with a parent panel that shows a red picture, and a blue counting panel on it.
struct VLKTransparencySwitch : ::testing::Test {
  void SetUp() override {
    Application->Initialize();
    List = std::make_unique<TImageList>(nullptr);
    List->SetSize(8, 8);
    TBitmap Red;
    Red.SetSize(8, 8);
    Red.Canvas()->Brush()->SetColor(clRed);
    Red.Canvas()->FillRect({0, 0, 8, 8});
    List->Add(&Red, nullptr);
    F = std::make_unique<TForm>(nullptr);
    F->SetBounds(0, 0, 320, 220);
    auto* P = new TVLKCustomParentPanel(F.get());
    P->SetParent(F.get());
    P->SetBounds(5, 5, 150, 120);
    P->SetImageList(List.get());
    C = new TCountingPanel(F.get());
    C->SetParent(P);
    C->SetBounds(10, 10, 80, 60);
    C->SetColor(clBlue);
  }
  void TearDown() override {
    F.reset();
    List.reset();
  }
  // The colour shown in the middle of the counting panel after the pending paints.
  QRgb Shown() {
    F->FlushPaint();
    const TPoint O = C->FormClientOrigin();
    return F->BackingImage()->pixel(O.X + 40, O.Y + 30) & 0xFFFFFF;
  }
  std::unique_ptr<TImageList> List;
  std::unique_ptr<TForm> F;
  TCountingPanel* C = nullptr;
};

// Shown: every switch repaints the control and shows the new look at the next paint, back and
// forth; a value the control already has repaints nothing.
TEST_F(VLKTransparencySwitch, AShownControlRepaintsOnEverySwitchAndOnlyThen) {
  F->Show();
  ASSERT_EQ(Shown(), ColourRgb(clBlue));
  ASSERT_FALSE(C->IsThemed());  // the windowed background is the control's own to paint
  for (bool Transparent : {false, true, true, false, false, true, false}) {
    SCOPED_TRACE(Transparent);
    const bool Changes = C->Transparent() != Transparent;
    C->Paints = 0;
    C->SetTransparent(Transparent);
    EXPECT_EQ(Shown(), ColourRgb(Transparent ? clRed : clBlue));
    if (Changes)
      EXPECT_EQ(C->Paints, 1);
    else
      EXPECT_EQ(C->Paints, 0);
  }
}

// Switched while hidden, or before the form has shown it, the control shows the look of its
// last setting once it is shown.
TEST_F(VLKTransparencySwitch, AControlSwitchedOutOfSightShowsItsLastSettingWhenShown) {
  struct Case {
    const char* Name;
    bool FormShownFirst;  // false: the switches come before the form is shown
    std::initializer_list<bool> Switches;
  } Cases[] = {{"hidden, made transparent", true, {true}},
               {"hidden, made transparent and back", true, {true, false}},
               {"hidden, back and forth", true, {true, false, true}},
               {"before the form is shown, made transparent", false, {true}},
               {"before the form is shown, made transparent and back", false, {true, false}}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    SetUp();
    if (K.FormShownFirst) {
      F->Show();
      ASSERT_EQ(Shown(), ColourRgb(clBlue));
      C->SetVisible(false);
      F->FlushPaint();
    }
    for (bool T : K.Switches) C->SetTransparent(T);
    const bool Last = *(K.Switches.end() - 1);
    if (K.FormShownFirst)
      C->SetVisible(true);
    else
      F->Show();
    EXPECT_EQ(Shown(), ColourRgb(Last ? clRed : clBlue));
    TearDown();
  }
}

}  // namespace
