// A focused radio button is drawn again when a setting of its focus look changes, and only then.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Forms.h"
#include "VLKRadioGroup.h"

namespace {

// Counts its paints.
class TCountingRadio : public TVLKRadioButton {
public:
  using TVLKRadioButton::TVLKRadioButton;
  Integer Paints = 0;

protected:
  void Paint() override {
    ++Paints;
    TVLKRadioButton::Paint();
  }
};

TEST(RadioFocusLook, AFocusedButtonIsDrawnAgainWhenItsFocusLookChanges) {
  Application->Initialize();
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBounds(0, 0, 300, 200);
  auto* B = new TCountingRadio(F.get());
  B->SetParent(F.get());
  B->SetBounds(10, 10, 120, 24);
  B->SetCaption(u"Volba");
  auto* Other = new TCountingRadio(F.get());
  Other->SetParent(F.get());
  Other->SetBounds(10, 50, 120, 24);
  F->Show();
  B->SetFocus();
  ASSERT_TRUE(B->Focused());
  struct Step {
    const char* Name;
    std::function<void(TVLKButtonControl*)> Set;
  } Steps[] = {
      {"use focus colour on", [](TVLKButtonControl* C) { C->SetUseFocusColor(true); }},
      {"use focus colour off", [](TVLKButtonControl* C) { C->SetUseFocusColor(false); }},
      {"focus colour", [](TVLKButtonControl* C) { C->SetFocusColor(clRed); }},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Name);
    F->FlushPaint();
    B->Paints = Other->Paints = 0;
    S.Set(B);
    S.Set(Other);
    F->FlushPaint();
    EXPECT_GT(B->Paints, 0);
    // The button without the focus shows no focus look: nothing to draw again.
    EXPECT_EQ(Other->Paints, 0);
  }
}

}  // namespace
