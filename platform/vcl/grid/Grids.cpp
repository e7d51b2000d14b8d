/*
 * Implements a grid control of columns and rows, where leading fixed columns and rows stay in
 * place while the rest scroll, and adds a selection spanned by a current cell and an anchor, an
 * in-place editor, keyboard and mouse navigation, dragged sizing and moving of lines, and scroll
 * bars. Geometry is not stored: CalcDrawInfo recomputes it on demand from the counts, the sizes,
 * the top-left cell and the client size, and painting, hit tests, invalidation and scrolling all
 * read it. Sizes live in per-index vectors that stay empty while every entry has its default.
 * Setters clamp FCurrent, FAnchor and FTopLeft, then invalidate, refit the scroll bars and
 * re-place the editor. Cells are laid out in logical left-to-right coordinates, and right-to-left
 * display mirrors them at the screen boundary. The virtual hooks (DrawCell, SelectCell,
 * GetEditText, SizeChanged and the others) do little or nothing here.
 */
#include "Grids.h"

#include <algorithm>
#include <vector>

#include "Forms.h"
#include "Frames.h"
#include "GridConsts.h"
#include "Guards.h"
#include "InplaceEdit.h"
#include "LayerTimers.h"

namespace {
constexpr Integer SizingZone = 3;  // pixels on either side of a line where a drag sizes
// The narrowest a drag sizes a column or row: its line stays apart from the one before, so the
// cell can still be seen and taken again.
constexpr Integer MinDragSize = SizingZone + 1;

// Orders two corners into a rectangle, so the current cell may lie on either side of the anchor:
// (5,2) and (3,4) give Left 3, Top 2, Right 5, Bottom 4.
TGridRect GridRect(TGridCoord A, TGridCoord B) {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

// Both ends are inclusive, as grid rectangles name their last column and row.
bool PointInGridRect(Integer Col, Integer Row, const TGridRect& R) {
  return Col >= R.Left && Col <= R.Right && Row >= R.Top && Row <= R.Bottom;
}

// Clamps each coordinate into [Min, Max]; when Min exceeds Max the outer std::max wins and the
// result is Min.
void Restrict(TGridCoord& C, Integer MinX, Integer MinY, Integer MaxX, Integer MaxY) {
  C.X = std::max(MinX, std::min(C.X, MaxX));
  C.Y = std::max(MinY, std::min(C.Y, MaxY));
}
}  // namespace

// The initial bounds are five default columns by five default rows, with the border styles applied
// first.
TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks, csClickEvents};
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  ApplyBorder();
  SetBounds(0, 0, FDefaultColWidth * 5, FDefaultRowHeight * 5);
}

// Rebuilds the border bits from FBorderStyle and FCtl3D: a single border becomes a client edge
// when 3D and a plain WS_BORDER otherwise, and no border clears both.
void TCustomGrid::ApplyBorder() {
  DWORD Style = WindowStyle() & ~WS_BORDER;
  DWORD ExStyle = WindowExStyle() & ~WS_EX_CLIENTEDGE;
  if (FBorderStyle == bsSingle) {
    if (FCtl3D)
      ExStyle |= WS_EX_CLIENTEDGE;
    else
      Style |= WS_BORDER;
  }
  // CreateParams gets the last word on both styles, and only a style that differs from the
  // window's is written back.
  TCreateParams Params{Style, ExStyle};
  CreateParams(Params);
  Style = Params.Style;
  ExStyle = Params.ExStyle;
  if (Style != WindowStyle()) SetWindowStyle(Style);
  if (ExStyle != WindowExStyle()) SetWindowExStyle(ExStyle);
}

// A border changes the client size, so the scroll range and the editor's place are recomputed
// before the repaint.
void TCustomGrid::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  ApplyBorder();
  UpdateScrollRange();
  InvalidateEditor();
  Invalidate();
}

// Like SetBorderStyle, and also sends the 3D change notice to this control.
void TCustomGrid::SetCtl3D(bool Value) {
  if (Value == FCtl3D) return;
  FCtl3D = Value;
  ApplyBorder();
  UpdateScrollRange();
  InvalidateEditor();
  TCMCtl3DChanged Notice{.Sender = this};
  Perform(Notice);
  Invalidate();
}

// Stops the timer first, since its callback captures this.
TCustomGrid::~TCustomGrid() { StopScrollTimer(); }

// ---------------------------------------------------------------------------------------------
// Counts and sizes

void TCustomGrid::ChangeSize(Integer NewColCount, Integer NewRowCount) {
  // Both counts must be at least 1; anything less throws before any state changes.
  if (NewColCount < 1 || NewRowCount < 1) throw EInvalidGridOperation(SGridIndexOutOfRange);
  Integer OldColCount = FColCount, OldRowCount = FRowCount;
  if (NewColCount == OldColCount && NewRowCount == OldRowCount) return;
  FColCount = NewColCount;
  FRowCount = NewRowCount;
  // Only vectors that hold custom sizes are resized, and new entries get the default; an empty
  // vector already means every entry is the default.
  if (!FColWidths.empty()) FColWidths.resize(FColCount, FDefaultColWidth);
  if (!FRowHeights.empty()) FRowHeights.resize(FRowCount, FDefaultRowHeight);
  if (!FTabStops.empty()) FTabStops.resize(FColCount, true);
  // The fixed counts shrink along with the counts, so no fixed index can reach past the new end.
  if (FFixedCols > FColCount) FFixedCols = FColCount;
  if (FFixedRows > FRowCount) FFixedRows = FRowCount;
  // The old current cell is kept so that the editor is reloaded only when clamping moved it.
  TGridCoord OldCurrent = FCurrent;
  // The current cell and the anchor are pulled into the scrolling range of the new counts.
  Restrict(FCurrent, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
  Restrict(FAnchor, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
  // In row select the anchor stays in the last column, so the selection spans whole rows.
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  // MaxTopLeft is computed with the new counts. FTopLeft is set directly, without TopLeftMoved,
  // because the whole grid is invalidated next.
  TGridCoord Max = MaxTopLeft();
  TGridCoord NewTopLeft = FTopLeft;
  Restrict(NewTopLeft, FFixedCols, FFixedRows, std::max(Max.X, FFixedCols),
           std::max(Max.Y, FFixedRows));
  FTopLeft = NewTopLeft;
  InvalidateGrid();
  UpdateScrollRange();
  // The hook gets the old counts after the scroll range already reflects the new ones.
  SizeChanged(OldColCount, OldRowCount);
  if (!(OldCurrent == FCurrent)) InvalidateEditor();
}

void TCustomGrid::SetColCount(Integer Value) {
  // When the new count leaves no scrolling column, fixed columns drop to Value - 1 first, so
  // ChangeSize keeps one: with 3 fixed, SetColCount(2) makes 1 fixed. Zero or less goes straight
  // to ChangeSize, which throws.
  if (Value <= FFixedCols && Value > 0) SetFixedCols(Value - 1);
  ChangeSize(Value, FRowCount);
}

void TCustomGrid::SetRowCount(Integer Value) {
  // Same rule as SetColCount, for rows.
  if (Value <= FFixedRows && Value > 0) SetFixedRows(Value - 1);
  ChangeSize(FColCount, Value);
}

void TCustomGrid::SetFixedCols(Integer Value) {
  // Keeps at least one scrolling column; the check compares against the current column count.
  if (Value < 0 || Value >= FColCount) throw EInvalidGridOperation(SFixedColTooBig);
  if (Value == FFixedCols) return;
  FFixedCols = Value;
  // The current cell and the anchor may not stay in a now-fixed column, and the view restarts at
  // the first scrolling column.
  FCurrent.X = std::max(FCurrent.X, Value);
  FAnchor.X = std::max(FAnchor.X, Value);
  FTopLeft.X = Value;
  // Row select puts the current cell on the first scrolling column and the anchor on the last
  // column, as MoveColRow does.
  if (FOptions.Contains(goRowSelect)) {
    FCurrent.X = Value;
    FAnchor.X = FColCount - 1;
  }
  InvalidateGrid();
  UpdateScrollRange();
  InvalidateEditor();
}

void TCustomGrid::SetFixedRows(Integer Value) {
  // Same rules as SetFixedCols, with no row-select adjustment because row select only pins
  // columns.
  if (Value < 0 || Value >= FRowCount) throw EInvalidGridOperation(SFixedRowTooBig);
  if (Value == FFixedRows) return;
  FFixedRows = Value;
  FCurrent.Y = std::max(FCurrent.Y, Value);
  FAnchor.Y = std::max(FAnchor.Y, Value);
  FTopLeft.Y = Value;
  InvalidateGrid();
  UpdateScrollRange();
  InvalidateEditor();
}

void TCustomGrid::SetDefaultColWidth(Integer Value) {
  // Negative values become 0. Clearing the vector gives every column the new default, custom
  // widths included.
  if (Value < 0) Value = 0;
  FDefaultColWidth = Value;
  FColWidths.clear();
  ColWidthsChanged();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(Integer Value) {
  // As SetDefaultColWidth, for rows.
  if (Value < 0) Value = 0;
  FDefaultRowHeight = Value;
  FRowHeights.clear();
  RowHeightsChanged();
  InvalidateGrid();
}

Integer TCustomGrid::ColWidths(Integer Index) const {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(SGridIndexOutOfRange);
  // An empty vector stands for the default for every column.
  return FColWidths.empty() ? FDefaultColWidth : FColWidths[Index];
}

void TCustomGrid::SetColWidths(Integer Index, Integer Value) {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(SGridIndexOutOfRange);
  // Equal values return early, so setting a column to its current width never materializes the
  // vector.
  if (Value < 0) Value = 0;
  if (ColWidths(Index) == Value) return;
  // The first custom width fills the vector with the default for every column, then overwrites one
  // entry.
  if (FColWidths.empty()) FColWidths.assign(FColCount, FDefaultColWidth);
  FColWidths[Index] = Value;
  ColWidthsChanged();
}

Integer TCustomGrid::RowHeights(Integer Index) const {
  if (Index < 0 || Index >= FRowCount) throw EInvalidGridOperation(SGridIndexOutOfRange);
  // An empty vector stands for the default for every row.
  return FRowHeights.empty() ? FDefaultRowHeight : FRowHeights[Index];
}

void TCustomGrid::SetRowHeights(Integer Index, Integer Value) {
  if (Index < 0 || Index >= FRowCount) throw EInvalidGridOperation(SGridIndexOutOfRange);
  if (Value < 0) Value = 0;
  // As SetColWidths: unchanged values return early, and the first custom height materializes the
  // vector.
  if (RowHeights(Index) == Value) return;
  if (FRowHeights.empty()) FRowHeights.assign(FRowCount, FDefaultRowHeight);
  FRowHeights[Index] = Value;
  RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(Integer Value) {
  // Negative widths become 0; the width counts only while a line option for its direction is on
  // (see CalcAxis).
  Value = std::max<Integer>(Value, 0);
  if (Value == FGridLineWidth) return;
  FGridLineWidth = Value;
  InvalidateGrid();
  UpdateScrollRange();
  InvalidateEditor();
}

bool TCustomGrid::TabStops(Integer Index) const {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(SGridIndexOutOfRange);
  // An empty vector means every column is a tab stop.
  return FTabStops.empty() || FTabStops[Index];
}

void TCustomGrid::SetTabStops(Integer Index, bool Value) {
  if (Index < 0 || Index >= FColCount) throw EInvalidGridOperation(SGridIndexOutOfRange);
  // No repaint or notice follows, since only KeyMoveTab reads tab stops.
  if (FTabStops.empty()) FTabStops.assign(FColCount, true);
  FTabStops[Index] = Value;
}

Integer TCustomGrid::GridWidth() const {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  Integer W = 0;
  for (Integer I = 0; I < FColCount; ++I) W += ColWidths(I) + DI.Horz.EffectiveLineWidth;
  return W;
}

Integer TCustomGrid::GridHeight() const {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  // With no custom heights the sum is a single multiplication.
  if (FRowHeights.empty()) return FRowCount * (FDefaultRowHeight + DI.Vert.EffectiveLineWidth);
  Integer H = 0;
  for (Integer I = 0; I < FRowCount; ++I) H += RowHeights(I) + DI.Vert.EffectiveLineWidth;
  return H;
}

void TCustomGrid::SetOptions(TGridOptions Value) {
  if (Value == FOptions) return;
  TGridOptions Old = FOptions;
  FOptions = Value;
  // Entering row select puts the current cell on the first scrolling column, the anchor on the
  // last column, and closes the editor; leaving it collapses the selection to the current cell.
  if (FOptions.Contains(goRowSelect)) {
    FCurrent.X = FFixedCols;
    FAnchor.X = FColCount - 1;
    FEditorMode = false;
  } else if (Old.Contains(goRowSelect)) {
    FAnchor = FCurrent;
  }
  // goAlwaysShowEditor cannot outlive goEditing, so the stored options may differ from Value.
  if (!FOptions.Contains(goEditing)) FOptions -= goAlwaysShowEditor;
  // The editor mode turns on with always-show outside row select. It turns off when always-show
  // was on before, when editing is off, or in row select, and otherwise keeps its value.
  if (FOptions.Contains(goAlwaysShowEditor) && !FOptions.Contains(goRowSelect))
    FEditorMode = true;
  else if (Old.Contains(goAlwaysShowEditor) || !FOptions.Contains(goEditing) ||
           FOptions.Contains(goRowSelect))
    FEditorMode = false;
  // HideEdit writes the editor's text back before the window is hidden.
  if (!FEditorMode) HideEdit();
  InvalidateGrid();
  UpdateScrollRange();
  InvalidateEditor();
}

void TCustomGrid::SetFixedColor(TColor Value) {
  if (Value == FFixedColor) return;
  FFixedColor = Value;
  InvalidateGrid();
}

void TCustomGrid::SetDefaultDrawing(bool Value) {
  if (Value == FDefaultDrawing) return;
  FDefaultDrawing = Value;
  InvalidateGrid();
}

void TCustomGrid::SetDrawingStyle(TGridDrawingStyle Value) {
  if (Value == FDrawingStyle) return;
  FDrawingStyle = Value;  // themes are off: every style draws the classic way
  InvalidateGrid();
}

void TCustomGrid::SetScrollBars(TGridScrollBars Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  UpdateScrollRange();
}

void TCustomGrid::SetVirtualView(bool Value) {
  // There is no equality check, so every call refits the scroll bars.
  FVirtualView = Value;
  UpdateScrollRange();
}

// ---------------------------------------------------------------------------------------------
// Geometry

Integer TCustomGrid::Extent(bool Horizontal, Integer Index) const {
  // The index is not checked here; callers keep it below the count. Horizontal selects column
  // widths, otherwise row heights.
  if (Horizontal) return FColWidths.empty() ? FDefaultColWidth : FColWidths[Index];
  return FRowHeights.empty() ? FDefaultRowHeight : FRowHeights[Index];
}

// Fills one axis: the horizontal axis pairs column widths with vertical lines. Lines take room
// only while one of that direction's line options is on.
void TCustomGrid::CalcAxis(TGridAxisDrawInfo& A, bool Horizontal) const {
  bool Lines = Horizontal ? FOptions.Contains(goVertLine) || FOptions.Contains(goFixedVertLine)
                          : FOptions.Contains(goHorzLine) || FOptions.Contains(goFixedHorzLine);
  A.EffectiveLineWidth = Lines ? FGridLineWidth : 0;
  A.GridExtent = Horizontal ? ClientWidth() : ClientHeight();
  A.FixedCellCount = Horizontal ? FFixedCols : FFixedRows;
  A.FirstGridCell = Horizontal ? FTopLeft.X : FTopLeft.Y;
  A.GridCellCount = Horizontal ? FColCount : FRowCount;
  A.FixedBoundary = 0;
  // FixedBoundary is the first pixel after the fixed cells and their lines.
  for (Integer I = 0; I < A.FixedCellCount; ++I)
    A.FixedBoundary += Extent(Horizontal, I) + A.EffectiveLineWidth;
  // LastFullVisibleCell starts at the first scrolling cell, so it names that cell even when the
  // window cuts it off.
  A.LastFullVisibleCell = A.FirstGridCell;
  A.FullVisBoundary = A.FixedBoundary;
  A.GridBoundary = A.FixedBoundary;
  for (Integer I = A.FirstGridCell; I < A.GridCellCount; ++I) {
    A.GridBoundary += Extent(Horizontal, I) + A.EffectiveLineWidth;
    if (A.GridBoundary > A.GridExtent + A.EffectiveLineWidth) {
      A.GridBoundary = A.GridExtent;
      break;
    }
    A.LastFullVisibleCell = I;
    A.FullVisBoundary = A.GridBoundary;
  }
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& DI) const {
  CalcAxis(DI.Horz, true);
  CalcAxis(DI.Vert, false);
}

// Gives the logical start pixel of a cell. It returns false for an index out of range, for a
// scrolling cell before the top-left (scrolled away), and for a cell starting at or past the
// window's edge.
bool TCustomGrid::CellStart(const TGridAxisDrawInfo& A, bool Horizontal, Integer Index,
                            Integer& Pos) const {
  if (Index < 0 || Index >= A.GridCellCount) return false;
  Integer P = 0, I = 0;
  // Fixed cells are counted from pixel 0, scrolling cells from FixedBoundary at the top-left cell.
  // In the CalcAxis example column 3 starts at 195 < 200, and column 4 at 260 gives false.
  if (Index >= A.FixedCellCount) {
    if (Index < A.FirstGridCell) return false;
    P = A.FixedBoundary;
    I = A.FirstGridCell;
  }
  for (; I < Index; ++I) {
    P += Extent(Horizontal, I) + A.EffectiveLineWidth;
    if (P >= A.GridExtent) return false;
  }
  if (P >= A.GridExtent) return false;
  Pos = P;
  return true;
}

// Maps between screen and logical x under right-to-left and is its own inverse: with width 200, 0
// and 199 swap.
Integer TCustomGrid::MirrorX(Integer X) const {
  return UseRightToLeftAlignment() ? ClientWidth() - 1 - X : X;
}

// Rectangles are half-open, so the right edge maps to width minus Left: {10,50} becomes {150,190}
// at width 200. Empty rectangles pass unchanged.
TRect TCustomGrid::MirrorRect(const TRect& R) const {
  if (!UseRightToLeftAlignment() || R.IsEmpty()) return R;
  return {ClientWidth() - R.Right, R.Top, ClientWidth() - R.Left, R.Bottom};
}

TRect TCustomGrid::BoxRect(const TGridRect& R) const { return MirrorRect(LogicalBoxRect(R)); }

// The result can be smaller than the range and is empty when no cell of it shows on one of the
// axes.
TRect TCustomGrid::LogicalBoxRect(const TGridRect& R) const {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  // The corners may be scrolled out of view: take the visible cells of the range.
  auto Span = [&](const TGridAxisDrawInfo& A, bool H, Integer From, Integer To, Integer& S,
                  Integer& E) {
    S = -1;
    for (Integer I = From; I <= To; ++I) {
      Integer P;
      // Cells that are not shown are skipped. Once a scrolling cell at or past the top-left is
      // off, every later one is too, so the walk stops.
      if (!CellStart(A, H, I, P)) {
        if (I >= A.FixedCellCount && I >= A.FirstGridCell) break;  // beyond the window
        continue;
      }
      // S is the start of the first shown cell; E is the end of the last one, without its line and
      // capped at the window edge.
      if (S < 0) S = P;
      E = std::min(P + Extent(H, I), A.GridExtent);
    }
    return S >= 0;
  };
  Integer L, Rt, T, B;
  if (!Span(DI.Horz, true, R.Left, R.Right, L, Rt) || !Span(DI.Vert, false, R.Top, R.Bottom, T, B))
    return {};
  return {L, T, Rt, B};
}

TRect TCustomGrid::CellRect(Integer ACol, Integer ARow) const {
  // Empty when the cell is not in view.
  return BoxRect({ACol, ARow, ACol, ARow});
}

// Returns the index of the cell under logical pixel N, or -1 before 0 or at or past GridBoundary.
// A pixel on a line belongs to the cell before it.
Integer TCustomGrid::CoordFromPoint(const TGridAxisDrawInfo& A, bool Horizontal, Integer N) const {
  if (N < 0 || N >= A.GridBoundary) return -1;
  Integer Start = 0, I = 0;
  if (N >= A.FixedBoundary) {
    Start = A.FixedBoundary;
    I = A.FirstGridCell;
  }
  for (; I < A.GridCellCount; ++I) {
    Start += Extent(Horizontal, I) + A.EffectiveLineWidth;
    if (N < Start) return I;
  }
  return -1;
}

// Takes client coordinates and mirrors x itself, so callers pass screen x; either coordinate is -1
// off the cells.
TGridCoord TCustomGrid::MouseCoord(Integer X, Integer Y) const {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  return {CoordFromPoint(DI.Horz, true, MirrorX(X)), CoordFromPoint(DI.Vert, false, Y)};
}

void TCustomGrid::MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const {
  TGridCoord C = MouseCoord(X, Y);
  ACol = C.X;
  ARow = C.Y;
}

// Counts scrolling columns from LeftCol to the last whole one; a single column cut by the edge
// counts as one.
Integer TCustomGrid::VisibleColCount() const {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  return std::max<Integer>(DI.Horz.LastFullVisibleCell - FTopLeft.X + 1, 0);
}

Integer TCustomGrid::VisibleRowCount() const {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  return std::max<Integer>(DI.Vert.LastFullVisibleCell - FTopLeft.Y + 1, 0);
}

// Gives the largest top-left on each axis that still fills the room after the fixed cells to the
// end.
TGridCoord TCustomGrid::MaxTopLeft() const {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  // Walk back from the last cell while the cells still fit after the fixed ones.
  auto Axis = [&](const TGridAxisDrawInfo& A, bool H) {
    Integer Avail = A.GridExtent - A.FixedBoundary;
    Integer I = A.GridCellCount - 1;
    Integer Used = Extent(H, I) + A.EffectiveLineWidth;
    while (I > A.FixedCellCount) {
      Integer Next = Used + Extent(H, I - 1) + A.EffectiveLineWidth;
      if (Next > Avail + A.EffectiveLineWidth) break;
      Used = Next;
      --I;
    }
    // A last cell too large for the room alone yields its own index, and the result never falls
    // into the fixed cells.
    return std::max(I, A.FixedCellCount);
  };
  return {Axis(DI.Horz, true), Axis(DI.Vert, false)};
}

// Takes screen coordinates and tells whether a press there would start a column or row sizing
// drag.
bool TCustomGrid::Sizing(Integer X, Integer Y) const {
  TGridState State;
  Integer Index, Pos, Ofs;
  CalcSizingState(MirrorX(X), Y, State, Index, Pos, Ofs);
  return State != gsNormal;
}

// Expects logical x. It finds the line a drag would size, its position, and the pointer's offset
// from it.
void TCustomGrid::CalcSizingState(Integer X, Integer Y, TGridState& State, Integer& Index,
                                  Integer& SizingPos, Integer& SizingOfs) const {
  State = gsNormal;
  Index = -1;
  SizingPos = SizingOfs = 0;
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  // Columns are sized on the fixed rows, rows on the fixed columns.
  auto Find = [&](const TGridAxisDrawInfo& A, bool H, Integer N) {
    for (Integer I = 0; I < A.GridCellCount; ++I) {
      Integer P;
      if (!CellStart(A, H, I, P)) {
        if (I >= A.FixedCellCount && I >= A.FirstGridCell) break;
        continue;
      }
      Integer Line = P + Extent(H, I);  // the first pixel of the line after the cell
      // The hot band runs SizingZone pixels before the line to SizingZone pixels after it: a
      // 1-pixel line at 128 is hot from 125 to 131. Cells are scanned in index order, so where
      // narrow cells' bands overlap the lower index wins.
      if (N >= Line - SizingZone && N <= Line + A.EffectiveLineWidth + SizingZone - 1) {
        Index = I;
        SizingPos = Line;
        SizingOfs = Line - N;
        return true;
      }
    }
    return false;
  };
  // Column sizing is tried first, and only over the fixed rows; row sizing only over the fixed
  // columns.
  if (FOptions.Contains(goColSizing) && Y >= 0 && Y < DI.Vert.FixedBoundary &&
      Find(DI.Horz, true, X))
    State = gsColSizing;
  else if (FOptions.Contains(goRowSizing) && X >= 0 && X < DI.Horz.FixedBoundary &&
           Find(DI.Vert, false, Y))
    State = gsRowSizing;
}

// ---------------------------------------------------------------------------------------------
// Invalidation

void TCustomGrid::InvalidateRect(const TRect& ARect) {
  // Takes control-client coordinates, shifts them by FormClientOrigin, clips them to
  // VisibleFormRect and hands them to the parent form. Without a form or a window handle nothing
  // happens.
  if (ARect.IsEmpty()) return;
  TCustomForm* F = GetParentForm(this);
  if (!F || !HandleAllocated()) return;
  TRect R = ARect;
  TPoint O = FormClientOrigin();
  OffsetRect(R, O.X, O.Y);
  if (IntersectRect(R, R, VisibleFormRect())) F->InvalidateFormRect(R);
}

// Only the visible part of the range is invalidated, and a range wholly out of view does nothing.
void TCustomGrid::InvalidateGridRect(const TGridRect& GR) {
  TRect R = LogicalBoxRect(GR);
  if (R.IsEmpty()) return;
  // The lines after the cells belong to them (on screen left of them, right to left).
  R.Right += FGridLineWidth;
  R.Bottom += FGridLineWidth;
  InvalidateRect(MirrorRect(R));
}

void TCustomGrid::InvalidateCell(Integer ACol, Integer ARow) {
  InvalidateGridRect({ACol, ARow, ACol, ARow});
}

void TCustomGrid::InvalidateCol(Integer ACol) {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  // Reaches one row past the last whole one so the part-shown bottom row is included; an index
  // past the count just ends LogicalBoxRect's walk.
  InvalidateGridRect({ACol, 0, ACol, DI.Vert.LastFullVisibleCell + 1});
}

void TCustomGrid::InvalidateRow(Integer ARow) {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  // As InvalidateCol, across the columns of one row.
  InvalidateGridRect({0, ARow, DI.Horz.LastFullVisibleCell + 1, ARow});
}

void TCustomGrid::InvalidateGrid() { Invalidate(); }

// ---------------------------------------------------------------------------------------------
// Painting

void SetGridOrientation(TCanvas* Canvas, Integer Width, Integer Height, bool RightToLeft) {
  // Maps logical x to device Width - x: with width 200, logical 0 lands at 200 and logical 200 at
  // 0. Pixel x covers device [W-x-1, W-x), which matches MirrorX's W-1-x for points.
  SetMapMode(Canvas, MM_ANISOTROPIC);
  SetWindowOrgEx(Canvas, RightToLeft ? Width : 0, 0, nullptr);
  SetViewportExtEx(Canvas, Width, Height, nullptr);
  SetWindowExtEx(Canvas, RightToLeft ? -Width : Width, Height, nullptr);
}

void TCustomGrid::SetMirroredMapping(TCanvas* C, bool Mirrored) const {
  if (Mirrored) {
    // Logical x lands at ClientWidth - x: the cells keep their left-to-right layout.
    SetGridOrientation(C, ClientWidth(), ClientHeight(), true);
  } else {
    // Unmapping restores MM_TEXT with a zero origin; the extents set earlier do not apply in that
    // mode.
    SetMapMode(C, MM_TEXT);
    SetWindowOrgEx(C, 0, 0, nullptr);
  }
}

void TCustomGrid::Paint() {
  TCanvas* C = Canvas();
  // The dirty area comes on screen; the cells are walked in logical coordinates.
  TRect Clip = MirrorRect(C->ClipRect());
  if (Clip.IsEmpty()) return;
  // The mapping is applied only while the client area has a positive width and height, as both
  // serve as its extents.
  const bool Mirrored = UseRightToLeftAlignment() && ClientWidth() > 0 && ClientHeight() > 0;
  if (Mirrored) SetMirroredMapping(C, true);
  // The canvas is shared with everything else the control draws: it leaves the paint unmapped
  // also when a cell's drawing raises.
  auto Unmap = OnScopeExit([this, C, Mirrored] {
    if (Mirrored) SetMirroredMapping(C, false);
  });
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  const TGridAxisDrawInfo &H = DI.Horz, &V = DI.Vert;
  // One past the last whole column is drawn so that a column cut by the edge shows its visible
  // part; DrawArea also stops at GridBoundary.
  Integer LastCol = std::min(H.LastFullVisibleCell + 1, FColCount - 1);
  Integer LastRow = std::min(V.LastFullVisibleCell + 1, FRowCount - 1);
  // Fixed corner, fixed rows, fixed columns, then the scrolling cells.
  DrawArea(DI, Clip, 0, FFixedCols - 1, 0, FFixedRows - 1, 0, 0, H.FixedBoundary, V.FixedBoundary,
           true);
  DrawArea(DI, Clip, FTopLeft.X, LastCol, 0, FFixedRows - 1, H.FixedBoundary, 0, H.GridBoundary,
           V.FixedBoundary, true);
  DrawArea(DI, Clip, 0, FFixedCols - 1, FTopLeft.Y, LastRow, 0, V.FixedBoundary, H.FixedBoundary,
           V.GridBoundary, true);
  DrawArea(DI, Clip, FTopLeft.X, LastCol, FTopLeft.Y, LastRow, H.FixedBoundary, V.FixedBoundary,
           H.GridBoundary, V.GridBoundary, false);
  // What lies beyond the cells.
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color());
  TRect R;
  // The strip right of the cells reaches down only to the grid's bottom; the strip below runs the
  // full width, so the corner is filled once.
  if (H.GridBoundary < ClientWidth() &&
      IntersectRect(R, {H.GridBoundary, 0, ClientWidth(), V.GridBoundary}, Clip))
    C->FillRect(R);
  if (V.GridBoundary < ClientHeight() &&
      IntersectRect(R, {0, V.GridBoundary, ClientWidth(), ClientHeight()}, Clip))
    C->FillRect(R);
}

// Draws cells ColFrom..ColTo by RowFrom..RowTo from pixel (X0,Y0), bounded by (XEnd,YEnd) and the
// clip, then the lines after them. Fixed chooses the fixed colours and line options.
void TCustomGrid::DrawArea(const TGridDrawInfo& DI, const TRect& Clip, Integer ColFrom,
                           Integer ColTo, Integer RowFrom, Integer RowTo, Integer X0, Integer Y0,
                           Integer XEnd, Integer YEnd, bool Fixed) {
  if (ColFrom > ColTo || RowFrom > RowTo || X0 >= XEnd || Y0 >= YEnd) return;
  TRect Area;
  if (!IntersectRect(Area, {X0, Y0, XEnd, YEnd}, Clip)) return;
  TCanvas* C = Canvas();
  const Integer LH = DI.Horz.EffectiveLineWidth, LV = DI.Vert.EffectiveLineWidth;
  const bool IsActive = IsActiveControl();
  const TGridRect Sel = Selection();
  // The lines: in the fixed part black when drawn, between scrolling cells silver (grey on a
  // silver grid); a line that is not drawn shows the background.
  TColor Back = Fixed ? FFixedColor : Color();
  bool VertOn = FOptions.Contains(Fixed ? goFixedVertLine : goVertLine);
  bool HorzOn = FOptions.Contains(Fixed ? goFixedHorzLine : goHorzLine);
  TColor LineColor = Fixed ? clBlack : (Color() == clSilver ? clGray : clSilver);
  C->Brush()->SetStyle(bsSolid);
  // The lines are filled once the cells are drawn, a whole line at a time: the cells visited form
  // a block (the same columns in every row), and a cell draws into no line but its own, which
  // the fill covers after it either way. The right edges of the visited columns, the bottom
  // edges of the visited rows:
  std::vector<Integer> LineX, LineY;
  Integer LinesLeft = 0, LinesTop = 0;
  Integer Y = Y0;
  for (Integer Row = RowFrom; Row <= RowTo && Y < YEnd; ++Row) {
    Integer RH = Extent(false, Row);
    // A row whose line ends at or above the clip is skipped, but its height still advances Y; the
    // first row starting at or below the clip ends the walk.
    if (Y + RH + LV <= Area.Top) {
      Y += RH + LV;
      continue;
    }
    if (Y >= Area.Bottom) break;
    // LinesTop is the top of the first visited row; LineY collects each visited row's bottom edge.
    if (LineY.empty()) LinesTop = Y;
    LineY.push_back(Y + RH);
    const bool FirstRow = LineY.size() == 1;
    Integer X = X0;
    for (Integer Col = ColFrom; Col <= ColTo && X < XEnd; ++Col) {
      Integer CW = Extent(true, Col);
      // Columns are skipped the same way. Since the column walk does not depend on the row, the
      // first visited row's columns stand for all rows.
      if (X + CW + LH <= Area.Left) {
        X += CW + LH;
        continue;
      }
      if (X >= Area.Right) break;
      if (FirstRow) {
        if (LineX.empty()) LinesLeft = X;
        LineX.push_back(X + CW);
      }
      TRect Where{X, Y, X + CW, Y + RH};
      TRect Vis;
      // A cell whose only pixels in the clip belong to its line is visited for the lines but not
      // drawn. DrawCell gets the whole cell rectangle, not just Vis.
      if (IntersectRect(Vis, Where, Area)) {
        TGridDrawState State;
        bool FixedCell = Col < FFixedCols || Row < FFixedRows;
        if (FixedCell) State += gdFixed;
        // The focus state needs the grid or its editor to hold the focus (see IsActiveControl).
        bool FocusedCell = IsActive && Col == FCurrent.X && Row == FCurrent.Y;
        if (FocusedCell) State += gdFocused;
        // Fixed cells never get selection states; in row select the current row's cells also get
        // gdRowSelected.
        if (!FixedCell && PointInGridRect(Col, Row, Sel)) State += gdSelected;
        if (!FixedCell && FOptions.Contains(goRowSelect) && Row == FCurrent.Y)
          State += gdRowSelected;
        if (FDefaultDrawing) {
          C->Brush()->SetStyle(bsSolid);
          C->Font()->Assign(Font());
          if (FixedCell)
            C->Brush()->SetColor(FFixedColor);
          else
            C->Brush()->SetColor(Color());
          // A selected cell is highlighted unless it is the focused one, which keeps the normal
          // colours unless goDrawFocusSelected or goRowSelect is on.
          if (State.Contains(gdSelected) &&
              (!State.Contains(gdFocused) || FOptions.Contains(goDrawFocusSelected) ||
               FOptions.Contains(goRowSelect))) {
            C->Brush()->SetColor(clHighlight);
            C->Font()->SetColor(clHighlightText);
          }
          C->FillRect(Where);
        }
        DrawCell(Col, Row, Where, State);
        // Fixed cells get a raised inner edge over whatever DrawCell painted, each DrawEdge call
        // receiving a fresh copy of Where.
        if (FDefaultDrawing && FixedCell) {
          TRect E = Where;
          DrawEdge(C, E, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
          E = Where;
          DrawEdge(C, E, BDR_RAISEDINNER, BF_TOPLEFT);
        }
        // No focus rectangle appears in row select, or while the editor is always shown in an
        // editing grid.
        if (FDefaultDrawing && State.Contains(gdFocused) && !FOptions.Contains(goRowSelect) &&
            !(FOptions.Contains(goEditing) && FOptions.Contains(goAlwaysShowEditor))) {
          C->Brush()->SetStyle(bsSolid);
          C->DrawFocusRect(Where);
        }
      }
      X += CW + LH;
    }
    Y += RH + LV;
  }
  // When no cell was visited, no line is drawn.
  if (LineX.empty() || LineY.empty()) return;
  // Each cell's lines lie right and below it, the corner belonging to the vertical line: the
  // horizontal lines first, the vertical ones over their corners.
  C->Brush()->SetStyle(bsSolid);
  if (LV > 0) {
    C->Brush()->SetColor(HorzOn ? LineColor : Back);
    // Horizontal lines run from the first visited column to past the last column's line; a
    // disabled line is filled with the background.
    for (Integer B : LineY) C->FillRect({LinesLeft, B, LineX.back() + LH, B + LV});
  }
  if (LH > 0) {
    C->Brush()->SetColor(VertOn ? LineColor : Back);
    // Vertical lines run from the first visited row to past the last row's line and paint over the
    // crossings.
    for (Integer R : LineX) C->FillRect({R, LinesTop, R + LH, LineY.back() + LV});
  }
}

// Does nothing by default. DrawArea calls it after the background fill, and descendants paint cell
// content here.
void TCustomGrid::DrawCell(Integer, Integer, const TRect&, TGridDrawState) {}

bool TCustomGrid::IsActiveControl() {
  // The grid counts as focused while the focus is on it or on one of its children (the editor).
  TCustomForm* F = GetParentForm(this);
  // Both conditions are needed: the parent form must be active and its focused control must be
  // this grid or a control inside it.
  if (!F || !F->Active()) return false;
  TWinControl* C = F->FocusedControl();
  return C == this || (C && ContainsControl(C));
}

// ---------------------------------------------------------------------------------------------
// The current cell, the selection and the top-left cell

bool TCustomGrid::SelectCell(Integer, Integer) { return true; }

// The rectangle between the current cell and the anchor, in either order.
TGridRect TCustomGrid::Selection() const { return GridRect(FCurrent, FAnchor); }

// Left/Top become the anchor and Right/Bottom the current cell, both clamped into the scrolling
// range. SelectCell is not asked, the view does not scroll and the editor is not touched.
void TCustomGrid::SetSelection(const TGridRect& Value) {
  TGridRect Old = Selection();
  FAnchor = {Value.Left, Value.Top};
  FCurrent = {Value.Right, Value.Bottom};
  Restrict(FAnchor, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
  Restrict(FCurrent, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
  SelectionMoved(Old);
}

// Repaints the old and the new selection; without a window handle there is nothing to repaint.
void TCustomGrid::SelectionMoved(const TGridRect& OldSel) {
  if (!HandleAllocated()) return;
  TGridRect New = Selection();
  // Row select repaints whole row bands from column 0, so the fixed columns of those rows redraw
  // too.
  if (FOptions.Contains(goRowSelect)) {
    InvalidateGridRect({0, OldSel.Top, FColCount - 1, OldSel.Bottom});
    InvalidateGridRect({0, New.Top, FColCount - 1, New.Bottom});
  } else {
    InvalidateGridRect(OldSel);
    InvalidateGridRect(New);
  }
}

void TCustomGrid::SetCol(Integer Value) {
  // Goes through FocusCell, which scrolls to the cell, re-places the editor and fires Click.
  if (Value != FCurrent.X) FocusCell(Value, FCurrent.Y, true);
}

void TCustomGrid::SetRow(Integer Value) {
  if (Value != FCurrent.Y) FocusCell(FCurrent.X, Value, true);
}

// The move always shows the cell, and the editor is reloaded afterwards for the new current cell.
void TCustomGrid::FocusCell(Integer ACol, Integer ARow, bool MoveAnchor) {
  MoveColRow(ACol, ARow, MoveAnchor, true);
  InvalidateEditor();
  Click();
}

void TCustomGrid::MoveColRow(Integer ACol, Integer ARow, bool MoveAnchor, bool Show) {
  // Throws for indexes outside the counts; fixed indexes pass this check.
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount)
    throw EInvalidGridOperation(SGridIndexOutOfRange);
  // SelectCell can veto the move, leaving the state as it was.
  if (!SelectCell(ACol, ARow)) return;
  // The editor closes before the cell changes: an exit check that raises keeps both.
  if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
  TGridRect OldSel = Selection();
  FCurrent = {ACol, ARow};
  // The anchor moves too unless a range is being extended (MoveAnchor false with goRangeSelect),
  // so the selection then grows from the old anchor to the new cell.
  if (MoveAnchor || !FOptions.Contains(goRangeSelect)) {
    FAnchor = FCurrent;
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  }
  // In row select the current cell sits in the first scrolling column and the anchor in the last
  // column, so rows are selected whole.
  if (FOptions.Contains(goRowSelect)) FCurrent.X = FFixedCols;
  if (Show) ClampInView(FCurrent);
  SelectionMoved(OldSel);
}

// Scrolls as little as possible to bring Coord fully into view; fixed cells need no scrolling.
// Without a window handle nothing happens.
void TCustomGrid::ClampInView(const TGridCoord& Coord) {
  if (!HandleAllocated()) return;
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  TGridCoord Max = MaxTopLeft();
  TGridCoord New = FTopLeft;
  auto Axis = [&](const TGridAxisDrawInfo& A, bool H, Integer Cell, Integer& First,
                  Integer MaxFirst) {
    if (Cell < A.FixedCellCount) return;
    // A cell before the view becomes the first cell; a cell between the first and the last whole
    // cell leaves the view unchanged.
    if (Cell < First) {
      First = Cell;
    } else if (Cell > A.LastFullVisibleCell) {
      // The cell becomes the last one shown completely.
      Integer Avail = A.GridExtent - A.FixedBoundary;
      Integer I = Cell, Used = Extent(H, Cell) + A.EffectiveLineWidth;
      while (I > A.FixedCellCount) {
        Integer Next = Used + Extent(H, I - 1) + A.EffectiveLineWidth;
        if (Next > Avail + A.EffectiveLineWidth) break;
        Used = Next;
        --I;
      }
      // The new first cell is at least the old one and at most the largest useful top-left, and it
      // never passes the cell itself.
      First = std::min(std::max(I, First), std::max(MaxFirst, A.FixedCellCount));
      if (First > Cell) First = Cell;
    }
  };
  Axis(DI.Horz, true, Coord.X, New.X, Max.X);
  Axis(DI.Vert, false, Coord.Y, New.Y, Max.Y);
  MoveTopLeft(New.X, New.Y);
}

void TCustomGrid::SetLeftCol(Integer Value) {
  if (Value != FTopLeft.X) MoveTopLeft(Value, FTopLeft.Y);
}

void TCustomGrid::SetTopRow(Integer Value) {
  if (Value != FTopLeft.Y) MoveTopLeft(FTopLeft.X, Value);
}

// Clamps only to the fixed count and the last index, not to MaxTopLeft, so callers that must not
// leave empty room clamp first.
void TCustomGrid::MoveTopLeft(Integer ALeft, Integer ATop) {
  ALeft = std::max(FFixedCols, std::min(ALeft, FColCount - 1));
  ATop = std::max(FFixedRows, std::min(ATop, FRowCount - 1));
  if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
  TGridCoord Old = FTopLeft;
  FTopLeft = {ALeft, ATop};
  TopLeftMoved(Old);
}

// Moves the pixels already drawn when only one axis changed by less than the scrolling room, and
// repaints otherwise. It then syncs the scroll bar thumbs, re-places the editor and calls the
// hook.
void TCustomGrid::TopLeftMoved(const TGridCoord& Old) {
  if (HandleAllocated()) {
    TGridDrawInfo DI;
    CalcDrawInfo(DI);
    // The pixel distance between the old and the new first cell, when both are near enough
    // for a part of the window to stay; else the whole scrolling part is repainted.
    auto Distance = [&](const TGridAxisDrawInfo& A, bool H, Integer From, Integer To, Integer& D) {
      Integer Lo = std::min(From, To), Hi = std::max(From, To), Sum = 0;
      Integer Room = A.GridExtent - A.FixedBoundary;
      for (Integer I = Lo; I < Hi; ++I) {
        Sum += Extent(H, I) + A.EffectiveLineWidth;
        if (Sum >= Room) return false;
      }
      D = To > From ? -Sum : Sum;
      return true;
    };
    Integer DX = 0, DY = 0;
    bool Near = Distance(DI.Horz, true, Old.X, FTopLeft.X, DX) &&
                Distance(DI.Vert, false, Old.Y, FTopLeft.Y, DY);
    if (Near && DX != 0 && DY == 0) {
      // The scrolling columns move the other way on screen right to left.
      TRect R = MirrorRect({DI.Horz.FixedBoundary, 0, ClientWidth(), ClientHeight()});
      ScrollBy(UseRightToLeftAlignment() ? -DX : DX, 0, &R);
    } else if (Near && DY != 0 && DX == 0) {
      // Vertical scrolling spans the full width, since the fixed columns show the scrolling rows,
      // and it starts below the fixed rows.
      TRect R{0, DI.Vert.FixedBoundary, ClientWidth(), ClientHeight()};
      ScrollBy(0, DY, &R);
    } else {
      InvalidateGrid();
    }
  }
  UpdateScrollPos();
  UpdateEdit();
  TopLeftChanged();
}

// ---------------------------------------------------------------------------------------------
// Hooks

void TCustomGrid::ColumnMoved(Integer, Integer) {}
void TCustomGrid::RowMoved(Integer, Integer) {}

// Default reaction to width changes: refit the scroll bars, repaint, and re-place the editor in
// the moved cell.
void TCustomGrid::ColWidthsChanged() {
  UpdateScrollRange();
  InvalidateGrid();
  UpdateEdit();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateScrollRange();
  InvalidateGrid();
  UpdateEdit();
}

void TCustomGrid::SizeChanged(Integer, Integer) {}
void TCustomGrid::TopLeftChanged() {}

// Steps the view and the anchor one cell towards each direction that has room, then clamps the
// anchor. Without range select the current cell follows the anchor.
void TCustomGrid::TimedScroll(TGridScrollDirection Direction) {
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  TGridCoord NewAnchor = FAnchor, NewTopLeft = FTopLeft;
  if (Direction.Contains(sdLeft) && FTopLeft.X > FFixedCols) {
    --NewTopLeft.X;
    --NewAnchor.X;
  }
  // Right or down scrolls only while cells remain past the last whole one.
  if (Direction.Contains(sdRight) && DI.Horz.LastFullVisibleCell < FColCount - 1) {
    ++NewTopLeft.X;
    ++NewAnchor.X;
  }
  if (Direction.Contains(sdUp) && FTopLeft.Y > FFixedRows) {
    --NewTopLeft.Y;
    --NewAnchor.Y;
  }
  if (Direction.Contains(sdDown) && DI.Vert.LastFullVisibleCell < FRowCount - 1) {
    ++NewTopLeft.Y;
    ++NewAnchor.Y;
  }
  MoveTopLeft(NewTopLeft.X, NewTopLeft.Y);
  Restrict(NewAnchor, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
  if (!(NewAnchor == FAnchor)) {
    TGridRect Old = Selection();
    FAnchor = NewAnchor;
    if (!FOptions.Contains(goRangeSelect)) FCurrent = FAnchor;
    SelectionMoved(Old);
  }
}

void TCustomGrid::MoveColumn(Integer FromIndex, Integer ToIndex) {
  if (FromIndex == ToIndex) return;
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount || ToIndex >= FColCount)
    throw EInvalidGridOperation(SGridIndexOutOfRange);
  // Erases the entry and inserts it at ToIndex, so it ends there in the final order: [a,b,c,d]
  // moving 1 to 3 gives [a,c,d,b]. The lambda is generic so it serves both the width and the tab
  // stop vectors.
  auto Rotate = [&](auto& V) {
    if (V.empty()) return;
    auto Value = V[FromIndex];
    V.erase(V.begin() + FromIndex);
    V.insert(V.begin() + ToIndex, Value);
  };
  Rotate(FColWidths);
  Rotate(FTabStops);
  // The current cell and the anchor follow their column.
  auto Follow = [&](Integer& C) {
    if (C == FromIndex)
      C = ToIndex;
    else if (FromIndex < ToIndex && C > FromIndex && C <= ToIndex)
      --C;
    else if (FromIndex > ToIndex && C >= ToIndex && C < FromIndex)
      ++C;
  };
  // In row select the columns stay pinned to the first scrolling and last columns.
  if (!FOptions.Contains(goRowSelect)) {
    Follow(FCurrent.X);
    Follow(FAnchor.X);
  }
  // The hook runs after the sizes, tab stops and selection have moved.
  ColumnMoved(FromIndex, ToIndex);
  InvalidateGrid();
  InvalidateEditor();
}

void TCustomGrid::MoveRow(Integer FromIndex, Integer ToIndex) {
  if (FromIndex == ToIndex) return;
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FRowCount || ToIndex >= FRowCount)
    throw EInvalidGridOperation(SGridIndexOutOfRange);
  // Only the heights move with the row; the vector is left empty when there are no custom heights.
  if (!FRowHeights.empty()) {
    Integer Value = FRowHeights[FromIndex];
    FRowHeights.erase(FRowHeights.begin() + FromIndex);
    FRowHeights.insert(FRowHeights.begin() + ToIndex, Value);
  }
  RowMoved(FromIndex, ToIndex);
  InvalidateGrid();
  InvalidateEditor();
}

void TCustomGrid::ChangeScale(Integer M, Integer D) {
  // Identity scales and a zero divisor change nothing. MulDiv scales with rounding: 64 at 144/96
  // gives 96.
  if (M == D || D == 0) return;
  auto Scale = [&](Integer V) { return MulDiv(V, M, D); };
  for (Integer& W : FColWidths) W = Scale(W);
  FDefaultColWidth = Scale(FDefaultColWidth);
  // Row heights go through ScaleRowHeights rather than inline.
  ScaleRowHeights(M, D);
  SetBounds(Scale(Left()), Scale(Top()), Scale(Width()), Scale(Height()));
  UpdateScrollRange();
  InvalidateGrid();
  UpdateEdit();
}

void TCustomGrid::ScaleRowHeights(Integer M, Integer D) {
  for (Integer& H : FRowHeights) H = MulDiv(H, M, D);
  // The default height scales too, so rows without a custom height follow.
  FDefaultRowHeight = MulDiv(FDefaultRowHeight, M, D);
}

// ---------------------------------------------------------------------------------------------
// The editor

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

// The editor shows only in an editing grid without row select, with the editor mode on, a window
// handle present, and either always-show or the focus on the grid or its editor.
bool TCustomGrid::CanEditShow() {
  return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && FEditorMode &&
         HandleAllocated() && (FOptions.Contains(goAlwaysShowEditor) || IsActiveControl());
}

bool TCustomGrid::CanEditAcceptKey(Char) { return true; }
// FCanEditModify is set when a cell is loaded: an editor limit of -1 makes it false.
bool TCustomGrid::CanEditModify() { return FCanEditModify; }
bool TCustomGrid::CanGridAcceptKey(Word, TShiftState) { return true; }
String TCustomGrid::GetEditText(Integer, Integer) { return String(); }
void TCustomGrid::SetEditText(Integer, Integer, const String&) {}
String TCustomGrid::GetEditMask(Integer, Integer) { return String(); }
Integer TCustomGrid::GetEditLimit() { return 0; }

// Turning the mode on loads and shows the editor and then calls Deselect, after Load's SelectAll.
void TCustomGrid::SetEditorMode(bool Value) {
  if (!Value) {
    HideEditor();
  } else {
    ShowEditor();
    if (FInplaceEdit) FInplaceEdit->Deselect();
  }
}

// The mode is set first; UpdateEdit then creates, loads and places the editor only when
// CanEditShow allows it.
void TCustomGrid::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

void TCustomGrid::HideEditor() {
  // Leaving the editor runs its exit checks (a mask's validation, OnExit), which may raise: they
  // run first, while nothing has changed, so an error leaves the editor open on its cell.
  if (FInplaceEdit && FInplaceEdit->Focused() && CanFocus()) SetFocus();
  // The mode is cleared before HideEdit so that the UpdateEdit calls it triggers do not reopen the
  // editor.
  FEditorMode = false;
  HideEdit();
}

// Writes the editor's text back to its cell, then forgets the cell and hides the window.
void TCustomGrid::HideEdit() {
  if (!FInplaceEdit) return;
  // Hiding moves the focus, which can raise: run on the normal path, reported when UpdateText
  // has raised already.
  auto Done = OnScopeExitReporting(this, [this] {
    // The -1 pair marks the editor as loaded for no cell, so UpdateText writes nothing and
    // UpdateEdit reloads.
    FInplaceCol = -1;
    FInplaceRow = -1;
    if (FInplaceEdit) FInplaceEdit->HideEditWindow();
  });
  UpdateText();
}

// Writes back only while the editor is loaded for a cell, to the loaded cell, which may differ
// from the current one.
void TCustomGrid::UpdateText() {
  if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
    SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

// Forgetting the loaded cell makes UpdateEdit reload even the same cell; the HideEdit inside it
// then writes no text back for the forgotten cell.
void TCustomGrid::InvalidateEditor() {
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

// Keeps the editor in step with the current cell: it is created on first need, reloaded when the
// current cell changes, and moved to the cell's screen rectangle.
void TCustomGrid::UpdateEdit() {
  if (!CanEditShow()) {
    // A cell scrolled out of view takes the editor's window away; the mode stays.
    if (FInplaceEdit && FInplaceEdit->Visible() && FInplaceCol != -1) {
      TRect R = CellRect(FCurrent.X, FCurrent.Y);
      if (R.IsEmpty()) FInplaceEdit->HideEditWindow();
    }
    return;
  }
  auto Load = [this] {
    // The cell is recorded before UpdateContents runs, and Load always ends with all text
    // selected.
    FInplaceCol = FCurrent.X;
    FInplaceRow = FCurrent.Y;
    FInplaceEdit->UpdateContents();
    FCanEditModify = FInplaceEdit->EditLimit() != -1;
    FInplaceEdit->SelectAll();
  };
  if (!FInplaceEdit) {
    FInplaceEdit = CreateEditor();
    // The editor is tied to this grid and made its child before its first load.
    FInplaceEdit->SetGrid(this);
    FInplaceEdit->SetParent(this);
    Load();
  } else if (FCurrent.X != FInplaceCol || FCurrent.Y != FInplaceRow) {
    HideEdit();
    Load();
  }
  // Checked again because HideEdit moves the focus and the load runs the editor's code, either of
  // which can change the conditions.
  if (!CanEditShow()) return;
  TRect R = CellRect(FCurrent.X, FCurrent.Y);
  if (R.IsEmpty())
    FInplaceEdit->HideEditWindow();
  else
    FInplaceEdit->Move(R);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void TCustomGrid::WMGetDlgCode(TWMGetDlgCode& M) {
  // Arrows always go to the grid; in row select tabs and characters do not.
  M.Result = DLGC_WANTARROWS;
  if (FOptions.Contains(goRowSelect)) return;
  if (FOptions.Contains(goTabs)) M.Result |= DLGC_WANTTAB;
  if (FOptions.Contains(goEditing)) M.Result |= DLGC_WANTCHARS;
}

// The base handler runs first and may zero the key. A key zeroed here matches no case, so
// KeyApplyMove finds nothing to change.
void TCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  if (!CanGridAcceptKey(Key, Shift)) Key = 0;
  // In row select, Home and End act as Ctrl+Home and Ctrl+End, going to the first or last row.
  if (FOptions.Contains(goRowSelect) && (Key == VK_HOME || Key == VK_END)) Shift += ssCtrl;
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  // The page is the whole visible cells minus one, at least 1: columns 3 to 7 whole give a page
  // width of 4.
  TKeyMove Move{FCurrent, FTopLeft, std::max<Integer>(DI.Horz.LastFullVisibleCell - FTopLeft.X, 1),
                std::max<Integer>(DI.Vert.LastFullVisibleCell - FTopLeft.Y, 1),
                DI.Vert.LastFullVisibleCell};
  if (Shift.Contains(ssCtrl))
    KeyMoveWithCtrl(Key, Move);
  else
    KeyMove(Key, Shift, Move);
  KeyApplyMove(Key, Shift, Move);
}

// Ctrl+Up and Ctrl+Down scroll without moving the current cell, Ctrl+Left and Ctrl+Right move by a
// page, PgUp and PgDn go to the first or last whole row in view, and Home and End go to the
// corners.
void TCustomGrid::KeyMoveWithCtrl(Word Key, TKeyMove& Move) {
  const bool RowSelect = FOptions.Contains(goRowSelect);
  TGridCoord& NewCurrent = Move.Current;
  TGridCoord& NewTopLeft = Move.TopLeft;
  switch (Key) {
    case VK_UP: --NewTopLeft.Y; break;
    case VK_DOWN: ++NewTopLeft.Y; break;
    case VK_LEFT:
      if (!RowSelect) {
        NewCurrent.X -= Move.PageWidth;
        NewTopLeft.X -= Move.PageWidth;
      } else {
        --NewTopLeft.X;
      }
      break;
    case VK_RIGHT:
      if (!RowSelect) {
        NewCurrent.X += Move.PageWidth;
        NewTopLeft.X += Move.PageWidth;
      } else {
        ++NewTopLeft.X;
      }
      break;
    case VK_PRIOR: NewCurrent.Y = FTopLeft.Y; break;
    case VK_NEXT: NewCurrent.Y = Move.LastFullVisibleRow; break;
    case VK_HOME:
      NewCurrent = {FFixedCols, FFixedRows};
      NewTopLeft = NewCurrent;
      break;
    case VK_END:
      NewCurrent = {FColCount - 1, FRowCount - 1};
      // The bottom-right corner is shown with the view scrolled as far as it usefully goes.
      NewTopLeft = MaxTopLeft();
      break;
  }
}

// Moves the current cell one step, or one page for PgUp and PgDn, which move the view too. In row
// select, Left and Right scroll instead. Bounds are applied later by KeyApplyMove.
void TCustomGrid::KeyMove(Word Key, TShiftState Shift, TKeyMove& Move) {
  const bool RowSelect = FOptions.Contains(goRowSelect);
  TGridCoord& NewCurrent = Move.Current;
  TGridCoord& NewTopLeft = Move.TopLeft;
  switch (Key) {
    case VK_UP: --NewCurrent.Y; break;
    case VK_DOWN: ++NewCurrent.Y; break;
    case VK_LEFT:
      if (RowSelect)
        --NewTopLeft.X;
      else
        --NewCurrent.X;
      break;
    case VK_RIGHT:
      if (RowSelect)
        ++NewTopLeft.X;
      else
        ++NewCurrent.X;
      break;
    case VK_NEXT:
      NewCurrent.Y += Move.PageHeight;
      NewTopLeft.Y += Move.PageHeight;
      break;
    case VK_PRIOR:
      NewCurrent.Y -= Move.PageHeight;
      NewTopLeft.Y -= Move.PageHeight;
      break;
    case VK_HOME: NewCurrent.X = FFixedCols; break;
    case VK_END: NewCurrent.X = FColCount - 1; break;
    case VK_TAB:
      // Tab moves only with goTabs outside row select, and Alt+Tab is left alone.
      if (!Shift.Contains(ssAlt) && FOptions.Contains(goTabs) && !RowSelect)
        KeyMoveTab(Shift.Contains(ssShift), NewCurrent);
      break;
    case VK_F2:
    case VK_ESCAPE: KeyEditorCommand(Key); break;
  }
}

// Steps through scrolling cells row by row, wrapping at both ends: with 5 columns and 1 fixed,
// forward from (4,2) lands on (1,3), and the last row wraps to the first scrolling row.
void TCustomGrid::KeyMoveTab(bool Backwards, TGridCoord& Current) {
  // The next (previous) tab stop, row by row, wrapping at the ends.
  const TGridCoord Start = Current;
  do {
    if (Backwards) {
      if (--Current.X < FFixedCols) {
        Current.X = FColCount - 1;
        if (--Current.Y < FFixedRows) Current.Y = FRowCount - 1;
      }
    } else if (++Current.X >= FColCount) {
      Current.X = FFixedCols;
      if (++Current.Y >= FRowCount) Current.Y = FFixedRows;
    }
  } while (!TabStops(Current.X) && !(Current == Start));
}

void TCustomGrid::KeyEditorCommand(Word Key) {
  if (Key == VK_F2) {
    // F2 opens the editor only in an editing grid.
    if (FOptions.Contains(goEditing)) SetEditorMode(true);
  } else if (Key == VK_ESCAPE) {
    // Esc takes back what was typed into the editor and closes it.
    if (FEditorMode && FInplaceEdit && FInplaceCol != -1) {
      FInplaceEdit->Reset();
      if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
    }
  }
}

// The top-left is clamped to MaxTopLeft and applied first, so FocusCell's scroll into view starts
// from the new view.
void TCustomGrid::KeyApplyMove(Word Key, TShiftState Shift, TKeyMove Move) {
  TGridCoord Max = MaxTopLeft();
  Restrict(Move.TopLeft, FFixedCols, FFixedRows, std::max(Max.X, FFixedCols),
           std::max(Max.Y, FFixedRows));
  if (!(Move.TopLeft == FTopLeft)) MoveTopLeft(Move.TopLeft.X, Move.TopLeft.Y);
  // The current cell is clamped into the scrolling range, so overshooting keys stop at the edge.
  Restrict(Move.Current, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
  // The anchor stays only for Shift with range select; Tab always moves it.
  if (!(Move.Current == FCurrent))
    FocusCell(Move.Current.X, Move.Current.Y,
              !Shift.Contains(ssShift) || Key == VK_TAB || !FOptions.Contains(goRangeSelect));
}

void TCustomGrid::KeyPress(Char& Key) {
  TCustomControl::KeyPress(Key);
  if (Key == 0) return;
  // Enter toggles the editor, unless it is always shown, and is consumed.
  if (!FOptions.Contains(goAlwaysShowEditor) && Key == u'\r') {
    if (FEditorMode)
      HideEditor();
    else
      ShowEditor();
    Key = 0;
    return;
  }
  // A character typed on the grid opens the editor and goes to it.
  if (FOptions.Contains(goEditing) && !FEditorMode && (Key == u'\b' || Key >= u' ')) {
    Char Ch = Key;
    Key = 0;
    ShowEditor();
    if (FInplaceEdit && FInplaceEdit->Visible()) FInplaceEdit->Perform(WM_CHAR, Ch, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // FLastMouse holds logical coordinates, the form the sizing code and the scroll timer expect.
  FLastMouse = {MirrorX(X), Y};
  HWND Self = Handle();
  // Taking the focus can run other code: the handle must still belong to this grid, and if the
  // focus went elsewhere the capture is released and the press ignored.
  if (CanFocus() && !Focused()) {
    SetFocus();
    if (FindControl(Self) != this) return;
    if (!IsActiveControl()) {
      SetMouseCapture(false);
      return;
    }
  }
  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    // The double click itself went to DblClick before.
  } else if (Button == mbLeft) {
    // Sizing gets logical x, while MouseCoord below gets screen x because it mirrors for itself.
    CalcSizingState(FLastMouse.X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs);
    if (FGridState == gsNormal) {
      TGridCoord Cell = MouseCoord(X, Y);
      // Presses on scrolling cells select; in an editing grid a press on the current cell opens
      // the editor, another cell becomes current, and no drag selection starts.
      if (Cell.X >= FFixedCols && Cell.Y >= FFixedRows) {
        if (FOptions.Contains(goEditing)) {
          if (Cell == FCurrent) {
            ShowEditor();
          } else {
            MoveColRow(Cell.X, Cell.Y, true, true);
            UpdateEdit();
          }
          Click();
        } else {
          FGridState = gsSelecting;
          StartScrollTimer();
          // Shift-click with range select extends the selection by moving the anchor, keeping the
          // current cell.
          if (Shift.Contains(ssShift) && FOptions.Contains(goRangeSelect)) {
            TGridRect Old = Selection();
            FAnchor = Cell;
            SelectionMoved(Old);
          } else {
            MoveColRow(Cell.X, Cell.Y, true, true);
          }
        }
      } else if (FOptions.Contains(goRowMoving) && Cell.X >= 0 && Cell.X < FFixedCols &&
                 Cell.Y >= FFixedRows) {
        FMoveIndex = FMovePos = Cell.Y;
        FGridState = gsRowMoving;
        StartScrollTimer();
      } else if (FOptions.Contains(goColMoving) && Cell.Y >= 0 && Cell.Y < FFixedRows &&
                 Cell.X >= FFixedCols) {
        FMoveIndex = FMovePos = Cell.X;
        FGridState = gsColMoving;
        StartScrollTimer();
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  FLastMouse = {MirrorX(X), Y};
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  switch (FGridState) {
    case gsSelecting: {
      TGridCoord Cell = MouseCoord(X, Y);
      // Only scrolling cells up to one past the last whole one count, so the part-shown cell at
      // the edge can be reached.
      if (Cell.X >= FFixedCols && Cell.Y >= FFixedRows &&
          Cell.X <= DI.Horz.LastFullVisibleCell + 1 && Cell.Y <= DI.Vert.LastFullVisibleCell + 1) {
        // With range select the anchor follows the pointer; otherwise the current cell does,
        // without scrolling, which the timer handles.
        if (FOptions.Contains(goRangeSelect)) {
          if (!(Cell == FAnchor)) {
            TGridRect Old = Selection();
            FAnchor = Cell;
            if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
            SelectionMoved(Old);
          }
        } else if (!(Cell == FCurrent)) {
          MoveColRow(Cell.X, Cell.Y, false, false);
        }
      }
      break;
    }
    case gsColMoving:
    case gsRowMoving: {
      TGridCoord Cell = MouseCoord(X, Y);
      bool Cols = FGridState == gsColMoving;
      Integer Pos = Cols ? Cell.X : Cell.Y;
      Integer First = Cols ? FFixedCols : FFixedRows;
      // A pointer over the fixed part or off the cells (-1) leaves the target where it was.
      if (Pos >= First) FMovePos = Pos;
      break;
    }
    case gsColSizing:
    case gsRowSizing:
      // The dragged line's position is the pointer plus the offset recorded at the press; MouseUp
      // computes the new size.
      FSizingPos = (FGridState == gsColSizing ? FLastMouse.X : Y) + FSizingOfs;
      break;
    default: {
      // The sizing cursor over a line that a drag would size.
      bool Hot = Sizing(X, Y);
      // The cursor message is sent when the hot state changes, so the cursor updates at once.
      if (Hot != FHotSizing) {
        FHotSizing = Hot;
        TWMSetCursor SC{.CursorWnd = this,
                        .HitTest = static_cast<SmallInt>(HTCLIENT),
                        .MouseMsg = static_cast<Word>(WM_MOUSEMOVE)};
        Perform(SC);
      }
      break;
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FLastMouse = {MirrorX(X), Y};
  // The state is reset and the timer stopped before any action runs, so the grid is back to normal
  // even when an action raises.
  TGridState State = FGridState;
  FGridState = gsNormal;
  StopScrollTimer();
  switch (State) {
    case gsSelecting:
      UpdateEdit();
      Click();
      break;
    case gsColSizing:
    case gsRowSizing: {
      TGridDrawInfo DI;
      CalcDrawInfo(DI);
      bool Cols = State == gsColSizing;
      Integer Start;
      if (CellStart(Cols ? DI.Horz : DI.Vert, Cols, FSizingIndex, Start)) {
        Integer NewSize =
            std::max<Integer>((Cols ? FLastMouse.X : Y) + FSizingOfs - Start, MinDragSize);
        if (Cols)
          SetColWidths(FSizingIndex, NewSize);
        else
          SetRowHeights(FSizingIndex, NewSize);
      }
      break;
    }
    case gsColMoving:
      // Dropping on the starting cell changes nothing.
      if (FMovePos != FMoveIndex) MoveColumn(FMoveIndex, FMovePos);
      break;
    case gsRowMoving:
      if (FMovePos != FMoveIndex) MoveRow(FMoveIndex, FMovePos);
      break;
    default: UpdateEdit(); break;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomGrid::WMSetCursor(TWMSetCursor& M) {
  // The split cursor shows only while idle over a hot line. The check is repeated with the last
  // logical pointer, and Result 1 marks the message as handled.
  if (M.HitTest == HTCLIENT && FGridState == gsNormal && FHotSizing) {
    TGridState State;
    Integer Index, Pos, Ofs;
    CalcSizingState(FLastMouse.X, FLastMouse.Y, State, Index, Pos, Ofs);
    if (State != gsNormal) {
      if (TCustomForm* F = GetParentForm(this))
        F->SetWindowCursor(State == gsColSizing ? crHSplit : crVSplit);
      M.Result = 1;
      return;
    }
  }
  TCustomControl::WMSetCursor(M);
}

void TCustomGrid::WMCancelMode(TWMCancelMode& M) {
  // A cancelled drag ends without its MouseUp action: no size, move or Click is applied.
  FGridState = gsNormal;
  StopScrollTimer();
  TCustomControl::WMCancelMode(M);
}

void TCustomGrid::CMCancelMode(TCMCancelMode& M) {
  FGridState = gsNormal;
  StopScrollTimer();
  TCustomControl::CMCancelMode(M);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // The wheel moves the current row by one unless the base class handled it. It reports handled
  // even at the last row.
  if (TCustomControl::DoMouseWheelDown(Shift, MousePos)) return true;
  if (FCurrent.Y < FRowCount - 1) SetRow(FCurrent.Y + 1);
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (TCustomControl::DoMouseWheelUp(Shift, MousePos)) return true;
  // Stops at the first scrolling row.
  if (FCurrent.Y > FFixedRows) SetRow(FCurrent.Y - 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Focus, size and messages

void TCustomGrid::WMSetFocus(TWMSetFocus& M) {
  TCustomControl::WMSetFocus(M);
  // A focus that comes from the grid's own editor changes nothing on screen, since IsActiveControl
  // already counted the editor as the grid.
  if (!FInplaceEdit || M.FocusedWnd != FInplaceEdit->Handle()) {
    InvalidateGridRect(Selection());
    UpdateEdit();
  }
}

void TCustomGrid::WMKillFocus(TWMKillFocus& M) {
  TCustomControl::WMKillFocus(M);
  // The selection is repainted without the focus state. The editor's window hides unless it is
  // taking the focus, while the mode and the loaded cell stay.
  InvalidateGridRect(Selection());
  if (FInplaceEdit && M.FocusedWnd != FInplaceEdit->Handle()) FInplaceEdit->HideEditWindow();
}

void TCustomGrid::WMSize(TWMSize& M) {
  // A new client size changes which bars are needed and where the editor's cell lies.
  TCustomControl::WMSize(M);
  UpdateScrollRange();
  UpdateEdit();
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

void TCustomGrid::SetBar(Integer Bar, Integer First, Integer Last, Integer Page, Integer Pos,
                         bool Always) {
  // The range ends so that the last position the bar allows is Last (the largest LeftCol or
  // TopRow that still fills the window).
  TScrollInfo Info;
  Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  Info.nMin = First;
  // The bar's highest position is nMax - nPage + 1, so nMax is chosen to make that Last: First 1,
  // Last 8 and Page 2 give nMax 9.
  Info.nMax = Last + Page - 1;
  Info.nPage = static_cast<UINT>(Page);
  Info.nPos = Pos;
  TScrollInfo Old;
  Old.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The current values are read first so that unchanged bars are skipped unless Always is set.
  const bool Same = GetScrollInfo(Bar, Old) && Old.nMin == Info.nMin && Old.nMax == Info.nMax &&
                    Old.nPage == Info.nPage && Old.nPos == Info.nPos;
  if (Same && !Always) return;
  // Unchanged values still go through when asked (without a redraw): the bar's style was set
  // again, and the bar stays only while it can scroll.
  TWinControl::SetScrollInfo(Bar, Info, !Same);
}

// The guard stops re-entry, as changing the window style or the top-left can resize the window and
// lead back here.
void TCustomGrid::UpdateScrollRange() {
  if (FUpdatingScrollBars) return;
  TRestore<bool> Guard(FUpdatingScrollBars, true);
  bool H = FScrollBars == gsbHorizontal || FScrollBars == gsbBoth;
  bool V = FScrollBars == gsbVertical || FScrollBars == gsbBoth;
  // The grid's own bars show only where the cells need them. A virtual view's vertical bar is
  // the descendant's, and its bars are left as they were set.
  const bool Fit = (H || V) && !FVirtualView;
  if (Fit) {
    // Measured with the window's whole room (the bars shown now give theirs back, or they would
    // keep themselves once the window has grown large enough); a bar that is needed takes its
    // room from the other side, which may then need its bar too.
    TGridDrawInfo DI;
    CalcDrawInfo(DI);
    const Integer BarW = GetSystemMetrics(SM_CXVSCROLL), BarH = GetSystemMetrics(SM_CYHSCROLL);
    // W and Ht are the client size as if no bar were shown.
    const Integer W = ClientWidth() + ((WindowStyle() & WS_VSCROLL) ? BarW : 0);
    const Integer Ht = ClientHeight() + ((WindowStyle() & WS_HSCROLL) ? BarH : 0);
    // One line is taken off because the last cell's line may run past the edge, as in CalcAxis.
    const Integer GW = GridWidth() - DI.Horz.EffectiveLineWidth;
    const Integer GH = GridHeight() - DI.Vert.EffectiveLineWidth;
    bool NeedH = false, NeedV = false;
    // Each need can only turn on, so two passes settle it. With W 300, Ht 200, bars b = 17, GW 290
    // and GH 210: the first pass needs only V; the second finds 290 > 283 and needs H, then V
    // still holds.
    for (int Pass = 0; Pass < 2; ++Pass) {
      NeedH = H && GW > W - (NeedV ? BarW : 0);
      NeedV = V && GH > Ht - (NeedH ? BarH : 0);
    }
    H = NeedH;
    V = NeedV;
  }
  DWORD Style = WindowStyle() & ~(WS_HSCROLL | WS_VSCROLL);
  if (H) Style |= WS_HSCROLL;
  if (V) Style |= WS_VSCROLL;
  if (Style != WindowStyle()) SetWindowStyle(Style);
  // The bars take client space: the counts of visible cells follow.
  TGridCoord Max = MaxTopLeft();
  TGridCoord NewTopLeft = FTopLeft;
  Restrict(NewTopLeft, FFixedCols, FFixedRows, std::max(Max.X, FFixedCols),
           std::max(Max.Y, FFixedRows));
  if (!(NewTopLeft == FTopLeft)) {
    TGridCoord Old = FTopLeft;
    FTopLeft = NewTopLeft;
    TopLeftMoved(Old);
  }
  // Fit is passed as Always, forcing the values through so a bar that cannot scroll is not kept.
  if (H)
    SetBar(SB_HORZ, FFixedCols, std::max(Max.X, FFixedCols),
           std::max<Integer>(VisibleColCount(), 1), FTopLeft.X, Fit);
  if (V && !FVirtualView)
    SetBar(SB_VERT, FFixedRows, std::max(Max.Y, FFixedRows),
           std::max<Integer>(VisibleRowCount(), 1), FTopLeft.Y, Fit);
}

// Moves only the thumbs; the ranges are left to UpdateScrollRange.
void TCustomGrid::UpdateScrollPos() {
  if (FUpdatingScrollBars) return;
  bool H = FScrollBars == gsbHorizontal || FScrollBars == gsbBoth;
  bool V = FScrollBars == gsbVertical || FScrollBars == gsbBoth;
  // The bars are drawn at once: an invalidated bar would join the strip a scroll exposed in
  // the form's dirty rectangle and repaint the whole grid.
  bool Moved = false;
  if (H && GetScrollPos(Handle(), SB_HORZ) != FTopLeft.X) {
    SetScrollPos(Handle(), SB_HORZ, FTopLeft.X, false);
    Moved = true;
  }
  if (V && !FVirtualView && GetScrollPos(Handle(), SB_VERT) != FTopLeft.Y) {
    SetScrollPos(Handle(), SB_VERT, FTopLeft.Y, false);
    Moved = true;
  }
  // WM_NCPAINT redraws the frame, bars included, at once.
  if (Moved && IsShowing()) Perform(WM_NCPAINT);
}

void TCustomGrid::WMHScroll(TWMScroll& M) { ScrollBarMessage(true, M); }
void TCustomGrid::WMVScroll(TWMScroll& M) { ScrollBarMessage(false, M); }

void TCustomGrid::ScrollBarMessage(bool Horizontal, TWMScroll& M) {
  M.Result = 0;
  Integer Code = M.ScrollCode;
  // The message's position carries only the low 16 bits.
  Integer Track = static_cast<Word>(M.Pos);
  if (Code == SB_THUMBTRACK || Code == SB_THUMBPOSITION) {
    // The whole position (the message carries 16 bits of it).
    TScrollInfo Info;
    Info.fMask = SIF_TRACKPOS;
    // The full tracking position replaces Track only when its low 16 bits agree with the
    // message's.
    if (GetScrollInfo(Horizontal ? SB_HORZ : SB_VERT, Info) && (Info.nTrackPos & 0xFFFF) == Track)
      Track = Info.nTrackPos;
  }
  TGridCoord Max = MaxTopLeft();
  Integer First = Horizontal ? FFixedCols : FFixedRows;
  Integer Last = std::max(Horizontal ? Max.X : Max.Y, First);
  Integer Cur = Horizontal ? FTopLeft.X : FTopLeft.Y;
  // A page keeps one cell in view across the jump: 5 visible cells give a page of 4.
  Integer Page = std::max<Integer>((Horizontal ? VisibleColCount() : VisibleRowCount()) - 1, 1);
  Integer New = Cur;
  switch (Code) {
    case SB_LINEUP: New = Cur - 1; break;
    case SB_LINEDOWN: New = Cur + 1; break;
    case SB_PAGEUP: New = Cur - Page; break;
    case SB_PAGEDOWN: New = Cur + Page; break;
    case SB_THUMBPOSITION: New = Track; break;
    case SB_THUMBTRACK:
      // Without goThumbTracking the view moves only when the thumb is released (SB_THUMBPOSITION).
      if (!FOptions.Contains(goThumbTracking)) return;
      New = Track;
      break;
    case SB_TOP: New = First; break;
    case SB_BOTTOM: New = Last; break;
    default: return;  // the end of a scroll: nothing to do
  }
  // Every result is clamped to the scrolling range, so line and page steps stop at the ends.
  New = std::max(First, std::min(New, Last));
  if (New == Cur) return;
  if (Horizontal)
    MoveTopLeft(New, FTopLeft.Y);
  else
    MoveTopLeft(FTopLeft.X, New);
}

// ---------------------------------------------------------------------------------------------
// The scroll timer: while a selection or a move is dragged beyond the cells, the grid scrolls
// towards the pointer on every tick.

void TCustomGrid::StartScrollTimer() {
  // Stopping first keeps at most one timer running.
  StopScrollTimer();
  FScrollTimer = StartLayerTimer(60, [this] { ScrollTimerTick(); });
}

void TCustomGrid::StopScrollTimer() {
  // A zero handle means no timer is running.
  if (FScrollTimer) StopLayerTimer(FScrollTimer);
  FScrollTimer = 0;
}

// Runs only while a selection, column or row drag is in progress.
void TCustomGrid::ScrollTimerTick() {
  if (FGridState != gsSelecting && FGridState != gsColMoving && FGridState != gsRowMoving) return;
  TGridDrawInfo DI;
  CalcDrawInfo(DI);
  TGridScrollDirection D;
  TPoint P = FLastMouse;
  // Column moves scroll only sideways and row moves only up and down.
  bool Horz = FGridState != gsRowMoving, Vert = FGridState != gsColMoving;
  // The pointer counts as beyond the cells when it lies before the fixed boundary (over the fixed
  // part or outside) or past the last whole cell.
  if (Horz && P.X < DI.Horz.FixedBoundary) D += sdLeft;
  if (Horz && P.X > DI.Horz.FullVisBoundary) D += sdRight;
  if (Vert && P.Y < DI.Vert.FixedBoundary) D += sdUp;
  if (Vert && P.Y > DI.Vert.FullVisBoundary) D += sdDown;
  if (D.Empty()) return;
  // Selecting also carries the anchor along (see TimedScroll).
  if (FGridState == gsSelecting) {
    TimedScroll(D);
    return;
  }
  // Moving: scroll the window and take the move target along.
  TGridCoord NewTopLeft = FTopLeft;
  if (D.Contains(sdLeft)) --NewTopLeft.X;
  if (D.Contains(sdRight)) ++NewTopLeft.X;
  if (D.Contains(sdUp)) --NewTopLeft.Y;
  if (D.Contains(sdDown)) ++NewTopLeft.Y;
  TGridCoord Max = MaxTopLeft();
  // Clamped to MaxTopLeft so the move never scrolls past the point where the cells fill the
  // window.
  Restrict(NewTopLeft, FFixedCols, FFixedRows, std::max(Max.X, FFixedCols),
           std::max(Max.Y, FFixedRows));
  MoveTopLeft(NewTopLeft.X, NewTopLeft.Y);
  // Recomputed because the scroll changed which cell is last in view.
  CalcDrawInfo(DI);
  // The move target becomes the first or last whole cell now in view, whichever side the pointer
  // is on.
  if (FGridState == gsColMoving)
    FMovePos =
        D.Contains(sdLeft) ? FTopLeft.X : std::min(DI.Horz.LastFullVisibleCell, FColCount - 1);
  else
    FMovePos = D.Contains(sdUp) ? FTopLeft.Y : std::min(DI.Vert.LastFullVisibleCell, FRowCount - 1);
}
