// Pop-up list mode: the grid serving a lookup combo as its drop-down list.
//
// In list-box style the stretch column gets the column's display width first, and when the
// combo takes the list's width from its columns (DropDownWidth 0) the column keeps its default
// width while there is room for it (PopupSizedByColumns).
//
// Any grid moves into the combo hidden, takes no focus, and comes back with its remembered
// parent and visibility. The combo's rules before a row move are every grid's:
// CheckPreventModifications does nothing without a parent combo and with one aborts silently
// when the main row may not take a key (key source cannot modify, combo read-only, prevent
// searching/editing/inserting by state), so a form's grid given as the combo's CustomPopup is
// bound by them too. A combo's list has a one-pixel border and no client edge (CreateParams; the
// framework's ApplyBorder goes through CreateParams, so a later BorderStyle/Ctl3D change keeps
// that frame), which HeightForGridRows counts.
#include <utility>

#include "DA_Grid.h"
#include "DA_LookupCombo.h"
#include "ExceptionBoundary.h"

void TDA_CustomGrid::SetParentCombo(TDA_CustomCombo* AValue) {
  if (AValue == FParentCombo) return;
  if (TDA_CustomCombo* Old = FParentCombo) {
    FParentCombo = nullptr;
    if (Old->FCustomPopup == this) {
      Old->FCustomPopup = nullptr;
      if (!Old->ComponentState().Contains(csDestroying)) Old->LinkStateChanged();
    }
  } else if (AValue) {
    FOldParent = Parent();
    if (FOldParent) FOldParent->FreeNotification(this);
    FOldVisible = Visible();
  }
  FParentCombo = AValue;
  if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying)) return;
  if (AValue) {
    SetVisible(false);
    SetParent(AValue);
  } else {
    SetParent(FOldParent);
    SetVisible(FOldVisible);
  }
  ApplyBorder();
}

void TDA_CustomGrid::CreateParams(TCreateParams& Params) {
  TCustomGrid::CreateParams(Params);
  if (!FParentCombo || ComponentState().Contains(csDesigning)) return;
  Params.Style |= WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

// A grid in a combo's list takes no focus unless it was told it may.
bool TDA_CustomGrid::CanFocus() const {
  if (FParentCombo && !FAcquireFocus) return false;
  return TCustomGrid::CanFocus();
}

void TDA_CustomGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomGrid::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FOldParent) {
    FOldParent = nullptr;
    FOldVisible = false;
  }
  // A freed image list is forgotten before the next paint would draw from it. The redraw runs
  // from the list's destructor and can run handlers (the editor's cell look, leaving an embedded
  // control): their failure goes to the exception boundary, since it cannot leave a destructor.
  if (AComponent && (AComponent == FCustomGlyphs || AComponent == FImageList)) {
    TCustomImageList* List = AComponent == FCustomGlyphs ? FCustomGlyphs : FImageList;
    // A list that only leaves the form lives on: its change handler (which points at this
    // grid) and its free notice go as when it is set to none, or its next change would reach
    // this grid once freed.
    const bool Leaves = !AComponent->ComponentState().Contains(csDestroying);
    if (AComponent == FCustomGlyphs) {
      if (Leaves) FCustomGlyphs->SetOnChange(nullptr);
      FCustomGlyphs = nullptr;
    }
    if (AComponent == FImageList) FImageList = nullptr;
    if (Leaves) ForgetImageList(List);
    if (!FDestroying) RunGuarded(this, [this] { Invalidate(); });
  }
}

void TDA_CustomGrid::DetachParentCombo() {
  if (FOldParent) FOldParent->RemoveFreeNotification(this);
  if (TDA_CustomCombo* C = std::exchange(FParentCombo, nullptr)) {
    if (C->FCustomPopup == this) C->FCustomPopup = nullptr;
    if (C->FDefaultPopupList == this) C->FDefaultPopupList = nullptr;
  }
}

void TDA_CustomGrid::CheckPreventModifications() {
  TDA_BDataset* B = BDataset();
  TDA_CustomCombo* C = FParentCombo;
  if (!B || !C) return;
  TDA_DataSource* KS = B->KeySource();
  if (!KS) return;
  const TDA_DatasetState S = KS->State();
  const bool HasRow = KS->RowState() != rsNone;
  // The combo is read-only also while a key column of the main row is (the link's answer).
  if (!KS->CanModify() || C->FDataLink->ReadOnly() || (C->PreventSearching() && S == dssSearch) ||
      (C->PreventEditing() && HasRow && S != dssSearch && S != dssInsert) ||
      (C->PreventInserting() && ((!HasRow && S != dssSearch) || (HasRow && S == dssInsert))))
    Abort();
}

void TDA_CustomGrid::PopupRowChosen(TShiftState AShift, bool HadFocus) {
  TDA_CustomCombo* C = FParentCombo;
  if (!C || (AShift.Contains(ssCtrl) && IndicateSelected())) return;
  C->CloseUp();
  C->SetVisible(true);
  C->FBtnControl->SetVisible(true);
  if ((HadFocus || C->Focused()) && C->CanFocus()) C->SetFocus();
}

bool TDA_CustomGrid::PopupSizedByColumns() const {
  return FParentCombo && FParentCombo->DropDownWidth() == 0;
}

void TDA_CustomGrid::PopupStateChanged() {
  TDA_CustomCombo* C = FParentCombo;
  if (!C || C->GetPopupList() != this || C->ComponentState().Contains(csDestroying)) return;
  if (TDA_Dataset* D = DataLink()->Dataset()) C->FDataLink->SetDataSource(D->KeySource());
  C->LinkStateChanged();
}

void TDA_CustomGrid::PopupDataChange() {
  if (FParentCombo && FParentCombo->GetPopupList() == this) FParentCombo->SysDataChange(nullptr);
}

void TDA_CustomGrid::PopupStatementEvent(TDA_StatementEventType Event) {
  TDA_CustomCombo* C = FParentCombo;
  if (C && C->GetPopupList() == this && Event == setOrderingChanged) C->SysDataChange(nullptr);
}

void TDA_CustomGrid::PopupFocusControl(TDA_Column*& Column) {
  // Only the list the combo shows speaks for it: its built-in list stays linked to the lookup
  // dataset while a grid of the form serves instead, and must not take the column first.
  if (FParentCombo && FParentCombo->GetPopupList() == this)
    FParentCombo->FDataLink->FocusControlOf(Column);
}

// A new data source of the pop-up list is the combo's list source too.
void TDA_CustomGrid::DA_AfterAssignment(TDA_DataLink*, TDA_DataSource* ADataSource) {
  if (FParentCombo && FParentCombo->DataSource() != ADataSource)
    FParentCombo->SetDataSource(ADataSource);
}
