// The speed button: the library's windowless push button.
//
// TVLKBaseGraphicButton holds caption and glyph (a bitmap strip, an image-list item, a PNG
// picture or a built-in glyph kind, through TVLKGlyph), the state machine (resting, hot, pressed,
// held as an option, drop-down open, disabled), option buttons that release each other within a
// group on the same parent, a drop-down menu for the whole button or a split part at its right
// edge, repeated clicks while the mouse button is held, hover tracking backed by a 100 ms poll,
// and accelerator keys. TVLKCustomSpeedButton paints the fourteen face styles.
//
// The framework fires no clicks of its own for the button (its control style holds no
// csClickEvents): OnClick comes from the release, the repeat timer and accelerators only.
// Linux has no MDI forms, so the design's rule for hovering over an inactive MDI application does
// not arise; the cursor position is the framework's (GetCursorPos).
#pragma once

#include <array>
#include <memory>

#include "ActnList.h"
#include "Menus.h"
#include "VLKControls.h"
#include "VLKGlyph.h"
#include "VLKTimerPool.h"

class TVLKBaseGraphicButton;

// The speed button's action link: the image index follows the action while they agree, and the
// image list is the action list's.
class TGraphicButtonActionLink : public TControlActionLink {
public:
  explicit TGraphicButtonActionLink(TVLKBaseGraphicButton* Client);
  // The image list of the action's action list (nullptr without one).
  TCustomImageList* ActionImageList() const;
  bool IsImageIndexLinked() const override;
  bool IsImageListLinked() const;
  void SetImageIndex(Integer Value) override;

private:
  TVLKBaseGraphicButton* Button() const;
};

class TVLKBaseGraphicButton : public TVLKBaseGraphicControl {
  MORVELT_CLASS(TVLKBaseGraphicButton, TVLKBaseGraphicControl)
public:
  explicit TVLKBaseGraphicButton(TComponent* AOwner);
  ~TVLKBaseGraphicButton() override;

  // Settings.
  bool RepeatedClick() const { return FRepeatedClick; }
  void SetRepeatedClick(bool Value) { FRepeatedClick = Value; }
  Word RepeatingDelay() const { return FRepeatingDelay; }
  void SetRepeatingDelay(Word Value) { FRepeatingDelay = Value; }
  Word RepeatingInterval() const { return FRepeatingInterval; }
  void SetRepeatingInterval(Word Value) { FRepeatingInterval = Value; }
  bool AllowMouseOver() const { return FAllowMouseOver; }
  void SetAllowMouseOver(bool Value) { FAllowMouseOver = Value; }
  TVLKButtonLayout* ButtonLayout() const { return FButtonLayout.get(); }
  void SetButtonLayout(TVLKButtonLayout* Value) { FButtonLayout->Assign(Value); }
  TVLKFxCaption* FontFX() const { return FFontFx.get(); }
  virtual void SetFontFx(TVLKFxCaption* Value) { FFontFx->Assign(Value); }
  bool DropDownCombo() const { return FDropDownCombo; }
  void SetDropDownCombo(bool Value);
  Integer DropDownComboWidth() const { return FDropdownComboWidth; }
  void SetDropDownComboWidth(Integer Value);
  TPopupMenu* DropDownMenu() const { return FDropDown; }
  void SetDropDown(TPopupMenu* Value);
  Integer DropDownIndent() const { return FDropDownIndent; }
  void SetDropDownIndent(Integer Value);
  bool DropDownRight() const { return FDropDownRight; }
  void SetDropDownRight(bool Value);
  bool HideHint() const { return FHideHint; }
  void SetHideHint(bool Value) { FHideHint = Value; }
  bool UseCaption() const { return FUseCaption; }
  void SetUseCaption(bool Value);
  TColor EnterColor() const { return FEnterColor; }
  void SetEnterColor(TColor Value);
  bool EnterColorChange() const { return FEnterColorChange; }
  void SetEnterColorChange(bool Value);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  Integer GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  bool Pressed() const { return FPressed; }
  void SetPressed(bool Value);
  bool Down() const { return FPressed; }
  void SetDown(bool Value) { SetPressed(Value); }
  bool UseGlobalTimer() const { return FUseGlobalTimer; }
  void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSizeProp(bool Value);
  TVLKGlyphKind GlyphKind() const { return FGlyphKind; }
  void SetGlyphKind(TVLKGlyphKind Value);
  bool AllowTransparency() const { return FAllowTransparency; }
  void SetAllowTransparency(bool Value) { FAllowTransparency = Value; }
  bool TransparentProp() const { return Transparent(); }
  void SetTransparentProp(bool Value);

  // Glyph sources.
  TVLKGlyph* GlyphObject() const { return FGlyph.get(); }
  TBitmap* Glyph() const { return FGlyph->Glyph(); }
  virtual void SetGlyph(const TBitmap* Value);
  Integer NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(Integer Value);
  TPngImage* PngGlyph() const { return FPngGlyph.get(); }
  void SetPngGlyph(TPngImage* Value);
  bool UsePngGlyph() const { return FUsePngGlyph; }
  void SetUsePngGlyph(bool Value);
  void SetImageList(TCustomImageList* Value) override;
  bool IsImageListStored() override;
  bool IsImageIndexStored() override;
  bool IsGlyphStored();
  bool IsFontStored() const { return !ParentFont(); }

  // State.
  TVLKButtonState State() const { return FState; }
  bool Dropped() const { return FState == bsDropDownOpen; }
  bool MouseOver() const { return FState == bsMouseOver; }
  const TRect& GlyphRect() const { return FGlyphRect; }
  const TRect& TextRect() const { return FTextRect; }
  // Whether timer 0 (hover poll) or 1 (repeated clicks) exists.
  bool TimerActive(Integer Index) const { return Index >= 0 && Index <= 1 && FTimerID[Index]; }

  void Click() override;
  void DropDown();
  void EndRepeatedClick();
  virtual String GetCaption() const;
  virtual TRect GetNeededSizeRect();
  MORVELT_EVENT(TNotifyEvent, OnDropDown)

  void Dispatch(TMessage& Message) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;

protected:
  // The glyph strip and the PNG picture travel as PNG data ("Glyph", "PngGlyph"), so that a
  // picture's own transparency comes back with it.
  void DefineProperties(TFiler* Filer) override;
  std::unique_ptr<TActionLink> CreateActionLink() override;
  void StateChange(TVLKButtonState NewState, bool ForceUpdate = false);
  void ActivateTimer(Integer Index, Word Interval, TNotifyEvent Handler);
  void DeActivateTimer(Integer Index);
  bool CheckOptimized() override { return BackBitmapCheck(); }
  bool CursorInside(bool Inclusive) const;
  bool InsideXY(Integer X, Integer Y, bool InclusiveRight) const;
  void RecomputeUsed();

  virtual void InformOptionSet();
  virtual bool IsHotOptionsetMode() { return false; }
  virtual bool IsHotState() { return FGlyph->Style() == gsExplorer; }
  virtual bool RepaintOnMouse() { return false; }
  virtual bool RestoreBack() { return false; }
  virtual bool ActionChangeable() { return true; }
  virtual void DoRepeatedClick();
  virtual TColor GetThemedTextColor() { return Font()->Color(); }
  virtual void DrawGlyphAndText(TCanvas* ACanvas, const TRect& R);
  virtual bool ButtonColorChange() { return false; }
  virtual bool VerifyTransparency(Integer X, Integer Y);
  virtual void VerifyMouseOver(TObject* Sender);
  virtual void GetGlyphChange(TObject* Sender);
  void GetGlyphBitmap(TObject* Sender, TBitmap* B, bool& AHandled);
  void ExecuteRepeatedClick(TObject* Sender);
  void FontChanged(TObject* Sender);

  void GetIMLChange(TObject* Sender) override;
  void MouseEnter() override;
  void MouseExit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void CMTextChanged(TCMTextChanged& Message) override;
  void CMFontChanged(TCMFontChanged& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void DialogChar(TMessage& Message);
  void ButtonPressed(TMessage& Message);

  bool FRepeatedClick = false;
  bool FAllowMouseOver = false;
  bool FAllowShadow = false;
  std::unique_ptr<TVLKButtonLayout> FButtonLayout;
  std::unique_ptr<TVLKFxCaption> FFontFx;
  Word FRepeatingDelay = 500;
  Word FRepeatingInterval = 100;
  bool FDropDownCombo = false;
  Integer FDropdownComboWidth = 12;
  TNotifyEvent FOnDropDown;
  bool FHideHint = true;
  bool FUseCaption = true;
  TPopupMenu* FDropDown = nullptr;
  TColor FEnterColor = clCaptionText;
  Integer FDropDownIndent = 0;
  Integer FGroupIndex = 0;
  bool FDisabledGrayed = true;
  bool FDropDownRight = false;
  bool FEnterColorChange = false;
  bool FMultiLine = false;
  bool FPressed = false;
  bool FPrepareDrag = false;
  std::array<std::unique_ptr<TVLKTimer>, 2> FTimerID;
  Integer FInternal = 0;
  bool FUseGlobalTimer = false;
  bool FAutoSize = false;
  TVLKGlyphKind FGlyphKind = gkCustom;
  Integer FloadingNumGlyphs = 0;
  Integer FShadowDepth = 0;
  TVLKButtonState FState = bsUp;
  TVLKButtonState FOldState = bsUp;
  bool FAllowAllUp = false;
  bool FAllowTransparency = true;
  bool FUsed = false;
  std::unique_ptr<TVLKGlyph> FGlyph;
  std::unique_ptr<TPngImage> FPngGlyph;
  bool FUsePngGlyph = false;
  TRect FGlyphRect{}, FTextRect{};
};

class TVLKCustomSpeedButton : public TVLKBaseGraphicButton {
  MORVELT_CLASS(TVLKCustomSpeedButton, TVLKBaseGraphicButton)
public:
  explicit TVLKCustomSpeedButton(TComponent* AOwner);

  TVLKUserButtonStyle Style();
  void SetStyle(TVLKUserButtonStyle Value);
  TVLKUserButtonStyle ButtonStyle() const { return FStyle; }
  void SetButtonStyle(TVLKUserButtonStyle Value) { SetStyle(Value); }
  bool UnColorMain() const { return FGlyph->Style() == gsExplorer; }
  void SetUnColorMain(bool Value);
  // UnColorMain is written whenever reading the face style could change it: the explorer,
  // navigator and uncoloured flat faces give the explorer glyph style as the face style is read,
  // and such a button set back to the standard glyph style that left its row out came back with
  // the explorer one.
  bool IsUnColorMainStored() const {
    return UnColorMain() || FStyle == ubsFlatUnColored || FStyle == ubsNavigator ||
           FStyle == ubsExplorer;
  }
  bool Design() const { return FDesign; }
  void SetDesign(bool Value) { FDesign = Value; }
  bool IsThemed() { return UseThemeMode() != ttmNone; }
  // Transparent is written whenever reading the face style could change it: a see-through style
  // or a themed button makes the button transparent as the style is read, and an opaque button
  // of such a style that left its row out came back transparent.
  bool IsTransparentStored() const { return Transparent() || FStyle != ubsWin40; }
  // The parts a custom style may draw (the caption's colour with seFont).
  TStyleElements StyleElements() const { return FStyleElements; }
  void SetStyleElements(TStyleElements Value);
  // A custom platform style is active and the resolved theme mode is the platform's.
  bool UseVCLStyles();

protected:
  void Paint() override;
  void DoThemeChanged() override;
  void GetIMLChange(TObject* Sender) override;
  bool IsHotOptionsetMode() override;
  bool IsHotState() override;
  bool RepaintOnMouse() override;
  bool ActionChangeable() override { return FGlyphKind == gkCustom; }
  TColor GetThemedTextColor() override;
  void DefineProperties(TFiler* Filer) override;

  TVLKUserButtonStyle FStyle = ubsWin40;
  bool FDesign = true;
  TStyleElements FStyleElements = VLKAllStyleElements;
};

class TVLKSpeedButton : public TVLKCustomSpeedButton {
  MORVELT_CLASS_PROPS(TVLKSpeedButton, TVLKCustomSpeedButton)
public:
  using TVLKCustomSpeedButton::TVLKCustomSpeedButton;
};
