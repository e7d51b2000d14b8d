// Radio buttons and the radio group.
//
// TVLKButtonControl is the windowed base of a caption-and-glyph button: the
// glyph strip (state pictures side by side), the caption layout, focus drawing,
// automatic size, painting directly or through an off-screen bitmap.
// TVLKRadioButton draws its glyph from an image list, from a strip drawn with
// the platform's frame controls, or from the theme; checking it unchecks the
// other radio buttons of its parent, and receiving the focus checks it (a press
// on an unfocused button checks it without a click; the click follows on
// release). Space typed on a button that may change checks it.
//
// TVLKCustomButtonGroup is a group box with a string list Items: one button per
// item, given the group's button settings and arranged in columns inside the
// frame. TVLKCustomRadioGroup's value ItemIndex is the index of the checked
// button, -1 for none; it moves only through a user click, SetItemIndex and the
// clamp when items go away. Focus arriving at the group goes on to the checked
// button, or, while none is checked, to the first button without checking it, so
// the keyboard always reaches the items (arrow keys then move the check).
//
// Sound forms kept here: a read-only group ignores user clicks (its value and
// its checked button never disagree); a stored ItemIndex beyond the items is
// clamped when the group is loaded; a radio button whose strip lacks the pressed pictures that
// DownGlyph asks for shows the resting ones.
//
// Streaming: the buttons publish their settings; the group publishes its own and the group
// box's, writes Items as a list of strings and none of its buttons.
#pragma once

#include <memory>
#include <vector>

#include "ActnList.h"
#include "StringLists.h"
#include "VLKGroupBox.h"

class TVLKCustomButtonGroup;

enum TVLKChildHelpContextID { ciDefault, ciSameAsParent, ciAutoNumbered };
MORVELT_ENUM_NAMES(TVLKChildHelpContextID, u"ciDefault", u"ciSameAsParent", u"ciAutoNumbered")

using TVLKChildBtnClick = TEvent<void(TObject* Sender, Integer ButtonIndex)>;

class TVLKButtonControl;

// A button control's action link: Checked follows the action while they agree, set with the
// control's clicks held back (following the action clicks nothing).
class TVLKButtonActionLink : public TControlActionLink {
public:
  explicit TVLKButtonActionLink(TVLKButtonControl* Client);
  bool IsCheckedLinked() const override;
  void SetChecked(bool Value) override;

private:
  TVLKButtonControl* Button() const;
};

class TVLKButtonControl : public TVLKCustomPanel,
                          public IVLKFaceControllerPressable,
                          public IVLKFaceControllerEditable {
  MORVELT_CLASS_PROPS(TVLKButtonControl, TVLKCustomPanel)
public:
  explicit TVLKButtonControl(TComponent* AOwner);
  ~TVLKButtonControl() override;

  TVLKGlyphTextLayout* Alignment() const { return FAlignment.get(); }
  void SetAlignment(TVLKGlyphTextLayout* Value) { FAlignment->Assign(Value); }
  TVLK3DCaption* Font3D() const { return FFont3D.get(); }
  void SetFont3D(TVLK3DCaption* Value) { FFont3D->Assign(Value); }
  bool DownGlyph() const { return FDownCtrlState; }
  void SetDownGlyph(bool Value) { FDownCtrlState = Value; }
  bool Down() const { return FDown; }
  bool SaveRes() const { return FSaveRes; }
  void SetSaveRes(bool Value) { FSaveRes = Value; }
  bool AutoSize() const { return FAutoSize; }
  bool GlyphTransparent() const { return FGlyphTransparent; }
  bool GlyphFlat() const { return FGlyphFlat; }
  // Indexed: 0 AutoSize, 1 GlyphTransparent, 2 GlyphFlat.
  void SetBool(Integer Index, bool Value);
  void SetAutoSize(bool Value) { SetBool(0, Value); }
  void SetGlyphTransparent(bool Value) { SetBool(1, Value); }
  void SetGlyphFlat(bool Value) { SetBool(2, Value); }
  bool UseBitmap() const { return FUseBitmap; }
  void SetUseBitmap(bool Value) { FUseBitmap = Value; }
  bool ClicksDisabled() const { return FClicksDisabled; }
  TVLKGlyphTextFocusStyle FocusStyle() const { return FFocusStyle; }
  void SetFocusStyle(TVLKGlyphTextFocusStyle Value);
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  bool UseFocusColor() const { return FUseFocusColor; }
  void SetUseFocusColor(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MultiLine() const { return FMultiLine; }
  void SetMultiline(bool Value);
  Byte GlyphSize() const { return FGlyphSize; }
  void SetGlyphSize(Byte Value);
  TColor GlyphTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value);
  TBitmap* GlyphStrip() const { return FGlyph.get(); }
  Integer CellWidth() const { return FInternal; }
  Integer GlyphHeight() const { return FGlyphHeight; }
  const TVLKWhereRect& ItemPositions() const { return FItemPositions; }
  void UpDateNow(bool Value) { FUpdating = Value; }
  // The parts a custom style may draw; a group hands its own choice to its buttons.
  TStyleElements StyleElements() const override { return FStyleElements; }
  void SetStyleElements(TStyleElements Value);
  // A colour, a font or a hint switch taken from the parent is the parent's to store.
  bool IsColorStored() const { return !ParentColor(); }
  bool IsFontStored() const { return !ParentFont(); }
  bool IsShowHintStored() const { return !ParentShowHint(); }
  MORVELT_EVENT(TNotifyEvent, OnChange)

  bool Checked() { return GetChecked(); }
  void SetCheckedProp(bool Value) { SetChecked(Value); }
  virtual bool GetChecked() { return false; }
  virtual void SetChecked(bool) {}

  // IVLKFaceControllerPressable / Editable.
  bool fcGetModified() override { return false; }
  bool fcGetReadOnly() override { return FReadOnly; }
  bool fcGetInvalidData() override { return false; }
  bool fcGetPressed() override { return FDown; }

  virtual bool CanModify() { return !FReadOnly; }
  virtual bool HasDown() { return FDownCtrlState; }
  virtual void CorrectBounds();
  virtual void UpdateGlyph() {}
  // Lays out (and with toDraw draws) caption and glyph on Target; R comes back
  // as the measured extent, or the focus, text or glyph rectangle.
  virtual void DrawItem(TCanvas* Target, bool toDraw, TRect& R, Integer State) = 0;
  virtual void DrawGlyph(TCanvas* Target) = 0;
  void GetChange(TObject* Sender) override;
  void Loaded() override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;

protected:
  friend class TVLKButtonActionLink;
  std::unique_ptr<TActionLink> CreateActionLink() override;
  virtual void DoTxtChange() { CorrectBounds(); }
  void GetIMLChange(TObject* Sender) override;
  void CreateHandle() override;
  void DoThemeChanged() override;
  void RestoreBorderFront() override {}
  void RestoreBorderBack() override {}
  void MouseEnter() override;
  void MouseExit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void WMSize(TWMSize& Message) override;
  void DoExit() override;
  void CMFontChanged(TCMFontChanged& Message) override;
  void CMTextChanged(TCMTextChanged& Message) override;
  TRect GetFocusRect();
  void DrawFocus(TCanvas* Canvas, const TRect& R);
  void Paint() override;
  void PaintToControl(Integer State);

  std::unique_ptr<TVLKGlyphTextLayout> FAlignment;
  bool FDownCtrlState = false;
  bool FDown = false;
  bool FSaveRes = true;
  bool FAutoSize = false;
  bool FUseBitmap = false;
  bool FClicksDisabled = false;
  bool FGlyphFlat = false;
  std::unique_ptr<TVLK3DCaption> FFont3D;
  TVLKGlyphTextFocusStyle FFocusStyle = fcText;
  TColor FFocusColor = clGray;
  bool FUseFocusColor = false;
  TNotifyEvent FOnChange;
  bool FReadOnly = false;
  bool FMultiLine = true;
  std::unique_ptr<TBitmap> FGlyph;
  Integer FInternal = 0;
  Byte FGlyphSize = 13;
  Integer FGlyphHeight = 0;
  TColor FTransparentColor = clOlive;
  bool FUpdating = false;
  bool FGlyphTransparent = false;
  TVLKWhereRect FItemPositions{};
  TStyleElements FStyleElements = VLKAllStyleElements;
};

class TVLKRadioButton : public TVLKButtonControl {
  MORVELT_CLASS_PROPS(TVLKRadioButton, TVLKButtonControl)
public:
  explicit TVLKRadioButton(TComponent* AOwner);
  bool TurnSibling() const { return FTurnSibling; }
  void SetTurnSibling(bool Value) { FTurnSibling = Value; }
  bool GetChecked() override { return FChecked; }
  void SetChecked(bool Value) override;
  virtual bool isSibling(TControl* C);
  // The strip cell for State: 0 the button's own state, 1 unchecked, 2 checked. A pressed cell
  // the strip does not hold gives way to the resting one.
  Integer GetGlyphNumber(Integer State);
  // The number of cells the glyph strip holds (0 without a strip).
  Integer StripCells() const;
  void UpdateGlyph() override;
  void DrawItem(TCanvas* Target, bool toDraw, TRect& R, Integer State) override;
  void DrawGlyph(TCanvas* Target) override;
  // Takes the focus without checking itself: a group with no chosen item hands the focus to its
  // first button, and the focus arriving there is no choice (Space or an arrow key makes one).
  void FocusUnchecked();

protected:
  void CreateStandardGlyph();
  TColor GetThemedTextColor();
  void DoEnter() override;
  void DoFlatChanged() override;
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

  bool FTurnSibling = false;
  bool FChecked = false;
  bool FFocusOnly = false;  // set while FocusUnchecked moves the focus here
};

class TVLKRadioGroupButton : public TVLKRadioButton {
  MORVELT_CLASS(TVLKRadioGroupButton, TVLKRadioButton)
public:
  // A button of Group: owned and parented by it, registered in its button list.
  explicit TVLKRadioGroupButton(TVLKCustomButtonGroup* Group);
  ~TVLKRadioGroupButton() override;
  bool CanModify() override;
  void SetChecked(bool Value) override { TVLKRadioButton::SetChecked(Value); }

protected:
  TVLKCustomButtonGroup* Group() const;
  void Dispatch(TMessage& Message) override;

private:
  TVLKCustomButtonGroup* FGroup;
};

// The layout a button group gives its buttons. It starts centred on the left, and its stored
// form counts that as the default: a new group writes no alignment, and one set to the plain
// layout's default (top left) is written and comes back so.
class TVLKButtonGroupLayout : public TVLKGlyphTextLayout {
  MORVELT_CLASS_PROPS(TVLKButtonGroupLayout, TVLKGlyphTextLayout)
public:
  explicit TVLKButtonGroupLayout(TPersistent* AOwner) : TVLKGlyphTextLayout(AOwner) {
    SetAlignment(agCenterLeft);
  }
};

class TVLKCustomButtonGroup : public TVLKCustomGroupBox {
  MORVELT_CLASS(TVLKCustomButtonGroup, TVLKCustomGroupBox)
public:
  explicit TVLKCustomButtonGroup(TComponent* AOwner);
  ~TVLKCustomButtonGroup() override;

  TVLKGlyphTextLayout* BtnAlignment() const { return FBtnAlignment.get(); }
  void SetBtnAlignment(TVLKGlyphTextLayout* Value);
  Integer ItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer Value);
  Integer ItemOffset() const { return FitemOffset; }
  void SetItemOffset(Integer Value);
  Integer Columns() const { return FColumns; }
  // Held to 1..32.
  void SetColumns(Integer Value);
  bool FlatGlyphs() const { return FFlatGlyphs; }
  void SetFlatGlyphs(bool Value);
  bool GlyphFlat() const { return FGlyphFlat; }
  void SetGlyphFlat(bool Value);
  bool UseBitmap() const { return FUseBitmap; }
  void SetUseBitmap(bool Value) { FUseBitmap = Value; }
  bool UseFocusColor() const { return FUseFocusColor; }
  void SetUseFocusColor(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  TVLK3DCaption* Font3D() const { return FFont3D.get(); }
  void SetFont3D(TVLK3DCaption* Value) { FFont3D->Assign(Value); }
  TVLKGlyphTextFocusStyle FocusStyle() const { return FFocusStyle; }
  void SetFocusStyle(TVLKGlyphTextFocusStyle Value);
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor Value);
  TCustomImageList* GlyphImageList() const { return FGlyphImageList; }
  void SetGlyphImageList(TCustomImageList* Value);
  // A list of the form: stored by name (one of the global container goes by its ident).
  bool IsGlyphImageListStored() const;
  Integer GlyphImageIndex() const { return FGlyphIndex; }
  Integer GlyphListIndex() const { return FGlyphListIndex; }
  // Indexed: 0 GlyphImageIndex, 1 GlyphListIndex; negative values are ignored.
  void SetGlyphIndex(Integer Index, Integer Value);
  void SetGlyphImageIndex(Integer Value) { SetGlyphIndex(0, Value); }
  void SetGlyphListIndex(Integer Value) { SetGlyphIndex(1, Value); }
  bool MultiLine() const { return FMultiLine; }
  void SetMultiline(bool Value);
  bool GlyphTransparent() const { return FGlyphTransparent; }
  void SetTransparent(bool Value);
  TColor GlyphTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value);
  Byte GlyphSize() const { return FGlyphSize; }
  void SetGlyphSize(Byte Value);
  TVLKChildHelpContextID HelpContextBtn() const { return FID; }
  void SetID(TVLKChildHelpContextID Value);
  TStrings* Items() const { return FItems.get(); }
  void SetItems(TStrings* Value) { FItems->Assign(Value); }
  const std::vector<TVLKRadioButton*>& Buttons() const { return FButtons; }
  MORVELT_EVENT(TVLKChildBtnClick, OnChange)

  void RegisterButton(TVLKRadioButton* B);
  void UnRegisterButton(TVLKRadioButton* B);
  void ArrangeButtons();
  virtual void SetButtonCount(Integer N) = 0;
  virtual void UpdateButtons() = 0;
  virtual Integer GetFieldValue() { return FResult; }
  virtual bool CanModify() { return !FReadOnly; }
  void EndUpdate(bool Repaint) override;
  void GetChange(TObject* Sender) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The buttons are rebuilt from Items after loading: none of them is streamed.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void ReadState(TReader* Reader) override;
  void UpdateStyleElements() override;
  // The height that shows every button at ItemHeight; false when it cannot be
  // told.
  bool CanAutoSize(Integer& NewWidth, Integer& NewHeight);
  // With AutoSize the group takes the height CanAutoSize answers whenever it arranges its
  // buttons (the window layer sizes no windowed control by itself).
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // The OnClick of every button.
  virtual void ButtonClick(TObject* Sender);
  // The help context a button gets by HelpContextBtn.
  Integer ButtonHelpContext(Integer Index) const;

protected:
  void Change(TObject* Sender);
  void GetIMLGlyphChange(TObject* Sender);
  virtual void ItemsChange(TObject* Sender);
  void DoThemeChanged() override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void CMFontChanged(TCMFontChanged& Message) override;
  void WMSize(TWMSize& Message) override;
  void InvalidateOwned();
  void DefineProperties(TFiler* Filer) override;
  Integer IndexOfButton(TObject* B) const;

  std::unique_ptr<TVLKButtonGroupLayout> FBtnAlignment;
  Integer FItemHeight = -1;
  bool FAutoSize = false;
  bool FAutoSizing = false;
  Integer FitemOffset = 4;
  Integer FColumns = 1;
  bool FFlatGlyphs = false;
  bool FGlyphFlat = false;
  bool FUseBitmap = false;
  bool FUseFocusColor = false;
  bool FReadOnly = false;
  std::unique_ptr<TVLK3DCaption> FFont3D;
  TVLKGlyphTextFocusStyle FFocusStyle = fcText;
  TColor FFocusColor = clGray;
  TVLKChildBtnClick FOnChange;
  TCustomImageList* FGlyphImageList = nullptr;
  Integer FGlyphListIndex = 0;
  std::unique_ptr<TChangeLink> FGlyphChangeLink;
  bool FIgnoreItemCount = false;
  bool FMultiLine = true;
  bool FUpdating = false;
  bool FGlyphTransparent = false;
  bool FReading = false;
  Integer FResult = -1;
  std::vector<TVLKRadioButton*> FButtons;
  Integer FGlyphIndex = 0;
  std::unique_ptr<TStringList> FItems;
  Byte FGlyphSize = 13;
  TColor FTransparentColor = clOlive;
  TVLKChildHelpContextID FID = ciDefault;
};

class TVLKCustomRadioGroup : public TVLKCustomButtonGroup {
  MORVELT_CLASS(TVLKCustomRadioGroup, TVLKCustomButtonGroup)
public:
  explicit TVLKCustomRadioGroup(TComponent* AOwner);
  Integer ItemIndex() const { return FResult; }
  void SetItemIndex(Integer Value);
  void SetButtonCount(Integer N) override;
  void UpdateButtons() override;
  void Loaded() override;

protected:
  void ItemsChange(TObject* Sender) override;
  void Dispatch(TMessage& Message) override;
  void DialogChar(TMessage& Message);
  void GroupSetFocus(TMessage& Message);
};

class TVLKRadioGroup : public TVLKCustomRadioGroup {
  MORVELT_CLASS_PROPS(TVLKRadioGroup, TVLKCustomRadioGroup)
public:
  using TVLKCustomRadioGroup::TVLKCustomRadioGroup;
};
