// The grid base: geometry, the current cell and its veto, options, invalidation, scrolling with
// its scroll bars, sizing and moving columns by mouse, the scroll timer and the pictures.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <set>

#include "Files.h"
#include "grid_fixture.h"

namespace {
// A form with one 200 x 100 grid of 5 x 5 cells (64 x 24, lines of 1, one fixed row and column).
struct TGridForm {
  TForm F{nullptr};
  TTestGrid* G;
  explicit TGridForm(Integer Cols = 5, Integer Rows = 5, TGridScrollBars Bars = gsbNone) {
    Application->Initialize();
    F.SetBounds(0, 0, 400, 300);
    G = new TTestGrid(&F);
    G->SetParent(&F);
    G->SetBorderStyle(bsNone);
    G->SetScrollBars(Bars);
    G->SetBounds(10, 10, 200, 100);
    G->SetColCount(Cols);
    G->SetRowCount(Rows);
    F.Show();
    F.FlushPaint();
    G->Log.clear();
  }
};

std::string RectText(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) +
         "," + std::to_string(R.Bottom);
}

TColor GridPixel(TTestGrid* G, Integer X, Integer Y) {
  TControlCanvas C(G);
  return C.Pixels(X, Y);
}
}  // namespace

TEST(Grid, GeometryTable) {
  TGridForm T;
  TTestGrid* G = T.G;
  G->SetOptions(G->Options() + TGridOptions{goColSizing, goRowSizing});
  struct Case {
    Integer Col, Row;
    const char* Rect;
  } Cases[] = {
      {0, 0, "0,0,64,24"},     {1, 1, "65,25,129,49"}, {2, 1, "130,25,194,49"},
      {3, 1, "195,25,200,49"},  // partly shown: cut at the client area
      {4, 1, "0,0,0,0"},        // beyond the window
      {1, 3, "65,75,129,99"},  {1, 4, "0,0,0,0"},      {5, 1, "0,0,0,0"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(RectText(G->CellRect(C.Col, C.Row)), C.Rect) << C.Col << "," << C.Row;
  EXPECT_EQ(G->VisibleColCount(), 2);
  EXPECT_EQ(G->VisibleRowCount(), 3);

  struct Hit {
    Integer X, Y, Col, Row;
  } Hits[] = {
      {0, 0, 0, 0},   {63, 23, 0, 0},  {64, 24, 0, 0},  // the lines belong to the cell before
      {65, 25, 1, 1}, {199, 99, 3, 3}, {-1, 5, -1, 0},
      {5, -3, 0, -1}, {200, 5, -1, 0}, {5, 100, 0, -1},
  };
  for (const Hit& H : Hits) {
    TGridCoord C = G->MouseCoord(H.X, H.Y);
    EXPECT_EQ(C.X, H.Col) << H.X << "," << H.Y;
    EXPECT_EQ(C.Y, H.Row) << H.X << "," << H.Y;
  }
  // Beyond the last column of a narrow grid: -1.
  G->SetColCount(3);
  EXPECT_EQ(G->MouseCoord(196, 30).X, -1);
  EXPECT_EQ(G->MouseCoord(194, 30).X, 2);

  // Sizing: on a column's line in the fixed row, on a row's line in the fixed column.
  struct SizingCase {
    Integer X, Y;
    bool Sizing;
  } Sz[] = {{64, 5, true},   {62, 5, true}, {67, 5, true}, {68, 5, false},   {30, 5, false},
            {64, 30, false}, {5, 24, true}, {5, 49, true}, {100, 49, false}, {129, 10, true}};
  for (const SizingCase& S : Sz) EXPECT_EQ(G->Sizing(S.X, S.Y), S.Sizing) << S.X << "," << S.Y;

  // Scrolled: the first scrolling column shown is LeftCol.
  G->SetColCount(6);
  G->SetLeftCol(2);
  EXPECT_EQ(RectText(G->CellRect(1, 1)), "0,0,0,0");
  EXPECT_EQ(RectText(G->CellRect(2, 1)), "65,25,129,49");
  EXPECT_EQ(G->MouseCoord(70, 30).X, 2);
  // Per-index sizes and no lines.
  G->SetColWidths(2, 20);
  G->SetOptions({});
  EXPECT_EQ(RectText(G->CellRect(2, 1)), "64,24,84,48");
  EXPECT_EQ(RectText(G->CellRect(3, 1)), "84,24,148,48");
}

TEST(Grid, SelectCellVetoKeepsTheCurrentCell) {
  TGridForm T;
  TTestGrid* G = T.G;
  G->SetFocus();
  G->Veto = {{2, 1}, {1, 2}};
  T.F.SimulateKey(VK_RIGHT);
  EXPECT_EQ(G->Col(), 1);  // vetoed
  T.F.SimulateKey(VK_DOWN);
  EXPECT_EQ(G->Row(), 1);
  G->Veto.clear();
  T.F.SimulateKey(VK_DOWN);
  EXPECT_EQ(G->Row(), 2);
  G->Veto = {{2, 2}};
  T.F.SimulateClick(G, 140, 55);  // the cell 2,2
  EXPECT_EQ(G->Col(), 1);
  EXPECT_EQ(G->Row(), 2);
  G->SetCol(2);  // through the property too
  EXPECT_EQ(G->Col(), 1);
  T.F.SimulateClick(G, 140, 30);  // 2,1 is allowed
  EXPECT_EQ(G->Col(), 2);
  EXPECT_EQ(G->Row(), 1);
}

TEST(Grid, DrawCellStatesAndDefaultDrawing) {
  TGridForm T;
  TTestGrid* G = T.G;
  G->SetFocus();
  G->ClearDrawn();
  G->Invalidate();
  T.F.FlushPaint();
  EXPECT_EQ(G->StateOf(0, 0), (TGridDrawState{gdFixed}));
  EXPECT_EQ(G->StateOf(1, 0), (TGridDrawState{gdFixed}));
  EXPECT_EQ(G->StateOf(1, 1), (TGridDrawState{gdFocused, gdSelected}));
  EXPECT_EQ(G->StateOf(2, 2), TGridDrawState{});
  // The focused cell: its background stays the window colour, a focus rectangle round it.
  EXPECT_EQ(GridPixel(G, 70, 30), ColorToRGB(clWindow));
  EXPECT_EQ(GridPixel(G, 30, 30), ColorToRGB(clBtnFace));
  // Row selection paints the row selected (highlight) in every cell.
  G->SetOptions(G->Options() + TGridOptions{goRowSelect});
  G->ClearDrawn();
  T.F.FlushPaint();
  EXPECT_TRUE(G->StateOf(2, 1).Contains(gdSelected));
  EXPECT_TRUE(G->StateOf(2, 1).Contains(gdRowSelected));
  EXPECT_EQ(GridPixel(G, 140, 30), ColorToRGB(clHighlight));
  // DefaultDrawing off: the grid fills nothing inside a cell, DrawCell does it all.
  G->SetOptions(G->Options() - TGridOptions{goRowSelect});
  G->SetDefaultDrawing(false);
  {
    TControlCanvas C(G);
    C.Brush()->SetColor(clRed);
    C.FillRect(G->ClientRect());
  }
  G->Invalidate();
  T.F.FlushPaint();
  EXPECT_EQ(GridPixel(G, 70, 30), ColorToRGB(clRed));
  EXPECT_EQ(GridPixel(G, 64, 30), ColorToRGB(clBlack));  // lines are still the grid's
  // Losing the focus takes gdFocused away.
  G->SetEnabled(false);
  G->ClearDrawn();
  G->Invalidate();
  T.F.FlushPaint();
  EXPECT_FALSE(G->StateOf(1, 1).Contains(gdFocused));
}

TEST(Grid, OptionsTable) {
  struct Case {
    TGridOptions Options;
    TColor FixedLine, DataLine;  // pixel on the line after column 0 / column 1
    LRESULT DlgCode;
  } Cases[] = {
      {{goFixedVertLine, goVertLine}, clBlack, clSilver, DLGC_WANTARROWS},
      {{goVertLine}, clBtnFace, clSilver, DLGC_WANTARROWS},
      {{goFixedVertLine}, clBlack, clWindow, DLGC_WANTARROWS},
      {{goVertLine, goTabs}, clBtnFace, clSilver, DLGC_WANTARROWS | DLGC_WANTTAB},
      {{goVertLine, goEditing}, clBtnFace, clSilver, DLGC_WANTARROWS | DLGC_WANTCHARS},
      {{goVertLine, goTabs, goRowSelect}, clBtnFace, clSilver, DLGC_WANTARROWS},
  };
  for (const Case& C : Cases) {
    TGridForm T;
    T.G->SetOptions(C.Options);
    T.F.FlushPaint();
    EXPECT_EQ(GridPixel(T.G, 64, 40), ColorToRGB(C.FixedLine));
    EXPECT_EQ(GridPixel(T.G, 129, 40), ColorToRGB(C.DataLine));
    EXPECT_EQ(T.G->Perform(WM_GETDLGCODE), C.DlgCode);
  }
  // No line at all: no line width, the cells touch.
  TGridForm T;
  T.G->SetOptions({});
  EXPECT_EQ(RectText(T.G->CellRect(1, 1)), "64,24,128,48");
}

TEST(Grid, InvalidationIsPerCellRowAndColumn) {
  TGridForm T;
  TTestGrid* G = T.G;
  struct Case {
    int What;  // 0 cell, 1 row, 2 col
    Integer Index1, Index2;
    std::vector<TGridCoord> Want;
  } Cases[] = {
      {0, 2, 2, {{2, 2}}},
      {1, 3, 0, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
      {2, 2, 0, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
  };
  for (const Case& C : Cases) {
    G->ClearDrawn();
    if (C.What == 0) G->InvalidateCell(C.Index1, C.Index2);
    if (C.What == 1) G->InvalidateRow(C.Index1);
    if (C.What == 2) G->InvalidateCol(C.Index1);
    T.F.FlushPaint();
    std::set<std::pair<Integer, Integer>> Got, Want;
    for (const TGridCoord& D : G->Drawn) Got.insert({D.X, D.Y});
    for (const TGridCoord& W : C.Want) Want.insert({W.X, W.Y});
    EXPECT_EQ(Got, Want) << C.What;
  }
}

TEST(Grid, HorizontalScrollBarSequence) {
  // 216 x 116 with both bars: a client area of 200 x 100 as in the other tests.
  TGridForm T(12, 5, gsbBoth);
  TTestGrid* G = T.G;
  G->SetBounds(10, 10, 216, 116);
  EXPECT_EQ(G->ClientWidth(), 200);
  EXPECT_EQ(G->ClientHeight(), 100);
  auto Info = [&](Integer Bar) {
    TScrollInfo I;
    I.fMask = SIF_ALL;
    G->GetScrollInfo(Bar, I);
    return std::to_string(I.nMin) + ".." + std::to_string(I.nMax) + " page " +
           std::to_string(I.nPage) + " pos " + std::to_string(I.nPos);
  };
  // Positions run from the first scrolling column to the last LeftCol that fills the window.
  EXPECT_EQ(Info(SB_HORZ), "1..11 page 2 pos 1");
  EXPECT_EQ(Info(SB_VERT), "1..4 page 3 pos 1");
  G->Log.clear();
  struct Step {
    Integer Code;
    Integer Track;
    Integer LeftCol;
  } Steps[] = {
      {SB_LINERIGHT, 0, 2},  {SB_PAGERIGHT, 0, 3}, {SB_LINELEFT, 0, 2},      {SB_PAGELEFT, 0, 1},
      {SB_RIGHT, 0, 10},     {SB_LEFT, 0, 1},      {SB_THUMBPOSITION, 6, 6},  // released at 6
      {SB_THUMBTRACK, 3, 6},  // tracking without goThumbTracking: nothing
      {SB_ENDSCROLL, 0, 6},
  };
  for (const Step& S : Steps) {
    G->Perform(WM_HSCROLL, static_cast<WPARAM>(S.Code) | (static_cast<WPARAM>(S.Track) << 16), 0);
    EXPECT_EQ(G->LeftCol(), S.LeftCol) << S.Code;
    EXPECT_EQ(GetScrollPos(G->Handle(), SB_HORZ), S.LeftCol);
  }
  G->SetOptions(G->Options() + TGridOptions{goThumbTracking});
  G->Perform(WM_HSCROLL, SB_THUMBTRACK | (3 << 16), 0);
  EXPECT_EQ(G->LeftCol(), 3);
  EXPECT_EQ(G->Hooks(),
            "topleft 2,1; topleft 3,1; topleft 2,1; topleft 1,1; topleft 10,1; "
            "topleft 1,1; topleft 6,1; topleft 3,1");
  // Keys move the bar along.
  G->SetFocus();
  T.F.SimulateKey(VK_END);
  EXPECT_EQ(Info(SB_HORZ), "1..11 page 2 pos 10");
}

TEST(Grid, BarsShowOnlyWhileTheCellsDoNotFit) {
  // 5 x 5 cells of 64 x 24 with lines of 1: 324 x 124 pixels hold them all (the last lines may
  // fall outside). One grid walks the rows in order, each starting from the bars the previous
  // one left: shrinking, fitting exactly again and growing back.
  TGridForm T(5, 5, gsbBoth);
  TTestGrid* G = T.G;
  const Integer Bar = GetSystemMetrics(SM_CXVSCROLL);
  ASSERT_EQ(Bar, GetSystemMetrics(SM_CYHSCROLL));
  struct Row {
    Integer W, H;
    bool Horz, Vert;
  } Rows[] = {
      {200, 100, true, true},    // too small both ways
      {324, 124, false, false},  // fits exactly: the bars' own room no longer counts
      {323, 124, true, true},    // a pixel short across: the bar below takes the last row's room
      {324, 124, false, false},  // grown back
      {324, 123, true, true},    // a pixel short down: the bar at the side takes a column's room
      {324 + Bar, 123, false, true},   // room for the side bar: no bar below
      {324 + Bar, 124, false, false},  // fits again
      {323, 124 + Bar, true, false},   // room for the bar below: no side bar
      {324, 124 + Bar, false, false},
  };
  for (const Row& R : Rows) {
    G->SetBounds(10, 10, R.W, R.H);
    T.F.FlushPaint();
    const std::string Where = std::to_string(R.W) + " x " + std::to_string(R.H);
    EXPECT_EQ((G->WindowStyle() & WS_HSCROLL) != 0, R.Horz) << Where;
    EXPECT_EQ((G->WindowStyle() & WS_VSCROLL) != 0, R.Vert) << Where;
    EXPECT_EQ(G->ClientWidth(), R.W - (R.Vert ? Bar : 0)) << Where;
    EXPECT_EQ(G->ClientHeight(), R.H - (R.Horz ? Bar : 0)) << Where;
    // A grid without a bar shows its first cells; one with bars can reach its last.
    if (!R.Horz) {
      EXPECT_EQ(G->LeftCol(), 1) << Where;
    }
    if (!R.Vert) {
      EXPECT_EQ(G->TopRow(), 1) << Where;
    }
  }
}

TEST(Grid, VerticalBarOfAVirtualViewIsTheDescendants) {
  TGridForm T(5, 40, gsbBoth);
  TTestGrid* G = T.G;
  G->SetVirtualView(true);
  TScrollInfo Mine;
  Mine.fMask = SIF_ALL;
  Mine.nMin = 0;
  Mine.nMax = 1000;
  Mine.nPage = 3;
  Mine.nPos = 420;
  G->SetScrollInfo(SB_VERT, Mine, true);
  G->SetTopRow(5);
  G->SetRowCount(8);
  G->SetColCount(9);
  G->UpdateScrollRange();
  TScrollInfo Now;
  Now.fMask = SIF_ALL;
  ASSERT_TRUE(G->GetScrollInfo(SB_VERT, Now));
  EXPECT_EQ(Now.nMax, 1000);
  EXPECT_EQ(Now.nPos, 420);
  EXPECT_EQ(GetScrollPos(G->Handle(), SB_HORZ), 1);  // the horizontal bar stays the grid's
}

TEST(Grid, ScrollingRepaintsOnlyTheExposedStrip) {
  // With both scroll bars (216 x 116: a client area of 200 x 100): moving the bars' thumbs
  // must not widen the repainted area.
  TGridForm T(5, 50, gsbBoth);
  TTestGrid* G = T.G;
  G->SetBounds(10, 10, 216, 116);
  for (Integer R = 0; R < 50; ++R) G->Cells[{1, R}] = Utf8ToString(std::to_string(R));
  G->Invalidate();
  T.F.FlushPaint();
  QImage Before = T.F.BackingImage()->copy();
  G->ClearDrawn();
  G->SetTopRow(2);
  T.F.FlushPaint();
  // Only the new bottom row (a partly shown row would add its successor).
  std::set<Integer> Rows;
  for (const TGridCoord& C : G->Drawn) Rows.insert(C.Y);
  EXPECT_EQ(Rows, (std::set<Integer>{4}));
  // The moved pixels: row 2 now stands where row 1 stood.
  TPoint O = G->FormClientOrigin();
  for (Integer Y = 25; Y < 75; ++Y)
    for (Integer X = 0; X < 200; X += 7)
      ASSERT_EQ(T.F.BackingImage()->pixel(O.X + X, O.Y + Y), Before.pixel(O.X + X, O.Y + Y + 25))
          << X << "," << Y;
  // The same picture as a full repaint.
  QImage Scrolled = T.F.BackingImage()->copy();
  G->Invalidate();
  T.F.FlushPaint();
  EXPECT_TRUE(Scrolled == *T.F.BackingImage());
  // A jump further than the window repaints everything once.
  G->ClearDrawn();
  G->SetTopRow(30);
  T.F.FlushPaint();
  EXPECT_EQ(G->Drawn.size(), 4u * 4u);  // 4 columns (one partly) by 4 rows
}

TEST(Grid, ColumnSizingAndMovingBySyntheticDrags) {
  TGridForm T(6, 5);
  TTestGrid* G = T.G;
  G->SetOptions(G->Options() + TGridOptions{goColSizing, goColMoving});
  // Drag the line after column 1 (x 129) 20 px to the right: one width change at the release.
  DragGrid(&T.F, G, 129, 10, 149, 10);
  EXPECT_EQ(G->ColWidths(1), 84);
  EXPECT_EQ(G->Hooks(), "widths");
  G->Log.clear();
  // Drag the title of column 1 onto column 2: ColumnMoved(1, 2); the width goes along.
  G->SetFocus();
  DragGrid(&T.F, G, 80, 10, 160, 10);
  EXPECT_EQ(G->Hooks(), "moved 1->2");
  EXPECT_EQ(G->ColWidths(2), 84);
  EXPECT_EQ(G->ColWidths(1), 64);
  // A press and release on the same title moves nothing.
  G->Log.clear();
  DragGrid(&T.F, G, 80, 10, 82, 12);
  EXPECT_EQ(G->Hooks(), "");
  // Without the options a drag on a title neither sizes nor moves.
  G->SetOptions(G->Options() - TGridOptions{goColSizing, goColMoving});
  DragGrid(&T.F, G, 129, 10, 149, 10);
  EXPECT_EQ(G->Hooks(), "");
  // Rows too.
  G->SetOptions(G->Options() + TGridOptions{goRowSizing});
  DragGrid(&T.F, G, 10, 48, 10, 58);
  EXPECT_EQ(G->RowHeights(1), 34);
  EXPECT_EQ(G->Hooks(), "heights");
  // A drag past the cell's start leaves a few pixels; one that stops just above them keeps them.
  G->SetOptions(G->Options() + TGridOptions{goColSizing});
  DragGrid(&T.F, G, 129, 10, 20, 10);
  EXPECT_EQ(G->ColWidths(1), 4);
  DragGrid(&T.F, G, 69, 10, 71, 10);
  EXPECT_EQ(G->ColWidths(1), 6);
}

TEST(Grid, CountsClampTheCurrentCellAndChangeScaleScalesSizes) {
  TGridForm T(8, 8);
  TTestGrid* G = T.G;
  G->SetFocus();
  G->FocusCell(7, 7, true);
  G->Log.clear();
  G->SetColCount(4);
  G->SetRowCount(3);
  EXPECT_EQ(G->Col(), 3);
  EXPECT_EQ(G->Row(), 2);
  EXPECT_EQ(G->Hooks(), "size 8,8; size 4,8");
  EXPECT_THROW(G->SetFixedCols(4), EInvalidGridOperation);
  EXPECT_THROW(G->ColWidths(4), EInvalidGridOperation);
  G->SetColWidths(2, 30);
  G->ChangeScale(3, 2);
  EXPECT_EQ(G->DefaultColWidth(), 96);
  EXPECT_EQ(G->DefaultRowHeight(), 36);
  EXPECT_EQ(G->ColWidths(2), 45);
  EXPECT_EQ(G->Width(), 300);
}

TEST(Grid, Pictures) {
  ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
  TGridForm T(8, 12, gsbBoth);
  TTestGrid* G = T.G;
  T.F.SetCaption(u"Grid");
  G->SetBorderStyle(bsSingle);  // the sunken client edge of Ctl3D
  G->SetBounds(10, 10, 300, 180);
  EXPECT_EQ(G->ClientWidth(), 300 - 4 - 16);
  EXPECT_EQ(G->ClientHeight(), 180 - 4 - 16);
  for (Integer C = 0; C < 8; ++C)
    for (Integer R = 0; R < 12; ++R)
      G->Cells[{C, R}] = R == 0   ? Utf8ToString("Col " + std::to_string(C))
                         : C == 0 ? Utf8ToString(std::to_string(R))
                                  : Utf8ToString(std::to_string(C * 100 + R));
  G->SetFocus();
  G->FocusCell(2, 3, true);
  T.F.FlushPaint();
  EXPECT_TRUE(SaveFormToPng(&T.F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/grid.png")));
  G->SetOptions(G->Options() + TGridOptions{goEditing});
  G->ShowEditor();
  T.F.FlushPaint();
  EXPECT_TRUE(SaveFormToPng(&T.F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/grid_editor.png")));
  G->HideEditor();
  G->SetEnabled(false);
  T.F.FlushPaint();
  EXPECT_TRUE(
      SaveFormToPng(&T.F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/grid_disabled.png")));
  // Right to left: the same grid mirrored, its texts upright.
  G->SetEnabled(true);
  G->SetBiDiMode(bdRightToLeft);
  G->SetFocus();
  T.F.FlushPaint();
  EXPECT_TRUE(SaveFormToPng(&T.F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/grid_rtl.png")));
}

namespace {
// The dark pixels of a cell: their columns relative to the cell's left edge, and the picture of
// the block they span (row by row), so that a text can be compared upright wherever it stands.
struct TInk {
  Integer From = -1, To = -1;  // first and last column with ink (cell-relative)
  std::vector<TColor> Block;
};
TInk InkOf(TTestGrid* G, const TRect& R) {
  TControlCanvas C(G);
  TInk I;
  for (Integer x = R.Left; x < R.Right; ++x)
    for (Integer y = R.Top + 1; y < R.Bottom - 1; ++y)
      if (C.Pixels(x, y) == clBlack) {
        if (I.From < 0) I.From = x - R.Left;
        I.To = x - R.Left;
      }
  for (Integer y = R.Top + 1; y < R.Bottom - 1; ++y)
    for (Integer x = I.From; I.From >= 0 && x <= I.To; ++x) I.Block.push_back(C.Pixels(R.Left + x, y));
  return I;
}
}  // namespace

// Right to left: the grid stands mirrored on screen (fixed column at the right edge) while its
// cells keep their logical layout; what callers see is on screen: CellRect, MouseCoord and the
// sizing zones take and give on-screen coordinates (200 px wide: logical x = 199 - x).
TEST(Grid, RightToLeftGeometryIsMirroredOnScreen) {
  TGridForm T;
  TTestGrid* G = T.G;
  G->SetOptions(G->Options() + TGridOptions{goColSizing, goRowSizing});
  G->SetBiDiMode(bdRightToLeft);
  struct Case {
    Integer Col, Row;
    const char* Rect;
  } Cases[] = {
      {0, 0, "136,0,200,24"}, {1, 1, "71,25,135,49"}, {3, 1, "0,25,5,49"},  // cut at the edge
      {4, 1, "0,0,0,0"},      {1, 4, "0,0,0,0"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(RectText(G->CellRect(C.Col, C.Row)), C.Rect) << C.Col << "," << C.Row;
  struct Hit {
    Integer X, Y, Col, Row;
  } Hits[] = {
      {199, 0, 0, 0}, {136, 23, 0, 0}, {135, 24, 0, 0},  // the line left of a cell is its own
      {134, 25, 1, 1}, {0, 99, 3, 3},  {200, 5, -1, 0}, {-1, 5, -1, 0},
  };
  for (const Hit& H : Hits) {
    TGridCoord C = G->MouseCoord(H.X, H.Y);
    EXPECT_EQ(C.X, H.Col) << H.X << "," << H.Y;
    EXPECT_EQ(C.Y, H.Row) << H.X << "," << H.Y;
  }
  struct SizingCase {
    Integer X, Y;
    bool Sizing;
  } Sz[] = {{135, 5, true},  {132, 5, true}, {137, 5, true},   {131, 5, false},
            {64, 5, false},  {194, 24, true}, {100, 49, false}, {70, 10, true}};
  for (const SizingCase& S : Sz) EXPECT_EQ(G->Sizing(S.X, S.Y), S.Sizing) << S.X << "," << S.Y;

  // A drag to the left widens the column whose line it took; a click takes the cell under it.
  DragGrid(&T.F, G, 70, 10, 50, 10);
  EXPECT_EQ(G->ColWidths(1), 84);
  G->SetColWidths(1, 64);
  T.F.SimulateClick(G, 60, 55);
  EXPECT_EQ(G->Col(), 2);
  EXPECT_EQ(G->Row(), 2);
  // The editor stands on the cell on screen.
  G->SetOptions(G->Options() + TGridOptions{goEditing});
  G->SetFocus();
  G->ShowEditor();
  ASSERT_TRUE(G->InplaceEditor() && G->InplaceEditor()->Visible());
  const TRect E = G->InplaceEditor()->BoundsRect();
  EXPECT_EQ(RectText(E), RectText(G->CellRect(2, 2)));
  EXPECT_EQ(E.Left, 6);
  G->HideEditor();

  // Left to right again: the same calls answer as before.
  G->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(RectText(G->CellRect(1, 1)), "65,25,129,49");
  EXPECT_EQ(G->MouseCoord(134, 25).X, 2);
  EXPECT_TRUE(G->Sizing(64, 5));
}

// Right to left the paint mirrors the layout: the fixed column and its black line at the right,
// the area beyond the cells at the left, texts upright (the same ink as left to right, placed
// from the cell's other edge); invalidation, the scroll blit and the canvas mapping afterwards
// follow the screen.
TEST(Grid, RightToLeftPaintsMirroredWithUprightTexts) {
  TGridForm T(4, 5);
  TTestGrid* G = T.G;
  G->Cells[{0, 1}] = u"Ab";
  G->SetBiDiMode(bdRightToLeft);
  G->Invalidate();
  T.F.FlushPaint();
  // Columns 64 + 1: fixed 0 stands at 136..199, its line at 135, column 3 ends at x 4 (logical
  // 195..259 cut at 200), nothing beyond the cells.
  struct Pixel {
    Integer X, Y;
    TColor Colour;
  } Pixels[] = {{170, 30, ColorToRGB(clBtnFace)}, {135, 30, ColorToRGB(clBlack)},
                {30, 30, ColorToRGB(clWindow)},   {70, 30, ColorToRGB(clSilver)},
                {199, 24, ColorToRGB(clBlack)},   {2, 60, ColorToRGB(clWindow)}};
  for (const Pixel& P : Pixels) EXPECT_EQ(GridPixel(G, P.X, P.Y), P.Colour) << P.X << "," << P.Y;
  const TInk Rtl = InkOf(G, G->CellRect(0, 1));
  ASSERT_GE(Rtl.From, 0);
  // The canvas is back to the plain mapping after the paint.
  EXPECT_EQ(GetMapMode(G->Canvas()), MM_TEXT);

  G->SetBiDiMode(bdLeftToRight);
  T.F.FlushPaint();
  EXPECT_EQ(GridPixel(G, 30, 30), ColorToRGB(clBtnFace));
  EXPECT_EQ(GridPixel(G, 64, 30), ColorToRGB(clBlack));
  const TInk Ltr = InkOf(G, G->CellRect(0, 1));
  EXPECT_EQ(Rtl.Block, Ltr.Block);  // upright: the same picture
  // The text's box [2, 2 + width) of the 64-px cell stands at [62 - width, 62) right to left.
  TControlCanvas Measure(G);
  Measure.Font()->Assign(G->Font());
  const Integer TW = Measure.TextWidth(u"Ab");
  EXPECT_EQ(Rtl.From, 62 - TW + (Ltr.From - 2));
  G->SetBiDiMode(bdRightToLeft);
  T.F.FlushPaint();

  // One cell, one row invalidated: only they are drawn again.
  struct Inv {
    bool Row;
    Integer Index1, Index2;
    std::set<std::pair<Integer, Integer>> Want;
  } Invs[] = {{false, 2, 2, {{2, 2}}}, {true, 3, 0, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}}};
  for (const Inv& I : Invs) {
    G->ClearDrawn();
    if (I.Row)
      G->InvalidateRow(I.Index1);
    else
      G->InvalidateCell(I.Index1, I.Index2);
    T.F.FlushPaint();
    std::set<std::pair<Integer, Integer>> Got;
    for (const TGridCoord& D : G->Drawn) Got.insert({D.X, D.Y});
    EXPECT_EQ(Got, I.Want) << I.Row;
  }

  // Scrolling one column moves the pixels the other way on screen: the same picture as a
  // whole repaint, with only the exposed column drawn.
  G->ClearDrawn();
  G->SetLeftCol(2);
  T.F.FlushPaint();
  std::set<Integer> Cols;
  for (const TGridCoord& C : G->Drawn) Cols.insert(C.X);
  EXPECT_EQ(Cols, (std::set<Integer>{3}));
  QImage Scrolled = T.F.BackingImage()->copy();
  G->Invalidate();
  T.F.FlushPaint();
  EXPECT_TRUE(Scrolled == *T.F.BackingImage());
}
