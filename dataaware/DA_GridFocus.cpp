// The data grid and the keyboard focus: entering and leaving the grid (the editor's text is
// written on the way out), taking the focus for a press, keys typed in a control embedded in a
// cell, the kinds of control the grid accepts as children, the automatic tab stop, and files
// dropped from the desktop.
//
// - The exit writes the editor's text; when the column refuses it the form's focus change stops,
//   so the focus stays in the grid with the value to mend.
// - AcquireFocus comes before presses and scroll messages. CM_CHILDKEY serves embedded controls
//   only: the grid itself and its cell editor take the framework's road.
// - The children the grid accepts are checked on CM_CONTROLLISTCHANGE; a child's command
//   notification (WM_COMMAND) goes back to it as CN_COMMAND through the window layer's
//   reflection.
// - AllowDropFiles stands on the window layer's shell drop; the names are taken whole, never
//   cut to a buffer.
#include <memory>

#include "Buttons.h"
#include "DA_ControlInterface.h"
#include "DA_DatePick.h"
#include "DA_Grid.h"
#include "DA_GridConsts.h"
#include "Forms.h"
#include "Guards.h"
#include "InplaceEdit.h"
#include "ShellDrop.h"

bool TDA_CustomGrid::AcquireFocus() {
  if (!FAcquireFocus || FIgnoreFocus || !CanFocus() ||
      ComponentState().Contains(csDesigning) || HasFocus())
    return true;
  SetFocus();
  return HasFocus();
}

void TDA_CustomGrid::CMEnter(TMessage& Message) {
  TCustomGrid::CMEnter(Message);
  UpdateColumnAttributes();
  FFocusedCell = {-1, -1};
  SetFocusedCell(IsPrepared() ? TGridCoord{Col(), Row()} : TGridCoord{-1, -1});
  if (!PositionControl(Col(), Row(), CellRect(Col(), Row()))) SysUpdateEditor();
}

// An editor text the column refuses stops the exit: the form keeps the focus where it was
// (inside the grid) when a CM_EXIT handler raises, and the error reaches the user.
void TDA_CustomGrid::CMExit(TMessage& Message) {
  AbandonIncSearch();
  if (LinkEnabled()) SysUpdateData();
  TCustomGrid::CMExit(Message);
  TRestore<bool> Exiting(FExitingFocus, true);
  SetFocusedCell({-1, -1});
  SysUpdateEditor();
}

void TDA_CustomGrid::WMSetFocus(TWMSetFocus& Message) {
  TCustomGrid::WMSetFocus(Message);
  FDA_DataLink->SetFocus();
}

// Keys typed in a control embedded in a cell: Tab, F2 and a second Esc belong to the grid, and
// with the navigation options the arrows and paging keys move the grid. The grid's own keys
// and its cell editor's take the framework's road.
void TDA_CustomGrid::CMChildKey(TCMChildKey& Message) {
  TControl* Sender = Message.Sender;
  if (ComponentState().Contains(csDesigning) || Sender == this ||
      (InplaceEditor() && Sender == InplaceEditor())) {
    TCustomGrid::CMChildKey(Message);
    return;
  }
  TShiftState Shift = KeyboardStateToShiftState();
  bool Navigate = (FNavigateOptions.Contains(gnBrowseAlwaysNavigate) && !FDA_DataLink->Editing()) ||
                  (FNavigateOptions.Contains(gnCtrlNavigate) && Shift.Contains(ssCtrl));
  if (Shift.Contains(ssAlt)) Navigate = false;
  if (auto* G = dynamic_cast<IDA_GridWinControl*>(Sender); G && G->DAG_HasActiveChild())
    Navigate = false;
  Word Key = Message.CharCode;
  const auto GridKey = [&](TShiftState S) {
    Message.Result = 1;
    FEscKeyControl = nullptr;
    auto* Child = dynamic_cast<TWinControl*>(Sender);
    const bool ChildHadFocus = Child && Child->Focused();
    KeyDown(Key, S);
    // A key that moved the cell hides the control it was typed in; the focus must not stay on
    // a hidden control, so the grid takes it.
    if (ChildHadFocus && !Child->Visible() && CanFocus()) SetFocus();
  };
  if (Key == VK_TAB || Key == VK_F2) {
    GridKey(Shift);
    return;
  }
  if (Key == VK_ESCAPE && Shift.Empty()) {
    if (FEscKeyControl != Sender) {
      FEscKeyControl = Sender;  // the first Esc is the control's (it closes its list)
      TCustomGrid::CMChildKey(Message);
    } else {
      GridKey(Shift);
    }
    return;
  }
  FEscKeyControl = nullptr;
  if (Navigate) {
    switch (Key) {
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
      case VK_HOME:
      case VK_END:
        if (!Shift.Contains(ssShift)) Shift -= ssCtrl;
        GridKey(Shift);
        return;
      default: break;
    }
  }
  TCustomGrid::CMChildKey(Message);
}

// Only the cell editor, the date picker, speed buttons, grids and controls that can edit a
// grid column in place may live on the grid.
void TDA_CustomGrid::CheckChildControl(TControl* AControl) {
  if (!AControl || dynamic_cast<TInplaceEdit*>(AControl) || dynamic_cast<TDatePick*>(AControl) ||
      dynamic_cast<TSpeedButton*>(AControl) || dynamic_cast<TCustomGrid*>(AControl) ||
      dynamic_cast<IDA_GridWinControl*>(AControl))
    return;
  throw EDA_Error(SDAGridControlRefused);
}

void TDA_CustomGrid::SetTabStopAutomation(bool Value) {
  DA_SwitchTabStopAutomation(this, FTabStopAutomation, Value, [this] { UpdateTabStop(); });
}

void TDA_CustomGrid::UpdateTabStop() {
  if (FTabStopAutomation && FDA_DataLink->State() >= dssSearch)
    SetTabStop(!FDA_DataLink->ReadOnly());
}

// ---------------------------------------------------------------------------------------------
// Window creation and dropped files

// A combo's list needs no step of its own here: the combo shows it in its own pop-up window,
// which never takes the keyboard focus (the focus stays with the combo), and the combo follows
// every data change of the list's link already (PopupDataChange).
void TDA_CustomGrid::CreateWnd() {
  {
    TRestore<bool> Creating(FCreatingWnd, true);
    TCustomGrid::CreateWnd();
  }
  if (FAllowDropFiles) DragAcceptFiles(Handle(), true);
  UpdateRowCount();
  UpdateScrollBar();
}

void TDA_CustomGrid::SetAllowDropFiles(bool Value) {
  if (Value == FAllowDropFiles) return;
  FAllowDropFiles = Value;
  if (HandleAllocated()) DragAcceptFiles(Handle(), Value);
}

void TDA_CustomGrid::DoDropFiles(TDA_StringList* AFilenames) {
  if (FOnDropFiles) FOnDropFiles(this, AFilenames);
}

// Every dropped name is taken whole, however long: a name cut to a fixed buffer would name
// another file or none.
void TDA_CustomGrid::WMDropFiles(TMessage& Message) {
  const auto Drop = static_cast<HDROP>(Message.WParam);
  auto Finish = OnScopeExit([Drop] { DragFinish(Drop); });
  auto Names = std::make_unique<TDA_StringList>();
  const UINT Count = DragQueryFileCount(Drop);
  for (UINT i = 0; i < Count; ++i) Names->Add(DragQueryFileName(Drop, i));
  DoDropFiles(Names.get());
  Message.Result = 0;
}
