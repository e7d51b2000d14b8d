// The grid base: a windowed control that shows a table of cells, drawn by its descendants.
//
// Columns and rows are counted from 0; the first FixedCols columns and FixedRows rows stay in
// place (titles), the others scroll: LeftCol and TopRow are the first scrolling column and row
// shown. Each cell is followed by a grid line of GridLineWidth pixels on its right and bottom
// (no line width when the options draw neither kind of line in that direction). The current
// cell is Col/Row; SelectCell may refuse a move. Paint walks the visible cells of the dirty area
// and calls DrawCell with the cell's state; DefaultDrawing paints the background, the fixed
// cells' edges and the focus rectangle around it. Scrolling moves the pixels already drawn and
// repaints only the strip it exposed.
//
// Right to left (UseRightToLeftAlignment): the grid is laid out and painted in logical
// left-to-right coordinates under a mirroring canvas mapping, so the fixed columns stand at the
// right edge. What a caller sees is on screen: CellRect answers the on-screen rectangle (the
// editor and embedded controls are placed with it) and MouseCoord, MouseToCell and Sizing take
// an on-screen point (logical X = ClientWidth - 1 - X). DrawCell's rectangle is logical.
//
// The in-place editor (TInplaceEdit, InplaceEdit.h) is created by CreateEditor and talks to the
// grid through the editor hooks (GetEditText, SetEditText, GetEditMask, GetEditLimit,
// CanEditAcceptKey, CanEditModify, CanGridAcceptKey).
#pragma once

#include <vector>

#include "Forms.h"

class TInplaceEdit;

enum TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking
};
using TGridOptions = Set<TGridOption, 32>;

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed, gdRowSelected, gdHotTrack, gdPressed };
using TGridDrawState = Set<TGridDrawStateItem, 8>;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum TGridScrollDirectionItem { sdLeft, sdRight, sdUp, sdDown };
using TGridScrollDirection = Set<TGridScrollDirectionItem, 8>;
enum TGridDrawingStyle { gdsClassic, gdsThemed, gdsGradient };
MORVELT_ENUM_NAMES(TGridDrawingStyle, u"gdsClassic", u"gdsThemed", u"gdsGradient")
enum TGridScrollBars { gsbNone, gsbHorizontal, gsbVertical, gsbBoth };

struct TGridCoord {
  Integer X = 0;
  Integer Y = 0;
  bool operator==(const TGridCoord&) const = default;
};

struct TGridRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TGridRect&) const = default;
};

// An invalid grid operation (an index out of range).
MORVELT_EXCEPTION(EInvalidGridOperation, Exception)

// Geometry of one axis of the visible grid, in client pixels.
struct TGridAxisDrawInfo {
  Integer EffectiveLineWidth = 0;  // the grid line after each cell
  Integer FixedBoundary = 0;       // end of the fixed cells (their lines included)
  Integer GridBoundary = 0;        // end of the last visible cell (at most GridExtent)
  Integer GridExtent = 0;          // the client width or height
  Integer LastFullVisibleCell = 0;
  Integer FullVisBoundary = 0;
  Integer FixedCellCount = 0;
  Integer FirstGridCell = 0;  // LeftCol or TopRow
  Integer GridCellCount = 0;  // ColCount or RowCount
};
struct TGridDrawInfo {
  TGridAxisDrawInfo Horz;
  TGridAxisDrawInfo Vert;
};

// Sets Canvas to a grid's orientation over a client of Width x Height: anisotropic mapping with
// the client size as viewport extent; right to left the window origin is (Width, 0) and the
// window extent (-Width, Height), so logical x lands at Width - x; else origin (0, 0) and extent
// (Width, Height). Both sizes must be positive.
void SetGridOrientation(TCanvas* Canvas, Integer Width, Integer Height, bool RightToLeft);

class TCustomGrid : public TCustomControl {
  MORVELT_CLASS(TCustomGrid, TCustomControl)
public:
  explicit TCustomGrid(TComponent* AOwner);
  ~TCustomGrid() override;

  // Counts. Fixed counts must stay below the counts; shrinking moves the current cell, the
  // selection and the top-left cell back inside.
  Integer ColCount() const { return FColCount; }
  void SetColCount(Integer Value);
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer Value);
  Integer FixedCols() const { return FFixedCols; }
  void SetFixedCols(Integer Value);
  Integer FixedRows() const { return FFixedRows; }
  void SetFixedRows(Integer Value);

  // Sizes. Setting a default size gives every column (row) that size.
  Integer DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(Integer Value);
  Integer DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(Integer Value);
  Integer ColWidths(Integer Index) const;
  void SetColWidths(Integer Index, Integer Value);
  Integer RowHeights(Integer Index) const;
  void SetRowHeights(Integer Index, Integer Value);
  Integer GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(Integer Value);
  bool TabStops(Integer Index) const;
  void SetTabStops(Integer Index, bool Value);
  // The sums of the column widths and row heights with their lines (GridWidth includes every
  // column; only as wide as the grid's content, not the window).
  Integer GridWidth() const;
  Integer GridHeight() const;

  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions Value);
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor Value);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool Value);
  TGridDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TGridDrawingStyle Value);
  // Which of the window's scroll bars (WS_HSCROLL, WS_VSCROLL) the grid shows. The grid keeps
  // the horizontal bar in step with LeftCol, the vertical one with TopRow unless VirtualView,
  // where the descendant sets it.
  TGridScrollBars ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TGridScrollBars Value);
  // The frame: bsSingle is a sunken client edge with Ctl3D, else a 1-px border; bsNone none.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);

  // The current cell and the top-left scrolling cell.
  Integer Col() const { return FCurrent.X; }
  void SetCol(Integer Value);
  Integer Row() const { return FCurrent.Y; }
  void SetRow(Integer Value);
  Integer LeftCol() const { return FTopLeft.X; }
  void SetLeftCol(Integer Value);
  Integer TopRow() const { return FTopLeft.Y; }
  void SetTopRow(Integer Value);
  // Scrolling columns (rows) shown completely; at least 0.
  Integer VisibleColCount() const;
  Integer VisibleRowCount() const;
  TGridRect Selection() const;
  void SetSelection(const TGridRect& Value);

  // The rectangle of a visible cell in client coordinates on screen (cut at the client area);
  // empty for a cell scrolled out of view or beyond the counts.
  TRect CellRect(Integer ACol, Integer ARow) const;
  // The cell under a client point on screen; -1 for a coordinate outside the cells (a grid
  // line belongs to the cell before it).
  TGridCoord MouseCoord(Integer X, Integer Y) const;
  void MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const;

  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool Value);
  TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }

  void CalcDrawInfo(TGridDrawInfo& DrawInfo) const;

  // Scale (numerator M, denominator D): sizes and bounds. Row heights go through
  // ScaleRowHeights.
  virtual void ChangeScale(Integer M, Integer D);

protected:
  // The row heights' share of ChangeScale: the default height and every row's. A descendant
  // that decides itself which heights scale overrides it.
  virtual void ScaleRowHeights(Integer M, Integer D);
  // Painting.
  void Paint() override;
  virtual void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState);
  // True when the current cell may move to (ACol, ARow).
  virtual bool SelectCell(Integer ACol, Integer ARow);
  void InvalidateCell(Integer ACol, Integer ARow);
  void InvalidateCol(Integer ACol);
  void InvalidateRow(Integer ARow);
  void InvalidateGrid();
  void InvalidateRect(const TRect& ARect);
  // Moves the current cell (SelectCell may veto); MoveAnchor also moves the selection's anchor;
  // Show scrolls the cell into view.
  void MoveColRow(Integer ACol, Integer ARow, bool MoveAnchor, bool Show);
  void FocusCell(Integer ACol, Integer ARow, bool MoveAnchor);
  void MoveTopLeft(Integer ALeft, Integer ATop);
  // True when (X, Y), on screen, is on a line that a drag would size.
  bool Sizing(Integer X, Integer Y) const;
  void MoveColumn(Integer FromIndex, Integer ToIndex);
  void MoveRow(Integer FromIndex, Integer ToIndex);
  bool VirtualView() const { return FVirtualView; }
  void SetVirtualView(bool Value);
  TGridState GridState() const { return FGridState; }
  // The largest LeftCol/TopRow that still fills the window.
  TGridCoord MaxTopLeft() const;
  // Sets the grid's scroll bars from the counts and the top-left cell.
  void UpdateScrollRange();
  void UpdateScrollPos();

  // Hooks.
  virtual void ColumnMoved(Integer FromIndex, Integer ToIndex);
  virtual void RowMoved(Integer FromIndex, Integer ToIndex);
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual void SizeChanged(Integer OldColCount, Integer OldRowCount);
  virtual void TopLeftChanged();
  // Called on the scroll timer while a selection is dragged out of the window.
  virtual void TimedScroll(TGridScrollDirection Direction);

  // The editor.
  virtual TInplaceEdit* CreateEditor();
  virtual bool CanEditShow();
  virtual bool CanEditAcceptKey(Char Key);
  virtual bool CanEditModify();
  virtual bool CanGridAcceptKey(Word Key, TShiftState Shift);
  virtual String GetEditText(Integer ACol, Integer ARow);
  virtual void SetEditText(Integer ACol, Integer ARow, const String& Value);
  virtual String GetEditMask(Integer ACol, Integer ARow);
  virtual Integer GetEditLimit();
  void ShowEditor();
  void HideEditor();
  // Reloads the editor's contents (and shows it when it should be shown).
  void InvalidateEditor();

  // Input. KeyDown runs in named steps, so that a descendant (the data grid) can take over one
  // of them and keep the rest: the key is accepted or refused, its move is worked out (with
  // Ctrl: KeyMoveWithCtrl; else KeyMove, whose Tab walk is KeyMoveTab and whose F2 and Esc go
  // to KeyEditorCommand), and the new top-left and current cell are applied by KeyApplyMove.
  // The key-move steps only change the two coordinates they are given.
  void KeyDown(Word& Key, TShiftState Shift) override;
  struct TKeyMove {
    TGridCoord Current;  // the current cell the key asks for
    TGridCoord TopLeft;  // the top-left scrolling cell it asks for
    Integer PageWidth;   // what Ctrl+Left/Right moves by: whole scrolling columns in view less one
    Integer PageHeight;  // what PgUp/PgDn moves by: whole scrolling rows in view less one
    Integer LastFullVisibleRow;  // the last row wholly in view (Ctrl+PgDn goes there)
  };
  virtual void KeyMoveWithCtrl(Word Key, TKeyMove& Move);
  virtual void KeyMove(Word Key, TShiftState Shift, TKeyMove& Move);
  virtual void KeyMoveTab(bool Backwards, TGridCoord& Current);
  virtual void KeyEditorCommand(Word Key);
  void KeyApplyMove(Word Key, TShiftState Shift, TKeyMove Move);
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;

  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void WMHScroll(TWMScroll& Message) override;
  void WMVScroll(TWMScroll& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void WMSize(TWMSize& Message) override;
  void WMSetCursor(TWMSetCursor& Message) override;
  void WMCancelMode(TWMCancelMode& Message) override;
  void CMCancelMode(TCMCancelMode& Message) override;

  // The editor's window is positioned, shown and hidden by the grid.
  void UpdateEdit();
  void UpdateText();
  void HideEdit();

  TGridState FGridState = gsNormal;
  bool FEditorMode = false;
  TInplaceEdit* FInplaceEdit = nullptr;

  // The window's border from BorderStyle and Ctl3D, passed through CreateParams, so a
  // descendant that frames its window otherwise keeps its frame across border changes.
  void ApplyBorder();

  friend class TInplaceEdit;

private:
  void ChangeSize(Integer NewColCount, Integer NewRowCount);
  void CalcAxis(TGridAxisDrawInfo& Axis, bool Horizontal) const;
  Integer Extent(bool Horizontal, Integer Index) const;
  // The position of a visible cell's left (top) edge; false when it is not visible.
  bool CellStart(const TGridAxisDrawInfo& Axis, bool Horizontal, Integer Index, Integer& Pos) const;
  Integer CoordFromPoint(const TGridAxisDrawInfo& Axis, bool Horizontal, Integer N) const;
  void ClampInView(const TGridCoord& Coord);
  void TopLeftMoved(const TGridCoord& OldTopLeft);
  void SelectionMoved(const TGridRect& OldSel);
  void InvalidateGridRect(const TGridRect& R);
  // The visible part of a range of cells: logical, and as it stands on screen.
  TRect LogicalBoxRect(const TGridRect& R) const;
  TRect BoxRect(const TGridRect& R) const;
  // Between logical and on-screen client coordinates (the same both ways): a pixel column and a
  // rectangle; both unchanged left to right.
  Integer MirrorX(Integer X) const;
  TRect MirrorRect(const TRect& R) const;
  // Puts the canvas into the mirroring mapping of a right-to-left paint, or back to the plain one.
  void SetMirroredMapping(TCanvas* C, bool Mirrored) const;
  void DrawArea(const TGridDrawInfo& DI, const TRect& Clip, Integer ColFrom, Integer ColTo,
                Integer RowFrom, Integer RowTo, Integer X0, Integer Y0, Integer XEnd, Integer YEnd,
                bool Fixed);
  // X is logical.
  void CalcSizingState(Integer X, Integer Y, TGridState& State, Integer& Index, Integer& SizingPos,
                       Integer& SizingOfs) const;
  void ScrollBarMessage(bool Horizontal, TWMScroll& Message);
  // Always: unchanged values go through too (the bar's style was set again).
  void SetBar(Integer Bar, Integer First, Integer Last, Integer Page, Integer Pos,
              bool Always = false);
  void StartScrollTimer();
  void StopScrollTimer();
  void ScrollTimerTick();
  bool IsActiveControl();

  Integer FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
  Integer FDefaultColWidth = 64, FDefaultRowHeight = 24, FGridLineWidth = 1;
  std::vector<Integer> FColWidths, FRowHeights;  // empty: every index has the default
  std::vector<bool> FTabStops;                   // empty: every column is a tab stop
  TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TColor FFixedColor = clBtnFace;
  bool FDefaultDrawing = true;
  TGridDrawingStyle FDrawingStyle = gdsThemed;
  TGridScrollBars FScrollBars = gsbBoth;
  TFormBorderStyle FBorderStyle = bsSingle;
  bool FCtl3D = true;
  bool FVirtualView = false;
  TGridCoord FCurrent{1, 1}, FAnchor{1, 1}, FTopLeft{1, 1};
  // Dragging: sizing and moving state.
  Integer FSizingIndex = 0, FSizingPos = 0, FSizingOfs = 0;
  Integer FMoveIndex = 0, FMovePos = 0;
  TPoint FLastMouse{-1, -1};  // logical
  bool FHotSizing = false;
  UInt64 FScrollTimer = 0;
  TGridScrollDirection FScrollDirection;
  Integer FInplaceCol = -1, FInplaceRow = -1;
  bool FCanEditModify = true;
  bool FUpdatingScrollBars = false;
};
