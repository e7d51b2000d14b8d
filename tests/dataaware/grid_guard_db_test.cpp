// Grid keys and presses that had no test of their own, over an embedded database, offscreen: Ctrl
// with the numeric pad's plus marks the current row before moving on; a press outside the cells
// reaches the framework grid and the control's OnMouseDown.
#include <gtest/gtest.h>

#include <string>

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
