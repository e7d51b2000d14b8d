// The fill and bevel look objects controls own: a shape fill (brush pattern, placed or tiled
// bitmap, bitmap from an image list, gradient or PNG picture), the fill object that adds brush,
// placement, options and an alpha level, and the bevel (custom 3D bevels with a border ring, a
// standard frame, an edge with chosen sides, or the platform's frame). Setters compare, store and
// call Change; the owning control repaints and asks the bevel for its client rectangle.
//
// Copies carry every setting: the PNG picture, placement, offsets and alpha level included.
#pragma once

#include <memory>

#include "Graphics.h"
#include "PublishedProps.h"
#include "VLKClasses.h"
#include "VLKGraphUtils.h"
#include "VLKGraphUtilsText.h"
#include "VLKLookObjects.h"

// A PNG picture: the platform has no PNG graphic class of its own, so this one keeps the decoded
// pixels (with their alpha) in a bitmap and draws them blended.
class TPngImage : public TGraphic {
  MORVELT_CLASS(TPngImage, TGraphic)
public:
  TPngImage();
  ~TPngImage() override;
  Integer Width() const override;
  Integer Height() const override;
  bool Empty() const override;
  void DrawOn(const TCanvasSurface& S, const TRect& R) const override;
  void Assign(TPersistent* Source) override;
  // False when the file cannot be read as PNG (the picture is then unchanged).
  bool LoadFromFile(const String& FileName);
  TBitmap* Bitmap() const { return FBitmap.get(); }

private:
  std::unique_ptr<TBitmap> FBitmap;
};

enum TVLKFillStyle { sfNone, sfBrushBitmap, sfBrush, sfBitmap, sfBitmapList, sfGradient, sfPng };
MORVELT_ENUM_NAMES(TVLKFillStyle, u"sfNone", u"sfBrushBitmap", u"sfBrush", u"sfBitmap",
                   u"sfBitmapList", u"sfGradient", u"sfPng")

enum TVLKTileMode { tmNone, tmCenter, tmStretch, tmTile, tmVerticalTile, tmHorizontalTile };
MORVELT_ENUM_NAMES(TVLKTileMode, u"tmNone", u"tmCenter", u"tmStretch", u"tmTile", u"tmVerticalTile",
                   u"tmHorizontalTile")

enum TVLKFillOption { foFillInner, foQuickDraw, foGrUseBitmap };
MORVELT_ENUM_NAMES(TVLKFillOption, u"foFillInner", u"foQuickDraw", u"foGrUseBitmap")
using TVLKFillOptions = Set<TVLKFillOption, 8>;

class TVLKShapeFill : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKShapeFill, TVLKObject)
public:
  explicit TVLKShapeFill(TPersistent* AOwner);
  ~TVLKShapeFill() override;
  void Assign(TPersistent* Source) override;
  String GetSetStr() override;

  TBitmap* Bitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* Value);
  TBitmap* ListBitmap() const { return FListBitmap.get(); }
  // Copies Value (nullptr empties the list bitmap).
  void SetListBitmap(TBitmap* Value);
  TPngImage* Png() const { return FPng.get(); }
  void SetPng(TPngImage* Value);
  TVLKGradient* Gradient() const { return FGradient.get(); }
  void SetGradient(TVLKGradient* Value);
  TVLKFillStyle Style() const { return FFillStyle; }
  void SetFillStyle(TVLKFillStyle Value);
  void SetStyle(TVLKFillStyle Value) { SetFillStyle(Value); }
  TVLKTileMode TileMode() const { return FTileMode; }
  void SetTileMode(TVLKTileMode Value);

  // Bitmap for sfBitmap, ListBitmap for sfBitmapList, else nullptr.
  TBitmap* CurrentBitmap() const;
  bool Empty() const;
  bool SizeDependent() const;
  HPALETTE Palette() const;

protected:
  // The pictures' pixels as binary properties beside the published rows: the picture objects
  // publish none of their own, so a stored fill would otherwise come back with empty pictures.
  void DefineProperties(TFiler* Filer) override;
  // The shape settings of S without notifying.
  void CopyShape(const TVLKShapeFill* S);
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TPngImage> FPng;
  std::unique_ptr<TVLKGradient> FGradient;
  TVLKFillStyle FFillStyle = sfBrush;
  TVLKTileMode FTileMode = tmTile;
  std::unique_ptr<TBitmap> FListBitmap;

private:
  void BitmapChanged(TObject* Sender) { GetChange(Sender); }
};

class TVLKFillObject : public TVLKShapeFill {
  MORVELT_CLASS_PROPS(TVLKFillObject, TVLKShapeFill)
public:
  explicit TVLKFillObject(TPersistent* AOwner);
  ~TVLKFillObject() override;
  void Assign(TPersistent* Source) override;

  TVLKAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TVLKAlignment Value);
  Integer OffsetX() const { return FOffsetX; }
  Integer OffsetY() const { return FOffsetY; }
  // Indexed: 0 OffsetX, 1 OffsetY.
  void SetInteger(Integer Index, Integer Value);
  void SetOffsetX(Integer Value) { SetInteger(0, Value); }
  void SetOffsetY(Integer Value) { SetInteger(1, Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value);
  TVLKFillOptions Options() const { return FOptions; }
  void SetOptions(TVLKFillOptions Value);
  Byte AlphaLevel() const { return FAlphaLevel; }
  void SetAlphaLevel(Byte Value);
  bool Transparent() const;

  // Paints the fill into Rect of Canvas over the control colour orgC; true when something was
  // painted.
  bool FillCanvas(TCanvas* Canvas, const TRect& Rect, TColor orgC);
  // The same clipped to Rect (moved by the low and high 16 bits of pos when pos is not 0).
  bool ClipFill(TCanvas* Canvas, const TRect& Rect, TColor orgC, Cardinal pos);

private:
  bool PaintStyle(TCanvas* C, const TRect& R, TColor orgC);
  bool NotifiesPlacement() const;
  TVLKAlignment FAlignment = agTopLeft;
  Integer FOffsetX = 0;
  Integer FOffsetY = 0;
  std::unique_ptr<TBrush> FBrush;
  TVLKFillOptions FOptions{foFillInner, foGrUseBitmap};
  Byte FAlphaLevel = 255;
};

MORVELT_ENUM_NAMES(TVLKBevelStyle, u"bvNone", u"bvLowered", u"bvRaised", u"bvFrameLowered",
                   u"bvFrameRaised", u"bvNormal", u"bvShadow", u"bvSpace", u"bvFlat")
MORVELT_ENUM_NAMES(TVLKBorderStyle, u"lsNone", u"lsSingle", u"lsLowered", u"lsRaised",
                   u"lsRaisedspb", u"lsRaisedExt", u"lsLoweredspb", u"lsLoweredExt",
                   u"lsFrameInset", u"lsFrameOffset", u"lsWindowBorder", u"lsSingleRaised",
                   u"lsSingleLowered", u"lsDoubleRaised", u"lsDoubleLowered")

using TVLKBevelWidth = Byte;  // 0..50

enum TVLKFrameSide { fsBottom, fsLeft, fsRight, fsTop };
MORVELT_ENUM_NAMES(TVLKFrameSide, u"fsBottom", u"fsLeft", u"fsRight", u"fsTop")
using TVLKFrameSides = Set<TVLKFrameSide, 8>;

enum TVLKEdgeStyle {
  etRaisedInner,
  etRaisedOuter,
  etSunkenInner,
  etSunkenOuter,
  etBump,
  etEtched,
  etRaised,
  etSunken
};
MORVELT_ENUM_NAMES(TVLKEdgeStyle, u"etRaisedInner", u"etRaisedOuter", u"etSunkenInner",
                   u"etSunkenOuter", u"etBump", u"etEtched", u"etRaised", u"etSunken")

enum TVLKBevelMode { bmCustom, bmStandard, bmEdge, bmWindows };
MORVELT_ENUM_NAMES(TVLKBevelMode, u"bmCustom", u"bmStandard", u"bmEdge", u"bmWindows")

class TVLKBevel : public TVLKObject {
  MORVELT_CLASS_PROPS(TVLKBevel, TVLKObject)
public:
  explicit TVLKBevel(TPersistent* AOwner);
  void Assign(TPersistent* Source) override;
  String GetSetStr() override;
  // Recomputes both thicknesses, then notifies.
  void Change() override;

  TVLKBevelStyle StyleInner() const { return FBevelStyleInner; }
  void SetBevelStyleInner(TVLKBevelStyle Value);
  TVLKBevelStyle StyleOuter() const { return FBevelStyleOuter; }
  void SetBevelStyleOuter(TVLKBevelStyle Value);
  TVLKBevelWidth WidthInner() const { return FBevelWidthInner; }
  void SetBevelWidthInner(TVLKBevelWidth Value);
  TVLKBevelWidth WidthOuter() const { return FBevelWidthOuter; }
  void SetBevelWidthOuter(TVLKBevelWidth Value);
  TColor BorderColor() const { return FBorderColor; }
  TColor LightColor() const { return FLightColor; }
  TColor ShadowColor() const { return FShadowColor; }
  // Indexed: 0 BorderColor, 1 LightColor, 2 ShadowColor.
  void SetColor(Integer Index, TColor Value);
  void SetBorderColor(TColor Value) { SetColor(0, Value); }
  void SetLightColor(TColor Value) { SetColor(1, Value); }
  void SetShadowColor(TColor Value) { SetColor(2, Value); }
  Byte BorderInnerWidth() const { return FBorderSpace; }
  void SetBorderSpace(Byte Value);
  Byte BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(Byte Value);
  TVLKFrameSides BorderSides() const { return FBorderSides; }
  void SetBorderSides(TVLKFrameSides Value);
  TVLKEdgeStyle EdgeStyle() const { return FEdgeStyle; }
  void SetEdgeStyle(TVLKEdgeStyle Value);
  Integer BevelExtend() const { return FExt; }
  Integer BevelExtendRight() const { return FExtr; }
  TVLKBevelMode Mode() const { return FMode; }
  void SetMode(TVLKBevelMode Value);
  TVLKBorderStyle StandardStyle() const { return FStyle; }
  void SetStyle(TVLKBorderStyle Value);
  bool SupportWindowsMode() const { return FSupport; }
  void SetSupportWindowsMode(bool Value);
  bool ModeChanging() const { return FModeChanging; }

  // The control rectangle less the bevel.
  TRect ClientRect(const TRect& Rect) const;
  // Draws the bevel into Rect; answers the rectangle inside it.
  virtual TRect PaintBevel(TCanvas* Canvas, const TRect& Rect, bool Transparent);

private:
  Integer GetBevelExtend() const;
  void Ring(TCanvas* Canvas, TRect& W, Integer Width, bool Transparent) const;
  TVLKBevelStyle FBevelStyleInner = TVLKBevelStyle::bvNone;
  TVLKBevelStyle FBevelStyleOuter = TVLKBevelStyle::bvNone;
  TVLKBevelWidth FBevelWidthInner = 1;
  TVLKBevelWidth FBevelWidthOuter = 1;
  TColor FBorderColor = clBtnFace;
  Byte FBorderSpace = 0;
  Byte FBorderWidth = 0;
  TVLKFrameSides FBorderSides{fsBottom, fsLeft, fsRight, fsTop};
  TVLKEdgeStyle FEdgeStyle = etEtched;
  Integer FExt = 0;
  Integer FExtr = 0;
  TColor FLightColor = clBtnHighlight;
  TVLKBevelMode FMode = bmCustom;
  TColor FShadowColor = clBtnShadow;
  TVLKBorderStyle FStyle = lsSingleLowered;
  bool FSupport = false;
  bool FModeChanging = false;
};
