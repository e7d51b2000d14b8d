// Controls and forms freed while the framework still holds them: during painting, from a
// handler, with messages waiting. Each test checks what a kept dangling pointer would change
// (a handler run, a control still counted, the focus moved); under the address sanitizer the
// dangling access itself fails the test as well.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include "Edits.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace {
class LifetimeTest : public ::testing::Test {
protected:
  void SetUp() override { Application->Initialize(); }
  void TearDown() override { Application->SetOnException(nullptr); }
};
}  // namespace

// The exception display runs a message loop; a form released meanwhile is gone when the
// display returns, and neither the paint nor the window may touch it afterwards.
TEST_F(LifetimeTest, PaintThatRaisesWhileItsFormIsReleased) {
  for (bool FromWindow : {false, true}) {
    auto* F = new TForm(nullptr);
    auto* Box = new TPaintBox(F);
    Box->SetParent(F);
    F->Show();
    Application->ProcessMessages();
    Integer Shown = 0;
    Box->SetOnPaint([](TObject*) { throw Exception(u"paint"); });
    Application->SetOnException([&](TObject*, Exception*) {
      ++Shown;
      F->Release();
      Application->ProcessMessages();
    });
    HWND H = F->Handle();
    if (FromWindow) {
      Box->Invalidate();
      F->Window()->repaint();  // Qt's paint event paints what is invalid
    } else {
      Box->Repaint();
    }
    EXPECT_EQ(Shown, 1) << FromWindow;
    EXPECT_FALSE(IsWindow(H));
    Application->ProcessMessages();
  }
}

// A paint handler that frees a sibling: the rest of the painting skips it.
TEST_F(LifetimeTest, PaintHandlerFreesASibling) {
  TForm F(nullptr);
  auto* First = new TPaintBox(&F);
  First->SetParent(&F);
  auto* Second = new TPaintBox(&F);
  Second->SetParent(&F);
  auto* Window = new TButton(&F);
  Window->SetParent(&F);
  Window->SetLeft(120);
  Integer SecondPainted = 0;
  Second->SetOnPaint([&](TObject*) { ++SecondPainted; });
  First->SetOnPaint([&](TObject*) {
    delete Second;
    delete Window;
    First->SetOnPaint(nullptr);
  });
  F.Show();
  F.Repaint();
  EXPECT_EQ(SecondPainted, 0);
  EXPECT_EQ(F.ControlCount(), 1);
  F.Hide();
}

// A label's focus control freed before the label: its accelerator does nothing.
TEST_F(LifetimeTest, LabelForgetsAFreedFocusControl) {
  TForm F(nullptr);
  auto* L = new TLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"&Jméno");
  auto* B = new TButton(&F);
  B->SetParent(&F);
  L->SetFocusControl(B);
  auto* E = new TEdit(&F);
  E->SetParent(&F);
  E->SetTop(40);
  F.Show();
  E->SetFocus();
  delete B;
  EXPECT_EQ(L->FocusControl(), nullptr);
  // The accelerator finds no control: the focus stays where it was and nothing is typed.
  F.SimulateKey('J', {ssAlt});
  EXPECT_EQ(F.ActiveControl(), E);
  EXPECT_EQ(E->Text(), u"");
  F.Hide();
}

// A modal form released from one of its handlers: it closes with mrCancel when nothing else
// was chosen and is freed once its modal loop has returned.
TEST_F(LifetimeTest, ModalFormReleasedFromItsOwnHandler) {
  for (TModalResult Chosen : {mrNone, mrOk}) {
    auto* F = new TForm(nullptr);
    auto* B = new TButton(F);
    B->SetParent(F);
    B->SetModalResult(Chosen);
    bool Destroyed = false;
    F->SetOnDestroy([&](TObject*) { Destroyed = true; });
    B->SetOnClick([F](TObject*) { F->Release(); });
    QTimer::singleShot(0, [F, B] { F->SimulateClick(B); });
    TModalResult R = F->ShowModal();
    EXPECT_EQ(R, Chosen == mrNone ? mrCancel : Chosen);
    EXPECT_FALSE(Destroyed);
    Application->ProcessMessages();
    EXPECT_TRUE(Destroyed);
  }
}

// A timer freed by its own handler.
TEST_F(LifetimeTest, TimerFreedByItsOwnHandler) {
  auto* T = new TTimer(nullptr);
  T->SetInterval(1);
  bool Fired = false;
  T->SetOnTimer([&](TObject* Sender) {
    Fired = true;
    delete static_cast<TTimer*>(Sender);
  });
  for (int I = 0; I < 200 && !Fired; ++I) Application->HandleMessage();
  EXPECT_TRUE(Fired);
  Application->ProcessMessages();
}

// A control freed with Free is marked as going before its own destructors run, and so is
// everything it owns: a class's destructor and an owned component asked meanwhile see it going,
// and do no work for a control about to vanish (no repaint, no re-layout, no handler).
TEST_F(LifetimeTest, AControlFreedIsGoingBeforeItsDestructorsRun) {
  struct TProbe : TCustomControl {
    using TCustomControl::TCustomControl;
    bool* SelfGoing = nullptr;
    bool* OwnedGoing = nullptr;
    TComponent* Owned = nullptr;
    ~TProbe() override {
      *SelfGoing = ComponentState().Contains(csDestroying);
      *OwnedGoing = Owned->ComponentState().Contains(csDestroying);
    }
  };
  bool SelfGoing = false, OwnedGoing = false;
  auto* P = new TProbe(nullptr);
  P->SelfGoing = &SelfGoing;
  P->OwnedGoing = &OwnedGoing;
  P->Owned = new TComponent(P);
  P->Free();
  EXPECT_TRUE(SelfGoing);
  EXPECT_TRUE(OwnedGoing);
}
