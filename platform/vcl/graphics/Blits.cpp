/*
 * Performs block transfers between canvases. BitBlt, StretchBlt, BrushCopy, AlphaBlend and
 * BlendCopy all go through Transfer. Transfer maps both rectangles through their canvases, clips
 * to the destination, picks source pixels by nearest neighbour, and passes each destination pixel
 * and its source colour to a per-routine lambda. The lambdas decide the result: RasterOp3 bit
 * logic, colour replacement, or one of two blending formulas. Transfer reports the touched
 * bounding box to the destination through SurfaceChanged once per call.
 */
#include "Blits.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "QtBridge.h"

namespace {

// Drops the alpha byte, because raster operations and colour comparisons work on 0x00RRGGBB.
Cardinal Rgb24(QRgb C) { return static_cast<Cardinal>(C) & 0xFFFFFF; }

// Where a canvas draws, clipped to its image; false when nothing can be drawn.
bool Target(const TCanvas* Canvas, TCanvasSurface& S) {
  if (!Canvas) return false;
  S = Canvas->CurrentSurface();
  if (!S.Image || S.Image->isNull()) return false;
  TRect Whole{0, 0, S.Image->width(), S.Image->height()};
  return IntersectRect(S.Clip, S.Clip, Whole);
}

// Runs Fn(destination pixel, source colour) over the visible destination pixels.
template <class F>
void Transfer(TCanvas* Dest, TRect LogicalDest, const TCanvas* Src, const TRect& LogicalSrc,
              F Fn) {
  if (!Dest || !Src) return;
  // Both rectangles mapped by their canvases; the pixels are copied upright (never mirrored).
  TRect DestRect = Dest->MapRect(LogicalDest), SrcRect = Src->MapRect(LogicalSrc);
  if (DestRect.Right <= DestRect.Left || DestRect.Bottom <= DestRect.Top) return;
  if (SrcRect.Right <= SrcRect.Left || SrcRect.Bottom <= SrcRect.Top) return;
  TCanvasSurface D, S;
  if (!Target(Dest, D) || !Target(Src, S)) return;
  // The source column of each destination column and the source row of each destination row
  // (nearest neighbour), computed once.
  Integer DW = DestRect.Right - DestRect.Left, DH = DestRect.Bottom - DestRect.Top;
  Integer SW = SrcRect.Right - SrcRect.Left, SH = SrcRect.Bottom - SrcRect.Top;
  // Example: stretching 2 source columns to 4 gives offsets 0, 0, 1, 1; shrinking 4 columns to 2
  // gives 0, 2.
  std::vector<Integer> Cols(static_cast<std::size_t>(DW));
  for (Integer X = 0; X < DW; ++X)
    Cols[static_cast<std::size_t>(X)] =
        SrcRect.Left + static_cast<Integer>(static_cast<Int64>(X) * SW / DW) + S.Origin.X;
  Integer MinX = INT32_MAX, MinY = INT32_MAX, MaxX = INT32_MIN, MaxY = INT32_MIN;
  // The source image may be the destination's: read the whole source block first.
  QImage SrcCopy = S.Image == D.Image ? S.Image->copy() : QImage();
  // Without the copy, a blit onto an overlapping area of the same image would read pixels this
  // call had already overwritten.
  const QImage& SImg = S.Image == D.Image ? SrcCopy : *S.Image;
  for (Integer Y = DestRect.Top; Y < DestRect.Bottom; ++Y) {
    Integer IY = Y + D.Origin.Y;
    // Whole rows outside the destination clip are skipped before any per-pixel work; D.Visible
    // then decides each pixel.
    if (IY < D.Clip.Top || IY >= D.Clip.Bottom) continue;
    Integer SY = SrcRect.Top + static_cast<Integer>(static_cast<Int64>(Y - DestRect.Top) * SH / DH) +
                 S.Origin.Y;
    // Source pixels outside the source image are skipped, leaving the destination pixel as it was.
    if (SY < 0 || SY >= SImg.height()) continue;
    QRgb* Line = reinterpret_cast<QRgb*>(D.Image->scanLine(IY));
    const QRgb* SLine = reinterpret_cast<const QRgb*>(SImg.constScanLine(SY));
    for (Integer X = DestRect.Left; X < DestRect.Right; ++X) {
      Integer IX = X + D.Origin.X;
      if (!D.Visible(IX, IY)) continue;
      Integer SX = Cols[static_cast<std::size_t>(X - DestRect.Left)];
      if (SX < 0 || SX >= SImg.width()) continue;
      Line[IX] = Fn(Line[IX], SLine[SX]);
      MinX = std::min(MinX, IX);
      MaxX = std::max(MaxX, IX);
      MinY = std::min(MinY, IY);
      MaxY = std::max(MaxY, IY);
    }
  }
  // Only the touched bounding box is reported, and nothing is reported when no pixel was written.
  if (MinX <= MaxX) Dest->SurfaceChanged({MinX, MinY, MaxX + 1, MaxY + 1});
}

}  // namespace

Cardinal RasterOp3(Cardinal Rop, Cardinal P, Cardinal S, Cardinal D) {
  switch (Rop) {
    case SRCCOPY: return S & 0xFFFFFF;
    case SRCAND: return S & D & 0xFFFFFF;
    case SRCPAINT: return (S | D) & 0xFFFFFF;
    default: break;
  }
  // The operation's index byte is its truth table over (pattern, source, destination) bits.
  Cardinal Table = (Rop >> 16) & 0xFF, R = 0;
  for (Cardinal I = 0; I < 8; ++I) {
    if (!(Table >> I & 1)) continue;
    Cardinal Bits = ((I & 4) ? P : ~P) & ((I & 2) ? S : ~S) & ((I & 1) ? D : ~D);
    R |= Bits;
  }
  return R & 0xFFFFFF;
}

void StretchBlt(TCanvas* Dest, const TRect& DestRect, const TCanvas* Src, const TRect& SrcRect,
                Cardinal Rop, const TMonoColors* Mono) {
  // The destination's brush colour serves as the pattern for every pixel.
  Cardinal Pattern = Rgb24(ToQRgb(Dest->Brush()->Color()));
  Cardinal Text = Mono ? Rgb24(ToQRgb(Mono->Text)) : 0, Back = Mono ? Rgb24(ToQRgb(Mono->Back)) : 0;
  Transfer(Dest, DestRect, Src, SrcRect, [&](QRgb D, QRgb S) {
    Cardinal Source = Rgb24(S);
    // Only pure white counts as background; every other colour takes the text colour.
    if (Mono) Source = Source == 0xFFFFFF ? Back : Text;
    return static_cast<QRgb>(0xFF000000u | RasterOp3(Rop, Pattern, Source, Rgb24(D)));
  });
}

void BitBlt(TCanvas* Dest, Integer X, Integer Y, Integer W, Integer H, const TCanvas* Src,
            Integer SX, Integer SY, Cardinal Rop, const TMonoColors* Mono) {
  // Both rectangles have the same size, so Transfer copies one to one without stretching.
  StretchBlt(Dest, {X, Y, X + W, Y + H}, Src, {SX, SY, SX + W, SY + H}, Rop, Mono);
}

void BrushCopy(TCanvas* Dest, const TRect& DestRect, const TBitmap* Bitmap, const TRect& Source,
               TColor TransColor) {
  if (!Bitmap || Bitmap->Empty()) return;
  QRgb Brush = 0xFF000000u | Rgb24(ToQRgb(Dest->Brush()->Color()));
  Cardinal Trans = Rgb24(ToQRgb(TransColor));
  // Pixels equal to TransColor in their 24 bits take the brush colour. All results are opaque.
  Transfer(Dest, DestRect, Bitmap->Canvas(), Source, [&](QRgb, QRgb S) {
    return Rgb24(S) == Trans ? Brush : (0xFF000000u | Rgb24(S));
  });
}

bool AlphaBlend(TCanvas* Dest, const TRect& DestRect, const TCanvas* Src, const TRect& SrcRect,
                Byte ConstantAlpha) {
  TCanvasSurface D, S;
  if (!Target(Dest, D) || !Target(Src, S)) return false;
  // An image without an alpha channel counts as fully opaque.
  bool SourceAlpha = S.Image->hasAlphaChannel();
  Transfer(Dest, DestRect, Src, SrcRect, [&](QRgb Dst, QRgb Sr) {
    // Example: source alpha 128 and ConstantAlpha 255 give A = 128. A source channel of 200 over
    // 100 then gives 200 * 128 / 255 = 100 plus 100 * 127 / 255 = 49, so 149.
    Cardinal A = (SourceAlpha ? qAlpha(Sr) : 255u) * ConstantAlpha / 255u;
    // Source-over with a premultiplied source, as the platform blends.
    auto Ch = [A](Cardinal Sc, Cardinal Dc) {
      Cardinal SP = Sc * A / 255u;
      return std::min<Cardinal>(255u, SP + Dc * (255u - A) / 255u);
    };
    return qRgb(static_cast<int>(Ch(qRed(Sr), qRed(Dst))), static_cast<int>(Ch(qGreen(Sr), qGreen(Dst))),
                static_cast<int>(Ch(qBlue(Sr), qBlue(Dst))));
  });
  // Returns true once both canvases have an image, even if clipping left nothing drawn.
  return true;
}

void BlendCopy(TCanvas* Dest, const TRect& DestRect, const TCanvas* Src, const TRect& SrcRect,
               Byte Level, bool UseLevel) {
  TCanvasSurface S;
  // When Src has no image, Transfer returns without drawing anyway.
  bool SourceAlpha = Target(Src, S) && S.Image->hasAlphaChannel();
  Transfer(Dest, DestRect, Src, SrcRect, [&](QRgb D, QRgb Sr) {
    Cardinal A = UseLevel ? Level : SourceAlpha ? static_cast<Cardinal>(qAlpha(Sr)) : 255u;
    // With a = 255, a white source over black gives (255 * 255 + 0) >> 8 = 254.
    auto Ch = [A](Cardinal Sc, Cardinal Dc) { return static_cast<int>((Sc * A + (256u - A) * Dc) >> 8); };
    return qRgb(Ch(qRed(Sr), qRed(D)), Ch(qGreen(Sr), qGreen(D)), Ch(qBlue(Sr), qBlue(D)));
  });
}

void BitmapToMask(TBitmap* Bitmap, TColor White) {
  if (!Bitmap || Bitmap->Empty()) return;
  QImage* I = Bitmap->Image();
  // Only the 24-bit colour is compared, so alpha differences are ignored.
  Cardinal W = Rgb24(ToQRgb(White));
  for (int Y = 0; Y < I->height(); ++Y) {
    QRgb* Line = reinterpret_cast<QRgb*>(I->scanLine(Y));
    for (int X = 0; X < I->width(); ++X)
      Line[X] = Rgb24(Line[X]) == W ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  }
  // The format marks the bitmap as 1-bit for saving; its pixels stay 32-bit in memory.
  Bitmap->SetPixelFormat(pf1bit);
}

void BitmapToMonochrome(TBitmap* Bitmap) {
  if (!Bitmap) return;
  // The canvas brush colour at the moment of the call decides which pixels turn white.
  BitmapToMask(Bitmap, Bitmap->Canvas()->Brush()->Color());
}
