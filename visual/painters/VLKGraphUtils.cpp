/*
 * Draws bitmaps, frames and gradients onto canvases. The bitmap painter works out a placement (as
 * is, centred, stretched, kept in proportion or tiled) and then copies the source into each place
 * in one of four ways: brush copy, a supplied mask, a mask built from a transparent colour, or a
 * plain copy. The bitmap and clip-draw wrappers feed that core, with TClipScope narrowing the clip
 * around a call and TColorsScope putting back the canvas colours a masked copy changes. The
 * remaining functions build masks and grey or disabled images, paint bevels, shadow frames and
 * edge frames, and turn two colours into a colour list that the gradient painter lays out in bands
 * or nested shapes.
 */
#include "VLKGraphUtils.h"

#include <cfenv>
#include <cmath>
#include <memory>

#include "Guards.h"
#include "Regions.h"

namespace {

// A rectangle with zero or negative width or height counts as empty, so callers draw nothing for
// it.
bool IsEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Round to nearest with ties to even.
Integer RoundEven(double V) { return static_cast<Integer>(std::nearbyint(V)); }

// The colour a bitmap treats as transparent: the one it was given, else its bottom-left pixel.
TColor BitmapTransparentColor(TBitmap* B) { return B ? B->TransparentColor() : clNone; }

// Narrows the canvas's clip to R (or R shifted by pos) for the scope and puts the caller's clip
// back afterwards: the caller's clip is kept, never widened.
class TClipScope {
public:
  // pos packs the offset as X in its low 16 bits and Y in its high 16 bits, so 0x00050003 shifts R
  // by (3, 5). A pos of 0 leaves R unshifted. The saved clip is read before intersecting so the
  // destructor can restore it.
  TClipScope(TCanvas* Canvas, const TRect& R, Cardinal pos) : FCanvas(Canvas) {
    FHad = Canvas->GetClipRects(FSaved);
    TRect C = R;
    if (pos != 0) OffsetRect(C, static_cast<Integer>(pos & 0xFFFF), static_cast<Integer>(pos >> 16));
    Canvas->IntersectClipRect(C);
  }
  // With no clip at construction, nullptr removes the clip again instead of leaving R's clip
  // behind.
  ~TClipScope() { FCanvas->SelectClipRects(FHad ? &FSaved : nullptr); }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

private:
  TCanvas* FCanvas;
  std::vector<TRect> FSaved;
  bool FHad = false;
};

// The colours of a canvas that a transparent copy changes, put back at the end.
class TColorsScope {
public:
  // Brush and font colours are captured here so the destructor can restore them after MaskCopy
  // sets white and black.
  explicit TColorsScope(TCanvas* C)
      : FCanvas(C), FBrush(C->Brush()->Color()), FFont(C->Font()->Color()) {}
  ~TColorsScope() {
    FCanvas->Brush()->SetColor(FBrush);
    FCanvas->Font()->SetColor(FFont);
  }
  TColorsScope(const TColorsScope&) = delete;
  TColorsScope& operator=(const TColorsScope&) = delete;

private:
  TCanvas* FCanvas;
  TColor FBrush, FFont;
};

// The colour pair given to each mask-to-target AND copy in MaskCopy.
constexpr TMonoColors MaskOnTarget{clBlack, clWhite};

}  // namespace

// A descriptor already set up is left untouched. The gtOpaque and gtAlpha defaults reset it to the
// matching preset, and any other default leaves it as it is.
void TVLKGlyphTransp::Init(bool AlreadyInited, TVLKGlyphTranspKind ADefault) {
  if (AlreadyInited) return;
  if (ADefault == gtOpaque)
    *this = Opaque();
  else if (ADefault == gtAlpha)
    *this = Alpha();
}

// ---- Bitmap painter --------------------------------------------------------------------------

TRect VLKBmpDrawExt(TCanvas* aCanvas, const TRect& aRect, TCanvas* srcCanvas, const TRect& srcRect,
                    Word flags, TColor TransColor, HPALETTE pal, TObject* Add) {
  (void)pal;  // true colour: no palette to select
  // Result is the rectangle the image occupies, or aRect when tiling or when there is no positive
  // size to place. Worked placement: aRect 0,0,100,50 with a 40x20 source and DSF_CENTER puts the
  // image at (30, 15). DSF_STRETCH overrides the centring because it resets x and y to aRect's
  // corner.
  TRect Result{};
  if (!aCanvas || IsEmpty(aRect)) return Result;
  Integer sw = srcRect.Right - srcRect.Left, sh = srcRect.Bottom - srcRect.Top;
  Integer tw = aRect.Right - aRect.Left, th = aRect.Bottom - aRect.Top;
  Integer x = aRect.Left, y = aRect.Top, w = sw, h = sh;
  bool Tile = false;
  if (flags & DSF_CENTER) {
    x = aRect.Left + (tw - sw) / 2;
    y = aRect.Top + (th - sh) / 2;
  }
  if (flags & DSF_STRETCH) {
    x = aRect.Left;
    y = aRect.Top;
    w = tw;
    h = th;
    // An empty source has no proportions: nothing is scaled (and nothing drawn below).
    if (sw > 0 && sh > 0) {
      // All bits of DSF_KEEPRATIO must be set. The smaller scale wins: a 40x10 source into 100x50
      // gives min(2.5, 5) = 2.5, so the result is 100x25.
      if ((flags & DSF_KEEPRATIO) == DSF_KEEPRATIO) {
        double Scale = std::min(static_cast<double>(tw) / sw, static_cast<double>(th) / sh);
        w = static_cast<Integer>(Scale * sw);
        h = static_cast<Integer>(Scale * sh);
      } else if (flags & DSF_KEEPHEIGHT) {
        w = tw;
        h = RoundEven(static_cast<double>(tw) / sw * sh);
      } else if (flags & DSF_KEEPWIDTH) {
        h = th;
        w = RoundEven(static_cast<double>(th) / sh * sw);
      }
    }
  }
  // Tiling needs a source with a non-zero size, otherwise the tile loops below would divide by
  // zero.
  if ((flags & DSF_TILE) && sw != 0 && sh != 0) Tile = true;
  Result = Tile || w <= 0 || h <= 0 ? aRect : Bounds(x, y, w, h);
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return Result;

  // Every place the image goes: the placement, or each tile.
  std::vector<TRect> Places;
  if (Tile) {
    // Both loops run to Rows and Cols inclusive. With th 50 and sh 20, Rows is 3, which gives 4
    // rows covering 80 px. Tiles are placed whole from aRect's corner and may reach past aRect
    // unless the caller clips.
    Integer Rows = th / sh + 1, Cols = tw / sw + 1;
    for (Integer r = 0; r <= Rows; ++r)
      for (Integer c = 0; c <= Cols; ++c)
        Places.push_back(Bounds(aRect.Left + c * sw, aRect.Top + r * sh, sw, sh));
  } else {
    Places.push_back(Bounds(x, y, w, h));
  }

  // The brush-copy path takes its image from Add, which must be a TBitmap, and never reads
  // srcCanvas. The brush is set to TransColor for the copy and is not restored afterwards.
  if (flags & DSF_BRUSHCOPY) {
    auto* Bmp = dynamic_cast<TBitmap*>(Add);
    if (!Bmp) return Result;
    aCanvas->Brush()->SetColor(TransColor);
    TColor BmpTrans = BitmapTransparentColor(Bmp);
    for (const TRect& P : Places) BrushCopy(aCanvas, P, Bmp, srcRect, BmpTrans);
    return Result;
  }
  // Each place first gets the mask ANDed in and then the image ORed over it. TColorsScope restores
  // the brush and font colours once every place is done.
  auto MaskCopy = [&](TCanvas* Mask, TCanvas* Image, const TRect& From) {
    TColorsScope Colors(aCanvas);
    aCanvas->Brush()->SetColor(clWhite);
    aCanvas->Font()->SetColor(clBlack);
    for (const TRect& P : Places) {
      StretchBlt(aCanvas, P, Mask, From, SRCAND, &MaskOnTarget);
      StretchBlt(aCanvas, P, Image, From, SRCPAINT);
    }
  };
  // Here Add must be a canvas that already holds the mask, and the mask is read from the same
  // rectangle as the source.
  if ((flags & DSF_TRANSPARENCY_MASK) && dynamic_cast<TCanvas*>(Add)) {
    if (!srcCanvas) return Result;
    MaskCopy(static_cast<TCanvas*>(Add), srcCanvas, Bounds(srcRect.Left, srcRect.Top, sw, sh));
    return Result;
  }
  // A mask and an adjusted image are built fresh from srcRect on every call, both with their
  // origin at (0, 0), so the copy reads them from Bounds(0, 0, sw, sh).
  if ((flags & DSF_TRANSPARENCY) && TransColor != clNone) {
    if (!srcCanvas) return Result;
    TBitmap Image, Mask;
    VLKBmpCreateMasksExt(srcCanvas, srcRect, &Mask, &Image, TransColor);
    MaskCopy(Mask.Canvas(), Image.Canvas(), Bounds(0, 0, sw, sh));
    return Result;
  }
  // The plain opaque copy stretches srcRect into every place.
  if (!srcCanvas) return Result;
  for (const TRect& P : Places) StretchBlt(aCanvas, P, srcCanvas, srcRect, SRCCOPY);
  return Result;
}

TRect VLKBmpDrawExt(TCanvas* aCanvas, const TRect& aRect, TCanvas* srcCanvas, const TRect& srcRect,
                    const TVLKGlyphTransp& ATransparency) {
  // The descriptor's kind picks the flags and extra object for the core painter.
  switch (ATransparency.Kind) {
    case gtMask:
      return VLKBmpDrawExt(aCanvas, aRect, srcCanvas, srcRect, DSF_TRANSPARENCY_MASK, clNone, 0,
                           ATransparency.Mask);
    case gtColor:
      return VLKBmpDrawExt(aCanvas, aRect, srcCanvas, srcRect, DSF_TRANSPARENCY,
                           ATransparency.Color, 0, nullptr);
    case gtAlpha:
      // A failing blend draws nothing and is not reported.
      if (aCanvas && srcCanvas) AlphaBlend(aCanvas, aRect, srcCanvas, srcRect);
      // Alpha drawing does not go through the placement logic, so it always reports aRect, even
      // when a canvas is null and nothing is drawn.
      return aRect;
    case gtOpaque:
    default:
      return VLKBmpDrawExt(aCanvas, aRect, srcCanvas, srcRect, 0, clNone, 0, nullptr);
  }
}

namespace {
// A bitmap whose canvas pen stands at X = -1 is marked as not to be drawn. An empty bitmap goes
// on to the core, which draws nothing and answers the target rectangle.
bool Drawable(TBitmap* B) { return B && B->Canvas()->PenPos().X != -1; }
}  // namespace

// A null or marked bitmap returns an empty rectangle. Otherwise the whole bitmap is the source,
// handed over as a canvas or, for brush copy, through Add.
TRect VLKBmpDraw(TCanvas* aCanvas, const TRect& aRect, TBitmap* aBitmap, Word flags,
                 TColor TransColor) {
  if (!Drawable(aBitmap)) return TRect{};
  TRect Src{0, 0, aBitmap->Width(), aBitmap->Height()};
  if (flags & DSF_BRUSHCOPY)
    return VLKBmpDrawExt(aCanvas, aRect, nullptr, Src, flags, TransColor, 0, aBitmap);
  return VLKBmpDrawExt(aCanvas, aRect, aBitmap->Canvas(), Src, flags, TransColor, 0, nullptr);
}

// The clip scope lives until the function returns, so the caller's clip is restored only after
// drawing. Without DSF_CLIPRECT, pos is not used.
void VLKBmpClipDrawExt(TCanvas* aCanvas, const TRect& aRect, TCanvas* srcCanvas,
                       const TRect& srcRect, Word flags, Cardinal pos, TColor MaskColor,
                       TObject* Add) {
  if (!aCanvas) return;
  std::unique_ptr<TClipScope> Clip;
  if (flags & DSF_CLIPRECT) Clip = std::make_unique<TClipScope>(aCanvas, aRect, pos);
  VLKBmpDrawExt(aCanvas, aRect, srcCanvas, srcRect, flags, MaskColor, 0, Add);
}

// The bitmap is routed the same way as in VLKBmpDraw, but through the clipping variant.
void VLKBmpClipDraw(TCanvas* aCanvas, const TRect& aRect, TBitmap* aBitmap, Word flags,
                    Cardinal pos, TColor MaskColor) {
  if (!Drawable(aBitmap)) return;
  TRect Src{0, 0, aBitmap->Width(), aBitmap->Height()};
  if (flags & DSF_BRUSHCOPY)
    VLKBmpClipDrawExt(aCanvas, aRect, nullptr, Src, flags, pos, MaskColor, aBitmap);
  else
    VLKBmpClipDrawExt(aCanvas, aRect, aBitmap->Canvas(), Src, flags, pos, MaskColor, nullptr);
}

// Both bitmaps are resized to srcRect before the size check, so an empty source still leaves them
// with that (empty) size.
void VLKBmpCreateMasksExt(TCanvas* srcCanvas, const TRect& srcRect, TBitmap* aMask,
                          TBitmap* NewImage, TColor MaskColor) {
  if (!aMask || !NewImage || !srcCanvas) return;
  Integer w = srcRect.Right - srcRect.Left, h = srcRect.Bottom - srcRect.Top;
  NewImage->SetSize(w, h);
  aMask->SetSize(w, h);
  if (w <= 0 || h <= 0) return;
  TRect All{0, 0, w, h};
  StretchBlt(NewImage->Canvas(), All, srcCanvas, srcRect, SRCCOPY);
  // The mask starts as a copy of the source and is made 24-bit before BitmapToMask turns MaskColor
  // pixels into the mask.
  StretchBlt(aMask->Canvas(), All, srcCanvas, srcRect, SRCCOPY);
  aMask->SetPixelFormat(pf24bit);
  BitmapToMask(aMask, MaskColor);
  // Transparent pixels of the image become black, ready to be OR-ed over the background.
  TMonoColors OnImage{clWhite, clBlack};
  // The adjusted image is produced by ANDing the mask into the copy, which needs the mask finished
  // first.
  BitBlt(NewImage->Canvas(), 0, 0, w, h, aMask->Canvas(), 0, 0, SRCAND, &OnImage);
}

// A null source does nothing. Otherwise the whole bitmap goes through VLKBmpCreateMasksExt.
void VLKBmpCreateMasks(TBitmap* srcBmp, TBitmap* Mask, TBitmap* NewImage, TColor MaskColor) {
  if (!srcBmp) return;
  VLKBmpCreateMasksExt(srcBmp->Canvas(), {0, 0, srcBmp->Width(), srcBmp->Height()}, Mask, NewImage,
                       MaskColor);
}

// The bitmap takes aRect's size. With clNone its pixels are left as SetSize produced them;
// otherwise they are filled solid with fColor.
void VLKBmpCreateFromRect(TBitmap* aValue, const TRect& aRect, TColor fColor) {
  if (!aValue || IsEmpty(aRect)) return;
  aValue->SetSize(aRect.Right - aRect.Left, aRect.Bottom - aRect.Top);
  if (fColor == clNone) return;
  aValue->Canvas()->Brush()->SetStyle(bsSolid);
  aValue->Canvas()->Brush()->SetColor(fColor);
  aValue->Canvas()->FillRect({0, 0, aValue->Width(), aValue->Height()});
}

// The top-left pixel is taken as the background, is skipped in both passes and keeps its colour.
void VLKBmpCreateGrayscale(TBitmap* Dest, TBitmap* Src) {
  if (!Dest || !Src || Src->Empty()) return;
  Integer W = Src->Width(), H = Src->Height();
  Dest->SetSize(W, H);
  BitBlt(Dest->Canvas(), 0, 0, W, H, Src->Canvas(), 0, 0, SRCCOPY);
  TCanvas* C = Dest->Canvas();
  TColor Ref = C->Pixels(0, 0);
  auto Sum = [](TColor Col) { return GetRValue(Col) + GetGValue(Col) + GetBValue(Col); };
  Int64 Brightness = 0, Count = 0;
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X)
      if (TColor P = C->Pixels(X, Y); P != Ref) {
        Brightness += Sum(P);
        ++Count;
      }
  // Shift is the mean channel sum of the non-background pixels minus 200, rounded. A mean of 300
  // gives Shift 100, so the cut points become 650, 350 and 150, and a pixel summing to 400 turns
  // Light. An image that is all background gives Shift 0.
  Integer Shift = Count > 0 ? -RoundEven(200.0 - static_cast<double>(Brightness) / Count) : 0;
  TColor Light = ColorToRGB(clBtnHighlight), Shadow = ColorToRGB(clBtnShadow);
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X) {
      TColor P = C->Pixels(X, Y);
      if (P == Ref) continue;
      Integer v = Sum(P);
      // Channel sums run from 0 to 765, and four bands map them to white, highlight, shadow or
      // black.
      C->SetPixels(X, Y, v > Shift + 550   ? clWhite
                         : v > Shift + 250 ? Light
                         : v > Shift + 50  ? Shadow
                                           : clBlack);
    }
}

// The source is reduced to a monochrome stamp, and the target is sized to the source only when it
// is empty.
void VLKBmpDrawDisabledState(TBitmap* DestBmp, TBitmap* SrcBmp, Integer x, Integer y) {
  if (!DestBmp || !SrcBmp || SrcBmp->Empty()) return;
  Integer W = SrcBmp->Width(), H = SrcBmp->Height();
  TBitmap Mono;
  Mono.SetSize(W, H);
  BitBlt(Mono.Canvas(), 0, 0, W, H, SrcBmp->Canvas(), 0, 0, SRCCOPY);
  Mono.Canvas()->Brush()->SetColor(clBlack);
  BitmapToMonochrome(&Mono);
  if (DestBmp->Empty()) DestBmp->SetSize(W, H);
  TCanvas* C = DestBmp->Canvas();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(BitmapTransparentColor(SrcBmp));
  // The whole target is filled with the source's transparent colour before stamping.
  C->FillRect({0, 0, DestBmp->Width(), DestBmp->Height()});
  TMonoColors Stamp{clBlack, clWhite};
  C->Brush()->SetColor(clBtnHighlight);
  // The highlight is stamped one pixel down and to the right, and the shadow stamp drawn after it
  // covers all of it but that offset edge. ROP_DSPDxax paints the brush colour where the stamp
  // marks.
  BitBlt(C, x + 1, y + 1, W, H, Mono.Canvas(), 0, 0, ROP_DSPDxax, &Stamp);
  C->Brush()->SetColor(clBtnShadow);
  BitBlt(C, x, y, W, H, Mono.Canvas(), 0, 0, ROP_DSPDxax, &Stamp);
}

// A null canvas or an empty destination draws nothing. Otherwise blending is left to BlendCopy.
void VLKAlphaCopyRect(TCanvas* DestDC, const TRect& Dest, TCanvas* SourceDC, const TRect& Source,
                      Byte AlphaLevel, bool UseAlphaLevel) {
  if (!DestDC || !SourceDC || IsEmpty(Dest)) return;
  BlendCopy(DestDC, Dest, SourceDC, Source, AlphaLevel, UseAlphaLevel);
}

// ---- Frames ----------------------------------------------------------------------------------

bool VLKDrawFrame3D(TCanvas* aCanvas, TRect& dRect, TVLKBevelStyle Style, TColor LightColor,
                    TColor ShadowColor, Integer Depth) {
  using S = TVLKBevelStyle;
  // These styles draw nothing and report false, and dRect keeps its value.
  if (!aCanvas || Depth == 0 || Style == S::bvNone || Style == S::bvShadow || Style == S::bvSpace)
    return false;
  TColor c1, c2;
  // c2 paints the top and left edges and c1 the bottom and right edges, so a lowered bevel is
  // shadowed top-left and lit bottom-right.
  if (Style == S::bvLowered || Style == S::bvFrameLowered) {
    c1 = LightColor;
    c2 = ShadowColor;
  } else if (Style == S::bvNormal) {
    c1 = c2 = clBlack;
  } else {
    c1 = ShadowColor;
    c2 = LightColor;
  }
  TRect& R = dRect;
  // A flat frame is a single ShadowColor outline. It returns false and does not shrink dRect.
  if (Style == S::bvFlat) {
    aCanvas->Brush()->SetColor(ShadowColor);
    aCanvas->FrameRect(R);
    return false;
  }
  // Each pass draws two outlines offset by one pixel. dRect shrinks by Depth+1 on every side:
  // 0,0,20,20 with Depth 2 becomes 3,3,17,17.
  if (Style == S::bvFrameLowered || Style == S::bvFrameRaised) {
    for (Integer i = 0; i < Depth; ++i) {
      aCanvas->Brush()->SetColor(c1);
      aCanvas->FrameRect({R.Left + i + 1, R.Top + i + 1, R.Right, R.Bottom});
      aCanvas->Brush()->SetColor(c2);
      aCanvas->FrameRect({R.Left, R.Top, R.Right - i - 1, R.Bottom - i - 1});
    }
    R = {R.Left + Depth + 1, R.Top + Depth + 1, R.Right - Depth - 1, R.Bottom - Depth - 1};
    return true;
  }
  // A single-pixel bevel is drawn with two polylines, top-left first and then bottom-right.
  if (Depth == 1) {
    aCanvas->Pen()->SetStyle(psSolid);
    aCanvas->Pen()->SetWidth(1);
    aCanvas->Pen()->SetColor(c2);
    aCanvas->Polyline({{R.Left, R.Bottom - 1}, {R.Left, R.Top}, {R.Right - 1, R.Top}});
    aCanvas->Pen()->SetColor(c1);
    aCanvas->Polyline({{R.Right - 1, R.Top}, {R.Right - 1, R.Bottom - 1}, {R.Left, R.Bottom - 1}});
    R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
    return true;
  }
  // For thicker bevels the bottom-right wedge (c1) and the top-left wedge (c2) are filled as
  // polygons with the pen cleared. dRect shrinks by Depth on each side.
  Integer D = Depth;
  TRect I{R.Left + D, R.Top + D, R.Right - D, R.Bottom - 1 - D};
  aCanvas->Pen()->SetStyle(psClear);
  aCanvas->Brush()->SetStyle(bsSolid);
  aCanvas->Brush()->SetColor(c1);
  aCanvas->Polygon({{R.Left, R.Bottom}, {I.Left, I.Bottom}, {I.Right, I.Bottom}, {I.Right, I.Top},
                    {R.Right, R.Top}, {R.Right, R.Bottom}});
  aCanvas->Brush()->SetColor(c2);
  aCanvas->Polygon({{R.Left, R.Bottom - 1}, {I.Left, I.Bottom}, {I.Left, I.Top},
                    {I.Right - 1, I.Top}, {R.Right - 1, R.Top}, {R.Left, R.Top}});
  aCanvas->Pen()->SetStyle(psSolid);
  R = {R.Left + D, R.Top + D, R.Right - D, R.Bottom - D};
  return true;
}

// The trailing Word parameter is not read. Shadow strips of width WidthOuter run down the right
// and along the bottom, starting WidthOuter in from the top and left corners.
bool VLKDrawFrameShadow(TCanvas* aCanvas, TRect& aRect, TColor LightColor, TColor ShadowColor,
                        TColor BorderColor, Byte WidthOuter, Byte WidthInner, bool Transparent,
                        Word) {
  if (!aCanvas) return false;
  TRect& R = aRect;
  Integer WO = WidthOuter;
  aCanvas->Brush()->SetStyle(bsSolid);
  aCanvas->Pen()->SetStyle(psClear);
  aCanvas->Brush()->SetColor(ShadowColor);
  aCanvas->FillRect({R.Right - WO, R.Top + WO, R.Right, R.Bottom});
  aCanvas->FillRect({R.Left + WO, R.Bottom - WO, R.Right, R.Bottom});
  // When not transparent, the two corner squares the shadow leaves bare are filled with
  // BorderColor.
  if (!Transparent) {
    aCanvas->Brush()->SetColor(BorderColor);
    aCanvas->FillRect({R.Right - WO, R.Top, R.Right, R.Top + WO});
    aCanvas->FillRect({R.Left, R.Bottom - WO, R.Left + WO, R.Bottom});
  }
  // Afterwards each inner frame shrinks the rectangle by one. Example: 0,0,50,30 with outer 3 and
  // inner 2 becomes 0,0,47,27 and then 2,2,45,25.
  R = {R.Left, R.Top, R.Right - WO, R.Bottom - WO};
  aCanvas->Brush()->SetColor(LightColor);
  for (Integer i = 0; i < WidthInner; ++i) {
    aCanvas->FrameRect(R);
    R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  }
  aCanvas->Pen()->SetStyle(psSolid);
  aCanvas->Pen()->SetWidth(1);
  return true;
}

// Every edge call passes BF_ADJUST, so R shrinks edge by edge and comes back as the content
// rectangle. The caller's flags are applied only to lsSingle. It returns true for every style,
// lsNone included.
bool VLKDrawStdFrame(TCanvas* aCanvas, TRect& aRect, TVLKBorderStyle Style, UINT flags) {
  if (!aCanvas) return false;
  TRect& R = aRect;
  auto E = [&](UINT Edge, UINT F) { DrawEdge(aCanvas, R, Edge, F | BF_ADJUST); };
  switch (Style) {
    case lsNone: break;
    case lsSingle:
      E(BDR_SUNKENOUTER, flags | BF_TOPLEFT | BF_SOFT);
      E(BDR_RAISEDOUTER, flags | BF_BOTTOMRIGHT);
      break;
    case lsLowered: E(EDGE_SUNKEN, BF_RECT | BF_SOFT); break;
    case lsRaised: E(EDGE_RAISED, BF_RECT | BF_SOFT); break;
    case lsRaisedspb:
    case lsRaisedExt:
      E(BDR_RAISEDOUTER, BF_RECT | BF_SOFT);
      E(BDR_RAISEDINNER, BF_BOTTOMRIGHT);
      // After the raised edges, the extra inset at left and top removes one more pixel on those
      // sides.
      R.Left += 1;
      R.Top += 1;
      break;
    case lsLoweredspb:
    case lsLoweredExt:
      E(BDR_SUNKENOUTER, BF_RECT);
      E(BDR_SUNKENINNER, BF_TOPLEFT);
      R.Right -= 1;
      R.Bottom -= 1;
      break;
    case lsFrameInset: E(EDGE_ETCHED, BF_RECT); break;
    case lsFrameOffset:
      E(BDR_RAISEDINNER, BF_RECT);
      E(BDR_SUNKENOUTER, BF_RECT);
      break;
    case lsWindowBorder:
      E(BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
      R.Left += 1;
      R.Top += 1;
      E(BDR_RAISEDINNER, BF_RECT);
      break;
    case lsSingleRaised: E(BDR_RAISEDINNER, BF_RECT); break;
    case lsSingleLowered: E(BDR_SUNKENOUTER, BF_RECT); break;
    case lsDoubleRaised:
      E(BDR_RAISEDINNER, BF_RECT);
      E(BDR_RAISEDINNER, BF_RECT);
      break;
    case lsDoubleLowered:
      E(BDR_SUNKENOUTER, BF_RECT);
      E(BDR_SUNKENOUTER, BF_RECT);
      break;
  }
  return true;
}

// The frame thickness each style takes up on a side: 0 for none, 1 for the single styles and 2 for
// every other style.
Integer VLKDrawStdFrameExt(TVLKBorderStyle Style) {
  switch (Style) {
    case lsNone: return 0;
    case lsSingle:
    case lsSingleRaised:
    case lsSingleLowered: return 1;
    default: return 2;
  }
}

// ---- Gradients -------------------------------------------------------------------------------

TColor VLKGradientGetColor(TColor Color, TColor EndColor, Integer CurrentStep, Integer ColorCount) {
  // Each channel is interpolated linearly and truncated: red from 0 to 255 at step 1 of 4 gives
  // 63.75, which becomes 63. A count of 0 returns the start colour.
  if (ColorCount == 0) return Color;
  auto Ch = [&](Integer S, Integer E) {
    return static_cast<Byte>(std::trunc(static_cast<double>(CurrentStep) * (E - S) / ColorCount + S));
  };
  return RGB(Ch(GetRValue(Color), GetRValue(EndColor)), Ch(GetGValue(Color), GetGValue(EndColor)),
             Ch(GetBValue(Color), GetBValue(EndColor)));
}

void VLKGradientCreateColorList(TColor Color, TColor EndColor, Word ColorCount,
                                TVLKColorList* ColorList, bool Clear) {
  // When Clear is true, the list gets ColorCount colours from start to end inclusive. When Clear
  // is false, the start colour is skipped and ColorCount-1 colours are appended, so segments can
  // be chained onto a list that already ends in that colour.
  if (!ColorList || ColorCount == 0) return;
  if (Clear) ColorList->clear();
  Integer S = ColorToRGB(Color), E = ColorToRGB(EndColor);
  Integer n = ColorCount - 1;
  if (n == 0) {
    if (Clear) ColorList->push_back(S);
    return;
  }
  // MulDiv rounds the result: 0 to 255 over 3 colours gives 0, 128 and 255.
  auto Ch = [n](Integer i, Integer s, Integer e) { return static_cast<Byte>(s + MulDiv(i, e - s, n)); };
  for (Integer i = Clear ? 0 : 1; i <= n; ++i)
    ColorList->push_back(RGB(Ch(i, GetRValue(S), GetRValue(E)), Ch(i, GetGValue(S), GetGValue(E)),
                             Ch(i, GetBValue(S), GetBValue(E))));
}

// The gradient painter ignores its palette argument, so a 0 here is never used.
HPALETTE VLKGradientCreatePalette(const TVLKColorList*) {
  // True colour everywhere: there is no palette to make.
  return 0;
}

void VLKGradientPaintExt(TCanvas* aCanvas, const TRect& aRect, TVLKGradientStyle gStyle,
                         const TVLKColorList* ColorList, HPALETTE, Word flags, Cardinal pos) {
  // A null canvas, an empty list or an empty rectangle draws nothing.
  if (!aCanvas || !ColorList || ColorList->empty() || IsEmpty(aRect)) return;
  Integer co = static_cast<Integer>(ColorList->size());
  Integer w = aRect.Right - aRect.Left, h = aRect.Bottom - aRect.Top;
  // S is the seed each style grows its shapes from, in local coordinates. It is moved to aRect
  // only when drawing straight onto the target.
  TRect S;
  switch (gStyle) {
    case gstHorizontal:
    case gstVertical: S = {0, 0, w, h}; break;
    case gstSquare:
    case gstElliptic: S = {w / 2, h / 2, w / 2, h / 2}; break;
    case gstTopLeft:
    case gstTopLeftDiagonal: S = {0, 0, 1, 1}; break;
    case gstTopRight: S = {w, 1, w + 1, 0}; break;
    case gstBottomLeft: S = {1, h, 0, h + 1}; break;
    case gstBottomRight: S = {w, h, w + 1, h + 1}; break;
    case gstTopRightDiagonal: S = {w, 0, w + 1, 0}; break;
  }
  std::unique_ptr<TBitmap> Off;
  std::unique_ptr<TClipScope> Clip;
  TCanvas* C = aCanvas;
  // Off-screen drawing paints at the origin and copies the result to aRect at the end. In that
  // path DSF_CLIPRECT and pos are not used.
  if (flags & DSF_USEOFFSCREENBITMAP) {
    Off = std::make_unique<TBitmap>();
    Off->SetSize(w, h);
    C = Off->Canvas();
  } else {
    OffsetRect(S, aRect.Left, aRect.Top);
    if (flags & DSF_CLIPRECT) Clip = std::make_unique<TClipScope>(aCanvas, aRect, pos);
  }
  C->Brush()->SetStyle(bsSolid);
  // With the pen cleared, Rectangle, Ellipse and Polygon fill without an outline. The solid pen is
  // restored at the end.
  C->Pen()->SetStyle(psClear);
  auto Use = [&](Integer i) { C->Brush()->SetColor((*ColorList)[static_cast<std::size_t>(i)]); };
  if (gStyle == gstHorizontal) {
    // Horizontal bands run left to right: w 100 with 3 colours gives bands at 0-33, 33-67 and
    // 67-100.
    for (Integer i = 0; i < co; ++i) {
      Use(i);
      C->FillRect({S.Left + MulDiv(i, w, co), S.Top, S.Left + MulDiv(i + 1, w, co), S.Bottom});
    }
  } else {
    // The other styles draw from the last colour down to the first, each shape smaller than the
    // one before. Later shapes cover the earlier ones, so colour 0 ends up at the seed.
    for (Integer i = co - 1; i >= 0; --i) {
      Use(i);
      Integer k = i + 1, dx = MulDiv(k, w, co), dy = MulDiv(k, h, co);
      switch (gStyle) {
        case gstVertical:
          C->FillRect({S.Left, S.Top + MulDiv(i, h, co), S.Right, S.Top + MulDiv(i + 1, h, co)});
          break;
        case gstSquare:
          C->Rectangle(S.Left - dx / 2, S.Top - dy / 2, S.Left + dx / 2 + 2, S.Top + dy / 2 + 2);
          break;
        case gstElliptic: {
          // The ellipse radii are the band sizes divided by 1.4 and rounded.
          Integer ex = RoundEven(MulDiv(k, w + 1, co) / 1.4), ey = RoundEven(MulDiv(k, h + 1, co) / 1.4);
          C->Ellipse(S.Left - ex, S.Top - ey, S.Left + ex, S.Top + ey);
          break;
        }
        case gstTopLeft: C->Rectangle(S.Left, S.Top, S.Right + dx, S.Bottom + dy); break;
        case gstTopRight: C->Rectangle(S.Left - dx, S.Top + dy, S.Right, S.Bottom); break;
        case gstBottomLeft: C->Rectangle(S.Left + dx, S.Top - dy, S.Right, S.Bottom); break;
        case gstBottomRight: C->Rectangle(S.Left - dx, S.Top - dy, S.Right, S.Bottom); break;
        case gstTopLeftDiagonal:
          dx *= 2;
          dy *= 2;
          C->Polygon({{S.Left, S.Top}, {S.Left + dx, S.Top}, {S.Left, S.Bottom + dy},
                      {S.Left - dx, S.Bottom + dy}});
          break;
        case gstTopRightDiagonal:
          dx *= 2;
          dy *= 2;
          C->Polygon({{S.Right, S.Top}, {S.Right - dx, S.Top}, {S.Right, S.Bottom + dy},
                      {S.Right + dx, S.Bottom + dy}});
          break;
        default: break;
      }
    }
  }
  C->Pen()->SetStyle(psSolid);
  if (Off) aCanvas->Draw(aRect.Left, aRect.Top, Off.get());
}
