/*
 * A masked edit that the grid lays over its current cell. UpdateContents loads the mask, text and
 * limit for the grid's Col and Row with FLoading set, so that load is not echoed back, and each
 * later Change writes the text through the grid's SetEditText. Move places and shows the editor,
 * and HideEditWindow hides it and returns the focus to the grid. KeyDown and KeyPress hand
 * cell-moving keys and characters to the grid first and drop what the grid refuses. Without a
 * grid, the key and wheel handlers fall back to the plain masked edit.
 */
#include "InplaceEdit.h"

#include "Forms.h"
#include "Guards.h"

// The editor starts hidden, borderless and outside the tab order; only Move shows it.
TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  SetAutoSize(false);
  SetBorderStyle(bsNone);
  SetCtl3D(false);
  SetTabStop(false);
  SetVisible(false);
}

void TInplaceEdit::Move(const TRect& Loc) {
  SetBounds(Loc.Left, Loc.Top, Loc.Width(), Loc.Height());
  SetVisible(true);
  BoundsChanged();
  Invalidate();
  // The focus moves only when the grid holds it, so placing the editor while another control is
  // focused leaves that focus alone.
  if (FGrid && FGrid->Focused() && CanFocus()) SetFocus();
}

void TInplaceEdit::HideEditWindow() {
  if (!Visible()) return;
  // The focus goes back to the grid before the window is hidden, so it never stays on a hidden
  // editor.
  if (Focused() && FGrid && FGrid->CanFocus()) FGrid->SetFocus();
  Invalidate();
  SetVisible(false);
}

void TInplaceEdit::Deselect() {
  // By default the caret goes to the end of the text.
  Integer Pos = static_cast<Integer>(EditText().size());
  // An empty masked cell: the caret where typing starts, on the first input position.
  if (IsMasked() && MaskInfo().RemoveFormat(EditText()).find_first_not_of(u' ') == String::npos)
    Pos = MaskInfo().NextInput(0);
  SetSelStart(Pos);
  SetSelLength(0);
}

void TInplaceEdit::UpdateContents() {
  if (!FGrid) return;
  // TRestore sets FLoading for this scope and puts the old value back at its end, so the SetText
  // below does not reach Change's write-back to the grid.
  TRestore<bool> Loading(FLoading, true);
  Integer C = FGrid->Col(), R = FGrid->Row();
  // The mask is set before the text, so the text is taken under this cell's mask.
  SetEditMask(FGrid->GetEditMask(C, R));
  FLoadedText = FGrid->GetEditText(C, R);
  SetText(FLoadedText);
  FEditLimit = FGrid->GetEditLimit();
  SetMaxLength(FEditLimit);
  // The loaded text counts as unmodified, so Reset and the validation in KeyDown react only to
  // typing.
  SetModified(false);
}

void TInplaceEdit::BoundsChanged() { Invalidate(); }

void TInplaceEdit::Reset() {
  if (!Modified()) return;
  SetText(FLoadedText);
  SetModified(false);
}

void TInplaceEdit::Change() {
  TCustomMaskEdit::Change();
  // Each edit goes straight back to the grid's current cell, except while UpdateContents is
  // loading.
  if (FGrid && !FLoading) FGrid->SetEditText(FGrid->Col(), FGrid->Row(), Text());
}

// Without a grid, every change is allowed.
bool TInplaceEdit::EditCanModify() { return !FGrid || FGrid->CanEditModify(); }

void TInplaceEdit::WMGetDlgCode(TWMGetDlgCode& M) {
  TCustomMaskEdit::WMGetDlgCode(M);
  // Arrows and characters stay with the editor instead of the dialog's navigation, and Tab does
  // too when the grid has goTabs.
  M.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (FGrid && FGrid->Options().Contains(goTabs)) M.Result |= DLGC_WANTTAB;
}

bool TInplaceEdit::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  // The wheel moves the grid, not the text.
  return FGrid ? FGrid->DoMouseWheel(Shift, WheelDelta, MousePos)
               : TCustomMaskEdit::DoMouseWheel(Shift, WheelDelta, MousePos);
}

void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (!FGrid) return TCustomMaskEdit::KeyDown(Key, Shift);
  auto SendToParent = [&] {
    // The key leaves the cell (Esc first takes the typing back): a modified text that the
    // mask refuses raises here, before the grid moves, so the editor stays on its cell.
    if (Key != VK_ESCAPE) ValidateEdit();
    FGrid->KeyDown(Key, Shift);
    Key = 0;
  };
  bool Forward = FGrid->Options().Contains(goAlwaysShowEditor);
  bool Ctrl = Shift.Contains(ssCtrl);
  Integer Len = static_cast<Integer>(EditText().size());
  Integer Start = SelStart(), Stop = SelStart() + SelLength();
  // LeftSide means the caret is at the start or the whole text is selected. For example, with Len
  // 5, SelStart 0 and SelLength 5, Start is 0 and Stop is 5, so LeftSide and RightSide are both
  // true. With SelStart 2 and SelLength 0, neither is true. An empty text makes both true.
  bool LeftSide = Start == 0 && (Stop == 0 || Stop == Len);
  bool RightSide = Stop == Len && (Start == 0 || Start == Stop);
  switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE: SendToParent(); break;
    case VK_INSERT:
      // Plain Insert goes to the grid, and Shift+Insert is dropped when the grid forbids changes.
      if (Shift.Empty())
        SendToParent();
      else if (Shift == TShiftState{ssShift} && !FGrid->CanEditModify())
        Key = 0;
      break;
    // Ctrl+Left and Ctrl+Right page the grid; with the editor always shown the plain keys at
    // the text's edges and Ctrl+Home/Ctrl+End go there too.
    case VK_LEFT:
    case VK_HOME:
      if ((Forward && (Ctrl || LeftSide)) || (Ctrl && Key == VK_LEFT)) SendToParent();
      break;
    case VK_RIGHT:
    case VK_END:
      if ((Forward && (Ctrl || RightSide)) || (Ctrl && Key == VK_RIGHT)) SendToParent();
      break;
    case VK_F2:
      // The base KeyDown runs first so the key events see F2 and may clear it. The selection is
      // dropped only when Key is still F2, and the return skips the final base call so those
      // events do not run twice.
      TCustomMaskEdit::KeyDown(Key, Shift);  // the events first
      if (Key == VK_F2) {
        Deselect();
        Key = 0;
      }
      return;
    case VK_TAB:
      // Alt+Tab stays with the edit; Tab with any other shift state goes to the grid.
      if (!Shift.Contains(ssAlt)) SendToParent();
      break;
    case VK_DELETE:
      // Ctrl+Delete goes to the grid, and plain Delete is dropped when the grid forbids changes.
      if (Ctrl)
        SendToParent();
      else if (!FGrid->CanEditModify())
        Key = 0;
      break;
  }
  // Any key not cleared to 0 above gets the masked edit's own handling.
  if (Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
}

void TInplaceEdit::KeyPress(Char& Key) {
  if (FGrid) {
    // The grid sees every character first and may change it or clear it.
    FGrid->KeyPress(Key);
    // Printable characters the grid rejects for this cell are dropped.
    if (Key >= u' ' && !FGrid->CanEditAcceptKey(Key)) Key = 0;
    switch (Key) {
      case u'\t':
      // Tab and Esc (27) never reach the edit as characters.
      case 27: Key = 0; break;
      case u'\r':
        // Enter selects the whole text when nothing is selected, and never reaches the edit.
        if (SelLength() == 0) SelectAll();
        Key = 0;
        break;
      // Backspace (8), paste and cut change the text, so they need the grid's permission.
      case 8:
      case 22:  // Ctrl+V
      case 24:  // Ctrl+X
        if (!FGrid->CanEditModify()) Key = 0;
        break;
      default:
        // Control characters below space pass through, so for example Ctrl+C (3) still copies.
        if (Key >= u' ' && !FGrid->CanEditModify()) Key = 0;
        break;
    }
  }
  if (Key != 0) TCustomMaskEdit::KeyPress(Key);
}
