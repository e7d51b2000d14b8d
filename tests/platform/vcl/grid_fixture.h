// A grid for the grid tests: it logs its hooks, draws its cells' texts and can veto cells.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Forms.h"
#include "Grids.h"
#include "InplaceEdit.h"

class TTestGrid : public TCustomGrid {
public:
  explicit TTestGrid(TComponent* AOwner);
  using TCustomGrid::CanEditShow;
  using TCustomGrid::FocusCell;
  using TCustomGrid::HideEditor;
  using TCustomGrid::InvalidateCell;
  using TCustomGrid::InvalidateCol;
  using TCustomGrid::InvalidateEditor;
  using TCustomGrid::InvalidateRow;
  using TCustomGrid::MoveColumn;
  using TCustomGrid::SetVirtualView;
  using TCustomGrid::ShowEditor;
  using TCustomGrid::Sizing;
  using TCustomGrid::UpdateScrollRange;
  using TCustomGrid::VirtualView;

  std::vector<std::string> Log;        // hook calls in order
  std::vector<TGridCoord> Drawn;       // cells drawn since the last Clear
  std::vector<TGridDrawState> States;  // their states
  std::set<std::pair<Integer, Integer>> Veto;
  std::map<std::pair<Integer, Integer>, String> Cells;
  bool LogEditHooks = true;
  bool TimedScrollBase = true;
  String Mask;
  Integer Limit = 0;
  void ClearDrawn() {
    Drawn.clear();
    States.clear();
  }
  TGridDrawState StateOf(Integer C, Integer R) const;
  std::string Hooks() const;  // Log joined by "; ", then cleared by the caller if wanted

protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;
  bool SelectCell(Integer ACol, Integer ARow) override;
  void ColumnMoved(Integer FromIndex, Integer ToIndex) override;
  void ColWidthsChanged() override;
  void RowHeightsChanged() override;
  void TopLeftChanged() override;
  void SizeChanged(Integer OldColCount, Integer OldRowCount) override;
  void TimedScroll(TGridScrollDirection Direction) override;
  String GetEditText(Integer ACol, Integer ARow) override;
  void SetEditText(Integer ACol, Integer ARow, const String& Value) override;
  String GetEditMask(Integer ACol, Integer ARow) override;
  Integer GetEditLimit() override;
};

// Points of the grid in its form's client coordinates.
TPoint GridPoint(TTestGrid* G, Integer X, Integer Y);
// A drag with the left button: press at (X1, Y1), moves, release at (X2, Y2) (grid client).
void DragGrid(TCustomForm* F, TTestGrid* G, Integer X1, Integer Y1, Integer X2, Integer Y2);
