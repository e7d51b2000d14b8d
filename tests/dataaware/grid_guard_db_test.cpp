// Grid keys, presses and events that had no test of their own, over an embedded database,
// offscreen: Ctrl with the numeric pad's plus marks the current row before moving on; a press
// outside the cells reaches the framework grid and the control's OnMouseDown; preparing runs each
// bound control's prepare event; Left (row select) and Up take back an untouched appended
// row; a press shows the editor on the current cell, or below it at the BOF.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_CheckBox.h"
#include "DA_ComboBox.h"
#include "DA_Edit.h"
#include "DA_Grid.h"
#include "EmbeddedDatabase.h"
#include "Forms.h"
#include "query_source_fixture.h"

namespace {

class TGuardGrid : public TDA_Grid {
public:
  using TControl::SetOnMouseDown;
  using TDA_CustomGrid::MouseDown;
  using TDA_CustomGrid::MouseUp;
  using TDA_Grid::TDA_Grid;
};

class GridGuardDbTest : public GridFormTest<TGuardGrid> {
public:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO G VALUES (1, 'one');"
                              "INSERT INTO G VALUES (2, 'two');"
                              "INSERT INTO G VALUES (3, 'three');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeGridForm(u"SELECT ID, NAME FROM G ORDER BY ID", u"G.ID");
    F->Show();
    Open();
    G->SetFocus();
  }
  void Press(Word K, TShiftState Shift = {}) {
    Word Key = K;
    G->KeyDown(Key, Shift);
  }
};

}  // namespace

TEST_F(GridGuardDbTest, CtrlPadPlusMarksTheCurrentRowThenMovesOn) {
  G->SetIndicateSelected(true);
  Q->First();
  ASSERT_EQ(Q->GetRowNum(), 1);
  Press(VK_ADD, {ssCtrl});
  EXPECT_TRUE(Q->GetSelected(1));
  EXPECT_FALSE(Q->GetSelected(2));
  EXPECT_EQ(Q->GetRowNum(), 2);
  // Ctrl with the pad's minus takes the mark off the row it stands on and moves on too.
  Press(VK_ADD, {ssCtrl});
  EXPECT_TRUE(Q->GetSelected(2));
  Press(VK_UP);
  Press(VK_SUBTRACT, {ssCtrl});
  EXPECT_FALSE(Q->GetSelected(2));
  EXPECT_TRUE(Q->GetSelected(1));
  EXPECT_EQ(Q->GetRowNum(), 3);
}

TEST_F(GridGuardDbTest, APressOutsideTheCellsReachesTheControlsHandler) {
  int Presses = 0;
  G->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++Presses; });
  // Below the last data row and right of the last column: no cell.
  const TRect Last = G->CellRect(G->ColCount() - 1, G->RowCount() - 1);
  const Integer X = Last.Right + 5, Y = Last.Bottom + 5;
  ASSERT_LT(X, G->ClientWidth());
  ASSERT_LT(Y, G->ClientHeight());
  ASSERT_LT(G->MouseCoord(X, Y).X, 0);
  ASSERT_LT(G->MouseCoord(X, Y).Y, 0);
  G->MouseDown(mbLeft, {ssLeft}, X, Y);
  G->MouseUp(mbLeft, {ssLeft}, X, Y);
  EXPECT_EQ(Presses, 1);
  EXPECT_EQ(Q->GetRowNum(), 1);
}

// Preparing the dataset runs the prepare event of every control bound to it, once, with the
// control's own link as sender: the grid, the check box and the combo box offer it as the edit
// and the memo do.
TEST_F(GridGuardDbTest, PreparingRunsEachControlsPrepareEventWithItsLink) {
  TDA_CheckBox Box(F);
  TDA_ComboBox Combo(F);
  TDA_Edit Edit(F);
  Box.SetDataSource(Source);
  Box.SetDataField(u"NAME");
  Combo.SetDataSource(Source);
  Combo.SetDataField(u"NAME");
  Edit.SetDataSource(Source);
  Edit.SetDataField(u"NAME");
  std::vector<TDA_DataLink*> Senders;
  const auto Record = [&](TDA_DataLink* Sender, TDA_DataSource* DS) {
    EXPECT_EQ(DS, Source);
    Senders.push_back(Sender);
  };
  G->SetOnPrepareSQL(Record);
  Box.SetOnPrepareSQL(Record);
  Combo.SetOnPrepareSQL(Record);
  Edit.SetOnPrepareSQL(Record);
  Q->Close();
  Q->Unprepare();
  ASSERT_TRUE(Senders.empty());
  Q->Prepare();
  const std::vector<TDA_DataLink*> Links{G->DataLink(), Box.DataLink(), Combo.DataLink(),
                                         Edit.DataLink()};
  ASSERT_EQ(Senders.size(), Links.size());
  for (TDA_DataLink* L : Links) EXPECT_EQ(std::count(Senders.begin(), Senders.end(), L), 1);
}

// Down below the last row appends a new one; Left on it with whole rows selected (or Up), the
// row untouched, takes it back: the dataset browses its rows again on the last of them, and
// nothing was posted. Right on it leaves it as it is. In an empty grid Right appends the row and
// Left takes it back the same way.
TEST_F(GridGuardDbTest, LeftOnTheUntouchedAppendedRowTakesItBack) {
  int Cancels = 0, Posts = 0, News = 0;
  Q->SetAfterCancel([&](TDA_Dataset*) { ++Cancels; });
  Q->SetAfterPost([&](TDA_Dataset*) { ++Posts; });
  Q->SetOnNewRecord([&](TDA_Dataset*) { ++News; });
  struct TCase {
    const char* What;
    bool Empty, RowSelect;
    Word Back;
  } Cases[] = {{"row select: Left", false, true, VK_LEFT},
               {"Up", false, false, VK_UP},
               {"empty, row select: Left", true, true, VK_LEFT}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    if (C.Empty) {
      Q->Close();
      Q->Unprepare();
      Q->SetSQLText(u"SELECT ID, NAME FROM G WHERE ID > 10 ORDER BY ID");
      Q->Prepare();
      Q->Open();
    }
    G->SetRowSelect(C.Empty);
    Cancels = Posts = News = 0;
    Q->Last();
    Press(C.Empty ? VK_RIGHT : VK_DOWN);
    ASSERT_EQ(Q->State(), dssInsert);
    G->SetRowSelect(C.RowSelect);
    if (C.RowSelect) {
      Press(VK_RIGHT);
      EXPECT_EQ(Q->State(), dssInsert);
      EXPECT_EQ(News, 1) << "Right appended again";
    }
    Press(C.Back);
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Cancels, 1);
    EXPECT_EQ(Posts, 0);
    EXPECT_EQ(Q->GetBufferRowCount() == 0, C.Empty);
    if (!C.Empty) EXPECT_EQ(Q->FieldByName(u"ID")->AsInteger(), 3);
  }
}

// A left press shows the editor on the cell that was current already, and, while the dataset
// stands at its BOF, on the row just below; a press on another row only moves there.
TEST_F(GridGuardDbTest, APressShowsTheEditorOnTheCurrentCellOrBelowTheBof) {
  G->SetOptions(G->Options() + TGridOptions{goEditing});
  struct TCase {
    const char* What;
    bool Bof;
    Integer Below;
    bool Editor;
  } Cases[] = {{"the current cell", false, 0, true},
               {"the row below", false, 1, false},
               {"the row below at the BOF", true, 1, true},
               {"two rows below at the BOF", true, 2, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    G->SetEditorMode(false);
    Q->First();
    if (C.Bof) Q->Prior();
    ASSERT_EQ(G->DataLink()->Bof(), C.Bof);
    F->FlushPaint();
    const TRect R = G->CellRect(G->Col(), G->Row() + C.Below);
    G->MouseDown(mbLeft, {ssLeft}, R.Left + 3, R.Top + 3);
    G->MouseUp(mbLeft, {ssLeft}, R.Left + 3, R.Top + 3);
    EXPECT_EQ(G->EditorMode(), C.Editor);
  }
}
