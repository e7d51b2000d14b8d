#include "Graphics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "QtBridge.h"

// ---------------------------------------------------------------------------------------------
// Tools

TFont::TFont() : FName(DefaultFontName), FHeight(-MulDiv(DefaultFontSize, ScreenPixelsPerInch, 72)) {}

void TFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TFont*>(Source)) {
    if (*this == *F) return;
    FName = F->FName;
    FHeight = F->FHeight;
    FStyle = F->FStyle;
    FColor = F->FColor;
    FPitch = F->FPitch;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

bool TFont::operator==(const TFont& O) const {
  return FName == O.FName && FHeight == O.FHeight && FStyle == O.FStyle && FColor == O.FColor &&
         FPitch == O.FPitch;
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
  QFont F(ToQString(Font->Name()));
  F.setPixelSize(std::max(1, std::abs(Font->Height())));
  F.setBold(Font->Style().Contains(fsBold));
  F.setItalic(Font->Style().Contains(fsItalic));
  F.setUnderline(Font->Style().Contains(fsUnderline));
  F.setStrikeOut(Font->Style().Contains(fsStrikeOut));
  F.setKerning(false);
  F.setHintingPreference(QFont::PreferFullHinting);
  F.setStyleStrategy(QFont::NoSubpixelAntialias);
  return F;
}

void TPen::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPen*>(Source)) {
    FColor = P->FColor; FWidth = P->FWidth; FStyle = P->FStyle; FMode = P->FMode;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}
void TPen::SetColor(TColor V) { if (V != FColor) { FColor = V; Changed(); } }
void TPen::SetWidth(Integer V) { V = std::max(1, V); if (V != FWidth) { FWidth = V; Changed(); } }
void TPen::SetStyle(TPenStyle V) { if (V != FStyle) { FStyle = V; Changed(); } }
void TPen::SetMode(TPenMode V) { if (V != FMode) { FMode = V; Changed(); } }

void TBrush::Assign(TPersistent* Source) {
  if (auto* B = dynamic_cast<TBrush*>(Source)) {
    FColor = B->FColor; FStyle = B->FStyle;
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
void TBrush::SetStyle(TBrushStyle V) { if (V != FStyle) { FStyle = V; Changed(); } }

// ---------------------------------------------------------------------------------------------
// Canvas

namespace {
// The surface clipped to its image; false when there is nothing to draw on.
bool Usable(TCanvasSurface& S) {
  if (!S.Image || S.Image->isNull()) return false;
  TRect ImageRect{0, 0, S.Image->width(), S.Image->height()};
  return IntersectRect(S.Clip, S.Clip, ImageRect);
}

QImage& MeasureImage() {
  static QImage* Img = nullptr;
  if (!Img) {
    EnsureQtApplication();
    Img = new QImage(1, 1, QImage::Format_RGB32);
  }
  return *Img;
}

// A painter set up for the surface: clipped, translated to the canvas origin, no smoothing.
class TSurfacePainter {
public:
  explicit TSurfacePainter(const TCanvasSurface& S) : P(S.Image) {
    P.setClipRegion(ClipRegion(S));
    P.translate(S.Origin.X, S.Origin.Y);
    P.setRenderHint(QPainter::Antialiasing, false);
  }
  QPainter P;
};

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
      if (E2 >= DY) { Err += DY; X += SX; }
      if (E2 <= DX) { Err += DX; Y += SY; }
    }
  }
};
}  // namespace

TCanvas::TCanvas() : FFont(new TFont), FPen(new TPen), FBrush(new TBrush) {
  auto Notify = [this](TObject*) { if (FOnChange) FOnChange(this); };
  FFont->SetOnChange(Notify);
  FPen->SetOnChange(Notify);
  FBrush->SetOnChange(Notify);
}

TCanvas::~TCanvas() = default;

bool TCanvas::HandleAllocated() const { return Surface().Image != nullptr; }

TRect TCanvas::ClipRect() const {
  TCanvasSurface S = Surface();
  if (!Usable(S)) return TRect{};
  TRect R = S.Clip;
  OffsetRect(R, -S.Origin.X, -S.Origin.Y);
  return R;
}

void TCanvas::MoveTo(Integer X, Integer Y) { FPenPos = {X, Y}; }

void TCanvas::LineTo(Integer X, Integer Y) {
  TCanvasSurface S = Surface();
  TPoint From = FPenPos;
  FPenPos = {X, Y};
  if (!Usable(S) || FPen->Style() == psClear) return;
  TPlotter Pl{S, ToQRgb(FPen->Color()), FPen->Mode(), PenPattern(FPen->Style())};
  int W = FPen->Width();
  if (W <= 1) {
    Pl.Line(From.X, From.Y, X, Y);
  } else {
    // A wide pen: the 1-pixel line repeated across the pen's width.
    bool Steep = std::abs(Y - From.Y) > std::abs(X - From.X);
    for (int O = -(W / 2); O < W - W / 2; ++O) {
      Pl.PatternPos = 0;
      if (Steep) Pl.Line(From.X + O, From.Y, X + O, Y);
      else Pl.Line(From.X, From.Y + O, X, Y + O);
    }
  }
  if (!Pl.Touched.IsEmpty()) SurfaceChanged(Pl.Touched);
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  MoveTo(Points[0].X, Points[0].Y);
  for (std::size_t I = 1; I < Points.size(); ++I) LineTo(Points[I].X, Points[I].Y);
}

void TCanvas::FillRect(const TRect& R) {
  TCanvasSurface S = Surface();
  if (!Usable(S) || FBrush->Style() == bsClear || R.IsEmpty()) return;
  {
    TSurfacePainter SP(S);
    SP.P.fillRect(ToQRect(R), ToQColor(FBrush->Color()));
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
      if (R == L) LineTo(L, B + 1); else LineTo(R + 1, T);
      continue;
    }
    Integer OldWidth = FPen->Width();
    FPen->SetWidth(1);
    MoveTo(L, T); LineTo(R, T); LineTo(R, B); LineTo(L, B); LineTo(L, T);
    FPen->SetWidth(OldWidth);
  }
  FPenPos = Saved;
}

void TCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  TCanvasSurface S = Surface();
  if (!Usable(S)) return;
  {
    TSurfacePainter SP(S);
    if (FBrush->Style() != bsClear) SP.P.setBrush(ToQColor(FBrush->Color()));
    else SP.P.setBrush(Qt::NoBrush);
    if (FPen->Style() != psClear) SP.P.setPen(QPen(ToQColor(FPen->Color()), FPen->Width() > 1 ? FPen->Width() : 0));
    else SP.P.setPen(Qt::NoPen);
    SP.P.drawEllipse(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
  }
  SurfaceChanged(S.Clip);
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  TCanvasSurface S = Surface();
  if (!Usable(S) || Points.empty()) return;
  if (FBrush->Style() != bsClear) {
    QPolygon Poly;
    for (const TPoint& P : Points) Poly << QPoint(P.X, P.Y);
    TSurfacePainter SP(S);
    SP.P.setPen(Qt::NoPen);
    SP.P.setBrush(ToQColor(FBrush->Color()));
    SP.P.drawPolygon(Poly);
  }
  std::vector<TPoint> Closed = Points;
  Closed.push_back(Points[0]);
  TPoint Saved = FPenPos;
  Polyline(Closed);
  FPenPos = Saved;
  SurfaceChanged(S.Clip);
}

void TCanvas::DrawFocusRect(const TRect& R) {
  TCanvasSurface S = Surface();
  if (!Usable(S) || R.IsEmpty()) return;
  // Every other pixel of the frame inverted, starting at the top-left corner.
  TPlotter Pl{S, 0xFFFFFFFF, pmXor, {}};
  int N = 0;
  auto Dot = [&](int X, int Y) { if (N++ % 2 == 0) Pl.Plot(X, Y); };
  for (int X = R.Left; X < R.Right; ++X) Dot(X, R.Top);
  for (int Y = R.Top + 1; Y < R.Bottom; ++Y) Dot(R.Right - 1, Y);
  for (int X = R.Right - 2; X >= R.Left; --X) Dot(X, R.Bottom - 1);
  for (int Y = R.Bottom - 2; Y > R.Top; --Y) Dot(R.Left, Y);
  if (!Pl.Touched.IsEmpty()) SurfaceChanged(Pl.Touched);
}

TColor TCanvas::Pixels(Integer X, Integer Y) const {
  TCanvasSurface S = Surface();
  if (!Usable(S)) return -1;
  int IX = X + S.Origin.X, IY = Y + S.Origin.Y;
  if (!S.Clip.Contains({IX, IY})) return -1;
  return FromQRgb(S.Image->pixel(IX, IY));
}

void TCanvas::SetPixels(Integer X, Integer Y, TColor Value) {
  TCanvasSurface S = Surface();
  if (!Usable(S)) return;
  int IX = X + S.Origin.X, IY = Y + S.Origin.Y;
  if (!S.Visible(IX, IY)) return;
  S.Image->setPixel(IX, IY, ToQRgb(Value));
  SurfaceChanged({IX, IY, IX + 1, IY + 1});
}

Integer TCanvas::TextWidth(const String& Text) const { return TextExtent(Text).cx; }
Integer TCanvas::TextHeight(const String& Text) const { return TextExtent(Text).cy; }

TSize TCanvas::TextExtent(const String& Text) const {
  QFontMetrics FM(ToQFont(FFont.get()), &MeasureImage());
  return {FM.horizontalAdvance(ToQString(Text)), FM.height()};
}

void TCanvas::TextOut(Integer X, Integer Y, const String& Text) {
  TSize Ext = TextExtent(Text);
  TRect R{X, Y, X + Ext.cx, Y + Ext.cy};
  TextRect(R, X, Y, Text);
  FPenPos = {X + Ext.cx, Y};
}

void TCanvas::TextRect(const TRect& R, Integer X, Integer Y, const String& Text) {
  TCanvasSurface S = Surface();
  if (!Usable(S)) return;
  TRect Img = R;
  OffsetRect(Img, S.Origin.X, S.Origin.Y);
  if (!IntersectRect(S.Clip, S.Clip, Img)) return;
  {
    TSurfacePainter SP(S);
    if (FBrush->Style() != bsClear) SP.P.fillRect(ToQRect(R), ToQColor(FBrush->Color()));
    QFont F = ToQFont(FFont.get());
    SP.P.setFont(F);
    SP.P.setPen(ToQColor(FFont->Color()));
    QFontMetrics FM(F, S.Image);
    SP.P.drawText(QPoint(X, Y + FM.ascent()), ToQString(Text));
  }
  SurfaceChanged(S.Clip);
}

void TCanvas::Draw(Integer X, Integer Y, const TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  StretchDraw(Bounds(X, Y, Graphic->Width(), Graphic->Height()), Graphic);
}

void TCanvas::StretchDraw(const TRect& R, const TGraphic* Graphic) {
  TCanvasSurface S = Surface();
  if (!Usable(S) || !Graphic || Graphic->Empty()) return;
  TRect Img = R;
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
  TTextLayout(const QFont& F, UINT Fmt) : FM(F, &MeasureImage()), Format(Fmt) {
    TabWidth = 8 * std::max(1, FM.averageCharWidth());
  }
  int Width(const String& S) const {
    if (!(Format & DT_EXPANDTABS) || S.find(u'\t') == String::npos)
      return FM.horizontalAdvance(ToQString(S));
    int X = 0;
    std::size_t Start = 0;
    for (;;) {
      std::size_t T = S.find(u'\t', Start);
      X += FM.horizontalAdvance(ToQString(S.substr(Start, T == String::npos ? String::npos : T - Start)));
      if (T == String::npos) break;
      X = (X / TabWidth + 1) * TabWidth;
      Start = T + 1;
    }
    return X;
  }
  QFontMetrics FM;
  UINT Format;
  int TabWidth;
};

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
}  // namespace

Integer DrawText(TCanvas* Canvas, const String& Text, Integer Count, TRect& R, UINT Format) {
  if (!Canvas) return 0;
  String S = (Count < 0 || static_cast<std::size_t>(Count) >= Text.size()) ? Text : Text.substr(0, Count);
  while (!S.empty() && S.back() == u'\0') S.pop_back();
  QFont F = ToQFont(Canvas->Font());
  TTextLayout L(F, Format);
  int LineHeight = L.FM.height();

  std::vector<String> Raw;
  if (Format & DT_SINGLELINE) {
    String One;
    for (Char C : S)
      if (C != u'\r' && C != u'\n') One += C;
    Raw.push_back(One);
  } else {
    for (const String& P : SplitParagraphs(S)) {
      if (Format & DT_WORDBREAK) WrapParagraph(L, P, R.Width(), Raw);
      else Raw.push_back(P);
    }
  }
  std::vector<TTextLine> Lines;
  for (const String& Line : Raw) {
    if (Format & DT_NOPREFIX) Lines.push_back(TTextLine{Line, -1});
    else Lines.push_back(StripPrefix(Line));
  }
  int MaxW = 0;
  for (const TTextLine& Line : Lines) MaxW = std::max(MaxW, L.Width(Line.Text));
  int Height = LineHeight * static_cast<int>(Lines.size());

  if (Format & DT_CALCRECT) {
    R.Right = R.Left + MaxW;
    R.Bottom = R.Top + Height;
    return Height;
  }

  TCanvasSurface Surf = Canvas->Surface();
  if (!Usable(Surf)) return Height;
  if (!(Format & DT_NOCLIP)) {
    TRect Img = R;
    OffsetRect(Img, Surf.Origin.X, Surf.Origin.Y);
    if (!IntersectRect(Surf.Clip, Surf.Clip, Img)) return Height;
  }
  int Y = R.Top;
  if (Format & DT_SINGLELINE) {
    if (Format & DT_VCENTER) Y = R.Top + (R.Height() - LineHeight) / 2;
    else if (Format & DT_BOTTOM) Y = R.Bottom - LineHeight;
  }
  {
    TSurfacePainter SP(Surf);
    SP.P.setFont(F);
    QColor TextColor = ToQColor(Canvas->Font()->Color());
    bool Opaque = Canvas->Brush()->Style() != bsClear;
    for (const TTextLine& Line : Lines) {
      int W = L.Width(Line.Text);
      int X = R.Left;
      if (Format & DT_CENTER) X = R.Left + (R.Width() - W) / 2;
      else if (Format & DT_RIGHT) X = R.Right - W;
      if (Opaque) SP.P.fillRect(QRect(X, Y, W, LineHeight), ToQColor(Canvas->Brush()->Color()));
      SP.P.setPen(TextColor);
      // Draw piece by piece between tabs so tab stops land where they were measured.
      int PX = X;
      std::size_t Start = 0;
      const String& T = Line.Text;
      for (;;) {
        std::size_t Tab = (Format & DT_EXPANDTABS) ? T.find(u'\t', Start) : String::npos;
        String Piece = T.substr(Start, Tab == String::npos ? String::npos : Tab - Start);
        SP.P.drawText(QPoint(PX, Y + L.FM.ascent()), ToQString(Piece));
        if (Line.Underline >= 0 && static_cast<std::size_t>(Line.Underline) >= Start &&
            static_cast<std::size_t>(Line.Underline) < Start + Piece.size()) {
          std::size_t U = Line.Underline - Start;
          int UX = PX + L.FM.horizontalAdvance(ToQString(Piece.substr(0, U)));
          int UW = L.FM.horizontalAdvance(QString(QChar(Piece[U])));
          int UY = Y + L.FM.ascent() + 1;
          SP.P.fillRect(QRect(UX, UY, std::max(1, UW), 1), TextColor);
        }
        PX += L.FM.horizontalAdvance(ToQString(Piece));
        if (Tab == String::npos) break;
        PX = X + ((PX - X) / L.TabWidth + 1) * L.TabWidth;
        Start = Tab + 1;
      }
      Y += LineHeight;
    }
  }
  Canvas->SurfaceChanged(Surf.Clip);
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
private:
  TBitmap* FBitmap;
};

TBitmap::TBitmap() : FImage(new QImage), FCanvas(new TBitmapCanvas(this)) {}
TBitmap::~TBitmap() = default;
Integer TBitmap::Width() const { return FImage->width(); }
Integer TBitmap::Height() const { return FImage->height(); }
bool TBitmap::Empty() const { return FImage->isNull(); }
TCanvas* TBitmap::Canvas() const { return FCanvas.get(); }

void TBitmap::SetSize(Integer W, Integer H) {
  if (W == Width() && H == Height()) return;
  EnsureQtApplication();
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
  QPainter P(S.Image);
  P.setClipRegion(ClipRegion(S));
  P.drawImage(ToQRect(R), *FImage);
}

bool TBitmap::SaveToPngFile(const String& FileName) const {
  return FImage->save(ToLocalPath(FileName), "PNG");
}

Integer TIcon::Width() const { return FHandle ? GetSystemMetrics(SM_CXICON) : 0; }
Integer TIcon::Height() const { return FHandle ? GetSystemMetrics(SM_CYICON) : 0; }

void TIcon::SetHandle(HICON Value) {
  if (Value == FHandle) return;
  FHandle = Value;
  Changed();
}

void TIcon::DrawOn(const TCanvasSurface& S, const TRect& R) const {
  const QImage* Img = SystemIconImage(FHandle);
  if (!Img) return;
  QPainter P(S.Image);
  P.setClipRegion(ClipRegion(S));
  P.drawImage(ToQRect(R), *Img);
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
