// Text drawn glyph for glyph. Most texts a form shows (numbers, dates, names in the Latin
// alphabets) come out of the shaper exactly as the font's own glyphs, one per character, each
// as wide as its hinted advance: the shaper then only costs time, twice per text where the text
// is measured before it is drawn. Such a text is measured by summing the advances and drawn as
// a glyph run at the positions the shaper would have given. That a character and a pair of
// neighbours really shape so is checked once per font (the font's ligatures, contextual forms
// and invisible characters fail the check and keep the shaper; a substitution over three or more
// characters none of whose pairs changes would go unseen).
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "QtBridge.h"

namespace {
// The checked characters: Latin-1 and Latin Extended-A (the code pages' letters).
constexpr Char FirstChar = 0x20, LastChar = 0x17F;
constexpr std::size_t CharCount = LastChar - FirstChar + 1;
enum : unsigned char { Unknown = 0, Good = 1, Bad = 2 };
}  // namespace

TSimpleGlyphs::TSimpleGlyphs(const QFont& Font, const QFontMetrics& Metrics)
    : FFont(Font), FMetrics(Metrics) {
  // The decorations and the letter spacing are drawn by the shaper's path only.
  FUsable = !Font.underline() && !Font.strikeOut() && !Font.overline() &&
            Font.letterSpacing() == 0 && Font.wordSpacing() == 0;
  if (FUsable) {
    FRaw = QRawFont::fromFont(Font);
    FUsable = FRaw.isValid();
  }
  FChar.assign(CharCount, Unknown);
  FGlyph.assign(CharCount, 0);
  FAdvance.assign(CharCount, 0);
  FInk.assign(CharCount, QRect());
  FInkKnown.assign(CharCount, Unknown);
  FRuns.assign(CharCount, {});
  FWhole.assign(CharCount, 0);
}

bool TSimpleGlyphs::Shapes(const QString& S, const quint32* Glyphs, const int* X) const {
  static QImage* Device = new QImage(1, 1, QImage::Format_RGB32);
  QTextLayout L(S, FFont, Device);
  L.beginLayout();
  QTextLine Line = L.createLine();
  L.endLayout();
  if (!Line.isValid()) return false;
  const QList<QGlyphRun> Runs = L.glyphRuns();
  if (Runs.size() != 1 || !(Runs[0].rawFont() == FRaw)) return false;
  const QList<quint32> G = Runs[0].glyphIndexes();
  const QList<QPointF> P = Runs[0].positions();
  if (G.size() != S.size() || P.size() != S.size()) return false;
  for (qsizetype I = 0; I < S.size(); ++I)
    if (G[I] != Glyphs[I] || P[I].x() != X[I]) return false;
  return true;
}

bool TSimpleGlyphs::CharGood(Char C) {
  // The C1 controls draw nothing (and one of them separates a text's alternatives).
  if (C < FirstChar || C > LastChar || (C >= 0x7F && C < 0xA0)) return false;
  const std::size_t I = C - FirstChar;
  if (FChar[I] == Unknown) {
    FChar[I] = Bad;
    const QString S(QChar(static_cast<char16_t>(C)));
    const QList<quint32> G = FRaw.glyphIndexesForString(S);
    const int Zero = 0;
    if (G.size() == 1 && G[0] != 0 && Shapes(S, &G[0], &Zero)) {
      FGlyph[I] = G[0];
      FAdvance[I] = FMetrics.horizontalAdvance(S);
      FChar[I] = Good;
    }
  }
  return FChar[I] == Good;
}

bool TSimpleGlyphs::PairGood(Char A, Char B) {
  if (FPair.empty()) FPair.assign(CharCount * CharCount, Unknown);
  const std::size_t IA = A - FirstChar, IB = B - FirstChar;
  unsigned char& State = FPair[IA * CharCount + IB];
  if (State == Unknown) {
    const QChar Pair[2] = {QChar(static_cast<char16_t>(A)), QChar(static_cast<char16_t>(B))};
    const QString S(Pair, 2);
    const quint32 G[2] = {FGlyph[IA], FGlyph[IB]};
    const int X[2] = {0, FAdvance[IA]};
    State = Shapes(S, G, X) && FMetrics.horizontalAdvance(S) == FAdvance[IA] + FAdvance[IB] ? Good
                                                                                            : Bad;
  }
  return State == Good;
}

bool TSimpleGlyphs::Width(const Char* S, std::size_t N, int& W) {
  if (!FUsable || N == 0) return false;
  int X = 0;
  for (std::size_t I = 0; I < N; ++I) {
    if (!CharGood(S[I]) || (I > 0 && !PairGood(S[I - 1], S[I]))) return false;
    X += FAdvance[S[I] - FirstChar];
  }
  W = X;
  return true;
}

bool TSimpleGlyphs::Draw(QPainter& P, QPoint Baseline, const Char* S, std::size_t N) {
  // A painter reading right to left would place the neutral characters at the ends elsewhere.
  int W;
  if (P.layoutDirection() == Qt::RightToLeft || !Width(S, N, W)) return false;
  FGlyphs.resize(static_cast<qsizetype>(N));
  FPositions.resize(static_cast<qsizetype>(N));
  int X = 0;
  for (std::size_t I = 0; I < N; ++I) {
    const std::size_t C = S[I] - FirstChar;
    FGlyphs[static_cast<qsizetype>(I)] = FGlyph[C];
    FPositions[static_cast<qsizetype>(I)] = QPointF(X, 0);
    X += FAdvance[C];
  }
  QGlyphRun Run;
  Run.setRawFont(FRaw);
  Run.setGlyphIndexes(FGlyphs);
  Run.setPositions(FPositions);
  P.drawGlyphRun(Baseline, Run);
  return true;
}

void TSimpleGlyphs::FindInk(std::size_t I) {
  {
    // Drawn on white in black at integer positions, as Draw places every glyph: a glyph's pixels
    // are the same wherever it stands. A glyph reaching the scratch image's edge counts as too
    // large to know.
    FInkKnown[I] = Bad;
    const int Room = 2 * std::max(1, FMetrics.height()) + FAdvance[I];
    QImage Scratch(2 * Room, 2 * Room, QImage::Format_RGB32);
    Scratch.fill(qRgb(255, 255, 255));
    {
      QPainter P(&Scratch);
      P.setRenderHint(QPainter::Antialiasing, false);
      P.setPen(QColor(0, 0, 0));
      QGlyphRun Run;
      Run.setRawFont(FRaw);
      Run.setGlyphIndexes({FGlyph[I]});
      Run.setPositions({QPointF(0, 0)});
      P.drawGlyphRun(QPointF(Room, Room), Run);
    }
    int L = INT_MAX, T = INT_MAX, R = INT_MIN, B = INT_MIN;
    bool Whole = true;
    std::vector<TRun> Runs;
    for (int Y = 0; Y < Scratch.height(); ++Y) {
      const auto* Row = reinterpret_cast<const QRgb*>(Scratch.constScanLine(Y));
      for (int X = 0; X < Scratch.width(); ++X) {
        const QRgb Pixel = Row[X] & 0xFFFFFFu;
        if (Pixel == 0xFFFFFFu) continue;
        if (Pixel != 0) Whole = false;
        L = std::min(L, X);
        T = std::min(T, Y);
        R = std::max(R, X);
        B = std::max(B, Y);
        if (!Runs.empty() && Runs.back().Y == Y - Room && Runs.back().To == X - Room)
          ++Runs.back().To;
        else
          Runs.push_back({static_cast<short>(Y - Room), static_cast<short>(X - Room),
                          static_cast<short>(X - Room + 1)});
      }
    }
    FRuns[I] = std::move(Runs);
    FWhole[I] = Whole;
    if (L > R) {
      FInk[I] = QRect();
      FInkKnown[I] = Good;
    } else if (L > 0 && T > 0 && R < Scratch.width() - 1 && B < Scratch.height() - 1) {
      FInk[I] = QRect(QPoint(L - Room, T - Room), QPoint(R - Room, B - Room));
      FInkKnown[I] = Good;
    }
  }
}

bool TSimpleGlyphs::Ink(const Char* S, std::size_t N, QRect& Box, bool& Whole) {
  int W;
  if (!Width(S, N, W)) return false;
  int L = INT_MAX, T = INT_MAX, R = INT_MIN, B = INT_MIN;
  Whole = true;
  int X = 0;
  for (std::size_t I = 0; I < N; ++I) {
    const std::size_t C = S[I] - FirstChar;
    if (FInkKnown[C] == Unknown) FindInk(C);
    if (FInkKnown[C] != Good) return false;
    Whole = Whole && FWhole[C];
    const QRect& G = FInk[C];
    if (!G.isNull()) {
      L = std::min(L, X + G.left());
      T = std::min(T, G.top());
      R = std::max(R, X + G.right());
      B = std::max(B, G.bottom());
    }
    X += FAdvance[C];
  }
  Box = L > R ? QRect() : QRect(QPoint(L, T), QPoint(R, B));
  return true;
}

void TSimpleGlyphs::Blit(QImage& Image, QPoint Baseline, const Char* S, std::size_t N,
                         QRgb Color) {
  const QRgb Opaque = 0xFF000000u | Color;
  const qsizetype Stride = Image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  QRgb* Bits = reinterpret_cast<QRgb*>(Image.bits());
  int X = Baseline.x();
  for (std::size_t I = 0; I < N; ++I) {
    const std::size_t C = S[I] - FirstChar;
    for (const TRun& Run : FRuns[C]) {
      QRgb* Row = Bits + static_cast<qsizetype>(Baseline.y() + Run.Y) * Stride + X;
      std::fill(Row + Run.From, Row + Run.To, Opaque);
    }
    X += FAdvance[C];
  }
}
