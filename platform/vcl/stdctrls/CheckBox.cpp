/*
 * Implements the check box. The press tracker FPress follows the keyboard and left mouse button,
 * repaints through its callback, and reports when a press ends over the control; Toggle then
 * changes State. PaintWindow draws the box and the caption, both centred vertically, on the
 * control's own canvas.
 */
#include "CheckBox.h"

#include "Frames.h"

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(new TControlCanvas(this)) {
  FControlStyle = {csSetCaption, csDoubleClicks, csCaptureMouse};
  // Default size of 97 x 17; the tab stop lets Space reach it through KeyUp.
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
}

TCustomCheckBox::~TCustomCheckBox() = default;

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (Value == FState) return;
  FState = Value;
  Invalidate();
  // Click comes after the repaint request, on every real change, including one made by code.
  Click();
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomCheckBox::Toggle() {
  switch (FState) {
    // Unchecked goes to grayed only with AllowGrayed; grayed always goes on to checked.
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::Dispatch(TMessage& M) { TWinControl::Dispatch(M); }

void TCustomCheckBox::WMGetDlgCode(TWMGetDlgCode& M) { M.Result = DLGC_BUTTON; }

void TCustomCheckBox::CMDialogChar(TCMDialogChar& M) {
  // The accelerator toggles only once the focus has really arrived, since an exit handler
  // elsewhere may keep it.
  if (IsAccel(static_cast<Char>(M.CharCode), Caption()) && CanFocus()) {
    SetFocus();
    if (Focused()) Toggle();
    M.Result = 1;
    return;
  }
  TWinControl::CMDialogChar(M);
}

void TCustomCheckBox::KeyDown(Word& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  FPress.KeyDown(Key);
}

void TCustomCheckBox::KeyUp(Word& Key, TShiftState Shift) {
  TWinControl::KeyUp(Key, Shift);
  // Toggles only when the tracker reports a completed key press.
  if (FPress.KeyUp(Key)) Toggle();
}

void TCustomCheckBox::WMLButtonDown(TWMMouse& M) {
  // When the tracker refuses the press, the base handler never sees the button down.
  if (!FPress.MouseDown()) return;
  TWinControl::WMLButtonDown(M);
}

// A double click counts as one more press, so fast clicking toggles on each click.
void TCustomCheckBox::WMLButtonDblClk(TWMMouse& M) { WMLButtonDown(M); }

void TCustomCheckBox::WMMouseMove(TWMMouse& M) {
  FPress.MouseMove(M);
  TWinControl::WMMouseMove(M);
}

void TCustomCheckBox::WMLButtonUp(TWMMouse& M) {
  // The press state is read before the base handler runs, and the toggle happens only when the
  // release is also inside the control.
  const bool WasPressed = FPress.MouseUp();
  TWinControl::WMLButtonUp(M);
  if (WasPressed && FPress.Inside(M)) Toggle();
}

void TCustomCheckBox::WMCancelMode(TWMCancelMode& M) {
  FPress.Cancel();
  TWinControl::WMCancelMode(M);
}

void TCustomCheckBox::WMKillFocus(TWMKillFocus& M) {
  FPress.FocusLost();
  TWinControl::WMKillFocus(M);
}

void TCustomCheckBox::PaintWindow() {
  TCanvas* C = FCanvas.get();
  TPaintBracket Bracket(C);
  TRect R = ClientRect();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color());
  C->FillRect(R);
  // The box, centred vertically, at the left (or right) edge.
  constexpr Integer Box = 13;
  Integer Y = (R.Height() - Box) / 2;
  // taLeftJustify means the text is aligned left, so the box goes to the right edge.
  bool Right = FAlignment == taLeftJustify;
  TRect BoxR = Right ? Bounds(R.Right - Box, Y, Box, Box) : Bounds(0, Y, Box, Box);
  UINT State = FState == cbGrayed    ? DFCS_BUTTON3STATE | DFCS_CHECKED
               : FState == cbChecked ? DFCS_BUTTONCHECK | DFCS_CHECKED
                                     : DFCS_BUTTONCHECK;
  // The box draws pushed while a press is in progress.
  if (FPress.Pressed()) State |= DFCS_PUSHED;
  if (!Enabled()) State |= DFCS_INACTIVE;
  DrawFrameControl(C, BoxR, DFC_BUTTON, State);
  // The caption: after the box and a gap of four pixels.
  C->SetFont(Font());
  TRect TextR =
      Right ? TRect{0, 0, R.Right - Box - 4, R.Bottom} : TRect{Box + 4, 0, R.Right, R.Bottom};
  TRect Calc = TextR;
  DrawText(C, Caption(), -1, Calc, DT_CALCRECT | DT_SINGLELINE);
  Integer H = Calc.Height();
  TextR.Top = (R.Height() - H) / 2;
  TextR.Bottom = TextR.Top + H;
  // With the box on the right, the text rectangle shrinks to the text's width and ends at the gap,
  // but never starts left of 0.
  if (Right) TextR.Left = std::max<Integer>(0, TextR.Right - Calc.Width());
  C->Brush()->SetStyle(bsClear);
  UINT Flags = DT_SINGLELINE | DT_VCENTER | (Right ? DT_RIGHT : DT_LEFT);
  if (Enabled()) {
    C->Font()->SetColor(Font()->Color());
    DrawText(C, Caption(), -1, TextR, Flags);
  } else {
    DrawDisabledText(C, Caption(), TextR, Flags);
  }
  if (Focused()) {
    // The focus frame around the text, a pixel outside it.
    TRect FR{TextR.Left - 1, TextR.Top - 1, std::min(TextR.Left + Calc.Width() + 1, R.Right),
             std::min(TextR.Bottom + 1, R.Bottom)};
    C->Brush()->SetStyle(bsSolid);
    C->DrawFocusRect(FR);
  }
  C->Brush()->SetStyle(bsSolid);
}
