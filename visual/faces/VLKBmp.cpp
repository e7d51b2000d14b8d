#include "VLKBmp.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "VLKFacesConsts.h"
#include "VLKImageLists.h"

namespace {

bool IsTrueColour(const TBitmap* B) {
  return B && (B->PixelFormat() == pf24bit || B->PixelFormat() == pf32bit);
}

// The bitmap's pixels as blue, green, red, fourth byte (the platform keeps every bitmap at 32 bits
// in memory; a premultiplied or other layout is brought to that form first).
QImage& Pixels(TBitmap* B) {
  QImage& I = *B->Image();
  if (!I.isNull() && I.format() != QImage::Format_RGB32 && I.format() != QImage::Format_ARGB32)
    I = I.convertToFormat(I.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  return I;
}

// The colour bytes of one pixel (blue, green, red).
struct TColourBytes {
  Byte B[3];
};

// One rectangle of a source read whole, so that the writing can go to the same bitmap.
class TSnapshot {
public:
  TSnapshot(TBitmap* Bmp, const TRect& R) : FRect(R) {
    const Integer W = std::max(0, R.Width()), H = std::max(0, R.Height());
    FPixels.resize(static_cast<std::size_t>(W) * H);
    FValid.assign(FPixels.size(), false);
    if (!Bmp || Bmp->Empty()) return;
    QImage& I = Pixels(Bmp);
    for (Integer y = 0; y < H; ++y) {
      const Integer sy = R.Top + y;
      if (sy < 0 || sy >= I.height()) continue;
      const uchar* Line = I.constScanLine(sy);
      for (Integer x = 0; x < W; ++x) {
        const Integer sx = R.Left + x;
        if (sx < 0 || sx >= I.width()) continue;
        const std::size_t k = static_cast<std::size_t>(y) * W + x;
        std::copy_n(Line + 4 * sx, 3, FPixels[k].B);
        FValid[k] = true;
      }
    }
  }
  // The pixel at (x, y) of the rectangle; false outside the bitmap.
  bool At(Integer x, Integer y, TColourBytes& P) const {
    const std::size_t k = static_cast<std::size_t>(y) * FRect.Width() + x;
    if (!FValid[k]) return false;
    P = FPixels[k];
    return true;
  }

private:
  TRect FRect;
  std::vector<TColourBytes> FPixels;
  std::vector<bool> FValid;
};

// Writes a pixel's colour bytes when (x, y) lies inside the image; the fourth byte stays.
void Put(QImage& I, Integer x, Integer y, const Byte* C) {
  if (x < 0 || y < 0 || x >= I.width() || y >= I.height()) return;
  std::copy_n(C, 3, I.scanLine(y) + 4 * x);
}

// The common frame of the one-source operations: a source of another format is copied whole;
// otherwise the target takes the source's format, and every pixel (i, j) of the rectangle is
// mapped by Map to its source position and by Op to its colour bytes.
template <class MapFn, class OpFn>
void Run(TBitmap* bmp, const TRect& bmpRect, TBitmap* target, const TPoint& targetPt, MapFn Map,
         OpFn Op) {
  if (!bmp || !target) return;
  if (!IsTrueColour(bmp)) {
    VLKBmpAssign(target, bmp);
    return;
  }
  if (target->PixelFormat() != bmp->PixelFormat()) target->SetPixelFormat(bmp->PixelFormat());
  const Integer W = bmpRect.Width(), H = bmpRect.Height();
  if (W <= 0 || H <= 0 || bmp->Empty() || target->Empty()) return;
  TSnapshot S(bmp, bmpRect);
  QImage& T = Pixels(target);
  for (Integer i = 0; i < H; ++i)
    for (Integer j = 0; j < W; ++j) {
      Integer si = i, sj = j;
      Map(si, sj, W, H);
      TColourBytes P;
      if (!S.At(sj, si, P)) continue;
      Byte Out[3];
      Op(P.B, Out);
      Put(T, targetPt.X + j, targetPt.Y + i, Out);
    }
  target->Canvas()->SurfaceChanged({});
}

void NoMap(Integer&, Integer&, Integer, Integer) {}

Byte Clamp(Integer V) { return static_cast<Byte>(std::clamp(V, 0, 255)); }

// Round to nearest, ties to even.
Integer RoundEven(long double X) { return static_cast<Integer>(std::nearbyintl(X)); }

}  // namespace

void VLKBmpAssign(TBitmap* Dest, const TBitmap* Source) { VLKCopyBitmap(Dest, Source); }

void VLKBmpGrayScale(TBitmap* bmp, const TRect& bmpRect, TBitmap* target, const TPoint& targetPt) {
  Byte T30[256], T59[256], T11[256];
  // i x 0.30, 0.59, 0.11 rounded to nearest, ties to even, taken exactly in hundredths: in a
  // floating type the weights are not exact, and ties such as 95 x 0.3 = 28.5 would round off.
  auto Weighted = [](Integer i, Integer Hundredths) {
    const Integer N = i * Hundredths, Q = N / 100, R = N % 100;
    return static_cast<Byte>(R > 50 || (R == 50 && Q % 2 == 1) ? Q + 1 : Q);
  };
  for (Integer i = 0; i < 256; ++i) {
    T30[i] = Weighted(i, 30);
    T59[i] = Weighted(i, 59);
    T11[i] = Weighted(i, 11);
  }
  Run(bmp, bmpRect, target, targetPt, NoMap, [&](const Byte* In, Byte* Out) {
    const Byte G = static_cast<Byte>(T30[In[2]] + T59[In[1]] + T11[In[0]]);
    Out[0] = Out[1] = Out[2] = G;
  });
}

void VLKBmpFlipVertical(TBitmap* bmp, const TRect& bmpRect, TBitmap* target,
                        const TPoint& targetPt) {
  Run(
      bmp, bmpRect, target, targetPt,
      [](Integer& i, Integer&, Integer, Integer H) { i = H - 1 - i; },
      [](const Byte* In, Byte* Out) { std::copy_n(In, 3, Out); });
}

void VLKBmpFlipHorizontal(TBitmap* bmp, const TRect& bmpRect, TBitmap* target,
                          const TPoint& targetPt) {
  Run(
      bmp, bmpRect, target, targetPt,
      [](Integer&, Integer& j, Integer W, Integer) { j = W - 1 - j; },
      [](const Byte* In, Byte* Out) { std::copy_n(In, 3, Out); });
}

void VLKBmpInvert(TBitmap* bmp, const TRect& bmpRect, TBitmap* target, const TPoint& targetPt) {
  Run(bmp, bmpRect, target, targetPt, NoMap, [](const Byte* In, Byte* Out) {
    for (int k = 0; k < 3; ++k) Out[k] = static_cast<Byte>(255 - In[k]);
  });
}

void VLKBMPBrightness(TBitmap* bmp, const TRect& bmpRect, TBitmap* target,
                      TVLKBrightness brightness, const TPoint& targetPt) {
  const Integer D = std::clamp<Integer>(brightness, -255, 255);
  Run(bmp, bmpRect, target, targetPt, NoMap, [D](const Byte* In, Byte* Out) {
    for (int k = 0; k < 3; ++k) Out[k] = Clamp(In[k] + D);
  });
}

void VLKBmpAlphaBlend(TBitmap* bmp1, TBitmap* bmp2, const TRect& bmpRect, const TPoint& bmp2Pt,
                      TBitmap* target, float Strength, const TPoint& targetPt) {
  const std::pair<TBitmap*, const Char*> Checked[] = {
      {bmp1, SVLKBmpSource1}, {bmp2, SVLKBmpSource2}, {target, SVLKBmpTarget}};
  for (const auto& [B, Name] : Checked)
    if (!IsTrueColour(B)) throw EVLKWrongPixelFormat(Format(SVLKWrongPixelFormat, {String(Name)}));
  // Both sources are stepped alike, so they must be stored alike.
  if (bmp2->PixelFormat() != bmp1->PixelFormat())
    throw EVLKWrongPixelFormat(Format(SVLKPixelFormatMismatch, {String(SVLKBmpSource2)}));
  // Any strength is used as it is (an unordered one counts as 1). Outside 0..1 the sum can leave
  // the byte's range: it saturates at 0 or 255 rather than wrapping into an unrelated colour.
  // A step beyond 255 saturates any byte already, which also keeps huge strengths finite.
  const long double S = std::isnan(Strength) ? 1.0L : static_cast<long double>(Strength);
  if (target->PixelFormat() != bmp1->PixelFormat()) target->SetPixelFormat(bmp1->PixelFormat());
  const Integer W = bmpRect.Width(), H = bmpRect.Height();
  if (W <= 0 || H <= 0 || bmp1->Empty() || bmp2->Empty() || target->Empty()) return;
  Integer Table[511];
  for (Integer d = -255; d <= 255; ++d)
    Table[d + 255] = d == 0 ? 0 : RoundEven(std::clamp<long double>(d * S, -256, 256));
  TSnapshot A(bmp1, bmpRect);
  TSnapshot B(bmp2, {bmp2Pt.X, bmp2Pt.Y, bmp2Pt.X + W, bmp2Pt.Y + H});
  QImage& T = Pixels(target);
  for (Integer i = 0; i < H; ++i)
    for (Integer j = 0; j < W; ++j) {
      TColourBytes a, b;
      if (!A.At(j, i, a) || !B.At(j, i, b)) continue;
      Byte Out[3];
      for (int k = 0; k < 3; ++k)
        Out[k] = static_cast<Byte>(std::clamp<Integer>(b.B[k] + Table[a.B[k] - b.B[k] + 255], 0, 255));
      Put(T, targetPt.X + j, targetPt.Y + i, Out);
    }
  target->Canvas()->SurfaceChanged({});
}
