// The library's windowless caption controls.
//
// TVLKBaseLabel: caption text, alignment, automatic sizing, accelerator, text
// options, font smoothing and blinking ("twinkle"). TVLKCustomSimpleLabel
// (TVLKSimpleLabel): a text label with 3D caption effects, multi-line vertical
// alignment and a link mode that opens an address or a document when clicked.
// TVLKCustomGlyphLabel (TVLKGlyphLabel): an image-list glyph beside, above or
// below its 3D caption inside an optional bevel.
//
// Links open only through the desktop's link opener and only for the schemes it
// accepts (web, ftp, mail and file links); the "application" mode opens
// documents, never programs. A link that cannot be opened turns the label into
// a plain, disabled label.
#pragma once

#include <span>

#include "PublishedProps.h"

#include <functional>
#include <memory>

#include "Menus.h"
#include "VLKControls.h"
#include "VLKGraphUtilsText.h"
#include "VLKTimerPool.h"

enum TVLKLabelOption { loPathEllipsis, loEndEllipsis, loEditControl, loShowLabelHint };
MORVELT_ENUM_NAMES(TVLKLabelOption, u"loPathEllipsis", u"loEndEllipsis", u"loEditControl",
                   u"loShowLabelHint")
using TVLKLabelOptions = Set<TVLKLabelOption, 8>;

enum TVLKJumpModes { jmInternet, jmApplication, jmNone, jmCustom };
MORVELT_ENUM_NAMES(TVLKJumpModes, u"jmInternet", u"jmApplication", u"jmNone", u"jmCustom")

// Opens what a link label's click asks for: a link (jmInternet) or a document
// (jmApplication); true when it was opened. Replaceable (tests install a fake);
// returns the old.
using TVLKLinkOpener = std::function<bool(const String& Target, TVLKJumpModes Mode)>;
TVLKLinkOpener VLKSetLinkOpener(TVLKLinkOpener Opener);
// The default: links through VLKFireURL; a document as a "file:" link, which
// the desktop's opener takes only for folders and for files nobody may execute.
bool VLKOpenLinkTarget(const String& Target, TVLKJumpModes Mode);

// The timer interval of a twinkle phase: milliseconds held to what a timer
// takes.
Word VLKTwinkleInterval(Integer Milliseconds);

class TVLKBaseLabel : public TVLKBaseGraphicControl, public IVLKValidatingMsgControl {
  MORVELT_CLASS(TVLKBaseLabel, TVLKBaseGraphicControl)
public:
  explicit TVLKBaseLabel(TComponent* AOwner);
  ~TVLKBaseLabel() override;

  // The usual control settings a form stores of a label, spliced before its own; a colour or a
  // font taken from the parent is the parent's to store.
  template <class C>
  static std::span<const TPropInfo> UsualRows();
  bool IsColorStored() const { return !ParentColor(); }
  bool IsFontStored() const { return !ParentFont(); }
  // A hint switch taken from the parent is the parent's too: read back it would cut the link.
  bool IsShowHintStored() const { return !ParentShowHint(); }

  bool ShowAccelChar() const { return FAccelChar; }
  void SetShowAccelChar(bool Value);
  bool DBControl() const { return FDBControl; }
  bool Twinkle() const { return FTwinkle; }
  void SetTwinkle(bool Value);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  TVLKAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TVLKAlignment Value);
  TVLKLabelOptions Options() const { return FOptions; }
  void SetOptions(TVLKLabelOptions Value);
  Integer TwinkleVisible() const { return FTwinkleVisible; }
  void SetTwinkleVisible(Integer Value) { FTwinkleVisible = Value; }
  Integer TwinkleInVisible() const { return FTwinkleInVisible; }
  void SetTwinkleInVisible(Integer Value) { FTwinkleInVisible = Value; }
  TColor TwinkleColor() const { return FTwinkleColor; }
  void SetTwinkleColor(TColor Value);
  bool FontSmoothing() const { return FAntialiased; }
  void SetFontSmoothing(bool Value);
  bool UseGlobalTimer() const { return FUseGlobalTimer; }
  void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
  TWinControl* FocusControl() const { return FControl; }
  void SetFocusControl(TWinControl* Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // The caption is in its visible phase (always, unless blinking).
  bool TwinkleVisiblePhase() const { return FTwinkleFlag; }
  TVLKTimer* TwinkleTimer() const { return FTwinkleTimerId.get(); }
  TStyleElements StyleElements() const { return FStyleElements; }
  void SetStyleElements(TStyleElements Value);

  static bool SystemFontSmoothingState();

  virtual String GetLabelText() { return Caption(); }
  virtual bool GetStatusControl() { return false; }
  virtual void FontChange(TObject* Sender);
  virtual void CorrectBounds() {}
  bool GetEmpty() override;
  void GetChange(TObject* Sender) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& Message) override;

  void SetErrorMessage(const String& Msg, Integer ErrorLevel) override;
  String GetLastErrorMessage() override { return Caption(); }

  // The text colour a themed label draws with (the font's colour without a
  // custom style).
  TColor ThemedTextColor();

protected:
  UINT OptionFlags() const;
  UINT BiDiFlags() const;
  void OnTwinkleTimer(TObject* Sender);
  void ApplyFontSmoothing();
  void CMDialogChar(TWMKey& Message);
  virtual void CMHintShow(TCMHintShow& Message);
  void CMFontChanged(TCMFontChanged& Message) override;
  void CMTextChanged(TCMTextChanged& Message) override;

  bool FAccelChar = true;
  bool FDBControl = false;
  bool FTwinkle = false;
  bool FMultiLine = false;
  TVLKAlignment FAlignment = agTopLeft;
  TVLKLabelOptions FOptions;
  std::unique_ptr<TVLKTimer> FTwinkleTimerId;
  Integer FTwinkleVisible = 700;
  Integer FTwinkleInVisible = 700;
  TColor FTwinkleColor = clNone;
  bool FAntialiased = false;
  bool FUseGlobalTimer = false;
  TWinControl* FControl = nullptr;
  bool FAutoSize = true;
  bool FTwinkleFlag = true;
  TStyleElements FStyleElements = VLKAllStyleElements;
};

class TVLKCustomSimpleLabel : public TVLKBaseLabel {
  MORVELT_CLASS(TVLKCustomSimpleLabel, TVLKBaseLabel)
public:
  explicit TVLKCustomSimpleLabel(TComponent* AOwner);
  ~TVLKCustomSimpleLabel() override;

  TVLK3DCaption* Font3D() const { return FFont3D.get(); }
  void SetFont3D(TVLK3DCaption* Value) { FFont3D->Assign(Value); }
  const String& Jump() const { return FJump; }
  void SetJump(const String& Value) { FJump = Value; }
  TColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor Value) { FActiveColor = Value; }
  TColor InActiveColor() const { return FInActiveColor; }
  void SetInActiveColor(TColor Value);
  bool ShowURLInHint() const { return FShowURLInHint; }
  void SetShowURLInHint(bool Value) { FShowURLInHint = Value; }
  bool ShowURLMenu() const { return FShowURLMenu; }
  void SetShowURLMenu(bool Value) { FShowURLMenu = Value; }
  bool JumpUnderline() const { return FJumpUnderline; }
  void SetJumpUnderline(bool Value);
  TVLKJumpModes JumpMode() const { return FJumpMode; }
  void SetJumpMode(TVLKJumpModes Value);
  Integer Counter() const { return FCounter; }
  bool UseAsJump() const { return FUseAsJump; }

  // Activates the link as a click would.
  void Execute();
  void ResetCounter();
  void CopyURL();
  // The link: Jump, or the label text when Jump holds nothing printable.
  String LinkText();

  void CorrectBounds() override;
  void Loaded() override;
  void Click() override;
  TPopupMenu* GetPopupMenu() const override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;

protected:
  void DefineProperties(TFiler* Filer) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void CMHintShow(TCMHintShow& Message) override;
  bool IsLinkMode() const;
  // The label stops being a link: plain mode, disabled.
  void LinkFailed();
  // Switches the font colour (and underline) while keeping the own font.
  void SetLinkLook(TColor Color, bool Underline, bool SetUnderline);

  std::unique_ptr<TVLK3DCaption> FFont3D;
  String FJump;
  TColor FActiveColor = clPurple;
  TColor FInActiveColor = clBlue;
  bool FUseAsJump = false;
  bool FShowURLInHint = false;
  bool FShowURLMenu = false;
  bool FJumpUnderline = true;
  TVLKJumpModes FJumpMode = jmNone;
  Integer FCounter = 0;
  // The press that ends a double click: the first press's release has already activated the
  // link, so this one's release opens nothing and counts nothing.
  bool FEndsDoubleClick = false;
  // The font colour before the label became a link: plain mode gives it back.
  TColor FPlainColor = clWindowText;
  bool FHavePlainColor = false;
  // The link menu: made on first use, kept and reused.
  mutable TPopupMenu* FLinkMenu = nullptr;
};

class TVLKSimpleLabel : public TVLKCustomSimpleLabel {
  MORVELT_CLASS_PROPS(TVLKSimpleLabel, TVLKCustomSimpleLabel)
public:
  explicit TVLKSimpleLabel(TComponent* AOwner);
};

class TVLKCustomGlyphLabel : public TVLKBaseLabel {
  MORVELT_CLASS(TVLKCustomGlyphLabel, TVLKBaseLabel)
public:
  explicit TVLKCustomGlyphLabel(TComponent* AOwner);
  ~TVLKCustomGlyphLabel() override;

  TVLKGlyphTextLayout* GlyphLayout() const { return FGlyphTextLayout.get(); }
  void SetGlyphLayout(TVLKGlyphTextLayout* Value) { FGlyphTextLayout->Assign(Value); }
  TVLK3DCaption* Font3D() const { return FFont3D.get(); }
  void SetFont3D(TVLK3DCaption* Value) { FFont3D->Assign(Value); }
  TVLKBevel* Bevel() const { return FBevel.get(); }
  void SetBevel(TVLKBevel* Value) { FBevel->Assign(Value); }
  Byte GlyphNumber() const { return FGlyphNumber; }
  void SetGlyphNumber(Byte Value);
  Byte GlyphColumn() const { return FGlyphColumn; }
  void SetGlyphColumn(Byte Value);

  void CorrectBounds() override;
  bool GetStatusControl() override { return true; }
  HPALETTE GetPalette();

protected:
  void Paint() override;
  // The gap a hosting status bar keeps before its controls (0 elsewhere).
  Integer HostGap();
  // The glyph's rectangle in its image (one cell), empty without glyph.
  TRect GlyphRect();

  std::unique_ptr<TVLKGlyphTextLayout> FGlyphTextLayout;
  std::unique_ptr<TVLK3DCaption> FFont3D;
  std::unique_ptr<TVLKBevel> FBevel;
  Byte FGlyphNumber = 1;
  Byte FGlyphColumn = 0;
};

class TVLKGlyphLabel : public TVLKCustomGlyphLabel {
  MORVELT_CLASS_PROPS(TVLKGlyphLabel, TVLKCustomGlyphLabel)
public:
  using TVLKCustomGlyphLabel::TVLKCustomGlyphLabel;
};
