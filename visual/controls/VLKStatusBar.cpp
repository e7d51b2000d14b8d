/*
 * Provides a status bar whose panels each follow a style: plain text, a lock-key or insert-mode
 * indicator, a date/time readout, a data-aware state or field, owner draw, or a hosted child panel
 * control. Panels live in the bar's TVLKStatusPanels collection, and the lock, insert, date/time
 * and data-aware styles give their panel a settings object from MakeProps. Objects that poll join
 * the bar's single 250 ms timer through NeedTimer and AttachTimerProps, and TimerTick drives them.
 * A panel change comes back through the collection's Update, which repaints either that panel's
 * last painted rectangle or the whole bar. When reading, panels are filled in first and then
 * reordered by PlaceReadPanels, and each hosted control rejoins its panel in Loaded by a matching
 * BarPanelId.
 */
#include "VLKStatusBar.h"

#include <algorithm>

#include "ComponentStreams.h"
#include "DateUtils.h"
#include "Forms.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "VLKContainer.h"
#include "VLKStatusBarConsts.h"
#include "VLKSysIn.h"

// Display names indexed directly by the TVLKStatusPanelStyle value in GetStyleName, so their order
// must follow the enumeration's order.
const char16_t* const STYLE_NAMES[10] = {u"Text",        u"Caps Lock", u"Num Lock", u"Scroll Lock",
                                         u"Insert Mode", u"Date Time", u"DB State", u"DB Field",
                                         u"Owner Draw",  u"Panel"};
// Theme element for a pane: index 0 for an ordinary panel, index 1 for the last panel and for the
// simple panel, which sit beside the gripper.
const TThemedStatus PANES[2] = {tsPane, tsGripperPane};

// A panel's bevel is standard unless the form says otherwise.
MORVELT_PUBLISHED(TStatusPanelBevel,
                  Published<&TStatusPanelBevel::Mode, &TStatusPanelBevel::SetMode>(
                      u"Mode", u"TVLKBevelMode")
                      .Default(bmStandard))

MORVELT_PUBLISHED(TVLKStatusCustomPanel,
                  Published<&TVLKStatusCustomPanel::Color, &TVLKStatusCustomPanel::SetColor>(
                      u"Color", u"TColor")
                      .Default(clBtnFace),
                  Published<&TVLKStatusCustomPanel::ParentColor,
                            &TVLKStatusCustomPanel::SetParentColor>(u"ParentColor", u"Boolean")
                      .Default(false))

MORVELT_PUBLISHED(
    TVLKOnOff,
    Published<&TVLKOnOff::OnText, &TVLKOnOff::SetOnText>(u"OnText", u"String")
        .Stored<&TVLKOnOff::IsOnTextStored>(),
    Published<&TVLKOnOff::OnImageIndex, &TVLKOnOff::SetOnImageIndex>(u"OnImageIndex",
                                                                     u"TImageIndex")
        .Default(-1),
    Published<&TVLKOnOff::OffText, &TVLKOnOff::SetOffText>(u"OffText", u"String")
        .Stored<&TVLKOnOff::IsOffTextStored>(),
    Published<&TVLKOnOff::OffImageIndex, &TVLKOnOff::SetOffImageIndex>(u"OffImageIndex",
                                                                       u"TImageIndex")
        .Default(-1))

MORVELT_PUBLISHED(TVLKInsertMode,
                  Published<&TVLKInsertMode::GetValue, &TVLKInsertMode::SetValue>(u"Value",
                                                                                  u"Boolean")
                      .Default(true))

MORVELT_PUBLISHED(TVLKCurrentDateTime,
                  Published<&TVLKCurrentDateTime::Format, &TVLKCurrentDateTime::SetFormat>(
                      u"Format", u"TVLKDateTimeFormat"))

MORVELT_PUBLISHED(
    TVLKStatusPanel,
    Published<&TVLKStatusPanel::Alignment, &TVLKStatusPanel::SetAlignment>(u"Alignment",
                                                                           u"TVLKAlignment")
        .Default(agTopLeft),
    Published<&TVLKStatusPanel::Bevel, &TVLKStatusPanel::SetBevel>(u"Bevel",
                                                                   u"TStatusPanelBevel"),
    Published<&TVLKStatusPanel::Style, &TVLKStatusPanel::SetStyle>(u"Style",
                                                                   u"TVLKStatusPanelStyle")
        .Default(spText),
    Published<&TVLKStatusPanel::ImageIndex, &TVLKStatusPanel::SetImageIndex>(u"ImageIndex",
                                                                             u"TImageIndex")
        .Default(-1),
    Published<&TVLKStatusPanel::Text, &TVLKStatusPanel::SetText>(u"Text", u"String"),
    Published<&TVLKStatusPanel::Size, &TVLKStatusPanel::SetSize>(u"Size", u"Integer"),
    Published<&TVLKStatusPanel::Left, &TVLKStatusPanel::SetLeft>(u"Left", u"Integer").Default(3),
    Published<&TVLKStatusPanel::Font, &TVLKStatusPanel::SetFont>(u"Font", u"TFont"),
    Published<&TVLKStatusPanel::Font3D, &TVLKStatusPanel::SetFont3D>(u"Font3D",
                                                                     u"TVLK3DCaption"),
    // The panel's place among the panels: a panel read from a stream takes the place it had.
    Published<&TVLKStatusPanel::Place, &TVLKStatusPanel::SetPlace>(u"Index", u"Integer"),
    Published<&TVLKStatusPanel::Tag, &TVLKStatusPanel::SetTag>(u"Tag", u"Integer").Default(0))

// The bar's own settings, with the bevel panel's (Bevel, NoHandleUpdate), the image list and the
// usual colour and font rows: a stored bar keeps what its user set. Images, a reference to
// another component, travels by name.
MORVELT_PUBLISHED(
    TVLKCustomStatusBar,
    Published<&TVLKCustomStatusBar::About, &TVLKCustomStatusBar::SetAbout>(u"About", u"TVLKAboutVar")
        .Stored<&TVLKCustomStatusBar::StoreAbout>(),
    Published<&TVLKCustomStatusBar::Alignment, &TVLKCustomStatusBar::SetAlignment>(
        u"Alignment", u"TVLKAlignment")
        .Default(agTopLeft),
    Published<&TVLKCustomStatusBar::Bevel, &TVLKCustomStatusBar::SetBevel>(u"Bevel", u"TVLKBevel"),
    Published<&TVLKCustomStatusBar::Color, &TVLKCustomStatusBar::SetColor>(u"Color", u"TColor")
        .Default(clBtnFace),
    Published<&TVLKCustomStatusBar::Font, &TVLKCustomStatusBar::SetFont>(u"Font", u"TFont")
        .Stored<&TVLKCustomStatusBar::IsFontStored>(),
    Published<&TVLKCustomStatusBar::Images, &TVLKCustomStatusBar::SetImages>(u"Images",
                                                                             u"TCustomImageList"),
    Published<&TVLKCustomStatusBar::NoHandleUpdate, &TVLKCustomStatusBar::SetNoHandleUpdate>(
        u"NoHandleUpdate", u"Boolean")
        .Default(false),
    Published<&TVLKCustomStatusBar::ParentColor, &TVLKCustomStatusBar::SetParentColor>(
        u"ParentColor", u"Boolean")
        .Default(false),
    Published<&TVLKCustomStatusBar::ParentFont, &TVLKCustomStatusBar::SetParentFont>(
        u"ParentFont", u"Boolean")
        .Default(true),
    Published<&TVLKCustomStatusBar::AutoSizeLastPanel,
              &TVLKCustomStatusBar::SetAutoSizeLastPanel>(u"AutoSizeLastPanel", u"Boolean")
        .Default(true),
    Published<&TVLKCustomStatusBar::ControlGap, &TVLKCustomStatusBar::SetControlGap>(
        u"ControlGap", u"Integer")
        .Default(3),
    Published<&TVLKCustomStatusBar::Font3D, &TVLKCustomStatusBar::SetFont3D>(u"Font3D",
                                                                             u"TVLK3DCaption"),
    Published<&TVLKCustomStatusBar::ListIndex, &TVLKCustomStatusBar::SetListIndex>(u"ListIndex",
                                                                                   u"Integer")
        .Default(0),
    Published<&TVLKCustomStatusBar::OldStyle, &TVLKCustomStatusBar::SetOldStyle>(u"OldStyle",
                                                                                 u"Boolean")
        .Default(false),
    Published<&TVLKCustomStatusBar::SimplePanel, &TVLKCustomStatusBar::SetSimplePanel>(
        u"SimplePanel", u"Boolean")
        .Default(false),
    Published<&TVLKCustomStatusBar::SimpleText, &TVLKCustomStatusBar::SetSimpleText>(
        u"SimpleText", u"String"),
    Published<&TVLKCustomStatusBar::SizeGrip, &TVLKCustomStatusBar::SetSizeGrip>(u"SizeGrip",
                                                                                 u"Boolean")
        .Default(true),
    Published<&TVLKCustomStatusBar::ValidationPanelNumber,
              &TVLKCustomStatusBar::SetValidationPanelNumber>(u"ValidationPanelNumber",
                                                              u"Integer")
        .Default(0))

namespace {
// Unlike Loading below, this expects a non-null component.
bool Designing(const TComponent* C) { return C->ComponentState().Contains(csDesigning); }
// A null component counts as not loading.
bool Loading(const TComponent* C) { return C && C->ComponentState().Contains(csLoading); }

// Factory functions for the two data-aware styles, filled by RegisterStateProps and
// RegisterFieldProps. While a slot is null, choosing its style throws from CheckFeatures.
TVLKStatusPropsClass DbStateProps = nullptr;
TVLKStatusPropsClass DbFieldProps = nullptr;

// Time source for date/time panels; while it is empty, ClockNow falls back to Now().
TVLKClock StatusClock;
TDateTime ClockNow() { return StatusClock ? StatusClock() : Now(); }

// Creates the settings object of class T for panel P; the caller takes ownership of the result.
template <class T>
TVLKStatusStyleProps* Make(TVLKStatusPanel* P) {
  return new T(P);
}
}  // namespace

// Installs a new clock and returns the previous one, so a caller can restore it by passing it
// back; an empty clock returns to Now().
TVLKClock VLKSetStatusBarClock(TVLKClock Clock) {
  TVLKClock Old = std::move(StatusClock);
  StatusClock = std::move(Clock);
  return Old;
}

// ---- Small classes ------------------------------------------------------------------------------

TStatusPanelBevel::TStatusPanelBevel(TPersistent* AOwner) : TVLKBevel(AOwner) {
  // Panel bevels start in bmStandard, the published default, so the mode is streamed only when it
  // differs.
  SetMode(bmStandard);
}

TVLKStatusCustomPanel::TVLKStatusCustomPanel(TComponent* AOwner) : TVLKCustomPanel(AOwner) {
  // Owned by the form but made and written by its bar (as one of the bar's children): the
  // form's own walk leaves it out, so a stored form holds it once.
  FComponentStyle.Include(csSubComponent);
  // Starts with its own clBtnFace colour rather than the bar's, matching the published defaults,
  // so neither value is streamed unchanged.
  SetParentColor(false);
  SetColor(clBtnFace);
}

// Streams the hidden BarPanelId (always written). Loaded matches it against each panel's own
// BarPanelId to join this control to its panel after reading.
void TVLKStatusCustomPanel::DefineProperties(TFiler* Filer) {
  TVLKCustomPanel::DefineProperties(Filer);
  Filer->DefineProperty(
      u"BarPanelId", [this](TReader* R) { FId = R->ReadInteger(); },
      [this](TWriter* W) { W->WriteInteger(FId); }, true);
}

void TVLKStatusCustomPanel::ReadState(TReader* Reader) {
  TVLKCustomPanel::ReadState(Reader);
  // Read as a child of a bar: the bar is its parent, and it takes its panel at once (without a
  // loading bracket no Loaded follows).
  if (auto* Bar = dynamic_cast<TVLKCustomStatusBar*>(Reader->Parent())) {
    if (Parent() != Bar) SetParent(Bar);
    if (!ComponentState().Contains(csLoading)) Loaded();
  }
}

// Joins this control to the panel of its parent bar whose BarPanelId equals FId and stops at the
// first match. A different control already on that panel is deleted, so each panel hosts one
// control, and the bar asks to hear of this control's removal so Notification can return the panel
// to text. When no panel matches, the control stays a plain child of the bar.
void TVLKStatusCustomPanel::Loaded() {
  TVLKCustomPanel::Loaded();
  auto* Bar = dynamic_cast<TVLKCustomStatusBar*>(Parent());
  if (!Bar) return;
  for (Integer i = 0; i < Bar->Panels()->Count(); ++i) {
    TVLKStatusPanel* P = Bar->Panels()->Items(i);
    if (P->BarPanelId() != FId) continue;
    if (P->FControl && P->FControl != this) delete P->FControl;
    P->FControl = this;
    FreeNotification(Bar);
    break;
  }
}

// ---- Style props --------------------------------------------------------------------------------

TVLKStatusStyleProps::TVLKStatusStyleProps(TVLKStatusPanel* APanel)
    : TComponent(APanel ? APanel->StatusBar() : nullptr), FPanel(APanel) {
  // Owned by the panel's bar, or by nothing when there is no panel. As a subcomponent it is not
  // streamed on its own; the panel writes its properties under StyleProps.
  FComponentStyle.Include(csSubComponent);
}

TVLKStatusStyleProps::~TVLKStatusStyleProps() {
  // Leaves the bar's timer list only if NeedTimer joined it; with no panel or no bar reachable, as
  // while the collection is destroyed, no detach is attempted.
  if (FAttached && FPanel && FPanel->StatusBar()) FPanel->StatusBar()->DetachTimerProps(this);
}

// Default shown text is the owning panel's Text, or empty without a panel.
String TVLKStatusStyleProps::GetDisplayText() { return FPanel ? FPanel->Text() : String(); }

void TVLKStatusStyleProps::Changed() {
  // Any change in the settings is passed to the owning panel, which handles the repaint.
  if (FPanel) FPanel->PanelChanged(false);
}

void TVLKStatusStyleProps::NeedTimer() {
  // Joins at most once: FAttached keeps duplicates out of the bar's list and tells the destructor
  // to detach. Without a panel or bar nothing is marked, so a later call can still join.
  if (FAttached || !FPanel || !FPanel->StatusBar()) return;
  FPanel->StatusBar()->AttachTimerProps(this);
  FAttached = true;
}

// Resets both texts to the defaults that the subclass supplies.
void TVLKOnOff::InitTexts() { GetDefText(FOnText, FOffText); }

void TVLKOnOff::Assign(TPersistent* Source) {
  // Copies all five fields, the current value among them, then signals one change; any other
  // source goes to the base Assign.
  if (auto* S = dynamic_cast<TVLKOnOff*>(Source)) {
    FOnText = S->FOnText;
    FOnImageIndex = S->FOnImageIndex;
    FOffText = S->FOffText;
    FOffImageIndex = S->FOffImageIndex;
    FValue = S->FValue;
    Changed();
    return;
  }
  TVLKStatusStyleProps::Assign(Source);
}

// Setter body shared by the on/off fields: an unchanged value returns without signalling a change.
#define VLK_ONOFF_SET(Field, Value) \
  if (Field == Value) return;       \
  Field = Value;                    \
  Changed()

void TVLKOnOff::SetValue(bool Value) { VLK_ONOFF_SET(FValue, Value); }
void TVLKOnOff::SetOnText(const String& Value) { VLK_ONOFF_SET(FOnText, Value); }
void TVLKOnOff::SetOffText(const String& Value) { VLK_ONOFF_SET(FOffText, Value); }
void TVLKOnOff::SetOnImageIndex(Integer Value) { VLK_ONOFF_SET(FOnImageIndex, Value); }
void TVLKOnOff::SetOffImageIndex(Integer Value) { VLK_ONOFF_SET(FOffImageIndex, Value); }
#undef VLK_ONOFF_SET

// OnText is written to a stream only when it differs from the subclass's default. Both defaults
// are fetched fresh on each call rather than cached.
bool TVLKOnOff::IsOnTextStored() {
  String On, Off;
  GetDefText(On, Off);
  return FOnText != On;
}

bool TVLKOnOff::IsOffTextStored() {
  String On, Off;
  GetDefText(On, Off);
  return FOffText != Off;
}

// Order matters: the default texts first, then the current key state, then the timer, so that
// later ticks keep the value current.
void TVLKOnOffTimer::Start() {
  InitTexts();
  UpdateValue();
  NeedTimer();
}

// Each lock-key object starts polling as soon as it is made. Only the on text has a default; the
// off text defaults to empty.
TVLKCapsLock::TVLKCapsLock(TVLKStatusPanel* APanel) : TVLKOnOffTimer(APanel) { Start(); }
void TVLKCapsLock::GetDefText(String& AOnText, String& AOffText) {
  AOnText = SVLKStatusCaps;
  AOffText = String();
}
// Polled on each tick; SetValue signals a change only when the key state differs from the stored
// value.
void TVLKCapsLock::UpdateValue() { SetValue(VLKSICapsLock()); }

TVLKNumLock::TVLKNumLock(TVLKStatusPanel* APanel) : TVLKOnOffTimer(APanel) { Start(); }
void TVLKNumLock::GetDefText(String& AOnText, String& AOffText) {
  AOnText = SVLKStatusNum;
  AOffText = String();
}
void TVLKNumLock::UpdateValue() { SetValue(VLKSINumLock()); }

TVLKScrollLock::TVLKScrollLock(TVLKStatusPanel* APanel) : TVLKOnOffTimer(APanel) { Start(); }
void TVLKScrollLock::GetDefText(String& AOnText, String& AOffText) {
  AOnText = SVLKStatusScroll;
  AOffText = String();
}
void TVLKScrollLock::UpdateValue() { SetValue(VLKSIScrollLock()); }

// Not timer driven: starts in insert mode with both texts at their defaults, and changes through
// SetValue, SetTo or Assign.
TVLKInsertMode::TVLKInsertMode(TVLKStatusPanel* APanel) : TVLKOnOff(APanel) {
  InitTexts();
  FValue = true;
}
void TVLKInsertMode::GetDefText(String& AOnText, String& AOffText) {
  AOnText = SVLKStatusInsert;
  AOffText = SVLKStatusOverwrite;
}

// Reports the insert mode of the first spInsert panel only. A null bar, an old-style bar, no such
// panel, or a panel without an insert object all give true. For example, panels [Text, Insert off,
// Insert on] give false.
bool TVLKInsertMode::GetFrom(TVLKCustomStatusBar* ABar) {
  if (!ABar || ABar->OldStyle()) return true;
  for (Integer i = 0; i < ABar->Panels()->Count(); ++i) {
    TVLKStatusPanel* P = ABar->Panels()->Items(i);
    if (P->Style() != spInsert) continue;
    auto* M = dynamic_cast<TVLKInsertMode*>(P->StyleProps());
    return M ? M->Value() : true;
  }
  return true;
}

// Unlike GetFrom, this sets every spInsert panel, so all of them stay in step; it does nothing on
// a null or old-style bar.
void TVLKInsertMode::SetTo(TVLKCustomStatusBar* ABar, bool AValue) {
  if (!ABar || ABar->OldStyle()) return;
  for (Integer i = 0; i < ABar->Panels()->Count(); ++i) {
    TVLKStatusPanel* P = ABar->Panels()->Items(i);
    if (P->Style() != spInsert) continue;
    if (auto* M = dynamic_cast<TVLKInsertMode*>(P->StyleProps())) M->SetValue(AValue);
  }
}

// Starts with the short date format, computes the text at once, then joins the bar's timer so that
// each tick can refresh it.
TVLKCurrentDateTime::TVLKCurrentDateTime(TVLKStatusPanel* APanel) : TVLKStatusStyleProps(APanel) {
  FFormat = FormatSettings.ShortDateFormat;
  UpdateValue();
  NeedTimer();
}

void TVLKCurrentDateTime::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLKCurrentDateTime*>(Source)) {
    FValue = S->FValue;
    FFormat = S->FFormat;
    Changed();
    return;
  }
  TVLKStatusStyleProps::Assign(Source);
}

// Formats the clock's time and signals a change only when the text differs. With a date-only
// format, the ticks within one day cause no repaint.
void TVLKCurrentDateTime::UpdateValue() {
  String V = FormatDateTime(FFormat, ClockNow());
  if (V == FValue) return;
  FValue = V;
  Changed();
}

// A new format recomputes the text at once rather than waiting for the next tick.
void TVLKCurrentDateTime::SetFormat(const TVLKDateTimeFormat& Value) {
  if (FFormat == Value) return;
  FFormat = Value;
  UpdateValue();
}

// One slot per data-aware kind: registering again replaces the previous class.
void TVLKDBAwareProps::RegisterStateProps(TVLKStatusPropsClass AClass) { DbStateProps = AClass; }
void TVLKDBAwareProps::RegisterFieldProps(TVLKStatusPropsClass AClass) { DbFieldProps = AClass; }
// Clears only a slot that still holds this class, so unregistering a class that was since replaced
// leaves its replacement in place.
void TVLKDBAwareProps::UnregisterProps(TVLKStatusPropsClass AClass) {
  if (DbStateProps == AClass) DbStateProps = nullptr;
  if (DbFieldProps == AClass) DbFieldProps = nullptr;
}
// Throws EVLKDBAwareProps when no class is registered. SetStyle calls it before changing anything,
// and the creators call it before making an object.
void TVLKDBAwareProps::CheckFeatures(TVLKStatusPropsClass AClass) {
  if (!AClass) throw EVLKDBAwareProps(SVLKDataAwareUnavailable);
}
TVLKStatusStyleProps* TVLKDBAwareProps::CreateState(TVLKStatusPanel* APanel) {
  CheckFeatures(DbStateProps);
  return DbStateProps(APanel);
}
TVLKStatusStyleProps* TVLKDBAwareProps::CreateField(TVLKStatusPanel* APanel) {
  CheckFeatures(DbFieldProps);
  return DbFieldProps(APanel);
}

// ---- Panel --------------------------------------------------------------------------------------

TVLKStatusPanel::TVLKStatusPanel(TCollection* Collection)
    : TCollectionItem(nullptr),
      FBevel(new TStatusPanelBevel(nullptr)),
      FFont(new TFont),
      FFont3D(new TVLK3DCaption(nullptr)),
      FLayout(new TVLKGlyphTextLayout(nullptr)) {
  // Each part's OnChange goes to PartChanged, so editing the bevel, font, 3D caption or layout
  // updates the panel. The collection is set before UpdateProps so that a new settings object can
  // already reach the bar through StatusBar when it joins the timer.
  FBevel->SetOnChange(MakeMethod(this, &TVLKStatusPanel::PartChanged));
  FFont->SetHeight(ScaleToCurrent(Collection, FFont->Height()));
  FFont->SetOnChange(MakeMethod(this, &TVLKStatusPanel::PartChanged));
  FFont3D->SetOnChange(MakeMethod(this, &TVLKStatusPanel::PartChanged));
  // Default width is 50; ScaleToCurrent returns its value unchanged.
  FSize = ScaleToCurrent(Collection, 50);
  FLayout->SetOnChange(MakeMethod(this, &TVLKStatusPanel::PartChanged));
  SetCollection(Collection);
  UpdateProps();
}

TVLKStatusPanel::~TVLKStatusPanel() {
  // The hosted control is deleted before the settings object. Change handlers are then unhooked so
  // the parts, freed afterwards, cannot call back into this panel.
  delete FControl;
  FControl = nullptr;
  FStyleProps.reset();
  FFont3D->SetOnChange(nullptr);
  FFont->SetOnChange(nullptr);
  FBevel->SetOnChange(nullptr);
  FLayout->SetOnChange(nullptr);
}

// Null when the panel is not in a TVLKStatusPanels collection, or when that collection's bar link
// is cleared, as it is during the collection's destruction.
TVLKCustomStatusBar* TVLKStatusPanel::StatusBar() const {
  auto* C = dynamic_cast<TVLKStatusPanels*>(Collection());
  return C ? C->StatusBar() : nullptr;
}

// Bevel, Font and Font3D copy into the panel's own objects; the panel keeps its objects and the
// caller keeps Value.
void TVLKStatusPanel::SetBevel(TVLKBevel* Value) {
  FBevel->Assign(Value);
  Changed(false);
}

void TVLKStatusPanel::SetFont(TFont* Value) {
  FFont->Assign(Value);
  Changed(false);
}

void TVLKStatusPanel::SetFont3D(TVLK3DCaption* Value) {
  FFont3D->Assign(Value);
  Changed(false);
}

void TVLKStatusPanel::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed(false);
}

void TVLKStatusPanel::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed(false);
}

void TVLKStatusPanel::SetAlignment(TVLKAlignment Value) {
  if (FLayout->Alignment() == Value) return;
  FLayout->SetAlignment(Value);
}

void TVLKStatusPanel::SetInteger(Integer Index, Integer Value) {
  // Index 0 selects Size and any other index selects Left. A geometry change calls Changed(true)
  // because it moves the panels that follow; content setters use Changed(false).
  Integer& Field = Index == 0 ? FSize : FLeft;
  if (Field == Value) return;
  Field = Value;
  Changed(true);
}

void TVLKStatusPanel::SetStyleProps(TVLKStatusStyleProps* Value) {
  // Copies into the existing object rather than adopting Value. Nothing happens when this style
  // has no settings object or Value is null, so Style must be set first, as Assign does.
  if (FStyleProps && Value) FStyleProps->Assign(Value);
}

void TVLKStatusPanel::SetPlace(Integer Value) {
  // While the bar reads its Panels list, the place is only recorded in FReadPlace for
  // PlaceReadPanels; at any other time the panel moves at once.
  TVLKCustomStatusBar* Bar = StatusBar();
  if (Bar && Bar->FReadingPanels) {
    FReadPlace = Value;
    return;
  }
  SetIndex(Value);
}

void TVLKStatusPanel::SetStyle(TVLKStatusPanelStyle Value) {
  if (Value == FStyle) return;
  // A data-aware style with no class registered is refused before anything changes: freeing the
  // panel control and the settings object first would leave the panel, back at its old style,
  // without them (a panel control and what it holds lost to a refused change).
  if (Value == spDBState) TVLKDBAwareProps::CheckFeatures(DbStateProps);
  if (Value == spDBField) TVLKDBAwareProps::CheckFeatures(DbFieldProps);
  const TVLKStatusPanelStyle Old = FStyle;
  // A failed change keeps the previous style value.
  auto Undo = OnScopeFailure([&] { FStyle = Old; });
  // The new style's settings object is made before anything is freed: a registered data-aware
  // class that fails to make its object leaves the panel as a refused style does, with its panel
  // control (and what was put on it) and its settings object.
  std::unique_ptr<TVLKStatusStyleProps> Props(MakeProps(Value));
  // Leaving spPanel deletes the hosted control. FControl is cleared first so that a removal notice
  // reaching the bar's Notification finds no panel still pointing at the control.
  if (Old == spPanel && Value != spPanel && FControl) {
    TVLKStatusCustomPanel* C = FControl;
    FControl = nullptr;
    delete C;
  }
  FStyle = Value;
  TVLKCustomStatusBar* Bar = StatusBar();
  // A control is made here only outside loading: while the owner loads, the control comes from the
  // stream and joins its panel in Loaded through BarPanelId. It stays hidden until PaintPanel
  // positions and shows it.
  if (Value == spPanel && !FControl && Bar && Bar->Owner() && !Loading(Bar->Owner())) {
    auto* C = new TVLKStatusCustomPanel(Bar->Owner());
    C->SetVisible(false);
    const Integer Id = Bar->NextBarPanelId();
    C->SetParent(Bar);
    C->SetBarPanelId(Id);
    // The control belongs to the form: the bar asks to hear when it goes.
    C->FreeNotification(Bar);
    // Panel and control share the id; it is the link that survives streaming.
    FBarPanelId = Id;
    FControl = C;
  }
  // The move frees the old settings object, and only after the new one exists.
  FStyleProps = std::move(Props);
  Changed(false);
}

void TVLKStatusPanel::UpdateProps() {
  // The old object is freed first, so its timer detach happens before the new object attaches.
  FStyleProps.reset();
  FStyleProps.reset(MakeProps(FStyle));
}

// Returns a new object that the caller owns, or null for text, owner draw and panel styles. The
// data-aware cases throw when their class is not registered.
TVLKStatusStyleProps* TVLKStatusPanel::MakeProps(TVLKStatusPanelStyle Style) {
  TVLKStatusStyleProps* P = nullptr;
  switch (Style) {
    case spCapsLock: P = Make<TVLKCapsLock>(this); break;
    case spNumLock: P = Make<TVLKNumLock>(this); break;
    case spScrollLock: P = Make<TVLKScrollLock>(this); break;
    case spInsert: P = Make<TVLKInsertMode>(this); break;
    case spDateTime: P = Make<TVLKCurrentDateTime>(this); break;
    case spDBState: P = TVLKDBAwareProps::CreateState(this); break;
    case spDBField: P = TVLKDBAwareProps::CreateField(this); break;
    default: break;
  }
  return P;
}

// Indexes STYLE_NAMES directly by the enum value.
String TVLKStatusPanel::GetStyleName(TVLKStatusPanelStyle S) { return STYLE_NAMES[S]; }

String TVLKStatusPanel::GetDisplayName() {
  // In editors a text panel with text shows its quoted text, and every other panel shows its style
  // name.
  if (FStyle == spText && !FText.empty()) return QuotedStr(FText);
  return GetStyleName(FStyle);
}

void TVLKStatusPanel::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TVLKStatusPanel*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  // Style is set before StyleProps, so the copied settings land in an object of the right class.
  SetBevel(S->Bevel());
  SetSize(S->Size());
  SetLeft(S->Left());
  SetStyle(S->Style());
  SetStyleProps(S->StyleProps());
  SetImageIndex(S->ImageIndex());
  SetText(S->Text());
  SetAlignment(S->Alignment());
  SetFont(S->Font());
  SetFont3D(S->Font3D());
}

// BarPanelId is always written. DisplayName is only read and thrown away, so a stream that carries
// it still loads. StyleProps is written only when the style has a settings object.
void TVLKStatusPanel::DefineProperties(TFiler* Filer) {
  TCollectionItem::DefineProperties(Filer);
  Filer->DefineProperty(
      u"BarPanelId", [this](TReader* R) { FBarPanelId = R->ReadInteger(); },
      [this](TWriter* W) { W->WriteInteger(FBarPanelId); }, true);
  Filer->DefineProperty(
      u"DisplayName", [](TReader* R) { R->ReadString(); }, nullptr, false);
  // The props object of the style (made by Style, which is read first).
  Filer->DefineProperty(
      u"StyleProps",
      [this](TReader* R) {
        R->ReadListBegin();
        // Without a settings object, each name and value pair is skipped until the empty name that
        // ends the list, so the rest of the stream still reads.
        if (FStyleProps) {
          R->ReadProperties(FStyleProps.get());
        } else {
          while (!R->ReadPropName().empty()) R->SkipValue();
        }
      },
      [this](TWriter* W) {
        W->WriteListBegin();
        W->WriteProperties(FStyleProps.get());
      },
      FStyleProps != nullptr);
}

// Scales the font height, width and left inset by M/D. For example, M 144 and D 96 turn a 50-pixel
// panel into a 75-pixel one. A D of zero is ignored so there is no division by zero.
void TVLKStatusPanel::ChangeScale(Integer M, Integer D) {
  if (D == 0) return;
  FFont->SetHeight(MulDiv(FFont->Height(), M, D));
  FSize = MulDiv(FSize, M, D);
  FLeft = MulDiv(FLeft, M, D);
  Changed(false);
}

// The window layer draws at 96 pixels per inch throughout.
Integer TVLKStatusPanel::ScaleToCurrent(TCollection*, Integer N) { return N; }

// ---- Panels collection --------------------------------------------------------------------------

TVLKStatusPanels::TVLKStatusPanels(TVLKCustomStatusBar* AStatusBar)
    : TCollection(ItemClassOf<TVLKStatusPanel>()), FStatusBar(AStatusBar) {}

TVLKStatusPanels::~TVLKStatusPanels() {
  // Panels leaving during destruction must not reach a bar that is going away.
  FStatusBar = nullptr;
  Clear();
}

// Reports the bar as owner; this is null once the collection is being destroyed.
TPersistent* TVLKStatusPanels::GetOwner() { return FStatusBar; }

// An item change repaints just that panel, and a null item invalidates the whole bar. Nothing
// happens once the bar link is cleared.
void TVLKStatusPanels::Update(TCollectionItem* Item) {
  if (!FStatusBar) return;
  if (Item)
    FStatusBar->UpdatePanel(Item->Index());
  else
    FStatusBar->Invalidate();
}

// ---- The bar ------------------------------------------------------------------------------------

namespace {
// Set by the first bar constructed, so TVLKStatusCustomPanel is registered for streaming once per
// process.
bool Registered = false;
}

TVLKCustomStatusBar::TVLKCustomStatusBar(TComponent* AOwner) : TVLKCustomBevelPanel(AOwner) {
  // Opaque and handling clicks itself. Parent background and accepting dropped child controls are
  // both taken away.
  SetControlStyle(
      (ControlStyle() + TControlStyle{csOpaque, csCaptureMouse, csClickEvents, csDoubleClicks}) -
      TControlStyle{csParentBackground, csAcceptsControls});
  FPanels = std::make_unique<TVLKStatusPanels>(this);
  FFont3D = std::make_unique<TVLK3DCaption>(nullptr);
  FFont3D->SetOnChange([this](TObject* S) { GetChange(S); });
  SetSizeGrip(true);
  // Docks at the bottom, 19 pixels tall by default.
  SetAlign(alBottom);
  SetBounds(Left(), Top(), Width(), 19);
  FImagesLink = std::make_unique<TChangeLink>();
  FImagesLink->SetOnChange(MakeMethod(this, &TVLKCustomStatusBar::ImagesChanged));
  // One 250 ms timer serves every polling panel; it stays off until AttachTimerProps enables it.
  FTimer = std::make_unique<TTimer>(nullptr);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(250);
  FTimer->SetOnTimer(MakeMethod(this, &TVLKCustomStatusBar::TimerTick));
  if (!Registered) {
    RegisterComponentClass<TVLKStatusCustomPanel>();
    Registered = true;
  }
}

TVLKCustomStatusBar::~TVLKCustomStatusBar() {
  // The image list is dropped first, which unregisters the change link and the free notice. Panels
  // are freed while their collection has already cleared its bar link, so their settings objects
  // do not reach back. The timer is stopped and unhooked before the list of polled objects goes.
  SetImages(nullptr);
  FImagesLink->SetOnChange(nullptr);
  FPanels.reset();
  FFont3D->SetOnChange(nullptr);
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer(nullptr);
  FTimerProps.reset();
}

void TVLKCustomStatusBar::SetBoolean(Integer Index, bool Value) {
  // Index 0 is SimplePanel, 2 is OldStyle and 3 is AutoSizeLastPanel; any other index is ignored.
  // Turning OldStyle on at design time shows a warning, but not while loading.
  bool* Field = Index == 0   ? &FSimplePanel
                : Index == 2 ? &FOldStyle
                : Index == 3 ? &FAutoSizeLastPanel
                             : nullptr;
  if (!Field || *Field == Value) return;
  if (Index == 2 && Value && Designing(this) && !Loading(this))
    Application->MessageBox(SVLKOldStyleNotRecommended, String(), MB_OK);
  *Field = Value;
  GetChange(nullptr);
}

void TVLKCustomStatusBar::SetAlignment(TVLKAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TVLKCustomStatusBar::SetSimpleText(const String& Value) {
  if (FSimpleText == Value) return;
  FSimpleText = Value;
  Invalidate();
}

void TVLKCustomStatusBar::SetPanels(TVLKStatusPanels* Value) {
  // Copies the panels from Value; the bar keeps its own collection.
  FPanels->Assign(Value);
  Invalidate();
}

void TVLKCustomStatusBar::SetListIndex(Integer Value) {
  if (FListIndex == Value) return;
  FListIndex = Value;
  Invalidate();
}

void TVLKCustomStatusBar::SetControlGap(Integer Value) {
  if (FGap == Value) return;
  FGap = Value;
  Invalidate();
}

void TVLKCustomStatusBar::SetImages(TCustomImageList* Value) {
  // Moves the change link and free notice from the old list to the new one, so that list changes
  // repaint the bar and a freed list clears FImages through Notification.
  if (FImages == Value) return;
  if (FImages) {
    FImages->UnRegisterChanges(FImagesLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (FImages) {
    FImages->RegisterChanges(FImagesLink.get());
    FImages->FreeNotification(this);
  }
  Invalidate();
}

void TVLKCustomStatusBar::ImagesChanged(TObject*) { Invalidate(); }

void TVLKCustomStatusBar::UpdatePanel(Integer Index) {
  // Invalidates only the rectangle the panel last painted, moved into form coordinates and clipped
  // to the visible form area. Nothing happens for an old-style bar, a bar without a handle, an
  // index out of range, or a panel never painted, whose rect is empty.
  if (FOldStyle || !HandleAllocated()) return;
  if (Index < 0 || Index >= FPanels->Count()) return;
  // Only the rectangle the panel was last painted in.
  TRect R = FPanels->Items(Index)->FRenderRect;
  TCustomForm* F = GetParentForm(this);
  if (!F || R.IsEmpty()) return;
  const TPoint O = FormClientOrigin();
  OffsetRect(R, O.X, O.Y);
  if (IntersectRect(R, R, VisibleFormRect())) F->InvalidateFormRect(R);
}

void TVLKCustomStatusBar::AttachTimerProps(TVLKStatusStyleProps* AProps) {
  // Duplicates are kept out by NeedTimer's FAttached flag, not here. The timer runs while at least
  // one object is listed.
  if (!FTimerProps) FTimerProps = std::make_unique<std::vector<TVLKStatusStyleProps*>>();
  FTimerProps->push_back(AProps);
  FTimer->SetEnabled(true);
}

void TVLKCustomStatusBar::DetachTimerProps(TVLKStatusStyleProps* AProps) {
  if (!FTimerProps) return;
  // Removes every copy of AProps. The last removal frees the list and stops the timer, so a bar
  // with no polling objects has no timer running.
  std::erase(*FTimerProps, AProps);
  if (FTimerProps->empty()) {
    FTimerProps.reset();
    FTimer->SetEnabled(false);
  }
}

void TVLKCustomStatusBar::TimerTick(TObject*) {
  if (!FTimerProps) return;
  // A handler may detach props (a style change): walk a copy.
  const std::vector<TVLKStatusStyleProps*> Props = *FTimerProps;
  // Each object is checked against the live list before its tick, so one detached by an earlier
  // handler during the same tick is skipped.
  for (TVLKStatusStyleProps* P : Props)
    if (FTimerProps && std::find(FTimerProps->begin(), FTimerProps->end(), P) != FTimerProps->end())
      P->OnTimer();
}

// Under a custom style the bar's texts take the style's pane text colour, as labels and buttons
// take theirs, while seFont is among the bar's style elements.
TColor TVLKCustomStatusBar::GetThemedPaneTextColor(TColor ADefault) {
  if (!UseVCLStyles() || !StyleElements().Contains(seFont)) return ADefault;
  TThemedElementDetails D{};
  VLKThemeServices()->GetDetails(teStatus, tsPane, D);
  TColor C = clNone;
  // A style that gives no colour, or gives clNone, keeps ADefault.
  if (StyleServices()->GetElementColor(D, ecTextColor, C) && C != clNone) return C;
  return ADefault;
}

// True if any child is not a panel control, such as a plain label left in the bar.
bool TVLKCustomStatusBar::HasOldStyleControls() {
  for (Integer i = 0; i < ControlCount(); ++i)
    if (!dynamic_cast<TVLKStatusCustomPanel*>(Controls(i))) return true;
  return false;
}

Integer TVLKCustomStatusBar::NextBarPanelId() {
  // One above every id in use: a count of the children would repeat the id of a
  // control that still exists after an earlier one was removed.
  Integer Max = 0;
  for (Integer i = 0; i < FPanels->Count(); ++i)
    Max = std::max(Max, FPanels->Items(i)->BarPanelId());
  for (Integer i = 0; i < ControlCount(); ++i)
    if (auto* C = dynamic_cast<TVLKStatusCustomPanel*>(Controls(i)))
      Max = std::max(Max, C->BarPanelId());
  return Max + 1;
}

// Routes a validation message to the simple text when SimplePanel is on, otherwise to the panel
// numbered ValidationPanelNumber; an out-of-range number drops the message.
void TVLKCustomStatusBar::SetErrorMessage(const String& Msg, Integer) {
  if (FSimplePanel)
    SetSimpleText(Msg);
  else if (FValidationPanelNumber >= 0 && FValidationPanelNumber < FPanels->Count())
    FPanels->Items(FValidationPanelNumber)->SetText(Msg);
}

// Reads back from the same place SetErrorMessage writes to; empty when the number is out of range.
String TVLKCustomStatusBar::GetLastErrorMessage() {
  if (FSimplePanel) return FSimpleText;
  if (FValidationPanelNumber >= 0 && FValidationPanelNumber < FPanels->Count())
    return FPanels->Items(FValidationPanelNumber)->Text();
  return String();
}

void TVLKCustomStatusBar::DefineProperties(TFiler* Filer) {
  TVLKCustomBevelPanel::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Panels",
      [this](TReader* R) {
        R->ReadCollectionBegin();
        // Reading replaces all panels inside an update bracket that ends even if a row throws.
        // FReadingPanels is held true only while rows are read, so SetPlace records places instead
        // of moving panels; PlaceReadPanels then applies them.
        FPanels->BeginUpdate();
        auto Done = OnScopeExit([this] { FPanels->EndUpdate(); });
        FPanels->Clear();
        {
          TRestore<bool> Reading(FReadingPanels, true);
          while (!R->EndOfList()) {
            R->ReadListBegin();
            R->ReadProperties(FPanels->Add());
          }
        }
        R->ReadListEnd();
        PlaceReadPanels();
      },
      [this](TWriter* W) {
        // Each panel is written as a list of its properties; the Panels property is written only
        // when there are panels.
        W->WriteCollectionBegin();
        for (Integer i = 0; i < FPanels->Count(); ++i) {
          W->WriteListBegin();
          W->WriteProperties(FPanels->Items(i));
        }
        W->WriteListEnd();
      },
      FPanels->Count() > 0);
}

// Each panel read takes the place it names once all are there: moved as its row arrived, the
// first panel of a form naming place 2 had no place 2 to go to yet, and the form was not read.
// Panels naming one place keep their stream order there; a panel naming none (a form stored
// before panels named their places) is placed by its position in the stream; a place beyond the
// panels only orders.
void TVLKCustomStatusBar::PlaceReadPanels() {
  // For example, three panels read with places 2, none and 0 get the keys 2, 1 and 0. Sorting
  // gives third, second, first, and they take indexes 0, 1 and 2.
  std::vector<std::pair<Integer, TVLKStatusPanel*>> Order;
  for (Integer i = 0; i < FPanels->Count(); ++i) {
    TVLKStatusPanel* P = FPanels->Items(i);
    Order.emplace_back(P->FReadPlace.value_or(i), P);
    P->FReadPlace.reset();
  }
  std::stable_sort(Order.begin(), Order.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  // Indexes are assigned in ascending order: each SetIndex moves a panel in front of those not yet
  // placed, so earlier placements stay put.
  for (Integer i = 0; i < static_cast<Integer>(Order.size()); ++i)
    Order[static_cast<std::size_t>(i)].second->SetIndex(i);
}

// The panel controls (owned by the bar's owner, which need not be the root), then the plain
// controls in the bar that the root owns: an older form's glyph label comes back inside its bar,
// where it makes the bar old style.
void TVLKCustomStatusBar::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // Children are collected first, so the walk does not depend on the child list staying unchanged
  // while Proc runs.
  std::vector<TControl*> Children;
  for (Integer i = 0; i < ControlCount(); ++i) Children.push_back(Controls(i));
  for (TControl* C : Children)
    if (dynamic_cast<TVLKStatusCustomPanel*>(C) ||
        (C->Owner() == Root && !C->ComponentStyle().Contains(csSubComponent)))
      Proc(C);
}

void TVLKCustomStatusBar::Loaded() {
  // A bar read with no panels but with other child controls switches to old style through
  // SetBoolean, which also signals the change; an OldStyle already set stays.
  SetBoolean(2, FOldStyle || (FPanels->Count() == 0 && HasOldStyleControls()));
  TVLKCustomBevelPanel::Loaded();
}

void TVLKCustomStatusBar::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKCustomBevelPanel::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Compared by address: a control being deleted may no longer answer to its own class.
  if (FPanels)
    for (Integer i = 0; i < FPanels->Count(); ++i) {
      TVLKStatusPanel* P = FPanels->Items(i);
      if (!P->FControl || static_cast<TComponent*>(P->FControl) != AComponent) continue;
      P->FControl = nullptr;
      // The panel falls back to text. FControl is cleared first, so SetStyle does not delete the
      // control that is already being removed.
      P->SetStyle(spText);
    }
  if (!AComponent || AComponent != FImages) return;
  if (AComponent->ComponentState().Contains(csDestroying)) {
    // What is left of a list being destroyed takes no call: its own destructor unbinds the
    // change link, and the free notice went with the removal.
    FImages = nullptr;
    Invalidate();
  } else {
    SetImages(nullptr);
  }
}

void TVLKCustomStatusBar::ChangeScale(Integer M, Integer D) {
  // Equal factors change nothing; otherwise each panel rescales its own font and sizes.
  if (M == D) return;
  for (Integer i = 0; i < FPanels->Count(); ++i) FPanels->Items(i)->ChangeScale(M, D);
}

void TVLKCustomStatusBar::AlignControls(TControl* AControl, TRect& Rect) {
  // Aligned children stay clear of the grip.
  if (SizeGrip()) Rect.Right -= 12;
  TVLKCustomBevelPanel::AlignControls(AControl, Rect);
}

// Walks cumulative panel widths from x 0. With widths 50 and 80, X 100 gives panel 1, X 50 gives
// panel 0 (a boundary belongs to the left panel), and X 200 gives -1. X at or below 0 gives panel
// 0 when any panel exists. An old-style bar has no panels to hit.
Integer TVLKCustomStatusBar::PanelAtX(Integer X) {
  if (FOldStyle) return -1;
  const Integer Count = FPanels->Count();
  Integer i = 0, s = 0;
  while (s < X && i < Count) {
    s += FPanels->Items(i)->Size();
    if (s < X) ++i;
  }
  return i < Count ? i : -1;
}

void TVLKCustomStatusBar::WMLButtonDown(TWMMouse& Message) {
  TVLKCustomBevelPanel::WMLButtonDown(Message);
  // XPos is read as a signed 16-bit value, so a position left of the bar comes through as
  // negative.
  const Integer i = PanelAtX(static_cast<int16_t>(Message.XPos));
  if (i >= 0 && FOnPanelClick) FOnPanelClick(this, i);
}

void TVLKCustomStatusBar::WMSize(TWMSize& Message) {
  // Resize runs only after loading. The whole bar is then invalidated, because the auto-sized last
  // panel and the grip depend on the width.
  if (!Loading(this)) Resize();
  TVLKCustomBevelPanel::WMSize(Message);
  Invalidate();
}

// ---- Painting -----------------------------------------------------------------------------------

void TVLKCustomStatusBar::PaintGrip(TCanvas* C, const TRect& R) {
  // A themed grip is drawn as one element in a strip 16 or 19 pixels wide at the right edge.
  // Otherwise three diagonal strokes in shadow, white and face colour fill the bottom-right
  // 13-pixel square.
  const TVLKThemeMode M = UseThemeMode();
  if (M != ttmNone) {
    TRect G = R;
    if (M == ttmPlatform) {
      G.Left = R.Right - 16;
    } else {
      G.Left = R.Right - 19;
      G.Bottom = R.Bottom - 1;
    }
    VLKThemeServices()->DrawElement(M, C, tsGripper, G, nullptr);
    return;
  }
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetColor(Color());
  C->Pen()->SetWidth(1);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color());
  C->Rectangle(R.Right - 13, R.Bottom - 13, R.Right, R.Bottom);
  // Draws three parallel strokes 4 pixels apart, offset from the bottom-right corner. For example,
  // the first shadow stroke runs from (Right-2, Bottom-12) to (Right-12, Bottom-2).
  auto Lines = [&](TColor Col, Integer W, Integer X1, Integer Y1, Integer X2, Integer Y2) {
    C->Pen()->SetColor(Col);
    C->Pen()->SetWidth(W);
    for (Integer k = 0; k < 3; ++k) {
      C->MoveTo(R.Right + X1, R.Bottom + Y1 + 4 * k);
      C->LineTo(R.Right + X2 + 4 * k, R.Bottom + Y2);
    }
  };
  Lines(clBtnShadow, 2, -2, -12, -12, -2);
  Lines(clWhite, 1, -2, -13, -14, -1);
  Lines(Color(), 1, -1, -11, -11, -1);
  C->Pen()->SetWidth(1);
  // With a positive BevelExtend, the grip square's right and bottom edges are redrawn in
  // clBtnFace. The corner pixel is set separately because LineTo leaves out its end point.
  if (TVLKBevel* B = GetBevel(); B && B->BevelExtend() > 0) {
    C->Pen()->SetColor(clBtnFace);
    C->MoveTo(R.Right - 1, R.Bottom - 13);
    C->LineTo(R.Right - 1, R.Bottom - 1);
    C->LineTo(R.Right - 14, R.Bottom - 1);
    C->SetPixels(R.Right - 1, R.Bottom - 1, clBtnFace);
  }
}

// Lays out panel i from X and moves X to its right edge, so calls made in index order tile the
// panels left to right. The rect is kept in FRenderRect for UpdatePanel before anything is drawn.
void TVLKCustomStatusBar::PaintPanel(Integer i, Integer& X, const TRect& R, TVLKThemeMode M) {
  TVLKStatusPanel* P = FPanels->Items(i);
  const bool Last = i == FPanels->Count() - 1;
  TCanvas* C = Canvas();
  TRect PR{X, R.Top, X + P->Size(), R.Bottom};
  if (M == ttmPlatform) PR.Top += 2;
  // For example, with R.Right 400 and panels 50 and 80 wide starting at X 0, the last panel spans
  // 50 to 400 instead of 50 to 130. A last panel already past R.Right keeps its width.
  if (Last && FAutoSizeLastPanel && PR.Right < R.Right) PR.Right = R.Right;
  X = PR.Right;
  P->FRenderRect = PR;
  if (M != ttmNone)
    VLKThemeServices()->DrawElement(M, C, PANES[Last ? 1 : 0], PR, nullptr);
  else
    PR = P->Bevel()->PaintBevel(C, PR, CheckOptimized());
  // Content is inset by the panel's Left after the bevel, which may itself have shrunk PR.
  PR.Left += P->Left();
  C->SetFont(P->Font());
  C->Font()->SetColor(GetThemedPaneTextColor(P->Font()->Color()));
  String Text = P->Text();
  Integer Image = -1;
  // A settings object supplies the shown text and image. An image of -1 falls back to the panel's
  // ImageIndex, and OnGetImageIndex can still change the result.
  if (TVLKStatusStyleProps* SP = P->StyleProps()) {
    Text = SP->GetDisplayText();
    Image = SP->GetImageIndex();
  }
  if (Image == -1) Image = P->ImageIndex();
  if (FOnGetImageIndex) FOnGetImageIndex(this, i, Image);
  const TVLKDrawTextStyles Ext{Enabled() ? dtEnabled : dtDisabled, dtRectClip};
  switch (P->Style()) {
    case spOwnerDraw:
      if (FOnOwnerDrawPanel) FOnOwnerDrawPanel(this, i, PR, C);
      break;
    case spPanel:
      // The hosted control fills the panel, less 13 pixels on the last panel when the grip shows,
      // and is made visible here after being created hidden.
      if (TVLKStatusCustomPanel* Ctl = P->Control()) {
        if (Last && SizeGrip()) PR.Right -= 13;
        Ctl->SetBounds(PR.Left, PR.Top, PR.Width(), PR.Height());
        Ctl->SetVisible(true);
      }
      break;
    default: {
      std::unique_ptr<TBitmap> Glyph;
      TVLKGlyphTransp T = TVLKGlyphTransp::Opaque();
      // A glyph is drawn only for a valid image. Its transparency uses the bitmap's alpha when it
      // has one, otherwise a transparent colour.
      if (FImages && VLKIMLIsValidItem(FImages, FListIndex, Image)) {
        Glyph = std::make_unique<TBitmap>();
        VLKIMLItemBitmap(FImages, FListIndex, Image, Glyph.get(), clNone);
        if (!VLKGlyphTranspTrySetAlpha(T, Glyph.get())) VLKGlyphTranspTrySetColor(T, Glyph.get());
      }
      C->Brush()->SetStyle(bsClear);
      VLKDrawTextAndGlyph(C, Text, P->Font3D(), PR, Glyph.get(), P->Layout(), false, false, T, Ext,
                          DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
      break;
    }
  }
}

void TVLKCustomStatusBar::Paint() {
  // Nothing is drawn while loading. A themed bar that is not old style draws the status
  // background; any other bar fills itself and paints its bevel, which shrinks R.
  if (ComponentState().Contains(csLoading)) return;
  const TVLKThemeMode M = UseThemeMode();
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  if (!FOldStyle && M != ttmNone) {
    VLKThemeServices()->DrawElement(M, C, tsStatusRoot, R, nullptr);
  } else {
    FillControl();
    if (TVLKBevel* B = GetBevel()) R = B->PaintBevel(C, R, CheckOptimized());
  }
  // Each part is guarded alone: a failure is reported and the other parts still paint. It is
  // reported rather than swallowed, so that a panel left empty by a fault can be explained.
  if (FOldStyle) {
    // Old style reserves GRIP_SZ at the right for the grip and insets the rest by BORDER_SZ. No
    // panels are drawn there, only the simple text when SimplePanel is on.
    if (SizeGrip()) {
      VLKPaintGuarded(u"TVLKCustomStatusBar.PaintGrip", [&] { PaintGrip(C, R); });
      R.Right -= GRIP_SZ;
    }
    R = {R.Left + BORDER_SZ, R.Top + BORDER_SZ, R.Right - BORDER_SZ, R.Bottom - BORDER_SZ};
  }
  // FInnerRect records the area left for the content.
  FInnerRect = R;
  if (FSimplePanel) {
    VLKPaintGuarded(u"TVLKCustomStatusBar.Paint", [&] {
      TRect PR = R;
      if (M == ttmPlatform) PR.Top += 2;
      if (M != ttmNone) VLKThemeServices()->DrawElement(M, C, PANES[1], PR, nullptr);
      C->SetFont(Font());
      C->Font()->SetColor(GetThemedPaneTextColor(Font()->Color()));
      C->Brush()->SetStyle(bsClear);
      VLKDrawTextExt(C, FSimpleText, FFont3D.get(), PR,
                     TVLKALIGNFLAGS[FAlignment] | DT_EXPANDTABS | DT_SINGLELINE | DT_NOPREFIX,
                     TVLKDrawTextStyles{Enabled() ? dtEnabled : dtDisabled, dtClip}, nullptr);
    });
  } else if (!FOldStyle) {
    // X passes through the calls, so each panel starts where the previous one ended. This holds
    // even when a panel's drawing fails, because X advances before drawing.
    Integer X = R.Left;
    for (Integer i = 0; i < FPanels->Count(); ++i)
      VLKPaintGuarded(u"TVLKCustomStatusBar.PaintPanel", [&] { PaintPanel(i, X, R, M); });
  }
  // The grip is drawn last, over the panels, and only when the owner is a TForm that is not
  // maximized.
  if (!FOldStyle && SizeGrip()) {
    auto* F = dynamic_cast<TForm*>(Owner());
    if (F && !IsZoomed(F->Handle()))
      VLKPaintGuarded(u"TVLKCustomStatusBar.PaintGrip", [&] { PaintGrip(C, R); });
  }
}
