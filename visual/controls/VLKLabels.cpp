/*
 * Provides the program's labels: a shared base with accelerator focusing, an optional twinkle
 * timer, font smoothing and label hints; a simple label that can act as a link; and a glyph label
 * that draws one image-list cell beside its caption inside a bevel. Most setters end in GetChange
 * or CorrectBounds, so every change first re-measures the label (when it sizes itself) and then
 * repaints. Link clicks go through one replaceable opener that VLKSetLinkOpener swaps and
 * VLKOpenLinkTarget backs by default. The twinkle timer flips FTwinkleFlag, and Paint reads that
 * flag to show the normal colour, the twinkle colour or nothing. The property tables at the top
 * list what a form stores of each label.
 */
#include "VLKLabels.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "ActnList.h"
#include "Clipbrd.h"
#include "ControlRows.h"
#include "ComponentStreams.h"
#include "Files.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "ShellOpen.h"
#include "StyleServices.h"
#include "VLKContainer.h"
#include "VLKLabelsConsts.h"
#include "VLKProcs.h"
#include "VLKStatusBar.h"
#include "VLKStrings.h"
#include "VLKSysIn.h"

// Builds one static table per label class C on first call, so each row's member pointers name that
// class's own accessors; both label tables below splice it in first.
template <class C>
std::span<const TPropInfo> TVLKBaseLabel::UsualRows() {
  static const TPropInfo Rows[] = {
      Published<&C::Caption, &C::SetCaption>(u"Caption", u"TCaption"),
      Published<&C::Color, &C::SetColor>(u"Color", u"TColor").template Stored<&C::IsColorStored>(),
      Published<&C::Enabled, &C::SetEnabled>(u"Enabled", u"Boolean").Default(true),
      Published<&C::Font, &C::SetFont>(u"Font", u"TFont").template Stored<&C::IsFontStored>(),
      Published<&C::ParentColor, &C::SetParentColor>(u"ParentColor", u"Boolean").Default(true),
      Published<&C::ParentFont, &C::SetParentFont>(u"ParentFont", u"Boolean").Default(true),
      Published<&C::ShowHint, &C::SetShowHint>(u"ShowHint", u"Boolean")
          .template Stored<&C::IsShowHintStored>(),
      Published<&C::Visible, &C::SetVisible>(u"Visible", u"Boolean").Default(true),
      // After ShowHint: reading the switch back ends the following as setting it did.
      Published<&C::ParentShowHint, &C::SetParentShowHint>(u"ParentShowHint", u"Boolean")
          .Default(true),
      Published<&C::PopupMenu, &C::SetPopupMenu>(u"PopupMenu", u"TPopupMenu"),
      Published<&C::FocusControl, &C::SetFocusControl>(u"FocusControl", u"TWinControl")};
  return Rows;
}

// The simple label stores the shared rows, then the placement and bidi rows, then its own
// settings; About is written only when StoreAbout allows it.
MORVELT_PUBLISHED_SPLICED(
    TVLKSimpleLabel, TVLKBaseLabel::UsualRows<TVLKSimpleLabel>(), ControlPlacementRows(),
    ControlBiDiRows(),
    Published<&TVLKSimpleLabel::About, &TVLKSimpleLabel::SetAbout>(u"About", u"TVLKAboutVar")
        .Stored<&TVLKSimpleLabel::StoreAbout>(),
    Published<&TVLKSimpleLabel::Action, &TVLKSimpleLabel::SetAction>(u"Action", u"TBasicAction"),
    Published<&TVLKSimpleLabel::Alignment, &TVLKSimpleLabel::SetAlignment>(u"Alignment",
                                                                           u"TVLKAlignment"),
    Published<&TVLKSimpleLabel::AutoSize, &TVLKSimpleLabel::SetAutoSize>(u"AutoSize", u"Boolean"),
    Published<&TVLKSimpleLabel::FontSmoothing, &TVLKSimpleLabel::SetFontSmoothing>(u"FontSmoothing",
                                                                                   u"Boolean"),
    Published<&TVLKSimpleLabel::Font3D, &TVLKSimpleLabel::SetFont3D>(u"Font3D", u"TVLK3DCaption"),
    Published<&TVLKSimpleLabel::Jump, &TVLKSimpleLabel::SetJump>(u"Jump", u"String"),
    Published<&TVLKSimpleLabel::ActiveColor, &TVLKSimpleLabel::SetActiveColor>(u"ActiveColor",
                                                                               u"TColor"),
    Published<&TVLKSimpleLabel::InActiveColor, &TVLKSimpleLabel::SetInActiveColor>(u"InActiveColor",
                                                                                   u"TColor"),
    Published<&TVLKSimpleLabel::JumpUnderline, &TVLKSimpleLabel::SetJumpUnderline>(u"JumpUnderline",
                                                                                   u"Boolean"),
    Published<&TVLKSimpleLabel::JumpMode, &TVLKSimpleLabel::SetJumpMode>(u"JumpMode",
                                                                         u"TVLKJumpModes"),
    Published<&TVLKSimpleLabel::MultiLine, &TVLKSimpleLabel::SetMultiLine>(u"MultiLine",
                                                                           u"Boolean"),
    Published<&TVLKSimpleLabel::Options, &TVLKSimpleLabel::SetOptions>(u"Options",
                                                                       u"TVLKLabelOptions"),
    Published<&TVLKSimpleLabel::ShowAccelChar, &TVLKSimpleLabel::SetShowAccelChar>(u"ShowAccelChar",
                                                                                   u"Boolean"),
    Published<&TVLKSimpleLabel::ShowURLInHint, &TVLKSimpleLabel::SetShowURLInHint>(u"ShowURLInHint",
                                                                                   u"Boolean"),
    Published<&TVLKSimpleLabel::ShowURLMenu, &TVLKSimpleLabel::SetShowURLMenu>(u"ShowURLMenu",
                                                                               u"Boolean"),
    Published<&TVLKSimpleLabel::StyleElements, &TVLKSimpleLabel::SetStyleElements>(
        u"StyleElements", u"TStyleElements"),
    Published<&TVLKSimpleLabel::Transparent, &TVLKSimpleLabel::SetTransparent>(u"Transparent",
                                                                               u"Boolean")
        .Default(true),
    Published<&TVLKSimpleLabel::Twinkle, &TVLKSimpleLabel::SetTwinkle>(u"Twinkle", u"Boolean"),
    Published<&TVLKSimpleLabel::TwinkleColor, &TVLKSimpleLabel::SetTwinkleColor>(u"TwinkleColor",
                                                                                 u"TColor"),
    Published<&TVLKSimpleLabel::TwinkleVisible, &TVLKSimpleLabel::SetTwinkleVisible>(
        u"TwinkleVisible", u"Integer"),
    Published<&TVLKSimpleLabel::TwinkleInVisible, &TVLKSimpleLabel::SetTwinkleInVisible>(
        u"TwinkleInVisible", u"Integer"),
    Published<&TVLKSimpleLabel::UseGlobalTimer, &TVLKSimpleLabel::SetUseGlobalTimer>(
        u"UseGlobalTimer", u"Boolean"))

MORVELT_PUBLISHED_SPLICED(
    TVLKGlyphLabel, TVLKBaseLabel::UsualRows<TVLKGlyphLabel>(), ControlPlacementRows(),
    ControlBiDiRows(),
    Published<&TVLKGlyphLabel::About, &TVLKGlyphLabel::SetAbout>(u"About", u"TVLKAboutVar")
        .Stored<&TVLKGlyphLabel::StoreAbout>(),
    Published<&TVLKGlyphLabel::Cursor, &TVLKGlyphLabel::SetCursor>(u"Cursor", u"TCursor")
        .Default(crDefault),
    Published<&TVLKGlyphLabel::ImageList, &TVLKGlyphLabel::SetImageList>(u"ImageList",
                                                                         u"TCustomImageList")
        .Stored<&TVLKGlyphLabel::IsImageListStored>(),
    Published<&TVLKGlyphLabel::StyleElements, &TVLKGlyphLabel::SetStyleElements>(
        u"StyleElements", u"TStyleElements"),
    controlrows::StoredWhen(Published<&TVLKGlyphLabel::Hint, &TVLKGlyphLabel::SetHint>(u"Hint",
                                                                                       u"String"),
                            [](const TObject* O) { return !controlrows::AsControl(O)->Hint().empty(); }),
    Published<&TVLKGlyphLabel::GlyphLayout, &TVLKGlyphLabel::SetGlyphLayout>(
        u"Alignment", u"TVLKGlyphTextLayout"),
    Published<&TVLKGlyphLabel::AutoSize, &TVLKGlyphLabel::SetAutoSize>(u"AutoSize", u"Boolean"),
    Published<&TVLKGlyphLabel::Bevel, &TVLKGlyphLabel::SetBevel>(u"Bevel", u"TVLKBevel"),
    Published<&TVLKGlyphLabel::Font3D, &TVLKGlyphLabel::SetFont3D>(u"Font3D", u"TVLK3DCaption"),
    Published<&TVLKGlyphLabel::GlyphNumber, &TVLKGlyphLabel::SetGlyphNumber>(u"GlyphNumber",
                                                                             u"Byte"),
    Published<&TVLKGlyphLabel::GlyphColumn, &TVLKGlyphLabel::SetGlyphColumn>(u"GlyphColumn",
                                                                             u"Byte"),
    Published<&TVLKGlyphLabel::ImageIndex, &TVLKGlyphLabel::SetImageIndex>(u"ImageIndex",
                                                                           u"Integer")
        .Default(0),
    Published<&TVLKGlyphLabel::ListIndex, &TVLKGlyphLabel::SetListIndex>(u"ListIndex", u"Integer")
        .Default(0),
    Published<&TVLKGlyphLabel::MultiLine, &TVLKGlyphLabel::SetMultiLine>(u"MultiLine", u"Boolean"),
    Published<&TVLKGlyphLabel::ShowAccelChar, &TVLKGlyphLabel::SetShowAccelChar>(u"ShowAccelChar",
                                                                                 u"Boolean"),
    Published<&TVLKGlyphLabel::Transparent, &TVLKGlyphLabel::SetTransparent>(u"Transparent",
                                                                             u"Boolean")
        .Default(true))

namespace {
// Tests of the component state that the methods below use to skip work while a form is loading,
// while it is being read, or at design time.
bool Loading(const TComponent* C) { return C->ComponentState().Contains(csLoading); }
bool Reading(const TComponent* C) { return C->ComponentState().Contains(csReading); }
bool Designing(const TComponent* C) { return C->ComponentState().Contains(csDesigning); }

// The text-label element of the styles: its part and its states (disabled,
// enabled).
constexpr Integer TEXT_LABEL = 8;
// Indexed by Enabled(): false picks the first entry, true the second.
constexpr Integer C_STATES[2] = {2, 1};

// A function-local static, so the opener exists from its first use; it holds VLKOpenLinkTarget
// until VLKSetLinkOpener replaces it.
TVLKLinkOpener& LinkOpener() {
  static TVLKLinkOpener Opener = &VLKOpenLinkTarget;
  return Opener;
}

// Splits the image into Number equal cells side by side and returns cell Column. Example: a
// 60-pixel-wide image, Number 3, Column 2 gives W = 20 and the span 40..60. Number 0 or 1 returns
// the whole image, and the integer division leaves any remainder (62 / 3 = 20, with 2 pixels over)
// outside every cell.
TRect CellRect(const TRect& Image, Byte Number, Byte Column) {
  if (Number <= 1) return Image;
  const Integer W = Image.Width() / Number;
  return {Image.Left + Column * W, Image.Top, Image.Left + (Column + 1) * W, Image.Bottom};
}
}  // namespace

// Returns the opener it replaces so that a caller can put it back; an empty opener brings back
// VLKOpenLinkTarget.
TVLKLinkOpener VLKSetLinkOpener(TVLKLinkOpener Opener) {
  TVLKLinkOpener Old = LinkOpener();
  LinkOpener() = Opener ? std::move(Opener) : TVLKLinkOpener(&VLKOpenLinkTarget);
  return Old;
}

// Returns false for an empty target and for every mode other than jmInternet and jmApplication. In
// application mode a target with a link scheme goes to VLKFireURL with its second argument true,
// and anything else is opened through ShellOpen as a file link.
bool VLKOpenLinkTarget(const String& Target, TVLKJumpModes Mode) {
  if (Target.empty()) return false;
  if (Mode == jmInternet) return VLKFireURL(Target);
  if (Mode != jmApplication) return false;
  // A link keeps to the opener's schemes; a path opens as a document, never as
  // a program.
  if (VLKHasLinkScheme(Target)) return VLKFireURL(Target, true);
  return ShellOpen(String(), VLKFileLink(Target));
}

// Anything at or below 0 becomes 1 and anything above Largest becomes Largest, so the cast to Word
// never wraps.
Word VLKTwinkleInterval(Integer Milliseconds) {
  // The pool rounds up to its base interval: its largest multiple still fits 16
  // bits.
  constexpr Integer Largest = 65535 / VLK_DEFINTERVAL * VLK_DEFINTERVAL;
  return static_cast<Word>(std::clamp<Integer>(Milliseconds, 1, Largest));
}

// ---------------------------------------------------------------------------------------------
TVLKBaseLabel::TVLKBaseLabel(TComponent* AOwner) : TVLKBaseGraphicControl(AOwner) {
  SetParentColor(true);
}

// Drops the twinkle timer and undoes the FreeNotification that SetFocusControl registered on the
// focus control.
TVLKBaseLabel::~TVLKBaseLabel() {
  FTwinkleTimerId.reset();
  if (FControl) FControl->RemoveFreeNotification(this);
}

bool TVLKBaseLabel::SystemFontSmoothingState() { return VLKSIFontSmoothing(); }

void TVLKBaseLabel::SetShowAccelChar(bool Value) {
  if (FAccelChar == Value) return;
  FAccelChar = Value;
  GetChange(nullptr);  // "&" shown or not changes the size too
}

void TVLKBaseLabel::SetMultiLine(bool Value) {
  if (FMultiLine == Value) return;
  FMultiLine = Value;
  GetChange(nullptr);
}

void TVLKBaseLabel::SetAlignment(TVLKAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  GetChange(nullptr);
}

void TVLKBaseLabel::SetOptions(TVLKLabelOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  GetChange(nullptr);
}

// Turning AutoSize off only stores the flag; CorrectBounds then returns at once, so the label
// keeps the size it last had.
void TVLKBaseLabel::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  CorrectBounds();
}

// The twinkle colour is used only in the invisible phase (FTwinkleFlag false), so a repaint is
// needed only then.
void TVLKBaseLabel::SetTwinkleColor(TColor Value) {
  if (FTwinkleColor == Value) return;
  FTwinkleColor = Value;
  if (!FTwinkleFlag) InvalidateControl();
}

void TVLKBaseLabel::SetStyleElements(TStyleElements Value) {
  if (FStyleElements == Value) return;
  FStyleElements = Value;
  InvalidateControl();
}

// Moves the free notification from the old focus control to the new one. The simple label sizes
// itself whenever it has a focus control, even without AutoSize, so the bounds are checked again.
void TVLKBaseLabel::SetFocusControl(TWinControl* Value) {
  if (FControl == Value) return;
  if (FControl) FControl->RemoveFreeNotification(this);
  FControl = Value;
  if (FControl) FControl->FreeNotification(this);
  CorrectBounds();
}

// Every switch starts in the visible phase, so text is never left hidden when twinkling stops.
// Outside design time the timer starts with the visible duration, enabled as the label is; that
// path returns without a repaint, and the first tick brings one. Switching off repaints at once in
// the normal colour.
void TVLKBaseLabel::SetTwinkle(bool Value) {
  if (FTwinkle == Value) return;
  FTwinkle = Value;
  FTwinkleTimerId.reset();
  FTwinkleFlag = true;
  if (FTwinkle && !Designing(this)) {
    FTwinkleTimerId = std::make_unique<TVLKTimer>(VLKTwinkleInterval(FTwinkleVisible),
                                                  MakeMethod(this, &TVLKBaseLabel::OnTwinkleTimer),
                                                  Enabled(), FUseGlobalTimer);
    return;
  }
  InvalidateControl();
}

// The next interval is the duration of the phase just entered. Example: with TwinkleVisible 800
// and TwinkleInVisible 200, a tick that hides the text schedules the next one 200 ms later, and
// that one shows it again for 800 ms.
void TVLKBaseLabel::OnTwinkleTimer(TObject*) {
  FTwinkleFlag = !FTwinkleFlag;
  if (FTwinkleTimerId)
    FTwinkleTimerId->SetInterval(
        VLKTwinkleInterval(FTwinkleFlag ? FTwinkleVisible : FTwinkleInVisible));
  if (Visible()) InvalidateControl();
}

void TVLKBaseLabel::SetFontSmoothing(bool Value) {
  if (FAntialiased == Value) return;
  FAntialiased = Value;
  ApplyFontSmoothing();
}

void TVLKBaseLabel::ApplyFontSmoothing() {
  // Only a change of the smoothing touches the font (its change notification comes back here).
  const bool Smoothed = Font()->Quality() == fqAntialiased;
  if (Smoothed == FAntialiased) return;
  // Turning smoothing off sets fqDefault only if the font is antialiased now; a font with another
  // non-antialiased quality already counts as off and keeps it.
  Font()->SetQuality(FAntialiased ? fqAntialiased : fqDefault);
}

// Only the three ellipsis and edit-control options become DrawText flags; the other options are
// read elsewhere.
UINT TVLKBaseLabel::OptionFlags() const {
  UINT F = 0;
  if (FOptions.Contains(loPathEllipsis)) F |= DT_PATH_ELLIPSIS;
  if (FOptions.Contains(loEndEllipsis)) F |= DT_END_ELLIPSIS;
  if (FOptions.Contains(loEditControl)) F |= DT_EDITCONTROL;
  return F;
}

UINT TVLKBaseLabel::BiDiFlags() const { return UseRightToLeftReading() ? DT_RTLREADING : 0; }

// An empty label paints only what the base draws, with no text.
bool TVLKBaseLabel::GetEmpty() { return Transparent() && GetLabelText().empty(); }

// Re-measures before the base reacts, so the repaint uses the new size.
void TVLKBaseLabel::GetChange(TObject* Sender) {
  CorrectBounds();
  TVLKBaseGraphicControl::GetChange(Sender);
}

// CorrectBounds returns while loading or reading, so the size is worked out here once the form is
// read, after the canvas has taken the final font.
void TVLKBaseLabel::Loaded() {
  TVLKBaseGraphicControl::Loaded();
  Canvas()->Font()->Assign(Font());
  CorrectBounds();
}

// Forgets the focus control when it is freed, so CMDialogChar never reaches it afterwards.
void TVLKBaseLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKBaseGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr &&
      AComponent == static_cast<TComponent*>(FControl))
    FControl = nullptr;
}

// The message becomes the caption; the second argument is ignored.
void TVLKBaseLabel::SetErrorMessage(const String& Msg, Integer) { SetCaption(Msg); }

// With a custom style active, a non-native theme mode and seFont in the style elements, the
// style's label text colour is used, and clWindowText when the style gives none or clNone; in
// every other case the font's own colour.
TColor TVLKBaseLabel::ThemedTextColor() {
  if (VclIsCustomStyleActive() && UseThemeMode() != ttmNative && FStyleElements.Contains(seFont)) {
    TColor C = clNone;
    TCustomStyleServices* S = StyleServices();
    if (S->GetElementColor(
            S->GetElementDetails(teTextStyle, TEXT_LABEL, C_STATES[Enabled() ? 1 : 0]), ecTextColor,
            C) &&
        C != clNone)
      return C;
    return clWindowText;
  }
  return Font()->Color();
}

// Returns while loading; Loaded copies the font and measures afterwards.
void TVLKBaseLabel::FontChange(TObject*) {
  if (Loading(this)) return;
  // An own font ends ParentFont in the window layer itself; a font taken from
  // the parent must not end it, so nothing more is done here about it.
  if (!Reading(this)) Canvas()->Font()->Assign(Font());
  GetChange(nullptr);
}

// Smoothing is applied first, so the font already has its final quality when the base and
// FontChange react.
void TVLKBaseLabel::CMFontChanged(TCMFontChanged& Message) {
  ApplyFontSmoothing();
  TVLKBaseGraphicControl::CMFontChanged(Message);
  FontChange(Font());
}

void TVLKBaseLabel::CMTextChanged(TCMTextChanged& Message) {
  TVLKBaseGraphicControl::CMTextChanged(Message);
  CorrectBounds();
  InvalidateControl();
}

// Needs ShowAccelChar, a focus control, an enabled label, a matching accelerator and a focus
// control that can take focus; Result 1 marks the key as used. Otherwise the message is left as it
// came, and the base never sees it.
void TVLKBaseLabel::CMDialogChar(TWMKey& Message) {
  if (FAccelChar && FControl && Enabled() &&
      IsAccel(static_cast<Char>(Message.CharCode), Caption()) && FControl->CanFocus()) {
    FControl->SetFocus();
    Message.Result = 1;
  }
}

// Fills the hint with the label's text only when the label has no hint of its own, loShowLabelHint
// is set, and the hint is being shown for this label.
void TVLKBaseLabel::CMHintShow(TCMHintShow& Message) {
  if (Hint().empty() && FOptions.Contains(loShowLabelHint) && Message.HintInfo &&
      Message.HintInfo->HintControl == this)
    Message.HintInfo->HintStr = GetLabelText();
}

// CM_DIALOGCHAR goes to CMDialogChar alone. CM_HINTSHOW goes through the base first, so the
// label's own handler writes HintStr last.
void TVLKBaseLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      DispatchRecord<TWMKey>(Message, [this](TWMKey& R) { CMDialogChar(R); });
      return;
    case CM_HINTSHOW:
      TVLKBaseGraphicControl::Dispatch(Message);
      DispatchRecord<TCMHintShow>(Message, [this](TCMHintShow& R) { CMHintShow(R); });
      return;
  }
  TVLKBaseGraphicControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
TVLKCustomSimpleLabel::TVLKCustomSimpleLabel(TComponent* AOwner) : TVLKBaseLabel(AOwner) {
  FFont3D = std::make_unique<TVLK3DCaption>(this);
  // Changes to the 3D settings take the FontChange path: the canvas font is refreshed and the
  // label is re-measured.
  FFont3D->SetOnChange([this](TObject* S) { FontChange(S); });
}

TVLKCustomSimpleLabel::~TVLKCustomSimpleLabel() { FFont3D->SetOnChange(nullptr); }

bool TVLKCustomSimpleLabel::IsLinkMode() const { return FJumpMode != jmNone; }

// Always sets the colour; the underline is added or removed only when SetUnderline is true.
void TVLKCustomSimpleLabel::SetLinkLook(TColor Color, bool Underline, bool SetUnderline) {
  TFont* F = Font();
  F->SetColor(Color);
  if (SetUnderline) {
    TFontStyles S = F->Style();
    if (Underline)
      S += fsUnderline;
    else
      S -= fsUnderline;
    F->SetStyle(S);
  }
}

// Applied to the font at once only for a label read with the UseAsJump setting; otherwise it is
// just stored.
void TVLKCustomSimpleLabel::SetInActiveColor(TColor Value) {
  FInActiveColor = Value;
  if (FUseAsJump) Font()->SetColor(Value);
}

// Only ever adds the underline; false leaves a present underline in place.
void TVLKCustomSimpleLabel::SetJumpUnderline(bool Value) {
  FJumpUnderline = Value;
  if (FUseAsJump && Value) Font()->SetStyle(Font()->Style() + TFontStyles{fsUnderline});
}

// A jmNone read while loading only stores the mode. Entering a link mode from jmNone saves the
// plain colour once; ResetCounter then sets the inactive colour and underline, and the cursor
// becomes a hand outside design time. Example: a red label set to jmInternet saves red; set back
// to jmNone, it turns red again and loses the underline if JumpUnderline is set. A move from
// jmInternet to jmApplication keeps the saved colour, because Old is not jmNone.
void TVLKCustomSimpleLabel::SetJumpMode(TVLKJumpModes Value) {
  const TVLKJumpModes Old = FJumpMode;
  FJumpMode = Value;
  if (Loading(this) && Value == jmNone) return;
  if (Value != jmNone) {
    // The colour a plain label had, for the day it stops being a link: leaving the link mode
    // gives it back instead of a fixed black, which would overwrite a colour the user chose.
    if (Old == jmNone && !FHavePlainColor) {
      FPlainColor = Font()->Color();
      FHavePlainColor = true;
    }
    ResetCounter();
    if (!Designing(this)) SetCursor(crHandPoint);
    return;
  }
  if (!Designing(this)) SetCursor(crDefault);
  if (Old == jmNone) return;  // was no link: its look is its own
  TColor Plain = FHavePlainColor ? FPlainColor : Font()->Color();
  FHavePlainColor = false;
  SetLinkLook(Plain, false, FJumpUnderline);
}

// Clears the click count that Execute and MouseDown raise, and shows the link in its resting
// colour.
void TVLKCustomSimpleLabel::ResetCounter() {
  FCounter = 0;
  SetLinkLook(FInActiveColor, true, FJumpUnderline);
}

// Uses Jump as it is whenever its trimmed form is not empty, else the label's own text.
String TVLKCustomSimpleLabel::LinkText() { return VLKTrim(FJump).empty() ? GetLabelText() : FJump; }

// Sets the mode field directly rather than through SetJumpMode, so the cursor and colours stay as
// they are while the label is disabled.
void TVLKCustomSimpleLabel::LinkFailed() {
  FJumpMode = jmNone;
  SetEnabled(false);
}

void TVLKCustomSimpleLabel::Click() {
  switch (FJumpMode) {
    case jmInternet:
    case jmApplication:
      // The layer clicks again at the release that ends a double click: the link opened once.
      if (FEndsDoubleClick) return;
      // Neither OnClick nor the action runs for a link.
      if (!LinkOpener()(LinkText(), FJumpMode)) LinkFailed();
      return;
    case jmNone:
    // Plain and custom-mode labels click the usual way, with OnClick and the action.
    case jmCustom: break;
  }
  TVLKBaseLabel::Click();
}

// Counts and colours the way a mouse press does, then clicks.
void TVLKCustomSimpleLabel::Execute() {
  if (IsLinkMode()) {
    ++FCounter;
    Font()->SetColor(FActiveColor);
  }
  Click();
}

void TVLKCustomSimpleLabel::MouseDown(TMouseButton Button, TShiftState Shift, Integer X,
                                      Integer Y) {
  // Set at every left press: the second press of a double click on a link is neither counted nor
  // coloured, and Click reads the flag to skip opening again.
  if (Button == mbLeft) FEndsDoubleClick = IsLinkMode() && Shift.Contains(ssDouble);
  if (Button == mbLeft && IsLinkMode() && !FEndsDoubleClick) {
    ++FCounter;
    Font()->SetColor(FActiveColor);
  }
  TVLKBaseLabel::MouseDown(Button, Shift, X, Y);
}

void TVLKCustomSimpleLabel::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft && FUseAsJump) Font()->SetColor(FInActiveColor);
  // Cleared only after the base MouseUp has run, so a Click raised inside it still sees the flag.
  auto Done = OnScopeExit([this, Button] {
    if (Button == mbLeft) FEndsDoubleClick = false;
  });
  TVLKBaseLabel::MouseUp(Button, Shift, X, Y);
}

void TVLKCustomSimpleLabel::ActionChange(TObject* Sender, bool CheckDefaults) {
  // Only a custom-mode label follows its action; in the other modes action changes are ignored.
  if (FJumpMode == jmCustom) TVLKBaseLabel::ActionChange(Sender, CheckDefaults);
}

// The base may already have set the label's text; an internet link with ShowURLInHint and no own
// hint replaces it with the link target.
void TVLKCustomSimpleLabel::CMHintShow(TCMHintShow& Message) {
  TVLKBaseLabel::CMHintShow(Message);
  if (Hint().empty() && FShowURLInHint && FJumpMode == jmInternet && Message.HintInfo &&
      Message.HintInfo->HintControl == this)
    Message.HintInfo->HintStr = LinkText();
}

TPopupMenu* TVLKCustomSimpleLabel::GetPopupMenu() const {
  // A menu set on the label always wins; the URL menu appears only for internet links with
  // ShowURLMenu and outside design time.
  if (TPopupMenu* M = TVLKBaseLabel::GetPopupMenu()) return M;
  if (!FShowURLMenu || FJumpMode != jmInternet || Designing(this)) return nullptr;
  if (!FLinkMenu) {
    // One menu per label, made on first use and kept: asking again never piles
    // up menus.
    auto* Self = const_cast<TVLKCustomSimpleLabel*>(this);
    FLinkMenu = new TPopupMenu(Self);
    auto* Open = new TMenuItem(Self);
    Open->SetCaption(SVLKOpenURL);
    Open->SetOnClick([Self](TObject*) { Self->Click(); });
    FLinkMenu->Items()->Add(Open);
    auto* Copy = new TMenuItem(Self);
    Copy->SetCaption(SVLKCopyURL);
    Copy->SetOnClick([Self](TObject*) { Self->CopyURL(); });
    FLinkMenu->Items()->Add(Copy);
  }
  return FLinkMenu;
}

void TVLKCustomSimpleLabel::CopyURL() {
  TClipboard* C = Clipboard();
  C->Open();
  // The clipboard is closed on scope exit, even if SetAsText throws.
  auto Close = OnScopeExit([C] { C->Close(); });
  C->SetAsText(LinkText());
}

void TVLKCustomSimpleLabel::DefineProperties(TFiler* Filer) {
  TVLKBaseLabel::DefineProperties(Filer);
  // Reads the UseAsJump setting but has no writer, so it is never written back; Loaded turns it
  // into a jump mode.
  Filer->DefineProperty(
      u"UseAsJump", [this](TReader* R) { FUseAsJump = R->ReadBoolean(); }, nullptr, false);
}

void TVLKCustomSimpleLabel::Loaded() {
  TVLKBaseLabel::Loaded();
  // Sets the field directly, so none of SetJumpMode's colour and cursor steps run here.
  if (FUseAsJump) FJumpMode = jmInternet;
}

void TVLKCustomSimpleLabel::CorrectBounds() {
  // Works only for an unaligned label that sizes itself or has a focus control, and not while
  // updating, loading or reading.
  if (Align() != alNone || (!FAutoSize && !FControl) || IsUpdating() || Loading(this) ||
      Reading(this))
    return;
  TRect R = ClientRect();
  UINT F = OptionFlags() | BiDiFlags();
  if (!FMultiLine) F |= DT_SINGLELINE;
  VLKDrawTextCalcExt(Canvas(), GetLabelText(), FFont3D.get(), R, Font(), FMultiLine, FAccelChar, 0,
                     F);
  // The measured rectangle starts at the client origin, so its right and bottom edges are the new
  // width and height.
  SetBounds(Left(), Top(), R.Right, R.Bottom);
}

void TVLKCustomSimpleLabel::Paint() {
  // Returns on a paint that is already running or while loading.
  if (Painting() || Loading(this)) return;
  if (GetEmpty()) {
    TVLKBaseLabel::Paint();  // the design frame
    return;
  }
  const String Text = GetLabelText();
  TRestore<bool> Busy(FPaintingFlag, true);
  TRect R = ClientRect();
  if (!Transparent()) FillControl();
  UINT F = BiDiFlags();
  // Multi-line text at an alignment from agCenterLeft onward is first fitted to its aligned block
  // by VLKAlignTextRect; single-line text relies on the flags alone.
  if (!FMultiLine)
    F |= DT_SINGLELINE;
  else if (FAlignment >= agCenterLeft)
    R = VLKAlignTextRect(FAlignment, Text, FFont3D.get(), R, Font(), FMultiLine, FAccelChar, F);
  F |= DT_EXPANDTABS | DT_WORDBREAK | TVLKALIGNFLAGS[FAlignment] | OptionFlags();
  if (!FAccelChar) F |= DT_NOPREFIX;
  Canvas()->Font()->Assign(Font());
  Canvas()->Brush()->SetColor(Color());
  Canvas()->Font()->SetColor(ThemedTextColor());
  const TVLKDrawTextStyles Style =
      Enabled() ? TVLKDrawTextStyles{dtEnabled} : TVLKDrawTextStyles{dtDisabled};
  if (!FTwinkleFlag) {
    // The invisible phase draws nothing over the background, or draws the text in TwinkleColor
    // when one is set.
    if (FTwinkleColor == clNone) return;  // the invisible phase shows nothing
    Canvas()->Font()->SetColor(FTwinkleColor);
  }
  VLKPaintGuarded(u"TVLKCustomSimpleLabel.Paint",
                  [&] { VLKDrawTextExt(Canvas(), Text, FFont3D.get(), R, F, Style, nullptr); });
}

TVLKSimpleLabel::TVLKSimpleLabel(TComponent* AOwner) : TVLKCustomSimpleLabel(AOwner) {}

// ---------------------------------------------------------------------------------------------
TVLKCustomGlyphLabel::TVLKCustomGlyphLabel(TComponent* AOwner) : TVLKBaseLabel(AOwner) {
  // Each of the three parts reports changes through GetChange, which re-measures and repaints the
  // label.
  FGlyphTextLayout = std::make_unique<TVLKGlyphTextLayout>(this);
  FFont3D = std::make_unique<TVLK3DCaption>(this);
  FBevel = std::make_unique<TVLKBevel>(this);
  FGlyphTextLayout->SetOnChange([this](TObject* S) { GetChange(S); });
  FFont3D->SetOnChange([this](TObject* S) { GetChange(S); });
  FBevel->SetOnChange([this](TObject* S) { GetChange(S); });
}

TVLKCustomGlyphLabel::~TVLKCustomGlyphLabel() {
  FGlyphTextLayout->SetOnChange(nullptr);
  FFont3D->SetOnChange(nullptr);
  FBevel->SetOnChange(nullptr);
}

void TVLKCustomGlyphLabel::SetGlyphNumber(Byte Value) {
  // Zero is ignored, and the column is pulled inside the new count: Number 4 with Column 3, set to
  // 2, leaves Column 1.
  if (Value == 0 || Value == FGlyphNumber) return;
  FGlyphNumber = Value;
  if (FGlyphColumn >= FGlyphNumber) FGlyphColumn = static_cast<Byte>(FGlyphNumber - 1);
  if (FImageList) GetIMLChange(nullptr);
}

void TVLKCustomGlyphLabel::SetGlyphColumn(Byte Value) {
  // The column must stay below the glyph count; out-of-range values are ignored.
  if (Value >= FGlyphNumber || Value == FGlyphColumn) return;
  FGlyphColumn = Value;
  if (FImageList) GetIMLChange(nullptr);
}

HPALETTE TVLKCustomGlyphLabel::GetPalette() {
  return IMLEmpty() ? 0 : VLKIMLPalette(FImageList, FListIndex);
}

// Status bars leave a gap before their controls; any other parent gives 0.
Integer TVLKCustomGlyphLabel::HostGap() {
  auto* Bar = dynamic_cast<TVLKCustomStatusBar*>(Parent());
  return Bar ? Bar->GetControlGap() : 0;
}

// Only the size counts when measuring, so the first cell stands for every column.
TRect TVLKCustomGlyphLabel::GlyphRect() {
  if (IMLEmpty()) return {};
  return CellRect(VLKIMLItemRect(FImageList, FListIndex, FIndex), FGlyphNumber, 0);
}

// Example with text 50 x 16, glyph 20 x 20, spacing 4 and taLeft: W = 50 + 20 + 4 = 74 and H =
// max(16, 20) = 20, before the offsets are added. With no glyph the spacing is still added, and
// above or below the text the spacing and glyph height add to the height instead.
void TVLKCustomGlyphLabel::CorrectBounds() {
  if (Align() != alNone || !FAutoSize || Loading(this)) return;
  TRect R = ClientRect();
  VLKDrawTextCalcExt(Canvas(), GetLabelText(), FFont3D.get(), R, Font(), FMultiLine, FAccelChar,
                     FBevel->BevelExtend(), BiDiFlags());
  R.Right += HostGap();
  const TRect G = GlyphRect();
  const Integer GW = G.Width(), GB = G.IsEmpty() ? 0 : G.Height();
  const Integer Spacing = FGlyphTextLayout->Spacing();
  Integer W = 0, H = 0;
  switch (FGlyphTextLayout->AlignText2Glyph()) {
    case taLeft:
    case taLeftTop:
    case taRight:
    case taRightTop:
      W = R.Right + GW + Spacing;
      H = std::max(R.Bottom, GB);
      break;
    case taTop:
    case taTopLeft:
    case taBottom:
    case taBottomLeft:
      H = R.Bottom + Spacing + GB;
      W = std::max(R.Right, GW);
      break;
  }
  W += FGlyphTextLayout->OffsetX();
  H += FGlyphTextLayout->OffsetY();
  SetBounds(Left(), Top(), W, H);
}

void TVLKCustomGlyphLabel::Paint() {
  if (Loading(this)) return;
  const String Text = GetLabelText();
  TRestore<bool> Busy(FPaintingFlag, true);
  if (!Transparent()) FillControl();
  TRect R = ClientRect();
  R.Left += HostGap();
  // The bevel is painted only when it has extent, and it returns the inner rectangle. It is drawn
  // transparent when its border matches the label colour or the label itself is transparent.
  if (FBevel->BevelExtend() != 0)
    R = FBevel->PaintBevel(Canvas(), R, FBevel->BorderColor() == Color() || Transparent());
  Canvas()->Font()->Assign(Font());
  Canvas()->Font()->SetColor(ThemedTextColor());
  Canvas()->Brush()->SetColor(Color());
  TVLKGlyphTransp Transp = TVLKGlyphTransp::Default();
  TRect G;
  TBitmap Glyph;
  TCanvas* Src = nullptr;
  if (!IMLEmpty()) {
    VLKIMLItemBitmap(FImageList, FListIndex, FIndex, &Glyph, clNone);
    // Transparency is taken from the glyph's alpha first, then from a transparent colour, and
    // otherwise the glyph is drawn opaque.
    if (!VLKGlyphTranspTrySetAlpha(Transp, &Glyph) && !VLKGlyphTranspTrySetColor(Transp, &Glyph))
      Transp = TVLKGlyphTransp::Opaque();
    G = CellRect(TRect{0, 0, Glyph.Width(), Glyph.Height()}, FGlyphNumber, FGlyphColumn);
    Src = Glyph.Canvas();
  }
  TVLKDrawTextStyles Style{Enabled() ? dtEnabled : dtDisabled, dtRectClip};
  VLKPaintGuarded(u"TVLKCustomGlyphLabel.Paint", [&] {
    // With no image list, Src stays nullptr and G stays empty, so only the text is drawn.
    VLKDrawTextAndGlyphExt(Canvas(), Text, FFont3D.get(), R, Src, G, FGlyphTextLayout.get(),
                           FMultiLine, FAccelChar, Transp, Style, BiDiFlags());
  });
}
