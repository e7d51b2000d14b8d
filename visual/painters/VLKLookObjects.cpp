/*
 * Implements the look objects declared in the header and registers their published properties with
 * defaults. Almost every setter goes through Put, which stores a new value and calls the virtual
 * Change only when the value differs. Because Change is virtual, TVLKGradient's override rebuilds
 * its bands on each real change. Assign copies the fields directly and sends one notice at the
 * end, and hands sources of another type to the base class. The gradient keeps the user's stops in
 * FColors and derives the painted bands in FColorList through InitPalette, which runs at
 * construction and on every Change.
 */
#include "VLKLookObjects.h"

#include "ColorNames.h"
#include "Guards.h"
#include "SysUtils.h"

// Each Default matches the field's initial value in the header. TVLKButtonLayout publishes
// agCenter for Alignment, which its constructor sets over the base class's agTopLeft.
MORVELT_PUBLISHED(
    TVLK3DCaption,
    Published<&TVLK3DCaption::DisabledStyle, &TVLK3DCaption::SetDisabledStyle>(u"DisabledStyle", u"TVLKDisabledStyle")
        .Default(dsAuto),
    Published<&TVLK3DCaption::LightDepth, &TVLK3DCaption::SetLightDepth>(u"LightDepth", u"Byte").Default(1),
    Published<&TVLK3DCaption::ShadowDepth, &TVLK3DCaption::SetShadowDepth>(u"ShadowDepth", u"Byte").Default(1),
    Published<&TVLK3DCaption::LightColor, &TVLK3DCaption::SetLightColor>(u"LightColor", u"TColor")
        .Default(clBtnHighlight),
    Published<&TVLK3DCaption::ShadowColor, &TVLK3DCaption::SetShadowColor>(u"ShadowColor", u"TColor")
        .Default(clBtnShadow),
    Published<&TVLK3DCaption::Style, &TVLK3DCaption::SetStyle>(u"Style", u"TVLKThreeDStyle").Default(tdNone),
    Published<&TVLK3DCaption::Orientation, &TVLK3DCaption::SetOrientation>(u"Orientation", u"TVLKThreeDOrientation")
        .Default(toTopLeft),
    Published<&TVLK3DCaption::Tracing, &TVLK3DCaption::SetTracing>(u"Tracing", u"Integer").Default(0))

MORVELT_PUBLISHED(TVLKFxCaption,
                  Published<&TVLKFxCaption::Angle, &TVLKFxCaption::SetAngle>(u"Angle", u"TVLKAngle").Default(0),
                  Published<&TVLKFxCaption::PosX, &TVLKFxCaption::SetPosX>(u"PosX", u"Word").Default(0),
                  Published<&TVLKFxCaption::PosY, &TVLKFxCaption::SetPosY>(u"PosY", u"Word").Default(0))

MORVELT_PUBLISHED(
    TVLKGlyphTextLayout,
    Published<&TVLKGlyphTextLayout::AlignText2Glyph, &TVLKGlyphTextLayout::SetAlignText2Glyph>(u"AlignText2Glyph",
                                                                                              u"TVLKTextArrange")
        .Default(taRight),
    Published<&TVLKGlyphTextLayout::OffsetX, &TVLKGlyphTextLayout::SetOffsetX>(u"OffsetX", u"Integer").Default(0),
    Published<&TVLKGlyphTextLayout::OffsetY, &TVLKGlyphTextLayout::SetOffsetY>(u"OffsetY", u"Integer").Default(0),
    Published<&TVLKGlyphTextLayout::Spacing, &TVLKGlyphTextLayout::SetSpacing>(u"Spacing", u"Integer").Default(2),
    Published<&TVLKGlyphTextLayout::Alignment, &TVLKGlyphTextLayout::SetAlignment>(u"Alignment", u"TVLKAlignment")
        .Default(agTopLeft))

MORVELT_PUBLISHED(
    TVLKButtonLayout,
    Published<&TVLKButtonLayout::Alignment, &TVLKButtonLayout::SetAlignment>(u"Alignment", u"TVLKAlignment")
        .Default(agCenter),
    Published<&TVLKButtonLayout::Arrow, &TVLKButtonLayout::SetArrow>(u"Arrow", u"Boolean").Default(false),
    Published<&TVLKButtonLayout::ArrowColor, &TVLKButtonLayout::SetArrowColor>(u"ArrowColor", u"TColor").Default(0),
    Published<&TVLKButtonLayout::ArrowIndent, &TVLKButtonLayout::SetArrowIndent>(u"ArrowIndent", u"Integer")
        .Default(3),
    Published<&TVLKButtonLayout::ArrowPosition, &TVLKButtonLayout::SetArrowPosition>(u"ArrowPosition",
                                                                                    u"TVLKArrowPosition")
        .Default(apRightText),
    Published<&TVLKButtonLayout::ArrowSize, &TVLKButtonLayout::SetArrowSize>(u"ArrowSize", u"TVLKDDArrowSize")
        .Default(3))

MORVELT_PUBLISHED(
    TVLKGradient,
    Published<&TVLKGradient::ColorCount, &TVLKGradient::SetColorCount>(u"ColorCount", u"TVLKColorCount").Default(16),
    Published<&TVLKGradient::Color, &TVLKGradient::SetColor>(u"Color", u"TColor").Default(0xFF0000),
    Published<&TVLKGradient::EndColor, &TVLKGradient::SetEndColor>(u"EndColor", u"TColor").Default(clBlack),
    Published<&TVLKGradient::PaletteRealize, &TVLKGradient::SetPaletteRealize>(u"PaletteRealize", u"Boolean")
        .Default(false),
    Published<&TVLKGradient::Style, &TVLKGradient::SetStyle>(u"Style", u"TVLKGradientStyle").Default(gstVertical),
    Published<&TVLKGradient::TwoColors, &TVLKGradient::SetTwoColors>(u"TwoColors", u"Boolean").Default(true))

namespace {
// Stores Value in Field and notifies when it differs.
template <class T, class O>
void Put(O* Self, T& Field, T Value) {
  // Equal values return before Change, so assigning the current value causes no notice and, for
  // the gradient, no rebuild.
  if (Field == Value) return;
  Field = Value;
  // Change is virtual: for TVLKGradient it runs InitPalette before the owner is told.
  Self->Change();
}

// The enumeration name without its lower-case prefix ("tdSunken" -> "Sunken").
template <class E>
String PlainName(E Value) {
  // Looks up the name by the enum's ordinal. The loop then skips the leading lower-case letters,
  // so tdRaisedShadow gives RaisedShadow and tdNone gives None.
  String N = EnumNamesOf(Value)[static_cast<std::size_t>(Value)];
  std::size_t i = 0;
  while (i < N.size() && N[i] >= u'a' && N[i] <= u'z') ++i;
  return N.substr(i);
}
}  // namespace

// ---- 3D caption ------------------------------------------------------------------------------

TVLK3DCaption::TVLK3DCaption(TPersistent* AOwner) : TVLKObject(AOwner) {}

void TVLK3DCaption::SetDisabledStyle(TVLKDisabledStyle Value) { Put(this, FDisabledStyle, Value); }
void TVLK3DCaption::SetStyle(TVLKThreeDStyle Value) { Put(this, FStyle, Value); }
void TVLK3DCaption::SetOrientation(TVLKThreeDOrientation Value) { Put(this, FOrientation, Value); }
void TVLK3DCaption::SetTracing(Integer Value) { Put(this, FTracing, Value); }

// Any Index other than 0 selects FShadowDepth, so SetShadowDepth's 1 and any other value behave
// alike.
void TVLK3DCaption::SetDepth(Integer Index, Byte Value) {
  Put(this, Index == 0 ? FLightDepth : FShadowDepth, Value);
}

// As with SetDepth, 0 picks the light colour and every other index picks the shadow colour.
void TVLK3DCaption::SetColor(Integer Index, TColor Value) {
  Put(this, Index == 0 ? FLightColor : FShadowColor, Value);
}

// The orientation travels with the rest: a copy that kept its own would extrude its text in
// another direction than the caption it copies.
void TVLK3DCaption::CopyCaption(const TVLK3DCaption* S) {
  FDisabledStyle = S->FDisabledStyle;
  FLightDepth = S->FLightDepth;
  FShadowDepth = S->FShadowDepth;
  FLightColor = S->FLightColor;
  FShadowColor = S->FShadowColor;
  FStyle = S->FStyle;
  FOrientation = S->FOrientation;
  FTracing = S->FTracing;
}

// A source of this class or a subclass such as TVLKFxCaption gives only its caption fields. They
// are copied silently by CopyCaption, then a single Change goes out. Other sources are left to
// TVLKObject::Assign.
void TVLK3DCaption::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLK3DCaption*>(Source)) {
    CopyCaption(S);
    Change();
    return;
  }
  TVLKObject::Assign(Source);
}

// The summary is the style name alone: tdExtrude gives Extrude, and GetSetStr wraps it as
// (Extrude).
String TVLK3DCaption::GetSetStrNoParentheses() const { return PlainName(FStyle); }
String TVLK3DCaption::GetSetStr() { return u"(" + GetSetStrNoParentheses() + u")"; }

// ---- Rotated caption -------------------------------------------------------------------------

void TVLKFxCaption::SetAngle(TVLKAngle Value) {
  // A full turn is folded to 0, so 360 and 0 store the same angle and give the same summary.
  // Unlike the Put setters, this notifies even when the value is unchanged.
  FAngle = Value == 360 ? 0 : Value;
  Change();
}

void TVLKFxCaption::SetPos(Integer Index, Word Value) { Put(this, Index == 0 ? FPosX : FPosY, Value); }

void TVLKFxCaption::SetPosXY(Word X, Word Y) {
  BeginUpdate();
  SetPos(0, X);
  SetPos(1, Y);
  EndUpdate(false);
}

// A plain TVLK3DCaption source fails this cast, and the base Assign takes only its caption fields,
// leaving this object's angle and position as they were. From another TVLKFxCaption the angle is
// taken as stored, already folded by that object's SetAngle.
void TVLKFxCaption::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLKFxCaption*>(Source)) {
    CopyCaption(S);
    FPosX = S->FPosX;
    FPosY = S->FPosY;
    FAngle = S->FAngle;
    Change();
    return;
  }
  TVLK3DCaption::Assign(Source);
}

String TVLKFxCaption::GetSetStr() {
  // With no rotation the text matches the base caption, for example (Sunken). Otherwise the angle
  // is appended: 45 on tdSunken gives (Sunken, Rot: 45°).
  if (FAngle == 0) return TVLK3DCaption::GetSetStr();
  // The angle carries a degree sign; a replacement character there would only show that a code
  // page lost it.
  return u"(" + GetSetStrNoParentheses() + u", Rot: " + IntToStr(FAngle) + u"\u00B0)";
}

// ---- Layouts ---------------------------------------------------------------------------------

void TVLKGlyphTextLayout::SetAlignText2Glyph(TVLKTextArrange Value) { Put(this, FAlignText2Glyph, Value); }
// Index 0 picks OffsetX; any other index picks OffsetY.
void TVLKGlyphTextLayout::SetOffset(Integer Index, Integer Value) {
  Put(this, Index == 0 ? FOffsetX : FOffsetY, Value);
}
void TVLKGlyphTextLayout::SetSpacing(Integer Value) { Put(this, FSpacing, Value); }
void TVLKGlyphTextLayout::SetAlignment(TVLKAlignment Value) { Put(this, FAlignment, Value); }

// Copies the five layout fields silently and notifies once. A TVLKButtonLayout source also passes
// this cast, so only its glyph/text part is taken here.
void TVLKGlyphTextLayout::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TVLKGlyphTextLayout*>(Source)) {
    FAlignText2Glyph = S->FAlignText2Glyph;
    FOffsetX = S->FOffsetX;
    FOffsetY = S->FOffsetY;
    FSpacing = S->FSpacing;
    FAlignment = S->FAlignment;
    Change();
    return;
  }
  TVLKObject::Assign(Source);
}

TVLKButtonLayout::TVLKButtonLayout(TPersistent* AOwner) : TVLKGlyphTextLayout(AOwner) {
  // Overrides the base agTopLeft, matching the agCenter default published for this class.
  FAlignment = agCenter;
}

void TVLKButtonLayout::SetArrow(bool Value) { Put(this, FArrow, Value); }
void TVLKButtonLayout::SetArrowColor(TColor Value) { Put(this, FArrowColor, Value); }
// The index is ignored: ArrowIndent is the only integer routed through here.
void TVLKButtonLayout::SetInteger(Integer, Integer Value) { Put(this, FArrowIndent, Value); }
void TVLKButtonLayout::SetArrowPosition(TVLKArrowPosition Value) { Put(this, FArrowPosition, Value); }
void TVLKButtonLayout::SetArrowSize(TVLKDDArrowSize Value) { Put(this, FArrowSize, Value); }

void TVLKButtonLayout::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TVLKButtonLayout*>(Source);
  // A plain TVLKGlyphTextLayout source goes to the base Assign, which takes its layout fields and
  // leaves the arrow settings untouched.
  if (!S) {
    TVLKGlyphTextLayout::Assign(Source);
    return;
  }
  // One notice for the whole copy.
  BeginUpdate();
  // The layout fields go through their setters, which compare and may call Change while the update
  // is open. The arrow fields are written directly. EndUpdate(true) then closes the batch.
  SetAlignment(S->Alignment());
  SetAlignText2Glyph(S->AlignText2Glyph());
  SetOffsetX(S->OffsetX());
  SetOffsetY(S->OffsetY());
  SetSpacing(S->Spacing());
  FArrow = S->FArrow;
  FArrowIndent = S->FArrowIndent;
  FArrowPosition = S->FArrowPosition;
  FArrowColor = S->FArrowColor;
  FArrowSize = S->FArrowSize;
  EndUpdate(true);
}

// ---- Gradient --------------------------------------------------------------------------------

TVLKGradient::TVLKGradient(TPersistent* AOwner)
    : TVLKObject(AOwner),
      FColorList(std::make_unique<TVLKColorList>()),
      FColors(std::make_unique<TVLKColorList>()) {
  // Runs after both lists exist, because member initialisers run before the body and InitPalette
  // clears FColorList and reads FColors. With the defaults it builds from 0xFF0000 to clBlack with
  // a count of 16.
  InitPalette();
}

TVLKGradient::~TVLKGradient() = default;

// Every Put in this class reaches this override through the virtual call. Each real change
// therefore rebuilds the list and, if PaletteRealize is set, the palette.
void TVLKGradient::Change() {
  InitPalette();
  TVLKObject::Change();
}

void TVLKGradient::SetColor(TColor Value) {
  // Unlike the other setters, this rebuilds and notifies even when the colour is unchanged.
  FColor = Value;
  Change();
}
void TVLKGradient::SetEndColor(TColor Value) { Put(this, FEndColor, Value); }
void TVLKGradient::SetStyle(TVLKGradientStyle Value) { Put(this, FStyle, Value); }
void TVLKGradient::SetColorCount(TVLKColorCount Value) { Put(this, FColorCount, Value); }
void TVLKGradient::SetPaletteRealize(bool Value) { Put(this, FPaletteRealize, Value); }
void TVLKGradient::SetTwoColors(bool Value) { Put(this, FTwoColors, Value); }

void TVLKGradient::SetColors(const TVLKColorList* Value) {
  if (!Value) return;
  *FColors = *Value;
}

void TVLKGradient::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TVLKGradient*>(Source);
  if (!S) {
    TVLKObject::Assign(Source);
    return;
  }
  // Fields and stops are copied without notice, then one Change rebuilds FColorList from them; the
  // source's computed bands are not taken.
  FColorCount = S->FColorCount;
  FColor = S->FColor;
  FStyle = S->FStyle;
  FEndColor = S->FEndColor;
  FPaletteRealize = S->FPaletteRealize;
  FTwoColors = S->FTwoColors;
  *FColors = *S->FColors;
  Change();
}

void TVLKGradient::InitPalette() {
  // Starts from an empty list and no palette. When TwoColors is off and fewer than two stops
  // exist, the result stays empty.
  FPalette = 0;
  FColorList->clear();
  if (FTwoColors) {
    VLKGradientCreateColorList(FColor, FEndColor, FColorCount, FColorList.get(), true);
  } else if (FColors->size() >= 2) {
    const TVLKColorList& C = *FColors;
    // N counts all stops and n only those that are not clNone. The first segment divides
    // FColorCount by N and later segments by n; n is 0 only when every stop is clNone, and then
    // those segments get 0.
    Integer N = static_cast<Integer>(C.size()), n = 0;
    for (TColor X : C) n += X != clNone;
    // clNone marks a hard step; as a colour it is white.
    auto Rgb = [](TColor X) { return X == clNone ? TColor(0xFFFFFF) : ColorToRGB(X); };
    // Example: stops red, blue, clNone, green with ColorCount 16 give N 4 and n 3. C[1] is blue,
    // so red to blue is built with 16/4 = 4. When C[1] is clNone instead, C[0] and white are
    // pushed as two single entries.
    if (C[1] == clNone) {
      FColorList->push_back(Rgb(C[0]));
      FColorList->push_back(Rgb(C[1]));
    } else {
      VLKGradientCreateColorList(Rgb(C[0]), Rgb(C[1]), static_cast<Word>(FColorCount / N),
                                 FColorList.get(), true);
    }
    // i is the starting stop of the next segment. A clNone ahead makes the loop step over the
    // marker and append the stop after it as one entry, or nothing when the marker is last. In the
    // example, C[2] is clNone, so green is appended and i jumps to 3, ending the loop.
    Integer i = 1;
    while (i <= N - 2) {
      if (C[i + 1] != clNone) {
        VLKGradientCreateColorList(Rgb(C[i]), Rgb(C[i + 1]), static_cast<Word>(n ? FColorCount / n : 0),
                                   FColorList.get(), false);
        i += 1;
      } else {
        if (i + 2 < N) FColorList->push_back(Rgb(C[i + 2]));
        i += 2;
      }
    }
  }
  // Made only when PaletteRealize is set; otherwise FPalette stays 0 from the reset above.
  if (FPaletteRealize) FPalette = VLKGradientCreatePalette(FColorList.get());
}

String TVLKGradient::GetSetStr() {
  // Example: gstElliptic with TwoColors off gives (Elliptic, Multi color). substr(3) drops the gst
  // prefix that every TVLKGradientStyle name carries.
  String Colors = FTwoColors ? ColorToString(FColor) + u" - " + ColorToString(FEndColor)
                             : String(u"Multi color");
  String Name = EnumNamesOf(FStyle)[static_cast<std::size_t>(FStyle)];
  return u"(" + Name.substr(3) + u", " + Colors + u")";
}

void TVLKGradient::PaintGradient(TCanvas* Canvas, const TRect& R) {
  // Paints from the computed bands, not from FColors, so stops set through SetColors appear only
  // after the next Change.
  VLKGradientPaintExt(Canvas, R, FStyle, FColorList.get(), FPalette,
                      FPaletteRealize ? DSF_PALETTEREALIZE : 0, 0);
}

void TVLKGradient::SetRealPalette(TCanvas*) {
  // True colour: there is no palette to select.
}

void TVLKGradient::DefineProperties(TFiler* Filer) {
  TVLKObject::DefineProperties(Filer);
  // The stops are streamed as an extra ColorList property only when FColors holds any.
  Filer->DefineProperty(
      u"ColorList", [this](TReader* R) { ReadColors(R); }, [this](TWriter* W) { WriteColors(W); },
      !FColors->empty());
}

void TVLKGradient::ReadColors(TReader* Reader) {
  // Clears first so that reading replaces the stops rather than appending to them. Each integer
  // becomes one stop, and the final Change rebuilds the bands.
  FColors->clear();
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) FColors->push_back(Reader->ReadInteger());
  Reader->ReadListEnd();
  Change();
}

void TVLKGradient::WriteColors(TWriter* Writer) {
  // Writes one integer per stop in order, the list shape ReadColors reads back.
  Writer->WriteListBegin();
  for (TColor C : *FColors) Writer->WriteInteger(C);
  Writer->WriteListEnd();
}
