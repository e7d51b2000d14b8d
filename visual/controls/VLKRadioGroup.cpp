/*
 * Implements glyph-and-caption buttons, a radio button, and a radio group that builds its buttons
 * from a string list. A group keeps its choice in FResult. UpdateButtons creates one
 * TVLKRadioGroupButton per item, copies the group's settings into each, checks the chosen one, and
 * ArrangeButtons lays them out in columns. Each button registers itself with the group, which
 * routes its OnClick to ButtonClick to update FResult and fire Click and OnChange. Buttons also
 * forward their keys and mouse to the group. An image-list glyph is a horizontal strip of equal
 * cells (8 when flat, else 4), and GetGlyphNumber picks the cell for the current state.
 */
#include "VLKRadioGroup.h"

#include <algorithm>

#include "ActnList.h"
#include "ComponentStreams.h"
#include "ControlRows.h"
#include "Forms.h"
#include "Frames.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "StyleServices.h"
#include "VLKContainer.h"

// Each row pairs a getter and setter with the streamed name and type name, plus a default or a
// stored-predicate where one is given.
MORVELT_PUBLISHED(
    TVLKButtonControl,
    Published<&TVLKButtonControl::About, &TVLKButtonControl::SetAbout>(u"About", u"TVLKAboutVar")
        .Stored<&TVLKButtonControl::StoreAbout>(),
    Published<&TVLKButtonControl::Caption, &TVLKButtonControl::SetCaption>(u"Caption",
                                                                           u"TCaption"),
    Published<&TVLKButtonControl::Alignment, &TVLKButtonControl::SetAlignment>(
        u"Alignment", u"TVLKGlyphTextLayout"),
    Published<&TVLKButtonControl::AutoSize, &TVLKButtonControl::SetAutoSize>(u"AutoSize",
                                                                             u"Boolean")
        .Default(false),
    Published<&TVLKButtonControl::DownGlyph, &TVLKButtonControl::SetDownGlyph>(u"DownGlyph",
                                                                               u"Boolean")
        .Default(false),
    Published<&TVLKButtonControl::Flat, &TVLKButtonControl::SetFlat>(u"Flat", u"Boolean")
        .Default(false),
    Published<&TVLKButtonControl::FocusColor, &TVLKButtonControl::SetFocusColor>(u"FocusColor",
                                                                                 u"TColor")
        .Default(clGray),
    Published<&TVLKButtonControl::FocusStyle, &TVLKButtonControl::SetFocusStyle>(
        u"FocusStyle", u"TVLKGlyphTextFocusStyle")
        .Default(fcText),
    Published<&TVLKButtonControl::Font3D, &TVLKButtonControl::SetFont3D>(u"Font3D",
                                                                         u"TVLK3DCaption"),
    Published<&TVLKButtonControl::GlyphFlat, &TVLKButtonControl::SetGlyphFlat>(u"GlyphFlat",
                                                                               u"Boolean")
        .Default(false),
    Published<&TVLKButtonControl::GlyphSize, &TVLKButtonControl::SetGlyphSize>(u"GlyphSize",
                                                                               u"Byte"),
    Published<&TVLKButtonControl::GlyphTransparent, &TVLKButtonControl::SetGlyphTransparent>(
        u"GlyphTransparent", u"Boolean"),
    Published<&TVLKButtonControl::GlyphTransparentColor,
              &TVLKButtonControl::SetTransparentColor>(u"GlyphTransparentColor", u"TColor")
        .Default(clOlive),
    Published<&TVLKButtonControl::ImageIndex, &TVLKButtonControl::SetImageIndex>(u"ImageIndex",
                                                                                 u"Integer")
        .Default(0),
    Published<&TVLKButtonControl::ListIndex, &TVLKButtonControl::SetListIndex>(u"ListIndex",
                                                                               u"Integer")
        .Default(0),
    Published<&TVLKButtonControl::MultiLine, &TVLKButtonControl::SetMultiline>(u"MultiLine",
                                                                               u"Boolean")
        .Default(true),
    Published<&TVLKButtonControl::ParentBackground, &TVLKButtonControl::SetParentBackground>(
        u"ParentBackground", u"Boolean"),
    Published<&TVLKButtonControl::ParentThemeMode, &TVLKButtonControl::SetParentThemeMode>(
        u"ParentThemeMode", u"Boolean")
        .Default(true),
    Published<&TVLKButtonControl::ReadOnly, &TVLKButtonControl::SetReadOnly>(u"ReadOnly",
                                                                             u"Boolean")
        .Default(false),
    Published<&TVLKButtonControl::SaveRes, &TVLKButtonControl::SetSaveRes>(u"SaveRes",
                                                                           u"Boolean")
        .Default(true),
    Published<&TVLKButtonControl::ThemeGlobalMode, &TVLKButtonControl::SetThemeGlobalMode>(
        u"ThemeGlobalMode", u"Boolean"),
    Published<&TVLKButtonControl::ThemeMode, &TVLKButtonControl::SetThemeMode>(u"ThemeMode",
                                                                               u"TVLKThemeMode")
        .Default(ttmPlatform),
    Published<&TVLKButtonControl::Transparent, &TVLKButtonControl::SetTransparent>(
        u"Transparent", u"Boolean")
        .Default(false),
    Published<&TVLKButtonControl::UseBitmap, &TVLKButtonControl::SetUseBitmap>(u"UseBitmap",
                                                                               u"Boolean")
        .Default(false),
    Published<&TVLKButtonControl::UseFocusColor, &TVLKButtonControl::SetUseFocusColor>(
        u"UseFocusColor", u"Boolean")
        .Default(false))

// The plain layout's rows with the start value of a group's button layout as the alignment's
// default.
MORVELT_PUBLISHED(TVLKButtonGroupLayout,
                  Published<&TVLKButtonGroupLayout::Alignment,
                            &TVLKButtonGroupLayout::SetAlignment>(u"Alignment", u"TVLKAlignment")
                      .Default(agCenterLeft))

// The usual control settings come first: a stored radio button keeps its colour, font, hint and
// switches as every other control does.
MORVELT_PUBLISHED(
    TVLKRadioButton,
    Published<&TVLKRadioButton::Color, &TVLKRadioButton::SetColor>(u"Color", u"TColor")
        .Stored<&TVLKRadioButton::IsColorStored>(),
    // The windowed control's setter (it also disables the window) through the control's slot.
    Published<&TControl::Enabled, &TControl::SetEnabled>(u"Enabled", u"Boolean").Default(true),
    Published<&TVLKRadioButton::Font, &TVLKRadioButton::SetFont>(u"Font", u"TFont")
        .Stored<&TVLKRadioButton::IsFontStored>(),
    // Written only when set, as every other control's hint: a new button writes none.
    controlrows::StoredWhen(
        Published<&TVLKRadioButton::Hint, &TVLKRadioButton::SetHint>(u"Hint", u"String"),
        [](const TObject* O) { return !controlrows::AsControl(O)->Hint().empty(); }),
    Published<&TVLKRadioButton::ParentColor, &TVLKRadioButton::SetParentColor>(u"ParentColor",
                                                                               u"Boolean")
        .Default(true),
    Published<&TVLKRadioButton::ParentFont, &TVLKRadioButton::SetParentFont>(u"ParentFont",
                                                                             u"Boolean")
        .Default(true),
    Published<&TVLKRadioButton::ShowHint, &TVLKRadioButton::SetShowHint>(u"ShowHint", u"Boolean")
        .Stored<&TVLKRadioButton::IsShowHintStored>(),
    Published<&TVLKRadioButton::StyleElements, &TVLKRadioButton::SetStyleElements>(
        u"StyleElements", u"TStyleElements"),
    Published<&TVLKRadioButton::TabStop, &TVLKRadioButton::SetTabStop>(u"TabStop", u"Boolean")
        .Default(false),
    Published<&TVLKRadioButton::Visible, &TVLKRadioButton::SetVisible>(u"Visible", u"Boolean")
        .Default(true),
    Published<&TVLKRadioButton::Checked, &TVLKRadioButton::SetCheckedProp>(u"Checked", u"Boolean")
        .Default(false),
    Published<&TVLKRadioButton::TurnSibling, &TVLKRadioButton::SetTurnSibling>(u"TurnSibling",
                                                                               u"Boolean")
        .Default(false),
    // The image list of the glyph: a reference, stored by name; a list of the global container
    // goes by its ident instead (a defined property).
    Published<&TVLKRadioButton::ImageList, &TVLKRadioButton::SetImageList>(u"ImageList",
                                                                           u"TCustomImageList")
        .Stored<&TVLKRadioButton::IsImageListStored>())

// The group's own settings after the group box's (a stored group keeps its colour, background and
// image settings as a box does), ItemIndex last; Items travels as a defined list of strings.
MORVELT_PUBLISHED_SPLICED(
    TVLKRadioGroup, TVLKCustomGroupBox::GroupBoxRows(), ControlPlacementRows(), ControlBiDiRows(),
    ControlStateRows(), ControlTabOrderRow(),
    Published<&TVLKRadioGroup::About, &TVLKRadioGroup::SetAbout>(u"About", u"TVLKAboutVar")
        .Stored<&TVLKRadioGroup::StoreAbout>(),
    Published<&TVLKRadioGroup::AutoSize, &TVLKRadioGroup::SetAutoSize>(u"AutoSize", u"Boolean")
        .Default(false),
    Published<&TVLKRadioGroup::BtnAlignment, &TVLKRadioGroup::SetBtnAlignment>(
        u"BtnAlignment", u"TVLKGlyphTextLayout"),
    // The buttons' image list: a reference, stored by name; a list of the global container goes
    // by its ident instead ("GlyphInternal").
    Published<&TVLKRadioGroup::GlyphImageList, &TVLKRadioGroup::SetGlyphImageList>(
        u"GlyphImageList", u"TCustomImageList")
        .Stored<&TVLKRadioGroup::IsGlyphImageListStored>(),
    Published<&TVLKRadioGroup::Columns, &TVLKRadioGroup::SetColumns>(u"Columns", u"Integer")
        .Default(1),
    Published<&TVLKRadioGroup::FlatGlyphs, &TVLKRadioGroup::SetFlatGlyphs>(u"FlatGlyphs",
                                                                           u"Boolean")
        .Default(false),
    Published<&TVLKRadioGroup::FocusColor, &TVLKRadioGroup::SetFocusColor>(u"FocusColor",
                                                                           u"TColor")
        .Default(clGray),
    Published<&TVLKRadioGroup::FocusStyle, &TVLKRadioGroup::SetFocusStyle>(
        u"FocusStyle", u"TVLKGlyphTextFocusStyle")
        .Default(fcText),
    Published<&TVLKRadioGroup::Font3D, &TVLKCustomButtonGroup::SetFont3D>(u"Font3D",
                                                                          u"TVLK3DCaption"),
    Published<&TVLKRadioGroup::GlyphFlat, &TVLKRadioGroup::SetGlyphFlat>(u"GlyphFlat",
                                                                         u"Boolean")
        .Default(false),
    Published<&TVLKRadioGroup::GlyphImageIndex, &TVLKRadioGroup::SetGlyphImageIndex>(
        u"GlyphImageIndex", u"Integer")
        .Default(0),
    Published<&TVLKRadioGroup::GlyphListIndex, &TVLKRadioGroup::SetGlyphListIndex>(
        u"GlyphListIndex", u"Integer")
        .Default(0),
    Published<&TVLKRadioGroup::GlyphSize, &TVLKRadioGroup::SetGlyphSize>(u"GlyphSize", u"Byte")
        .Default(13),
    Published<&TVLKRadioGroup::GlyphTransparent, &TVLKRadioGroup::SetTransparent>(
        u"GlyphTransparent", u"Boolean")
        .Default(true),
    Published<&TVLKRadioGroup::GlyphTransparentColor, &TVLKRadioGroup::SetTransparentColor>(
        u"GlyphTransparentColor", u"TColor")
        .Default(clOlive),
    Published<&TVLKRadioGroup::HelpContextBtn, &TVLKRadioGroup::SetID>(u"HelpContextBtn",
                                                                       u"TVLKChildHelpContextID")
        .Default(ciDefault),
    Published<&TVLKRadioGroup::ItemHeight, &TVLKRadioGroup::SetItemHeight>(u"ItemHeight",
                                                                           u"Integer")
        .Default(-1),
    Published<&TVLKRadioGroup::ItemOffset, &TVLKRadioGroup::SetItemOffset>(u"ItemOffset",
                                                                           u"Integer")
        .Default(4),
    Published<&TVLKRadioGroup::MultiLine, &TVLKRadioGroup::SetMultiline>(u"MultiLine",
                                                                         u"Boolean")
        .Default(true),
    Published<&TVLKRadioGroup::ReadOnly, &TVLKRadioGroup::SetReadOnly>(u"ReadOnly", u"Boolean")
        .Default(false),
    Published<&TVLKRadioGroup::UseBitmap, &TVLKRadioGroup::SetUseBitmap>(u"UseBitmap",
                                                                         u"Boolean")
        .Default(false),
    Published<&TVLKRadioGroup::UseFocusColor, &TVLKRadioGroup::SetUseFocusColor>(
        u"UseFocusColor", u"Boolean")
        .Default(false),
    Published<&TVLKRadioGroup::ItemIndex, &TVLKRadioGroup::SetItemIndex>(u"ItemIndex",
                                                                         u"Integer")
        .Default(-1))

namespace {
bool Designing(const TComponent* C) { return C->ComponentState().Contains(csDesigning); }
bool Loading(const TComponent* C) { return C->ComponentState().Contains(csLoading); }
bool Reading(const TComponent* C) { return C->ComponentState().Contains(csReading); }
// Unlike the panels' Busy, this also counts writing, so auto-sizing never runs while a button is
// saved.
bool Streaming(const TComponent* C) {
  TComponentState S = C->ComponentState();
  return S.Contains(csLoading) || S.Contains(csReading) || S.Contains(csWriting) ||
         S.Contains(csDestroying);
}
// The N-th cell of a horizontal strip. Example: N=2, W=13, H=13 gives {26,0,39,13}.
TRect Cell(Integer N, Integer W, Integer H) { return {N * W, 0, (N + 1) * W, H}; }
// The radio-button part of the styles' button element and its unchecked states (disabled,
// normal): the caption takes their text colour.
constexpr Integer BP_RADIOBUTTON = 2;
constexpr Integer CB_STATES[2] = {4, 1};
}  // namespace

// ---- Action link --------------------------------------------------------------------------------

TVLKButtonActionLink::TVLKButtonActionLink(TVLKButtonControl* Client)
    : TControlActionLink(Client) {}

TVLKButtonControl* TVLKButtonActionLink::Button() const {
  // The link is only created with a TVLKButtonControl client (CreateActionLink), so the cast
  // matches.
  return static_cast<TVLKButtonControl*>(FClient);
}

bool TVLKButtonActionLink::IsCheckedLinked() const {
  TCustomAction* A = CustomAction();
  // True only when an action exists and its checked state equals the button's.
  return A && Button()->Checked() == A->Checked();
}

void TVLKButtonActionLink::SetChecked(bool Value) {
  if (!IsCheckedLinked()) return;
  // The check state is set quietly, so a change coming from the action does not produce a click on
  // the button.
  TRestore<bool> Quiet(Button()->FClicksDisabled, true);
  Button()->SetChecked(Value);
}

// ---- Button control -----------------------------------------------------------------------------

TVLKButtonControl::TVLKButtonControl(TComponent* AOwner) : TVLKCustomPanel(AOwner) {
  // Buttons take no children and no double clicks (the radio button adds them back). They start
  // 105x17 and take their parent's colour.
  SetControlStyle((ControlStyle() - TControlStyle{csAcceptsControls, csDoubleClicks}) +
                  TControlStyle{csSetCaption});
  SetParentColor(true);
  SetBounds(Left(), Top(), 105, 17);
  // The caption and layout objects are owned here with no owner component. Every change of either
  // goes to GetChange.
  FFont3D = std::make_unique<TVLK3DCaption>(nullptr);
  FFont3D->SetOnChange([this](TObject* S) { GetChange(S); });
  FAlignment = std::make_unique<TVLKGlyphTextLayout>(nullptr);
  FAlignment->SetSpacing(4);
  FAlignment->SetOnChange([this](TObject* S) { GetChange(S); });
  FGlyph = std::make_unique<TBitmap>();
}

// The handlers are detached before the members are destroyed, so their teardown cannot call back.
TVLKButtonControl::~TVLKButtonControl() {
  FAlignment->SetOnChange(nullptr);
  FFont3D->SetOnChange(nullptr);
}

// Index 0 is AutoSize, 1 GlyphTransparent, 2 GlyphFlat; any other index is ignored. Equal values
// return early without a repaint.
void TVLKButtonControl::SetBool(Integer Index, bool Value) {
  switch (Index) {
    case 0:
      if (FAutoSize == Value) return;
      FAutoSize = Value;
      if (HandleAllocated()) CorrectBounds();
      break;
    case 1:
      if (FGlyphTransparent == Value) return;
      FGlyphTransparent = Value;
      if (HandleAllocated()) Invalidate();
      break;
    case 2:
      if (FGlyphFlat == Value) return;
      FGlyphFlat = Value;
      // Flatness only affects a generated glyph, so the strip is rebuilt only when IMLEmpty holds.
      if (IMLEmpty()) {
        UpdateGlyph();
        GetChange(nullptr);
      }
      break;
    default: break;
  }
}

void TVLKButtonControl::SetGlyphSize(Byte Value) {
  if (FGlyphSize == Value) return;
  FGlyphSize = Value;
  if (IMLEmpty()) {
    UpdateGlyph();
    GetChange(nullptr);
  }
}

void TVLKButtonControl::SetFocusStyle(TVLKGlyphTextFocusStyle Value) {
  if (FFocusStyle == Value) return;
  FFocusStyle = Value;
  // The focus mark is drawn only while focused, so an unfocused button has nothing to repaint. The
  // same holds for the two setters below.
  if (Focused()) GetChange(nullptr);
}

void TVLKButtonControl::SetFocusColor(TColor Value) {
  if (FFocusColor == Value) return;
  FFocusColor = Value;
  if (Focused()) GetChange(nullptr);
}

void TVLKButtonControl::SetUseFocusColor(bool Value) {
  if (FUseFocusColor == Value) return;
  FUseFocusColor = Value;
  if (Focused()) GetChange(nullptr);
}

void TVLKButtonControl::SetStyleElements(TStyleElements Value) {
  if (FStyleElements == Value) return;
  FStyleElements = Value;
  Invalidate();
}

void TVLKButtonControl::SetMultiline(bool Value) {
  if (FMultiLine == Value) return;
  FMultiLine = Value;
  GetChange(nullptr);
}

void TVLKButtonControl::SetTransparentColor(TColor Value) {
  if (FTransparentColor == Value) return;
  FTransparentColor = Value;
  GetChange(nullptr);
}

// Skipped while loading. Bounds are corrected first, then the button repaints, unless a batch
// update (FUpdating) is running.
void TVLKButtonControl::GetChange(TObject*) {
  if (Loading(this)) return;
  CorrectBounds();
  if (!FUpdating && HandleAllocated()) Invalidate();
}

void TVLKButtonControl::GetIMLChange(TObject*) {
  // A themed glyph comes from the theme, so image-list changes do not affect it.
  if (IsThemed()) return;
  UpdateGlyph();
  GetChange(nullptr);
}

void TVLKButtonControl::CreateHandle() {
  TVLKCustomPanel::CreateHandle();
  // The glyph is built after the handle exists, because a themed glyph is measured through the
  // canvas (CreateStandardGlyph). CorrectBounds also needs the handle.
  UpdateGlyph();
  if (FAutoSize) CorrectBounds();
}

void TVLKButtonControl::Loaded() {
  TVLKCustomPanel::Loaded();
  // The canvas takes the loaded font before CorrectBounds measures with it.
  Canvas()->SetFont(Font());
  CorrectBounds();
}

void TVLKButtonControl::DoThemeChanged() {
  UpdateGlyph();
  Invalidate();
}

void TVLKButtonControl::MouseEnter() {
  TVLKCustomPanel::MouseEnter();
  // A flat glyph depends on MouseAbove (GetGlyphNumber), so only the glyph is redrawn when the
  // mouse enters or leaves.
  if (!Designing(this) && Flat() && (!Focused() || IsThemed())) DrawGlyph(nullptr);
}

void TVLKButtonControl::MouseExit() {
  TVLKCustomPanel::MouseExit();
  if (!Designing(this) && Flat() && (!Focused() || IsThemed())) DrawGlyph(nullptr);
}

void TVLKButtonControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TVLKCustomPanel::MouseDown(Button, Shift, X, Y);
  // FDown selects the pressed cell in GetGlyphNumber. Only a themed glyph is redrawn here.
  FDown = true;
  if (IsThemed()) DrawGlyph(nullptr);
}

void TVLKButtonControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TVLKCustomPanel::MouseUp(Button, Shift, X, Y);
  FDown = false;
  if (IsThemed()) DrawGlyph(nullptr);
}

void TVLKButtonControl::WMSetFocus(TWMSetFocus& Message) {
  TVLKCustomPanel::WMSetFocus(Message);
  Invalidate();
}

void TVLKButtonControl::WMKillFocus(TWMKillFocus& Message) {
  TVLKCustomPanel::WMKillFocus(Message);
  Invalidate();
}

void TVLKButtonControl::CMEnabledChanged(TCMEnabledChanged& Message) {
  TVLKCustomPanel::CMEnabledChanged(Message);
  Invalidate();
}

void TVLKButtonControl::WMSize(TWMSize& Message) {
  TVLKCustomPanel::WMSize(Message);
  Invalidate();
}

void TVLKButtonControl::DoExit() {
  TVLKCustomPanel::DoExit();
  Invalidate();
}

void TVLKButtonControl::CMFontChanged(TCMFontChanged& Message) {
  TVLKCustomPanel::CMFontChanged(Message);
  GetChange(nullptr);
}

void TVLKButtonControl::CMTextChanged(TCMTextChanged& Message) {
  TVLKCustomPanel::CMTextChanged(Message);
  DoTxtChange();
  Invalidate();
}

void TVLKButtonControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  TVLKCustomPanel::ActionChange(Sender, CheckDefaults);
  if (auto* A = dynamic_cast<TCustomAction*>(Sender)) {
    // When checking against defaults, a button that is already checked keeps its state.
    if (!CheckDefaults || !Checked()) {
      // Quietly, as the link's SetChecked: this runs on every change of the action, and a click
      // here would run OnClick (the action's OnExecute) from inside the action's own change.
      TRestore<bool> Quiet(FClicksDisabled, true);
      SetChecked(A->Checked());
    }
  }
}

std::unique_ptr<TActionLink> TVLKButtonControl::CreateActionLink() {
  return std::make_unique<TVLKButtonActionLink>(this);
}

// Rectangles from the last DrawItem: fcText uses the text, fcGlyph the glyph, and every other
// style the whole item.
TRect TVLKButtonControl::GetFocusRect() {
  switch (FFocusStyle) {
    case fcText: return FItemPositions.TextRect;
    case fcGlyph: return FItemPositions.GlyphRect;
    default: return FItemPositions.CompleteRect;
  }
}

// A dotted rectangle in FFocusColor over a clear brush, with the pen set back to solid afterwards.
// Otherwise the canvas draws its standard focus rectangle.
void TVLKButtonControl::DrawFocus(TCanvas* C, const TRect& R) {
  if (FUseFocusColor) {
    C->Brush()->SetStyle(bsClear);
    C->Pen()->SetStyle(psDot);
    C->Pen()->SetWidth(1);
    C->Pen()->SetColor(FFocusColor);
    C->Rectangle(R);
    C->Pen()->SetStyle(psSolid);
  } else {
    C->DrawFocusRect(R);
  }
}

// Measures the item with the layout forced to top-left and sizes the button to the measured
// extent. The layout's OnChange is detached meanwhile, because SetAlignment would otherwise call
// GetChange, and that would call CorrectBounds again. The scope guard restores both the alignment
// and the handler.
void TVLKButtonControl::CorrectBounds() {
  if (!FAutoSize || !HandleAllocated() || Streaming(this)) return;
  TNotifyEvent Saved = FAlignment->OnChange();
  const TVLKAlignment A = FAlignment->Alignment();
  FAlignment->SetOnChange(nullptr);
  auto Restore = OnScopeExit([&] {
    FAlignment->SetAlignment(A);
    FAlignment->SetOnChange(Saved);
  });
  FAlignment->SetAlignment(agTopLeft);
  TRect R{};
  // R starts empty. Measuring (toDraw false) writes the extent into it, and Right and Bottom
  // become the new width and height.
  DrawItem(Canvas(), false, R, 0);
  SetBounds(Left(), Top(), R.Right, R.Bottom);
}

void TVLKButtonControl::Paint() {
  if (IsShowing() && HandleAllocated())
    VLKPaintGuarded(u"TVLKButtonControl.Paint", [this] { PaintToControl(0); });
}

// A themed, non-opaque button draws straight onto its canvas with no fill, so the background
// behind it shows. Without UseBitmap the button fills and then draws. With UseBitmap it composes
// background and item in an off-screen bitmap and copies it in one step.
void TVLKButtonControl::PaintToControl(Integer State) {
  const bool Opaque = ControlStyle().Contains(csOpaque);
  TRect R{};
  if (!FUseBitmap || (IsThemed() && !Opaque)) {
    if (!(IsThemed() && !Opaque)) FillControl();
    DrawItem(Canvas(), true, R, State);
    return;
  }
  TBitmap B;
  B.SetSize(Width(), Height());
  if (CheckOptimized()) {
    // The background comes from the parent chain when one is served, otherwise it is a solid fill
    // in Color.
    BackDrawArea(B.Canvas(), {0, 0, Width(), Height()}, {0, 0}, 0);
  } else {
    B.Canvas()->Brush()->SetStyle(bsSolid);
    B.Canvas()->Brush()->SetColor(Color());
    B.Canvas()->FillRect({0, 0, Width(), Height()});
  }
  DrawItem(B.Canvas(), true, R, State);
  Canvas()->Draw(0, 0, &B);
}

// ---- Radio button -------------------------------------------------------------------------------

TVLKRadioButton::TVLKRadioButton(TComponent* AOwner) : TVLKButtonControl(AOwner) {
  // Radio buttons take double clicks. Their generated glyph is 13 pixels square and drawn with a
  // transparent colour.
  SetControlStyle(ControlStyle() + TControlStyle{csDoubleClicks});
  FGlyphSize = 13;
  FGlyphTransparent = true;
}

bool TVLKRadioButton::isSibling(TControl* C) {
  // Any other radio button on the same parent counts as a sibling, group buttons included.
  return C && C != this && dynamic_cast<TVLKRadioButton*>(C) != nullptr;
}

// Uses the style's radio-button text colour for the enabled or disabled state when a custom style
// draws the font. Falls back to Font's colour when the style gives none.
TColor TVLKRadioButton::GetThemedTextColor() {
  if (UseVCLStyles() && StyleElements().Contains(seFont)) {
    TCustomStyleServices* S = StyleServices();
    TColor C = clNone;
    if (S->GetElementColor(
            S->GetElementDetails(teButton, BP_RADIOBUTTON, CB_STATES[Enabled() ? 1 : 0]),
            ecTextColor, C) &&
        C != clNone)
      return C;
  }
  return Font()->Color();
}

// Checking unchecks every sibling; their SetChecked(false) does not loop any further. A click
// follows unless clicks are disabled. Unchecking a focused button clears the owning form's active
// control. The glyph is redrawn in every case where the state changed.
void TVLKRadioButton::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  if (Value) {
    if (TWinControl* P = Parent())
      for (Integer i = 0; i < P->ControlCount(); ++i)
        if (isSibling(P->Controls(i)))
          static_cast<TVLKRadioButton*>(P->Controls(i))->SetChecked(false);
    if (!FClicksDisabled) Click();
  } else if (CanFocus() && Focused()) {
    if (auto* F = dynamic_cast<TCustomForm*>(Owner())) F->SetActiveControl(nullptr);
  }
  DrawGlyph(nullptr);
}

void TVLKRadioButton::DoEnter() {
  TVLKButtonControl::DoEnter();
  // Getting focus checks the button, except when it was focused through FocusUnchecked or may not
  // change.
  if (!FChecked && !FFocusOnly && CanModify()) SetChecked(true);
  Invalidate();
}

void TVLKRadioButton::FocusUnchecked() {
  // FFocusOnly holds only during SetFocus; TRestore resets it on return.
  TRestore<bool> Only(FFocusOnly, true);
  if (CanFocus()) SetFocus();
}

void TVLKRadioButton::DoFlatChanged() {
  if (IMLEmpty()) {
    // A generated strip is drawn again with the cell count of the new look.
    UpdateGlyph();
  } else {
    // An image-list strip keeps its width but is cut into 8 cells when flat and 4 otherwise.
    // Example: a 104-wide strip has 26-wide cells, which become 13 when the button turns flat.
    FInternal = Flat() ? FInternal / 2 : FInternal * 2;
  }
  Invalidate();
}

// The strip is emptied first. A themed button or one without a list gets the standard glyph.
// Otherwise the list's image becomes the strip and its width is split into cells.
void TVLKRadioButton::UpdateGlyph() {
  FGlyph->SetSize(0, 0);
  if (IsThemed() || IMLEmpty()) {
    CreateStandardGlyph();
    return;
  }
  VLKIMLItemBitmap(FImageList, FListIndex, FIndex, FGlyph.get(), clNone);
  FInternal = FGlyph->Width() / (Flat() ? 8 : 4);
  FGlyphHeight = FGlyph->Height();
}

void TVLKRadioButton::CreateStandardGlyph() {
  // A themed glyph is only measured; FGlyph stays empty. The theme's part size is preferred when
  // the handle exists, else a FGlyphSize square is used.
  if (IsThemed()) {
    TSize S{FGlyphSize, FGlyphSize};
    TSize T;
    if (HandleAllocated() &&
        VLKThemeServices()->GetThemePartSize(UseThemeMode(), Canvas(), teButton, 2, 1, T) &&
        T.cx > 0 && T.cy > 0)
      S = T;
    FInternal = S.cx;
    FGlyphHeight = S.cy;
    return;
  }
  // The non-themed strip has C cells, each FGlyphSize square, filled with the transparent colour.
  // Cell i shows state i % 4 (plain, inactive, checked, checked and inactive), so cells 4 to 7
  // repeat the first four. Example: FGlyphSize 13, not flat, gives a 52x13 strip with FInternal
  // 13.
  const Integer C = Flat() ? 8 : 4;
  TCanvas* GC = FGlyph->Canvas();
  GC->Brush()->SetStyle(bsSolid);
  GC->Brush()->SetColor(FTransparentColor);
  FGlyph->SetSize(C * FGlyphSize, FGlyphSize);
  GC->FillRect({0, 0, FGlyph->Width(), FGlyph->Height()});
  FInternal = FGlyph->Width() / C;
  FGlyphHeight = FGlyphSize;
  static const UINT PerCell[4] = {0, DFCS_INACTIVE, DFCS_CHECKED, DFCS_CHECKED | DFCS_INACTIVE};
  for (Integer i = 0; i < C; ++i) {
    TRect R{i * FGlyphSize, 0, (i + 1) * FGlyphSize, FGlyphSize};
    DrawFrameControl(GC, R, DFC_BUTTON,
                     DFCS_BUTTONRADIO | (FGlyphFlat ? DFCS_FLAT : 0) | PerCell[i % 4]);
  }
}

// For State 0 the cell is 0 (unchecked), 1 (unchecked, disabled), 2 (checked) or 3 (checked,
// disabled); a non-zero State picks pair State-1. A pressed button moves one strip length on. A
// flat button that is neither hovered nor focused uses the second half. Example: flat, checked,
// enabled and idle gives 2 + 4 = 6.
Integer TVLKRadioButton::GetGlyphNumber(Integer State) {
  const Integer Off = Enabled() ? 0 : 1;
  Integer n = State == 0 ? 2 * (FChecked ? 1 : 0) + Off : 2 * (State - 1) + Off;
  const bool Themed = IsThemed();
  if (FDown && ((IMLEmpty() && Themed) || (!IMLEmpty() && HasDown()))) {
    // The strip is cut into 4 cells (8 when flat): pressed pictures lie beyond it unless the
    // strip is wider. A cell it does not hold would draw nothing (or a neighbour's picture).
    const Integer Pressed = n + (Flat() ? 8 : 4);
    // A themed button always has a pressed element. Example: a non-flat image strip of 4 cells
    // rejects cell 2 + 4 = 6 and keeps the unpressed cell.
    if (Themed || Pressed < StripCells()) return Pressed;
  }
  if (Flat() && !MouseAbove() && !Focused()) n += 4;
  if (Themed && Flat() && Focused() && !MouseAbove()) n += 4;
  return n;
}

Integer TVLKRadioButton::StripCells() const {
  // The number of cells the strip holds, or 0 without a strip. Example: 104 / 13 = 8.
  return FInternal > 0 && !FGlyph->Empty() ? FGlyph->Width() / FInternal : 0;
}

// Repaints only the glyph rectangle from the last layout: background first, then the themed
// element or the strip cell, then the focus frame when the focus style is on the glyph.
void TVLKRadioButton::DrawGlyph(TCanvas* Target) {
  if (!HandleAllocated()) return;
  TCanvas* C = Target ? Target : Canvas();
  const TRect Area = FItemPositions.GlyphRect;
  if (CheckOptimized()) {
    BackDrawArea(C, Area, {0, 0}, 0);
  } else if (!IsThemed() && ParentBackground()) {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    C->FillRect(Area);
  }
  const Integer n = GetGlyphNumber(0);
  if (IsThemed()) {
    static const TThemedButton Elements[12] = {
        tbRadioButtonUncheckedHot,     tbRadioButtonUncheckedDisabled,
        tbRadioButtonCheckedHot,       tbRadioButtonCheckedDisabled,
        tbRadioButtonUncheckedNormal,  tbRadioButtonUncheckedDisabled,
        tbRadioButtonCheckedNormal,    tbRadioButtonCheckedDisabled,
        tbRadioButtonUncheckedPressed, tbRadioButtonUncheckedDisabled,
        tbRadioButtonCheckedPressed,   tbRadioButtonCheckedDisabled};
    // Table rows 0-3 are hot, 4-7 normal and 8-11 pressed. A non-flat button skips the hot row.
    // Example: non-flat, checked and idle, n=2 gives k=6 (checked normal). Flat and hovered, n=2
    // gives checked hot.
    const Integer k = Flat() ? n : n + 4;
    if (k >= 0 && k <= 11)
      VLKThemeServices()->DrawElement(UseThemeMode(), C, Elements[k], Area, nullptr);
  } else if (FInternal > 0 && !FGlyph->Empty()) {
    TVLKGlyphTransp T = TVLKGlyphTransp::Opaque();
    // The strip's alpha channel is preferred. A colour key is used only without alpha and only
    // when GlyphTransparent is on.
    if (!VLKGlyphTranspTrySetAlpha(T, FGlyph.get()) && FGlyphTransparent)
      VLKGlyphTranspTrySetColor(T, FGlyph.get());
    VLKBmpDrawExt(C, Area, FGlyph->Canvas(), Cell(n, FInternal, FGlyph->Height()), T);
  }
  if (FFocusStyle == fcGlyph && Focused()) DrawFocus(C, GetFocusRect());
}

// Measures (toDraw false, dtCalculate) or draws the caption and glyph through the shared routine
// and stores the resulting rectangles in FItemPositions. R enters as the strip cell, or a themed
// square, and leaves as the measured extent or the focus rectangle. A themed glyph is reserved as
// a ghost and painted afterwards by DrawGlyph.
void TVLKRadioButton::DrawItem(TCanvas* Target, bool toDraw, TRect& R, Integer State) {
  Target->Brush()->SetColor(Color());
  Target->SetFont(Font());
  const Integer n = GetGlyphNumber(State);
  const bool Themed = IsThemed();
  R = Themed ? TRect{0, 0, FInternal, FInternal} : Cell(n, FInternal, FGlyph->Height());
  const TRect D{1, 0, Width() - 1, Height()};
  TVLKDrawTextStyles Ext{Enabled() ? dtEnabled : dtDisabled, dt3DDisabled};
  if (toDraw)
    Ext = Ext + VLKConvertFocusStyle(FFocusStyle);
  else
    Ext.Include(dtCalculate);
  if (Themed) Ext.Include(dtGhostGlyph);
  TVLKGlyphTransp T = TVLKGlyphTransp::Opaque();
  if (!Themed && !VLKGlyphTranspTrySetAlpha(T, FGlyph.get()) && FGlyphTransparent)
    VLKGlyphTranspTrySetColor(T, FGlyph.get());
  Target->Font()->SetColor(GetThemedTextColor());
  TCanvas* Src = Themed || FGlyph->Empty() ? nullptr : FGlyph->Canvas();
  const UINT Reading = UseRightToLeftReading() ? DT_RTLREADING : 0;
  FItemPositions = VLKDrawTextAndGlyphExt(Target, Caption(), FFont3D.get(), D, Src, R,
                                          FAlignment.get(), FMultiLine, true, T, Ext, Reading);
  // Measuring keeps R as the routine wrote it: its extent holds the focus frame's margin, which
  // the complete rectangle lacks (a button sized to it drew its text on the last column and row).
  if (toDraw && Ext.Contains(dtRectText))
    R = FItemPositions.TextRect;
  else if (toDraw && Ext.Contains(dtRectGlyph))
    R = FItemPositions.GlyphRect;
  if (Themed) DrawGlyph(Target);
  if (toDraw && Focused() && FFocusStyle != fcNone) {
    if (FFocusStyle == fcControl) R = ClientRect();
    if (FFocusStyle == fcText) {
      // The text focus frame is widened 2 pixels to the left and 1 upward, and its top is clamped
      // at 0.
      R.Left -= 2;
      R.Top -= 1;
    }
    Target->Brush()->SetStyle(bsSolid);
    if (R.Top < 0) R.Top = 0;
    DrawFocus(Target, R);
  }
}

// A press on an unfocused button focuses it quietly, and DoEnter checks it. If the focus is
// refused, the press is dropped. Command notifications are also dropped while clicks are disabled.
void TVLKRadioButton::WndProc(TMessage& Message) {
  if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && !Designing(this) &&
      !Focused()) {
    // Focusing checks the button (DoEnter) without a click; the click comes on
    // release.
    {
      TRestore<bool> Quiet(FClicksDisabled, true);
      if (CanFocus()) SetFocus();
    }
    if (!Focused()) return;
  } else if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) &&
             !Designing(this) && !FChecked && CanModify()) {
    // Focused but not checked (a group hands the focus to its first button unchecked): the
    // press checks it as a press on an unfocused button does, and the click follows on release.
    TRestore<bool> Quiet(FClicksDisabled, true);
    SetChecked(true);
  }
  if (Message.Msg == CN_COMMAND && FClicksDisabled) return;
  TVLKButtonControl::WndProc(Message);
}

// The caption's accelerator focuses the button, which checks it through DoEnter, and marks the
// message handled.
void TVLKRadioButton::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    if (IsAccel(static_cast<Char>(Message.WParam), Caption()) && CanFocus()) {
      SetFocus();
      Message.Result = 1;
      return;
    }
  }
  TVLKButtonControl::Dispatch(Message);
  // Space is the keyboard's click: it checks the button (a click when that changes it), unless
  // a key handler took the character or the button may not change.
  if (Message.Msg == WM_CHAR && Message.WParam == 32 && !Designing(this) && CanModify())
    SetChecked(true);
}

// ---- Radio group button -------------------------------------------------------------------------

TVLKRadioGroupButton::TVLKRadioGroupButton(TVLKCustomButtonGroup* Group)
    : TVLKRadioButton(Group), FGroup(Group) {
  // Group buttons stay hidden until ArrangeButtons places and shows them. They register before
  // they are parented and start with the group's enabled state.
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetVisible(false);
  SetParentShowHint(false);
  SetTransparent(true);
  Group->RegisterButton(this);
  SetEnabled(Group->Enabled());
  SetParent(Group);
}

TVLKRadioGroupButton::~TVLKRadioGroupButton() {
  // Unregistering shrinks the group's list. The group's destructor relies on this to end its
  // delete loop.
  if (FGroup) FGroup->UnRegisterButton(this);
}

TVLKCustomButtonGroup* TVLKRadioGroupButton::Group() const { return FGroup; }

// A read-only group makes all of its buttons read-only.
bool TVLKRadioGroupButton::CanModify() { return FGroup ? FGroup->CanModify() : true; }

void TVLKRadioGroupButton::Dispatch(TMessage& Message) {
  TVLKCustomButtonGroup* G = FGroup;
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
      // The group hears its buttons' keys and mouse first; as a listener only: a press passed
      // on must neither take the mouse from the button nor become a click of the group.
      if (G) {
        // The group's capture and click styles are removed for the forwarded message and put back
        // by the scope guard.
        const TControlStyle Style = G->ControlStyle();
        auto Back = OnScopeExit([&] { G->SetControlStyle(Style); });
        G->SetControlStyle(Style - TControlStyle{csCaptureMouse, csClickEvents});
        G->Perform(Message.Msg, Message.WParam, Message.LParam);
      }
      break;
    case WM_CHAR:
      if (G) G->Perform(Message.Msg, Message.WParam, Message.LParam);
      // For a read-only group, backspace and space are turned into a zero character, so the base
      // never sees a space to check the button with.
      if ((Message.WParam == 8 || Message.WParam == 32) && !CanModify()) {
        Message.WParam = 0;
        Message.Result = 0;
      }
      break;
    case WM_LBUTTONUP: {
      const TWMMouse M = MessageRecord<TWMMouse>(Message);
      // The group's OnMouseUp receives the button as sender, with coordinates relative to the
      // button.
      if (G && G->OnMouseUp()) G->OnMouseUp()(this, mbLeft, TShiftState{}, M.XPos, M.YPos);
      TVLKRadioButton::Dispatch(Message);
      if (G && !Designing(this) && FChecked) {
        // When the group's value, taken from GetFieldValue, does not name this checked button, a
        // click is sent so that ButtonClick brings the group in line.
        const Integer I = G->GetFieldValue();
        if (I == -1 || I >= static_cast<Integer>(G->Buttons().size()) || G->Buttons()[I] != this)
          Click();
      }
      return;
    }
    case WM_LBUTTONDBLCLK:
      TVLKRadioButton::Dispatch(Message);
      if (G && G->OnDblClick()) G->OnDblClick()(G);
      return;
    default: break;
  }
  TVLKRadioButton::Dispatch(Message);
}

// ---- Button group -------------------------------------------------------------------------------

TVLKCustomButtonGroup::TVLKCustomButtonGroup(TComponent* AOwner) : TVLKCustomGroupBox(AOwner) {
  // The group makes its own buttons, so it takes no dropped children. Font, glyph list and layout
  // changes all go to GetIMLGlyphChange.
  SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls});
  FFont3D = std::make_unique<TVLK3DCaption>(nullptr);
  FFont3D->SetOnChange(MakeMethod(this, &TVLKCustomButtonGroup::GetIMLGlyphChange));
  FItems = std::make_unique<TStringList>();
  FItems->SetOnChange(MakeMethod(this, &TVLKCustomButtonGroup::ItemsChange));
  FGlyphChangeLink = std::make_unique<TChangeLink>();
  FGlyphChangeLink->SetOnChange(MakeMethod(this, &TVLKCustomButtonGroup::GetIMLGlyphChange));
  FBtnAlignment = std::make_unique<TVLKButtonGroupLayout>(nullptr);
  FBtnAlignment->SetOnChange(MakeMethod(this, &TVLKCustomButtonGroup::GetIMLGlyphChange));
}

// Each deleted button unregisters itself in its destructor, which shrinks FButtons until the loop
// ends. The handlers are detached afterwards.
TVLKCustomButtonGroup::~TVLKCustomButtonGroup() {
  while (!FButtons.empty()) delete FButtons.back();
  FBtnAlignment->SetOnChange(nullptr);
  if (FGlyphImageList) FGlyphImageList->UnRegisterChanges(FGlyphChangeLink.get());
  FGlyphChangeLink->SetOnChange(nullptr);
  FFont3D->SetOnChange(nullptr);
  FItems->SetOnChange(nullptr);
}

// Appends the button and copies the group's style elements. Any OnClick the button had is replaced
// by ButtonClick.
void TVLKCustomButtonGroup::RegisterButton(TVLKRadioButton* B) {
  FButtons.push_back(B);
  B->SetStyleElements(StyleElements());
  B->SetOnClick(MakeMethod(this, &TVLKCustomButtonGroup::ButtonClick));
}

void TVLKCustomButtonGroup::UpdateStyleElements() {
  TVLKCustomGroupBox::UpdateStyleElements();
  for (TVLKRadioButton* B : FButtons) B->SetStyleElements(StyleElements());
}

// Removes every occurrence of B; a button that is not registered leaves the list unchanged.
void TVLKCustomButtonGroup::UnRegisterButton(TVLKRadioButton* B) { std::erase(FButtons, B); }

// Returns -1 for a sender that is not one of the buttons.
Integer TVLKCustomButtonGroup::IndexOfButton(TObject* B) const {
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i] == B) return static_cast<Integer>(i);
  return -1;
}

void TVLKCustomButtonGroup::SetColumns(Integer Value) {
  // Example: 0 becomes 1 and 40 becomes 32.
  Value = std::clamp<Integer>(Value, 1, 32);
  if (FColumns == Value) return;
  FColumns = Value;
  ArrangeButtons();
}

// A negative height means automatic: ArrangeButtons splits the free height evenly among the rows.
void TVLKCustomButtonGroup::SetItemHeight(Integer Value) {
  if (FItemHeight == Value) return;
  FItemHeight = Value;
  ArrangeButtons();
}

void TVLKCustomButtonGroup::SetItemOffset(Integer Value) {
  if (FitemOffset == Value) return;
  FitemOffset = Value;
  ArrangeButtons();
}

void TVLKCustomButtonGroup::SetMultiline(bool Value) {
  if (FMultiLine == Value) return;
  FMultiLine = Value;
  ArrangeButtons();
}

bool TVLKCustomButtonGroup::IsGlyphImageListStored() const {
  // A list known by a global ident is written as "GlyphInternal" in DefineProperties instead of by
  // reference.
  return FGlyphImageList && !VLKIsGlobalIdent(FGlyphImageList);
}

// The old list is unbound (change link and free notice) before the new one is bound. The buttons
// are refreshed even when the value is unchanged.
void TVLKCustomButtonGroup::SetGlyphImageList(TCustomImageList* Value) {
  if (FGlyphImageList) {
    FGlyphImageList->UnRegisterChanges(FGlyphChangeLink.get());
    FGlyphImageList->RemoveFreeNotification(this);
  }
  FGlyphImageList = Value;
  if (Value) {
    Value->RegisterChanges(FGlyphChangeLink.get());
    Value->FreeNotification(this);
  }
  GetIMLGlyphChange(nullptr);
}

void TVLKCustomButtonGroup::Notification(TComponent* AComponent, TOperation Operation) {
  TVLKCustomGroupBox::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent || AComponent != FGlyphImageList) return;
  if (AComponent->ComponentState().Contains(csDestroying)) {
    // What is left of a list being destroyed takes no call: its own destructor unbinds the
    // change link, and the free notice went with the removal.
    FGlyphImageList = nullptr;
    GetIMLGlyphChange(nullptr);
  } else {
    SetGlyphImageList(nullptr);
  }
}

void TVLKCustomButtonGroup::SetGlyphIndex(Integer Index, Integer Value) {
  // Index 0 is the image index, any other index the list index. Negative values are ignored.
  Integer& Field = Index == 0 ? FGlyphIndex : FGlyphListIndex;
  if (Value < 0 || Field == Value) return;
  Field = Value;
  if (FGlyphImageList) GetIMLGlyphChange(nullptr);
}

void TVLKCustomButtonGroup::SetTransparent(bool Value) {
  if (FGlyphTransparent == Value) return;
  FGlyphTransparent = Value;
  GetIMLGlyphChange(nullptr);
}

void TVLKCustomButtonGroup::SetTransparentColor(TColor Value) {
  if (FTransparentColor == Value) return;
  FTransparentColor = Value;
  GetIMLGlyphChange(nullptr);
}

void TVLKCustomButtonGroup::SetFocusStyle(TVLKGlyphTextFocusStyle Value) {
  if (FFocusStyle == Value) return;
  FFocusStyle = Value;
  // At design time focus settings cause no refresh. The next UpdateButtons still copies them to
  // the buttons.
  if (!Designing(this)) GetIMLGlyphChange(nullptr);
}

void TVLKCustomButtonGroup::SetFocusColor(TColor Value) {
  if (FFocusColor == Value) return;
  FFocusColor = Value;
  if (!Designing(this)) GetIMLGlyphChange(nullptr);
}

void TVLKCustomButtonGroup::SetUseFocusColor(bool Value) {
  if (FUseFocusColor == Value) return;
  FUseFocusColor = Value;
  if (!Designing(this)) GetIMLGlyphChange(nullptr);
}

void TVLKCustomButtonGroup::SetGlyphFlat(bool Value) {
  if (FGlyphFlat == Value) return;
  FGlyphFlat = Value;
  // Pushed to the buttons only when IMLEmpty holds and not while loading; Loaded copies every
  // setting anyway.
  if (Loading(this) || !IMLEmpty()) return;
  // Index 2 of SetBool is the button's GlyphFlat.
  for (TVLKRadioButton* B : FButtons) B->SetBool(2, Value);
}

void TVLKCustomButtonGroup::SetGlyphSize(Byte Value) {
  if (FGlyphSize == Value) return;
  FGlyphSize = Value;
  if (Loading(this) || !IMLEmpty()) return;
  for (TVLKRadioButton* B : FButtons) B->SetGlyphSize(Value);
  ArrangeButtons();
}

void TVLKCustomButtonGroup::SetFlatGlyphs(bool Value) {
  if (FFlatGlyphs == Value) return;
  FFlatGlyphs = Value;
  if (Loading(this)) return;
  for (TVLKRadioButton* B : FButtons) B->SetFlat(Value);
  ArrangeButtons();
}

void TVLKCustomButtonGroup::SetBtnAlignment(TVLKGlyphTextLayout* Value) {
  FBtnAlignment->Assign(Value);
  // Every button receives the group's single layout object, and the buttons are laid out again.
  for (TVLKRadioButton* B : FButtons) B->SetAlignment(FBtnAlignment.get());
  ArrangeButtons();
}

// ciSameAsParent gives the group's context and ciAutoNumbered numbers from it, e.g. a group with
// 100 gives 103 to button 2. Any other choice gives 0.
Integer TVLKCustomButtonGroup::ButtonHelpContext(Integer Index) const {
  switch (FID) {
    case ciSameAsParent: return HelpContext();
    case ciAutoNumbered: return HelpContext() + Index + 1;
    default: return 0;
  }
}

void TVLKCustomButtonGroup::SetID(TVLKChildHelpContextID Value) {
  if (FID == Value) return;
  FID = Value;
  for (size_t i = 0; i < FButtons.size(); ++i)
    FButtons[i]->SetHelpContext(ButtonHelpContext(static_cast<Integer>(i)));
}

// Every control the group owns is repainted, which includes its buttons.
void TVLKCustomButtonGroup::InvalidateOwned() {
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (auto* C = dynamic_cast<TControl*>(Components(i))) C->Invalidate();
}

// The buttons are always updated, but while reading there is no repaint or re-layout.
void TVLKCustomButtonGroup::GetIMLGlyphChange(TObject* Sender) {
  UpdateButtons();
  if (FReading || Reading(this)) return;
  GetChange(Sender);
  InvalidateOwned();
}

void TVLKCustomButtonGroup::GetChange(TObject* Sender) {
  TVLKCustomGroupBox::GetChange(Sender);
  ArrangeButtons();
}

void TVLKCustomButtonGroup::DoThemeChanged() {
  Invalidate();
  UpdateButtons();
  InvalidateOwned();
}

void TVLKCustomButtonGroup::CMEnabledChanged(TCMEnabledChanged& Message) {
  TVLKCustomGroupBox::CMEnabledChanged(Message);
  for (TVLKRadioButton* B : FButtons) B->SetEnabled(Enabled());
}

void TVLKCustomButtonGroup::CMFontChanged(TCMFontChanged& Message) {
  TVLKCustomGroupBox::CMFontChanged(Message);
  ArrangeButtons();
}

void TVLKCustomButtonGroup::WMSize(TWMSize& Message) {
  TVLKCustomGroupBox::WMSize(Message);
  ArrangeButtons();
}

// No children are streamed: the buttons are rebuilt from Items.
void TVLKCustomButtonGroup::GetChildren(const TGetChildProc&, TComponent*) {}

void TVLKCustomButtonGroup::ReadState(TReader* Reader) {
  {
    // FReading holds during reading, so ItemsChange, ArrangeButtons and GetIMLGlyphChange all
    // return early.
    TRestore<bool> Reading(FReading, true);
    TVLKCustomGroupBox::ReadState(Reader);
  }
  // Read outside a loading bracket, nothing else would build the buttons.
  if (!Loading(this)) Loaded();
}

void TVLKCustomButtonGroup::DefineProperties(TFiler* Filer) {
  TVLKCustomGroupBox::DefineProperties(Filer);
  // Items are written only when there are any. The reader collects the strings into a local list
  // and assigns them in one step.
  Filer->DefineProperty(
      u"Items",
      [this](TReader* R) {
        TStringList L;
        R->ReadListBegin();
        while (!R->EndOfList()) L.Add(R->ReadString());
        R->ReadListEnd();
        FItems->Assign(&L);
      },
      [this](TWriter* W) {
        W->WriteListBegin();
        for (Integer i = 0; i < FItems->Count(); ++i) W->WriteString(FItems->Strings(i));
        W->WriteListEnd();
      },
      FItems->Count() > 0);
  Filer->DefineProperty(
      u"GlyphInternal", [this](TReader* R) { SetGlyphImageList(VLKReadGlobalIdent(R)); },
      [this](TWriter* W) { VLKWriteGlobalIdent(W, FGlyphImageList); },
      FGlyphImageList && VLKIsGlobalIdent(FGlyphImageList));
}

// Loaded builds the buttons from what was read.
void TVLKCustomButtonGroup::Loaded() {
  TVLKCustomGroupBox::Loaded();
  UpdateButtons();
}

// The base always ends the update without a repaint. Arranging and the OnChange call with -1,
// rather than a button index, happen only when Repaint is set.
void TVLKCustomButtonGroup::EndUpdate(bool Repaint) {
  TVLKCustomGroupBox::EndUpdate(false);
  if (!Repaint) return;
  ArrangeButtons();
  if (FOnChange) FOnChange(this, -1);
}

void TVLKCustomButtonGroup::Change(TObject* Sender) {
  // No OnChange while an update is running.
  if (!IsUpdating() && FOnChange) FOnChange(this, IndexOfButton(Sender));
}

void TVLKCustomButtonGroup::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  ArrangeButtons();
}

// Nothing is done while reading, updating or without buttons. AutoSize first adjusts the height,
// with FAutoSizing guarding against the resize coming back here. The frame side taken by the
// caption depends on Alignment() / 3: 1 left, 2 bottom, 3 right, any other value top. Buttons then
// fill the columns from top to bottom.
void TVLKCustomButtonGroup::ArrangeButtons() {
  if (FReading || Reading(this) || FButtons.empty() || IsUpdating()) return;
  if (FAutoSize && !FAutoSizing) {
    Integer NewWidth = Width(), NewHeight = Height();
    if (CanAutoSize(NewWidth, NewHeight) && (NewWidth != Width() || NewHeight != Height())) {
      TRestore<bool> Sizing(FAutoSizing, true);
      SetBounds(Left(), Top(), NewWidth, NewHeight);
    }
  }
  const Integer E = BevelExt();
  const Integer CH = Caption().empty() ? 0 : CaptionHeight();
  const Integer M = std::max(E, CH);
  const Integer W = Width(), H = Height();
  TRect R;
  switch (static_cast<Integer>(Alignment()) / 3) {
    case 1: R = {M, E, W - E, H - E}; break;   // caption on the left side
    case 2: R = {E, E, W - E, H - M}; break;   // bottom
    case 3: R = {E, E, W - M, H - E}; break;   // right
    default: R = {E, M, W - E, H - E}; break;  // top
  }
  // Example: W=200, H=100, E=2, a top caption 16 high gives {2,16,198,98}, inset to {3,17,197,97}.
  // Five buttons in 2 columns make Rows=3. With ItemOffset 4, BW=((194-4)/2)-1=94. Automatic
  // BH=(80-2)/3=26. Top becomes 17+1+(26%3)/2=19. Button 3 lands at x=94+3+4=101, y=19.
  R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  const Integer Count = static_cast<Integer>(FButtons.size());
  const Integer Rows = (Count + FColumns - 1) / FColumns;
  const Integer BW = ((R.Right - R.Left - FitemOffset) / FColumns) - 1;
  const Integer BH = FItemHeight >= 0 ? FItemHeight : (R.Bottom - R.Top - 2) / Rows;
  R.Top += 1 + ((BH % Rows) / 2);
  for (Integer i = 0; i < Count; ++i) {
    FButtons[i]->SetBounds((i / Rows) * BW + R.Left + FitemOffset, (i % Rows) * BH + R.Top, BW, BH);
    FButtons[i]->SetVisible(true);
  }
}

// Only the height is computed, and only for a fixed positive ItemHeight. Example: 4 buttons,
// ItemHeight 20, a caption 16 high and bevel 2 give 16+2+4*21=102.
bool TVLKCustomButtonGroup::CanAutoSize(Integer&, Integer& NewHeight) {
  if (FButtons.empty() || FItemHeight <= 0) return false;
  const Integer Frame = Caption().empty() ? 2 * BevelExt() : CaptionHeight() + BevelExt();
  NewHeight = Frame + static_cast<Integer>(FButtons.size()) * (FItemHeight + 1);
  return true;
}

// Ignored during batch updates, so checks made by UpdateButtons are not clicks. A read-only group
// puts the checks back to FResult quietly, because those SetChecked calls click back into here.
// Otherwise Click and OnChange run only when the chosen index really changes.
void TVLKCustomButtonGroup::ButtonClick(TObject* Sender) {
  if (FUpdating) return;
  const Integer Index = IndexOfButton(Sender);
  if (!CanModify()) {
    // A read-only group keeps its value; the checked button follows the value
    // again.
    TRestore<bool> Quiet(FUpdating, true);
    for (Integer i = 0; i < static_cast<Integer>(FButtons.size()); ++i)
      if (FButtons[i]->Checked() != (i == FResult)) FButtons[i]->SetChecked(i == FResult);
    return;
  }
  const Integer Old = FResult;
  FResult = Index;
  if (FResult != Old) {
    Click();
    Change(Sender);
  }
}

void TVLKCustomButtonGroup::ItemsChange(TObject*) {
  if (FReading || Reading(this)) return;
  // The buttons are rebuilt at once unless loading, in which case Loaded builds them.
  if (!Loading(this)) UpdateButtons();
}

// ---- Radio group --------------------------------------------------------------------------------

TVLKCustomRadioGroup::TVLKCustomRadioGroup(TComponent* AOwner) : TVLKCustomButtonGroup(AOwner) {
  FGlyphTransparent = true;
  FGlyphSize = 13;
}

void TVLKCustomRadioGroup::SetButtonCount(Integer N) {
  while (static_cast<Integer>(FButtons.size()) < N) new TVLKRadioGroupButton(this);
  while (static_cast<Integer>(FButtons.size()) > N) {
    TVLKRadioButton* B = FButtons.back();
    // Before a focused button is deleted, the focus moves to the group, or else to its parent.
    if (B->Focused()) {
      if (CanFocus())
        SetFocus();
      else if (Parent())
        Parent()->SetFocus();
    }
    delete B;
  }
}

void TVLKCustomRadioGroup::UpdateButtons() {
  // The button count is matched to the items first. The settings are then copied with FUpdating
  // set, each button inside its own UpDateNow bracket, which the scope guard closes. Checking
  // FResult clicks into ButtonClick, which ignores it during the update.
  SetButtonCount(FItems->Count());
  {
    TRestore<bool> Updating(FUpdating, true);
    for (Integer i = 0; i < static_cast<Integer>(FButtons.size()); ++i) {
      TVLKRadioButton* B = FButtons[i];
      B->UpDateNow(true);
      auto Done = OnScopeExit([B] { B->UpDateNow(false); });
      B->SetCaption(FItems->Strings(i));
      B->SetAlignment(FBtnAlignment.get());
      B->SetImageIndex(FGlyphIndex);
      B->SetListIndex(FGlyphListIndex);
      B->SetParentColor(true);
      B->SetImageList(FGlyphImageList);
      B->SetGlyphTransparent(FGlyphTransparent);
      B->SetTransparentColor(FTransparentColor);
      B->SetGlyphSize(FGlyphSize);
      B->SetGlyphFlat(FGlyphFlat);
      B->SetFocusStyle(FFocusStyle);
      B->SetFocusColor(FFocusColor);
      B->SetUseFocusColor(FUseFocusColor);
      B->SetFont3D(FFont3D.get());
      B->SetUseBitmap(FUseBitmap);
      B->SetFlat(FFlatGlyphs);
      B->SetMultiline(FMultiLine);
      B->SetParentBackground(ParentBackground());
      B->SetThemeMode(ThemeMode());
      B->SetHelpContext(ButtonHelpContext(i));
    }
    if (FResult >= 0 && FResult < static_cast<Integer>(FButtons.size()))
      FButtons[FResult]->SetChecked(true);
  }
  ArrangeButtons();
}

void TVLKCustomRadioGroup::ItemsChange(TObject* Sender) {
  if (FReading || Reading(this)) return;
  // Example: with 5 items and index 4, deleting down to 3 items moves the index to 2; emptying the
  // list gives -1.
  if (FResult >= FItems->Count()) FResult = FItems->Count() - 1;
  TVLKCustomButtonGroup::ItemsChange(Sender);
}

void TVLKCustomRadioGroup::Loaded() {
  // A stored value beyond the stored items would name a button that is never
  // made.
  FResult = std::clamp<Integer>(FResult, -1, FItems->Count() - 1);
  TVLKCustomButtonGroup::Loaded();
}

// While loading or reading the value is stored raw, and Loaded clamps it later. Otherwise it is
// clamped to the buttons: -5 becomes -1, and 7 with 3 buttons becomes 2. FResult is set before the
// new button is checked, so ButtonClick sees no change and neither Click nor OnChange fires. The
// focus follows when the old button had it.
void TVLKCustomRadioGroup::SetItemIndex(Integer Value) {
  if (Loading(this) || FReading) {
    FResult = Value;
    return;
  }
  const Integer Count = static_cast<Integer>(FButtons.size());
  if (Value < -1) Value = -1;
  if (Value >= Count) Value = Count - 1;
  if (Value == FResult) return;
  bool HadFocus = false;
  if (FResult >= 0 && FResult < Count) {
    HadFocus = FButtons[FResult]->Focused();
    FButtons[FResult]->SetChecked(false);
  }
  FResult = Value;
  if (Value >= 0) {
    FButtons[Value]->SetChecked(true);
    if (HadFocus && FButtons[Value]->CanFocus()) FButtons[Value]->SetFocus();
  }
}

void TVLKCustomRadioGroup::DialogChar(TMessage& Message) {
  // The caption's accelerator focuses the checked button, or the first control (SelectFirst) when
  // none is chosen.
  if (IsAccel(static_cast<Char>(Message.WParam), Caption()) && CanFocus()) {
    Message.Result = 1;
    if (FResult == -1)
      SelectFirst();
    else if (FResult < static_cast<Integer>(FButtons.size()) && FButtons[FResult]->CanFocus())
      FButtons[FResult]->SetFocus();
    return;
  }
  TVLKCustomButtonGroup::Dispatch(Message);
}

void TVLKCustomRadioGroup::GroupSetFocus(TMessage& Message) {
  const TWMSetFocus M = MessageRecord<TWMSetFocus>(Message);
  // A non-zero WPARAM asks WM_NEXTDLGCTL for the previous control, so Shift keeps the direction of
  // the tab.
  const WPARAM Back = GetKeyState(VK_SHIFT) < 0 ? 0x8000 : 0;
  const bool HasItem = FResult >= 0 && FResult < static_cast<Integer>(FButtons.size());
  if (CanFocus() && HasItem) {
    Message.Result = 1;
    TVLKRadioButton* B = FButtons[FResult];
    // Focus coming back from the checked button itself means the user is leaving backwards, so the
    // parent moves the focus on.
    if (B->HandleAllocated() && M.FocusedWnd == B->Handle()) {
      // The user leaves the group backwards from its checked button: the focus
      // moves on.
      if (Parent()) Parent()->Perform(WM_NEXTDLGCTL, Back, 0);
    } else if (B->CanFocus()) {
      B->SetFocus();
    }
    return;
  }
  // No item chosen yet: the first button that can take the focus gets it, unchecked, so the
  // keyboard reaches the items. Leaving the group from one of its own buttons moves on as above.
  const bool FromOwnButton =
      M.FocusedWnd != 0 && std::any_of(FButtons.begin(), FButtons.end(), [&](TVLKRadioButton* B) {
        return B->HandleAllocated() && M.FocusedWnd == B->Handle();
      });
  // When focus arrived from one of the group's own buttons, none is refocused, otherwise the focus
  // could not leave the group.
  if (CanFocus() && !FromOwnButton)
    for (TVLKRadioButton* B : FButtons)
      if (B->CanFocus()) {
        Message.Result = 1;
        B->FocusUnchecked();
        return;
      }
  // With no button to take the focus, the parent moves it on. Without a parent the base handles
  // the message.
  if (Parent())
    Parent()->Perform(WM_NEXTDLGCTL, Back, 0);
  else
    TVLKCustomButtonGroup::Dispatch(Message);
}

void TVLKCustomRadioGroup::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR: DialogChar(Message); return;
    case WM_SETFOCUS: GroupSetFocus(Message); return;
  }
  TVLKCustomButtonGroup::Dispatch(Message);
}
