// The check box: a 13 x 13 box and its caption, drawn by the layer. Three states; the grayed one
// only by program or, with AllowGrayed, by the user. Toggle (virtual) steps unchecked ->
// grayed (when allowed) -> checked -> unchecked; every change of State calls Click (OnClick),
// whether the user or the program made it. Space, a click and the caption's accelerator toggle.
#pragma once

#include <memory>

#include "Controls.h"
#include "PressTracking.h"

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TWinControl {
  MORVELT_CLASS(TCustomCheckBox, TWinControl)
public:
  explicit TCustomCheckBox(TComponent* AOwner);
  ~TCustomCheckBox() override;
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState Value);
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  // Box on the left and text on the right (taRightJustify, the default) or the other way.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool Pressed() const { return FPress.Pressed(); }
  TCanvas* Canvas() const { return FCanvas.get(); }

protected:
  virtual void Toggle();
  void Dispatch(TMessage& Message) override;
  void PaintWindow() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void WMLButtonDown(TWMMouse& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void WMLButtonUp(TWMMouse& Message) override;
  void WMMouseMove(TWMMouse& Message) override;
  void WMCancelMode(TWMCancelMode& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void CMDialogChar(TCMDialogChar& Message) override;

private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
  TPressTracker FPress{this, [this] { Invalidate(); }};
  std::unique_ptr<TControlCanvas> FCanvas;
};

class TCheckBox : public TCustomCheckBox {
  MORVELT_CLASS(TCheckBox, TCustomCheckBox)
public:
  explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
};
