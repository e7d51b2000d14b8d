// The system's message icons, drawn by the framework itself at 32 x 32: warning (a yellow
// triangle with "!"), error (a red disc with a white cross), information (a speech bubble with
// "i") and question (a speech bubble with "?"). Drawn once per process.
#include <QPainter>
#include <QPainterPath>

#include <map>

#include "QtBridge.h"

namespace {
// The icon's canvas: 32 x 32 premultiplied ARGB, cleared to transparent so that whatever no shape
// covers stays see-through where the icon is drawn.
QImage NewIcon() {
  QImage Img(32, 32, QImage::Format_ARGB32_Premultiplied);
  Img.fill(Qt::transparent);
  return Img;
}

// Centres Text in Box in a bold font of PixelSize pixels, in Color; the font and pen stay selected
// on P afterwards.
void Glyph(QPainter& P, const QString& Text, const QRectF& Box, const QColor& Color,
           int PixelSize) {
  QFont F(u"DejaVu Sans"_qs);
  F.setPixelSize(PixelSize);
  F.setBold(true);
  P.setFont(F);
  P.setPen(Color);
  P.drawText(Box, Qt::AlignCenter, Text);
}

// Painted back to front: the triangle's path is filled shifted by (1, 1.5) in translucent black as
// a shadow, then the outlined yellow triangle goes over it, then the "!".
QImage DrawWarning() {
  QImage Img = NewIcon();
  QPainter P(&Img);
  P.setRenderHint(QPainter::Antialiasing);
  QPainterPath Tri;
  Tri.moveTo(16, 2);
  Tri.lineTo(30.5, 28.5);
  Tri.lineTo(1.5, 28.5);
  Tri.closeSubpath();
  P.fillPath(Tri.translated(1, 1.5), QColor(0, 0, 0, 80));
  P.setPen(QPen(QColor(0, 0, 0), 1.2));
  P.setBrush(QColor(255, 221, 0));
  P.drawPath(Tri);
  Glyph(P, u"!"_qs, QRectF(1, 8, 30, 21), Qt::black, 19);
  return Img;
}

// Same order as the warning: a translucent disc 1.5 right and 2 down as the shadow, the red disc,
// then two round-capped white strokes that cross at (15.5, 15.5), the disc's centre.
QImage DrawError() {
  QImage Img = NewIcon();
  QPainter P(&Img);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(0, 0, 0, 80));
  P.drawEllipse(QRectF(3, 3.5, 28, 28));
  P.setPen(QPen(QColor(128, 0, 0), 1.2));
  P.setBrush(QColor(230, 0, 0));
  P.drawEllipse(QRectF(1.5, 1.5, 28, 28));
  P.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(10, 10), QPointF(21, 21));
  P.drawLine(QPointF(21, 10), QPointF(10, 21));
  return Img;
}

// An ellipse over the upper 22 pixels united with a triangular tail toward the lower left; being
// one path, the outline runs around the joined shape, not across the join.
QPainterPath Bubble() {
  QPainterPath B;
  B.addEllipse(QRectF(1.5, 1.5, 28, 22));
  QPainterPath Tail;
  Tail.moveTo(8, 19);
  Tail.lineTo(5, 30);
  Tail.lineTo(16, 22);
  Tail.closeSubpath();
  return B.united(Tail);
}

// The glyph is centred in the ellipse's box, not the whole icon, so it stays clear of the tail.
QImage DrawBubble(const QString& Text, const QColor& TextColor) {
  QImage Img = NewIcon();
  QPainter P(&Img);
  P.setRenderHint(QPainter::Antialiasing);
  QPainterPath B = Bubble();
  P.fillPath(B.translated(1.5, 1.5), QColor(0, 0, 0, 80));
  P.setPen(QPen(QColor(0, 0, 0), 1.2));
  P.setBrush(Qt::white);
  P.drawPath(B);
  Glyph(P, Text, QRectF(1.5, 1.5, 28, 22), TextColor, 17);
  return Img;
}

// A function-local static: the first call makes sure the Qt application exists before any painter
// or font is used and fills the map once; the images live for the rest of the process.
const std::map<HICON, QImage>& Icons() {
  static const std::map<HICON, QImage> M = [] {
    EnsureQtApplication();
    std::map<HICON, QImage> R;
    R[IDI_WARNING] = DrawWarning();
    R[IDI_ERROR] = DrawError();
    R[IDI_INFORMATION] = DrawBubble(u"i"_qs, QColor(0, 0, 255));
    R[IDI_QUESTION] = DrawBubble(u"?"_qs, QColor(0, 0, 255));
    // Drawn without antialiasing, so the 27 x 23 outline strokes the same 28 x 24 pixels as the
    // fill.
    R[IDI_APPLICATION] = [] {
      QImage Img = NewIcon();
      QPainter P(&Img);
      P.fillRect(QRect(2, 4, 28, 24), Qt::white);
      P.fillRect(QRect(2, 4, 28, 5), QColor(0, 0, 128));
      P.setPen(Qt::black);
      P.drawRect(QRect(2, 4, 27, 23));
      return Img;
    }();
    return R;
  }();
  return M;
}
}  // namespace

// Only a null instance has icons; the handle is the icon id itself, so SystemIconImage looks it up
// directly. Unknown ids and any other instance give 0.
HICON LoadIcon(HINSTANCE Instance, Integer IconId) {
  if (Instance != 0) return 0;
  switch (IconId) {
    case IDI_APPLICATION:
    case IDI_HAND:
    case IDI_QUESTION:
    case IDI_EXCLAMATION:
    case IDI_ASTERISK: return IconId;
    case IDI_WINLOGO: return IDI_APPLICATION;
    default: return 0;
  }
}

// Null for 0 and for any handle with no drawn image.
const QImage* SystemIconImage(HICON Icon) {
  auto It = Icons().find(Icon);
  return It == Icons().end() ? nullptr : &It->second;
}
