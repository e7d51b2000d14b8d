// Standard controls: the push button and the label.
#pragma once

#include "Controls.h"
#include "PressTracking.h"

class TButtonControl : public TWinControl {
  MORVELT_CLASS(TButtonControl, TWinControl)
public:
  explicit TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {}
  // The checked state of buttons that have one (none here); an action's Checked reaches it with
  // ClicksDisabled set, so following the action clicks nothing.
  virtual bool Checked() const { return false; }
  virtual void SetChecked(bool Value) { (void)Value; }
  bool ClicksDisabled() const { return FClicksDisabled; }
  void SetClicksDisabled(bool Value) { FClicksDisabled = Value; }
  void ActionChange(TObject* Sender, bool CheckDefaults) override;

protected:
  std::unique_ptr<TActionLink> CreateActionLink() override;

private:
  friend class TButtonActionLink;
  bool FClicksDisabled = false;
};

// A push button drawn in the classic style. Enter presses the focused button, or the default
// button while the focus is not on a button; Escape presses the cancel button; the accelerator
// letter of the caption presses it too. Clicking sets the form's ModalResult to the button's.
class TButton : public TButtonControl {
  MORVELT_CLASS(TButton, TButtonControl)
public:
  explicit TButton(TComponent* AOwner);
  ~TButton() override;
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // True while Enter would press this button.
  bool IsActive() const { return FActive; }
  bool Pressed() const { return FPress.Pressed(); }
  void Click() override;
  TCanvas* Canvas() const { return FCanvas.get(); }

protected:
  void Dispatch(TMessage& Message) override;
  void PaintWindow() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void CMDialogKey(TWMKey& Message) override;
  void CMDialogChar(TWMKey& Message) override;
  void CMFocusChanged(TCMFocusChanged& Message) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void WMLButtonDown(TWMMouse& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void WMLButtonUp(TWMMouse& Message) override;
  void WMMouseMove(TWMMouse& Message) override;
  void WMCancelMode(TWMCancelMode& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;

private:
  bool FDefault = false;
  bool FCancel = false;
  bool FActive = false;
  TPressTracker FPress{this, [this] { Repaint(); }};
  TModalResult FModalResult = mrNone;
  std::unique_ptr<TControlCanvas> FCanvas;
};

// A text on its parent. With AutoSize it takes the size of its text (keeping its width when
// WordWrap is on); "&" marks an accelerator unless ShowAccelChar is off.
class TCustomLabel : public TGraphicControl {
  MORVELT_CLASS(TCustomLabel, TGraphicControl)
public:
  explicit TCustomLabel(TComponent* AOwner);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool Transparent() const { return !FControlStyle.Contains(csOpaque); }
  void SetTransparent(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void CMTextChanged(TCMTextChanged& Message) override;
  void CMFontChanged(TCMFontChanged& Message) override;
  virtual void CMDialogChar(TWMKey& Message);
  virtual String GetLabelText() const { return Caption(); }
  // Draws (or with DT_CALCRECT measures) the caption; AdjustBounds and Paint both go through it,
  // so a descendant that draws differently also sizes differently.
  virtual void DoDrawText(TRect& R, UINT Flags);
  virtual void AdjustBounds();

private:
  bool FAutoSize = true;
  bool FWordWrap = false;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
  MORVELT_CLASS(TLabel, TCustomLabel)
public:
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};
