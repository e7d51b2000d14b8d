// Hints: the pause, the hide pause, CM_HINTSHOW, OnShowHint, HideHint, on a stepped clock.
#include <gtest/gtest.h>

#include "Files.h"
#include "Forms.h"
#include "Hints.h"
#include "LayerTimers.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "TickCount.h"

namespace {
// A control that answers CM_HINTSHOW as told.
class THintProbe : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  LRESULT Answer = 0;
  String Replace;
  Integer Asked = 0;

protected:
  void WndProc(TMessage& M) override {
    if (M.Msg == CM_HINTSHOW) {
      ++Asked;
      auto R = MessageRecord<TCMHintShow>(M);
      if (!Replace.empty()) R.HintInfo->HintStr = Replace;
      M.Result = Answer;
      return;
    }
    TCustomControl::WndProc(M);
  }
};

class HintTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    SetTickCountSource([this] { return Now; });
    SetManualLayerTimers(true);
    F = new TForm(nullptr);
    F->SetBounds(100, 100, 300, 200);
    F->SetShowHint(true);
    A = new THintProbe(F);
    A->SetParent(F);
    A->SetBounds(10, 10, 50, 20);
    A->SetHint(u"Saves the file|Saves the current file under its name");
    B = new THintProbe(F);
    B->SetParent(F);
    B->SetBounds(100, 10, 50, 20);
    B->SetHint(u"Second");
    Plain = new TLabel(F);
    Plain->SetParent(F);
    Plain->SetBounds(10, 100, 50, 20);
    F->Show();
  }
  void TearDown() override {
    HideHint();
    SetOnShowHint(nullptr);
    delete F;
    SetManualLayerTimers(false);
    SetTickCountSource(nullptr);
  }
  void Step(Cardinal Ms) {
    Now += Ms;
    RunDueLayerTimers();
  }
  void MoveTo(TControl* C, Integer X = 5, Integer Y = 5) {
    TPoint O = C->FormClientOrigin();
    F->HandleMouseEvent(WM_MOUSEMOVE, {O.X + X, O.Y + Y}, {});
  }
  Cardinal Now = 1000000;
  TForm* F = nullptr;
  THintProbe* A = nullptr;
  THintProbe* B = nullptr;
  TLabel* Plain = nullptr;
};
}  // namespace

TEST_F(HintTest, PauseShowHideAndMoveOn) {
  MoveTo(A);
  Step(499);
  EXPECT_EQ(ShownHintWindow(), nullptr);
  Step(1);
  ASSERT_NE(ShownHintWindow(), nullptr);
  EXPECT_EQ(ShownHintText(), u"Saves the file");
  EXPECT_FALSE(ShownHintWindow()->Active());
  EXPECT_EQ(Screen->ActiveForm(), F);
  // Under the pointer, on the screen.
  TPoint S = A->ClientToScreen({5, 5});
  EXPECT_EQ(ShownHintWindow()->Left(), S.X);
  EXPECT_EQ(ShownHintWindow()->Top(), S.Y + 20);
  // Moving inside the control keeps it; moving on reshows after the short pause.
  MoveTo(A, 8, 8);
  EXPECT_NE(ShownHintWindow(), nullptr);
  MoveTo(B);
  EXPECT_EQ(ShownHintWindow(), nullptr);
  Step(50);
  EXPECT_EQ(ShownHintText(), u"Second");
  // The hide pause.
  Step(2499);
  EXPECT_NE(ShownHintWindow(), nullptr);
  Step(1);
  EXPECT_EQ(ShownHintWindow(), nullptr);
  // A control without a hint ends it; the next one waits the full pause.
  MoveTo(Plain);
  MoveTo(A);
  Step(50);
  EXPECT_EQ(ShownHintWindow(), nullptr);
  Step(450);
  EXPECT_NE(ShownHintWindow(), nullptr);
  // A press, a key and HideHint end it.
  F->HandleMouseEvent(WM_LBUTTONDOWN, {15, 15}, {});
  EXPECT_EQ(ShownHintWindow(), nullptr);
  F->HandleMouseEvent(WM_LBUTTONUP, {15, 15}, {});
  MoveTo(B);
  Step(500);
  ASSERT_NE(ShownHintWindow(), nullptr);
  F->SimulateKey(VK_SHIFT);
  EXPECT_EQ(ShownHintWindow(), nullptr);
  ActivateHint(B->ClientToScreen({5, 5}));
  EXPECT_NE(ShownHintWindow(), nullptr);
  HideHint();
  EXPECT_EQ(ShownHintWindow(), nullptr);
}

TEST_F(HintTest, HintShowAnswersAndHandlers) {
  // CM_HINTSHOW answering 1: no hint.
  A->Answer = 1;
  MoveTo(A);
  Step(500);
  EXPECT_EQ(A->Asked, 1);
  EXPECT_EQ(ShownHintWindow(), nullptr);
  // The handler replaces the text; OnShowHint sees it and may refuse.
  A->Answer = 0;
  A->Replace = u"Replaced";
  String Seen;
  SetOnShowHint([&](String& Hint, bool& CanShow, THintInfo& Info) {
    Seen = Hint;
    EXPECT_EQ(Info.HintControl, A);
    CanShow = Hint != u"Refused";
  });
  ActivateHint(A->ClientToScreen({5, 5}));
  EXPECT_EQ(Seen, u"Replaced");
  EXPECT_EQ(ShownHintText(), u"Replaced");
  A->Replace = u"Refused";
  ActivateHint(A->ClientToScreen({5, 5}));
  EXPECT_EQ(ShownHintWindow(), nullptr);
  // Hints off: in the form and its controls, or for the program.
  A->Replace.clear();
  SetOnShowHint(nullptr);
  F->SetShowHint(false);
  ActivateHint(A->ClientToScreen({5, 5}));
  EXPECT_EQ(ShownHintWindow(), nullptr);
  F->SetShowHint(true);
  SetShowHints(false);
  ActivateHint(A->ClientToScreen({5, 5}));
  EXPECT_EQ(ShownHintWindow(), nullptr);
  SetShowHints(true);
  // A control freed under the pointer gives no hint later.
  MoveTo(B);
  delete B;
  Step(500);
  EXPECT_EQ(ShownHintWindow(), nullptr);
  EXPECT_EQ(GetLongHint(u"a|b"), u"b");
}

TEST_F(HintTest, Gallery) {
  A->SetHint(u"A hint with a longer text that wraps onto a second line in the hint window");
  MoveTo(A);
  Step(500);
  THintWindow* W = ShownHintWindow();
  ASSERT_NE(W, nullptr);
  W->FlushPaint();
  ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
  EXPECT_TRUE(SaveFormToPng(W, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/hint.png")));
}
