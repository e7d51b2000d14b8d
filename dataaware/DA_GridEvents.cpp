// The data grid's embedded controls (a data-aware control placed on the grid edits one column
// in place, over the current cell) and its answers to the dataset's search and focus events.
//
// - SysUpdateEditor hides the editor without a prepared link, asks the framework for one
//   (InvalidateEditor) when there is none, else gives it the grid's font, then the current cell's
//   font and colour from GetCellProps with [gdFocused], and its text rectangle again
//   (BoundsChanged). The state and data events run it, so the cell being typed in takes the
//   edited row's colour with the rest of the row.
// - PositionControl gives the embedded control the cell's look through GetCellProps alone (no
//   copy of the grid's font first), so what the cell's state does not set stays the control's.
#include <algorithm>

#include "DA_ControlInterface.h"
#include "DA_Grid.h"
#include "Forms.h"
#include "Guards.h"
#include "InplaceEdit.h"

namespace {

IDA_GridWinControl* GridControlOf(TControl* C) { return dynamic_cast<IDA_GridWinControl*>(C); }

}  // namespace

bool TDA_CustomGrid::HasFocus() {
  if (Focused()) return true;
  // A child counts while the active form still names it as its active control: the focus can
  // be away on another application's window, and the grid keeps its focus marks meanwhile.
  TCustomForm* Active = Screen ? Screen->ActiveForm() : nullptr;
  TWinControl* ActiveChild = Active ? Active->ActiveControl() : nullptr;
  for (Integer i = 0; i < ControlCount(); ++i)
    if (auto* W = dynamic_cast<TWinControl*>(Controls(i)); W && (W->Focused() || W == ActiveChild))
      return true;
  return false;
}

bool TDA_CustomGrid::IsColLookup(TDA_Column* AColumn) {
  if (!AColumn) return false;
  for (Integer i = 0; i < ControlCount(); ++i)
    if (IDA_GridWinControl* G = GridControlOf(Controls(i)); G && G->DAG_DisplayColumn() == AColumn)
      return true;
  return false;
}

bool TDA_CustomGrid::GetLookupText(TDA_Column* AColumn, String& AText) {
  if (!AColumn) return false;
  for (Integer i = 0; i < ControlCount(); ++i)
    if (IDA_GridWinControl* G = GridControlOf(Controls(i));
        G && G->DAG_DisplayColumn() == AColumn) {
      AText = G->DAG_GetText();
      return true;
    }
  return false;
}

// The editor is the current cell drawn editable: a change of the row's state (typing puts it in
// edit) or of the grid's colours must reach it at once, not only when it moves to another cell.
void TDA_CustomGrid::SysUpdateEditor() {
  if (!IsPrepared()) {
    HideEditor();
    return;
  }
  TInplaceEdit* E = InplaceEditor();
  if (!E) {
    InvalidateEditor();
    return;
  }
  E->Font()->Assign(Font());
  TColor Colour = Color();
  GetCellProps(Col(), Row(), E->Font(), Colour, TGridDrawState{gdFocused});
  E->SetColor(Colour);
  E->BoundsChanged();
}

// The first embedded control displaying the cell's column is laid over the cell; the ones
// before it that display other columns are hidden.
bool TDA_CustomGrid::PositionControl(Integer ACol, Integer, const TRect& ARect) {
  if (FPositioningControl || !HasFocus() || !IsPrepared() || RowSelect()) return false;
  FPositioningControl = true;
  auto Done = OnScopeExit([this] { FPositioningControl = false; });
  TDA_Column* Column = GetGridFields(GetDataCol(ACol));
  for (Integer i = 0; i < ControlCount(); ++i) {
    TControl* C = Controls(i);
    IDA_GridWinControl* G = GridControlOf(C);
    if (!G) continue;
    if (!Column || G->DAG_DisplayColumn() != Column) {
      G->DAG_SetVisible(false);
      continue;
    }
    G->SetBounds(ARect.Left, ARect.Top, ARect.Right - ARect.Left, ARect.Bottom - ARect.Top);
    G->DAG_SetBorderStyle(FEditorBorderStyle);
    TColor Color = this->Color();
    // The cell's properties come from GetCellProps alone, starting from the control's own font:
    // what the cell's state does not set (a selected row only colours) stays the control's.
    if (TFont* Font = G->DAG_GetFont())
      GetCellProps(Col(), Row(), Font, Color, TGridDrawState{gdFocused});
    G->DAG_SetColor(Color);
    G->DAG_SetVisible(true);
    TCustomForm* Form = GetParentForm(this);
    auto* W = dynamic_cast<TWinControl*>(C);
    if (G->CanFocus() && Form && Form->Visible() && Form->Enabled() && !(W && W->Focused()))
      G->SetFocus();
    G->BoundsChanged();
    return true;
  }
  return false;
}

// A search found its nearest match at RowNum: the row is brought halfway towards the active
// one when that is close, and placed in the middle of the window.
void TDA_CustomGrid::ShowNearest(Integer RowNum) {
  TDA_BDataset* B = BDataset();
  if (!B) return;
  const Integer V = VisibleGridRows();
  const Integer Active = B->GetRowNum();
  if (RowNum < B->GetBofRowNum()) RowNum = Active;
  if (std::abs(Active - RowNum) <= V) RowNum += (Active - RowNum) / 2;
  if (FIndicateNearest) SetTopRowNum(std::max(RowNum - V / 2, B->GetBofRowNum() + 1));
}

void TDA_CustomGrid::FocusColumn(TDA_Column* Column) {
  const auto It = std::find(FGridFields.begin(), FGridFields.end(), Column);
  if (Column && It != FGridFields.end())
    MoveCol(GetGridCol(static_cast<Integer>(It - FGridFields.begin())), 0);
}
