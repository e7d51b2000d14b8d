// The grid's keyboard paths, the wheel and the in-place editor's lifecycle with its hooks.
#include <gtest/gtest.h>

#include "FormatSettings.h"
#include "Guards.h"
#include "LayerTimers.h"
#include "StdCtrls.h"
#include "TickCount.h"
#include "grid_fixture.h"

namespace {
// A 200 x 100 grid (two whole scrolling columns, three rows) of 10 x 30 cells with a button
// after it in the tab order.
struct TKeyForm {
  TForm F{nullptr};
  TTestGrid* G;
  TButton* B;
  explicit TKeyForm(TGridOptions Extra = {}) {
    Application->Initialize();
    F.SetBounds(0, 0, 400, 300);
    G = new TTestGrid(&F);
    G->SetParent(&F);
    G->SetBorderStyle(bsNone);
    G->SetScrollBars(gsbNone);
    G->SetBounds(10, 10, 200, 100);
    G->SetColCount(10);
    G->SetRowCount(30);
    G->SetOptions(G->Options() + Extra);
    B = new TButton(&F);
    B->SetParent(&F);
    B->SetBounds(10, 150, 75, 23);
    F.Show();
    G->SetFocus();
    G->Log.clear();
  }
  std::string Where() const {
    return std::to_string(G->Col()) + "," + std::to_string(G->Row()) + " top " +
           std::to_string(G->LeftCol()) + "," + std::to_string(G->TopRow());
  }
};
}  // namespace

TEST(GridKeys, KeyboardPaths) {
  struct Step {
    Word Key;
    TShiftState Shift;
    const char* Where;
  };
  struct Case {
    TGridOptions Options;
    std::vector<Step> Steps;
  } Cases[] = {
      {{},
       {{VK_RIGHT, {}, "2,1 top 1,1"},
        {VK_RIGHT, {}, "3,1 top 2,1"},  // scrolls the column into view
        {VK_DOWN, {}, "3,2 top 2,1"},
        {VK_LEFT, {}, "2,2 top 2,1"},
        {VK_UP, {}, "2,1 top 2,1"},
        {VK_UP, {}, "2,1 top 2,1"},  // nothing above the first row
        {VK_END, {}, "9,1 top 8,1"},
        {VK_HOME, {}, "1,1 top 1,1"},
        {VK_NEXT, {}, "1,3 top 1,3"},  // a page: the visible rows less one
        {VK_NEXT, {}, "1,5 top 1,5"},
        {VK_PRIOR, {}, "1,3 top 1,3"},
        {VK_END, {ssCtrl}, "9,29 top 8,27"},
        {VK_HOME, {ssCtrl}, "1,1 top 1,1"},
        {VK_RIGHT, {ssCtrl}, "2,1 top 2,1"},  // Ctrl+Right and Ctrl+Left move a page
        {VK_RIGHT, {ssCtrl}, "3,1 top 3,1"},
        {VK_LEFT, {ssCtrl}, "2,1 top 2,1"},
        {VK_LEFT, {ssCtrl}, "1,1 top 1,1"},
        {VK_LEFT, {ssCtrl}, "1,1 top 1,1"},  // not into the fixed column
        {VK_F2, {}, "1,1 top 1,1"}}},  // F2 without goEditing: no editor
      {{goRowSelect},
       {{VK_DOWN, {}, "1,2 top 1,1"},
        {VK_RIGHT, {}, "1,2 top 2,1"},  // row selection: left and right scroll
        {VK_END, {}, "1,29 top 1,27"},  // Home and End go to the first and last row
        {VK_HOME, {}, "1,1 top 1,1"}}},
  };
  for (const Case& C : Cases) {
    TKeyForm T(C.Options);
    for (const Step& S : C.Steps) {
      T.F.SimulateKey(S.Key, S.Shift);
      EXPECT_EQ(T.Where(), S.Where) << S.Key;
      EXPECT_EQ(T.F.ActiveControl(), T.G);
    }
    EXPECT_FALSE(T.G->EditorMode());
  }
}

TEST(GridKeys, TabMovesBetweenCellsOnlyWithGoTabs) {
  {
    TKeyForm T;
    T.F.SimulateKey(VK_TAB);
    EXPECT_EQ(T.F.ActiveControl(), T.B);  // the focus goes on
    EXPECT_EQ(T.G->Col(), 1);
  }
  TKeyForm T({goTabs});
  T.G->SetTabStops(3, false);
  T.F.SimulateKey(VK_TAB);
  EXPECT_EQ(T.Where(), "2,1 top 1,1");
  T.F.SimulateKey(VK_TAB);  // 3 is no tab stop
  EXPECT_EQ(T.Where(), "4,1 top 3,1");
  T.F.SimulateKey(VK_TAB, {ssShift});
  EXPECT_EQ(T.Where(), "2,1 top 2,1");
  T.G->FocusCell(9, 1, true);
  T.F.SimulateKey(VK_TAB);  // wraps to the next row
  EXPECT_EQ(T.Where(), "1,2 top 1,1");
  T.F.SimulateKey(VK_TAB, {ssShift});
  EXPECT_EQ(T.G->Col(), 9);
  EXPECT_EQ(T.G->Row(), 1);
  EXPECT_EQ(T.F.ActiveControl(), T.G);
}

TEST(GridKeys, WheelMovesTheCurrentRow) {
  TKeyForm T;
  TPoint P = GridPoint(T.G, 50, 50);
  T.F.HandleMouseWheel(-120, P, {});
  T.F.HandleMouseWheel(-120, P, {});
  EXPECT_EQ(T.Where(), "1,3 top 1,1");
  T.F.HandleMouseWheel(-120, P, {});
  EXPECT_EQ(T.Where(), "1,4 top 1,2");
  T.F.HandleMouseWheel(-60, P, {});  // half a notch: nothing yet
  EXPECT_EQ(T.G->Row(), 4);
  T.F.HandleMouseWheel(-60, P, {});
  EXPECT_EQ(T.G->Row(), 5);
  for (int I = 0; I < 10; ++I) T.F.HandleMouseWheel(120, P, {});
  EXPECT_EQ(T.Where(), "1,1 top 1,1");
}

TEST(GridKeys, EditorLifecycleAndHooks) {
  TKeyForm T({goEditing});
  TTestGrid* G = T.G;
  G->Cells[{1, 1}] = u"abc";
  // F2 opens the editor on the current cell with the cell's text, mask and limit.
  G->Limit = 5;
  T.F.SimulateKey(VK_F2);
  ASSERT_TRUE(G->EditorMode());
  TInplaceEdit* E = G->InplaceEditor();
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(E->Visible());
  EXPECT_EQ(E->Grid(), G);
  EXPECT_EQ(E->BoundsRect(), G->CellRect(1, 1));
  EXPECT_EQ(T.F.ActiveControl(), E);
  EXPECT_EQ(E->Text(), u"abc");
  EXPECT_EQ(E->EditMask(), u"");
  EXPECT_EQ(E->MaxLength(), 5);
  EXPECT_EQ(G->Hooks(), "get 1,1");
  G->Log.clear();
  // Typing: SetEditText on every change (F2 dropped the selection: the caret at the end).
  T.F.SimulateKey('D');
  T.F.SimulateKey(VK_BACK);
  T.F.SimulateKey('E');
  EXPECT_EQ(G->Hooks(), "set 1,1=abcd; set 1,1=abc; set 1,1=abce");
  G->Log.clear();
  // Esc takes the typing back and closes the editor.
  T.F.SimulateKey(VK_ESCAPE);
  EXPECT_FALSE(G->EditorMode());
  EXPECT_FALSE(E->Visible());
  EXPECT_EQ(T.F.ActiveControl(), G);
  EXPECT_EQ((G->Cells[{1, 1}]), u"abc");
  EXPECT_EQ(G->Hooks(), "set 1,1=abc; set 1,1=abc");
  G->Log.clear();
  // Typing on the grid opens the editor with the character replacing the text; Enter closes it
  // and writes the text back once more.
  T.F.SimulateKey('X');
  EXPECT_TRUE(G->EditorMode());
  EXPECT_EQ(E->Text(), u"x");
  T.F.SimulateKey(VK_RETURN);
  EXPECT_FALSE(G->EditorMode());
  EXPECT_EQ(G->Hooks(), "get 1,1; set 1,1=x; set 1,1=x");
  G->Log.clear();
  // Enter opens it again; Down leaves the cell: the text is written, the editor hides.
  T.F.SimulateKey(VK_RETURN);
  EXPECT_TRUE(G->EditorMode());
  T.F.SimulateKey('Y');
  T.F.SimulateKey(VK_DOWN);
  EXPECT_EQ(G->Row(), 2);
  EXPECT_FALSE(G->EditorMode());
  EXPECT_FALSE(E->Visible());
  EXPECT_EQ(G->Hooks(), "get 1,1; set 1,1=y; set 1,1=y");
  // The mask comes from GetEditMask: EditText shows the literals, SetEditText gets Text.
  G->Log.clear();
  G->Mask = u"99-99;0;_";
  G->Cells[{1, 2}] = u"12";
  T.F.SimulateKey(VK_F2);
  EXPECT_EQ(E->EditMask(), u"99-99;0;_");
  EXPECT_EQ(E->EditText(), u"12-__");
  T.F.SimulateKey(VK_LEFT);  // F2 put the caret at the end
  T.F.SimulateKey(VK_LEFT);
  T.F.SimulateKey('3');
  EXPECT_EQ(E->EditText(), u"12-3_");
  EXPECT_EQ(G->Hooks(), "get 1,2; set 1,2=123");
  // The wheel in the editor moves the grid.
  TPoint P = GridPoint(G, 50, 50);
  T.F.HandleMouseWheel(-120, P, {});
  EXPECT_EQ(G->Row(), 3);
}

TEST(GridKeys, AlwaysShowEditorFollowsTheCellAndHidesWhenScrolledAway) {
  TKeyForm T({goEditing, goAlwaysShowEditor});
  TTestGrid* G = T.G;
  G->LogEditHooks = false;
  ASSERT_TRUE(G->EditorMode());
  TInplaceEdit* E = G->InplaceEditor();
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(E->Visible());
  T.F.SimulateKey(VK_DOWN);
  EXPECT_TRUE(E->Visible());
  EXPECT_EQ(E->BoundsRect(), G->CellRect(1, 2));
  // Scrolling the current cell out of view hides the editor's window; back, it shows again.
  G->Perform(WM_VSCROLL, 1, 0);
  G->Perform(WM_VSCROLL, 1, 0);
  EXPECT_EQ(G->TopRow(), 3);
  EXPECT_FALSE(E->Visible());
  EXPECT_TRUE(G->EditorMode());
  G->Perform(WM_VSCROLL, 6, 0);
  EXPECT_TRUE(E->Visible());
  EXPECT_EQ(E->BoundsRect(), G->CellRect(1, 2));
  // Right at the end of the text moves to the next cell.
  T.F.SimulateKey(VK_RIGHT);
  EXPECT_EQ(G->Col(), 2);
  EXPECT_TRUE(E->Visible());
  // The editor refuses changes when CanEditModify is false (limit -1).
  G->Limit = -1;
  G->InvalidateEditor();
  T.F.SimulateKey('Q');
  EXPECT_EQ(E->Text(), u"");
  // Row selection turns the editor off.
  G->SetOptions(G->Options() + TGridOptions{goRowSelect});
  EXPECT_FALSE(G->EditorMode());
}

TEST(GridKeys, RangeSelectionDragAndTimedScroll) {
  TKeyForm T({goRangeSelect});
  TTestGrid* G = T.G;
  Cardinal Now = 1000;
  SetTickCountSource([&] { return Now; });
  SetManualLayerTimers(true);
  auto Restore = OnScopeExit([] {
    SetManualLayerTimers(false);
    SetTickCountSource(nullptr);
  });
  T.F.SimulateMouseDown(G, 70, 30);  // 1,1
  T.F.HandleMouseEvent(WM_MOUSEMOVE, GridPoint(G, 140, 80), {ssLeft});
  EXPECT_EQ(G->Selection(), (TGridRect{1, 1, 2, 3}));
  // Below the window every tick of the scroll timer scrolls one row and takes the selection.
  T.F.HandleMouseEvent(WM_MOUSEMOVE, GridPoint(G, 140, 120), {ssLeft});
  G->Log.clear();
  Now += 60;
  RunDueLayerTimers();
  Now += 60;
  RunDueLayerTimers();
  EXPECT_EQ(G->Hooks(), "timed D; topleft 1,2; timed D; topleft 1,3");
  EXPECT_EQ(G->Selection(), (TGridRect{1, 1, 2, 5}));
  T.F.SimulateMouseUp(G, 140, 120);
  G->Log.clear();
  Now += 600;
  RunDueLayerTimers();
  EXPECT_EQ(G->Hooks(), "");  // released: the timer stopped
  EXPECT_EQ(G->Col(), 1);
  EXPECT_EQ(G->Row(), 1);

  // Held above a grid already at its top, the ticks have nothing to scroll: the selection stays
  // as the drag left it (it must not creep up a row per tick).
  G->SetTopRow(1);
  T.F.SimulateMouseDown(G, 140, 80);  // 2,3
  T.F.HandleMouseEvent(WM_MOUSEMOVE, GridPoint(G, 140, 60), {ssLeft});
  T.F.HandleMouseEvent(WM_MOUSEMOVE, GridPoint(G, 140, -5), {ssLeft});
  const TGridRect Held = G->Selection();
  G->Log.clear();
  for (int i = 0; i < 3; ++i) {
    Now += 60;
    RunDueLayerTimers();
  }
  EXPECT_EQ(G->Hooks(), "timed U; timed U; timed U");
  EXPECT_EQ(G->Selection(), Held);
  EXPECT_EQ(G->TopRow(), 1);
  T.F.SimulateMouseUp(G, 140, -5);
}

// Leaving a partly typed date by a key shows one error and keeps the editor open on its cell (no
// process end from the editor's validation); Esc takes the typing back and closes it without a
// word, also on an untouched empty date; an exit handler that raises while the grid hides the
// editor is shown and keeps the editor.
TEST(GridKeys, EditorExitErrorsKeepTheEditorOnItsCell) {
  TKeyForm T({goEditing});
  TTestGrid* G = T.G;
  G->LogEditHooks = false;
  G->Mask = u"!99/99/0000;1;_";
  TRestore<Char> Sep(FormatSettings.DateSeparator, u'.');
  G->FocusCell(1, 2, true);
  std::vector<String> Shown;
  Application->SetOnException([&](TObject*, Exception* E) { Shown.push_back(E->Message()); });
  auto Reset = OnScopeExit([] { Application->SetOnException(nullptr); });
  T.F.SimulateKey(VK_F2);
  T.F.SimulateKey(VK_ESCAPE);
  EXPECT_FALSE(G->EditorMode());
  EXPECT_TRUE(Shown.empty());
  for (Word Key : {VK_DOWN, VK_UP, VK_NEXT, VK_PRIOR}) {
    SCOPED_TRACE(Key);
    T.F.SimulateKey(VK_F2);
    TInplaceEdit* E = G->InplaceEditor();
    ASSERT_NE(E, nullptr);
    T.F.SimulateKey(VK_HOME);
    T.F.SimulateKey('1');
    T.F.SimulateKey('2');
    T.F.SimulateKey(Key);
    EXPECT_EQ(Shown.size(), 1u);
    EXPECT_EQ(T.Where(), "1,2 top 1,1");
    EXPECT_TRUE(G->EditorMode());
    EXPECT_TRUE(E->Visible());
    EXPECT_EQ(T.F.ActiveControl(), E);
    EXPECT_EQ(E->EditText(), u"12.__.____");
    Shown.clear();
    T.F.SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(G->EditorMode());
    EXPECT_EQ(T.F.ActiveControl(), G);
    EXPECT_TRUE(Shown.empty());
  }
  G->Mask = u"";
  T.F.SimulateKey(VK_F2);
  TInplaceEdit* E = G->InplaceEditor();
  E->SetOnExit([](TObject*) { throw Exception(u"exit refused"); });
  T.F.SimulateKey(VK_RETURN);
  EXPECT_EQ(Shown, std::vector<String>{u"exit refused"});
  EXPECT_TRUE(G->EditorMode());
  EXPECT_TRUE(E->Visible());
  EXPECT_EQ(T.F.ActiveControl(), E);
  E->SetOnExit(nullptr);
  T.F.SimulateKey(VK_RETURN);
  EXPECT_FALSE(G->EditorMode());
}

// The editor's own key table: Ctrl+arrows go to the grid (a page), Delete and Backspace change
// nothing when the grid allows no changes, F2 on an empty masked cell puts the caret on the
// first input position (after a leading literal).
TEST(GridKeys, EditorKeysReadOnlyCellsAndTheMaskCaret) {
  TKeyForm T({goEditing});
  TTestGrid* G = T.G;
  G->LogEditHooks = false;
  G->Cells[{1, 1}] = u"abc";
  T.F.SimulateKey(VK_F2);
  TInplaceEdit* E = G->InplaceEditor();
  ASSERT_NE(E, nullptr);
  T.F.SimulateKey(VK_HOME);
  T.F.SimulateKey(VK_RIGHT, {ssCtrl});
  EXPECT_EQ(T.Where(), "2,1 top 2,1");
  EXPECT_FALSE(G->EditorMode());
  G->Limit = -1;  // no changes
  G->Cells[{2, 1}] = u"xyz";
  T.F.SimulateKey(VK_F2);
  T.F.SimulateKey(VK_HOME);
  for (Word Key : {Word(VK_DELETE), Word(VK_END), Word(VK_BACK), Word('Q')})
    T.F.SimulateKey(Key);
  T.F.SimulateKey(VK_DELETE, {ssShift});  // cut: nothing goes either
  EXPECT_EQ(E->Text(), u"xyz");
  EXPECT_EQ((G->Cells[{2, 1}]), u"xyz");
  T.F.SimulateKey(VK_ESCAPE);
  G->Limit = 0;
  G->Mask = u"(000) 00;1;_";
  T.F.SimulateKey(VK_DOWN);
  T.F.SimulateKey(VK_F2);
  EXPECT_EQ(E->EditText(), u"(___) __");
  EXPECT_EQ(E->SelStart(), 1);
  EXPECT_EQ(E->SelLength(), 0);
  T.F.SimulateKey('4');
  EXPECT_EQ(E->EditText(), u"(4__) __");
  G->Cells[{2, 3}] = u"(123) 45";
  T.F.SimulateKey(VK_ESCAPE);
  T.F.SimulateKey(VK_DOWN);
  T.F.SimulateKey(VK_F2);  // a filled cell: the caret at the end
  EXPECT_EQ(E->SelStart(), 8);
}

// The fixed columns stay below the column count: a count down to the fixed ones takes one fixed
// column away, fixed columns up to the count are refused.
TEST(GridKeys, FixedColumnsBelowTheColumnCount) {
  TKeyForm T;
  TTestGrid* G = T.G;
  G->SetFixedCols(2);
  G->SetColCount(2);
  EXPECT_EQ(G->FixedCols(), 1);
  EXPECT_EQ(G->ColCount(), 2);
  EXPECT_EQ(G->Col(), 1);
  for (Word Key : {VK_RIGHT, VK_LEFT, VK_END, VK_HOME}) T.F.SimulateKey(Key, {ssCtrl});
  EXPECT_EQ(T.Where(), "1,1 top 1,1");
  try {
    G->SetFixedCols(2);
    ADD_FAILURE() << "fixed columns up to the count";
  } catch (const EInvalidGridOperation& E) {
    EXPECT_EQ(E.Message(), u"Fixed column count must be less than column count");
  }
  EXPECT_EQ(G->FixedCols(), 1);
}

// While its form is not the active one the grid keeps its place as the form's focused control
// but shows no focus: the current cell is drawn without the focus state and F2 puts it in edit
// mode without showing the editor; an always-shown editor went with the focus. Activating the
// form brings the editor back.
TEST(GridKeys, AGridOnAnInactiveFormShowsNeitherFocusNorEditor) {
  struct Case {
    TGridOptions Options;
    bool EditorWhileInactive;
  } Cases[] = {{{goEditing}, false}, {{goEditing, goAlwaysShowEditor}, false}};
  for (const Case& C : Cases) {
    TKeyForm T(C.Options);
    TTestGrid* G = T.G;
    TForm Other(nullptr);
    Other.SetBounds(450, 0, 200, 100);
    Other.Show();
    ASSERT_EQ(Screen->ActiveForm(), &Other);
    ASSERT_FALSE(T.F.Active());
    EXPECT_EQ(T.F.ActiveControl(), G);
    G->ClearDrawn();
    G->Invalidate();
    T.F.FlushPaint();
    EXPECT_FALSE(G->StateOf(1, 1).Contains(gdFocused));
    EXPECT_TRUE(G->StateOf(1, 1).Contains(gdSelected));
    if (!C.Options.Contains(goAlwaysShowEditor)) {
      T.F.SimulateKey(VK_F2);
      EXPECT_TRUE(G->EditorMode());
    }
    TInplaceEdit* E = G->InplaceEditor();
    EXPECT_EQ(E && E->Visible(), C.EditorWhileInactive);
    // Back to the grid's form: the editor of the edit mode shows; once it is closed the cell
    // is drawn focused again.
    T.F.SetFocus();
    ASSERT_TRUE(T.F.Active());
    ASSERT_NE(G->InplaceEditor(), nullptr);
    EXPECT_TRUE(G->InplaceEditor()->Visible());
    if (!C.Options.Contains(goAlwaysShowEditor)) {
      T.F.SimulateKey(VK_ESCAPE);
      EXPECT_FALSE(G->InplaceEditor()->Visible());
      G->ClearDrawn();
      G->Invalidate();
      T.F.FlushPaint();
      EXPECT_TRUE(G->StateOf(1, 1).Contains(gdFocused));
    }
    Other.Hide();
  }
}
