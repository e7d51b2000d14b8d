// Messages, key and focus routing, mouse, modal loops and exception display.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "ExtCtrls.h"
#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"

namespace {
std::vector<std::string> Log;

// A focusable control that records what reaches it.
class TProbe : public TCustomControl {
public:
  TProbe(TComponent* AOwner, const char* AName, LRESULT DlgCode = 0)
      : TCustomControl(AOwner), FTag(AName), FDlgCode(DlgCode) {
    SetTabStop(true);
    SetBounds(0, 0, 20, 20);
  }
  std::string FTag;
  LRESULT FDlgCode;
  Cardinal LastChildKey = 0;

protected:
  void KeyDown(Word& Key, TShiftState Shift) override {
    Log.push_back(FTag + ".KeyDown " + std::to_string(Key) +
                  (Shift.Contains(ssCtrl) ? "+Ctrl" : ""));
    TCustomControl::KeyDown(Key, Shift);
  }
  void KeyPress(Char& Key) override {
    Log.push_back(FTag + ".KeyPress " + std::to_string(Key));
    TCustomControl::KeyPress(Key);
  }
  void KeyUp(Word& Key, TShiftState Shift) override {
    Log.push_back(FTag + ".KeyUp " + std::to_string(Key));
    TCustomControl::KeyUp(Key, Shift);
  }
  void DoEnter() override {
    Log.push_back(FTag + ".Enter");
    TCustomControl::DoEnter();
  }
  void DoExit() override {
    Log.push_back(FTag + ".Exit");
    TCustomControl::DoExit();
  }
  void WMGetDlgCode(TWMGetDlgCode& M) override { M.Result = FDlgCode; }
};

class InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    Log.clear();
    F = new TForm(nullptr);
    F->SetClientSize(200, 100);
  }
  void TearDown() override { delete F; }
  TButton* AddButton(const String& Caption, TModalResult Result, Integer X) {
    auto* B = new TButton(F);
    B->SetParent(F);
    B->SetCaption(Caption);
    B->SetModalResult(Result);
    B->SetBounds(X, 60, 60, 23);
    B->SetOnClick([B](TObject*) { Log.push_back("Click " + StringToUtf8(B->Caption())); });
    return B;
  }
  TForm* F = nullptr;
};
}  // namespace

TEST_F(InputTest, MessagesDispatchByNumberThroughWindowProc) {
  auto* P = new TProbe(F, "P");
  P->SetParent(F);
  // A hook in front of the control's own window procedure sees every message first.
  std::vector<Cardinal> Seen;
  TWndMethod Old = P->WindowProc();
  P->SetWindowProc([&](TMessage& M) {
    Seen.push_back(M.Msg);
    if (M.Msg == WM_USER + 7) {
      M.Result = 42;
      return;
    }
    Old(M);
  });
  EXPECT_EQ(P->Perform(WM_USER + 7), 42);
  // Property setters announce themselves as CM_ notifications.
  Seen.clear();
  P->SetEnabled(false);
  P->SetCaption(u"x");
  P->SetColor(clRed);
  P->Font()->SetSize(10);
  P->SetVisible(false);
  EXPECT_EQ(Seen, (std::vector<Cardinal>{CM_ENABLEDCHANGED, CM_TEXTCHANGED, CM_COLORCHANGED,
                                         CM_FONTCHANGED, CM_VISIBLECHANGED, CM_SHOWINGCHANGED}));
  // Setting the same value again announces nothing.
  Seen.clear();
  P->SetEnabled(false);
  P->SetCaption(u"x");
  EXPECT_TRUE(Seen.empty());
  P->SetWindowProc(Old);
}

// A windowed control hears of its own moves and resizes.
TEST_F(InputTest, BoundsChangesSendMoveAndSize) {
  auto* P = new TProbe(F, "P");
  P->SetParent(F);
  P->SetBounds(10, 10, 20, 20);
  std::vector<std::string> Seen;
  TWndMethod Old = P->WindowProc();
  P->SetWindowProc([&](TMessage& M) {
    if (M.Msg == WM_MOVE || M.Msg == WM_SIZE)
      Seen.push_back((M.Msg == WM_MOVE ? "move " : "size ") + std::to_string(LParamX(M.LParam)) +
                     "," + std::to_string(LParamY(M.LParam)));
    Old(M);
  });
  struct Case {
    TRect Bounds;
    std::vector<std::string> Expected;
  };
  const Case Cases[] = {
      {Bounds(10, 10, 20, 20), {}},
      {Bounds(15, 12, 20, 20), {"move 15,12"}},
      {Bounds(15, 12, 30, 25), {"size 30,25"}},
      {Bounds(0, 0, 5, 6), {"move 0,0", "size 5,6"}},
  };
  for (const Case& C : Cases) {
    Seen.clear();
    P->SetBoundsRect(C.Bounds);
    EXPECT_EQ(Seen, C.Expected);
  }
  P->SetWindowProc(Old);
}

TEST_F(InputTest, ParentFontAndColourReachChildrenUntilTheyChooseTheirOwn) {
  auto* L = new TLabel(F);
  L->SetParent(F);
  auto* Own = new TLabel(F);
  Own->SetParent(F);
  Own->Font()->SetName(u"DejaVu Serif");
  EXPECT_EQ(L->Color(), clBtnFace);
  F->Font()->SetSize(12);
  F->SetColor(clWhite);
  EXPECT_EQ(L->Font()->Size(), 12);
  EXPECT_EQ(L->Color(), clWhite);
  EXPECT_TRUE(L->ParentFont());
  EXPECT_FALSE(Own->ParentFont());
  EXPECT_EQ(Own->Font()->Size(), 8);
}

// ParentBiDiMode: a following control takes its parent's mode on insertion and on every change
// (also through a container); a mode of its own ends the following, even the same value;
// switching the following back on takes the parent's mode at once.
TEST_F(InputTest, ParentBiDiModeFollowsTheParentUntilTheControlChoosesItsOwn) {
  auto* Follow = new TLabel(F);
  Follow->SetParent(F);
  auto* Own = new TLabel(F);
  Own->SetParent(F);
  Own->SetBiDiMode(bdLeftToRight);  // the value it has: still a choice of its own
  auto* Inner = new TPanel(F);
  Inner->SetParent(F);
  auto* Deep = new TLabel(F);
  Deep->SetParent(Inner);
  const auto Modes = [&] {
    return std::vector<TBiDiMode>{Follow->BiDiMode(), Own->BiDiMode(), Inner->BiDiMode(),
                                  Deep->BiDiMode()};
  };
  const TBiDiMode L = bdLeftToRight, R = bdRightToLeft;
  EXPECT_TRUE(Follow->ParentBiDiMode());
  EXPECT_FALSE(Own->ParentBiDiMode());
  F->SetBiDiMode(R);
  EXPECT_EQ(Modes(), (std::vector<TBiDiMode>{R, L, R, R}));
  EXPECT_TRUE(Deep->ParentBiDiMode());
  // Inserted into a right-to-left parent: takes it at once.
  auto* Late = new TLabel(F);
  EXPECT_EQ(Late->BiDiMode(), L);
  Late->SetParent(Inner);
  EXPECT_EQ(Late->BiDiMode(), R);
  // A mode of its own stops the following; the parent's changes pass it by (and its children
  // follow it, not the form).
  Inner->SetBiDiMode(bdRightToLeftReadingOnly);
  EXPECT_FALSE(Inner->ParentBiDiMode());
  EXPECT_EQ(Deep->BiDiMode(), bdRightToLeftReadingOnly);
  F->SetBiDiMode(L);
  EXPECT_EQ(Modes(), (std::vector<TBiDiMode>{L, L, bdRightToLeftReadingOnly,
                                             bdRightToLeftReadingOnly}));
  // Following again: the parent's mode at once.
  F->SetBiDiMode(R);
  Own->SetParentBiDiMode(true);
  Inner->SetParentBiDiMode(true);
  EXPECT_EQ(Modes(), (std::vector<TBiDiMode>{R, R, R, R}));
  EXPECT_EQ(Late->BiDiMode(), R);
}

TEST_F(InputTest, DesktopFontFollowsTheIconFontUntilTheControlChoosesAnother) {
  auto* Desk = new TLabel(F);
  Desk->SetParent(F);
  auto* Plain = new TLabel(F);
  Plain->SetParent(F);
  auto* Inner = new TPanel(F);  // a container passes the system-font change on
  Inner->SetParent(F);
  auto* Deep = new TLabel(F);
  Deep->SetParent(Inner);
  F->Font()->SetSize(12);
  Desk->SetDesktopFont(true);
  Deep->SetDesktopFont(true);
  for (TLabel* L : {Desk, Deep}) {
    EXPECT_TRUE(*L->Font() == *Screen->IconFont());
    EXPECT_FALSE(L->ParentFont());
    EXPECT_TRUE(L->DesktopFont());
  }
  EXPECT_EQ(Plain->Font()->Size(), 12);
  // The desktop's icon font changes: the settings notice reaches every control that follows it.
  TFont Saved;
  Saved.Assign(Screen->IconFont());
  Screen->IconFont()->SetHeight(-15);
  F->Perform(WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(Desk->Font()->Height(), -15);
  EXPECT_EQ(Deep->Font()->Height(), -15);
  EXPECT_EQ(Plain->Font()->Size(), 12);
  // A font of its own, or the parent's, ends it.
  Desk->Font()->SetStyle({fsBold});
  EXPECT_FALSE(Desk->DesktopFont());
  Deep->SetParentFont(true);
  EXPECT_FALSE(Deep->DesktopFont());
  EXPECT_TRUE(*Deep->Font() == *Inner->Font());
  Screen->IconFont()->Assign(&Saved);
  F->Perform(WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(Desk->Font()->Height(), -15);
  EXPECT_TRUE(Desk->Font()->Style().Contains(fsBold));
}

TEST_F(InputTest, PostedMessagesArriveLaterAndNotAfterDestruction) {
  auto* P = new TProbe(F, "P");
  P->SetParent(F);
  std::vector<LPARAM> Got;
  TWndMethod Old = P->WindowProc();
  P->SetWindowProc([&](TMessage& M) {
    if (M.Msg == WM_APP + 1) Got.push_back(M.LParam);
    Old(M);
  });
  HWND H = P->Handle();
  EXPECT_TRUE(PostMessage(H, WM_APP + 1, 0, 5));
  EXPECT_TRUE(Got.empty());
  Application->ProcessMessages();
  EXPECT_EQ(Got, std::vector<LPARAM>{5});
  EXPECT_EQ(SendMessage(H, WM_APP + 1, 0, 6), 0);
  EXPECT_EQ(Got, (std::vector<LPARAM>{5, 6}));
  EXPECT_TRUE(PostMessage(H, WM_APP + 1, 0, 7));
  delete P;
  Application->ProcessMessages();
  // The message posted before the control went is dropped, not handed to what is left of it.
  EXPECT_EQ(Got, (std::vector<LPARAM>{5, 6}));
  EXPECT_FALSE(IsWindow(H));
  EXPECT_FALSE(PostMessage(H, WM_APP + 1, 0, 8));
}

TEST_F(InputTest, BroadcastStopsAtTheFirstAnswer) {
  std::vector<std::string> Order;
  for (const char* N : {"a", "b", "c"}) {
    auto* P = new TProbe(F, N);
    P->SetParent(F);
    TWndMethod Old = P->WindowProc();
    P->SetWindowProc([&, N, Old](TMessage& M) {
      if (M.Msg == WM_APP + 2) {
        Order.push_back(N);
        if (std::string(N) == "b") M.Result = 1;
        return;
      }
      Old(M);
    });
  }
  TMessage M{WM_APP + 2, 0, 0, 0};
  F->Broadcast(M);
  EXPECT_EQ(Order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(M.Result, 1);
}

TEST_F(InputTest, KeysArriveDownPressUpWithVirtualKeysAndCharacters) {
  auto* P = new TProbe(F, "P", DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTTAB);
  P->SetParent(F);
  F->Show();
  ASSERT_TRUE(P->Focused());
  struct Case {
    Word Key;
    TShiftState Shift;
    std::vector<std::string> Expected;
  };
  const std::vector<Case> Cases = {
      {'A', {}, {"P.KeyDown 65", "P.KeyPress 97", "P.KeyUp 65"}},
      {'A', {ssShift}, {"P.KeyDown 65", "P.KeyPress 65", "P.KeyUp 65"}},
      {'C', {ssCtrl}, {"P.KeyDown 67+Ctrl", "P.KeyPress 3", "P.KeyUp 67"}},
      {VK_RETURN, {}, {"P.KeyDown 13", "P.KeyPress 13", "P.KeyUp 13"}},
      {VK_ESCAPE, {}, {"P.KeyDown 27", "P.KeyPress 27", "P.KeyUp 27"}},
      {VK_TAB, {}, {"P.KeyDown 9", "P.KeyPress 9", "P.KeyUp 9"}},
      {VK_BACK, {}, {"P.KeyDown 8", "P.KeyPress 8", "P.KeyUp 8"}},
      {VK_RETURN, {ssCtrl}, {"P.KeyDown 13+Ctrl", "P.KeyPress 10", "P.KeyUp 13"}},
      {VK_BACK, {ssCtrl}, {"P.KeyDown 8+Ctrl", "P.KeyPress 127", "P.KeyUp 8"}},
      {'Z', {ssCtrl, ssShift}, {"P.KeyDown 90+Ctrl", "P.KeyPress 26", "P.KeyUp 90"}},
      {VK_F2, {}, {"P.KeyDown 113", "P.KeyUp 113"}},
      {VK_DELETE, {}, {"P.KeyDown 46", "P.KeyUp 46"}},
      {'5', {}, {"P.KeyDown 53", "P.KeyPress 53", "P.KeyUp 53"}},
  };
  for (const Case& K : Cases) {
    Log.clear();
    F->SimulateKey(K.Key, K.Shift);
    EXPECT_EQ(Log, K.Expected) << K.Key;
  }
  // With KeyPreview the form sees each key first and may consume it.
  F->SetKeyPreview(true);
  F->SetOnKeyDown([](TObject*, Word& Key, TShiftState) {
    Log.push_back("Form.KeyDown " + std::to_string(Key));
    if (Key == VK_F5) Key = 0;
  });
  F->SetOnKeyPress(
      [](TObject*, Char& Key) { Log.push_back("Form.KeyPress " + std::to_string(Key)); });
  Log.clear();
  F->SimulateKey('B');
  EXPECT_EQ(Log, (std::vector<std::string>{"Form.KeyDown 66", "P.KeyDown 66", "Form.KeyPress 98",
                                           "P.KeyPress 98", "P.KeyUp 66"}));
  Log.clear();
  F->SimulateKey(VK_F5);
  EXPECT_EQ(Log, (std::vector<std::string>{"Form.KeyDown 116", "P.KeyUp 116"}));
  F->Hide();
}

TEST_F(InputTest, DialogKeysGoToDefaultAndCancelButtonsAndTabMovesTheFocus) {
  auto* Edit = new TProbe(F, "E");  // wants no special keys
  Edit->SetParent(F);
  TButton* Yes = AddButton(u"&Ano", mrYes, 10);
  TButton* No = AddButton(u"&Ne", mrNo, 80);
  Yes->SetDefault(true);
  No->SetCancel(true);
  F->Show();
  ASSERT_EQ(F->ActiveControl(), Edit);
  // Enter presses the default button while the focus is not on a button: the focused
  // control sees only the release.
  Log.clear();
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(Log, (std::vector<std::string>{"Click &Ano", "E.KeyUp 13"}));
  EXPECT_EQ(F->ModalResult(), mrYes);
  Log.clear();
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(Log, (std::vector<std::string>{"Click &Ne", "E.KeyUp 27"}));
  // Tab goes round the tab stops; Shift+Tab goes back.
  Log.clear();
  F->SimulateKey(VK_TAB);
  EXPECT_EQ(F->ActiveControl(), Yes);
  F->SimulateKey(VK_TAB);
  EXPECT_EQ(F->ActiveControl(), No);
  // Enter now presses the focused button, not the default one.
  Log.clear();
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(Log, (std::vector<std::string>{"Click &Ne"}));
  EXPECT_TRUE(No->IsActive());
  EXPECT_FALSE(Yes->IsActive());
  F->SimulateKey(VK_TAB);
  EXPECT_EQ(F->ActiveControl(), Edit);
  F->SimulateKey(VK_TAB, {ssShift});
  EXPECT_EQ(F->ActiveControl(), No);
  // Accelerators: Alt+letter anywhere, the letter alone while a button has the focus.
  Log.clear();
  F->SimulateKey('A', {ssAlt});
  ASSERT_EQ(F->ActiveControl(), No);
  F->SimulateKey('N');
  EXPECT_EQ(Log, (std::vector<std::string>{"Click &Ano", "Click &Ne"}));
  // Space presses the focused button on release.
  Log.clear();
  F->SimulateKeyDown(VK_SPACE);
  EXPECT_TRUE(No->Pressed());
  EXPECT_TRUE(Log.empty());
  F->SimulateKeyUp(VK_SPACE);
  EXPECT_EQ(Log, (std::vector<std::string>{"Click &Ne"}));
  F->Hide();
}

TEST(Accelerators, TheMarkedLetterMatchesInEitherCase) {
  struct Case {
    Char Key;
    const Char* Caption;
    bool Expected;
  };
  const Case Cases[] = {
      {u'a', u"&Ano", true},   {u'A', u"&ano", true},     {u'n', u"&Ano", false},
      {u'n', u"A&&No", false}, {u'o', u"A&&N&o", true},   {u'a', u"Ano&", false},
      {u'č', u"&Čtení", true}, {u'Č', u"&čtení", true},   {u'ň', u"&Ňadro", true},
      {u'Ň', u"&ňadro", true}, {u'ž', u"&Žádost", true},  {u'Ž', u"&žádost", true},
      {u'ř', u"&Řada", true},  {u'ů', u"&Ůl", true},      {u'ż', u"&Žádost", false},
      {u'ý', u"&Ýmaly", true}, {u'z', u"&Žádost", false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(IsAccel(C.Key, C.Caption), C.Expected)
        << StringToUtf8(String(1, C.Key)) << " " << StringToUtf8(C.Caption);
}

TEST_F(InputTest, ChildKeyAndDialogCodeDecideWhoGetsSpecialKeys) {
  auto* Wants = new TProbe(F, "W", DLGC_WANTALLKEYS);
  Wants->SetParent(F);
  TButton* Ok = AddButton(u"OK", mrOk, 10);
  Ok->SetDefault(true);
  F->Show();
  Log.clear();
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(Log, (std::vector<std::string>{"W.KeyDown 13", "W.KeyPress 13", "W.KeyUp 13"}));
  // A parent that answers CM_CHILDKEY takes the key before anyone else.
  TWndMethod Old = F->WindowProc();
  F->SetWindowProc([&](TMessage& M) {
    if (M.Msg == CM_CHILDKEY && M.WParam == VK_RETURN) {
      Log.push_back("ChildKey");
      M.Result = 1;
      return;
    }
    Old(M);
  });
  Log.clear();
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(Log, (std::vector<std::string>{"ChildKey", "W.KeyUp 13"}));
  F->SetWindowProc(Old);
  F->Hide();
}

TEST_F(InputTest, FocusEnterExitAndAnExitThatRaisesKeepsTheFocus) {
  auto* A = new TProbe(F, "A");
  A->SetParent(F);
  auto* B = new TProbe(F, "B");
  B->SetParent(F);
  B->SetLeft(30);
  F->Show();
  EXPECT_EQ(Log, (std::vector<std::string>{"A.Enter"}));
  Log.clear();
  B->SetFocus();
  EXPECT_EQ(Log, (std::vector<std::string>{"A.Exit", "B.Enter"}));
  EXPECT_TRUE(B->Focused());
  B->SetOnExit([](TObject*) { throw EConvertError(u"not a date"); });
  Log.clear();
  EXPECT_THROW(A->SetFocus(), EConvertError);
  EXPECT_TRUE(B->Focused());
  EXPECT_EQ(Log, (std::vector<std::string>{"B.Exit"}));
  // From the keyboard the exception is shown and the focus stays.
  std::vector<String> Shown;
  Application->SetOnException([&](TObject*, Exception* E) { Shown.push_back(E->Message()); });
  F->SimulateKey(VK_TAB);
  EXPECT_TRUE(B->Focused());
  EXPECT_EQ(Shown, std::vector<String>{u"not a date"});
  B->SetOnExit(nullptr);
  // Disabled or hidden controls are skipped by Tab.
  Log.clear();
  A->SetEnabled(false);
  F->SimulateKey(VK_TAB);
  EXPECT_TRUE(B->Focused());
  A->SetEnabled(true);
  F->SimulateKey(VK_TAB);
  EXPECT_TRUE(A->Focused());
  Application->SetOnException(nullptr);
  // Hiding the form does not run exit handlers.
  Log.clear();
  F->Hide();
  EXPECT_TRUE(Log.empty());
}

// Every button reaches MouseDown and MouseUp, double presses marked ssDouble.
TEST_F(InputTest, EveryMouseButtonReachesTheMouseEvents) {
  auto* Box = new TPaintBox(F);
  Box->SetParent(F);
  Box->SetBounds(10, 10, 40, 40);
  std::vector<std::string> Ev;
  auto Name = [](TMouseButton B) {
    return B == mbLeft ? "left" : B == mbRight ? "right" : "middle";
  };
  Box->SetOnMouseDown([&](TObject*, TMouseButton B, TShiftState S, Integer, Integer) {
    Ev.push_back(std::string("down ") + Name(B) + (S.Contains(ssDouble) ? " double" : ""));
  });
  Box->SetOnMouseUp([&](TObject*, TMouseButton B, TShiftState, Integer, Integer) {
    Ev.push_back(std::string("up ") + Name(B));
  });
  F->Show();
  for (TMouseButton B : {mbLeft, mbRight, mbMiddle}) {
    Ev.clear();
    F->SimulateMouseDown(Box, 1, 1, B);
    F->SimulateMouseUp(Box, 1, 1, B);
    F->SimulateMouseDown(Box, 1, 1, B, true);
    F->SimulateMouseUp(Box, 1, 1, B);
    std::string N = Name(B);
    EXPECT_EQ(
        Ev, (std::vector<std::string>{"down " + N, "up " + N, "down " + N + " double", "up " + N}))
        << N;
  }
  F->Hide();
}

// Focus is kept per form: activating another window runs no exit or enter handlers.
TEST_F(InputTest, ActivatingAnotherFormLeavesEachFormsFocusAlone) {
  auto* A = new TProbe(F, "A");
  A->SetParent(F);
  TForm G(nullptr);
  auto* B = new TProbe(&G, "B");
  B->SetParent(&G);
  std::vector<std::string> Activation;
  F->SetOnActivate([&](TObject*) { Activation.push_back("F+"); });
  F->SetOnDeactivate([&](TObject*) { Activation.push_back("F-"); });
  G.SetOnActivate([&](TObject*) { Activation.push_back("G+"); });
  G.SetOnDeactivate([&](TObject*) { Activation.push_back("G-"); });
  F->Show();
  Log.clear();
  G.Show();
  EXPECT_EQ(Activation, (std::vector<std::string>{"F+", "F-", "G+"}));
  // The window system's own activations of the two shown windows arrive in their order and
  // leave G active; a fresh process may not have delivered them yet, a later one has.
  QCoreApplication::processEvents();
  Activation.clear();
  EXPECT_EQ(Log, (std::vector<std::string>{"B.Enter"}));
  EXPECT_EQ(Screen->ActiveForm(), &G);
  EXPECT_EQ(Screen->ActiveControl(), B);
  // F keeps its choice; the window focus is only in the active form.
  EXPECT_EQ(F->ActiveControl(), A);
  EXPECT_FALSE(A->Focused());
  Log.clear();
  // Activated through the window system, as a click on its frame does: a bare activation event
  // for a window the system does not have focused is stale and rightly ignored (which a fresh
  // process, with no window focused yet, would not show).
  F->Window()->activateWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(Screen->ActiveForm(), F);
  EXPECT_EQ(Screen->ActiveControl(), A);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Activation, (std::vector<std::string>{"G-", "F+"}));
  G.Hide();
  F->Hide();
}

TEST_F(InputTest, MouseClicksCaptureAndDoubleClicks) {
  TButton* Ok = AddButton(u"OK", mrOk, 10);
  auto* Box = new TPaintBox(F);
  Box->SetParent(F);
  Box->SetBounds(100, 10, 40, 40);
  std::vector<std::string> Ev;
  Box->SetOnClick([&](TObject*) { Ev.push_back("click"); });
  Box->SetOnDblClick([&](TObject*) { Ev.push_back("dbl"); });
  Box->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState S, Integer X, Integer Y) {
    Ev.push_back("down " + std::to_string(X) + "," + std::to_string(Y) +
                 (S.Contains(ssDouble) ? " double" : ""));
  });
  Box->SetOnMouseUp([&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) {
    Ev.push_back("up " + std::to_string(X) + "," + std::to_string(Y));
  });
  F->Show();
  F->SimulateClick(Box, 5, 6);
  EXPECT_EQ(Ev, (std::vector<std::string>{"down 5,6", "click", "up 5,6"}));
  // Pressed inside, released outside: the control keeps the mouse, no click.
  Ev.clear();
  F->SimulateMouseDown(Box, 5, 5);
  EXPECT_EQ(GetCaptureControl(), Box);
  F->SimulateMouseUp(Box, -50, 5);
  EXPECT_EQ(Ev, (std::vector<std::string>{"down 5,5", "up -50,5"}));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  Ev.clear();
  F->SimulateClick(Box, 1, 1);
  F->SimulateMouseDown(Box, 1, 1, mbLeft, true);
  F->SimulateMouseUp(Box, 1, 1);
  EXPECT_EQ(Ev, (std::vector<std::string>{"down 1,1", "click", "up 1,1", "dbl", "down 1,1 double",
                                          "click", "up 1,1"}));
  // A button clicks when released over itself and takes the focus.
  Log.clear();
  F->SimulateClick(Ok);
  EXPECT_EQ(Log, (std::vector<std::string>{"Click OK"}));
  EXPECT_TRUE(Ok->Focused());
  Log.clear();
  F->SimulateMouseDown(Ok, 2, 2);
  EXPECT_TRUE(Ok->Pressed());
  F->SimulateMouseUp(Ok, 200, 2);
  EXPECT_TRUE(Log.empty());
  F->Hide();
}

// A modal form or an error box takes the mouse from a control that holds it: the control is
// told to drop what it was doing (a half-pressed button comes up) and the capture is released.
TEST_F(InputTest, ModalFormsAndErrorBoxesTakeTheMouseAway) {
  TButton* Ok = AddButton(u"OK", mrOk, 10);
  auto* Box = new TPaintBox(F);
  Box->SetParent(F);
  Box->SetBounds(100, 10, 40, 40);
  Box->SetOnMouseDown(
      [](TObject*, TMouseButton, TShiftState, Integer, Integer) { throw Exception(u"no"); });
  F->Show();

  F->SimulateMouseDown(Ok, 2, 2);
  ASSERT_EQ(GetCaptureControl(), Ok);
  ASSERT_TRUE(Ok->Pressed());
  TForm Dialog(nullptr);
  TControl* CaptureInside = Ok;
  QTimer::singleShot(0, [&] {
    CaptureInside = GetCaptureControl();
    Dialog.SetModalResult(mrCancel);
  });
  EXPECT_EQ(Dialog.ShowModal(), mrCancel);
  EXPECT_EQ(CaptureInside, nullptr);
  EXPECT_FALSE(Ok->Pressed());
  EXPECT_EQ(GetCaptureControl(), nullptr);

  SetCaptureControl(nullptr);  // the error box case stands on its own
  bool BoxShown = false;
  QTimer::singleShot(0, [&] {
    TCustomForm* Box = Screen->ActiveForm();
    BoxShown = Box && Box != F;
    CaptureInside = GetCaptureControl();
    if (BoxShown) Box->SimulateKey(VK_RETURN);
  });
  F->SimulateMouseDown(Box, 5, 5);
  EXPECT_TRUE(BoxShown);
  EXPECT_EQ(CaptureInside, nullptr);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  F->Hide();
}

// ControlStyle flags: csCaptureMouse takes the mouse on a press, csClickEvents gives Click and
// DblClick, without csDoubleClicks a double click is a plain press; csOpaque skips the
// background erase of a windowed control.
TEST_F(InputTest, ControlStyleDecidesCaptureClicksDoubleClicksAndErasing) {
  auto* Box = new TPaintBox(F);
  Box->SetParent(F);
  Box->SetBounds(100, 10, 40, 40);
  std::vector<std::string> Ev;
  Box->SetOnClick([&](TObject*) { Ev.push_back("click"); });
  Box->SetOnDblClick([&](TObject*) { Ev.push_back("dbl"); });
  Box->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState S, Integer, Integer) {
    Ev.push_back(S.Contains(ssDouble) ? "down double" : "down");
  });
  Box->SetOnMouseUp(
      [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { Ev.push_back("up"); });
  F->Show();
  const TControlStyle Full = Box->ControlStyle();
  struct Case {
    const char* Name;
    TControlStyle Style;
    bool Captures;
    std::vector<std::string> Expected;
  };
  const std::vector<Case> Cases = {
      {"all", Full, true, {"down", "up", "dbl", "down double", "click", "up"}},
      // Without the capture the release outside goes to the control under the mouse.
      {"no capture",
       Full - TControlStyle{csCaptureMouse},
       false,
       {"down", "dbl", "down double", "click", "up"}},
      {"no click events",
       Full - TControlStyle{csClickEvents},
       true,
       {"down", "up", "down double", "up"}},
      {"no double clicks",
       Full - TControlStyle{csDoubleClicks},
       true,
       {"down", "up", "down", "click", "up"}},
  };
  for (const Case& C : Cases) {
    Box->SetControlStyle(C.Style);
    Ev.clear();
    F->SimulateMouseDown(Box, 1, 1);
    EXPECT_EQ(GetCaptureControl() == Box, C.Captures) << C.Name;
    F->SimulateMouseUp(Box, 50, 1);  // released outside: no click
    F->SimulateMouseDown(Box, 1, 1, mbLeft, true);
    F->SimulateMouseUp(Box, 1, 1);
    EXPECT_EQ(Ev, C.Expected) << C.Name;
    EXPECT_EQ(GetCaptureControl(), nullptr) << C.Name;
  }
  auto* P = new TProbe(F, "P");
  P->SetParent(F);
  P->SetColor(clWhite);
  F->Repaint();
  EXPECT_EQ(P->Canvas()->Pixels(5, 5), clWhite);
  P->SetControlStyle(P->ControlStyle() + TControlStyle{csOpaque});
  P->Canvas()->Brush()->SetColor(clRed);
  P->Canvas()->FillRect(P->ClientRect());
  P->Repaint();
  EXPECT_EQ(P->Canvas()->Pixels(5, 5), clRed);  // the control paints all of itself
  P->SetControlStyle(P->ControlStyle() - TControlStyle{csOpaque});
  P->Repaint();
  EXPECT_EQ(P->Canvas()->Pixels(5, 5), clWhite);
  F->Hide();
}

TEST_F(InputTest, ShowModalReturnsTheModalResultAndCloseRequestsFollowTheBorderIcons) {
  TButton* Ok = AddButton(u"OK", mrOk, 10);
  TButton* Cancel = AddButton(u"Storno", mrCancel, 80);
  Ok->SetDefault(true);
  Cancel->SetCancel(true);
  std::vector<std::string> Ev;
  F->SetOnShow([&](TObject*) { Ev.push_back("show"); });
  F->SetOnActivate([&](TObject*) { Ev.push_back("activate"); });
  F->SetOnClose([&](TObject*, TCloseAction&) { Ev.push_back("close"); });
  QTimer::singleShot(0, [&] { F->SimulateKey(VK_RETURN); });
  EXPECT_EQ(F->ShowModal(), mrOk);
  EXPECT_FALSE(F->Visible());
  EXPECT_EQ(Ev, (std::vector<std::string>{"show", "activate", "close"}));
  // A refusing OnCloseQuery keeps the dialog open.
  int Asked = 0;
  F->SetOnCloseQuery([&](TObject*, bool& CanClose) { CanClose = ++Asked > 1; });
  QTimer::singleShot(0, [&] {
    F->SimulateKey(VK_ESCAPE);
    QTimer::singleShot(0, [&] { F->SimulateKey(VK_ESCAPE); });
  });
  EXPECT_EQ(F->ShowModal(), mrCancel);
  EXPECT_EQ(Asked, 2);
  F->SetOnCloseQuery(nullptr);
  // With a system menu a close request closes with mrCancel; without one it presses the
  // cancel button.
  Cancel->SetModalResult(mrNo);
  QTimer::singleShot(0, [&] { F->SimulateCloseRequest(); });
  EXPECT_EQ(F->ShowModal(), mrCancel);
  F->SetBorderIcons({biMinimize, biMaximize});
  QTimer::singleShot(0, [&] { F->SimulateCloseRequest(); });
  EXPECT_EQ(F->ShowModal(), mrNo);
  // An OnShow that raises leaves the form hidden and able to show again.
  F->SetOnShow([](TObject*) { throw EConvertError(u"bad setting"); });
  EXPECT_THROW(F->ShowModal(), EConvertError);
  EXPECT_FALSE(F->Visible());
  F->SetOnShow(nullptr);
  QTimer::singleShot(0, [&] { F->SimulateKey(VK_RETURN); });
  EXPECT_EQ(F->ShowModal(), mrOk);
  // A visible form cannot be made modal.
  F->Show();
  EXPECT_THROW(F->ShowModal(), EInvalidOperation);
  F->Hide();
}

TEST_F(InputTest, ExceptionsFromHandlersReachTheApplication) {
  TButton* B = AddButton(u"Go", mrNone, 10);
  B->SetOnClick([](TObject*) { throw EConvertError(u"bad value"); });
  std::vector<String> Shown;
  Application->SetOnException(
      [&](TObject*, Exception* E) { Shown.push_back(E->ClassName() + u": " + E->Message()); });
  F->Show();
  F->SimulateClick(B);
  B->SetOnClick([](TObject*) { Abort(); });
  F->SimulateClick(B);  // silent
  EXPECT_EQ(Shown, std::vector<String>{u"EConvertError: bad value"});
  // A timer's handler goes the same way.
  TTimer T(nullptr);
  T.SetInterval(1);
  bool Fired = false;
  T.SetOnTimer([&](TObject*) {
    Fired = true;
    T.SetEnabled(false);
    throw Exception(u"tick");
  });
  for (int I = 0; I < 200 && !Fired; ++I) Application->HandleMessage();
  EXPECT_TRUE(Fired);
  EXPECT_EQ(Shown.back(), u"Exception: tick");
  // A failing OnCreate is shown and the form is created all the same.
  struct TFailingForm : TForm {
    explicit TFailingForm(TComponent* AOwner) : TForm(AOwner) {
      SetOnCreate([](TObject*) { throw EConvertError(u"no setting"); });
    }
  };
  TFailingForm* Failing = nullptr;
  Application->CreateForm(Failing);
  ASSERT_NE(Failing, nullptr);
  EXPECT_EQ(Shown.back(), u"EConvertError: no setting");
  delete Failing;
  Application->SetOnException(nullptr);
  F->Hide();
}

TEST_F(InputTest, FirstCreatedFormIsTheMainFormAndPositionsCentre) {
  TForm* Main = nullptr;
  TForm* Second = nullptr;
  bool Created = false;
  Application->CreateForm(Main);
  Application->CreateForm(Second);
  EXPECT_EQ(Application->MainForm(), Main);
  Main->SetBounds(10, 20, 400, 300);
  Second->SetBounds(0, 0, 100, 50);
  Second->SetPosition(poMainFormCenter);
  Second->SetOnCreate([&](TObject*) { Created = true; });
  Second->Show();
  EXPECT_EQ(Second->Left(), 10 + 150);
  EXPECT_EQ(Second->Top(), 20 + 125);
  Second->Hide();
  Second->SetPosition(poScreenCenter);
  Second->Show();
  EXPECT_EQ(Second->Left(), (Screen->Width() - 100) / 2);
  Second->Hide();
  EXPECT_FALSE(Created);  // OnCreate fires during CreateForm only
  delete Second;
  delete Main;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(FormLifetime, ReleaseFreesTheFormFromTheMessageLoop) {
  Application->Initialize();
  Integer Before = Screen->FormCount();
  auto* F = new TForm(nullptr);
  auto* B = new TButton(F);
  B->SetParent(F);
  bool Destroyed = false;
  F->SetOnDestroy([&](TObject*) { Destroyed = true; });
  B->SetOnClick([F](TObject*) { F->Release(); });
  F->Show();
  F->SimulateClick(B);
  EXPECT_FALSE(Destroyed);  // not inside its own handler
  EXPECT_EQ(Screen->FormCount(), Before + 1);
  Application->ProcessMessages();
  EXPECT_TRUE(Destroyed);
  EXPECT_EQ(Screen->FormCount(), Before);
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
}
