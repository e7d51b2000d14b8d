// Pop-up list mode: the grid serving a lookup combo as its drop-down list.
#include <utility>

#include "DA_Grid.h"
#include "DA_LookupCombo.h"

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
}

// A grid in a combo's list takes no focus unless it was told it may.
bool TDA_CustomGrid::CanFocus() const {
  if (FParentCombo && !FAcquireFocus) return false;
  return TCustomGrid::CanFocus();
}

void TDA_CustomGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomGrid::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FOldParent) {
    FOldParent = nullptr;
    FOldVisible = false;
  }
}

void TDA_CustomGrid::DetachParentCombo() {
  if (FOldParent) FOldParent->RemoveFreeNotification(this);
  if (TDA_CustomCombo* C = std::exchange(FParentCombo, nullptr)) {
    if (C->FCustomPopup == this) C->FCustomPopup = nullptr;
    if (C->FDefaultPopupList == this) C->FDefaultPopupList = nullptr;
  }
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

bool TDA_CustomGrid::PopupStatementEvent(TDA_StatementEventType Event, std::intptr_t Info,
                                         bool After) {
  TDA_CustomCombo* C = FParentCombo;
  if (!C) return false;
  if (!After) {
    if (Event != setFocusControl) return false;
    // In the list of a combo a column asks for the combo, not for a grid column.
    auto* Column = reinterpret_cast<TDA_Column*>(Info);
    C->FDataLink->FocusControlOf(Column);
    return true;
  }
  if (C->GetPopupList() == this && Event == setOrderingChanged) C->SysDataChange(nullptr);
  return false;
}

// A new data source of the pop-up list is the combo's list source too.
void TDA_CustomGrid::DA_AfterAssignment(TDA_DataLink*, TDA_DataSource* ADataSource) {
  if (FParentCombo && FParentCombo->DataSource() != ADataSource)
    FParentCombo->SetDataSource(ADataSource);
}
