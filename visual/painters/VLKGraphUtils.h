// The library's free painters: a bitmap painter with centring, stretching, tiling and three kinds
// of transparency; mask, disabled and grey glyph bitmaps; a per-pixel alpha copy; 3D, shadowed and
// standard frames; and a gradient painter with ten geometric styles. They hold no state and draw
// on a canvas through the window layer's block transfers (Blits.h) and edges (Frames.h).
//
// Palettes: every bitmap here is true colour, so there is never a palette to realize and the
// palette arguments are 0.
#pragma once

#include <vector>

#include "Blits.h"
#include "Frames.h"
#include "Graphics.h"

constexpr Word DSF_CLIPRECT = 1, DSF_USEOFFSCREENBITMAP = 4, DSF_CENTER = 8, DSF_STRETCH = 16,
               DSF_TILE = 32, DSF_TRANSPARENCY = 64, DSF_BRUSHCOPY = 128,
               DSF_TRANSPARENCY_MASK = 256, DSF_KEEPWIDTH = 512, DSF_KEEPHEIGHT = 1024,
               DSF_KEEPRATIO = 1536, DSF_PALETTEREALIZE = 4096,
               DSF_STRETCHKEEPWIDTH = DSF_STRETCH | DSF_KEEPWIDTH,
               DSF_STRETCHKEEPHEIGHT = DSF_STRETCH | DSF_KEEPHEIGHT,
               DSF_STRETCHKEEPRATIO = DSF_STRETCH | DSF_KEEPRATIO;

// Stamps a monochrome mask in the brush colour (where the mask is white).
constexpr Cardinal ROP_DSPDxax = 0xE20746;

// The bevel styles share four names with the window layer's panel bevels, so the enumeration is
// scoped; the names it alone has are also plain constants.
enum class TVLKBevelStyle {
  bvNone,
  bvLowered,
  bvRaised,
  bvFrameLowered,
  bvFrameRaised,
  bvNormal,
  bvShadow,
  bvSpace,
  bvFlat
};
inline constexpr TVLKBevelStyle bvFrameLowered = TVLKBevelStyle::bvFrameLowered;
inline constexpr TVLKBevelStyle bvFrameRaised = TVLKBevelStyle::bvFrameRaised;
inline constexpr TVLKBevelStyle bvNormal = TVLKBevelStyle::bvNormal;
inline constexpr TVLKBevelStyle bvShadow = TVLKBevelStyle::bvShadow;
inline constexpr TVLKBevelStyle bvFlat = TVLKBevelStyle::bvFlat;

enum TVLKBorderStyle {
  lsNone,
  lsSingle,
  lsLowered,
  lsRaised,
  lsRaisedspb,
  lsRaisedExt,
  lsLoweredspb,
  lsLoweredExt,
  lsFrameInset,
  lsFrameOffset,
  lsWindowBorder,
  lsSingleRaised,
  lsSingleLowered,
  lsDoubleRaised,
  lsDoubleLowered
};

enum TVLKGradientStyle {
  gstHorizontal,
  gstVertical,
  gstSquare,
  gstElliptic,
  gstTopLeft,
  gstTopRight,
  gstBottomLeft,
  gstBottomRight,
  gstTopLeftDiagonal,
  gstTopRightDiagonal
};

// How a glyph's background is left out: not at all, through a mask canvas, by one colour, or by
// the glyph's own alpha.
enum TVLKGlyphTranspKind { gtOpaque, gtMask, gtColor, gtAlpha };
struct TVLKGlyphTransp {
  TVLKGlyphTranspKind Kind = gtOpaque;
  TCanvas* Mask = nullptr;
  TColor Color = clNone;
  static TVLKGlyphTransp Opaque() { return {gtOpaque, nullptr, clNone}; }
  static TVLKGlyphTransp Default() { return Opaque(); }
  static TVLKGlyphTransp Alpha() { return {gtAlpha, nullptr, clNone}; }
  // Nothing when AlreadyInited; else Opaque for gtOpaque, Alpha for gtAlpha, the others unchanged.
  void Init(bool AlreadyInited, TVLKGlyphTranspKind ADefault);
};

using TVLKColorList = std::vector<TColor>;

TRect VLKBmpDrawExt(TCanvas* aCanvas, const TRect& aRect, TCanvas* srcCanvas, const TRect& srcRect,
                    Word flags, TColor TransColor, HPALETTE pal, TObject* Add);
TRect VLKBmpDrawExt(TCanvas* aCanvas, const TRect& aRect, TCanvas* srcCanvas, const TRect& srcRect,
                    const TVLKGlyphTransp& ATransparency);
TRect VLKBmpDraw(TCanvas* aCanvas, const TRect& aRect, TBitmap* aBitmap, Word flags,
                 TColor TransColor);
void VLKBmpClipDraw(TCanvas* aCanvas, const TRect& aRect, TBitmap* aBitmap, Word flags,
                    Cardinal pos, TColor MaskColor);
void VLKBmpClipDrawExt(TCanvas* aCanvas, const TRect& aRect, TCanvas* srcCanvas,
                       const TRect& srcRect, Word flags, Cardinal pos, TColor MaskColor,
                       TObject* Add);
void VLKBmpCreateMasks(TBitmap* srcBmp, TBitmap* Mask, TBitmap* NewImage, TColor MaskColor);
void VLKBmpCreateMasksExt(TCanvas* srcCanvas, const TRect& srcRect, TBitmap* aMask,
                          TBitmap* NewImage, TColor MaskColor);
void VLKBmpCreateFromRect(TBitmap* aValue, const TRect& aRect, TColor fColor);
void VLKBmpCreateGrayscale(TBitmap* Dest, TBitmap* Src);
void VLKBmpDrawDisabledState(TBitmap* DestBmp, TBitmap* SrcBmp, Integer x, Integer y);
void VLKAlphaCopyRect(TCanvas* DestDC, const TRect& Dest, TCanvas* SourceDC, const TRect& Source,
                      Byte AlphaLevel, bool UseAlphaLevel);

bool VLKDrawFrame3D(TCanvas* aCanvas, TRect& dRect, TVLKBevelStyle Style, TColor LightColor,
                    TColor ShadowColor, Integer Depth);
bool VLKDrawFrameShadow(TCanvas* aCanvas, TRect& aRect, TColor LightColor, TColor ShadowColor,
                        TColor BorderColor, Byte WidthOuter, Byte WidthInner, bool Transparent,
                        Word flags);
bool VLKDrawStdFrame(TCanvas* aCanvas, TRect& aRect, TVLKBorderStyle Style, UINT flags);
Integer VLKDrawStdFrameExt(TVLKBorderStyle Style);

TColor VLKGradientGetColor(TColor Color, TColor EndColor, Integer CurrentStep, Integer ColorCount);
void VLKGradientCreateColorList(TColor Color, TColor EndColor, Word ColorCount,
                                TVLKColorList* ColorList, bool Clear);
HPALETTE VLKGradientCreatePalette(const TVLKColorList* ColorList);
void VLKGradientPaintExt(TCanvas* aCanvas, const TRect& aRect, TVLKGradientStyle gStyle,
                         const TVLKColorList* ColorList, HPALETTE Palette, Word flags,
                         Cardinal pos);
