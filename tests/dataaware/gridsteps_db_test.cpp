// The data grid read step by step over an embedded database, offscreen: a reviewed picture of
// its cells (titles with ordering glyphs, the row indicator, check boxes, escaped line breaks,
// the focused cell), and the steps of its row window, focus, embedded controls and cell editor
// that other tests leave unguarded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DAD_MemoEdit.h"
#include "DA_ComboBox.h"
#include "DA_Grid.h"
#include "DA_GridInplaceEdit.h"
#include "Forms.h"
#include "InplaceEdit.h"
#include "ReviewedPictures.h"
#include "query_source_fixture.h"

namespace {

std::string Script() {
  return "CREATE TABLE S (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER,"
         " FLAG CHAR(1), NOTE BLOB SUB_TYPE 1, BORN DATE);"
         "INSERT INTO S VALUES (1, 'alpha', 10, 'Y', 'memo 1', '2020-01-02');"
         "INSERT INTO S VALUES (2, 'two' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'lines', 20, 'N',"
         " NULL, '2021-03-04');"
         "INSERT INTO S VALUES (3, 'gamma', 30, NULL, 'memo 3', NULL);"
         "INSERT INTO S VALUES (4, 'delta', 40, 'Y', NULL, NULL);"
         "INSERT INTO S VALUES (5, 'epsilon', 50, 'N', NULL, NULL);";
}

class TStepsGrid : public TDA_Grid {
public:
  using TDA_Grid::TDA_Grid;
  using TDA_CustomGrid::DatePickChange;
  using TDA_CustomGrid::FEscKeyControl;
  using TDA_CustomGrid::KeyDown;
  std::vector<std::string> Log;
  // Off: the button runs the grid's own handling too.
  bool LogOnly = true;
  void EditButtonClick() override {
    Log.push_back("button " + std::to_string(Col()));
    if (!LogOnly) TDA_Grid::EditButtonClick();
  }
};

class GridStepsTest : public GridFormTest<TStepsGrid> {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeGridForm(u"SELECT ID, NAME, QTY, FLAG, NOTE FROM S", u"S.ID");
    Q->ColumnAttributes()->Add(u"FLAG=BOOLEAN='Y,N'");
    Q->SetRequestLive(true);
    F->Show();
  }
  void OrderByName() {
    Q->OrderingItems()->SetText(u"NAME=NAME ASC;NAME DESC\r\nID=ID\r\nQTY=;QTY DESC");
    Q->OrderingLinks()->SetText(u"NAME=1\r\nID=2\r\nQTY=3");
    Q->SetOrderingLinkName(u"NAME");
    Q->SetOrderingItemNo(1);
  }
};

}  // namespace

// The grid's cells as a reviewed picture: the title row with the ordering glyphs (both ways on
// the ordering column, sortable ones beside), the indicator of the edited current row (I-beam),
// check boxes (checked, unchecked, grayed for NULL), a line break shown as "#13#10", and the
// focus frame of the focused cell.
TEST_F(GridStepsTest, CellsAsReviewed) {
  OrderByName();
  G->SetIgnoreColorScheme(true);
  G->SetBounds(10, 10, 440, GridFormTest::RowsHigh(6));
  Open();
  G->SetFocus();
  Q->Next();
  G->SetCol(ColOf(u"NAME"));
  Q->SetState(dssEdit);
  F->FlushPaint();
  const TRect R = G->BoundsRect();
  ExpectSameAsReviewed(F->BackingImage()->copy(R.Left, R.Top, R.Width(), R.Height()),
                       MORVELT_BINARY_DIR + "/gallery/dagrid_cells.png",
                       MORVELT_SOURCE_DIR + "/tests/dataaware/pictures/dagrid_cells.png",
                       "dagrid_cells");
}


// Disabling the grid makes its link read-only, and the grid follows as on a state change: with
// the automatic tab stop it leaves the tab order, and comes back when enabled again.
TEST_F(GridStepsTest, EnablingFollowsAsAStateChange) {
  Open();
  G->SetTabStopAutomation(true);
  ASSERT_TRUE(G->TabStop());
  G->SetEnabled(false);
  EXPECT_TRUE(G->DataLink()->ReadOnly());
  EXPECT_FALSE(G->TabStop());
  G->SetEnabled(true);
  EXPECT_FALSE(G->DataLink()->ReadOnly());
  EXPECT_TRUE(G->TabStop());
}

// The calendar opened from a date cell belongs to that cell: a move of the current row while it
// shows (the wheel over the grid) must not carry the picked date to the row moved to.
TEST_F(GridStepsTest, ThePickedDateStaysWithItsRow) {
  Q->SetSQLText(u"SELECT ID, NAME, BORN FROM S ORDER BY ID");
  G->LogOnly = false;
  G->SetOptions(G->Options() + TGridOptions{goEditing});
  Open();
  G->SetFocus();
  G->SetCol(ColOf(u"BORN"));
  G->SetEditorMode(true);
  ASSERT_NE(G->InplaceEditor(), nullptr);
  G->InplaceEditor()->SetFocus();
  F->SimulateKey(VK_RETURN, {ssCtrl});
  ASSERT_TRUE(G->DatePick() && G->DatePick()->IsActive());
  const TRect Cell = G->CellRect(ColOf(u"NAME"), G->FixedRows() + 2);
  F->HandleMouseWheel(-120, {G->Left() + Cell.Left + 2, G->Top() + Cell.Top + 2}, {});
  ASSERT_EQ(Q->GetRowNum(), 2);
  EXPECT_FALSE(G->DatePick()->IsActive()) << "the calendar closes with its row";
  // A date picked late (the change the calendar sends) is not the new row's either.
  G->DatePick()->SetDate(EncodeDate(2030, 5, 6));
  G->DatePickChange(G->DatePick(), dpOK);
  if (Q->State() != dssBrowse) Q->Post();
  Q->First();
  EXPECT_EQ(Q->FieldByName(u"BORN")->GetAsDate(), EncodeDate(2020, 1, 2)) << "row 1";
  Q->Next();
  EXPECT_EQ(Q->FieldByName(u"BORN")->GetAsDate(), EncodeDate(2021, 3, 4)) << "row 2";
}

// The cell editor over a memo cell as a reviewed picture: its text, and the button at its right
// edge (a raised edge with three squares), released and then held down.
TEST_F(GridStepsTest, EditorButtonAsReviewed) {
  G->SetOptions(G->Options() + TGridOptions{goEditing});
  G->SetEditLinksAuto(true);
  G->SetIgnoreColorScheme(true);
  G->SetBounds(10, 10, 440, GridFormTest::RowsHigh(3));
  Open();
  G->SetFocus();
  G->SetCol(ColOf(u"NAME"));
  G->SetEditorMode(true);
  G->SetCol(ColOf(u"NOTE"));
  G->SetEditorMode(true);
  auto* E = dynamic_cast<TDA_GridInplaceEdit*>(G->InplaceEditor());
  ASSERT_NE(E, nullptr);
  ASSERT_EQ(E->EditStyle(), esEdit);
  const auto Shot = [&](const std::string& Name) {
    F->FlushPaint();
    const TRect R = G->CellRect(ColOf(u"NOTE"), G->Row());
    ExpectSameAsReviewed(
        F->BackingImage()->copy(G->Left() + R.Left - 2, G->Top() + R.Top - 2, R.Width() + 4,
                                R.Height() + 4),
        MORVELT_BINARY_DIR + "/gallery/" + Name + ".png",
        MORVELT_SOURCE_DIR + "/tests/dataaware/pictures/" + Name + ".png", Name);
  };
  Shot("dagrid_editor");
  const Integer X = E->Width() - E->ButtonWidth() / 2, Y = E->Height() / 2;
  F->SimulateMouseDown(E, X, Y);
  EXPECT_TRUE(E->Pressed());
  Shot("dagrid_editor_pressed");
  F->SimulateMouseUp(E, X, Y);
  EXPECT_FALSE(E->Pressed());
  EXPECT_EQ(G->Log.size(), 1u);
}

// In the memo dialog without TabExits, Tab walks the controls as they stand: from the memo to the
// word-wrap switch at the left of the bottom strip, then to the OK button at its right.
TEST_F(GridStepsTest, MemoDialogTabWalksLeftToRight) {
  auto* D = new TdlgDAMemoEdit(F);
  D->Show();
  D->meMemo->SetFocus();
  std::vector<std::string> Order;
  for (int i = 0; i < 3; ++i) {
    D->SimulateKey(VK_TAB);
    TWinControl* W = D->ActiveControl();
    Order.push_back(W ? StringToUtf8(W->Name()) : "none");
  }
  EXPECT_EQ(Order, (std::vector<std::string>{"cbWordWrap", "btMemoEditOK", "meMemo"}));
  EXPECT_EQ(D->ModalResult(), mrNone);
  delete D;
}

// The first Esc typed in an embedded control is the control's; the grid remembers that control
// for the second one. A control that leaves the grid is forgotten: a control placed later (a
// new one may stand at the freed one's address) starts with its own first Esc, and the row's
// edit is not cancelled under the user.
TEST_F(GridStepsTest, AControlLeavingTheGridStartsOverWithEsc) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY FROM S ORDER BY ID");
  Open();
  auto* Combo = new TDA_ComboBox(F);
  Combo->SetParent(G);
  Combo->SetDataSource(Source);
  Combo->SetDataField(u"NAME");
  Combo->SetVisible(false);
  const auto PlaceAndFocus = [&] {
    G->SetFocus();
    G->MoveCol(ColOf(u"ID"), 0);
    Word Key = VK_RIGHT;
    G->KeyDown(Key, {});
    ASSERT_TRUE(Combo->Visible());
    if (!Combo->Focused()) Combo->SetFocus();
    ASSERT_TRUE(Combo->Focused());
  };
  PlaceAndFocus();
  Q->Edit();
  F->SimulateKey(VK_ESCAPE);
  ASSERT_EQ(Q->State(), dssEdit) << "the first Esc is the combo's";
  Combo->SetParent(F);
  Combo->SetParent(G);
  PlaceAndFocus();
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(Q->State(), dssEdit) << "the first Esc of a control placed again is its own";
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(Q->State(), dssBrowse) << "the second reaches the grid";
  // Freed after its first Esc, the control is not remembered either.
  PlaceAndFocus();
  Q->Edit();
  F->SimulateKey(VK_ESCAPE);
  ASSERT_EQ(G->FEscKeyControl, Combo);
  delete Combo;
  EXPECT_EQ(G->FEscKeyControl, nullptr);
}

// The editing switch on the framework grid follows the state and the rules: on while the row is
// edited (unless the grid is read-only), in browse state only with the data source's AutoEdit,
// and in whole-row selection only while deleting is not prevented, by the grid or by its
// dataset, since the link's answer covers both.
TEST_F(GridStepsTest, TheEditingSwitchFollowsStateAndRules) {
  Open();
  struct Case {
    const char* What;
    bool ReadOnly, RowSelect, AutoEdit, GridPreventsDeleting, DatasetPreventsDeleting, Edit;
    bool Editing;
  } Cases[] = {
      {"browse with AutoEdit", false, false, true, false, false, false, true},
      {"browse without AutoEdit", false, false, false, false, false, false, false},
      {"edit without AutoEdit", false, false, false, false, false, true, true},
      {"read-only grid editing a row", true, false, true, false, false, true, false},
      {"row select with AutoEdit", false, true, true, false, false, false, true},
      {"row select, the grid prevents deleting", false, true, true, true, false, false, false},
      {"row select, the dataset prevents deleting", false, true, true, false, true, false, false},
      {"cell select, the dataset prevents deleting", false, false, true, false, true, false,
       true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    G->SetReadOnly(K.ReadOnly);
    G->SetRowSelect(K.RowSelect);
    Source->SetAutoEdit(K.AutoEdit);
    G->SetPreventDeleting(K.GridPreventsDeleting);
    Q->SetPreventDeleting(K.DatasetPreventsDeleting);
    if (K.Edit) Q->Edit();
    G->SysUpdateEditing();
    EXPECT_EQ(G->Options().Contains(goEditing), K.Editing);
    if (Q->State() != dssBrowse) Q->Cancel();
  }
}

// F2 by the navigate options: by default it shows the editor; with gnF2Edits it starts the row's
// edit and shows the editor; with gnF2Posts it posts a changed row and the editor goes; with
// gnF2ToggleEditor alone it switches the always-shown editor; with gnF2ToggleEditor beside
// editing the editor shows exactly while the row is edited, also when the edit ends otherwise.
TEST_F(GridStepsTest, F2FollowsTheNavigateOptions) {
  Open();
  G->SetFocus();
  G->SetCol(ColOf(u"NAME"));
  struct Case {
    const char* What;
    TDA_Grid_NavOptions Options;
    bool Changed;  // the row holds a change when F2 is pressed
    TDA_DatasetState State;
    bool Editor, AlwaysShown;
  } Cases[] = {
      {"no option", {}, false, dssBrowse, true, false},
      {"edits", {gnF2Edits}, false, dssEdit, true, false},
      {"posts a changed row", {gnF2Posts}, true, dssBrowse, false, false},
      {"edits and posts a changed row", {gnF2Edits, gnF2Posts}, true, dssBrowse, false, false},
      {"toggles the editor", {gnF2ToggleEditor}, false, dssBrowse, true, true},
      {"toggles and edits", {gnF2ToggleEditor, gnF2Edits}, false, dssEdit, true, true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    G->SetNavigateOptions(K.Options);
    G->SetAlwaysShowEditor(false);
    G->SetEditorMode(false);
    if (K.Changed) {
      Q->Edit();
      Q->FieldByName(u"QTY")->SetAsInteger(Q->FieldByName(u"QTY")->GetAsInteger() + 1);
    }
    Word Key = VK_F2;
    G->KeyDown(Key, {});
    EXPECT_EQ(Q->State(), K.State);
    EXPECT_EQ(G->EditorMode(), K.Editor);
    EXPECT_EQ(G->AlwaysShowEditor(), K.AlwaysShown);
    if (Q->State() != dssBrowse) Q->Cancel();
  }
  // The edit F2 started ends by a cancel: the always-shown editor goes with it.
  EXPECT_FALSE(G->AlwaysShowEditor());
  EXPECT_FALSE(G->EditorMode());
  // Alone, a second F2 switches the always-shown editor off again.
  G->SetNavigateOptions({gnF2ToggleEditor});
  for (bool Shown : {true, false}) {
    Word Key = VK_F2;
    G->KeyDown(Key, {});
    EXPECT_EQ(G->AlwaysShowEditor(), Shown);
    EXPECT_EQ(G->EditorMode(), Shown);
  }
}
