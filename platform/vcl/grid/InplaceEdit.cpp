#include "InplaceEdit.h"

#include "Forms.h"

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle += csOpaque;
  SetParentColor(false);
  SetColor(clWindow);
  SetTabStop(false);
  SetVisible(false);
}

void TInplaceEdit::Move(const TRect& Loc) {
  SetBounds(Loc.Left, Loc.Top, Loc.Width(), Loc.Height());
  SetVisible(true);
  BoundsChanged();
  Invalidate();
  if (FGrid && FGrid->Focused() && CanFocus()) SetFocus();
}

void TInplaceEdit::HideEditWindow() {
  if (!Visible()) return;
  if (Focused() && FGrid && FGrid->CanFocus()) FGrid->SetFocus();
  Invalidate();
  SetVisible(false);
}

void TInplaceEdit::Deselect() {
  FSelectedAll = false;
  FCaret = static_cast<Integer>(Text().size());
  Invalidate();
}

void TInplaceEdit::UpdateContents() {
  if (!FGrid) return;
  Integer C = FGrid->Col(), R = FGrid->Row();
  FEditMask = FGrid->GetEditMask(C, R);
  FLoadedText = FGrid->GetEditText(C, R);
  TControl::SetText(FLoadedText);
  FMaxLength = FGrid->GetEditLimit();
  FCaret = static_cast<Integer>(Text().size());
  FModified = false;
  Invalidate();
}

void TInplaceEdit::BoundsChanged() {}

void TInplaceEdit::Reset() {
  if (!FModified) return;
  SetText(FLoadedText);
  FModified = false;
}

void TInplaceEdit::SetText(const String& Value) {
  if (Value == Text()) return;
  TControl::SetText(Value);
  FCaret = static_cast<Integer>(Value.size());
  Change();
}

void TInplaceEdit::Change() {
  FModified = true;
  Invalidate();
  if (FGrid) FGrid->SetEditText(FGrid->Col(), FGrid->Row(), Text());
}

void TInplaceEdit::WMGetDlgCode(TMessage& M) {
  M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (FGrid && FGrid->Options().Contains(goTabs)) M.Result |= DLGC_WANTTAB;
}

void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (!FGrid) return TCustomControl::KeyDown(Key, Shift);
  auto SendToParent = [&] {
    FGrid->KeyDown(Key, Shift);
    Key = 0;
  };
  bool Forward = FGrid->Options().Contains(goAlwaysShowEditor);
  bool Ctrl = Shift.Contains(ssCtrl);
  Integer Len = static_cast<Integer>(Text().size());
  bool LeftSide = FSelectedAll || FCaret == 0;
  bool RightSide = FSelectedAll || FCaret == Len;
  switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE: SendToParent(); break;
    case VK_LEFT:
    case VK_HOME:
      if (Forward && (Ctrl || LeftSide)) SendToParent();
      break;
    case VK_RIGHT:
    case VK_END:
      if (Forward && (Ctrl || RightSide)) SendToParent();
      break;
    case VK_TAB:
      if (!Shift.Contains(ssAlt)) SendToParent();
      break;
    case VK_F2:
      Deselect();
      Key = 0;
      break;
    case VK_DELETE:
      if (Ctrl)
        SendToParent();
      else if (!FGrid->CanEditModify())
        Key = 0;
      break;
  }
  if (Key == 0) return;
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  // The editing keys of this plain editor.
  switch (Key) {
    case VK_LEFT: FCaret = std::max<Integer>(FCaret - 1, 0); break;
    case VK_RIGHT: FCaret = std::min<Integer>(FCaret + 1, Len); break;
    case VK_HOME: FCaret = 0; break;
    case VK_END: FCaret = Len; break;
    case VK_DELETE:
      if (FSelectedAll) {
        FSelectedAll = false;
        SetText(String());
      } else if (FCaret < Len) {
        String T = Text();
        T.erase(static_cast<std::size_t>(FCaret), 1);
        Integer Keep = FCaret;
        SetText(T);
        FCaret = Keep;
      }
      break;
    default: return;
  }
  FSelectedAll = false;
  Invalidate();
}

void TInplaceEdit::KeyPress(Char& Key) {
  if (FGrid) {
    FGrid->KeyPress(Key);
    if (Key >= u' ' && !FGrid->CanEditAcceptKey(Key)) Key = 0;
    switch (Key) {
      case u'\t':
      case 27: Key = 0; break;
      case u'\r':
        FSelectedAll = true;
        Invalidate();
        Key = 0;
        break;
      default:
        if ((Key == u'\b' || Key >= u' ') && !FGrid->CanEditModify()) Key = 0;
        break;
    }
  }
  if (Key == 0) return;
  TCustomControl::KeyPress(Key);
  if (Key == 0) return;
  String T = FSelectedAll ? String() : Text();
  Integer Pos = FSelectedAll ? 0 : FCaret;
  FSelectedAll = false;
  if (Key == u'\b') {
    if (Pos == 0) {
      if (T != Text()) SetText(T);
      return;
    }
    T.erase(static_cast<std::size_t>(Pos - 1), 1);
    --Pos;
  } else if (Key >= u' ') {
    if (FMaxLength > 0 && static_cast<Integer>(T.size()) >= FMaxLength) return;
    T.insert(static_cast<std::size_t>(Pos), 1, Key);
    ++Pos;
  } else {
    return;
  }
  SetText(T);
  FCaret = Pos;
}

void TInplaceEdit::Paint() {
  TCanvas* C = Canvas();
  C->Brush()->SetColor(FSelectedAll && Focused() ? clHighlight : Color());
  C->Brush()->SetStyle(bsSolid);
  C->FillRect(ClientRect());
  C->Font()->Assign(Font());
  if (FSelectedAll && Focused()) C->Font()->SetColor(clHighlightText);
  C->Brush()->SetStyle(bsClear);
  TRect R = ClientRect();
  R.Left += 2;
  DrawText(C, Text(), -1, R, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
