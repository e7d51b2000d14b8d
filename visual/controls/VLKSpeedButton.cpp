/*
 * Implements the speed button: a graphic button whose glyph comes from its own bitmap, an
 * image-list item, a built-in kind or a PNG, with a caption, an optional drop-down menu (with or
 * without a split combo part), option groups by GroupIndex, repeated clicks and hover states.
 * Mouse, keyboard and message handlers each work out a TVLKButtonState and pass it to StateChange,
 * which decides on a repaint and runs the hover poll timer. Paint then draws the face for the
 * style and calls DrawGlyphAndText. Pressing a grouped button broadcasts CM_BUTTONPRESSED through
 * the parent so the others of its group release. The published table, Glyph and PngGlyph as PNG
 * binary data, and the read-only legacy "Style" property make up the stored form.
 */
#include "VLKSpeedButton.h"

#include "ActnList.h"
#include "ComponentStreams.h"
#include "Forms.h"
#include "Guards.h"
#include "Hints.h"
#include "PublishedProps.h"
#include "StyleServices.h"
#include "VLKContainer.h"
#include "VLKImageLists.h"

// Down follows GroupIndex and AllowAllUp; Transparent follows ButtonStyle (a style may set it).
MORVELT_PUBLISHED(
    TVLKSpeedButton,
    Published<&TVLKSpeedButton::About, &TVLKSpeedButton::SetAbout>(u"About", u"TVLKAboutVar")
        .Stored<&TVLKSpeedButton::StoreAbout>(),
    Published<&TVLKSpeedButton::Caption, &TVLKSpeedButton::SetCaption>(u"Caption", u"TCaption"),
    Published<&TVLKSpeedButton::Color, &TVLKSpeedButton::SetColor>(u"Color", u"TColor"),
    Published<&TVLKSpeedButton::Enabled, &TVLKSpeedButton::SetEnabled>(u"Enabled", u"Boolean")
        .Default(true),
    Published<&TVLKSpeedButton::ParentFont, &TVLKSpeedButton::SetParentFont>(u"ParentFont",
                                                                             u"Boolean")
        .Default(true),
    Published<&TVLKSpeedButton::Font, &TVLKSpeedButton::SetFont>(u"Font", u"TFont")
        .Stored<&TVLKSpeedButton::IsFontStored>(),
    Published<&TVLKSpeedButton::StyleElements, &TVLKSpeedButton::SetStyleElements>(
        u"StyleElements", u"TStyleElements"),
    Published<&TVLKSpeedButton::ButtonStyle, &TVLKSpeedButton::SetButtonStyle>(
        u"ButtonStyle", u"TVLKUserButtonStyle")
        .Default(ubsWin40),
    Published<&TVLKSpeedButton::TransparentProp, &TVLKSpeedButton::SetTransparentProp>(
        u"Transparent", u"Boolean")
        .Stored<&TVLKSpeedButton::IsTransparentStored>(),
    Published<&TVLKSpeedButton::ThemeMode, &TVLKSpeedButton::SetThemeMode>(u"ThemeMode",
                                                                           u"TVLKThemeMode")
        .Default(ttmPlatform),
    Published<&TVLKSpeedButton::ParentThemeMode, &TVLKSpeedButton::SetParentThemeMode>(
        u"ParentThemeMode", u"Boolean")
        .Default(true),
    Published<&TVLKSpeedButton::ThemeGlobalMode, &TVLKSpeedButton::SetThemeGlobalMode>(
        u"ThemeGlobalMode", u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::AllowAllUp, &TVLKSpeedButton::SetAllowAllUp>(u"AllowAllUp",
                                                                             u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::GroupIndex, &TVLKSpeedButton::SetGroupIndex>(u"GroupIndex",
                                                                             u"Integer")
        .Default(0),
    Published<&TVLKSpeedButton::Down, &TVLKSpeedButton::SetDown>(u"Down", u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::AllowMouseOver, &TVLKSpeedButton::SetAllowMouseOver>(
        u"AllowMouseOver", u"Boolean")
        .Default(true),
    Published<&TVLKSpeedButton::AutoSize, &TVLKSpeedButton::SetAutoSizeProp>(u"AutoSize",
                                                                             u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::ButtonLayout, &TVLKSpeedButton::SetButtonLayout>(
        u"ButtonLayout", u"TVLKButtonLayout"),
    Published<&TVLKSpeedButton::DropDownCombo, &TVLKSpeedButton::SetDropDownCombo>(
        u"DropDownCombo", u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::DropDownComboWidth, &TVLKSpeedButton::SetDropDownComboWidth>(
        u"DropDownComboWidth", u"Integer")
        .Default(12),
    Published<&TVLKSpeedButton::DropDownIndent, &TVLKSpeedButton::SetDropDownIndent>(
        u"DropDownIndent", u"Integer")
        .Default(0),
    Published<&TVLKSpeedButton::DropDownRight, &TVLKSpeedButton::SetDropDownRight>(
        u"DropDownRight", u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::EnterColor, &TVLKSpeedButton::SetEnterColor>(u"EnterColor",
                                                                             u"TColor")
        .Default(clCaptionText),
    Published<&TVLKSpeedButton::EnterColorChange, &TVLKSpeedButton::SetEnterColorChange>(
        u"EnterColorChange", u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::FontFX, &TVLKSpeedButton::SetFontFx>(u"FontFX", u"TVLKFxCaption"),
    Published<&TVLKSpeedButton::GlyphKind, &TVLKSpeedButton::SetGlyphKind>(u"GlyphKind",
                                                                           u"TVLKGlyphKind")
        .Default(gkCustom),
    Published<&TVLKSpeedButton::HideHint, &TVLKSpeedButton::SetHideHint>(u"HideHint", u"Boolean")
        .Default(true),
    Published<&TVLKSpeedButton::ImageIndex, &TVLKSpeedButton::SetImageIndex>(u"ImageIndex",
                                                                             u"Integer")
        .Default(0)
        .Stored<&TVLKSpeedButton::IsImageIndexStored>(),
    Published<&TVLKSpeedButton::ListIndex, &TVLKSpeedButton::SetListIndex>(u"ListIndex",
                                                                           u"Integer")
        .Default(0),
    Published<&TVLKSpeedButton::MultiLine, &TVLKSpeedButton::SetMultiLine>(u"MultiLine",
                                                                           u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::NumGlyphs, &TVLKSpeedButton::SetNumGlyphs>(u"NumGlyphs",
                                                                           u"TVLKNumGlyphs")
        .Default(1),
    Published<&TVLKSpeedButton::RepeatedClick, &TVLKSpeedButton::SetRepeatedClick>(
        u"RepeatedClick", u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::RepeatingDelay, &TVLKSpeedButton::SetRepeatingDelay>(
        u"RepeatingDelay", u"Word")
        .Default(500),
    Published<&TVLKSpeedButton::RepeatingInterval, &TVLKSpeedButton::SetRepeatingInterval>(
        u"RepeatingInterval", u"Word")
        .Default(100),
    Published<&TVLKSpeedButton::UnColorMain, &TVLKSpeedButton::SetUnColorMain>(u"UnColorMain",
                                                                               u"Boolean")
        .Stored<&TVLKSpeedButton::IsUnColorMainStored>(),
    Published<&TVLKSpeedButton::UseCaption, &TVLKSpeedButton::SetUseCaption>(u"UseCaption",
                                                                             u"Boolean")
        .Default(true),
    Published<&TVLKSpeedButton::UseGlobalTimer, &TVLKSpeedButton::SetUseGlobalTimer>(
        u"UseGlobalTimer", u"Boolean")
        .Default(false),
    Published<&TVLKSpeedButton::UsePngGlyph, &TVLKSpeedButton::SetUsePngGlyph>(u"UsePngGlyph",
                                                                               u"Boolean")
        .Default(false),
    // References, by name: the image list of the glyph, the action the button runs and the
    // menu it drops down.
    // The setter through the base that declares the getter (it is virtual: the button's runs).
    Published<&TVLKBaseGraphicControl::ImageList, &TVLKBaseGraphicControl::SetImageList>(
        u"ImageList", u"TCustomImageList")
        .Stored<&TVLKSpeedButton::IsImageListStored>(),
    Published<&TVLKSpeedButton::Action, &TVLKSpeedButton::SetAction>(u"Action", u"TBasicAction"),
    Published<&TVLKSpeedButton::DropDownMenu, &TVLKSpeedButton::SetDropDown>(u"DropDownMenu",
                                                                             u"TPopupMenu"))

namespace {
// Tests of the component state used below: design mode, and loading from a stream, during which
// setters avoid resizing and delay glyph work until Loaded.
bool Designing(const TComponent* C) { return C->ComponentState().Contains(csDesigning); }
bool Loading(const TComponent* C) { return C->ComponentState().Contains(csLoading); }

// Reads from the current position to the end of the stream. If the position is past the size, max
// clamps the length to zero and nothing is read. Example: Size 100 and Position 40 read 60 bytes.
std::vector<Byte> ReadAll(TStream* S) {
  std::vector<Byte> D(static_cast<std::size_t>(std::max<Int64>(0, S->Size() - S->Position())));
  if (!D.empty()) S->ReadBuffer(D.data(), static_cast<Int64>(D.size()));
  return D;
}
// An empty vector writes nothing, so a stream property with no data stays empty.
void WriteAll(TStream* S, const std::vector<Byte>& D) {
  if (!D.empty()) S->WriteBuffer(D.data(), static_cast<Int64>(D.size()));
}
}  // namespace

// The action link of graphic buttons. The image index follows the action only while the button's
// index still equals the action's.
TGraphicButtonActionLink::TGraphicButtonActionLink(TVLKBaseGraphicButton* Client)
    : TControlActionLink(Client) {}

TVLKBaseGraphicButton* TGraphicButtonActionLink::Button() const {
  return static_cast<TVLKBaseGraphicButton*>(FClient);
}

// The images of the action's list. Null when the action is not a custom action or has no action
// list.
TCustomImageList* TGraphicButtonActionLink::ActionImageList() const {
  TCustomAction* A = CustomAction();
  return A && A->ActionList() ? A->ActionList()->Images() : nullptr;
}

// The link holds only while the indexes agree. Once the button's ImageIndex is set to another
// value, later action changes no longer reach it.
bool TGraphicButtonActionLink::IsImageIndexLinked() const {
  TCustomAction* A = CustomAction();
  return A && Button()->ImageIndex() == A->ImageIndex();
}

// The list counts as linked only when the index is linked and the button shows the very list of
// the action's action list.
bool TGraphicButtonActionLink::IsImageListLinked() const {
  return IsImageIndexLinked() && ActionImageList() == Button()->ImageList();
}

// Pushes the action's new index only while linked, so an index set by hand on the button survives
// changes to the action.
void TGraphicButtonActionLink::SetImageIndex(Integer Value) {
  if (IsImageIndexLinked()) Button()->SetImageIndex(Value);
}

// Drops csSetCaption and adds mouse capture, opaque painting and double clicks. The glyph object
// reports changes to GetGlyphChange and asks GetGlyphBitmap for a picture when it holds none. The
// button starts 25 by 25 and hides hints on mouse exit.
TVLKBaseGraphicButton::TVLKBaseGraphicButton(TComponent* AOwner) : TVLKBaseGraphicControl(AOwner) {
  FHideHint = true;
  SetControlStyle((ControlStyle() - TControlStyle{csSetCaption}) +
                  TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks});
  FFontFx = std::make_unique<TVLKFxCaption>(nullptr);
  FFontFx->SetOnChange(MakeMethod(this, &TVLKBaseGraphicButton::FontChanged));
  FGlyph = std::make_unique<TVLKGlyph>();
  FGlyph->SetOnChange(MakeMethod(this, &TVLKBaseGraphicButton::GetGlyphChange));
  FGlyph->SetOnGetBitmap(MakeMethod(this, &TVLKBaseGraphicButton::GetGlyphBitmap));
  FButtonLayout = std::make_unique<TVLKButtonLayout>(nullptr);
  FButtonLayout->SetOnChange([this](TObject* S) { GetChange(S); });
  FTransparent = false;
  SetBounds(Left(), Top(), 25, 25);
  FPngGlyph = std::make_unique<TPngImage>();
}

// Stops both timer slots and unhooks every callback set up in the constructor, so no timer tick or
// change event reaches a button being destroyed.
TVLKBaseGraphicButton::~TVLKBaseGraphicButton() {
  DeActivateTimer(0);
  DeActivateTimer(1);
  FButtonLayout->SetOnChange(nullptr);
  FGlyph->SetOnChange(nullptr);
  FGlyph->SetOnGetBitmap(nullptr);
  FFontFx->SetOnChange(nullptr);
}

// ---- Setters ------------------------------------------------------------------------------------

void TVLKBaseGraphicButton::RecomputeUsed() { FUsed = FDropDown && FDropDownCombo; }

// Registers for free notification so Notification can clear the reference when the menu is
// destroyed. The split face (FUsed) needs both a menu and DropDownCombo, and only then does the
// face change, hence the redraw only with DropDownCombo.
void TVLKBaseGraphicButton::SetDropDown(TPopupMenu* Value) {
  if (FDropDown == Value) return;
  if (FDropDown) FDropDown->RemoveFreeNotification(this);
  FDropDown = Value;
  if (FDropDown) FDropDown->FreeNotification(this);
  RecomputeUsed();
  if (FDropDownCombo) GetChange(nullptr);
}

// Outside loading, the width grows or shrinks by the combo strip so the main part keeps its size.
// Example: width 23, combo width 12, switching on gives 35 and switching off gives 23 again. A
// loaded width already includes the strip.
void TVLKBaseGraphicButton::SetDropDownCombo(bool Value) {
  if (FDropDownCombo == Value) return;
  FDropDownCombo = Value;
  if (!Loading(this))
    SetBounds(Left(), Top(), Width() + (Value ? FDropdownComboWidth : -FDropdownComboWidth),
              Height());
  RecomputeUsed();
  GetChange(nullptr);
}

// The width is adjusted by the difference before the new value is stored; the order matters
// because the old width is read from the field. Example: width 35 with a 12-pixel strip, set to
// 16, gives 39.
void TVLKBaseGraphicButton::SetDropDownComboWidth(Integer Value) {
  if (FDropdownComboWidth == Value) return;
  if (!Loading(this) && FDropDownCombo)
    SetBounds(Left(), Top(), Width() + Value - FDropdownComboWidth, Height());
  FDropdownComboWidth = Value;
  RecomputeUsed();
  GetChange(nullptr);
}

// Expands inside a setter: an equal value returns from the setter at once, so GetChange runs only
// on a real change.
#define VLK_STORE_AND_CHANGE(Field, Value) \
  if (Field == Value) return;              \
  Field = Value;                           \
  GetChange(nullptr)

void TVLKBaseGraphicButton::SetDropDownIndent(Integer Value) {
  VLK_STORE_AND_CHANGE(FDropDownIndent, Value);
}
void TVLKBaseGraphicButton::SetDropDownRight(bool Value) {
  VLK_STORE_AND_CHANGE(FDropDownRight, Value);
}
void TVLKBaseGraphicButton::SetEnterColor(TColor Value) {
  VLK_STORE_AND_CHANGE(FEnterColor, Value);
}
void TVLKBaseGraphicButton::SetEnterColorChange(bool Value) {
  VLK_STORE_AND_CHANGE(FEnterColorChange, Value);
}
void TVLKBaseGraphicButton::SetMultiLine(bool Value) { VLK_STORE_AND_CHANGE(FMultiLine, Value); }
void TVLKBaseGraphicButton::SetUseCaption(bool Value) { VLK_STORE_AND_CHANGE(FUseCaption, Value); }
#undef VLK_STORE_AND_CHANGE

// Invalidate runs after SetTransparent so the button repaints with or without the background it
// now shows.
void TVLKBaseGraphicButton::SetTransparentProp(bool Value) {
  if (FTransparent == Value) return;
  SetTransparent(Value);
  Invalidate();
}

// Only switching AutoSize on repaints. The width itself changes in DrawGlyphAndText while
// painting, and switching off keeps the current width.
void TVLKBaseGraphicButton::SetAutoSizeProp(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value) Invalidate();
}

// The broadcast lets the buttons of the group take over this button's AllowAllUp (see
// ButtonPressed) and release when this one is held.
void TVLKBaseGraphicButton::SetGroupIndex(Integer Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  InformOptionSet();
}

void TVLKBaseGraphicButton::SetAllowAllUp(bool Value) {
  if (FAllowAllUp == Value) return;
  FAllowAllUp = Value;
  InformOptionSet();
}

// A button outside any group (GroupIndex 0) can never be held. Pressing sets the option-set face
// and broadcasts, so any other held button of the same group releases.
void TVLKBaseGraphicButton::SetPressed(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (Value == FPressed) return;
  // A held option button is released only through another one of its group, unless AllowAllUp.
  if (FPressed && !FAllowAllUp) return;
  FPressed = Value;
  if (Value) {
    FState = bsOptionSet;
    Invalidate();
    InformOptionSet();
  } else {
    FState = bsUp;
    Invalidate();
  }
}

void TVLKBaseGraphicButton::SetPngGlyph(TPngImage* Value) {
  FPngGlyph->Assign(Value);
  Invalidate();
}

void TVLKBaseGraphicButton::SetUsePngGlyph(bool Value) {
  FUsePngGlyph = Value;
  Invalidate();
}

void TVLKBaseGraphicButton::SetGlyph(const TBitmap* Value) { FGlyph->SetGlyph(Value); }

// While loading, the count is parked and applied in Loaded; outside loading it goes straight to
// the glyph.
void TVLKBaseGraphicButton::SetNumGlyphs(Integer Value) {
  if (Loading(this))
    FloadingNumGlyphs = Value;
  else
    FGlyph->SetNumGlyphs(Value);
}

// With an empty own bitmap the change only repaints, so image-list and built-in glyphs keep their
// source.
void TVLKBaseGraphicButton::GetGlyphChange(TObject*) {
  if (!FGlyph->Glyph()->Empty()) {
    // A bitmap of its own replaces the image list and the built-in glyph.
    if (FImageList) {
      FImageList->UnRegisterChanges(FChangeLink.get());
      FImageList->RemoveFreeNotification(this);
      FImageList = nullptr;
    }
    FGlyphKind = gkCustom;
  }
  Invalidate();
}

// A list given while an own bitmap or a built-in kind is set clears both, so the list item becomes
// the glyph's source. Setting a null list leaves the bitmap and kind untouched.
void TVLKBaseGraphicButton::SetImageList(TCustomImageList* Value) {
  if (FImageList == Value) return;
  if (Value) {
    FGlyph->EmptyGlyphQuietly();
    FGlyphKind = gkCustom;
  }
  TVLKBaseGraphicControl::SetImageList(Value);
  FGlyph->Changed(true);
}

// Any built-in kind clears the own bitmap and releases the image list, so GetGlyphBitmap falls
// through to the built-in picture. gkCustom keeps whatever source is set.
void TVLKBaseGraphicButton::SetGlyphKind(TVLKGlyphKind Value) {
  FGlyphKind = Value;
  if (Value != gkCustom) {
    FGlyph->EmptyGlyphQuietly();
    if (FImageList) {
      FImageList->UnRegisterChanges(FChangeLink.get());
      FImageList->RemoveFreeNotification(this);
      FImageList = nullptr;
    }
  }
  FGlyph->Changed(true);
}

void TVLKBaseGraphicButton::GetIMLChange(TObject*) { FGlyph->Changed(false); }

// Fills the glyph's picture on request, in priority order: a non-empty own bitmap wins (the
// request returns unhandled), then a valid image-list item, then a built-in kind. With none of
// these, AHandled stays as the caller set it.
void TVLKBaseGraphicButton::GetGlyphBitmap(TObject*, TBitmap* B, bool& AHandled) {
  if (!FGlyph->Glyph()->Empty()) return;
  if (FImageList && VLKIMLIsValidItem(FImageList, FListIndex, FIndex)) {
    VLKIMLItemBitmap(FImageList, FListIndex, FIndex, B, clNone);
    AHandled = true;
  } else if (FGlyphKind != gkCustom) {
    VLKGetGlyphKind(B, FGlyphKind);
    AHandled = true;
  }
}

// While the action supplies the image index, the list and the index are left out of the stored
// form, because the action gives them again when it is linked.
bool TVLKBaseGraphicButton::IsImageListStored() {
  return TVLKBaseGraphicControl::IsImageListStored() &&
         !(ActionLink() && ActionLink()->IsImageIndexLinked());
}

bool TVLKBaseGraphicButton::IsImageIndexStored() {
  return !(ActionLink() && ActionLink()->IsImageIndexLinked());
}

// The own bitmap is stored only when it is the glyph's source: no image list, no built-in kind and
// no index taken from an action.
bool TVLKBaseGraphicButton::IsGlyphStored() {
  return !FImageList && FGlyphKind == gkCustom &&
         !(ActionLink() && ActionLink()->IsImageIndexLinked());
}

// With UseCaption off, layout and drawing see an empty caption, so only the glyph is measured and
// drawn.
String TVLKBaseGraphicButton::GetCaption() const { return FUseCaption ? Caption() : String(); }

// Measures the space glyph and caption need within the client rectangle in the current state,
// always as enabled text.
TRect TVLKBaseGraphicButton::GetNeededSizeRect() {
  TVLKDrawTextStyles Ext{dtEnabled, dt3DDisabled, dtRectGlyphText};
  return FGlyph->CalcGlyphAndTextRect(Canvas(), GetCaption(), FFontFx.get(), ClientRect(), FState,
                                      FButtonLayout.get(), Ext, FMultiLine, 0);
}

// Both pictures go to the stream as PNG data. Glyph is read into a temporary bitmap and set
// through SetGlyph, and is written only when it is the source and not empty. PngGlyph is written
// whenever it holds a picture.
void TVLKBaseGraphicButton::DefineProperties(TFiler* Filer) {
  TVLKBaseGraphicControl::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      u"Glyph",
      [this](TStream* S) {
        TBitmap B;
        VLKBitmapFromPngData(&B, ReadAll(S));
        SetGlyph(&B);
      },
      [this](TStream* S) { WriteAll(S, VLKBitmapToPngData(FGlyph->Glyph())); },
      IsGlyphStored() && !FGlyph->Glyph()->Empty());
  Filer->DefineBinaryProperty(
      u"PngGlyph",
      [this](TStream* S) {
        // Read in place: taking it over from another picture would drop the alpha channel.
        VLKBitmapFromPngData(FPngGlyph->Bitmap(), ReadAll(S));
        Invalidate();
      },
      [this](TStream* S) { WriteAll(S, VLKBitmapToPngData(FPngGlyph->Bitmap())); },
      !FPngGlyph->Empty());
}

// Applies the glyph count parked by SetNumGlyphs; a count that was never stored (0 or less)
// becomes 1.
void TVLKBaseGraphicButton::Loaded() {
  TVLKBaseGraphicControl::Loaded();
  RecomputeUsed();
  FGlyph->SetNumGlyphs(FloadingNumGlyphs > 0 ? FloadingNumGlyphs : 1);
}

std::unique_ptr<TActionLink> TVLKBaseGraphicButton::CreateActionLink() {
  return std::make_unique<TGraphicButtonActionLink>(this);
}

// Under CheckDefaults (the action just assigned), the action's images are adopted only when the
// button shows no glyph of its own; otherwise whenever no list is set. The index is taken likewise
// unless the button already has a non-zero one. Example: a button with its own bitmap and an
// action with images under CheckDefaults keeps its bitmap, and takes the index only if its index
// is 0.
void TVLKBaseGraphicButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  TVLKBaseGraphicControl::ActionChange(Sender, CheckDefaults);
  auto* A = dynamic_cast<TCustomAction*>(Sender);
  if (!A) return;
  const bool NoGlyph = FGlyph->Glyph()->Empty() &&
                       !(FImageList && VLKIMLIsValidItem(FImageList, FListIndex, FIndex)) &&
                       FGlyphKind == gkCustom;
  if ((!CheckDefaults || NoGlyph) && !FImageList && A->ActionList() && A->ActionList()->Images())
    SetImageList(A->ActionList()->Images());
  if (!CheckDefaults || FIndex == 0) SetImageIndex(A->ImageIndex());
}

// Clearing through SetDropDown also drops the free notification and recomputes the split flag.
void TVLKBaseGraphicButton::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKBaseGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropDown) SetDropDown(nullptr);
}

// ---- State machine ------------------------------------------------------------------------------

void TVLKBaseGraphicButton::StateChange(TVLKButtonState NewState, bool ForceUpdate) {
  // No rule for buttons on MDI child or frame forms of an inactive application: the window
  // layer has no MDI form styles, so every button follows the mouse as below.
  if (!ForceUpdate && NewState == FState) return;
  // A move between resting and hover is skipped only when no hover effect applies at all: not an
  // explorer glyph, no repaint on hover for the style, at most two glyph cells, no enter colour
  // and no colour change.
  bool Redraw = true;
  auto Between = [&](TVLKButtonState A, TVLKButtonState B) {
    return (FState == A && NewState == B) || (FState == B && NewState == A);
  };
  // The resting and hot pictures are the same: a hover change is not worth a repaint.
  if (FGlyph->Style() != gsExplorer && !RepaintOnMouse() && FGlyph->NumGlyphs() <= 2 &&
      (!FAllowMouseOver || !FEnterColorChange) && !ButtonColorChange() &&
      Between(bsUp, bsMouseOver))
    Redraw = false;
  // With fewer than three cells there is no separate hot picture, so moving between hover and held
  // skips the repaint.
  if (FGlyph->NumGlyphs() < 3 && Between(bsMouseOver, bsOptionSet)) Redraw = false;
  // Remembers where to go back on exit. Hovering from any state except held records bsUp; from
  // held it records bsOptionSet, which MouseExit restores and MouseDown uses to keep a held group
  // button held. Example: held button, mouse enters, FOldState is bsOptionSet; on exit
  // StateChange(bsOptionSet).
  FOldState = (NewState == bsMouseOver && FState != bsOptionSet) ? bsUp : FState;
  FState = NewState;
  if (Redraw && Visible()) {
    // An opaque button, or one passing CheckOptimized, repaints at once; otherwise the repaint is
    // left to a later invalidation.
    if (!FTransparent || CheckOptimized())
      Repaint();
    else
      Invalidate();
  }
  // While hovered and not held, a 100 ms poll through VerifyMouseOver returns the button to rest
  // when the cursor has left without a MouseExit. Any other state stops the poll.
  if (FAllowMouseOver) {
    if (FState != bsMouseOver)
      DeActivateTimer(VLKBTNTIMERBORDER);
    else if (!FPressed)
      ActivateTimer(VLKBTNTIMERBORDER, 100,
                    MakeMethod(this, &TVLKBaseGraphicButton::VerifyMouseOver));
  }
}

// Only slots 0 and 1 exist. A slot already running keeps its timer and interval; DoRepeatedClick
// changes the interval of the running one.
void TVLKBaseGraphicButton::ActivateTimer(Integer Index, Word Interval, TNotifyEvent Handler) {
  if (Index < 0 || Index > 1 || FTimerID[Index]) return;
  FTimerID[Index] =
      std::make_unique<TVLKTimer>(Interval, std::move(Handler), true, FUseGlobalTimer);
}

// The timer is disabled and its handler cleared before it is destroyed, so no tick arrives during
// teardown.
void TVLKBaseGraphicButton::DeActivateTimer(Integer Index) {
  if (Index < 0 || Index > 1 || !FTimerID[Index]) return;
  FTimerID[Index]->SetEnabled(false);
  FTimerID[Index]->SetOnTimer(nullptr);
  FTimerID[Index].reset();
}

// Y is always inclusive at the bottom; X is inclusive at the right only on request. Example: width
// 25, X 25 counts as inside with InclusiveRight and outside without it.
bool TVLKBaseGraphicButton::InsideXY(Integer X, Integer Y, bool InclusiveRight) const {
  const Integer CW = ClientRect().Width(), CH = ClientRect().Height();
  return X >= 0 && (InclusiveRight ? X <= CW : X < CW) && Y >= 0 && Y <= CH;
}

// Converts the screen cursor to client coordinates. Without a parent, or when the cursor position
// cannot be read, the cursor counts as outside.
bool TVLKBaseGraphicButton::CursorInside(bool InclusiveRight) const {
  TPoint P;
  if (!Parent() || !GetCursorPos(P)) return false;
  TPoint O = ClientOrigin();
  return InsideXY(P.X - O.X, P.Y - O.Y, InclusiveRight);
}

bool TVLKBaseGraphicButton::VerifyTransparency(Integer X, Integer Y) {
  return X >= 0 && X <= Width() && Y >= 0 && Y <= Height();
}

void TVLKBaseGraphicButton::VerifyMouseOver(TObject*) {
  if (Enabled() && !FPressed && !CursorInside(false)) StateChange(bsUp);
}

// A held button in hot option-set mode is redrawn in the same state by forcing the update, since
// its state does not change but its face follows the mouse.
void TVLKBaseGraphicButton::MouseEnter() {
  TVLKBaseGraphicControl::MouseEnter();
  if (Designing(this) || !FAllowMouseOver || !Enabled()) return;
  if (FState == bsOptionSet && IsHotOptionsetMode())
    StateChange(bsOptionSet, true);
  else if (FState == bsUp)
    StateChange(bsMouseOver);
}

// Hints are hidden on exit even at design time when HideHint is on.
void TVLKBaseGraphicButton::MouseExit() {
  TVLKBaseGraphicControl::MouseExit();
  if (!Designing(this)) {
    if (FState == bsOptionSet && IsHotOptionsetMode())
      StateChange(bsOptionSet, true);
    else if (FState == bsMouseOver)
      StateChange(FOldState);
  }
  if (FHideHint) ::HideHint();
}

// Only the left button of an enabled button acts. A press while the menu is open sets the state
// back to hot. Without a split part the whole button opens the menu; with it only the right strip
// does. Example: width 35 and strip 12, X at 23 or more opens the menu.
void TVLKBaseGraphicButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X,
                                      Integer Y) {
  TVLKBaseGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!Enabled() || Button != mbLeft) return;
  TVLKButtonState New = FState;
  // The state the press found comes back however the step ends: the menu leaves the button
  // hot, and a held option button (or one without mouse-over) must not look otherwise after it.
  auto Settle = OnScopeExitReporting(this, [&] { StateChange(New); });
  if (FDropDown) {
    if (FState == bsDropDownOpen) {
      New = bsMouseOver;
      return;
    }
    if (!FUsed || X >= ClientRect().Right - FDropdownComboWidth) {
      DropDown();
      return;
    }
  }
  // Marks a press started here; MouseMove and MouseUp act only while it is set.
  FPrepareDrag = true;
  // Pressing a held group button again keeps it held. A button not held goes down, and with
  // RepeatedClick clicks once at once, then after RepeatingDelay by the timer.
  if (FOldState == bsOptionSet && FState == bsMouseOver && FGroupIndex != 0) {
    New = bsOptionSet;
  } else if (!FPressed) {
    New = bsDown;
    if (FRepeatedClick) {
      DoRepeatedClick();
      ActivateTimer(VLKBTNTIMERREPEATED, FRepeatingDelay,
                    MakeMethod(this, &TVLKBaseGraphicButton::ExecuteRepeatedClick));
    }
  }
}

// While the menu is open the mouse is ignored. During a press, inside shows down (held if pressed)
// and outside shows up. A group button that is not down keeps its state when the cursor leaves.
void TVLKBaseGraphicButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FState == bsDropDownOpen) return;
  TVLKBaseGraphicControl::MouseMove(Shift, X, Y);
  if (!Enabled()) return;
  const bool Inside = InsideXY(X, Y, true);
  TVLKButtonState New = FState;
  if (FPrepareDrag && (Inside || FGroupIndex == 0 || FState == bsDown))
    New = Inside ? (FPressed ? bsOptionSet : bsDown) : bsUp;
  StateChange(New);
  // Coming back over the button repeats the enter step, so a resting button turns hot again.
  if (Inside && FState != bsMouseOver) {
    TVLKBaseGraphicControl::MouseEnter();
    if (FState == bsUp && FAllowMouseOver) StateChange(bsMouseOver);
  }
}

// Acts only on a press that started on this button and not while the menu is open. Disabled states
// survive the release; every other ends at bsUp unless changed below.
void TVLKBaseGraphicButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FState == bsDropDownOpen) return;
  TVLKBaseGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FPrepareDrag) return;
  FPrepareDrag = false;
  bool Handled = false;
  if (FRepeatedClick) DeActivateTimer(VLKBTNTIMERREPEATED);
  TVLKButtonState New = VLKButtonIsDisabled(FState) ? FState : bsUp;
  const bool Inside = InsideXY(X, Y, false);
  // Inside a group button the release toggles the hold. A held button without AllowAllUp ignores
  // the release. Without mouse-over, Handled keeps this method from changing the state itself.
  if (FGroupIndex != 0) {
    if (Inside) {
      if (FState == bsOptionSet && !FAllowAllUp) return;
      SetPressed(!FPressed);
      if (FAllowMouseOver)
        New = FPressed ? FState : bsUp;
      else
        Handled = true;
    } else if (FPressed) {
      New = bsOptionSet;
    }
  } else if (Inside && FAllowMouseOver && !VLKButtonIsDisabled(FState)) {
    New = bsMouseOver;
  }
  // A release outside never clicks; it only settles the state.
  if (!Inside) {
    if (!Handled) StateChange(New);
    return;
  }
  // With fewer than three cells and no explorer glyph the state is settled before the click;
  // otherwise after it.
  if (FGlyph->NumGlyphs() < 3 && FGlyph->Style() != gsExplorer && !Handled) StateChange(New);
  // If the click handler changed the state or the hold, the reset below is skipped so the
  // handler's change stands. Repeated-click buttons get no click on release because the timer gave
  // them.
  const TVLKButtonState NotedState = FState;
  const bool NotedPressed = FPressed;
  if (!FRepeatedClick) Click();
  if (NotedState != FState || NotedPressed != FPressed) return;
  // The reset after a click: back to hot when the cursor is still over the button.
  if (FGlyph->NumGlyphs() > 2 || IsHotState()) {
    if (!Handled && !VLKButtonIsDisabled(FState)) {
      if (CursorInside(false)) {
        FInternal = 1;
        if (New == bsUp) New = bsMouseOver;
        StateChange(New);
        FInternal = 0;
      } else {
        StateChange(New);
      }
    }
  }
}

void TVLKBaseGraphicButton::Click() { TVLKBaseGraphicControl::Click(); }

// The first call comes from MouseDown before the timer exists, so the first wait is
// RepeatingDelay; each tick then sets RepeatingInterval. Example: defaults 500 and 100 click at 0,
// 500, 600, 700 ms and onwards.
void TVLKBaseGraphicButton::DoRepeatedClick() {
  if (FTimerID[VLKBTNTIMERREPEATED]) FTimerID[VLKBTNTIMERREPEATED]->SetInterval(FRepeatingInterval);
  Click();
}

// Ticks click only while the button is shown down; dragging the cursor out pauses the clicks
// without stopping the timer.
void TVLKBaseGraphicButton::ExecuteRepeatedClick(TObject*) {
  if (FState == bsDown) DoRepeatedClick();
}

void TVLKBaseGraphicButton::EndRepeatedClick() {
  if (FRepeatedClick) DeActivateTimer(VLKBTNTIMERREPEATED);
}

// Reaches every control of the parent; a button outside any group or without a parent sends
// nothing.
void TVLKBaseGraphicButton::InformOptionSet() {
  if (FGroupIndex == 0 || !Parent()) return;
  TCMButtonPressed Pressed{.Index = static_cast<WPARAM>(FGroupIndex), .Control = this};
  TMessage M = ToMessage(Pressed);
  Parent()->Broadcast(M);
}

// Each other button of the sender's group takes part. It releases only when both it and the sender
// are held, so broadcasts from SetGroupIndex or SetAllowAllUp by a button not held only share the
// AllowAllUp setting. The release writes the fields directly, past the guard in SetPressed.
void TVLKBaseGraphicButton::ButtonPressed(TMessage& Message) {
  TCMButtonPressed P = MessageRecord<TCMButtonPressed>(Message);
  auto* Sender = dynamic_cast<TVLKBaseGraphicButton*>(P.Control);
  if (static_cast<Integer>(P.Index) != FGroupIndex || !Sender || Sender == this) return;
  if (Sender->FPressed && FPressed) {
    FPressed = false;
    if (MouseOver() && IsHotState())
      FState = bsMouseOver;
    else
      FState = Enabled() ? bsUp : bsDisabledUp;
    Invalidate();
  }
  // Every broadcast copies AllowAllUp, so the last button changed sets it for its whole group.
  FAllowAllUp = Sender->FAllowAllUp;
}

// Opens below the left edge, moved right by DropDownIndent, or at the right edge moved down by it
// with DropDownRight. OnDropDown runs before the menu shows, and the button ends hot afterwards.
void TVLKBaseGraphicButton::DropDown() {
  if (!FDropDown || FState == bsDropDownOpen) return;
  StateChange(bsDropDownOpen);
  if (FOnDropDown) FOnDropDown(this);
  TPoint P = FDropDownRight ? ClientToScreen({Width(), FDropDownIndent})
                            : ClientToScreen({FDropDownIndent, Height()});
  FDropDown->SetPopupComponent(this);
  FDropDown->Popup(P.X, P.Y);
  // The menu ate the mouse: its pending clicks must not reach the button afterwards.
  PurgeMouseMessages();
  if (TControl* C = GetCaptureControl()) C->Perform(WM_CANCELMODE);
  StateChange(bsMouseOver);
}

// Acts only on the caption's accelerator of an enabled, visible button whose parent is enabled and
// showing. A menu button toggles its menu, a group button toggles its hold (clicking only when it
// becomes held with mouse-over on), and any other button clicks. Result 1 marks the key as used.
void TVLKBaseGraphicButton::DialogChar(TMessage& Message) {
  const Char Key = static_cast<Char>(Message.WParam);
  if (!IsAccel(Key, Caption()) || !Enabled() || !Visible() || !Parent() || !Parent()->Enabled() ||
      !Parent()->IsShowing())
    return;
  if (FDropDown) {
    if (FState == bsDropDownOpen)
      StateChange(bsMouseOver);
    else
      DropDown();
  } else if (FGroupIndex != 0) {
    if (!FAllowAllUp && FState == bsOptionSet) return;
    SetPressed(!FPressed);
    if (FAllowMouseOver) {
      if (FPressed) {
        StateChange(bsOptionSet);
        Click();
      } else {
        StateChange(bsUp);
      }
    }
  } else {
    Click();
  }
  Message.Result = 1;
}

// ---- Notifications ------------------------------------------------------------------------------

void TVLKBaseGraphicButton::CMEnabledChanged(TCMEnabledChanged& Message) {
  // The hold survives enabling: held maps to option set or disabled down, not held to up or
  // disabled up.
  TVLKBaseGraphicControl::CMEnabledChanged(Message);
  if (Enabled())
    FState = FPressed ? bsOptionSet : bsUp;
  else
    FState = FPressed ? bsDisabledDown : bsDisabledUp;
  Invalidate();
}

// A transparent or non-optimized button is invalidated; otherwise it repaints at once, but only
// when visible or designing and the parent has a window.
void TVLKBaseGraphicButton::CMTextChanged(TCMTextChanged& Message) {
  TVLKBaseGraphicControl::CMTextChanged(Message);
  if (FTransparent || !CheckOptimized())
    Invalidate();
  else if ((Visible() || Designing(this)) && Parent() && Parent()->HandleAllocated())
    Repaint();
}

void TVLKBaseGraphicButton::CMFontChanged(TCMFontChanged& Message) {
  TVLKBaseGraphicControl::CMFontChanged(Message);
  FontChanged(Font());
}

// Skipped while loading. An angle on a non-TrueType font is resolved by the source of the change:
// a font change drops the angle, and an angle change switches the font to Arial.
void TVLKBaseGraphicButton::FontChanged(TObject* Sender) {
  if (Loading(this)) return;
  Canvas()->SetFont(Font());
  if (FFontFx->Angle() != 0 && !VLKIsTrueTypeFontCheck(Canvas())) {
    // Only outline fonts turn: a bitmap font either loses the angle or gives way to one.
    if (Sender == Font())
      FFontFx->SetAngle(0);
    else
      Font()->SetName(u"Arial");
  }
  GetChange(Sender);
}

// Double clicks reach DblClick only on a held button.
void TVLKBaseGraphicButton::WMLButtonDblClk(TWMMouse& Message) {
  TVLKBaseGraphicControl::WMLButtonDblClk(Message);
  if (FPressed) DblClick();
}

// These two messages are handled here and not passed on to the base.
void TVLKBaseGraphicButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_BUTTONPRESSED: ButtonPressed(Message); return;
    case CM_DIALOGCHAR: DialogChar(Message); return;
  }
  TVLKBaseGraphicControl::Dispatch(Message);
}

// ---- Drawing ------------------------------------------------------------------------------------

void TVLKBaseGraphicButton::DrawGlyphAndText(TCanvas* C, const TRect& R) {
  // The themed text colour applies first; in states from bsMouseOver to bsDropDownOpen in the
  // enum, with mouse-over and EnterColorChange on, EnterColor replaces it.
  C->SetFont(Font());
  C->Font()->SetColor(GetThemedTextColor());
  if (FState >= bsMouseOver && FState <= bsDropDownOpen && FAllowMouseOver && FEnterColorChange)
    C->Font()->SetColor(FEnterColor);
  // With FDisabledGrayed off, the caption and glyph are drawn as enabled even on a disabled
  // button.
  const bool E = FDisabledGrayed ? Enabled() : true;
  TVLKDrawTextStyles Ext{E ? dtEnabled : dtDisabled, dt3DDisabled, dtRectGlyphText};
  const UINT Flags = UseRightToLeftReading() ? DT_RTLREADING : 0;
  // The layout is computed with a blank bitmap the PNG's size, so caption and glyph rectangles
  // come out as for a bitmap glyph. The PNG is then drawn stretched into the glyph rectangle.
  if (FUsePngGlyph && !FPngGlyph->Empty()) {
    TVLKGlyph Space;
    TBitmap Blank;
    Blank.SetSize(FPngGlyph->Width(), FPngGlyph->Height());
    Space.SetGlyph(&Blank);
    Space.DrawButtonGlyphAndText(C, GetCaption(), FFontFx.get(), R, FState, FButtonLayout.get(),
                                 Ext, FMultiLine, Flags);
    FGlyphRect = Space.GlyphRect();
    FTextRect = Space.TextRect();
    C->StretchDraw(FGlyphRect, FPngGlyph.get());
  } else {
    FGlyph->DrawButtonGlyphAndText(C, GetCaption(), FFontFx.get(), R, FState, FButtonLayout.get(),
                                   Ext, FMultiLine, Flags);
    FGlyphRect = FGlyph->GlyphRect();
    FTextRect = FGlyph->TextRect();
  }
  // The width becomes the glyph object's drawn extent plus the spacing on both sides. Example:
  // drawn width 40 and spacing 4 give 48; a zero result or the same width leaves the bounds alone.
  if (FAutoSize) {
    const Integer W = FGlyph->DrawnRect().Width() + 2 * FButtonLayout->Spacing();
    if (W > 0 && W != Width()) SetBounds(Left(), Top(), W, Height());
  }
}

// ---------------------------------------------------------------------------------------------
TVLKCustomSpeedButton::TVLKCustomSpeedButton(TComponent* AOwner) : TVLKBaseGraphicButton(AOwner) {
  // Replaces the inherited control style wholesale, so csOpaque is off and csReplicatable on. The
  // button starts 23 by 22 with mouse-over on and the Win40 face.
  FThemeMode = ttmPlatform;
  SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks, csReplicatable});
  FAllowMouseOver = true;
  FStyle = ubsWin40;
  FAllowTransparency = false;
  SetBounds(Left(), Top(), 23, 22);
  FDesign = true;
}

// Under native theme mode the button reports ubsWin40Ext whatever face is set. Paint still draws
// with FStyle.
TVLKUserButtonStyle TVLKCustomSpeedButton::Style() {
  return UseThemeMode() == ttmNative ? ubsWin40Ext : FStyle;
}

namespace {
// The faces that show the background through the button.
bool SeeThroughStyle(TVLKUserButtonStyle S) {
  return S == ubsExplorer || S == ubsExplorerColored || S == ubsOfficeTransp;
}
}  // namespace

// A see-through face, or any face while themed, turns transparency on. Leaving a see-through face
// for an opaque one turns it off; a move between two opaque faces unthemed leaves it as it was.
// Three faces draw the glyph in explorer style.
void TVLKCustomSpeedButton::SetStyle(TVLKUserButtonStyle Value) {
  if (Value == FStyle) return;
  if (SeeThroughStyle(Value) || IsThemed())
    SetTransparent(true);
  else if (SeeThroughStyle(FStyle))
    SetTransparent(false);
  FStyle = Value;
  FGlyph->SetStyle((Value == ubsFlatUnColored || Value == ubsNavigator || Value == ubsExplorer)
                       ? gsExplorer
                       : gsStandard);
  GetChange(nullptr);
}

// Only the glyph style changes; the face and the transparency stay.
void TVLKCustomSpeedButton::SetUnColorMain(bool Value) {
  FGlyph->SetStyle(Value ? gsExplorer : gsStandard);
  Invalidate();
}

// A held button of an Office face, or of any themed face, tracks the mouse: MouseEnter, MouseExit
// and Paint redraw it when hovered.
bool TVLKCustomSpeedButton::IsHotOptionsetMode() {
  return FState == bsOptionSet &&
         (Style() == ubsOffice || Style() == ubsOfficeTransp || IsThemed());
}

bool TVLKCustomSpeedButton::IsHotState() { return FGlyph->Style() == gsExplorer || IsThemed(); }

// The flat, explorer, Office and extended faces repaint on hover; any other face only when themed.
// StateChange uses this to skip hover repaints.
bool TVLKCustomSpeedButton::RepaintOnMouse() {
  switch (Style()) {
    case ubsDelphiFlat:
    case ubsFlat:
    case ubsFlatUnColored:
    case ubsNavigator:
    case ubsExplorer:
    case ubsExplorerColored:
    case ubsOffice:
    case ubsOfficeTransp:
    case ubsWin40Ext: return true;
    default: return IsThemed();
  }
}

void TVLKCustomSpeedButton::SetStyleElements(TStyleElements Value) {
  if (FStyleElements == Value) return;
  FStyleElements = Value;
  Invalidate();
}

// Style colours apply only while a custom style is active and the button follows the platform
// theme mode.
bool TVLKCustomSpeedButton::UseVCLStyles() {
  return VclIsCustomStyleActive() && UseThemeMode() == ttmPlatform;
}

namespace {
// The styles' element whose text colour a caption takes, by face style: push buttons, the combo
// box's drop-down button, tool-bar buttons for every other face. The three map the states alike.
constexpr Integer BP_PUSHBUTTON = 1, CP_DROPDOWNBUTTON = 1, TP_BUTTON = 1;
// Maps button states to style states. Example: bsDropDownOpen and bsOptionSet draw as pressed, and
// bsDragOver as hot.
constexpr Integer S_NORMAL = 1, S_HOT = 2, S_PRESSED = 3, S_DISABLED = 4;
Integer StyledState(TVLKButtonState State) {
  switch (State) {
    case bsDisabledUp:
    case bsDisabledDown: return S_DISABLED;
    case bsMouseOver:
    case bsDragOver: return S_HOT;
    case bsOptionSet:
    case bsDown:
    case bsDropDownOpen: return S_PRESSED;
    default: return S_NORMAL;
  }
}
}  // namespace

// Picks the element by face: the Windows-like faces take push buttons, ubsCombo the combo box's
// drop-down button, every other face the tool bar. The style's text colour is used only when it is
// found and not clNone; otherwise the font colour.
TColor TVLKCustomSpeedButton::GetThemedTextColor() {
  if (UseVCLStyles() && FStyleElements.Contains(seFont)) {
    TThemedElement Element = teToolBar;
    Integer Part = TP_BUTTON;
    switch (Style()) {
      case ubsWin31:
      case ubsWin40:
      case ubsDelphi:
      case ubsIntegrated:
      case ubsWin40Ext:
        Element = teButton;
        Part = BP_PUSHBUTTON;
        break;
      case ubsCombo:
        Element = teComboBox;
        Part = CP_DROPDOWNBUTTON;
        break;
      default: break;
    }
    TCustomStyleServices* S = StyleServices();
    TColor C = clNone;
    if (S->GetElementColor(S->GetElementDetails(Element, Part, StyledState(State())), ecTextColor,
                           C) &&
        C != clNone)
      return C;
  }
  return Font()->Color();
}

void TVLKCustomSpeedButton::DoThemeChanged() {
  TVLKBaseGraphicButton::DoThemeChanged();
  Invalidate();
}

// With a built-in glyph kind the list's changes do not concern the glyph and are dropped.
void TVLKCustomSpeedButton::GetIMLChange(TObject* Sender) {
  if (FGlyphKind == gkCustom) TVLKBaseGraphicButton::GetIMLChange(Sender);
}

// The legacy property has no writer and is never stored: it is only read from old forms and lands
// in the face and the CtlXP flag; the face is written as ButtonStyle.
void TVLKCustomSpeedButton::DefineProperties(TFiler* Filer) {
  TVLKBaseGraphicButton::DefineProperties(Filer);
  // Old forms stored the face as "Style", with names of faces that are now a flag.
  Filer->DefineProperty(
      u"Style",
      [this](TReader* R) {
        bool XP = get_CtlXP();
        VLKButtonReadExtStyle(R, FStyle, XP);
        set_CtlXP(XP);
      },
      nullptr, false);
}

// Nothing is drawn while loading, or while hidden outside design. B is the bevel width of the face
// in the current state. A transparent or themed button draws the parent's background only when
// CheckOptimized passes; an opaque one fills with Color.
void TVLKCustomSpeedButton::Paint() {
  if (ComponentState().Contains(csLoading) || (!Visible() && !Designing(this))) return;
  TCanvas* C = Canvas();
  const Integer B = VLKGetButtonBevel(FStyle, FState);
  TRect R = ClientRect();
  if (FTransparent || IsThemed()) {
    if (CheckOptimized()) BackDrawArea(C, R, {0, 0}, 0);
  } else {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    C->FillRect(R);
  }
  TRect M = R, S{};
  // The split strip S is the right FDropdownComboWidth pixels; the main part M overlaps it by one
  // pixel when the bevel is thicker than 1. Example: width 35, strip 12, bevel 2 give S from 23 to
  // 35 and M right at 24.
  if (FUsed) {
    S = {R.Right - FDropdownComboWidth, R.Top, R.Right, R.Bottom};
    M.Right = S.Left + (B > 1 ? 1 : 0);
  }
  Word F = BDF_ROUNDED | BDF_SPEEDBUTTON;
  if (FState == bsMouseOver) F |= BDF_MOUSEOVER;
  if (IsThemed()) F |= BDF_CTLXP;
  const TVLKThemeMode TM = UseThemeMode();
  auto Face = [&](TRect Part, TVLKButtonState St, Word Flags, bool Over) {
    VLKDrawBtnFaceExt(this, C, Over, Part, FStyle, St, Flags, Color(), TM);
  };
  auto Arrow = [&] {
    if (FStyle == ubsCombo || (IsThemed() && VLKIsXPToolButton(FStyle))) return;
    // A 3-pixel triangle centred in the strip. Example: strip 12 and height 22 place it at S.Left
    // + 4, y 9.
    VLKDrawTriangle(C, S.Left + (FDropdownComboWidth - 3) / 2, (Height() - 3) / 2, 3, clBlack, true,
                    Enabled());
  };
  // At design time with FDesign set, every part is drawn with the hover face.
  if (Designing(this) && FDesign) {
    Face(M, bsMouseOver, F, MouseOver());
    if (FUsed) {
      Face(S, bsMouseOver, F | BDF_SPLIT | BDF_SPLITPARTTWO, MouseOver());
      Arrow();
    }
  } else if (FUsed) {
    const bool Tool = VLKIsXPToolButton(FStyle);
    TVLKButtonState Main = FState == bsDropDownOpen ? (Tool ? bsMouseOver : bsUp) : FState;
    Face(M, Main, F | BDF_SPLIT, Main == bsMouseOver || MouseOver());
    TVLKButtonState Split = FState == bsDown ? (Tool ? bsMouseOver : bsUp) : FState;
    Face(S, Split, F | BDF_SPLIT | BDF_SPLITPARTTWO, Split == bsMouseOver);
    Arrow();
  } else {
    bool Over = MouseOver();
    // A held hot button asks the parent which control lies under the cursor, so it shows hot even
    // when MouseOver has not been updated.
    if (IsHotOptionsetMode() && Parent()) {
      TPoint P;
      if (GetCursorPos(P) && Parent()->ControlAtPos(Parent()->ScreenToClient(P), false) == this)
        Over = true;
    }
    Face(R, FState, F, Over);
  }
  // The content is inset by the bevel and moved one pixel right and down when pressed. Example:
  // client 0,0,23,22 with bevel 2 gives 2,2,21,20, pressed 3,3,22,21.
  TRect Content = M;
  Content.Left += B;
  Content.Top += B;
  Content.Right -= B;
  Content.Bottom -= B;
  if (FState == bsOptionSet || FState == bsDown || (FState == bsDropDownOpen && !FUsed)) {
    Content.Left += 1;
    Content.Top += 1;
    Content.Right += 1;
    Content.Bottom += 1;
  }
  // The combo face draws only a drop-down arrow, no caption or glyph. Themed, it draws nothing
  // here, leaving the face already drawn.
  if (FStyle == ubsCombo) {
    if (IsThemed()) return;
    TVLKButtonLayout Layout(nullptr);
    Layout.SetArrow(true);
    Layout.SetArrowSize(4);
    Layout.SetArrowIndent(-1);
    TVLKDrawTextStyles Ext{Enabled() ? dtEnabled : dtDisabled, dt3DDisabled};
    VLKDrawTextAndGlyph(C, String(), FFontFx.get(), Content, nullptr, &Layout, false, false,
                        TVLKGlyphTransp::Default(), Ext, 0);
    return;
  }
  DrawGlyphAndText(C, Content);
}
