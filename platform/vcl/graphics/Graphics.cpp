#include "Graphics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "BitmapFormats.h"
#include "Files.h"
#include "Guards.h"
#include "QtBridge.h"
#include "Streams.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Tools

namespace {
UInt64 GLayoutGeneration = 1;
UInt64 GPaintersBegun = 0;

// The paint bracket's painter: one image at a time.
struct TSharedPainter {
  QImage* Image = nullptr;
  QPainter* Painter = nullptr;
  Integer Users = 0;
  UInt64 Ticket = 0;
  // The plain clip rectangle and origin the painter was last set to: a paint's many calls on
  // one surface skip setting them again (a clip costs more than filling a cell).
  bool Placed = false;
  TRect PlacedClip;
  TPoint PlacedOrigin;
};
TSharedPainter GShared;
UInt64 GNextTicket = 1;

void EndShared() {
  if (GShared.Painter) {
    GShared.Painter->end();
    delete GShared.Painter;
  }
  GShared = TSharedPainter{};
}
}  // namespace

UInt64 LayoutGeneration() { return GLayoutGeneration; }
void BumpLayoutGeneration() { ++GLayoutGeneration; }
UInt64 PaintersBegun() { return GPaintersBegun; }

UInt64 OpenSharedPainter(QImage* Image) {
  if (!Image || Image->isNull()) return 0;
  if (GShared.Image == Image) {
    ++GShared.Users;
    return GShared.Ticket;
  }
  if (GShared.Image) return 0;  // another image's bracket is open: this one draws on its own
  GShared.Image = Image;
  GShared.Painter = new QPainter(Image);
  GShared.Painter->setRenderHint(QPainter::Antialiasing, false);
  ++GPaintersBegun;
  GShared.Users = 1;
  GShared.Ticket = GNextTicket++;
  return GShared.Ticket;
}

void CloseSharedPainter(UInt64 Ticket) {
  if (Ticket == 0 || Ticket != GShared.Ticket) return;
  if (--GShared.Users <= 0) EndShared();
}

void ReleaseSharedPainter(const QImage* Image) {
  if (Image && GShared.Image == Image) EndShared();
}

QPainter& TSurfacePainter::Make(const TCanvasSurface& S) {
  QPainter* Painter = GShared.Image == S.Image ? GShared.Painter : nullptr;
  const bool Plain = S.Exclude.empty();
  if (Painter) {
    if (GShared.Placed && Plain && GShared.PlacedClip == S.Clip && GShared.PlacedOrigin == S.Origin)
      return *Painter;
    GShared.Placed = Plain;
    GShared.PlacedClip = S.Clip;
    GShared.PlacedOrigin = S.Origin;
  } else {
    FOwn = new QPainter(S.Image);
    FOwn->setRenderHint(QPainter::Antialiasing, false);
    ++GPaintersBegun;
    Painter = FOwn;
  }
  // The clip is in image coordinates: set before the origin's translation (a shared painter
  // still has the previous call's).
  Painter->resetTransform();
  if (Plain)
    Painter->setClipRect(ToQRect(S.Clip));
  else
    Painter->setClipRegion(ClipRegion(S));
  Painter->setTransform(QTransform::fromTranslate(S.Origin.X, S.Origin.Y));
  return *Painter;
}

TSurfacePainter::~TSurfacePainter() { delete FOwn; }

void TSurfacePainter::Unplace() {
  if (!FOwn) GShared.Placed = false;
}

MORVELT_PUBLISHED(
    TFont, Published<&TFont::Color, &TFont::SetColor>(u"Color", u"TColor").Default(clWindowText),
    Published<&TFont::Height, &TFont::SetHeight>(u"Height", u"Integer"),
    Published<&TFont::Name, &TFont::SetName>(u"Name", u"TFontName"),
    Published<&TFont::Orientation, &TFont::SetOrientation>(u"Orientation", u"Integer").Default(0),
    Published<&TFont::Pitch, &TFont::SetPitch>(u"Pitch", u"TFontPitch").Default(fpDefault),
    Published<&TFont::Size, &TFont::SetSize>(u"Size", u"Integer").Stored<&TFont::IsSizeStored>(),
    Published<&TFont::Style, &TFont::SetStyle>(u"Style", u"TFontStyles").Default(0))

TFont::TFont()
    : FName(DefaultFontName), FHeight(-MulDiv(DefaultFontSize, ScreenPixelsPerInch, 72)) {}
TFont::~TFont() = default;

// The font's Qt font: the shared one of its description, kept while the description matches
// it. A colour changed and back, as a grid does for each cell, makes no new one.
struct TFontCache {
  std::shared_ptr<const TSharedFont> Shared;
};

void TFont::Changed() { TGraphicsObject::Changed(); }

namespace {
// The Qt fonts made so far, newest last: a font set to a description seen before takes the same
// one. A few dozen descriptions at most are in use at a time; beyond that the oldest are
// forgotten (the fonts that hold one keep it).
std::mutex GFontsLock;
std::vector<std::shared_ptr<const TSharedFont>> GFonts;
std::shared_ptr<const TSharedFont> GLastFont;
constexpr std::size_t MaxFonts = 64;

bool Describes(const TSharedFont& C, const TFont* Font) {
  return C.Height == Font->Height() && C.Style == Font->Style() && C.Name == Font->Name() &&
         C.Smooth == Smooth(Font);
}

std::shared_ptr<const TSharedFont> SharedFont(const TFont* Font) {
  std::lock_guard<std::mutex> Lock(GFontsLock);
  if (GLastFont && Describes(*GLastFont, Font)) return GLastFont;
  for (std::size_t I = GFonts.size(); I-- > 0;)
    if (Describes(*GFonts[I], Font)) return GLastFont = GFonts[I];
  EnsureQtApplication();
  QFont F = ToQFont(Font);
  static QImage* Device = new QImage(1, 1, QImage::Format_RGB32);
  auto Made = std::make_shared<const TSharedFont>(
      TSharedFont{Font->Name(), Font->Height(), Font->Style(), Smooth(Font), F,
                  QFontMetrics(F, Device), {}});
  if (GFonts.size() >= MaxFonts) GFonts.erase(GFonts.begin());
  GFonts.push_back(Made);
  return GLastFont = Made;
}

const TSharedFont& FontOf(const TFont* Font, std::unique_ptr<TFontCache>& Cache) {
  if (!Cache) Cache = std::make_unique<TFontCache>();
  if (!Cache->Shared || !Describes(*Cache->Shared, Font)) Cache->Shared = SharedFont(Font);
  return *Cache->Shared;
}
}  // namespace

const QFont& CachedQFont(const TFont* Font) { return FontOf(Font, Font->FCache).Font; }
const QFontMetrics& CachedFontMetrics(const TFont* Font) {
  return FontOf(Font, Font->FCache).Metrics;
}

TSimpleGlyphs& SimpleGlyphs(const TFont* Font) {
  // Through the font's own cache, which holds its description's entry (no process-wide look-up).
  const TSharedFont& Shared = FontOf(Font, Font->FCache);
  if (!Shared.Simple) Shared.Simple = std::make_unique<TSimpleGlyphs>(Shared.Font, Shared.Metrics);
  return *Shared.Simple;
}

void TFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TFont*>(Source)) {
    if (*this == *F) return;
    FName = F->FName;
    FHeight = F->FHeight;
    FStyle = F->FStyle;
    FColor = F->FColor;
    FPitch = F->FPitch;
    FOrientation = F->FOrientation;
    FQuality = F->FQuality;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

bool TFont::operator==(const TFont& O) const {
  return FName == O.FName && FHeight == O.FHeight && FStyle == O.FStyle && FColor == O.FColor &&
         FPitch == O.FPitch && FOrientation == O.FOrientation && FQuality == O.FQuality;
}

void TFont::SetQuality(TFontQuality Value) {
  if (FQuality == Value) return;
  FQuality = Value;
  Changed();
}

void TFont::SetOrientation(Integer Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}

void TFont::SetName(const String& Value) {
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

Integer TFont::Size() const { return -MulDiv(FHeight, 72, ScreenPixelsPerInch); }

void TFont::SetSize(Integer Value) { SetHeight(-MulDiv(Value, ScreenPixelsPerInch, 72)); }

void TFont::SetHeight(Integer Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

HFONT TFont::Handle() const {
  LOGFONT L;
  L.lfHeight = FHeight;
  L.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  L.lfItalic = FStyle.Contains(fsItalic);
  L.lfUnderline = FStyle.Contains(fsUnderline);
  L.lfStrikeOut = FStyle.Contains(fsStrikeOut);
  L.lfFaceName = FName;
  return CreateFontIndirect(L);
}

void TFont::SetHandle(HFONT Value) {
  LOGFONT L;
  if (!GetFontDescription(Value, L)) return;
  TFontStyles St;
  if (L.lfWeight >= FW_BOLD) St += fsBold;
  if (L.lfItalic) St += fsItalic;
  if (L.lfUnderline) St += fsUnderline;
  if (L.lfStrikeOut) St += fsStrikeOut;
  if (L.lfHeight == FHeight && St == FStyle && L.lfFaceName == FName) return;
  FHeight = L.lfHeight;
  FStyle = St;
  if (!L.lfFaceName.empty()) FName = L.lfFaceName;
  Changed();
}

QRegion ClipRegion(const TCanvasSurface& S) {
  QRegion R(ToQRect(S.Clip));
  for (const TRect& E : S.Exclude) R -= ToQRect(E);
  return R;
}

QFont ToQFont(const TFont* Font) {
  QFont F(ToQString(ResolveFaceName(Font->Name())));
  F.setPixelSize(std::max(1, std::abs(Font->Height())));
  F.setBold(Font->Style().Contains(fsBold));
  F.setItalic(Font->Style().Contains(fsItalic));
  F.setUnderline(Font->Style().Contains(fsUnderline));
  F.setStrikeOut(Font->Style().Contains(fsStrikeOut));
  F.setKerning(false);
  F.setHintingPreference(QFont::PreferFullHinting);
  // The UI font is drawn crisp: no antialiasing, full hinting (as the classic look expects);
  // a font asked to be smoothed is antialiased.
  F.setStyleStrategy(Smooth(Font) ? QFont::PreferAntialias : QFont::NoAntialias);
  return F;
}

void TPen::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPen*>(Source)) {
    FColor = P->FColor;
    FWidth = P->FWidth;
    FStyle = P->FStyle;
    FMode = P->FMode;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}
void TPen::SetColor(TColor V) {
  if (V != FColor) {
    FColor = V;
    Changed();
  }
}
void TPen::SetWidth(Integer V) {
  V = std::max(1, V);
  if (V != FWidth) {
    FWidth = V;
    Changed();
  }
}
void TPen::SetStyle(TPenStyle V) {
  if (V != FStyle) {
    FStyle = V;
    Changed();
  }
}
void TPen::SetMode(TPenMode V) {
  if (V != FMode) {
    FMode = V;
    Changed();
  }
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* B = dynamic_cast<TBrush*>(Source)) {
    FColor = B->FColor;
    FStyle = B->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}
void TBrush::SetColor(TColor V) {
  if (V == FColor && FStyle != bsClear) return;
  FColor = V;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle V) {
  if (V != FStyle) {
    FStyle = V;
    Changed();
  }
}

// ---------------------------------------------------------------------------------------------
// Canvas

namespace {
// The surface clipped to its image; false when there is nothing to draw on.
bool Usable(TCanvasSurface& S) {
  if (!S.Image || S.Image->isNull()) return false;
  TRect ImageRect{0, 0, S.Image->width(), S.Image->height()};
  return IntersectRect(S.Clip, S.Clip, ImageRect);
}

// Pixel plotting with the pen's mix mode.
QRgb Mix(TPenMode Mode, QRgb Dest, QRgb Pen) {
  Cardinal D = Dest & 0xFFFFFF, S = Pen & 0xFFFFFF, R;
  switch (Mode) {
    case pmBlack: R = 0; break;
    case pmWhite: R = 0xFFFFFF; break;
    case pmNop: R = D; break;
    case pmNot: R = ~D; break;
    case pmNotCopy: R = ~S; break;
    case pmMergePenNot: R = S | ~D; break;
    case pmMaskPenNot: R = S & ~D; break;
    case pmMergeNotPen: R = ~S | D; break;
    case pmMaskNotPen: R = ~S & D; break;
    case pmMerge: R = S | D; break;
    case pmNotMerge: R = ~(S | D); break;
    case pmMask: R = S & D; break;
    case pmNotMask: R = ~(S & D); break;
    case pmXor: R = S ^ D; break;
    case pmNotXor: R = ~(S ^ D); break;
    default: R = S; break;
  }
  return 0xFF000000u | (R & 0xFFFFFF);
}

// On/off run lengths of the cosmetic pen styles.
std::vector<int> PenPattern(TPenStyle Style) {
  switch (Style) {
    case psDash: return {18, 6};
    case psDot: return {3, 3};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

struct TPlotter {
  TCanvasSurface S;
  QRgb Color;
  TPenMode Mode;
  std::vector<int> Pattern;
  int PatternPos = 0;
  TRect Touched{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

  bool PatternOn() {
    if (Pattern.empty()) return true;
    int Total = 0;
    for (int L : Pattern) Total += L;
    int Pos = PatternPos % Total, Acc = 0;
    ++PatternPos;
    for (std::size_t I = 0; I < Pattern.size(); ++I) {
      Acc += Pattern[I];
      if (Pos < Acc) return I % 2 == 0;
    }
    return true;
  }
  void Plot(int X, int Y) {
    if (!PatternOn()) return;
    int IX = X + S.Origin.X, IY = Y + S.Origin.Y;
    if (!S.Visible(IX, IY)) return;
    QRgb* Line = reinterpret_cast<QRgb*>(S.Image->scanLine(IY));
    Line[IX] = Mix(Mode, Line[IX], Color);
    Touched.Left = std::min(Touched.Left, IX);
    Touched.Top = std::min(Touched.Top, IY);
    Touched.Right = std::max(Touched.Right, IX + 1);
    Touched.Bottom = std::max(Touched.Bottom, IY + 1);
  }
  // Bresenham from (X1, Y1) towards (X2, Y2), the end point excluded.
  void Line(int X1, int Y1, int X2, int Y2) {
    int DX = std::abs(X2 - X1), DY = -std::abs(Y2 - Y1);
    int SX = X1 < X2 ? 1 : -1, SY = Y1 < Y2 ? 1 : -1;
    int Err = DX + DY;
    int X = X1, Y = Y1;
    while (!(X == X2 && Y == Y2)) {
      Plot(X, Y);
      int E2 = 2 * Err;
      if (E2 >= DY) {
        Err += DY;
        X += SX;
      }
      if (E2 <= DX) {
        Err += DX;
        Y += SY;
      }
    }
  }
};
}  // namespace

TCanvas::TCanvas() : FFont(new TFont), FPen(new TPen), FBrush(new TBrush) {
  auto Notify = [this](TObject*) {
    if (FOnChange) FOnChange(this);
  };
  FFont->SetOnChange(Notify);
  FPen->SetOnChange(Notify);
  FBrush->SetOnChange(Notify);
}

TCanvas::~TCanvas() {
  if (FLockCount > 0) CloseSharedPainter(FPainterTicket);
}

const TCanvasSurface& TCanvas::CurrentSurface() const {
  if (FSurfaceGeneration != LayoutGeneration()) {
    FSurface = Surface();
    FSurfaceGeneration = LayoutGeneration();
    // The canvas's own clip, moved into image coordinates.
    if (FHasClipRect) {
      TRect R = FClipRect;
      OffsetRect(R, FSurface.Origin.X, FSurface.Origin.Y);
      if (!IntersectRect(FSurface.Clip, FSurface.Clip, R)) FSurface.Clip = TRect{};
    }
    for (TRect E : FClipExclude) {
      OffsetRect(E, FSurface.Origin.X, FSurface.Origin.Y);
      FSurface.Exclude.push_back(E);
    }
  }
  return FSurface;
}

Integer TCanvas::ClipKind() const {
  TRect Box;
  return GetClipBox(Box);
}

// The own clip is kept in device pixels: a clip call maps its rectangle with the mapping of the
// moment, as the platform does, and the clip then stays put when the mapping changes.
Integer TCanvas::ExcludeClipRect(const TRect& Logical) {
  TRect R = MapRect(Logical);
  if (!R.IsEmpty()) FClipExclude.push_back(R);
  BumpLayoutGeneration();
  return ClipKind();
}

Integer TCanvas::IntersectClipRect(const TRect& Logical) {
  TRect R = MapRect(Logical);
  if (FHasClipRect) {
    if (!IntersectRect(FClipRect, FClipRect, R)) FClipRect = TRect{};
  } else {
    FClipRect = R;
    FHasClipRect = true;
  }
  BumpLayoutGeneration();
  return ClipKind();
}

Integer TCanvas::SelectClipRect(const TRect* R) {
  FClipExclude.clear();
  FHasClipRect = R != nullptr;
  if (R) FClipRect = MapRect(*R);
  BumpLayoutGeneration();
  return ClipKind();
}

Integer TCanvas::SelectClipRects(const std::vector<TRect>* Rects) {
  FClipExclude.clear();
  FHasClipRect = Rects != nullptr;
  FClipRect = TRect{};
  if (Rects) {
    // The bounding box as the clip rectangle, the holes in it as rectangles taken out.
    QRegion Region;
    for (const TRect& L : *Rects) {
      TRect R = MapRect(L);
      if (!R.IsEmpty()) Region += ToQRect(R);
    }
    QRect B = Region.boundingRect();
    if (!Region.isEmpty())
      FClipRect = {B.left(), B.top(), B.left() + B.width(), B.top() + B.height()};
    for (const QRect& Hole : QRegion(B) - Region)
      FClipExclude.push_back(
          {Hole.left(), Hole.top(), Hole.left() + Hole.width(), Hole.top() + Hole.height()});
  }
  BumpLayoutGeneration();
  return ClipKind();
}

bool TCanvas::GetClipRects(std::vector<TRect>& Rects) const {
  Rects.clear();
  if (!FHasClipRect && FClipExclude.empty()) return false;
  QRegion Region;
  if (FHasClipRect) {
    Region = ToQRect(FClipRect);
  } else {
    TCanvasSurface S = Surface();
    TRect Whole = S.Clip;
    OffsetRect(Whole, -S.Origin.X, -S.Origin.Y);
    Region = ToQRect(Whole);
  }
  for (const TRect& E : FClipExclude) Region -= ToQRect(E);
  for (const QRect& R : Region)
    Rects.push_back(UnmapRect({R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}));
  return true;
}

Integer TCanvas::GetClipBox(TRect& R) const {
  TCanvasSurface S = CurrentSurface();
  R = TRect{};
  if (!S.Image || S.Clip.IsEmpty()) return 1;
  QRegion Region = ClipRegion(S) & QRegion(0, 0, S.Image->width(), S.Image->height());
  if (Region.isEmpty()) return 1;
  QRect B = Region.boundingRect();
  R = UnmapRect({B.left() - S.Origin.X, B.top() - S.Origin.Y, B.left() + B.width() - S.Origin.X,
                 B.top() + B.height() - S.Origin.Y});
  return Region.rectCount() > 1 ? 3 : 2;
}

void TCanvas::Lock() {
  if (FLockCount++ > 0) return;
  FPainterTicket = OpenSharedPainter(CurrentSurface().Image);
}

void TCanvas::Unlock() {
  if (FLockCount == 0 || --FLockCount > 0) return;
  CloseSharedPainter(FPainterTicket);
  FPainterTicket = 0;
}

bool TCanvas::HandleAllocated() const { return CurrentSurface().Image != nullptr; }

TRect TCanvas::ClipRect() const {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S)) return TRect{};
  TRect R = S.Clip;
  OffsetRect(R, -S.Origin.X, -S.Origin.Y);
  return UnmapRect(R);
}

void TCanvas::MoveTo(Integer X, Integer Y) { FPenPos = {X, Y}; }

void TCanvas::LineTo(Integer X, Integer Y) {
  TCanvasSurface S = CurrentSurface();
  TPoint From = FPenPos;
  FPenPos = {X, Y};
  if (!Usable(S) || FPen->Style() == psClear) return;
  TPlotter Pl{S, ToQRgb(FPen->Color()), FPen->Mode(), PenPattern(FPen->Style())};
  // The end points as pixel cells: a mirrored line covers the mirrored pixels of the same line.
  TPoint To = MapCell({X, Y});
  From = MapCell(From);
  X = To.X;
  Y = To.Y;
  int W = FPen->Width();
  if (W <= 1) {
    Pl.Line(From.X, From.Y, X, Y);
  } else {
    // A wide pen: the 1-pixel line repeated across the pen's width.
    bool Steep = std::abs(Y - From.Y) > std::abs(X - From.X);
    for (int O = -(W / 2); O < W - W / 2; ++O) {
      Pl.PatternPos = 0;
      if (Steep)
        Pl.Line(From.X + O, From.Y, X + O, Y);
      else
        Pl.Line(From.X, From.Y + O, X, Y + O);
    }
  }
  if (!Pl.Touched.IsEmpty()) SurfaceChanged(Pl.Touched);
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  MoveTo(Points[0].X, Points[0].Y);
  for (std::size_t I = 1; I < Points.size(); ++I) LineTo(Points[I].X, Points[I].Y);
}

void TCanvas::FillRect(const TRect& Logical) {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S) || FBrush->Style() == bsClear || Logical.IsEmpty()) return;
  TRect R = MapRect(Logical);
  {
    TSurfacePainter SP(S);
    // A hatch draws its 8 x 8 lines in the brush colour and leaves the pixels between them as
    // they were, the pattern anchored at the canvas's origin so that neighbouring fills join.
    static constexpr Qt::BrushStyle Hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                 Qt::FDiagPattern, Qt::BDiagPattern,
                                                 Qt::CrossPattern, Qt::DiagCrossPattern};
    const TBrushStyle Style = FBrush->Style();
    if (Style >= bsHorizontal && Style <= bsDiagCross) {
      SP.P.save();  // the painter may be shared by the whole paint
      SP.P.setBackgroundMode(Qt::TransparentMode);
      SP.P.setBrushOrigin(0, 0);
      SP.P.fillRect(ToQRect(R), QBrush(ToQColor(FBrush->Color()), Hatches[Style - bsHorizontal]));
      SP.P.restore();
    } else {
      SP.P.fillRect(ToQRect(R), ToQColor(FBrush->Color()));
    }
  }
  TRect Img = R;
  OffsetRect(Img, S.Origin.X, S.Origin.Y);
  if (IntersectRect(Img, Img, S.Clip)) SurfaceChanged(Img);
}

void TCanvas::FrameRect(const TRect& R) {
  if (R.IsEmpty()) return;
  // A one-pixel frame in the brush colour, inside R.
  FillRect({R.Left, R.Top, R.Right, R.Top + 1});
  FillRect({R.Left, R.Bottom - 1, R.Right, R.Bottom});
  FillRect({R.Left, R.Top, R.Left + 1, R.Bottom});
  FillRect({R.Right - 1, R.Top, R.Right, R.Bottom});
}

void TCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  if (FPen->Style() == psClear) {
    // Without a pen the filled area is one pixel smaller on the right and at the bottom.
    FillRect({X1, Y1, X2 - 1, Y2 - 1});
    return;
  }
  if (X2 - X1 > 2 && Y2 - Y1 > 2) FillRect({X1 + 1, Y1 + 1, X2 - 1, Y2 - 1});
  TPoint Saved = FPenPos;
  int W = FPen->Width();
  for (int O = -(W / 2); O < W - W / 2; ++O) {
    int L = X1 - O, T = Y1 - O, R = X2 - 1 + O, B = Y2 - 1 + O;
    if (R < L || B < T) continue;
    if (R == L || B == T) {
      // A degenerate outline: a single row or column.
      MoveTo(L, T);
      if (R == L)
        LineTo(L, B + 1);
      else
        LineTo(R + 1, T);
      continue;
    }
    Integer OldWidth = FPen->Width();
    FPen->SetWidth(1);
    MoveTo(L, T);
    LineTo(R, T);
    LineTo(R, B);
    LineTo(L, B);
    LineTo(L, T);
    FPen->SetWidth(OldWidth);
  }
  FPenPos = Saved;
}

void TCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S)) return;
  if (FMapped) {
    TRect D = MapRect({X1, Y1, X2, Y2});
    X1 = D.Left, Y1 = D.Top, X2 = D.Right, Y2 = D.Bottom;
  }
  {
    TSurfacePainter SP(S);
    if (FBrush->Style() != bsClear)
      SP.P.setBrush(ToQColor(FBrush->Color()));
    else
      SP.P.setBrush(Qt::NoBrush);
    if (FPen->Style() != psClear)
      SP.P.setPen(QPen(ToQColor(FPen->Color()), FPen->Width() > 1 ? FPen->Width() : 0));
    else
      SP.P.setPen(Qt::NoPen);
    SP.P.drawEllipse(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
  }
  TRect Img{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2) + 1, std::max(Y1, Y2) + 1};
  OffsetRect(Img, S.Origin.X, S.Origin.Y);
  if (IntersectRect(Img, Img, S.Clip)) SurfaceChanged(Img);
}

void TCanvas::Polygon(const std::vector<TPoint>& LogicalPoints) {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S) || LogicalPoints.empty()) return;
  // The fill in device pixels (vertices are points, not cells: a mirrored shape fills the
  // mirrored pixels); the outline through LineTo, which maps its own ends.
  std::vector<TPoint> Mapped;
  if (FMapped) {
    Mapped.reserve(LogicalPoints.size());
    for (const TPoint& P : LogicalPoints) Mapped.push_back(MapPoint(P));
  }
  const std::vector<TPoint>& Points = FMapped ? Mapped : LogicalPoints;
  if (FBrush->Style() != bsClear) {
    // Our own scan-line fill (alternate rule), so small shapes such as arrow triangles come out
    // exactly: a pixel is filled when its centre lies inside; right and bottom edges excluded.
    TPlotter Pl{S, ToQRgb(FBrush->Color()), pmCopy, {}};
    Integer MinY = Points[0].Y, MaxY = Points[0].Y;
    for (const TPoint& P : Points) {
      MinY = std::min(MinY, P.Y);
      MaxY = std::max(MaxY, P.Y);
    }
    std::vector<double> Xs;
    const std::size_t N = Points.size();
    for (Integer Y = MinY; Y < MaxY; ++Y) {
      double YC = Y + 0.5;
      Xs.clear();
      for (std::size_t I = 0; I < N; ++I) {
        const TPoint& A = Points[I];
        const TPoint& B = Points[(I + 1) % N];
        if (A.Y == B.Y) continue;
        if (YC < std::min(A.Y, B.Y) || YC >= std::max(A.Y, B.Y)) continue;
        Xs.push_back(A.X + (YC - A.Y) * (B.X - A.X) / static_cast<double>(B.Y - A.Y));
      }
      std::sort(Xs.begin(), Xs.end());
      for (std::size_t I = 0; I + 1 < Xs.size(); I += 2) {
        Integer X1 = static_cast<Integer>(std::ceil(Xs[I] - 0.5)),
                X2 = static_cast<Integer>(std::ceil(Xs[I + 1] - 0.5));
        for (Integer X = X1; X < X2; ++X) Pl.Plot(X, Y);
      }
    }
  }
  std::vector<TPoint> Closed = LogicalPoints;
  Closed.push_back(LogicalPoints[0]);
  TPoint Saved = FPenPos;
  Polyline(Closed);
  FPenPos = Saved;
  TRect Img{Points[0].X, Points[0].Y, Points[0].X + 1, Points[0].Y + 1};
  for (const TPoint& P : Points) {
    Img.Left = std::min(Img.Left, P.X);
    Img.Top = std::min(Img.Top, P.Y);
    Img.Right = std::max(Img.Right, P.X + 1);
    Img.Bottom = std::max(Img.Bottom, P.Y + 1);
  }
  OffsetRect(Img, S.Origin.X, S.Origin.Y);
  if (IntersectRect(Img, Img, S.Clip)) SurfaceChanged(Img);
}

void TCanvas::DrawFocusRect(const TRect& Logical) {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S) || Logical.IsEmpty()) return;
  TRect R = MapRect(Logical);
  // Every other pixel of the frame inverted, starting at the top-left corner.
  TPlotter Pl{S, 0xFFFFFFFF, pmXor, {}};
  int N = 0;
  auto Dot = [&](int X, int Y) {
    if (N++ % 2 == 0) Pl.Plot(X, Y);
  };
  for (int X = R.Left; X < R.Right; ++X) Dot(X, R.Top);
  for (int Y = R.Top + 1; Y < R.Bottom; ++Y) Dot(R.Right - 1, Y);
  for (int X = R.Right - 2; X >= R.Left; --X) Dot(X, R.Bottom - 1);
  for (int Y = R.Bottom - 2; Y > R.Top; --Y) Dot(R.Left, Y);
  if (!Pl.Touched.IsEmpty()) SurfaceChanged(Pl.Touched);
}

TColor TCanvas::Pixels(Integer X, Integer Y) const {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S)) return -1;
  TPoint D = MapCell({X, Y});
  int IX = D.X + S.Origin.X, IY = D.Y + S.Origin.Y;
  if (!S.Clip.Contains({IX, IY})) return -1;
  return FromQRgb(S.Image->pixel(IX, IY));
}

void TCanvas::SetPixels(Integer X, Integer Y, TColor Value) {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S)) return;
  TPoint D = MapCell({X, Y});
  int IX = D.X + S.Origin.X, IY = D.Y + S.Origin.Y;
  if (!S.Visible(IX, IY)) return;
  S.Image->setPixel(IX, IY, ToQRgb(Value));
  SurfaceChanged({IX, IY, IX + 1, IY + 1});
}

Integer TCanvas::TextWidth(const String& Text) const { return TextExtent(Text).cx; }
Integer TCanvas::TextHeight(const String& Text) const { return TextExtent(Text).cy; }

TSize TCanvas::TextExtent(const String& Text) const {
  const QFontMetrics& FM = CachedFontMetrics(FFont.get());
  int W;
  if (!SimpleGlyphs(FFont.get()).Width(Text.data(), Text.size(), W))
    W = FM.horizontalAdvance(ToQString(Text));
  return {W, FM.height()};
}

void TCanvas::TextOut(Integer X, Integer Y, const String& Text) {
  TSize Ext = TextExtent(Text);
  TRect R{X, Y, X + Ext.cx, Y + Ext.cy};
  TextRect(R, X, Y, Text);
  FPenPos = {X + Ext.cx, Y};
}

void TCanvas::TextRect(const TRect& Logical, Integer X, Integer Y, const String& Text) {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S)) return;
  TRect R = MapRect(Logical);
  if (FMapped) {
    // The text upright and unscaled, where its mapped box begins.
    TSize Ext = TextExtent(Text);
    TPoint At = MapRect({X, Y, X + Ext.cx, Y + Ext.cy}).TopLeft();
    X = At.X;
    Y = At.Y;
  }
  TRect Img = R;
  OffsetRect(Img, S.Origin.X, S.Origin.Y);
  if (!IntersectRect(S.Clip, S.Clip, Img)) return;
  if (AddTextToPath(this, QPointF(X, Y + CachedFontMetrics(FFont.get()).ascent()),
                    CachedQFont(FFont.get()), ToQString(Text)))
    return;
  {
    TSurfacePainter SP(S);
    if (FBrush->Style() != bsClear) SP.P.fillRect(ToQRect(R), ToQColor(FBrush->Color()));
    SP.P.setFont(CachedQFont(FFont.get()));
    SP.P.setPen(ToQColor(FFont->Color()));
    const QPoint Baseline(X, Y + CachedFontMetrics(FFont.get()).ascent());
    if (!SimpleGlyphs(FFont.get()).Draw(SP.P, Baseline, Text.data(), Text.size()))
      SP.P.drawText(Baseline, ToQString(Text));
  }
  SurfaceChanged(S.Clip);
}

void TCanvas::Draw(Integer X, Integer Y, const TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  StretchDraw(Bounds(X, Y, Graphic->Width(), Graphic->Height()), Graphic);
}

void TCanvas::StretchDraw(const TRect& R, const TGraphic* Graphic) {
  TCanvasSurface S = CurrentSurface();
  if (!Usable(S) || !Graphic || Graphic->Empty()) return;
  // The destination mapped, the picture drawn upright into it.
  TRect Img = MapRect(R);
  OffsetRect(Img, S.Origin.X, S.Origin.Y);
  Graphic->DrawOn(S, Img);
  if (IntersectRect(Img, Img, S.Clip)) SurfaceChanged(Img);
}

// ---------------------------------------------------------------------------------------------
// DrawText

namespace {
struct TTextLine {
  String Text;
  int Underline = -1;  // index of the accelerator character in Text, -1 for none
};

// Removes the "&" prefixes: "&&" is one "&", "&x" underlines x. Returns the cleaned text and
// the position of the underlined character.
TTextLine StripPrefix(const String& S) {
  TTextLine L;
  for (std::size_t I = 0; I < S.size(); ++I) {
    if (S[I] == u'&' && I + 1 < S.size()) {
      ++I;
      if (S[I] != u'&') L.Underline = static_cast<int>(L.Text.size());
    } else if (S[I] == u'&') {
      continue;  // a trailing "&" shows nothing
    }
    L.Text += S[I];
  }
  return L;
}

class TTextLayout {
public:
  TTextLayout(const QFontMetrics& Metrics, TSimpleGlyphs* Glyphs, UINT Fmt)
      : FM(Metrics), Simple(Fmt & DT_RTLREADING ? nullptr : Glyphs), Format(Fmt) {
    // Tab stops count only where tabs are expanded; the average width is not free to ask.
    TabWidth = (Fmt & DT_EXPANDTABS) ? 8 * std::max(1, FM.averageCharWidth()) : 0;
    Reading.setTextDirection(Fmt & DT_RTLREADING ? Qt::RightToLeft : Qt::LeftToRight);
  }
  // A run measured as it is drawn: in the reading order of the format.
  int Advance(const QString& S) const {
    return (Format & DT_RTLREADING) ? FM.horizontalAdvance(S, Reading) : FM.horizontalAdvance(S);
  }
  // A line is measured for its eliding, for the widest line and for its placement: the last
  // width is kept, since shaping the same text again cost as much as drawing it.
  int Width(const String& S) const {
    if (!Measured || S != LastText) {
      LastWidth = Measure(S);
      LastText = S;
      Measured = true;
    }
    return LastWidth;
  }
  const QFontMetrics& FM;
  // The font's glyphs for text that needs no shaping; none when reading right to left.
  TSimpleGlyphs* Simple;
  UINT Format;
  int TabWidth;
  QTextOption Reading;

private:
  mutable String LastText;
  mutable int LastWidth = 0;
  mutable bool Measured = false;
  int Measure(const String& S) const {
    int W;
    if (Simple && Simple->Width(S.data(), S.size(), W)) return W;
    if (!(Format & DT_EXPANDTABS) || S.find(u'\t') == String::npos)
      return Advance(ToQString(S));
    int X = 0;
    std::size_t Start = 0;
    for (;;) {
      std::size_t T = S.find(u'\t', Start);
      X += Advance(ToQString(S.substr(Start, T == String::npos ? String::npos : T - Start)));
      if (T == String::npos) break;
      X = (X / TabWidth + 1) * TabWidth;
      Start = T + 1;
    }
    return X;
  }
};

// Shortens a line wider than MaxWidth with "...": at its end, or (paths) in the middle, keeping
// the last path component whole while it fits.
void Elide(const TTextLayout& L, TTextLine& Line, int MaxWidth, UINT Format) {
  const String Dots = u"...";
  if (L.Width(Line.Text) <= MaxWidth) return;
  String T = Line.Text;
  if (Format & DT_PATH_ELLIPSIS) {
    std::size_t Slash = T.find_last_of(u"\\/");
    if (Slash != String::npos && Slash > 0) {
      String Head = T.substr(0, Slash), Tail = T.substr(Slash);
      while (!Head.empty() && L.Width(Head + Dots + Tail) > MaxWidth) Head.pop_back();
      if (L.Width(Head + Dots + Tail) <= MaxWidth) {
        Line.Text = Head + Dots + Tail;
        Line.Underline = -1;
        return;
      }
    }
  }
  while (!T.empty() && L.Width(T + Dots) > MaxWidth) T.pop_back();
  if (Line.Underline >= static_cast<int>(T.size())) Line.Underline = -1;
  Line.Text = T + Dots;
}

std::vector<String> SplitParagraphs(const String& S) {
  std::vector<String> P;
  String Cur;
  for (std::size_t I = 0; I < S.size(); ++I) {
    if (S[I] == u'\r' || S[I] == u'\n') {
      P.push_back(Cur);
      Cur.clear();
      if (S[I] == u'\r' && I + 1 < S.size() && S[I + 1] == u'\n') ++I;
    } else {
      Cur += S[I];
    }
  }
  P.push_back(Cur);
  return P;
}

// Greedy word wrap: words go on a line while it fits; a word wider than the line stands alone.
void WrapParagraph(const TTextLayout& L, const String& P, int MaxWidth, std::vector<String>& Out) {
  std::size_t I = 0, N = P.size();
  String Line;
  bool Any = false;
  while (I < N) {
    // One word with the blanks that precede it.
    std::size_t WS = I;
    while (I < N && P[I] == u' ') ++I;
    std::size_t WStart = I;
    while (I < N && P[I] != u' ') ++I;
    String Blanks = P.substr(WS, WStart - WS);
    String Word = P.substr(WStart, I - WStart);
    if (!Any) {
      Line = Blanks + Word;
      Any = true;
      continue;
    }
    String Candidate = Line + Blanks + Word;
    if (Word.empty() || L.Width(Candidate) <= MaxWidth) {
      Line = Candidate;
    } else {
      Out.push_back(Line);
      Line = Word;
    }
  }
  Out.push_back(Line);
}
// Whether every line, drawn as DrawText places it from the top Y, sets pixels only inside Clip
// (image coordinates; the lines at Origin + their device position): only texts drawn as glyph
// runs, without tabs to expand or an underlined character, are known so. Whole says whether
// every glyph sets whole pixels of the pen.
bool InkInside(const TTextLayout& L, const std::vector<TTextLine>& Lines, const TRect& DR, int Y,
               int LineHeight, UINT Format, const TRect& Clip, const TPoint& Origin,
               bool& Whole) {
  if (!L.Simple) return false;
  Whole = true;
  for (const TTextLine& Line : Lines) {
    const String& T = Line.Text;
    if (Line.Underline >= 0 || ((Format & DT_EXPANDTABS) && T.find(u'\t') != String::npos))
      return false;
    QRect Ink;
    bool LineWhole;
    if (!L.Simple->Ink(T.data(), T.size(), Ink, LineWhole)) return false;
    Whole = Whole && LineWhole;
    if (!Ink.isNull()) {
      int X = DR.Left;
      if (Format & DT_CENTER)
        X = DR.Left + (DR.Width() - L.Width(T)) / 2;
      else if (Format & DT_RIGHT)
        X = DR.Right - L.Width(T);
      Ink.translate(Origin.X + X, Origin.Y + Y + L.FM.ascent());
      if (Ink.left() < Clip.Left || Ink.top() < Clip.Top || Ink.right() >= Clip.Right ||
          Ink.bottom() >= Clip.Bottom)
        return false;
    }
    Y += LineHeight;
  }
  return true;
}
}  // namespace

Integer DrawText(TCanvas* Canvas, const String& Text, Integer Count, TRect& R, UINT Format) {
  if (!Canvas) return 0;
  String S =
      (Count < 0 || static_cast<std::size_t>(Count) >= Text.size()) ? Text : Text.substr(0, Count);
  while (!S.empty() && S.back() == u'\0') S.pop_back();
  const QFont& F = CachedQFont(Canvas->Font());
  TTextLayout L(CachedFontMetrics(Canvas->Font()), &SimpleGlyphs(Canvas->Font()), Format);
  int LineHeight = L.FM.height();
  // The text is laid out in device pixels, upright and unscaled, inside the mapped rectangle.
  const TRect DR = Canvas->MapRect(R);

  std::vector<String> Raw;
  if (Format & DT_SINGLELINE) {
    String One;
    if (S.find_first_of(u"\r\n") == String::npos)
      One = std::move(S);
    else
      for (Char C : S)
        if (C != u'\r' && C != u'\n') One += C;
    Raw.push_back(std::move(One));
  } else {
    for (const String& P : SplitParagraphs(S)) {
      if (Format & DT_WORDBREAK)
        WrapParagraph(L, P, DR.Width(), Raw);
      else
        Raw.push_back(P);
    }
  }
  std::vector<TTextLine> Lines;
  for (const String& Line : Raw) {
    if (Format & DT_NOPREFIX) {
      Lines.push_back(TTextLine{Line, -1});
    } else {
      Lines.push_back(StripPrefix(Line));
      if (Format & DT_HIDEPREFIX) Lines.back().Underline = -1;  // prefixes go, no underline
    }
  }
  if (Format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
    for (TTextLine& Line : Lines) Elide(L, Line, DR.Width(), Format);
  int Height = LineHeight * static_cast<int>(Lines.size());

  if (Format & DT_CALCRECT) {
    int MaxW = 0;
    for (const TTextLine& Line : Lines) MaxW = std::max(MaxW, L.Width(Line.Text));
    R.Right = R.Left + MaxW;
    R.Bottom = R.Top + Height;
    return Height;
  }

  TCanvasSurface Surf = Canvas->CurrentSurface();
  if (!Usable(Surf)) return Height;
  TRect Touched = Surf.Clip;
  if (!(Format & DT_NOCLIP)) {
    TRect Img = DR;
    OffsetRect(Img, Surf.Origin.X, Surf.Origin.Y);
    if (!IntersectRect(Touched, Surf.Clip, Img)) return Height;
  }
  // An edit control shows no partly visible last line.
  if ((Format & DT_EDITCONTROL) && !(Format & DT_SINGLELINE))
    while (Lines.size() > 1 && LineHeight * static_cast<int>(Lines.size()) > DR.Height())
      Lines.pop_back();
  int Y = DR.Top;
  if (Format & DT_SINGLELINE) {
    if (Format & DT_VCENTER)
      Y = DR.Top + (DR.Height() - LineHeight) / 2;
    else if (Format & DT_BOTTOM)
      Y = DR.Bottom - LineHeight;
  }
  // Clipped to the rectangle only where a glyph would reach beyond it: a text whose drawn
  // pixels all lie inside it is drawn under the surface's clip, which the painter already has
  // (a grid draws hundreds of texts between fills that use the surface's clip; re-clipping the
  // painter for each cost more than drawing the text).
  bool Whole = false;
  const bool Inside =
      InkInside(L, Lines, DR, Y, LineHeight, Format, Touched, Surf.Origin, Whole);
  if (!Inside) Surf.Clip = Touched;
  // Such a text of whole-pixel glyphs, drawn transparent where no window lies on top, has its
  // glyphs' pixels set straight in the image: what the painter's glyph run sets, without its
  // glyph cache and blitter (the larger part of a grid's paint).
  const QImage::Format ImageFormat = Surf.Image->format();
  if (Inside && Whole && Surf.Exclude.empty() && !Canvas->PathRecording() &&
      Canvas->Brush()->Style() == bsClear &&
      (ImageFormat == QImage::Format_RGB32 || ImageFormat == QImage::Format_ARGB32 ||
       ImageFormat == QImage::Format_ARGB32_Premultiplied)) {
    const QRgb TextColor = ToQRgb(Canvas->Font()->Color());
    for (const TTextLine& Line : Lines) {
      int X = DR.Left;
      if (Format & DT_CENTER)
        X = DR.Left + (DR.Width() - L.Width(Line.Text)) / 2;
      else if (Format & DT_RIGHT)
        X = DR.Right - L.Width(Line.Text);
      const QPoint Baseline(Surf.Origin.X + X, Surf.Origin.Y + Y + L.FM.ascent());
      L.Simple->Blit(*Surf.Image, Baseline, Line.Text.data(), Line.Text.size(), TextColor);
      Y += LineHeight;
    }
    Canvas->SurfaceChanged(Touched);
    return Height;
  }
  {
    TSurfacePainter SP(Surf);
    // The painter's font serves the shaper's path only (glyph runs carry their font): set when
    // first needed.
    bool FontSet = false;
    // Right-to-left reading orders the runs of each line from the right; the line itself is
    // still placed by DT_LEFT, DT_CENTER or DT_RIGHT as they stand (absolute alignment). The
    // painter may be the bracket's shared one: its direction is put back after.
    const Qt::LayoutDirection OldDirection = SP.P.layoutDirection();
    SP.P.setLayoutDirection(Format & DT_RTLREADING ? Qt::RightToLeft : Qt::LeftToRight);
    auto PutBack = OnScopeExit([&] { SP.P.setLayoutDirection(OldDirection); });
    QColor TextColor = ToQColor(Canvas->Font()->Color());
    bool Opaque = Canvas->Brush()->Style() != bsClear;
    // A left-aligned line drawn transparent is not measured: only placing it or filling its box
    // asks for its width.
    const bool NeedsWidth = Opaque || (Format & (DT_CENTER | DT_RIGHT));
    for (const TTextLine& Line : Lines) {
      int W = NeedsWidth ? L.Width(Line.Text) : 0;
      int X = DR.Left;
      if (Format & DT_CENTER)
        X = DR.Left + (DR.Width() - W) / 2;
      else if (Format & DT_RIGHT)
        X = DR.Right - W;
      if (Opaque) SP.P.fillRect(QRect(X, Y, W, LineHeight), ToQColor(Canvas->Brush()->Color()));
      SP.P.setPen(TextColor);
      // Draw piece by piece between tabs so tab stops land where they were measured.
      int PX = X;
      std::size_t Start = 0;
      const String& T = Line.Text;
      for (;;) {
        std::size_t Tab = (Format & DT_EXPANDTABS) ? T.find(u'\t', Start) : String::npos;
        String Piece = T.substr(Start, Tab == String::npos ? String::npos : Tab - Start);
        const QPoint Baseline(PX, Y + L.FM.ascent());
        if (Canvas->PathRecording())
          AddTextToPath(Canvas, Baseline, CachedQFont(Canvas->Font()), ToQString(Piece));
        else if (!(L.Simple && L.Simple->Draw(SP.P, Baseline, Piece.data(), Piece.size()))) {
          if (!FontSet) SP.P.setFont(F);
          FontSet = true;
          SP.P.drawText(Baseline, ToQString(Piece));
        }
        if (Line.Underline >= 0 && static_cast<std::size_t>(Line.Underline) >= Start &&
            static_cast<std::size_t>(Line.Underline) < Start + Piece.size()) {
          std::size_t U = Line.Underline - Start;
          int UX = PX + L.FM.horizontalAdvance(ToQString(Piece.substr(0, U)));
          int UW = L.FM.horizontalAdvance(QString(QChar(Piece[U])));
          int UY = Y + L.FM.ascent() + 1;
          SP.P.fillRect(QRect(UX, UY, std::max(1, UW), 1), TextColor);
        }
        // The last piece's width is not needed: measuring it would shape it once more.
        if (Tab == String::npos) break;
        PX += L.Advance(ToQString(Piece));
        PX = X + ((PX - X) / L.TabWidth + 1) * L.TabWidth;
        Start = Tab + 1;
      }
      Y += LineHeight;
    }
  }
  Canvas->SurfaceChanged(Touched);
  return Height;
}

// ---------------------------------------------------------------------------------------------
// Graphics

class TBitmap::TBitmapCanvas : public TCanvas {
  MORVELT_CLASS(TBitmapCanvas, TCanvas)
public:
  explicit TBitmapCanvas(TBitmap* B) : FBitmap(B) {}
  TCanvasSurface Surface() const override {
    TCanvasSurface S;
    if (FBitmap->FImage && !FBitmap->FImage->isNull()) {
      S.Image = FBitmap->FImage.get();
      S.Clip = {0, 0, S.Image->width(), S.Image->height()};
    }
    return S;
  }
  void SurfaceChanged(const TRect&) override { FBitmap->Changed(); }
  TPixelFormat SurfaceFormat() const override { return FBitmap->PixelFormat(); }

private:
  TBitmap* FBitmap;
};

TBitmap::TBitmap() : FImage(new QImage), FCanvas(new TBitmapCanvas(this)) {}
TBitmap::~TBitmap() = default;
Integer TBitmap::Width() const { return FImage->width(); }
bool TBitmap::HasAlpha() const { return FImage && FImage->hasAlphaChannel(); }
Integer TBitmap::Height() const { return FImage->height(); }
bool TBitmap::Empty() const { return FImage->isNull(); }
TCanvas* TBitmap::Canvas() const { return FCanvas.get(); }

TColor TBitmap::TransparentColor() const {
  if (Empty()) return clNone;
  if (FTransparentColor != clDefault) return FTransparentColor;
  return FCanvas->Pixels(0, Height() - 1);
}

void TBitmap::SetSize(Integer W, Integer H) {
  if (W == Width() && H == Height()) return;
  EnsureQtApplication();
  ReleaseSharedPainter(FImage.get());
  BumpLayoutGeneration();
  if (W <= 0 || H <= 0) {
    *FImage = QImage();
  } else {
    QImage N(W, H, QImage::Format_RGB32);
    N.fill(qRgb(255, 255, 255));
    if (!FImage->isNull()) {
      QPainter P(&N);
      P.drawImage(0, 0, *FImage);
    }
    *FImage = N;
  }
  Changed();
}

void TBitmap::DrawOn(const TCanvasSurface& S, const TRect& R) const {
  TCanvasSurface Direct = S;
  Direct.Origin = {};
  TSurfacePainter SP(Direct);
  SP.P.drawImage(ToQRect(R), *FImage);
}

bool TBitmap::SaveToPngFile(const String& FileName) const {
  return FImage->save(ToLocalPath(FileName), "PNG");
}

bool TBitmap::LoadFromPngFile(const String& FileName) {
  EnsureQtApplication();
  QImage Img;
  if (!Img.load(ToLocalPath(FileName), "PNG")) return false;
  ReleaseSharedPainter(FImage.get());
  BumpLayoutGeneration();
  *FImage =
      Img.convertToFormat(Img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  FPixelFormat = Img.hasAlphaChannel() ? pf32bit : pf24bit;
  Changed();
  return true;
}

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

const QImage* TIcon::Image() const { return FImage ? FImage.get() : SystemIconImage(FHandle); }

Integer TIcon::Width() const {
  if (FImage) return FImage->width();
  return FHandle ? GetSystemMetrics(SM_CXICON) : 0;
}
Integer TIcon::Height() const {
  if (FImage) return FImage->height();
  return FHandle ? GetSystemMetrics(SM_CYICON) : 0;
}

void TIcon::SetHandle(HICON Value) {
  if (Value == FHandle && !FImage) return;
  FHandle = Value;
  FImage.reset();
  Changed();
}

void TIcon::DrawOn(const TCanvasSurface& S, const TRect& R) const {
  const QImage* Img = Image();
  if (!Img) return;
  TCanvasSurface Direct = S;
  Direct.Origin = {};
  TSurfacePainter SP(Direct);
  SP.P.drawImage(ToQRect(R), *Img);
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TIcon* TPicture::Icon() {
  auto* I = dynamic_cast<TIcon*>(FGraphic.get());
  if (!I) {
    I = new TIcon;
    I->SetOnChange([this](TObject* S) { Changed(S); });
    FGraphic.reset(I);
    Changed(this);
  }
  return I;
}

void TPicture::LoadFromFile(const String& FileName) {
  String Ext = AnsiLowerCase(ExtractFileExt(FileName));
  TBitmap* B = Bitmap();
  if (Ext == u".png") {
    if (!B->LoadFromPngFile(FileName))
      throw EInvalidGraphic(u"Cannot read the picture " + FileName);
    return;
  }
  TFileStream S(FileName, fmOpenRead);
  B->LoadFromStream(&S);
}

TBitmap* TPicture::Bitmap() {
  auto* B = dynamic_cast<TBitmap*>(FGraphic.get());
  if (!B) {
    B = new TBitmap;
    B->SetOnChange([this](TObject* S) { Changed(S); });
    FGraphic.reset(B);
    Changed(this);
  }
  return B;
}
