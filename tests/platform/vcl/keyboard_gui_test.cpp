// Keyboard paths through forms: Tab and Shift+Tab through nested and disabled containers, Enter
// and Esc at both levels of a modal form opened from a modal form, Alt+letter accelerators and
// WM_NEXTDLGCTL posted by a key handler, both ways.
#include <gtest/gtest.h>

#include <QTimer>

#include <functional>

#include "Edits.h"
#include "Forms.h"
#include "Panels.h"
#include "StdCtrls.h"

namespace {
// Queues Action on a zero-delay single-shot timer, so it runs only once an event loop is turning,
// such as the one ShowModal starts; a call nested inside such an action runs in whatever loop is
// turning next.
void InLoop(std::function<void()> Action) { QTimer::singleShot(0, Action); }

// The form owns the edit and frees it, while Parent decides which container it sits in for tab
// moves.
TEdit* AddEdit(TCustomForm* Form, TWinControl* Parent, const char* Name, Integer Top) {
  auto* E = new TEdit(Form);
  E->SetParent(Parent);
  E->SetName(Utf8ToString(Name));
  E->SetBounds(4, Top, 60, 21);
  return E;
}

TPanel* AddPanel(TCustomForm* Form, TWinControl* Parent, Integer Top) {
  auto* P = new TPanel(Form);
  P->SetParent(Parent);
  P->SetBounds(80, Top, 150, 100);
  return P;
}

// The button sits on the row at top 150; its modal result ends a modal form with Result when the
// button is pressed.
TButton* AddButton(TCustomForm* Form, const String& Caption, TModalResult Result, Integer Left) {
  auto* B = new TButton(Form);
  B->SetParent(Form);
  B->SetCaption(Caption);
  B->SetModalResult(Result);
  B->SetBounds(Left, 150, 75, 23);
  return B;
}

// Gives "none" rather than dereferencing a null active control, so a lost focus shows up as a
// plain mismatch.
std::string FocusName(TCustomForm* F) {
  TWinControl* C = F->ActiveControl();
  return C ? StringToUtf8(C->Name()) : "none";
}
}  // namespace

// Tab order follows creation order within each parent, so the round is First, Outer's edit,
// Inner's two edits, then Last; the disabled panel, the disabled edit, the edit without a tab stop
// and the hidden edit are all skipped.
TEST(KeyboardPaths, TabAndShiftTabGoThroughNestedContainersAndSkipDisabledOnes) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 400, 300);
  AddEdit(&F, &F, "First", 4);
  TPanel* Outer = AddPanel(&F, &F, 4);
  AddEdit(&F, Outer, "OuterEdit", 4);
  TPanel* Inner = AddPanel(&F, Outer, 30);
  AddEdit(&F, Inner, "InnerA", 4);
  AddEdit(&F, Inner, "InnerB", 30);
  TPanel* Off = AddPanel(&F, &F, 120);
  AddEdit(&F, Off, "InDisabledPanel", 4);
  Off->SetEnabled(false);
  AddEdit(&F, &F, "Disabled", 30)->SetEnabled(false);
  AddEdit(&F, &F, "NoTabStop", 56)->SetTabStop(false);
  AddEdit(&F, &F, "Hidden", 82)->SetVisible(false);
  AddEdit(&F, &F, "Last", 108);
  F.Show();
  ASSERT_EQ(FocusName(&F), "First");

  struct TCase {
    const char* Name;
    TShiftState Shift;
    std::vector<std::string> Path;
  };
  // Each path has five steps and ends on First, so the Shift+Tab case starts from the same control
  // as the Tab case.
  const TCase Cases[] = {
      {"Tab", {}, {"OuterEdit", "InnerA", "InnerB", "Last", "First"}},
      {"Shift+Tab", {ssShift}, {"Last", "InnerB", "InnerA", "OuterEdit", "First"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Path;
    for (std::size_t I = 0; I < C.Path.size(); ++I) {
      F.SimulateKey(VK_TAB, C.Shift);
      Path.push_back(FocusName(&F));
    }
    EXPECT_EQ(Path, C.Path);
  }
  // Enabling the container brings its control into the round.
  Off->SetEnabled(true);
  // From First, the first Shift+Tab wraps to Last; the second passes the skipped edits and reaches
  // the panel Off, created just before them.
  F.SimulateKey(VK_TAB, {ssShift});
  F.SimulateKey(VK_TAB, {ssShift});
  EXPECT_EQ(FocusName(&F), "InDisabledPanel");
}

TEST(KeyboardPaths, EnterAndEscEndTheDialogTheyAreTypedInAtBothLevels) {
  Application->Initialize();
  TForm Main(nullptr);
  AddEdit(&Main, &Main, "MainEdit", 4);
  Main.Show();
  // The dialogs have no owner, so unique_ptr frees them; OK is the default button, taken by Enter,
  // and Storno the cancel button, taken by Esc.
  auto MakeDialog = [](const char* Name) {
    auto* D = new TForm(nullptr);
    D->SetName(Utf8ToString(Name));
    AddEdit(D, D, "Edit", 4);
    AddButton(D, u"OK", mrOk, 10)->SetDefault(true);
    AddButton(D, u"Storno", mrCancel, 90)->SetCancel(true);
    return std::unique_ptr<TForm>(D);
  };
  std::unique_ptr<TForm> Outer = MakeDialog("Outer"), Inner = MakeDialog("Inner");

  struct TCase {
    Word OuterKey, InnerKey;
    TModalResult OuterResult, InnerResult;
  };
  const TCase Cases[] = {{VK_RETURN, VK_ESCAPE, mrOk, mrCancel},
                         {VK_ESCAPE, VK_RETURN, mrCancel, mrOk}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.OuterKey);
    // The values are only recorded inside the timers and checked after the outer modal loop
    // returns, since an ASSERT in a lambda leaves only that lambda.
    TModalResult InnerResult = mrNone, OuterWhileInner = mrNone, OuterAfterInner = mrNone;
    // This runs inside the outer dialog's modal loop; the nested one runs inside the inner
    // dialog's loop, which starts when Inner->ShowModal below begins.
    InLoop([&] {
      InLoop([&] {
        // The outer dialog is blocked while the inner one runs: its keys go nowhere.
        Outer->SimulateKey(C.OuterKey);
        OuterWhileInner = Outer->ModalResult();
        ASSERT_EQ(Screen->ActiveForm(), Inner.get());
        Inner->SimulateKey(C.InnerKey);
      });
      InnerResult = Inner->ShowModal();
      OuterAfterInner = Outer->ModalResult();
      ASSERT_EQ(Screen->ActiveForm(), Outer.get());
      EXPECT_EQ(FocusName(Outer.get()), "Edit");
      // With the inner dialog closed, the same key now ends the outer one; that result is what
      // ShowModal returns in the check below.
      Outer->SimulateKey(C.OuterKey);
    });
    EXPECT_EQ(Outer->ShowModal(), C.OuterResult);
    EXPECT_EQ(InnerResult, C.InnerResult);
    EXPECT_EQ(OuterWhileInner, mrNone);
    EXPECT_EQ(OuterAfterInner, mrNone);
    EXPECT_EQ(Screen->ActiveForm(), &Main);
  }
}

TEST(KeyboardPaths, AltLetterAcceleratorsFocusALabelsControlOrPressAButton) {
  Application->Initialize();
  TForm F(nullptr);
  TEdit* Name = AddEdit(&F, &F, "Name", 30);
  TEdit* Note = AddEdit(&F, &F, "Note", 60);
  auto* Label = new TLabel(&F);
  Label->SetParent(&F);
  Label->SetCaption(u"&Jméno");
  Label->SetFocusControl(Name);
  int Saved = 0;
  TButton* Save = AddButton(&F, u"&Uložit", mrNone, 10);
  Save->SetOnClick([&](TObject*) { ++Saved; });
  F.Show();
  Note->SetFocus();
  struct TCase {
    const char* Name;
    Word Key;
    TShiftState Shift;
    std::string Focus;
    int Saved;
  };
  // The cases share one form, so state carries over: Alt+J leaves the focus on Name, and the plain
  // U types a lower-case "u" there, checked after the loop.
  const TCase Cases[] = {
      {"Alt+J focuses the label's control", 'J', {ssAlt}, "Name", 0},
      {"Alt+U presses the button, the focus stays", 'U', {ssAlt}, "Name", 1},
      {"U alone is typed into the edit", 'U', {}, "Name", 1},
      {"Alt+X is no accelerator", 'X', {ssAlt}, "Name", 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    F.SimulateKey(C.Key, C.Shift);
    EXPECT_EQ(FocusName(&F), C.Focus);
    EXPECT_EQ(Saved, C.Saved);
  }
  EXPECT_EQ(Name->Text(), u"u");
  // A disabled label's control is not reached.
  Label->SetEnabled(false);
  Note->SetFocus();
  F.SimulateKey('J', {ssAlt});
  EXPECT_EQ(FocusName(&F), "Note");
}

// The move is the form's own: no Tab goes through the dialog keys for it.
TEST(KeyboardPaths, AKeyHandlerPostsNextDlgCtlForwardAndBackWithoutADialogKey) {
  Application->Initialize();
  TForm F(nullptr);
  TEdit* A = AddEdit(&F, &F, "A", 4);
  TEdit* B = AddEdit(&F, &F, "B", 30);
  TEdit* C = AddEdit(&F, &F, "C", 56);
  // Enter moves on, Shift+Enter back, as the data-entry forms do it.
  for (TEdit* E : {A, B, C})
    E->SetOnKeyDown([&F](TObject*, Word& Key, TShiftState Shift) {
      if (Key != VK_RETURN) return;
      // A wParam of 0x8000 asks for the previous control and 0 for the next; Key = 0 keeps Enter
      // from being processed further.
      PostMessage(F.Handle(), WM_NEXTDLGCTL, Shift.Contains(ssShift) ? 0x8000 : 0, 0);
      Key = 0;
    });
  int DialogKeys = 0;
  // Wraps the form's window procedure to count Tab dialog keys, then hands every message to the
  // old procedure unchanged.
  F.SetWindowProc([&, Old = F.WindowProc()](TMessage& M) {
    if (M.Msg == CM_DIALOGKEY && M.WParam == VK_TAB) ++DialogKeys;
    Old(M);
  });
  F.Show();
  struct TCase {
    TShiftState Shift;
    const char* Focus;
  };
  // The cases are chained from A: Enter goes to B and C, then wraps to A; Shift+Enter goes back to
  // C, then to B.
  const TCase Cases[] = {{{}, "B"}, {{}, "C"}, {{}, "A"}, {{ssShift}, "C"}, {{ssShift}, "B"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Focus);
    F.SimulateKey(VK_RETURN, Case.Shift);
    // The posted message only moves the focus once it is dispatched, so the queue is drained
    // before the check.
    Application->ProcessMessages();
    EXPECT_EQ(FocusName(&F), Case.Focus);
  }
  EXPECT_EQ(DialogKeys, 0);
}
