/*
 * Implements the classic push button and the label. The button keeps FActive, whether Enter
 * presses it, in step with its Default flag and the focus: a focus-change message makes a focused
 * button the active one and hands the role back to default buttons when the focus is elsewhere.
 * Mouse and Space presses go through the embedded press tracker, while the button itself calls its
 * base handler and Click in a fixed order for each message. The label sends both measuring and
 * painting through DoDrawText, so AutoSize and the vertical layout use the same text metrics that
 * are drawn.
 */
#include "StdCtrls.h"

#include "ControlHost.h"
#include "Frames.h"

// ---------------------------------------------------------------------------------------------
// Button

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner), FCanvas(new TControlCanvas(this)) {
  // Assigns the whole style set, replacing any flags the base constructors set, where the other
  // controls add theirs with +=.
  FControlStyle = {csSetCaption, csDoubleClicks, csOpaque, csCaptureMouse};
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

TButton::~TButton() = default;

void TButton::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  IControlHost* F = Host();
  // Without a focused button the default one is the active one.
  if (!F || !dynamic_cast<TButton*>(F->FocusedControl())) FActive = Value;
  Invalidate();
}

void TButton::Click() {
  // The host's ModalResult is set before the base Click runs, so anything that Click runs already
  // sees the new value.
  if (IControlHost* F = Host()) F->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& M) { TButtonControl::Dispatch(M); }

void TButton::CMDialogKey(TWMKey& M) {
  // Alt comes from the message's key data, while Ctrl and Shift come from the keyboard state at
  // this moment; any of them sends the key on to the base.
  bool Plain = !KeyDataToShiftState(M.KeyData).Contains(ssAlt) &&
               !KeyboardStateToShiftState().Contains(ssCtrl) &&
               !KeyboardStateToShiftState().Contains(ssShift);
  // Enter acts only on the active button and Escape only on a cancel button; Result 1 marks the
  // key as used, which ends the parent's broadcast.
  if (((M.CharCode == VK_RETURN && FActive) || (M.CharCode == VK_ESCAPE && FCancel)) && Plain &&
      CanFocus()) {
    Click();
    M.Result = 1;
    return;
  }
  TButtonControl::CMDialogKey(M);
}

void TButton::CMDialogChar(TWMKey& M) {
  // A match with the caption's accelerator clicks the button and stops the broadcast; otherwise
  // the base handles the character.
  if (IsAccel(static_cast<Char>(M.CharCode), Caption()) && CanFocus()) {
    Click();
    M.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(M);
}

void TButton::CMFocusChanged(TCMFocusChanged& M) {
  TControl* Sender = M.Sender;
  // A focused button makes itself active and other buttons inactive; with the focus on a
  // non-button, or a null sender, each default button becomes active.
  bool Active = dynamic_cast<TButton*>(Sender) ? Sender == this : FDefault;
  if (Active != FActive) {
    FActive = Active;
    Invalidate();
  }
  TButtonControl::CMFocusChanged(M);
}

void TButton::WMGetDlgCode(TWMGetDlgCode& M) {
  // CNKeyDown tests these bits against its mask, so the active state also decides whether Enter
  // belongs to this button.
  M.Result = DLGC_BUTTON | (FActive ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void TButton::WMLButtonDown(TWMMouse& M) {
  if (!FPress.MouseDown()) return;  // an exit handler kept the focus elsewhere
  TButtonControl::WMLButtonDown(M);
}

// A double click counts as another press, so fast clicking still clicks each time.
void TButton::WMLButtonDblClk(TWMMouse& M) { WMLButtonDown(M); }

void TButton::WMMouseMove(TWMMouse& M) {
  FPress.MouseMove(M);
  TButtonControl::WMMouseMove(M);
}

void TButton::WMLButtonUp(TWMMouse& M) {
  const bool WasPressed = FPress.MouseUp();
  // The base handler runs before Click, and Click comes only when the release point itself lies
  // inside the client area.
  TButtonControl::WMLButtonUp(M);
  if (WasPressed && FPress.Inside(M)) Click();
}

void TButton::WMCancelMode(TWMCancelMode& M) {
  FPress.Cancel();
  TButtonControl::WMCancelMode(M);
}

void TButton::WMKillFocus(TWMKillFocus& M) {
  // The press ends without a redraw; the base WMKillFocus invalidates the control anyway.
  FPress.FocusLost();
  TButtonControl::WMKillFocus(M);
}

void TButton::KeyDown(Word& Key, TShiftState Shift) {
  TButtonControl::KeyDown(Key, Shift);
  // The base handler, and so OnKeyDown, sees the key first; a handler that zeroes Key keeps Space
  // from pressing the button.
  FPress.KeyDown(Key);
}

void TButton::KeyUp(Word& Key, TShiftState Shift) {
  TButtonControl::KeyUp(Key, Shift);
  // Only a Space that went down on this button clicks it; one released here after going down
  // elsewhere does nothing.
  if (FPress.KeyUp(Key)) Click();
}

void TButton::PaintWindow() {
  TCanvas* C = FCanvas.get();
  TPaintBracket Bracket(C);
  C->SetFont(Font());
  DrawButtonFace(C, ClientRect(), FActive, Pressed());
  TRect TextR = ClientRect();
  // The caption moves one pixel right and down while the button shows pressed.
  if (Pressed()) OffsetRect(TextR, 1, 1);
  DrawButtonCaption(C, Caption(), TextR, Enabled());
  if (Focused()) {
    TRect FR = ClientRect();
    // The focus rectangle sits four pixels inside each edge.
    InflateRect(FR, -4, -4);
    C->DrawFocusRect(FR);
  }
  C->Brush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------------------------------------
// Label

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Transparent is just the absence of csOpaque, so the style set is the only store of that
  // property.
  FControlStyle += csOpaque;
  FControlStyle += csReplicatable;
  SetBounds(0, 0, 65, 17);
}

void TCustomLabel::Dispatch(TMessage& M) {
  // A graphic control gets CM_DIALOGCHAR here, because its base dispatch has no case for it;
  // everything else goes to the base.
  if (M.Msg == CM_DIALOGCHAR)
    DispatchRecord<TWMKey>(M, [this](TWMKey& R) { CMDialogChar(R); });
  else
    TGraphicControl::Dispatch(M);
}

void TCustomLabel::CMDialogChar(TWMKey& M) {
  // Needs a focus control, an enabled label, accelerator display on, a matching letter and a
  // focusable target; otherwise Result stays as it came and the broadcast goes on.
  if (FFocusControl && Enabled() && FShowAccelChar &&
      IsAccel(static_cast<Char>(M.CharCode), Caption()) && FFocusControl->CanFocus()) {
    FFocusControl->SetFocus();
    M.Result = 1;
  }
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (Value == FFocusControl) return;
  // Only the current control keeps a free notification to this label.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  // The label forgets the control when it is freed first.
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Clears the pointer when that control is freed, so FocusControl never returns a freed control.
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
  // AdjustBounds repaints only through a bounds change, and with AutoSize off it changes nothing,
  // hence the Invalidate.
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
  // Compares with the value derived from csOpaque, so setting the current value does nothing.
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
  // Measures after the base handler, so the size fits the new caption.
  AdjustBounds();
}

void TCustomLabel::CMFontChanged(TCMFontChanged& M) {
  TGraphicControl::CMFontChanged(M);
  AdjustBounds();
}

void TCustomLabel::DoDrawText(TRect& R, UINT Flags) {
  String Text = GetLabelText();
  // An empty caption, or a lone "&" that shows no character, is measured as one space, so an
  // AutoSize label keeps a line's height instead of collapsing.
  if ((Flags & DT_CALCRECT) && (Text.empty() || (FShowAccelChar && Text == u"&"))) Text += u' ';
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  if (UseRightToLeftReading()) Flags |= DT_RTLREADING;
  TCanvas* C = Canvas();
  C->SetFont(Font());
  // Measuring always uses DrawText, so disabled and enabled labels get the same size.
  if (!Enabled() && !(Flags & DT_CALCRECT)) {
    DrawDisabledText(C, Text, R, Flags);
  } else {
    DrawText(C, Text, -1, R, Flags);
  }
}

void TCustomLabel::AdjustBounds() {
  // With AutoSize off or while the component is loading, nothing is resized.
  if (!FAutoSize || ComponentState().Contains(csLoading)) return;
  TRect R = ClientRect();
  // R starts at the current client rectangle, so with word wrap its width is the wrapping width
  // and DT_CALCRECT returns the text's extent.
  DoDrawText(R, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  Integer X = Left();
  // Example: a right-justified label at Left 100 and Width 80 whose new text is 50 wide gets X =
  // 100 + 80 - 50 = 130, keeping its right edge at 180.
  if (FAlignment == taRightJustify) X += Width() - R.Right;
  // R starts at the origin of the client rectangle, so its Right and Bottom are the measured width
  // and height.
  SetBounds(X, Top(), R.Right, R.Bottom);
}

void TCustomLabel::Paint() {
  // FAlignment indexes this table, so the entries follow the order of the TAlignment values.
  static const UINT Alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  TCanvas* C = Canvas();
  if (!Transparent()) {
    C->Brush()->SetColor(Color());
    C->Brush()->SetStyle(bsSolid);
    C->FillRect(ClientRect());
  }
  // A clear brush draws the text over the fill, or over the parent when transparent.
  C->Brush()->SetStyle(bsClear);
  TRect R = ClientRect();
  UINT Flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | Alignments[FAlignment];
  if (FLayout != tlTop) {
    TRect Calc = R;
    DoDrawText(Calc, Flags | DT_CALCRECT);
    // Example: client height 40 and text height 16 shift the text down by 24 for tlBottom and by
    // 12 for tlCenter.
    Integer Offset = R.Height() - Calc.Height();
    if (FLayout == tlCenter) Offset /= 2;
    OffsetRect(R, 0, Offset);
  }
  DoDrawText(R, Flags);
}
