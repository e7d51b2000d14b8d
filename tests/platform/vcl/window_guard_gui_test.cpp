// Window-layer steps that had no test of their own, offscreen: a modal loop gives the screen's
// cursor back as it found it; the grid's last top row when the rows fill the window to the pixel;
// a change of the fixed rows takes the in-place editor along to the current cell; a folder tree
// opened on more folders than it shows has its scroll bar over all of them.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FolderBrowser.h"
#include "Forms.h"
#include "Grids.h"
#include "InplaceEdit.h"
#include "TestSandbox.h"
#include "grid_fixture.h"

namespace {

class TEdgeGrid : public TTestGrid {
public:
  using TCustomGrid::MaxTopLeft;
  using TTestGrid::TTestGrid;
};

TEST(ModalCursor, AnHourglassSetBeforeAModalFormIsBackAfterIt) {
  Application->Initialize();
  TForm Dialog(nullptr);
  Dialog.SetClientSize(100, 60);
  Screen->SetCursor(crHourGlass);
  TCursor During = crHourGlass;
  QTimer::singleShot(0, [&] {
    During = Screen->Cursor();
    Dialog.SetModalResult(mrOk);
  });
  EXPECT_EQ(Dialog.ShowModal(), mrOk);
  // The dialog itself is worked with the plain arrow.
  EXPECT_EQ(During, crDefault);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  Screen->SetCursor(crDefault);
}

// Rows of 24 and lines of 1 under a fixed row of 25: a window 99 high holds three rows exactly
// (their last line falls outside, as the last line of a filled window always does).
TEST(GridEdge, TheLastTopRowCountsRowsThatFillTheWindowExactly) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 400, 300);
  auto* G = new TEdgeGrid(&F);
  G->SetParent(&F);
  G->SetBorderStyle(bsNone);
  G->SetScrollBars(gsbNone);
  G->SetColCount(5);
  G->SetRowCount(5);
  struct Case {
    Integer Height, MaxTop;
  } Cases[] = {{99, 2}, {98, 3}, {100, 2}, {74, 3}, {73, 4}};
  F.Show();
  for (const Case& C : Cases) {
    G->SetBounds(10, 10, 200, C.Height);
    EXPECT_EQ(G->MaxTopLeft().Y, C.MaxTop) << C.Height;
  }
  // Moving to the last row scrolls no further than that.
  G->SetBounds(10, 10, 200, 99);
  G->SetTopRow(1);
  G->SetRow(4);
  EXPECT_EQ(G->TopRow(), 2);
}

TEST(GridEdge, ChangingTheFixedRowsTakesTheEditorToTheCurrentCell) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 400, 300);
  auto* G = new TTestGrid(&F);
  G->SetParent(&F);
  G->SetBorderStyle(bsNone);
  G->SetBounds(10, 10, 300, 200);
  G->SetColCount(4);
  G->SetRowCount(6);
  G->Cells[{1, 1}] = u"first";
  G->Cells[{1, 2}] = u"second";
  G->SetOptions(G->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
  F.Show();
  G->SetFocus();
  G->FocusCell(1, 1, true);
  G->ShowEditor();
  ASSERT_TRUE(G->InplaceEditor() && G->InplaceEditor()->Visible());
  ASSERT_EQ(G->InplaceEditor()->Text(), u"first");
  G->SetFixedRows(2);
  ASSERT_EQ(G->Row(), 2);
  TInplaceEdit* E = G->InplaceEditor();
  EXPECT_EQ(E->Text(), u"second");
  const TRect R = G->CellRect(G->Col(), G->Row());
  EXPECT_EQ(E->BoundsRect().Top, R.Top);
  EXPECT_EQ(E->BoundsRect().Left, R.Left);
}

TEST(FolderTreeBar, OpeningMoreFoldersThanShownSetsTheBarOverAllRows) {
  Application->Initialize();
  const char* T = std::getenv("MORVELT_TEST_TMP");
  testsupport::TempDir Dir{"morvelt-tree-bar", T && *T ? T : "/tmp"};
  for (int i = 0; i < 30; ++i)
    std::filesystem::create_directories(Dir.Sub("Root/d" + std::to_string(100 + i)));
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 300);
  auto* Tree = new TFolderTree(&F);
  Tree->SetParent(&F);
  Tree->SetBounds(10, 10, 200, 120);
  F.Show();
  Tree->SetRoot(Utf8ToString(Dir.Sub("Root")));
  // The first folder: selected without scrolling.
  Tree->SelectFolder(Utf8ToString(Dir.Sub("Root/d100")));
  ASSERT_EQ(Tree->TopIndex(), 0);
  const Integer Rows = static_cast<Integer>(Tree->Rows().size());
  ASSERT_EQ(Rows, 31);
  EXPECT_NE(Tree->WindowStyle() & WS_VSCROLL, 0u);
  TScrollInfo SI;
  SI.fMask = SIF_ALL;
  ASSERT_TRUE(Tree->GetScrollInfo(SB_VERT, SI));
  EXPECT_EQ(SI.nMax, Rows - 1);
  EXPECT_EQ(SI.nPos, 0);
}

}  // namespace
