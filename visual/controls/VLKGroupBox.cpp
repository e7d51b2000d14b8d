#include "VLKGroupBox.h"

#include "ControlRows.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "VLKStrings.h"

// A group box's bevel draws the platform's group frame unless the form says otherwise: a stored
// box in the plain bevel's default mode (bmCustom) would otherwise come back in this one.
MORVELT_PUBLISHED(TGroupBoxBevel,
                  Published<&TGroupBoxBevel::Mode, &TGroupBoxBevel::SetMode>(u"Mode",
                                                                             u"TVLKBevelMode")
                      .Default(bmWindows))

// What a form stores of a group box; settings at their defaults are left out. The font and the
// image list are the box's own settings too: a stored box keeps its font, and a style sets the
// font's colour by name.
std::span<const TPropInfo> TVLKCustomGroupBox::GroupBoxRows() {
  using B = TVLKCustomGroupBox;
  static const TPropInfo Rows[] = {
      Published<&B::Alignment, &B::SetAlignCaption>(u"Alignment", u"TVLKGroupCaptionAlign")
          .Default(gcaTopLeft),
      Published<&B::BackFX, &B::SetBackFX>(u"BackFX", u"TVLKBitmapEffectObject"),
      Published<&B::Bevel, &B::SetBevel>(u"Bevel", u"TVLKBevel"),
      Published<&B::Caption, &B::SetCaption>(u"Caption", u"TCaption"),
      Published<&B::CaptionFont, &B::SetCaptionFont>(u"CaptionFont", u"TFont")
          .Stored<&B::IsCaptionFontStored>(),
      Published<&B::CaptionFont3D, &B::SetFont3D>(u"CaptionFont3D", u"TVLK3DCaption"),
      Published<&B::CaptionOffset, &B::SetCaptionOffset>(u"CaptionOffset", u"Integer").Default(8),
      Published<&B::CaptionParentFont, &B::SetCaptionParentFont>(u"CaptionParentFont",
                                                                 u"Boolean")
          .Default(true),
      // Written whenever it is the box's own, clBtnFace included: read into a box that a form
      // built in code has already placed on a parent of another colour, an own clBtnFace left
      // out would turn into the parent's colour once ParentColor is read.
      Published<&B::Color, &B::SetColor>(u"Color", u"TColor").Stored<&B::IsColorStored>(),
      Published<&B::CtlXPCaptionColor, &B::SetCtlXPCaption>(u"CtlXPCaptionColor", u"Boolean")
          .Default(true),
      Published<&B::Font, &B::SetFont>(u"Font", u"TFont").Stored<&B::IsFontStored>(),
      Published<&B::ImageList, &B::SetImageList>(u"ImageList", u"TCustomImageList")
          .Stored<&B::IsImageListStored>(),
      Published<&B::ImageIndex, &B::SetImageIndex>(u"ImageIndex", u"Integer").Default(0),
      Published<&B::ListIndex, &B::SetListIndex>(u"ListIndex", u"Integer").Default(0),
      Published<&B::ParentBackground, &B::SetParentBackground>(u"ParentBackground", u"Boolean")
          .Default(true),
      Published<&B::ParentColor, &B::SetParentColor>(u"ParentColor", u"Boolean").Default(true),
      Published<&B::ShowAccelChar, &B::SetAccelChar>(u"ShowAccelChar", u"Boolean").Default(true),
      Published<&B::StyleElements, &B::SetStyleElements>(u"StyleElements", u"TStyleElements"),
      Published<&B::TabStop, &B::SetTabStop>(u"TabStop", u"Boolean").Default(false),
      Published<&B::ThemeMode, &B::SetThemeMode>(u"ThemeMode", u"TVLKThemeMode")
          .Default(ttmPlatform),
      Published<&B::ThemeGlobalMode, &B::SetThemeGlobalMode>(u"ThemeGlobalMode", u"Boolean"),
      Published<&B::Transparent, &B::SetTransparent>(u"Transparent", u"Boolean").Default(false)};
  return Rows;
}

// Then the usual control settings (ControlRows.h) and the library's About, which is shown and
// never stored. The events are not in the table: a property table holds values, and handlers
// are set in code.
MORVELT_PUBLISHED_SPLICED(TVLKGroupBox, TVLKCustomGroupBox::GroupBoxRows(), ControlPlacementRows(),
                          ControlBiDiRows(), ControlStateRows(), ControlTabOrderRow(),
                          Published<&TVLKGroupBox::About, &TVLKGroupBox::SetAbout>(
                              u"About", u"TVLKAboutVar")
                              .Stored<&TVLKGroupBox::StoreAbout>())

namespace {
// The button element's group-box part and its states (enabled, disabled), and the theme's
// text-colour property.
constexpr Integer BP_GROUPBOX = 4;
constexpr Integer CAP_STATES[2] = {2, 1};  // indexed by Enabled: disabled, normal
constexpr Integer TMT_TEXTCOLOR = 3803;

TVLKBevel* MakeGroupBoxBevel(TPersistent* AOwner) { return new TGroupBoxBevel(AOwner); }

bool Loading(const TComponent* C) { return C->ComponentState().Contains(csLoading); }
}  // namespace

TVLKGroupCaptionGeometry VLKGroupCaptionGeometry(TVLKGroupCaptionAlign Align, Integer W, Integer H,
                                                 Integer CH, Integer Offset) {
  const bool First = Align == gcaTopLeft || Align == gcaLeftBottom || Align == gcaBottomLeft ||
                     Align == gcaRightTop;
  const bool Last = Align == gcaTopRight || Align == gcaLeftTop || Align == gcaBottomRight ||
                    Align == gcaRightBottom;
  const Integer O1 = First ? Offset : 0, O2 = Last ? Offset : 0;
  const Integer H2 = CH / 2 - 1;
  TVLKGroupCaptionGeometry G{};
  G.Side = static_cast<TVLKGroupCaptionSide>(static_cast<Integer>(Align) / 3);
  switch (G.Side) {
    case gcsTop:
      G.Band = {O1, 0, W - O2, CH};
      G.Border = {0, H2, W, H};
      break;
    case gcsLeft:
      G.Band = {0, O2, CH, H - O1};
      G.Border = {H2, 0, W, H};
      G.Angle = 90;
      break;
    case gcsBottom:
      G.Band = {O1, H - CH, W - O2, H};
      G.Border = {0, 0, W, H - H2};
      break;
    case gcsRight:
      G.Band = {W - CH, O1 + 2, W, H - O2};
      G.Border = {0, 0, W - H2, H};
      G.Angle = 270;
      break;
  }
  switch (Align) {
    case gcaTopLeft:
    case gcaLeftTop: G.TextAlignment = agTopLeft; break;
    case gcaTopCenter: G.TextAlignment = agTopCenter; break;
    case gcaTopRight:
    case gcaRightTop: G.TextAlignment = agTopRight; break;
    case gcaLeftBottom:
    case gcaBottomLeft: G.TextAlignment = agBottomLeft; break;
    case gcaLeftCenter: G.TextAlignment = agCenterLeft; break;
    case gcaBottomCenter: G.TextAlignment = agBottomCenter; break;
    case gcaBottomRight:
    case gcaRightBottom: G.TextAlignment = agBottomRight; break;
    case gcaRightCenter: G.TextAlignment = agCenterRight; break;
  }
  return G;
}

TRect VLKGroupCaptionGap(TVLKGroupCaptionSide Side, const TRect& TextRect) {
  TRect R = TextRect;
  switch (Side) {
    case gcsTop:
    case gcsBottom: R.Left -= 2; break;
    case gcsLeft: R.Bottom += 2; break;
    case gcsRight: R.Top -= 2; break;
  }
  return R;
}

TGroupBoxBevel::TGroupBoxBevel(TPersistent* AOwner) : TVLKBevel(AOwner) { SetMode(bmWindows); }

// ---------------------------------------------------------------------------------------------
TVLKCustomGroupBox::TVLKCustomGroupBox(TComponent* AOwner)
    : TVLKCustomParentPanel(AOwner, &MakeGroupBoxBevel) {
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csSetCaption});
  FFont3D = std::make_unique<TVLK3DCaption>(this);
  FFont3D->SetOnChange([this](TObject* S) { GetChange(S); });
  FBevel->SetSupportWindowsMode(false);
  FCaptionFont = std::make_unique<TFont>();
  FCaptionFont->SetOnChange([this](TObject* S) { GetChange(S); });
  FCaptionParentFont = true;
  FFontFX = std::make_unique<TVLKFxCaption>(this);
  FAccelChar = true;
  FAlignCaption = gcaTopLeft;
  FCaptionOffSet = 8;
  FCtlXPCaption = true;
  SetCaptionHeight();
  SetParentColor(true);
  SetBounds(Left(), Top(), 185, 105);
}

TVLKCustomGroupBox::~TVLKCustomGroupBox() {
  FCaptionFont->SetOnChange(nullptr);
  FFont3D->SetOnChange(nullptr);
}

TVLKBevelClass TVLKCustomGroupBox::GetBevelClass() { return &MakeGroupBoxBevel; }

void TVLKCustomGroupBox::SetAlignCaption(TVLKGroupCaptionAlign Value) {
  if (FAlignCaption == Value) return;
  FAlignCaption = Value;
  GetChange(FFont3D.get());  // recomputes the caption band for the new side
  Realign();
}

void TVLKCustomGroupBox::SetCaptionOffset(Integer Value) {
  if (FCaptionOffSet == Value) return;
  FCaptionOffSet = Value;
  GetChange(nullptr);
}

void TVLKCustomGroupBox::SetAccelChar(bool Value) {
  if (FAccelChar == Value) return;
  FAccelChar = Value;
  GetChange(nullptr);
}

void TVLKCustomGroupBox::SetCtlXPCaption(bool Value) {
  if (FCtlXPCaption == Value) return;
  FCtlXPCaption = Value;
  Invalidate();
}

void TVLKCustomGroupBox::SetStyleElements(TStyleElements Value) {
  if (FStyleElements == Value) return;
  FStyleElements = Value;
  UpdateStyleElements();
}

void TVLKCustomGroupBox::UpdateStyleElements() { Invalidate(); }

void TVLKCustomGroupBox::SetCaptionParentFont(bool Value) {
  if (FCaptionParentFont == Value) return;
  FCaptionParentFont = Value;
  if (Parent()) {
    TCMParentFontChanged M;
    Perform(M);
  }
}

void TVLKCustomGroupBox::SetCaptionHeight() {
  TRestore<bool> Measuring(FMeasuring, true);
  switch (FAlignCaption / 3) {
    case gcsLeft: FFontFX->SetAngle(90); break;
    case gcsRight: FFontFX->SetAngle(270); break;
    default: FFontFX->SetAngle(0); break;
  }
  TFont Saved;
  Saved.Assign(Canvas()->Font());
  auto Restore = OnScopeExit([&] { Canvas()->Font()->Assign(&Saved); });
  Canvas()->Font()->Assign(FCaptionFont.get());
  // Only outline fonts turn: a side caption in another font is drawn in one that does.
  if (FFontFX->Angle() != 0 && !VLKIsTrueTypeFontCheck(Canvas())) FCaptionFont->SetName(u"Arial");
  FCaptionHeight = VLKGet3DTextHeight(FFontFX.get(), FCaptionFont.get());
}

void TVLKCustomGroupBox::GetChange(TObject* Sender) {
  if (Sender != nullptr && Sender == FFont3D.get()) {
    const TVLKAngle Angle = FFontFX->Angle();
    FFontFX->Assign(FFont3D.get());
    FFontFX->SetAngle(Angle);
    SetCaptionHeight();
    if (!Loading(this)) Invalidate();
    return;
  }
  if (Sender != nullptr && Sender == FCaptionFont.get()) {
    if (FMeasuring) return;  // the measuring's own font switch
    // A font read from a form leaves CaptionParentFont to its own row: forms written before the
    // caption font was left out while following still name the font of a box that follows its
    // parent's (and leave out CaptionParentFont at its default), and one of the box's own always
    // comes with CaptionParentFont false.
    if (!ComponentState().Contains(csReading)) FCaptionParentFont = false;
    // The band follows the font at once, so band and text stay in step.
    SetCaptionHeight();
    Realign();
  }
  TVLKCustomParentPanel::GetChange(Sender);
}

// A box read from a form that follows its parent's font takes it now: an earlier form names the
// font the parent had when it was written, and the box may already sit on a parent with another.
void TVLKCustomGroupBox::Loaded() {
  TVLKCustomParentPanel::Loaded();
  if (FCaptionParentFont && Parent()) {
    TCMParentFontChanged M;
    Perform(M);
  }
}

void TVLKCustomGroupBox::AlignControls(TControl* AControl, TRect& Rect) {
  const Integer CH = FCaptionHeight;
  switch (FAlignCaption / 3) {
    case gcsTop: Rect.Top += CH; break;
    case gcsLeft: Rect.Left += CH; break;
    case gcsBottom: Rect.Bottom -= CH; break;
    case gcsRight: Rect.Right -= CH; break;
  }
  TVLKCustomParentPanel::AlignControls(AControl, Rect);
}

void TVLKCustomGroupBox::CreateParams(TCreateParams& Params) {
  TVLKCustomParentPanel::CreateParams(Params);
  if (FBevel->Mode() == bmWindows) {
    // The group frame is painted, never a window border.
    Params.ExStyle &= ~WS_EX_CLIENTEDGE;
    Params.Style &= ~WS_BORDER;
  }
}

String TVLKCustomGroupBox::CaptionText() const { return VLKTrim(Caption()); }

UINT TVLKCustomGroupBox::CaptionFlags(TVLKAlignment A) const {
  UINT F = TVLKALIGNFLAGS[A] | DT_SINGLELINE | DT_EXPANDTABS;
  if (!FAccelChar) F |= DT_NOPREFIX;
  if (UseRightToLeftAlignment()) F |= DT_RTLREADING;
  return F;
}

TRect TVLKCustomGroupBox::CaptionTextRect() {
  if (CaptionText().empty()) return {};
  TVLKGroupCaptionGeometry G =
      VLKGroupCaptionGeometry(FAlignCaption, Width(), Height(), FCaptionHeight, FCaptionOffSet);
  UINT RTL = UseRightToLeftAlignment() ? DT_RTLREADING : 0;
  return VLKAlignTextRect(G.TextAlignment, Caption(), FFontFX.get(), G.Band, FCaptionFont.get(),
                          false, FAccelChar, RTL);
}

TColor TVLKCustomGroupBox::CaptionColor() {
  TColor C = FCaptionFont->Color();
  TVLKThemeMode Mode = UseThemeMode();
  if (Mode != ttmNone && FCtlXPCaption) {
    C = VLKThemeServices()->GetThemeColor(Mode, teButton, BP_GROUPBOX,
                                          CAP_STATES[Enabled() ? 1 : 0], TMT_TEXTCOLOR);
    if (C == clNone || (UseVCLStyles() && !FStyleElements.Contains(seFont))) C = Font()->Color();
  }
  return C;
}

void TVLKCustomGroupBox::PaintBorder(const TRect& R) {
  FBevel->SetSupportWindowsMode(false);
  TVLKThemeMode Mode = UseThemeMode();
  if (Mode != ttmNone && FBevel->Mode() == bmWindows) {
    TThemedElementDetails D{teButton, BP_GROUPBOX, CAP_STATES[Enabled() ? 1 : 0]};
    VLKThemeServices()->DrawElement(Mode, Canvas(), D, R, nullptr);
  } else if (FBevel->Mode() == bmWindows) {
    TRect F = R;
    VLKDrawStdFrame(Canvas(), F, lsFrameInset, 0);
  } else {
    FBevel->PaintBevel(Canvas(), R, Transparent());
  }
}

void TVLKCustomGroupBox::Paint() {
  if (Loading(this) || !HandleAllocated()) return;
  VLKPaintGuarded(u"TVLKCustomGroupBox.Paint", [this] { FillControl(); });
  if (CaptionText().empty()) {
    VLKPaintGuarded(u"TVLKCustomGroupBox.Paint", [this] { PaintBorder(ClientRect()); });
    return;
  }
  TVLKGroupCaptionGeometry G =
      VLKGroupCaptionGeometry(FAlignCaption, Width(), Height(), FCaptionHeight, FCaptionOffSet);
  const UINT Flags = CaptionFlags(G.TextAlignment);
  TRect TextRect = CaptionTextRect();
  VLKPaintGuarded(u"TVLKCustomGroupBox.Paint", [&] {
    std::vector<TRect> Clip;
    const bool HadClip = Canvas()->GetClipRects(Clip);
    auto Reset = OnScopeExit([&] { Canvas()->SelectClipRects(HadClip ? &Clip : nullptr); });
    Canvas()->ExcludeClipRect(VLKGroupCaptionGap(G.Side, TextRect));
    PaintBorder(G.Border);
  });
  VLKPaintGuarded(u"TVLKCustomGroupBox.Paint", [&] {
    auto Back = OnScopeExit([this] { Canvas()->Font()->Assign(Font()); });
    Canvas()->Brush()->SetColor(Color());
    Canvas()->Font()->Assign(FCaptionFont.get());
    Canvas()->Font()->SetColor(CaptionColor());
    VLKDrawTextExt(Canvas(), Caption(), FFontFX.get(), TextRect, Flags,
                   Enabled() ? TVLKDrawTextStyles{dtEnabled} : TVLKDrawTextStyles{dtDisabled},
                   nullptr);
  });
}

void TVLKCustomGroupBox::CMDialogChar(TWMKey& Message) {
  if (IsAccel(static_cast<Char>(Message.CharCode), Caption()) && CanFocus()) {
    SelectFirst();
    Message.Result = 1;
    return;
  }
  TVLKCustomParentPanel::CMDialogChar(Message);
}

void TVLKCustomGroupBox::CMEnabledChanged(TCMEnabledChanged& Message) {
  TVLKCustomParentPanel::CMEnabledChanged(Message);
  Repaint();
}

void TVLKCustomGroupBox::CMParentFontChanged(TCMParentFontChanged& Message) {
  TVLKCustomParentPanel::CMParentFontChanged(Message);
  if (!FCaptionParentFont) return;
  FCaptionFont->Assign(Message.WParam != 0 && Message.Font ? Message.Font : Font());
  FCaptionParentFont = true;  // taking the font over counted as a change of its own
}

void TVLKCustomGroupBox::CMTextChanged(TCMTextChanged& Message) {
  TVLKCustomParentPanel::CMTextChanged(Message);
  Invalidate();
  Realign();
}
