/*
 * A grid subclass that records what the grid base does to it. Each cell draw appends its
 * coordinate and state to the parallel Drawn and States lists, and edit text is read from and
 * written to the Cells map. The change hooks append short strings to Log, which Hooks joins.
 * SelectCell refuses any coordinate in Veto. The size, width, height, top-left and timer hooks log
 * and then call the base, except SizeChanged and ColumnMoved, which only log. GridPoint and
 * DragGrid turn grid-client points into form-client ones for mouse events.
 */
#include "grid_fixture.h"

TTestGrid::TTestGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}

static std::string Cell(Integer C, Integer R) {
  return std::to_string(C) + "," + std::to_string(R);
}

TGridDrawState TTestGrid::StateOf(Integer C, Integer R) const {
  // Searches from the back, so when a cell was drawn more than once since ClearDrawn, its latest
  // state wins; a cell never drawn gives the empty state.
  for (std::size_t I = Drawn.size(); I-- > 0;)
    if (Drawn[I] == TGridCoord{C, R}) return States[I];
  return {};
}

std::string TTestGrid::Hooks() const {
  std::string S;
  // The separator goes only between entries: {"a", "b"} gives "a; b", and an empty log gives "".
  for (const std::string& L : Log) S += (S.empty() ? "" : "; ") + L;
  return S;
}

void TTestGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
  Drawn.push_back({ACol, ARow});
  States.push_back(AState);
  auto It = Cells.find({ACol, ARow});
  if (It != Cells.end()) {
    // With a clear brush the text leaves the background the grid painted; cells with no entry in
    // Cells draw nothing.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, It->second);
  }
}

bool TTestGrid::SelectCell(Integer ACol, Integer ARow) { return Veto.count({ACol, ARow}) == 0; }

void TTestGrid::ColumnMoved(Integer FromIndex, Integer ToIndex) {
  Log.push_back("moved " + std::to_string(FromIndex) + "->" + std::to_string(ToIndex));
}

void TTestGrid::ColWidthsChanged() {
  Log.push_back("widths");
  TCustomGrid::ColWidthsChanged();
}

void TTestGrid::RowHeightsChanged() {
  Log.push_back("heights");
  TCustomGrid::RowHeightsChanged();
}

void TTestGrid::TopLeftChanged() {
  // Logs the position after the change, e.g. "topleft 2,1".
  Log.push_back("topleft " + Cell(LeftCol(), TopRow()));
  TCustomGrid::TopLeftChanged();
}

void TTestGrid::SizeChanged(Integer OldColCount, Integer OldRowCount) {
  Log.push_back("size " + Cell(OldColCount, OldRowCount));
}

void TTestGrid::TimedScroll(TGridScrollDirection Direction) {
  std::string D;
  if (Direction.Contains(sdLeft)) D += "L";
  if (Direction.Contains(sdRight)) D += "R";
  if (Direction.Contains(sdUp)) D += "U";
  if (Direction.Contains(sdDown)) D += "D";
  Log.push_back("timed " + D);
  // With TimedScrollBase off, a test sees the timer's direction without the grid scrolling.
  if (TimedScrollBase) TCustomGrid::TimedScroll(Direction);
}

String TTestGrid::GetEditText(Integer ACol, Integer ARow) {
  if (LogEditHooks) Log.push_back("get " + Cell(ACol, ARow));
  auto It = Cells.find({ACol, ARow});
  return It == Cells.end() ? String() : It->second;
}

void TTestGrid::SetEditText(Integer ACol, Integer ARow, const String& Value) {
  if (LogEditHooks) Log.push_back("set " + Cell(ACol, ARow) + "=" + StringToUtf8(Value));
  // operator[] creates the entry when the cell had none.
  Cells[{ACol, ARow}] = Value;
}

String TTestGrid::GetEditMask(Integer, Integer) { return Mask; }
Integer TTestGrid::GetEditLimit() { return Limit; }

TPoint GridPoint(TTestGrid* G, Integer X, Integer Y) {
  // Adds the grid's origin in its form's client area to the grid-client point.
  TPoint O = G->FormClientOrigin();
  return {O.X + X, O.Y + Y};
}

void DragGrid(TCustomForm* F, TTestGrid* G, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  F->SimulateMouseDown(G, X1, Y1);
  // Two moves: half way and to the end.
  F->HandleMouseEvent(WM_MOUSEMOVE, GridPoint(G, (X1 + X2) / 2, (Y1 + Y2) / 2), {ssLeft});
  F->HandleMouseEvent(WM_MOUSEMOVE, GridPoint(G, X2, Y2), {ssLeft});
  F->SimulateMouseUp(G, X2, Y2);
}
