// Activation and focus across forms, modal blocking, and the input services that route to a
// control: keypad keys, the wheel, cursors, cancel mode and the control-list veto.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace {
std::vector<std::string> Log;

// A focusable control that records focus messages and enter/exit.
class TFocusProbe : public TCustomControl {
public:
  TFocusProbe(TComponent* AOwner, TWinControl* AParent, const char* ATag)
      : TCustomControl(AOwner), FTag(ATag) {
    SetParent(AParent);
    SetTabStop(true);
    SetBounds(10, 10, 40, 20);
  }
  std::string FTag;
  std::vector<TControl*> CancelModes;
  std::vector<Word> Keys;

protected:
  void WMSetFocus(TWMSetFocus& M) override {
    Log.push_back(FTag + ".Set");
    TCustomControl::WMSetFocus(M);
  }
  void WMKillFocus(TWMKillFocus& M) override {
    Log.push_back(FTag + ".Kill");
    TCustomControl::WMKillFocus(M);
  }
  void DoEnter() override {
    Log.push_back(FTag + ".Enter");
    TCustomControl::DoEnter();
  }
  void DoExit() override {
    Log.push_back(FTag + ".Exit");
    TCustomControl::DoExit();
  }
  void CMCancelMode(TCMCancelMode& M) override { CancelModes.push_back(M.Sender); }
  void KeyDown(Word& Key, TShiftState Shift) override {
    Keys.push_back(Key);
    if (Shift.Contains(ssShift)) Keys.push_back(0xFFFF);  // marks a shifted key
    TCustomControl::KeyDown(Key, Shift);
  }
  void CMEnabledChanged(TCMEnabledChanged& M) override {
    Log.push_back(FTag + ".EnabledChanged");
    TCustomControl::CMEnabledChanged(M);
  }
};

TForm* MakeForm(const char* Tag, TFocusProbe*& Probe) {
  auto* F = new TForm(nullptr);
  F->SetClientSize(200, 100);
  F->SetOnActivate([Tag](TObject*) { Log.push_back(std::string(Tag) + "+"); });
  F->SetOnDeactivate([Tag](TObject*) { Log.push_back(std::string(Tag) + "-"); });
  std::string T = Tag;
  T[0] = static_cast<char>(std::tolower(T[0]));
  Probe = new TFocusProbe(F, F, T == "main" ? "m" : T == "dlg" ? "d" : T == "inner" ? "i" : "s");
  return F;
}

// Runs Action from inside the message loop that is running next.
void InLoop(std::function<void()> Action) { QTimer::singleShot(0, Action); }

void Settle() {
  for (int I = 0; I < 5; ++I) Application->ProcessMessages();
}

using TLog = std::vector<std::string>;

class ActivationTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    Log.clear();
    Main = MakeForm("Main", M);
    Dlg = MakeForm("Dlg", D);
  }
  void TearDown() override {
    delete Dlg;
    delete Main;
  }
  TForm* Main;
  TForm* Dlg;
  TFocusProbe* M;
  TFocusProbe* D;
};
}  // namespace

// The activation table: OnActivate/OnDeactivate, focus messages and the active form per step.
TEST_F(ActivationTest, ModalDialogOverASettledMainForm) {
  Main->Show();
  Settle();
  EXPECT_EQ(Log, (TLog{"Main+", "m.Set", "m.Enter"}));
  Log.clear();
  TCustomForm* ActiveInside = nullptr;
  InLoop([&] {
    ActiveInside = Screen->ActiveForm();
    Log.push_back("--");
    Dlg->SetModalResult(mrOk);
  });
  EXPECT_EQ(Dlg->ShowModal(), mrOk);
  EXPECT_EQ(ActiveInside, Dlg);
  // Back from the dialog: no OnActivate for the owner, no exit/enter, but its focused control
  // gets the focus back.
  EXPECT_EQ(Log,
            (TLog{"m.Kill", "Main-", "Dlg+", "d.Set", "d.Enter", "--", "d.Kill", "Dlg-", "m.Set"}));
  EXPECT_EQ(Screen->ActiveForm(), Main);
  EXPECT_TRUE(M->Focused());
  Settle();  // late activation events of the window system change nothing
  EXPECT_EQ(Screen->ActiveForm(), Main);
  EXPECT_EQ(Log.back(), "m.Set");
}

TEST_F(ActivationTest, ModalDialogRightAfterShowingTheMainForm) {
  // Start-up prompts: the dialog opens with no message loop after the main form was shown, so
  // the window system's activation of the main form arrives while the dialog runs.
  TLog ActiveInside;
  InLoop([&] {
    Settle();
    ActiveInside.push_back(Screen->ActiveForm() == Dlg ? "Dlg" : "other");
    Dlg->SetModalResult(mrCancel);
  });
  Main->Show();
  Dlg->ShowModal();
  EXPECT_EQ(ActiveInside, TLog{"Dlg"});
  EXPECT_EQ(Log, (TLog{"Main+", "m.Set", "m.Enter", "m.Kill", "Main-", "Dlg+", "d.Set", "d.Enter",
                       "d.Kill", "Dlg-", "m.Set"}));
}

TEST_F(ActivationTest, ModalInModalActivatesTheOuterDialogOnce) {
  TFocusProbe* I = nullptr;
  std::unique_ptr<TForm> Inner(MakeForm("Inner", I));
  Main->Show();
  Settle();
  Log.clear();
  std::vector<TCustomForm*> Active;
  InLoop([&] {
    Active.push_back(Screen->ActiveForm());
    InLoop([&] {
      Active.push_back(Screen->ActiveForm());
      Inner->SetModalResult(mrOk);
    });
    Inner->ShowModal();
    Active.push_back(Screen->ActiveForm());
    Dlg->SetModalResult(mrOk);
  });
  Dlg->ShowModal();
  EXPECT_EQ(Active, (std::vector<TCustomForm*>{Dlg, Inner.get(), Dlg}));
  EXPECT_EQ(
      Log, (TLog{"m.Kill", "Main-", "Dlg+", "d.Set", "d.Enter", "d.Kill", "Dlg-", "Inner+", "i.Set",
                 "i.Enter", "i.Kill", "Inner-", "d.Set", "d.Kill", "Dlg-", "m.Set"}));
}

TEST_F(ActivationTest, SwitchingBetweenNonModalFormsIsARealActivation) {
  Main->Show();
  Settle();
  Log.clear();
  Dlg->Show();  // a second, non-modal window
  EXPECT_EQ(Screen->ActiveForm(), Dlg);
  Main->SimulateClick(Main);  // a press in the main window activates it
  EXPECT_EQ(Screen->ActiveForm(), Main);
  Dlg->Hide();
  EXPECT_EQ(Log, (TLog{"m.Kill", "Main-", "Dlg+", "d.Set", "d.Enter", "d.Kill", "Dlg-", "Main+",
                       "m.Set"}));
  Log.clear();
  // The program losing the desktop's focus and getting it back: focus messages only.
  Main->HandleActivation(false);
  EXPECT_FALSE(Application->Active());
  Main->HandleActivation(true);
  EXPECT_TRUE(Application->Active());
  EXPECT_EQ(Log, (TLog{"m.Kill", "m.Set"}));
}

// The stay-on-top style reaches the window as the window system's hint, set before the window
// exists or while it is shown, and the normal style takes it away again; the border style's
// flags stay as they were.
TEST_F(ActivationTest, StayOnTopFormsCarryTheWindowHint) {
  auto OnTop = [](TForm* F) { return F->Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
  EXPECT_EQ(Dlg->FormStyle(), fsNormal);
  Dlg->SetBorderStyle(bsDialog);
  Dlg->SetFormStyle(fsStayOnTop);
  Dlg->Show();
  Main->Show();
  EXPECT_TRUE(OnTop(Dlg));
  EXPECT_FALSE(OnTop(Main));
  EXPECT_TRUE(Dlg->Window()->windowFlags().testFlag(Qt::Dialog));
  Dlg->SetFormStyle(fsNormal);
  EXPECT_FALSE(OnTop(Dlg));
  EXPECT_TRUE(Dlg->Window()->isVisible());  // new flags do not hide a shown window
  Main->SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(OnTop(Main));
  EXPECT_TRUE(Main->Window()->isVisible());
  Dlg->Hide();
  Main->Hide();
}

// SetFocus on a form activates it and leaves its focused control as it was; on the active form
// it does nothing; a hidden form refuses.
TEST_F(ActivationTest, SetFocusOnAFormActivatesItAndKeepsItsControl) {
  Main->Show();
  Dlg->Show();
  Settle();
  Log.clear();
  Main->SetFocus();
  EXPECT_EQ(Screen->ActiveForm(), Main);
  EXPECT_EQ(Main->ActiveControl(), M);
  EXPECT_TRUE(M->Focused());
  EXPECT_EQ(Log, (TLog{"d.Kill", "Dlg-", "Main+", "m.Set"}));
  Log.clear();
  Main->SetFocus();
  EXPECT_EQ(Main->ActiveControl(), M);
  EXPECT_TRUE(Log.empty());
  Dlg->Hide();
  EXPECT_THROW(Dlg->SetFocus(), EInvalidOperation);
  EXPECT_EQ(Screen->ActiveForm(), Main);
}

TEST_F(ActivationTest, AModalLoopBlocksTheOtherFormsWithoutDisablingThem) {
  auto* Button = new TButton(Main);
  Button->SetParent(Main);
  Button->SetBounds(100, 10, 60, 23);
  int Clicks = 0;
  Button->SetOnClick([&](TObject*) { ++Clicks; });
  Main->Show();
  Settle();
  Log.clear();
  bool CanFocusInside = true, WindowEnabledInside = true, EnabledInside = false;
  bool Raised = false;
  InLoop([&] {
    CanFocusInside = M->CanFocus();
    WindowEnabledInside = Main->WindowEnabled();
    EnabledInside = Main->Enabled();
    Main->SimulateClick(Button);
    Main->SimulateKey(VK_TAB);
    try {
      M->SetFocus();
    } catch (const EInvalidOperation&) {
      Raised = true;
    }
    Dlg->SetModalResult(mrOk);
  });
  Dlg->ShowModal();
  EXPECT_FALSE(CanFocusInside);
  EXPECT_FALSE(WindowEnabledInside);
  EXPECT_TRUE(EnabledInside);  // the property is untouched: no CM_ENABLEDCHANGED
  EXPECT_TRUE(Raised);
  EXPECT_EQ(Clicks, 0);
  EXPECT_EQ(Main->FocusedControl(), M);
  EXPECT_TRUE(Main->WindowEnabled());
  EXPECT_TRUE(M->CanFocus());
  for (const std::string& L : Log) EXPECT_EQ(L.find("EnabledChanged"), std::string::npos) << L;
}

// ---------------------------------------------------------------------------------------------

namespace {
void SendKeyEvent(TCustomForm* F, int QtKey, Qt::KeyboardModifiers Mods, const QString& Text) {
  QKeyEvent Press(QEvent::KeyPress, QtKey, Mods, Text);
  QCoreApplication::sendEvent(F->Window(), &Press);
  QKeyEvent Release(QEvent::KeyRelease, QtKey, Mods, Text);
  QCoreApplication::sendEvent(F->Window(), &Release);
}
}  // namespace

TEST_F(ActivationTest, KeypadKeysArriveAsTheirOwnVirtualKeys) {
  Main->Show();
  struct TCase {
    int QtKey;
    Qt::KeyboardModifiers Mods;
    const char* Text;
    std::vector<Word> Want;  // 0xFFFF after a key: it came with Shift
  };
  const Qt::KeyboardModifiers Pad = Qt::KeypadModifier;
  const TCase Cases[] = {
      {Qt::Key_Plus, Pad, "+", {VK_ADD}},
      {Qt::Key_Minus, Pad, "-", {VK_SUBTRACT}},
      {Qt::Key_Asterisk, Pad, "*", {VK_MULTIPLY}},
      {Qt::Key_Slash, Pad, "/", {VK_DIVIDE}},
      {Qt::Key_Period, Pad, ".", {VK_DECIMAL}},
      {Qt::Key_Comma, Pad, ",", {VK_DECIMAL}},
      {Qt::Key_0, Pad, "0", {VK_NUMPAD0}},
      {Qt::Key_5, Pad, "5", {static_cast<Word>(VK_NUMPAD0 + 5)}},
      {Qt::Key_9, Pad, "9", {static_cast<Word>(VK_NUMPAD0 + 9)}},
      {Qt::Key_Enter, Pad, "\r", {VK_RETURN}},
      {Qt::Key_Plus, Qt::NoModifier, "+", {VK_OEM_PLUS}},
      {Qt::Key_Minus, Qt::NoModifier, "-", {VK_OEM_MINUS}},
      {Qt::Key_Asterisk, Qt::ShiftModifier, "*", {'8', 0xFFFF}},
      {Qt::Key_5, Qt::NoModifier, "5", {'5'}},
  };
  for (const TCase& C : Cases) {
    M->Keys.clear();
    SendKeyEvent(Main, C.QtKey, C.Mods, QString::fromLatin1(C.Text));
    EXPECT_EQ(M->Keys, C.Want) << "Qt key " << C.QtKey << " modifiers " << C.Mods.toInt();
  }
  // The synthetic keyboard speaks the same keys.
  M->Keys.clear();
  Main->SimulateKey(VK_ADD);
  Main->SimulateKey(static_cast<Word>(VK_NUMPAD0 + 7));
  EXPECT_EQ(M->Keys, (std::vector<Word>{VK_ADD, static_cast<Word>(VK_NUMPAD0 + 7)}));
}

TEST_F(ActivationTest, TheWheelGoesToTheFocusedControlThenItsParents) {
  auto* Panel = new TFocusProbe(Main, Main, "p");
  Panel->SetBounds(0, 0, 150, 80);
  auto* Child = new TFocusProbe(Main, Panel, "c");
  std::vector<std::string> Seen;
  Panel->SetOnMouseWheel([&](TObject*, TShiftState S, Integer Delta, TPoint, bool& Handled) {
    Seen.push_back("p.Wheel " + std::to_string(Delta) + (S.Contains(ssShift) ? "+Shift" : "") +
                   (S.Contains(ssCtrl) ? "+Ctrl" : ""));
    Handled = Delta < 0;  // the panel only takes the downward turns itself
  });
  Main->SetOnMouseWheelUp([&](TObject*, TShiftState, TPoint, bool& Handled) {
    Seen.push_back("main.Up");
    Handled = true;
  });
  Main->Show();
  Child->SetFocus();
  auto Wheel = [&](int Delta, Qt::KeyboardModifiers Mods) {
    QWheelEvent E(QPointF(20, 20), Main->Window()->mapToGlobal(QPointF(20, 20)), QPoint(),
                  QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Main->Window(), &E);
  };
  Wheel(-120, Qt::ShiftModifier);
  Wheel(120, Qt::ControlModifier);
  for (int I = 0; I < 4; ++I) Wheel(30, Qt::NoModifier);
  EXPECT_EQ(Seen, (TLog{"p.Wheel -120+Shift", "p.Wheel 120+Ctrl", "main.Up", "p.Wheel 30",
                        "p.Wheel 30", "p.Wheel 30", "p.Wheel 30", "main.Up"}));
}

TEST_F(ActivationTest, TheControlUnderThePointerChoosesTheCursor) {
  auto* Hand = new TFocusProbe(Main, Main, "h");
  Hand->SetCursor(crHandPoint);
  auto* Plain = new TLabel(Main);
  Plain->SetParent(Main);
  Plain->SetBounds(100, 10, 40, 20);
  Plain->SetAutoSize(false);
  Main->SetCursor(crIBeam);  // crDefault on the label leaves the choice to its parent
  Main->Show();
  auto MoveTo = [&](int X, int Y) {
    QPointF P(X, Y);
    QMouseEvent E(QEvent::MouseMove, P, Main->Window()->mapToGlobal(P), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(Main->Window(), &E);
    return Main->Window()->cursor().shape();
  };
  EXPECT_EQ(MoveTo(15, 15), Qt::PointingHandCursor);
  EXPECT_EQ(MoveTo(110, 15), Qt::IBeamCursor);
  Main->SetCursor(crDefault);
  EXPECT_EQ(MoveTo(180, 80), Qt::ArrowCursor);
}

TEST_F(ActivationTest, APressElsewhereCancelsTheFocusedControlsMode) {
  auto* Label = new TLabel(Main);
  Label->SetParent(Main);
  Label->SetBounds(100, 10, 40, 20);
  Label->SetAutoSize(false);
  Main->Show();
  ASSERT_TRUE(M->Focused());
  Main->SimulateClick(M);  // a press on the focused control itself: nothing
  EXPECT_TRUE(M->CancelModes.empty());
  Main->SimulateClick(Label);
  EXPECT_EQ(M->CancelModes, std::vector<TControl*>{Label});
  EXPECT_TRUE(M->Focused());  // a windowless control takes no focus
}

TEST_F(ActivationTest, AParentMayRefuseAControlBeforeTheListChanges) {
  auto* Panel = new TFocusProbe(Main, Main, "p");
  std::vector<std::pair<TControl*, LPARAM>> Asked;
  Panel->SetWindowProc([&, Old = Panel->WindowProc()](TMessage& Msg) {
    if (Msg.Msg == CM_CONTROLLISTCHANGE) {
      auto R = MessageRecord<TCMControlListChange>(Msg);
      Asked.emplace_back(R.Control, R.Inserting);
      if (R.Inserting && R.Control->Name() == u"Refused") throw EInvalidOperation(u"not here");
    }
    Old(Msg);
  });
  auto* Ok = new TLabel(Main);
  Ok->SetParent(Panel);
  auto* No = new TLabel(Main);
  No->SetName(u"Refused");
  No->SetParent(Main);
  EXPECT_THROW(No->SetParent(Panel), EInvalidOperation);
  EXPECT_EQ(No->Parent(), nullptr);  // taken off its old parent, not put on the new one
  EXPECT_EQ(Panel->ControlCount(), 1);
  Ok->SetParent(nullptr);
  EXPECT_EQ(Asked, (std::vector<std::pair<TControl*, LPARAM>>{{Ok, 1}, {No, 1}, {Ok, 0}}));
}

TEST_F(ActivationTest, AlignedControlsStackByTheirPositions) {
  // A is first in z-order but lies below B: within one alignment the position decides.
  auto* A = new TLabel(Main);
  A->SetAutoSize(false);
  A->SetBounds(0, 40, 50, 10);
  A->SetParent(Main);
  auto* B = new TLabel(Main);
  B->SetAutoSize(false);
  B->SetBounds(0, 0, 50, 12);
  B->SetParent(Main);
  B->SetAlign(alTop);
  A->SetAlign(alTop);
  EXPECT_EQ(B->Top(), 0);
  EXPECT_EQ(A->Top(), 12);
  auto* C = new TLabel(Main);  // bottom-aligned: the lowest bottom edge goes to the bottom
  C->SetAutoSize(false);
  C->SetBounds(0, 50, 50, 5);
  C->SetParent(Main);
  auto* D = new TLabel(Main);
  D->SetAutoSize(false);
  D->SetBounds(0, 90, 50, 8);
  D->SetParent(Main);
  D->SetAlign(alBottom);
  C->SetAlign(alBottom);
  EXPECT_EQ(D->Top(), 92);
  EXPECT_EQ(C->Top(), 87);
  // A tie of positions: the control whose Align is being set goes first, whatever the z-order.
  auto* E = new TLabel(Main);
  E->SetAutoSize(false);
  E->SetBounds(0, 30, 50, 10);
  E->SetParent(Main);
  auto* G = new TLabel(Main);
  G->SetAutoSize(false);
  G->SetBounds(0, 30, 50, 10);
  G->SetParent(Main);
  E->SetAlign(alLeft);
  G->SetAlign(alLeft);
  EXPECT_EQ(G->Left(), 0);
  EXPECT_EQ(E->Left(), 50);
}

namespace {
// A label that draws its text through its own DoDrawText: sizing follows it too.
class TWideLabel : public TLabel {
public:
  using TLabel::TLabel;
  int Calls = 0;

protected:
  void DoDrawText(TRect& R, UINT Flags) override {
    ++Calls;
    TLabel::DoDrawText(R, Flags);
    if (Flags & DT_CALCRECT) R.Right += 10;
  }
};
}  // namespace

TEST_F(ActivationTest, ALabelsDrawingAndSizingGoThroughItsOverride) {
  auto* L = new TWideLabel(Main);
  L->SetParent(Main);
  L->SetCaption(u"Text");
  TLabel Plain(nullptr);
  Plain.SetParent(Main);
  Plain.SetCaption(u"Text");
  EXPECT_EQ(L->Width(), Plain.Width() + 10);
  int Before = L->Calls;
  Main->Show();
  Main->Repaint();
  EXPECT_GT(L->Calls, Before);
  Plain.SetParent(nullptr);
}
