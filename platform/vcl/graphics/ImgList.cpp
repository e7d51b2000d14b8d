/*
 * Holds pictures of one size as arrays of 32-bit ARGB pixels and notifies registered change links
 * and OnChange after each change. Add and AddMasked slice a bitmap into pictures FWidth pixels
 * wide, and the mask bitmap or mask colour becomes alpha 0. Draw and GetBitmap put a picture on a
 * canvas pixel by pixel, and GetAlphaBitmap copies it with its alpha. While FUpdateCount is above
 * zero, Change only sets FChanged, and EndUpdate sends the one held notification. A link and the
 * list point at each other, and whichever is destroyed first clears the other's pointer.
 */
#include "ImgList.h"

#include <QImage>

#include <algorithm>

#include "Guards.h"

namespace {
// 0xAARRGGBB to TColor's 0x00BBGGRR with alpha dropped: 0xFF112233 gives 0x00332211.
TColor ToColor(Cardinal Argb) {
  return static_cast<TColor>(((Argb >> 16) & 0xFF) | (Argb & 0xFF00) | ((Argb & 0xFF) << 16));
}
// The reverse of ToColor with the given alpha; ColorToRGB first turns system colours into RGB.
Cardinal ToArgb(TColor C, Cardinal Alpha) {
  Integer Rgb = ColorToRGB(C);
  return (Alpha << 24) | ((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF);
}
}  // namespace

// Leaves the list so that it never calls a destroyed link.
TChangeLink::~TChangeLink() {
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (FOnChange) FOnChange(FSender);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::TCustomImageList(Integer AWidth, Integer AHeight) : TComponent(nullptr) {
  FWidth = std::max<Integer>(1, AWidth);
  FHeight = std::max<Integer>(1, AHeight);
}

// Links outlive the list; clearing their sender keeps their destructors from calling into it.
TCustomImageList::~TCustomImageList() {
  for (TChangeLink* L : FLinks) L->SetSender(nullptr);
}

// Sizes below 1 become 1. An actual change drops every picture, since the pixels are laid out at
// the old width.
void TCustomImageList::SetSize(Integer AWidth, Integer AHeight) {
  AWidth = std::max<Integer>(1, AWidth);
  AHeight = std::max<Integer>(1, AHeight);
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  FImages.clear();
  Change();
}

void TCustomImageList::SetBkColor(TColor Value) {
  if (Value == FBkColor) return;
  FBkColor = Value;
  Change();
}

// Null and already registered links are ignored, so each link is told once per change.
void TCustomImageList::RegisterChanges(TChangeLink* Link) {
  if (!Link || std::find(FLinks.begin(), FLinks.end(), Link) != FLinks.end()) return;
  FLinks.push_back(Link);
  Link->SetSender(this);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Link) {
  auto It = std::find(FLinks.begin(), FLinks.end(), Link);
  if (It == FLinks.end()) return;
  FLinks.erase(It);
  Link->SetSender(nullptr);
}

void TCustomImageList::EndUpdate() {
  // Without a pending BeginUpdate this does nothing; at zero a change is sent only if one was
  // held.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Change();
}

void TCustomImageList::Change() {
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  FChanged = false;
  // A copy: a link may leave while it is told.
  std::vector<TChangeLink*> Links = FLinks;
  // Each link is first looked up in the live list, so one removed by an earlier link's handler is
  // skipped.
  for (TChangeLink* L : Links)
    if (std::find(FLinks.begin(), FLinks.end(), L) != FLinks.end()) L->Change();
  if (FOnChange) FOnChange(this);
}

// Picture Piece reads source columns Piece * FWidth onward (FWidth 16, Piece 2: columns 32 to 47)
// and the first FHeight rows. Source alpha counts only at cd32Bit on an image with an alpha
// channel, else pixels are opaque. Both masks apply only when FMasked.
TCustomImageList::TItem TCustomImageList::Cut(const TBitmap* Image, const TBitmap* Mask,
                                              TColor MaskColor, bool UseColor,
                                              Integer Piece) const {
  TItem R;
  // Zero-filled: pixels beyond the source's edges stay transparent.
  R.Pixels.assign(static_cast<size_t>(FWidth) * FHeight, 0);
  const QImage* Img = Image->Image();
  const QImage* M = Mask && !Mask->Empty() ? Mask->Image() : nullptr;
  bool Alpha = FColorDepth == cd32Bit && Img->hasAlphaChannel();
  // Compared with Rgb built below in the same red-low order, so a pixel matches only on an exact
  // RGB match.
  Integer MaskRgb = UseColor ? ColorToRGB(MaskColor) : 0;
  for (Integer Y = 0; Y < FHeight && Y < Img->height(); ++Y)
    for (Integer X = 0; X < FWidth; ++X) {
      Integer SX = Piece * FWidth + X;
      if (SX >= Img->width()) continue;
      QRgb P = Img->pixel(SX, Y);
      Cardinal A = Alpha ? static_cast<Cardinal>(qAlpha(P)) : 255;
      Integer Rgb = qRed(P) | (qGreen(P) << 8) | (qBlue(P) << 16);
      if (UseColor && FMasked && Rgb == MaskRgb) A = 0;
      if (M && FMasked && SX < M->width() && Y < M->height() && (M->pixel(SX, Y) & 0xFFFFFF) != 0)
        A = 0;  // white in the mask: transparent
      R.Pixels[static_cast<size_t>(Y) * FWidth + X] =
          (A << 24) | (static_cast<Cardinal>(qRed(P)) << 16) |
          (static_cast<Cardinal>(qGreen(P)) << 8) | static_cast<Cardinal>(qBlue(P));
    }
  return R;
}

// Pieces is Width / FWidth, at least 1: a 40-pixel strip with FWidth 16 gives 2 pictures and its
// last 8 columns are dropped, while a strip narrower than FWidth gives one, padded transparent.
// Returns the first new index, or -1.
Integer TCustomImageList::Add(const TBitmap* Image, const TBitmap* Mask) {
  if (!Image || Image->Empty()) return -1;
  Integer First = OwnCount();
  Integer Pieces = std::max<Integer>(1, Image->Width() / FWidth);
  for (Integer P = 0; P < Pieces; ++P) FImages.push_back(Cut(Image, Mask, clNone, false, P));
  Change();
  return First;
}

Integer TCustomImageList::AddMasked(const TBitmap* Image, TColor MaskColor) {
  if (!Image || Image->Empty()) return -1;
  Integer First = OwnCount();
  Integer Pieces = std::max<Integer>(1, Image->Width() / FWidth);
  for (Integer P = 0; P < Pieces; ++P) FImages.push_back(Cut(Image, nullptr, MaskColor, true, P));
  Change();
  return First;
}

// Only the bitmap's first piece is used; an out-of-range index or an empty image changes nothing.
void TCustomImageList::Replace(Integer Index, const TBitmap* Image, const TBitmap* Mask) {
  if (Index < 0 || Index >= OwnCount() || !Image || Image->Empty()) return;
  FImages[Index] = Cut(Image, Mask, clNone, false, 0);
  Change();
}

void TCustomImageList::Delete(Integer Index) {
  if (Index < 0 || Index >= OwnCount()) return;
  FImages.erase(FImages.begin() + Index);
  Change();
}

void TCustomImageList::Clear() {
  if (FImages.empty()) return;
  FImages.clear();
  Change();
}

// Any nonzero alpha counts as shown.
bool TCustomImageList::PixelShown(Integer Index, Integer X, Integer Y) const {
  if (Index < 0 || Index >= OwnCount() || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
    return false;
  return (FImages[Index].Pixels[static_cast<size_t>(Y) * FWidth + X] >> 24) != 0;
}

// Transparent pixels keep what the resized bitmap already holds there, unless the background
// colour is filled in.
void TCustomImageList::GetBitmap(Integer Index, TBitmap* Image) const {
  if (!Image || Index < 0 || Index >= OwnCount()) return;
  Image->SetSize(FWidth, FHeight);
  Draw(Image->Canvas(), 0, 0, Index);
}

// An out-of-range index still gives a fully transparent bitmap of the list's size. Alpha-0 pixels
// become 0, and the others are stored as they are.
void TCustomImageList::GetAlphaBitmap(Integer Index, TBitmap* Image) const {
  if (!Image) return;
  QImage Img(FWidth, FHeight, QImage::Format_ARGB32);
  Img.fill(Qt::transparent);
  if (Index >= 0 && Index < OwnCount()) {
    const TItem& Item = FImages[Index];
    for (Integer Y = 0; Y < FHeight; ++Y) {
      auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(Y));
      for (Integer X = 0; X < FWidth; ++X) {
        const Cardinal P = Item.Pixels[static_cast<size_t>(Y) * FWidth + X];
        Line[X] = (P >> 24) == 0 ? 0u : P;
      }
    }
  }
  // Emptied first, so that no painter still holds the pixels the bitmap had.
  Image->SetSize(0, 0);
  // The format is set while the bitmap is empty, before sizing.
  Image->SetPixelFormat(pf32bit);
  Image->SetSize(FWidth, FHeight);
  *Image->Image() = Img;
  // The pixels were replaced directly, so the bitmap's owner is told the whole image changed.
  Image->Canvas()->SurfaceChanged({0, 0, FWidth, FHeight});
}

void TCustomImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index,
                            bool Enabled) const {
  if (!Canvas || Index < 0 || Index >= OwnCount()) return;
  DoDraw(Index, Canvas, X, Y, Enabled);
}

// The bracket keeps one painter open for the many SetPixels calls. The scope guard puts the
// caller's mapping back, even if an exception leaves early.
void TCustomImageList::DoDraw(Integer Index, TCanvas* C, Integer X, Integer Y, bool Enabled) const {
  const TItem& Img = FImages[Index];
  TPaintBracket Bracket(C);
  // Under a mapping the picture goes where its mapped rectangle begins, upright and unscaled:
  // its pixels are set in device pixels meanwhile.
  TCanvasMapping Mapping = C->Mapping();
  auto Unmapped = OnScopeExit([&] { C->SetMapping(Mapping); });
  if (C->Mapped()) {
    // Only the top-left corner is mapped; the picture keeps its size.
    TPoint At = C->MapRect(Bounds(X, Y, FWidth, FHeight)).TopLeft();
    X = At.X;
    Y = At.Y;
    C->SetMapping(TCanvasMapping{});
  }
  bool FillBk = FBkColor != clNone && FDrawingStyle != dsTransparent;
  for (Integer PY = 0; PY < FHeight; ++PY)
    for (Integer PX = 0; PX < FWidth; ++PX) {
      Cardinal P = Img.Pixels[static_cast<size_t>(PY) * FWidth + PX];
      Cardinal A = P >> 24;
      // Disabled: this pass puts the highlight one pixel down and right, and the final pass covers
      // the shape's own place with shadow, so the highlight shows only along the lower right
      // edges.
      if (!Enabled) {
        // Engraved: the picture's shape in the shadow colour over a highlight one pixel down.
        if (A < 128) continue;
        C->SetPixels(X + PX + 1, Y + PY + 1, clBtnHighlight);
        continue;
      }
      if (A == 0) {
        if (FillBk) C->SetPixels(X + PX, Y + PY, FBkColor);
        continue;
      }
      if (A == 255) {
        C->SetPixels(X + PX, Y + PY, ToColor(P));
        continue;
      }
      // Partial alpha over what is there (or over BkColor).
      TColor Under = FillBk ? ColorToRGB(FBkColor) : C->Pixels(X + PX, Y + PY);
      Cardinal U = ToArgb(Under, 255);
      // Rounded blend per channel: S 200 over D 100 at A 128 gives (25600 + 12700 + 127) / 255 =
      // 150.
      auto Mix = [&](Integer Shift) {
        Cardinal S = (P >> Shift) & 0xFF, D = (U >> Shift) & 0xFF;
        return ((S * A + D * (255 - A) + 127) / 255) << Shift;
      };
      C->SetPixels(X + PX, Y + PY, ToColor(0xFF000000u | Mix(16) | Mix(8) | Mix(0)));
    }
  if (Enabled) return;
  for (Integer PY = 0; PY < FHeight; ++PY)
    for (Integer PX = 0; PX < FWidth; ++PX)
      if ((Img.Pixels[static_cast<size_t>(PY) * FWidth + PX] >> 24) >= 128)
        C->SetPixels(X + PX, Y + PY, clBtnShadow);
}
