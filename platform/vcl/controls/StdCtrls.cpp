#include "StdCtrls.h"

#include "Forms.h"

namespace {
// Disabled text in the classic style: engraved, a highlight copy one pixel down and right
// under the shadow-coloured text.
void DrawDisabledText(TCanvas* C, const String& Text, TRect& R, UINT Flags) {
  TRect Shifted = R;
  OffsetRect(Shifted, 1, 1);
  C->Font()->SetColor(clBtnHighlight);
  DrawText(C, Text, -1, Shifted, Flags);
  C->Font()->SetColor(clBtnShadow);
  DrawText(C, Text, -1, R, Flags);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Button

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner), FCanvas(new TControlCanvas(this)) {
  FControlStyle = {csSetCaption, csDoubleClicks, csOpaque, csCaptureMouse};
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

TButton::~TButton() = default;

void TButton::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  TCustomForm* F = GetParentForm(this);
  // Without a focused button the default one is the active one.
  if (!F || !dynamic_cast<TButton*>(F->FocusedControl())) FActive = Value;
  Invalidate();
}

void TButton::Click() {
  if (TCustomForm* F = GetParentForm(this)) F->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& M) { TButtonControl::Dispatch(M); }

void TButton::SetPressed(bool Value) {
  if (Value == FPressed) return;
  FPressed = Value;
  Repaint();
}

void TButton::CMDialogKey(TWMKey& M) {
  bool Plain = !KeyDataToShiftState(M.KeyData).Contains(ssAlt) &&
               !KeyboardStateToShiftState().Contains(ssCtrl) &&
               !KeyboardStateToShiftState().Contains(ssShift);
  if (((M.CharCode == VK_RETURN && FActive) || (M.CharCode == VK_ESCAPE && FCancel)) && Plain &&
      CanFocus()) {
    Click();
    M.Result = 1;
    return;
  }
  TButtonControl::CMDialogKey(M);
}

void TButton::CMDialogChar(TWMKey& M) {
  if (IsAccel(static_cast<Char>(M.CharCode), Caption()) && CanFocus()) {
    Click();
    M.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(M);
}

void TButton::CMFocusChanged(TCMFocusChanged& M) {
  TControl* Sender = M.Sender;
  bool Active = dynamic_cast<TButton*>(Sender) ? Sender == this : FDefault;
  if (Active != FActive) {
    FActive = Active;
    Invalidate();
  }
  TButtonControl::CMFocusChanged(M);
}

void TButton::WMGetDlgCode(TWMGetDlgCode& M) {
  M.Result = DLGC_BUTTON | (FActive ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void TButton::WMLButtonDown(TWMMouse& M) {
  if (CanFocus() && !Focused()) SetFocus();
  if (!Focused()) return;  // an exit handler kept the focus elsewhere
  FMouseDown = true;
  SetPressed(true);
  TButtonControl::WMLButtonDown(M);
}

void TButton::WMLButtonDblClk(TWMMouse& M) { WMLButtonDown(M); }

void TButton::WMMouseMove(TWMMouse& M) {
  if (FMouseDown) SetPressed(ClientRect().Contains({M.XPos, M.YPos}));
  TButtonControl::WMMouseMove(M);
}

void TButton::WMLButtonUp(TWMMouse& M) {
  bool WasPressed = FMouseDown && FPressed;
  FMouseDown = false;
  SetPressed(false);
  TButtonControl::WMLButtonUp(M);
  if (WasPressed && ClientRect().Contains({M.XPos, M.YPos})) Click();
}

void TButton::WMCancelMode(TWMCancelMode& M) {
  FMouseDown = false;
  FSpaceDown = false;
  SetPressed(false);
  TButtonControl::WMCancelMode(M);
}

void TButton::WMKillFocus(TWMKillFocus& M) {
  FSpaceDown = false;
  FPressed = false;
  TButtonControl::WMKillFocus(M);
}

void TButton::KeyDown(Word& Key, TShiftState Shift) {
  TButtonControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    FSpaceDown = true;
    SetPressed(true);
  }
}

void TButton::KeyUp(Word& Key, TShiftState Shift) {
  TButtonControl::KeyUp(Key, Shift);
  if (Key == VK_SPACE && FSpaceDown) {
    FSpaceDown = false;
    SetPressed(false);
    Click();
  }
}

void TButton::PaintWindow() {
  TCanvas* C = FCanvas.get();
  TPaintBracket Bracket(C);
  TRect R = ClientRect();
  C->SetFont(Font());
  C->Brush()->SetStyle(bsSolid);
  if (FActive || FPressed) {
    C->Brush()->SetColor(clWindowFrame);
    C->FrameRect(R);
    InflateRect(R, -1, -1);
  }
  if (FPressed) {
    C->Brush()->SetColor(clBtnShadow);
    C->FrameRect(R);
    InflateRect(R, -1, -1);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(R);
  } else {
    auto Edge = [&](const TRect& E, TColor TopLeft, TColor BottomRight) {
      C->Brush()->SetColor(TopLeft);
      C->FillRect({E.Left, E.Top, E.Right - 1, E.Top + 1});
      C->FillRect({E.Left, E.Top, E.Left + 1, E.Bottom - 1});
      C->Brush()->SetColor(BottomRight);
      C->FillRect({E.Left, E.Bottom - 1, E.Right, E.Bottom});
      C->FillRect({E.Right - 1, E.Top, E.Right, E.Bottom});
    };
    Edge(R, clBtnHighlight, cl3DDkShadow);
    InflateRect(R, -1, -1);
    Edge(R, cl3DLight, clBtnShadow);
    InflateRect(R, -1, -1);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(R);
  }
  TRect TextR = ClientRect();
  if (FPressed) OffsetRect(TextR, 1, 1);
  C->Brush()->SetStyle(bsClear);
  UINT Flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  if (Enabled()) {
    C->Font()->SetColor(clBtnText);
    DrawText(C, Caption(), -1, TextR, Flags);
  } else {
    DrawDisabledText(C, Caption(), TextR, Flags);
  }
  if (Focused()) {
    TRect FR = ClientRect();
    InflateRect(FR, -4, -4);
    C->DrawFocusRect(FR);
  }
  C->Brush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------------------------------------
// Label

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle += csOpaque;
  FControlStyle += csReplicatable;
  SetBounds(0, 0, 65, 17);
}

void TCustomLabel::Dispatch(TMessage& M) {
  if (M.Msg == CM_DIALOGCHAR)
    DispatchRecord<TWMKey>(M, [this](TWMKey& R) { CMDialogChar(R); });
  else
    TGraphicControl::Dispatch(M);
}

void TCustomLabel::CMDialogChar(TWMKey& M) {
  if (FFocusControl && Enabled() && FShowAccelChar &&
      IsAccel(static_cast<Char>(M.CharCode), Caption()) && FFocusControl->CanFocus()) {
    FFocusControl->SetFocus();
    M.Result = 1;
  }
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (Value == FFocusControl) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  // The label forgets the control when it is freed first.
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (Value == Transparent()) return;
  if (Value)
    FControlStyle -= csOpaque;
  else
    FControlStyle += csOpaque;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  Invalidate();
}

void TCustomLabel::CMTextChanged(TCMTextChanged& M) {
  TGraphicControl::CMTextChanged(M);
  AdjustBounds();
}

void TCustomLabel::CMFontChanged(TCMFontChanged& M) {
  TGraphicControl::CMFontChanged(M);
  AdjustBounds();
}

void TCustomLabel::DoDrawText(TRect& R, UINT Flags) {
  String Text = GetLabelText();
  if ((Flags & DT_CALCRECT) && (Text.empty() || (FShowAccelChar && Text == u"&"))) Text += u' ';
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  if (UseRightToLeftReading()) Flags |= DT_RTLREADING;
  TCanvas* C = Canvas();
  C->SetFont(Font());
  if (!Enabled() && !(Flags & DT_CALCRECT)) {
    DrawDisabledText(C, Text, R, Flags);
  } else {
    DrawText(C, Text, -1, R, Flags);
  }
}

void TCustomLabel::AdjustBounds() {
  if (!FAutoSize || ComponentState().Contains(csLoading)) return;
  TRect R = ClientRect();
  DoDrawText(R, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  Integer X = Left();
  if (FAlignment == taRightJustify) X += Width() - R.Right;
  SetBounds(X, Top(), R.Right, R.Bottom);
}

void TCustomLabel::Paint() {
  static const UINT Alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  TCanvas* C = Canvas();
  if (!Transparent()) {
    C->Brush()->SetColor(Color());
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(ClientRect());
  }
  C->Brush()->SetStyle(bsClear);
  TRect R = ClientRect();
  UINT Flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | Alignments[FAlignment];
  if (FLayout != tlTop) {
    TRect Calc = R;
    DoDrawText(Calc, Flags | DT_CALCRECT);
    Integer Offset = R.Height() - Calc.Height();
    if (FLayout == tlCenter) Offset /= 2;
    OffsetRect(R, 0, Offset);
  }
  DoDrawText(R, Flags);
}
