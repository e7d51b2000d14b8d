// The look objects controls own and publish as sub-properties: the 3D caption and its rotatable
// variant, the glyph/text layout of glyph captions and buttons, and the gradient. Setters compare,
// store and call Change, which tells the owning control to repaint.
//
// Copies carry every setting, the caption's Orientation included. The rotated caption's summary
// text writes its angle with a degree sign.
#pragma once

#include <memory>

#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "VLKClasses.h"
#include "VLKGraphUtils.h"

enum TVLKDisabledStyle { dsAuto, dsStandard, ds3d, dsNone };
MORVELT_ENUM_NAMES(TVLKDisabledStyle, u"dsAuto", u"dsStandard", u"ds3d", u"dsNone")

enum TVLKThreeDStyle {
  tdNone,
  tdSunken,
  tdRaised,
  tdSunkenShadow,
  tdRaisedShadow,
  tdPColorSunken,
  tdPColorRaised,
  tdShadow,
  tdOutline,
  tdExtrude,
  tdExtrudeEnh
};
MORVELT_ENUM_NAMES(TVLKThreeDStyle, u"tdNone", u"tdSunken", u"tdRaised", u"tdSunkenShadow",
                   u"tdRaisedShadow", u"tdPColorSunken", u"tdPColorRaised", u"tdShadow",
                   u"tdOutline", u"tdExtrude", u"tdExtrudeEnh")

enum TVLKThreeDOrientation { toBottomLeft, toBottomRight, toTopLeft, toTopRight };
MORVELT_ENUM_NAMES(TVLKThreeDOrientation, u"toBottomLeft", u"toBottomRight", u"toTopLeft",
                   u"toTopRight")

enum TVLKAlignment {
  agTopLeft,
  agTopCenter,
  agTopRight,
  agCenterLeft,
  agCenter,
  agCenterRight,
  agBottomLeft,
  agBottomCenter,
  agBottomRight
};
MORVELT_ENUM_NAMES(TVLKAlignment, u"agTopLeft", u"agTopCenter", u"agTopRight", u"agCenterLeft",
                   u"agCenter", u"agCenterRight", u"agBottomLeft", u"agBottomCenter",
                   u"agBottomRight")

enum TVLKTextArrange { taLeft, taLeftTop, taRight, taRightTop, taTop, taTopLeft, taBottom, taBottomLeft };
MORVELT_ENUM_NAMES(TVLKTextArrange, u"taLeft", u"taLeftTop", u"taRight", u"taRightTop", u"taTop",
                   u"taTopLeft", u"taBottom", u"taBottomLeft")

enum TVLKArrowPosition { apRightText, apLeftText, apRightGlyph, apLeftGlyph };
MORVELT_ENUM_NAMES(TVLKArrowPosition, u"apRightText", u"apLeftText", u"apRightGlyph",
                   u"apLeftGlyph")

MORVELT_ENUM_NAMES(TVLKGradientStyle, u"gstHorizontal", u"gstVertical", u"gstSquare",
                   u"gstElliptic", u"gstTopLeft", u"gstTopRight", u"gstBottomLeft",
                   u"gstBottomRight", u"gstTopLeftDiagonal", u"gstTopRightDiagonal")

using TVLKAngle = Word;       // 0..360 degrees
using TVLKDDArrowSize = Byte;  // 2..10
using TVLKColorCount = Word;   // 2..65535

class TVLK3DCaption : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLK3DCaption, TVLKObject)
public:
  explicit TVLK3DCaption(TPersistent* AOwner);
  void Assign(TPersistent* Source) override;
  String GetSetStr() override;
  String GetSetStrNoParentheses() const;

  TVLKDisabledStyle DisabledStyle() const { return FDisabledStyle; }
  void SetDisabledStyle(TVLKDisabledStyle Value);
  Byte LightDepth() const { return FLightDepth; }
  Byte ShadowDepth() const { return FShadowDepth; }
  // Indexed: 0 LightDepth, 1 ShadowDepth.
  void SetDepth(Integer Index, Byte Value);
  void SetLightDepth(Byte Value) { SetDepth(0, Value); }
  void SetShadowDepth(Byte Value) { SetDepth(1, Value); }
  TColor LightColor() const { return FLightColor; }
  TColor ShadowColor() const { return FShadowColor; }
  // Indexed: 0 LightColor, 1 ShadowColor.
  void SetColor(Integer Index, TColor Value);
  void SetLightColor(TColor Value) { SetColor(0, Value); }
  void SetShadowColor(TColor Value) { SetColor(1, Value); }
  TVLKThreeDStyle Style() const { return FStyle; }
  void SetStyle(TVLKThreeDStyle Value);
  TVLKThreeDOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TVLKThreeDOrientation Value);
  Integer Tracing() const { return FTracing; }
  void SetTracing(Integer Value);

protected:
  // Copies the caption settings without notifying.
  void CopyCaption(const TVLK3DCaption* S);
  TVLKDisabledStyle FDisabledStyle = dsAuto;
  Byte FLightDepth = 1;
  Byte FShadowDepth = 1;
  TColor FLightColor = clBtnHighlight;
  TColor FShadowColor = clBtnShadow;
  TVLKThreeDStyle FStyle = tdNone;
  TVLKThreeDOrientation FOrientation = toTopLeft;
  Integer FTracing = 0;
};

class TVLKFxCaption : public TVLK3DCaption {
  MORVELT_CLASS_PROPS(TVLKFxCaption, TVLK3DCaption)
public:
  explicit TVLKFxCaption(TPersistent* AOwner) : TVLK3DCaption(AOwner) {}
  void Assign(TPersistent* Source) override;
  String GetSetStr() override;
  TVLKAngle Angle() const { return FAngle; }
  // 360 is stored as 0; always notifies.
  void SetAngle(TVLKAngle Value);
  Word PosX() const { return FPosX; }
  Word PosY() const { return FPosY; }
  // Indexed: 0 PosX, 1 PosY.
  void SetPos(Integer Index, Word Value);
  void SetPosX(Word Value) { SetPos(0, Value); }
  void SetPosY(Word Value) { SetPos(1, Value); }
  // Both in one batch, without a change notice.
  void SetPosXY(Word X, Word Y);

private:
  TVLKAngle FAngle = 0;
  Word FPosX = 0;
  Word FPosY = 0;
};

class TVLKGlyphTextLayout : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKGlyphTextLayout, TVLKObject)
public:
  explicit TVLKGlyphTextLayout(TPersistent* AOwner) : TVLKObject(AOwner) {}
  void Assign(TPersistent* Source) override;
  String GetSetStr() override { return String(); }
  TVLKTextArrange AlignText2Glyph() const { return FAlignText2Glyph; }
  void SetAlignText2Glyph(TVLKTextArrange Value);
  Integer OffsetX() const { return FOffsetX; }
  Integer OffsetY() const { return FOffsetY; }
  // Indexed: 0 OffsetX, 1 OffsetY.
  void SetOffset(Integer Index, Integer Value);
  void SetOffsetX(Integer Value) { SetOffset(0, Value); }
  void SetOffsetY(Integer Value) { SetOffset(1, Value); }
  Integer Spacing() const { return FSpacing; }
  void SetSpacing(Integer Value);
  TVLKAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TVLKAlignment Value);

protected:
  TVLKTextArrange FAlignText2Glyph = taRight;
  Integer FOffsetX = 0;
  Integer FOffsetY = 0;
  Integer FSpacing = 2;
  TVLKAlignment FAlignment = agTopLeft;
};

class TVLKButtonLayout : public TVLKGlyphTextLayout {
  MORVELT_CLASS_PROPS(TVLKButtonLayout, TVLKGlyphTextLayout)
public:
  explicit TVLKButtonLayout(TPersistent* AOwner);
  void Assign(TPersistent* Source) override;
  bool Arrow() const { return FArrow; }
  void SetArrow(bool Value);
  TColor ArrowColor() const { return FArrowColor; }
  void SetArrowColor(TColor Value);
  Integer ArrowIndent() const { return FArrowIndent; }
  // Indexed: 0 ArrowIndent.
  void SetInteger(Integer Index, Integer Value);
  void SetArrowIndent(Integer Value) { SetInteger(0, Value); }
  TVLKArrowPosition ArrowPosition() const { return FArrowPosition; }
  void SetArrowPosition(TVLKArrowPosition Value);
  TVLKDDArrowSize ArrowSize() const { return FArrowSize; }
  void SetArrowSize(TVLKDDArrowSize Value);

private:
  bool FArrow = false;
  TColor FArrowColor = clBlack;
  Integer FArrowIndent = 3;
  TVLKArrowPosition FArrowPosition = apRightText;
  TVLKDDArrowSize FArrowSize = 3;
};

class TVLKGradient : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKGradient, TVLKObject)
public:
  explicit TVLKGradient(TPersistent* AOwner);
  ~TVLKGradient() override;
  void Assign(TPersistent* Source) override;
  String GetSetStr() override;
  // Rebuilds the colour list (and the palette) before telling the owner.
  void Change() override;

  TVLKColorCount ColorCount() const { return FColorCount; }
  void SetColorCount(TVLKColorCount Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);
  bool PaletteRealize() const { return FPaletteRealize; }
  void SetPaletteRealize(bool Value);
  TVLKGradientStyle Style() const { return FStyle; }
  void SetStyle(TVLKGradientStyle Value);
  bool TwoColors() const { return FTwoColors; }
  void SetTwoColors(bool Value);
  // The computed bands.
  const TVLKColorList* ColorList() const { return FColorList.get(); }
  // The stops of a multi-colour gradient; clNone marks a hard step.
  TVLKColorList* Colors() const { return FColors.get(); }
  // Copies the stops (nothing for nullptr); the bands follow at the next change, so a caller
  // setting several things notifies once.
  void SetColors(const TVLKColorList* Value);
  // True colour: no palette is ever made, so these give 0 and select nothing.
  HPALETTE Palette() const { return FPalette; }
  HPALETTE GetPalette() const { return FPalette; }
  // Paints the bands over R in the gradient's style. For the library's users: the fill that owns
  // a gradient paints it with its own flags (off-screen drawing).
  void PaintGradient(TCanvas* Canvas, const TRect& R);
  void SetRealPalette(TCanvas* Canvas);

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  void InitPalette();
  void ReadColors(TReader* Reader);
  void WriteColors(TWriter* Writer);
  TVLKColorCount FColorCount = 16;
  TColor FColor = 0xFF0000;
  std::unique_ptr<TVLKColorList> FColorList;
  TColor FEndColor = clBlack;
  bool FPaletteRealize = false;
  HPALETTE FPalette = 0;
  TVLKGradientStyle FStyle = gstVertical;
  std::unique_ptr<TVLKColorList> FColors;
  bool FTwoColors = true;
};
