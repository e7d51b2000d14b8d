// The status bar: a row of panels docked at the bottom of a form, or one simple
// text across the bar, or ("old style") a plain bevelled container for child
// controls; a size grip in the lower right corner; the target of validation
// messages.
//
// A panel's style decides what it shows: its text, a lock key's state (Caps,
// Num, Scroll), the insert/overwrite mode, the current date and time, a picture
// the application paints, or a child control placed into it. The values that
// change by themselves (lock keys, date and time) are refreshed by one 250 ms
// timer of the bar, which runs only while such a panel exists.
//
// The bar paints all of its content itself, themed or classic. A failure while
// painting one part is reported through the swallowed-exception hook and the
// other parts still paint. Lock-key states come from the foundation's provider
// (VLKSetLockKeyProvider); the date-time panels read the clock
// VLKSetStatusBarClock installs (the system time by default).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ExtCtrls.h"
#include "Lists.h"
#include "VLKApplication.h"
#include "VLKPanels.h"

class TVLKCustomStatusBar;
class TVLKStatusPanel;
class TVLKStatusPanels;

enum TVLKStatusPanelStyle {
  spText,
  spCapsLock,
  spNumLock,
  spScrollLock,
  spInsert,
  spDateTime,
  spDBState,
  spDBField,
  spOwnerDraw,
  spPanel
};
MORVELT_ENUM_NAMES(TVLKStatusPanelStyle, u"spText", u"spCapsLock", u"spNumLock", u"spScrollLock",
                   u"spInsert", u"spDateTime", u"spDBState", u"spDBField", u"spOwnerDraw",
                   u"spPanel")

// The design-time names of the styles.
extern const char16_t* const STYLE_NAMES[10];
// The themed pane per "is the last panel" flag.
extern const TThemedStatus PANES[2];
inline constexpr Integer BORDER_SZ = 1, GRIP_SZ = 13;

using TVLKOnPanelClick = TEvent<void(TObject* Sender, Integer Index)>;
using TVLKOwnerDrawPanel =
    TEvent<void(TObject* Sender, Integer Index, const TRect& Rect, TCanvas* Canvas)>;
using TVLKGetImageIndex = TEvent<void(TObject* Sender, Integer Index, Integer& ImageIndex)>;

MORVELT_EXCEPTION(EVLKDBAwareProps, Exception)

// The panels' bevel: standard mode from the start.
class TStatusPanelBevel : public TVLKBevel {
  MORVELT_CLASS_PROPS(TStatusPanelBevel, TVLKBevel)
public:
  explicit TStatusPanelBevel(TPersistent* AOwner);
};

// The child control of a panel of style spPanel.
class TVLKStatusCustomPanel : public TVLKCustomPanel {
  MORVELT_CLASS_PROPS(TVLKStatusCustomPanel, TVLKCustomPanel)
public:
  explicit TVLKStatusCustomPanel(TComponent* AOwner);
  Integer BarPanelId() const { return FId; }
  void SetBarPanelId(Integer Value) { FId = Value; }
  // After its properties were read from a form: becomes the control of the
  // first panel of its parent bar with the same id (the bar it is read into, or
  // its parent).
  void Loaded() override;
  void ReadState(TReader* Reader) override;

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  Integer FId = 0;
};

// ---- Style props
// ---------------------------------------------------------------------------------

class TVLKStatusStyleProps;
using TVLKStatusPropsClass = TVLKStatusStyleProps* (*)(TVLKStatusPanel* APanel);

class TVLKStatusStyleProps : public TComponent {
  MORVELT_CLASS(TVLKStatusStyleProps, TComponent)
public:
  explicit TVLKStatusStyleProps(TVLKStatusPanel* APanel);
  ~TVLKStatusStyleProps() override;
  TVLKStatusPanel* Panel() const { return FPanel; }
  virtual void OnTimer() {}
  virtual String GetDisplayText();
  virtual Integer GetImageIndex() { return -1; }
  // The panel repaints.
  void Changed();

protected:
  // Registers with the bar's timer.
  void NeedTimer();
  TVLKStatusPanel* FPanel;
  bool FAttached = false;
};

class TVLKOnOff : public TVLKStatusStyleProps {
  MORVELT_CLASS_PROPS(TVLKOnOff, TVLKStatusStyleProps)
public:
  explicit TVLKOnOff(TVLKStatusPanel* APanel) : TVLKStatusStyleProps(APanel) {}
  void Assign(TPersistent* Source) override;
  String GetDisplayText() override { return FValue ? FOnText : FOffText; }
  Integer GetImageIndex() override { return FValue ? FOnImageIndex : FOffImageIndex; }
  virtual void GetDefText(String& AOnText, String& AOffText) = 0;
  bool Value() const { return FValue; }
  void SetValue(bool Value);
  bool GetValue() const { return FValue; }
  const String& OnText() const { return FOnText; }
  void SetOnText(const String& Value);
  const String& OffText() const { return FOffText; }
  void SetOffText(const String& Value);
  Integer OnImageIndex() const { return FOnImageIndex; }
  void SetOnImageIndex(Integer Value);
  Integer OffImageIndex() const { return FOffImageIndex; }
  void SetOffImageIndex(Integer Value);
  // A text is stored only when it differs from its default.
  bool IsOnTextStored();
  bool IsOffTextStored();

protected:
  // Creation's second half (a constructor cannot ask the virtual default
  // texts).
  void InitTexts();
  String FOnText;
  Integer FOnImageIndex = -1;
  String FOffText;
  Integer FOffImageIndex = -1;
  bool FValue = false;
};

class TVLKOnOffTimer : public TVLKOnOff {
  MORVELT_CLASS(TVLKOnOffTimer, TVLKOnOff)
public:
  explicit TVLKOnOffTimer(TVLKStatusPanel* APanel) : TVLKOnOff(APanel) {}
  void OnTimer() override { UpdateValue(); }
  virtual void UpdateValue() = 0;

protected:
  void Start();
};

class TVLKCapsLock : public TVLKOnOffTimer {
  MORVELT_CLASS(TVLKCapsLock, TVLKOnOffTimer)
public:
  explicit TVLKCapsLock(TVLKStatusPanel* APanel);
  void GetDefText(String& AOnText, String& AOffText) override;
  void UpdateValue() override;
};

class TVLKNumLock : public TVLKOnOffTimer {
  MORVELT_CLASS(TVLKNumLock, TVLKOnOffTimer)
public:
  explicit TVLKNumLock(TVLKStatusPanel* APanel);
  void GetDefText(String& AOnText, String& AOffText) override;
  void UpdateValue() override;
};

class TVLKScrollLock : public TVLKOnOffTimer {
  MORVELT_CLASS(TVLKScrollLock, TVLKOnOffTimer)
public:
  explicit TVLKScrollLock(TVLKStatusPanel* APanel);
  void GetDefText(String& AOnText, String& AOffText) override;
  void UpdateValue() override;
};

class TVLKInsertMode : public TVLKOnOff {
  MORVELT_CLASS_PROPS(TVLKInsertMode, TVLKOnOff)
public:
  explicit TVLKInsertMode(TVLKStatusPanel* APanel);
  void GetDefText(String& AOnText, String& AOffText) override;
  // The insert mode a bar shows: true in old style or without an insert-mode
  // panel.
  static bool GetFrom(TVLKCustomStatusBar* ABar);
  // Sets every insert-mode panel of the bar (nothing in old style).
  static void SetTo(TVLKCustomStatusBar* ABar, bool AValue);
};

using TVLKDateTimeFormat = String;

class TVLKCurrentDateTime : public TVLKStatusStyleProps {
  MORVELT_CLASS_PROPS(TVLKCurrentDateTime, TVLKStatusStyleProps)
public:
  explicit TVLKCurrentDateTime(TVLKStatusPanel* APanel);
  void Assign(TPersistent* Source) override;
  void OnTimer() override { UpdateValue(); }
  String GetDisplayText() override { return FValue; }
  void UpdateValue();
  const TVLKDateTimeFormat& Format() const { return FFormat; }
  void SetFormat(const TVLKDateTimeFormat& Value);

private:
  String FValue;
  TVLKDateTimeFormat FFormat;
};

// The clock of the date-time panels (nullptr: the system time); returns the
// previous one.
TVLKClock VLKSetStatusBarClock(TVLKClock Clock);

// The registry of the data-aware panel props (none in this system until one
// registers).
class TVLKDBAwareProps {
public:
  static void RegisterStateProps(TVLKStatusPropsClass AClass);
  static void RegisterFieldProps(TVLKStatusPropsClass AClass);
  static void UnregisterProps(TVLKStatusPropsClass AClass);
  // Raises EVLKDBAwareProps when AClass is none.
  static void CheckFeatures(TVLKStatusPropsClass AClass);
  static TVLKStatusStyleProps* CreateState(TVLKStatusPanel* APanel);
  static TVLKStatusStyleProps* CreateField(TVLKStatusPanel* APanel);
};

// ---- Panels
// ------------------------------------------------------------------------------------

class TVLKStatusPanel : public TCollectionItem {
  MORVELT_CLASS_PROPS(TVLKStatusPanel, TCollectionItem)
public:
  explicit TVLKStatusPanel(TCollection* Collection);
  ~TVLKStatusPanel() override;
  void Assign(TPersistent* Source) override;

  TVLKCustomStatusBar* StatusBar() const;
  TStatusPanelBevel* Bevel() const { return FBevel.get(); }
  void SetBevel(TVLKBevel* Value);
  TVLKStatusPanelStyle Style() const { return FStyle; }
  void SetStyle(TVLKStatusPanelStyle Value);
  TVLKStatusStyleProps* StyleProps() const { return FStyleProps.get(); }
  void SetStyleProps(TVLKStatusStyleProps* Value);
  const String& Text() const { return FText; }
  void SetText(const String& Value);
  Integer BarPanelId() const { return FBarPanelId; }
  void SetBarPanelId(Integer Value) { FBarPanelId = Value; }
  Integer Left() const { return FLeft; }
  void SetLeft(Integer Value) { SetInteger(1, Value); }
  Integer Size() const { return FSize; }
  void SetSize(Integer Value) { SetInteger(0, Value); }
  // Indexed: 0 Size, 1 Left; the whole bar repaints.
  void SetInteger(Integer Index, Integer Value);
  Integer Tag() const { return FTag; }
  void SetTag(Integer Value) { FTag = Value; }
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TVLK3DCaption* Font3D() const { return FFont3D.get(); }
  void SetFont3D(TVLK3DCaption* Value);
  TVLKStatusCustomPanel* Control() const { return FControl; }
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  TVLKAlignment Alignment() const { return FLayout->Alignment(); }
  void SetAlignment(TVLKAlignment Value);
  TVLKGlyphTextLayout* Layout() const { return FLayout.get(); }
  const TRect& RenderRect() const { return FRenderRect; }
  // The published Index: the panel's place among the panels. While its bar reads the panels of
  // a form the place is kept, and taken once every panel is there.
  Integer Place() const { return Index(); }
  void SetPlace(Integer Value);

  static String GetStyleName(TVLKStatusPanelStyle S);
  void ChangeScale(Integer M, Integer D);
  // N at the bar's pixel density (N unchanged at 96 or without a bar).
  static Integer ScaleToCurrent(TCollection* Collection, Integer N);
  // Repaints this panel (false) or the whole bar (true).
  void PanelChanged(bool AllItems) { Changed(AllItems); }

protected:
  String GetDisplayName() override;
  void DefineProperties(TFiler* Filer) override;

private:
  friend class TVLKCustomStatusBar;
  friend class TVLKStatusCustomPanel;
  void UpdateProps();
  // A new settings object of the style for this panel (none for a style without one).
  TVLKStatusStyleProps* MakeProps(TVLKStatusPanelStyle Style);
  void PartChanged(TObject*) { Changed(false); }
  TRect FRenderRect{};
  std::unique_ptr<TStatusPanelBevel> FBevel;
  TVLKStatusPanelStyle FStyle = spText;
  std::unique_ptr<TVLKStatusStyleProps> FStyleProps;
  String FText;
  Integer FBarPanelId = 0;
  Integer FLeft = 3;
  Integer FTag = 0;
  Integer FSize = 50;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TVLK3DCaption> FFont3D;
  TVLKStatusCustomPanel* FControl = nullptr;
  Integer FImageIndex = -1;
  std::unique_ptr<TVLKGlyphTextLayout> FLayout;
  std::optional<Integer> FReadPlace;  // the place a panel being read names
};

class TVLKStatusPanels : public TCollection {
  MORVELT_CLASS(TVLKStatusPanels, TCollection)
public:
  explicit TVLKStatusPanels(TVLKCustomStatusBar* AStatusBar);
  ~TVLKStatusPanels() override;
  TVLKStatusPanel* Add() { return static_cast<TVLKStatusPanel*>(TCollection::Add()); }
  TVLKStatusPanel* Items(Integer Index) const {
    return static_cast<TVLKStatusPanel*>(TCollection::Items(Index));
  }
  TVLKCustomStatusBar* StatusBar() const { return FStatusBar; }

protected:
  TPersistent* GetOwner() override;
  void Update(TCollectionItem* Item) override;

private:
  TVLKCustomStatusBar* FStatusBar;
};

// ---- The bar
// -----------------------------------------------------------------------------------

class TVLKCustomStatusBar : public TVLKCustomBevelPanel, public IVLKValidatingMsgControl {
  MORVELT_CLASS_PROPS(TVLKCustomStatusBar, TVLKCustomBevelPanel)
public:
  explicit TVLKCustomStatusBar(TComponent* AOwner);
  ~TVLKCustomStatusBar() override;

  TVLKAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TVLKAlignment Value);
  const String& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const String& Value);
  bool AutoSizeLastPanel() const { return FAutoSizeLastPanel; }
  void SetAutoSizeLastPanel(bool Value) { SetBoolean(3, Value); }
  bool OldStyle() const { return FOldStyle; }
  void SetOldStyle(bool Value) { SetBoolean(2, Value); }
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value) { SetBoolean(0, Value); }
  // Indexed: 0 SimplePanel, 2 OldStyle, 3 AutoSizeLastPanel; other indexes are
  // ignored.
  void SetBoolean(Integer Index, bool Value);
  TVLK3DCaption* Font3D() const { return FFont3D.get(); }
  void SetFont3D(TVLK3DCaption* Value) { FFont3D->Assign(Value); }
  TVLKStatusPanels* Panels() const { return FPanels.get(); }
  void SetPanels(TVLKStatusPanels* Value);
  TCustomImageList* Images() const { return FImages; }
  // A font taken from the parent is the parent's to store.
  bool IsFontStored() const { return !ParentFont(); }
  void SetImages(TCustomImageList* Value);
  Integer ListIndex() const { return FListIndex; }
  void SetListIndex(Integer Value);
  Integer ControlGap() const { return FGap; }
  void SetControlGap(Integer Value);
  virtual Integer GetControlGap() { return FGap; }
  Integer ValidationPanelNumber() const { return FValidationPanelNumber; }
  void SetValidationPanelNumber(Integer Value) { FValidationPanelNumber = Value; }
  const TRect& InnerRect() const { return FInnerRect; }
  bool TimerEnabled() const { return FTimer->Enabled(); }

  void UpdatePanel(Integer Index);
  void AttachTimerProps(TVLKStatusStyleProps* AProps);
  void DetachTimerProps(TVLKStatusStyleProps* AProps);
  // One tick of the 250 ms timer: every registered props object refreshes, in
  // order.
  void TimerTick(TObject* Sender);
  TColor GetThemedPaneTextColor(TColor ADefault);
  bool HasOldStyleControls();
  // The panel a click at client x falls on; -1 for none (also in old style).
  Integer PanelAtX(Integer X);
  // The id a new panel control gets: one above every id of the bar's panels and
  // controls.
  Integer NextBarPanelId();

  void SetErrorMessage(const String& Msg, Integer ErrorLevel) override;
  String GetLastErrorMessage() override;

  MORVELT_EVENT(TVLKOwnerDrawPanel, OnOwnerDrawPanel)
  MORVELT_EVENT(TVLKOnPanelClick, OnPanelClick)
  MORVELT_EVENT(TVLKGetImageIndex, OnGetImageIndex)

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  // Streaming: the panels travel as a collection ("Panels"); the panel controls and the plain
  // controls in the bar are the bar's children in the stream, owned by the bar's owner.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  TComponent* GetChildOwner() override { return Owner(); }

  // The hand-drawn or themed grip in the lower right corner of R.
  void PaintGrip(TCanvas* ACanvas, const TRect& R);

protected:
  void Paint() override;
  void WMLButtonDown(TWMMouse& Message) override;
  void WMSize(TWMSize& Message) override;
  void ChangeScale(Integer M, Integer D);
  void ImagesChanged(TObject* Sender);
  void DefineProperties(TFiler* Filer) override;
  void PaintPanel(Integer Index, Integer& X, const TRect& R, TVLKThemeMode M);

private:
  TVLKAlignment FAlignment = agTopLeft;
  String FSimpleText;
  bool FAutoSizeLastPanel = true;
  bool FOldStyle = false;
  bool FSimplePanel = false;
  std::unique_ptr<TVLK3DCaption> FFont3D;
  std::unique_ptr<TVLKStatusPanels> FPanels;
  std::unique_ptr<TChangeLink> FImagesLink;
  TCustomImageList* FImages = nullptr;
  Integer FListIndex = 0;
  Integer FGap = 3;
  std::unique_ptr<TTimer> FTimer;
  std::unique_ptr<std::vector<TVLKStatusStyleProps*>> FTimerProps;
  TVLKOwnerDrawPanel FOnOwnerDrawPanel;
  TVLKOnPanelClick FOnPanelClick;
  TVLKGetImageIndex FOnGetImageIndex;
  TRect FInnerRect{};
  Integer FValidationPanelNumber = 0;
  bool FReadingPanels = false;
  friend class TVLKStatusPanel;
  void PlaceReadPanels();
};
