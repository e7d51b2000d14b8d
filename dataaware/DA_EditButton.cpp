#include "DA_EditButton.h"

#include <algorithm>

#include "Forms.h"
#include "Frames.h"
#include "Guards.h"
#include "StyleServices.h"
#include "SysUtils.h"

namespace {
// The classic frame of the button, indexed by the pressed state: raised, sunken while pressed.
constexpr TColor arOuterColor[2] = {clWhite, clBlack};
constexpr TColor arInnerColor[2] = {static_cast<TColor>(0x00E6E6E6), static_cast<TColor>(0x00808080)};

// The themed parts the button draws: a push button and a combo box's drop-down button, each in
// the states normal, hot and pressed.
constexpr Integer BP_PUSHBUTTON = 1, CP_DROPDOWNBUTTON = 1;
constexpr Integer StateNormal = 1, StateHot = 2, StatePressed = 3;

// The width of the button without pictures: the width of a vertical scroll bar and a pixel.
Integer PlainButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL) + 1; }
}  // namespace

TCustomDA_EditButton::TCustomDA_EditButton(TComponent* AOwner)
    : TCustomMaskEdit(AOwner), FButtonWidth(PlainButtonWidth()) {}

TCustomDA_EditButton::~TCustomDA_EditButton() {
  // The click handler belongs to the program, which may be going away with this control.
  FOnButtonClick = nullptr;
  if (FButtonImageList) FButtonImageList->RemoveFreeNotification(this);
}

void TCustomDA_EditButton::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomMaskEdit::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FButtonImageList) {
    FButtonImageList = nullptr;
    FButtonWidth = PlainButtonWidth();
    if (!ComponentState().Contains(csDestroying)) CheckDrawButton(true);
  }
}

// ---------------------------------------------------------------------------------------------
// Properties

void TCustomDA_EditButton::SetButtonStyle(TDA_EditButtonStyle Value) {
  if (Value == FButtonStyle) return;
  bool Recreate = Value == ebsNone || FButtonStyle == ebsNone;
  FButtonStyle = Value;
  if (Recreate && HandleAllocated()) RecreateWnd();
  CheckDrawButton(true);
}

void TCustomDA_EditButton::SetButtonImageList(TCustomImageList* Value) {
  if (FButtonImageList) FButtonImageList->RemoveFreeNotification(this);
  FButtonImageList = Value;
  if (FButtonImageList) FButtonImageList->FreeNotification(this);
  Integer Width = FButtonImageList ? FButtonImageList->Width() + 8 : PlainButtonWidth();
  if (Width != FButtonWidth) {
    FButtonWidth = Width;
    if (HandleAllocated()) RecreateWnd();
  }
  CheckDrawButton(true);
}

void TCustomDA_EditButton::SetButtonImageIndex(Integer Value) {
  if (Value == FButtonImageIndex) return;
  FButtonImageIndex = Value;
  CheckDrawButton(true);
}

void TCustomDA_EditButton::SetButtonImageIndexDisabled(Integer Value) {
  if (Value == FButtonImageIndexDisabled) return;
  FButtonImageIndexDisabled = Value;
  CheckDrawButton(true);
}

void TCustomDA_EditButton::SetButtonImageIndexPressed(Integer Value) {
  if (Value == FButtonImageIndexPressed) return;
  FButtonImageIndexPressed = Value;
  CheckDrawButton(true);
}

void TCustomDA_EditButton::SetAlwaysShowButton(bool Value) {
  if (Value == FAlwaysShowButton) return;
  FAlwaysShowButton = Value;
  CheckDrawButton(false);
}

void TCustomDA_EditButton::SetPasswordChar(Char Value) {
  Char Old = PasswordChar();
  if (Value == Old) return;
  TCustomMaskEdit::SetPasswordChar(Value);
  if ((Old == 0) != (Value == 0)) {
    if (HandleAllocated()) RecreateWnd();
    CheckDrawButton(true);
  }
}

// ---------------------------------------------------------------------------------------------
// Window and layout

void TCustomDA_EditButton::CreateParams(TCreateParams& Params) {
  // The layer's single-line edit takes a formatting rectangle as it is, so the multi-line style
  // the window system needs for a narrowed rectangle is not added here.
  TCustomMaskEdit::CreateParams(Params);
}

void TCustomDA_EditButton::CreateWnd() {
  TCustomMaskEdit::CreateWnd();
  if (FButtonStyle != ebsNone && PasswordChar() == 0) {
    BoundsChanged();
  } else {
    // A new window without a button has the edit's own rectangle again (the layer's edit keeps
    // a rectangle set before across a new window).
    TEMRect Default{.Msg = EM_SETRECTNP, .Rect = nullptr};
    Perform(Default);
  }
}

void TCustomDA_EditButton::BoundsChanged() {
  TRect R{0, 0, ClientWidth() - 2, ClientHeight() + 1};
  if (FDrawButton) R.Right -= FButtonWidth;
  TEMRect Set{.Msg = EM_SETRECTNP, .Rect = &R};
  Perform(Set);
  Invalidate();
}

void TCustomDA_EditButton::WMSize(TWMSize& Message) {
  TCustomMaskEdit::WMSize(Message);
  // A rectangle set by the edit itself is kept on a resize: it follows the new size here.
  if (FButtonStyle != ebsNone && PasswordChar() == 0 && HandleAllocated()) BoundsChanged();
}

void TCustomDA_EditButton::CheckDrawButton(bool ForceRepaint) {
  bool HasFocus = Focused() && !FLeaving;
  bool Show = (FButtonStyle != ebsNone || (FButtonImageList && FButtonImageIndex >= 0)) &&
              PasswordChar() == 0 &&
              (FAlwaysShowButton || HasFocus || ComponentState().Contains(csDesigning));
  if (!ForceRepaint && Show == FDrawButton) return;
  FDrawButton = Show;
  // A button that goes takes its hot look and the hand cursor with it: the pointer moves over
  // the text then, and no move over a hidden button would put the edit's cursor back.
  if (!Show && FHot) SetHot(false);
  if (FButtonStyle != ebsNone && PasswordChar() == 0 && HandleAllocated()) BoundsChanged();
}

void TCustomDA_EditButton::DoEnter() {
  CheckDrawButton(false);
  TCustomMaskEdit::DoEnter();
}

void TCustomDA_EditButton::DoExit() {
  {
    // The form moves the focus after the exit handlers: the button goes now.
    TRestore<bool> Leaving(FLeaving, true);
    CheckDrawButton(false);
  }
  // A refused text keeps the focus here, and with it the button.
  auto Kept = OnScopeFailure([this] { CheckDrawButton(false); });
  TCustomMaskEdit::DoExit();
}

TPoint TCustomDA_EditButton::GetTextMargins() const {
  // The layer's edits are the new-style controls: the margin the edit reports and the blank
  // its border leaves.
  Integer Blank = 0;
  if (BorderStyle() != bsNone) Blank = Ctl3D() ? 1 : 2;
  auto* Self = const_cast<TCustomDA_EditButton*>(this);
  Integer Margins = static_cast<Integer>(Self->Perform(EM_GETMARGINS));
  return {(Margins & 0xFFFF) + Blank, Blank};
}

TRect TCustomDA_EditButton::ButtonRect() const {
  return {ClientWidth() - FButtonWidth, 0, ClientWidth(), ClientHeight()};
}

TRect TCustomDA_EditButton::ButtonHitRect() const {
  // The drawn rectangle, up to the control's outer edge. Mouse positions are client positions:
  // a rectangle measured from the outer width instead (the frame counted in) would leave the
  // button's first columns, as wide as the frame on both sides, to the edit.
  return {ClientWidth() - FButtonWidth, 0, Width(), Height()};
}

bool TCustomDA_EditButton::InButton(Integer X, Integer Y) const {
  return ButtonHitRect().Contains({X, Y});
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TCustomDA_EditButton::WMLButtonDown(TWMMouse& Message) {
  if (!FDrawButton || !InButton(Message.XPos, Message.YPos)) {
    TCustomMaskEdit::WMLButtonDown(Message);
    return;
  }
  if (!Focused() && CanFocus()) {
    SetFocus();
    if (!Focused()) return;  // an exit handler kept the focus elsewhere
  }
  SetMouseCapture(true);
  FTracking = true;
  TrackButton(Message.XPos, Message.YPos);
}

void TCustomDA_EditButton::WMLButtonDblClk(TWMMouse& Message) {
  // A second press on the button is a press of the button, not a word selection.
  if (FDrawButton && InButton(Message.XPos, Message.YPos)) {
    WMLButtonDown(Message);
    return;
  }
  TCustomMaskEdit::WMLButtonDblClk(Message);
}

void TCustomDA_EditButton::WMMouseMove(TWMMouse& Message) {
  if (FDrawButton) SetHot(InButton(Message.XPos, Message.YPos));
  if (FTracking) {
    TrackButton(Message.XPos, Message.YPos);
    return;
  }
  TCustomMaskEdit::WMMouseMove(Message);
}

void TCustomDA_EditButton::WMLButtonUp(TWMMouse& Message) {
  if (!FTracking) {
    TCustomMaskEdit::WMLButtonUp(Message);
    return;
  }
  // The look at the release point decides, whether or not a move came before it.
  TrackButton(Message.XPos, Message.YPos);
  bool WasPressed = FPressed;
  StopTracking();
  // A picture without a button style is a picture: it never clicks.
  if (WasPressed && FButtonStyle != ebsNone) DoEditButtonClick();
}

void TCustomDA_EditButton::WMCancelMode(TWMCancelMode& Message) {
  if (FTracking) StopTracking();
  TCustomMaskEdit::WMCancelMode(Message);
}

void TCustomDA_EditButton::WMSetCursor(TWMSetCursor& Message) {
  if (FDrawButton) {
    TPoint P;
    if (GetCursorPos(P)) {
      P = ScreenToClient(P);
      TRect R = ButtonRect();
      R.Left -= 4;
      if (R.Contains(P)) {
        if (TCustomForm* F = GetParentForm(this)) F->SetWindowCursor(crArrow);
        Message.Result = 1;
        return;
      }
    }
  }
  TCustomMaskEdit::WMSetCursor(Message);
}

void TCustomDA_EditButton::CMMouseEnter(TCMMouseEnterLeave& Message) {
  TCustomMaskEdit::CMMouseEnter(Message);
  SetHot(FDrawButton && PointerOverButton());
}

void TCustomDA_EditButton::CMMouseLeave(TCMMouseEnterLeave& Message) {
  TCustomMaskEdit::CMMouseLeave(Message);
  SetHot(false);
}

bool TCustomDA_EditButton::PointerOverButton() const {
  TPoint P;
  if (!GetCursorPos(P)) return false;
  P = ScreenToClient(P);
  return InButton(P.X, P.Y);
}

void TCustomDA_EditButton::SetHot(bool Value) {
  if (Value != FHot) {
    FHot = Value;
    // Over the button the pointer is a hand; elsewhere the edit's own cursor again.
    if (Value) {
      FCursorBeforeHot = Cursor();
      SetCursor(crHandPoint);
    } else {
      SetCursor(FCursorBeforeHot);
    }
  }
  Invalidate();
}

void TCustomDA_EditButton::TrackButton(Integer X, Integer Y) {
  bool Pressed = FTracking && InButton(X, Y);
  if (Pressed == FPressed) return;
  FPressed = Pressed;
  Invalidate();
}

void TCustomDA_EditButton::StopTracking() {
  TrackButton(-1, -1);
  FTracking = false;
  if (MouseCapture()) SetMouseCapture(false);
}

void TCustomDA_EditButton::DoCustomButtonDraw(TCanvas* Canvas, const TRect& Rect, bool Enabled,
                                              bool Pressed, bool& DefaultDraw) {
  if (FOnButtonDraw) FOnButtonDraw(Canvas, Rect, Enabled, Pressed, DefaultDraw);
}

void TCustomDA_EditButton::DoEditButtonClick() {
  if (FOnButtonClick) FOnButtonClick(this);
}

// ---------------------------------------------------------------------------------------------
// Painting

void TCustomDA_EditButton::DrawButton(TCanvas* C) {
  TRect R = ButtonRect();
  bool Pressed = ButtonIsPressed();
  bool Images = FButtonImageList && FButtonImageIndex >= 0;
  // The picture for the state: pressed (when set), disabled (when set), else the normal one.
  auto Picture = [&](Integer& Index, bool& Shift) {
    Index = FButtonImageIndex;
    Shift = Pressed;
    if (Pressed && FButtonImageIndexPressed >= 0 && Enabled()) {
      Index = FButtonImageIndexPressed;
    } else if (!Enabled() && FButtonImageIndexDisabled >= 0) {
      Index = FButtonImageIndexDisabled;
      Shift = false;
    }
  };
  TCustomStyleServices* Styles = StyleServices();
  if (Styles->Enabled()) {
    Integer State = Pressed ? StatePressed : FHot ? StateHot : StateNormal;
    if (FButtonStyle == ebsEllipsis) {
      Styles->DrawElement(C, Styles->GetElementDetails(teButton, BP_PUSHBUTTON, State), R,
                          nullptr);
      if (Images) {
        Integer Index;
        bool Shift;
        Picture(Index, Shift);
        Integer X = R.Left + (R.Width() - FButtonImageList->Width()) / 2 + 1;
        Integer Y = R.Top + (R.Height() - FButtonImageList->Height()) / 2 + 1;
        FButtonImageList->Draw(C, X, Y, Index, Enabled());
      } else {
        DA_DrawEllipsisCaption(C, Styles, Styles->GetElementDetails(teButton, BP_PUSHBUTTON, State),
                               R);
      }
    } else {
      R = {ClientWidth() - FButtonWidth + 2, -1, ClientWidth() + 1, ClientHeight() + 1};
      if (FButtonStyle == ebsDropDown)
        Styles->DrawElement(C, Styles->GetElementDetails(teComboBox, CP_DROPDOWNBUTTON, State),
                            R, nullptr);
    }
  } else {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(R);
    TRect Inner = R;
    Frame3D(C, Inner, arOuterColor[Pressed], arOuterColor[!Pressed], 1);
    Frame3D(C, Inner, arInnerColor[Pressed], arInnerColor[!Pressed], 1);
    if (Images) {
      Integer Index;
      bool Shift;
      Picture(Index, Shift);
      Integer X = Inner.Left + 2 + (Shift ? 1 : 0);
      Integer Y = Inner.Top + (Inner.Height() - FButtonImageList->Height()) / 2 + (Shift ? 1 : 0);
      FButtonImageList->Draw(C, X, Y, Index, Enabled());
    } else {
      DrawButtonStyle(C, Inner);
    }
  }
  // The text is drawn after the button and must not cover it.
  C->ExcludeClipRect(ButtonRect());
}

void TCustomDA_EditButton::DrawButtonStyle(TCanvas* C, const TRect& R) {
  bool Pressed = ButtonIsPressed();
  Integer X = R.Width() / 2 - (Pressed ? 0 : 1);
  Integer Y = R.Height() / 2 - (Pressed ? 0 : 1);
  if (Enabled()) {
    C->Pen()->SetColor(clBlack);
    C->Brush()->SetColor(clBlack);
  }
  bool DefaultDraw = true;
  DoCustomButtonDraw(C, R, Enabled(), Pressed, DefaultDraw);
  if (!DefaultDraw) return;
  auto Glyph = [&](Integer DX, Integer DY) {
    if (FButtonStyle == ebsEllipsis)
      DrawEllipsisImage(C, R.Left + X + DX, R.Top + Y + DY);
    else if (FButtonStyle == ebsDropDown)
      DrawDropDown(C, R, (Pressed ? 1 : 0) + DX, (Pressed ? 1 : 0) + DY);
  };
  if (Enabled()) {
    Glyph(0, 0);
    return;
  }
  for (auto [Colour, Offset] : {std::pair{clBtnHighlight, 1}, std::pair{clBtnShadow, 0}}) {
    C->Pen()->SetColor(Colour);
    C->Brush()->SetColor(Colour);
    Glyph(Offset, Offset);
  }
}

void TCustomDA_EditButton::DrawEllipsisImage(TCanvas* C, Integer X, Integer Y) {
  Integer W = std::max<Integer>(1, FButtonWidth / 8);
  Integer W2 = W + W / 2;
  for (Integer Left : {X - W2, X, X + W2}) C->Ellipse(Left, Y, Left + W, Y + W);
}

void TCustomDA_EditButton::DrawDropDown(TCanvas* C, const TRect& R, Integer X, Integer Y) {
  Integer W = R.Width() - 6;
  if (W % 2 == 0) --W;
  Integer H = W / 2;
  Integer Left = R.Left + 3 + X;
  Integer Top = R.Top + (R.Height() - H) / 2 + Y;
  C->Polygon({{Left, Top}, {Left + W - 1, Top}, {Left + W / 2, Top + H}});
}

void TCustomDA_EditButton::PaintWindow() {
  bool Copy = ControlState().Contains(csPaintCopy);
  if ((FAlignment != taLeftJustify && !Focused()) || Copy) {
    PaintText();
    return;
  }
  if (FDrawButton) DrawButton(Canvas());
  TCustomMaskEdit::PaintWindow();
}

void TCustomDA_EditButton::PaintText() {
  if (!FCanvas) FCanvas = std::make_unique<TControlCanvas>(this);
  TCanvas* C = FCanvas.get();
  TPaintBracket Bracket(C);
  auto Unclip = OnScopeExit([C] { C->SelectClipRect(nullptr); });
  if (FDrawButton) DrawButton(C);
  C->SetFont(Font());
  if (!Enabled()) C->Font()->SetColor(clInactiveCaption);
  TRect R = ClientRect();
  if (!Ctl3D() && BorderStyle() == bsSingle) {
    C->Brush()->SetColor(clWindowFrame);
    C->FrameRect(R);
    InflateRect(R, -1, -1);
  }
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color());
  String S;
  if (ControlState().Contains(csPaintCopy) && GetBoundToBuffer()) {
    S = GetBoundText();
    if (CharCase() == ecUpperCase)
      S = AnsiUpperCase(S);
    else if (CharCase() == ecLowerCase)
      S = AnsiLowerCase(S);
  } else {
    S = EditText();
  }
  if (PasswordChar() != 0) S = String(S.size(), PasswordChar());
  TPoint Margins = GetTextMargins();
  Integer Button = FDrawButton ? FButtonWidth : 0;
  R.Right -= Button;
  Integer TextWidth = C->TextWidth(S);
  Integer Left;
  switch (FAlignment) {
    case taLeftJustify: Left = Margins.X; break;
    case taRightJustify: Left = ClientWidth() - Button - TextWidth - Margins.X - 1; break;
    default: Left = (ClientWidth() - (Button + TextWidth)) / 2; break;
  }
  C->TextRect(R, Left, Margins.Y, S);
}

void DA_DrawEllipsisCaption(TCanvas* C, TCustomStyleServices* Styles,
                            const TThemedElementDetails& Details, const TRect& R) {
  TColor Text = clBtnText;
  Styles->GetElementColor(Details, ecTextColor, Text);
  C->Brush()->SetStyle(bsClear);
  C->Font()->SetColor(Text);
  TRect T = R;
  ::DrawText(C, u"...", -1, T, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  C->Brush()->SetStyle(bsSolid);
}
