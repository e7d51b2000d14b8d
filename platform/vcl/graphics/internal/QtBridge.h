// Framework-internal bridge to Qt: the application object, colour and font conversion.
// Only the framework's own .cpp files include it.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTextOption>

#include "Files.h"
#include "Graphics.h"
#include "QtApplication.h"
#include "WinTypes.h"


inline QString ToQString(const String& S) {
  return QString::fromUtf16(S.data(), static_cast<qsizetype>(S.size()));
}
inline String FromQString(const QString& S) {
  return String(reinterpret_cast<const Char*>(S.utf16()), static_cast<std::size_t>(S.size()));
}
// A file name of the program as the Linux path Qt opens (the runtime's path resolver).
inline QString ToLocalPath(const String& FileName) {
  return QString::fromStdString(ResolvePath(FileName));
}
inline QRgb ToQRgb(TColor Color) {
  Integer C = ColorToRGB(Color);
  return qRgb(GetRValue(C), GetGValue(C), GetBValue(C));
}
inline QColor ToQColor(TColor Color) { return QColor(ToQRgb(Color)); }
inline TColor FromQRgb(QRgb C) { return RGB(qRed(C), qGreen(C), qBlue(C)); }
inline QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }
QFont ToQFont(const TFont* Font);

// The glyphs of a font for text that needs no shaping (SimpleText.cpp): a text whose characters
// and neighbouring pairs are known to come out of the shaper as the font's own glyphs at their
// hinted advances is measured and drawn from them. Home thread only, as the fonts.
class TSimpleGlyphs {
public:
  TSimpleGlyphs(const QFont& Font, const QFontMetrics& Metrics);
  // The width of S[0..N) when it is such a text; false (W untouched) when it needs the shaper.
  bool Width(const Char* S, std::size_t N, int& W);
  // Draws S[0..N) with its base line starting at Baseline in the painter's pen; false (nothing
  // drawn) when it needs the shaper.
  bool Draw(QPainter& P, QPoint Baseline, const Char* S, std::size_t N);
  // The pixels Draw would set for S[0..N) with its base line starting at (0, 0): the bounding
  // box of every glyph's drawn pixels (empty for blanks), and whether every glyph is drawn in
  // whole pixels of the pen (not smoothed); false when it is not such a text.
  bool Ink(const Char* S, std::size_t N, QRect& Box, bool& Whole);
  // Sets the pixels Draw would set for S[0..N) in Color straight in Image (32 bits a pixel:
  // RGB32 or ARGB32, opaque), the base line starting at Baseline (image coordinates). Only for
  // a text Ink found whole, whose every pixel lies where the painter would have drawn it.
  void Blit(QImage& Image, QPoint Baseline, const Char* S, std::size_t N, QRgb Color);

private:
  // Finds the drawn pixels of a good character's glyph at the origin by drawing it once.
  void FindInk(std::size_t Index);
  bool CharGood(Char C);
  bool PairGood(Char A, Char B);
  // Whether the shaper gives S exactly these glyphs of the font at these positions.
  bool Shapes(const QString& S, const quint32* Glyphs, const int* X) const;
  QFont FFont;
  QFontMetrics FMetrics;
  QRawFont FRaw;
  bool FUsable = false;
  std::vector<unsigned char> FChar, FPair;  // unknown, good or bad per character and pair
  std::vector<quint32> FGlyph;
  std::vector<int> FAdvance;
  std::vector<QRect> FInk;
  std::vector<unsigned char> FInkKnown;  // unknown, good (FInk holds it) or bad (too large)
  // A glyph's pixels as runs of one row (Y, X from, X to exclusive) from its origin; FWhole says
  // whether the glyph sets whole pixels only (no smoothing), so that the runs say all it draws.
  struct TRun {
    short Y, From, To;
  };
  std::vector<std::vector<TRun>> FRuns;
  std::vector<unsigned char> FWhole;
  QList<quint32> FGlyphs;  // a drawn run's buffers, kept for the next
  QList<QPointF> FPositions;
};

// A font description's Qt font, metrics and simple glyphs, shared by every font of the same
// face, height and style (the colour does not change a glyph).
struct TSharedFont {
  String Name;
  Integer Height;
  TFontStyles Style;
  bool Smooth;
  QFont Font;
  QFontMetrics Metrics;
  mutable std::unique_ptr<TSimpleGlyphs> Simple;  // made when first asked
};
// Whether the font's letters are antialiased (its quality asks for smoothing).
inline bool Smooth(const TFont* Font) {
  return Font->Quality() == fqAntialiased || Font->Quality() == fqClearType ||
         Font->Quality() == fqClearTypeNatural;
}
// The font's Qt font and metrics, kept in the font while its description stays the same.
const QFont& CachedQFont(const TFont* Font);
const QFontMetrics& CachedFontMetrics(const TFont* Font);
// The simple glyphs of the font's description.
TSimpleGlyphs& SimpleGlyphs(const TFont* Font);

// A canvas's path (BeginPath .. EndPath): outlines in canvas coordinates.
struct TCanvasPath {
  QPainterPath Outline;
  bool Recording = false;
};
// Adds text drawn at the base-line point P to the canvas's path when it is recording; false
// (nothing done) otherwise.
bool AddTextToPath(TCanvas* Canvas, QPointF P, const QFont& Font, const QString& Text);

// A painter for one drawing call on a surface: clipped, translated to the canvas origin, no
// smoothing. Inside a paint bracket on the same image it is the bracket's painter (its clip and
// origin set for this surface, and not set again while the next call's are the same); otherwise
// a painter of its own.
class TSurfacePainter {
  QPainter* FOwn = nullptr;  // set by Make when no bracket's painter serves
  QPainter& Make(const TCanvasSurface& S);

public:
  explicit TSurfacePainter(const TCanvasSurface& S) : P(Make(S)) {}
  ~TSurfacePainter();
  // A call that changes P's clip or transform says so first: the next call sets them again.
  void Unplace();
  TSurfacePainter(const TSurfacePainter&) = delete;
  TSurfacePainter& operator=(const TSurfacePainter&) = delete;
  QPainter& P;
};
// The bracket's shared painter: opened on an image (a ticket, 0 when another image holds it),
// closed by the ticket; released at once before the image is resized or replaced.
UInt64 OpenSharedPainter(QImage* Image);
void CloseSharedPainter(UInt64 Ticket);
void ReleaseSharedPainter(const QImage* Image);

// The surface's clip as a region: its rectangle less the excluded ones.
QRegion ClipRegion(const TCanvasSurface& S);
// The image of a system icon (32 x 32, with alpha); nullptr for an unknown handle.
const QImage* SystemIconImage(HICON Icon);
