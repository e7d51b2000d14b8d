// The canvas's extended text output (reference alignment, escapement, character extra) and its
// text paths.
#include <QtMath>

#include "Graphics.h"
#include "Guards.h"
#include "QtBridge.h"

namespace {
QFont SpacedFont(const TCanvas* C) {
  QFont F = CachedQFont(C->Font());
  if (C->TextCharacterExtra() != 0) F.setLetterSpacing(QFont::AbsoluteSpacing, C->TextCharacterExtra());
  return F;
}
}  // namespace

bool AddTextToPath(TCanvas* Canvas, QPointF P, const QFont& Font, const QString& Text) {
  TCanvasPath* Path = Canvas->Path();
  if (!Path || !Path->Recording) return false;
  Path->Outline.addText(P, Font, Text);
  return true;
}

Integer TCanvas::ExtTextWidth(const String& Text) const {
  return QFontMetrics(SpacedFont(this)).horizontalAdvance(ToQString(Text));
}

void TCanvas::ExtTextOut(Integer X, Integer Y, UINT Options, const TRect* LogicalR,
                         const String& Text) {
  QFont F = SpacedFont(this);
  QFontMetrics FM(F);
  QString T = ToQString(Text);
  // ETO_RTLREADING: the runs read from the right, the text still placed by the alignment.
  const bool RightToLeft = Options & ETO_RTLREADING;
  QTextOption Reading;
  Reading.setTextDirection(Qt::RightToLeft);
  qreal W = RightToLeft ? FM.horizontalAdvance(T, Reading) : FM.horizontalAdvance(T);
  qreal DX = 0, DY = FM.ascent();
  if ((FTextAlign & TA_CENTER) == TA_CENTER)
    DX = -W / 2;
  else if (FTextAlign & TA_RIGHT)
    DX = -W;
  if ((FTextAlign & TA_BASELINE) == TA_BASELINE)
    DY = 0;
  else if (FTextAlign & TA_BOTTOM)
    DY = -FM.descent();
  TRect MappedR;
  const TRect* R = LogicalR;
  if (FMapped) {
    // The text stays upright and unscaled: its box (as the alignment places it) is mapped and
    // the reference point moved so that the same alignment puts the box at the mapped place.
    Integer BoxDX = qRound(DX), BoxDY = qRound(DY) - FM.ascent();
    TPoint At = MapRect({X + BoxDX, Y + BoxDY, X + BoxDX + qRound(W), Y + BoxDY + FM.height()})
                    .TopLeft();
    X = At.X - BoxDX;
    Y = At.Y - BoxDY;
    if (LogicalR) {
      MappedR = MapRect(*LogicalR);
      R = &MappedR;
    }
  }
  // The escapement turns the base line counter-clockwise about the reference point.
  QTransform Turn;
  Turn.translate(X, Y);
  Turn.rotate(-FFont->Orientation() / 10.0);
  if (FPath && FPath->Recording) {
    QPainterPath Glyphs;
    Glyphs.addText(QPointF(DX, DY), F, T);
    FPath->Outline.addPath(Turn.map(Glyphs));
    return;
  }
  TCanvasSurface S = CurrentSurface();
  if (!S.Image || S.Image->isNull()) return;
  {
    TSurfacePainter SP(S);
    SP.Unplace();
    if (R && (Options & ETO_CLIPPED)) SP.P.setClipRect(ToQRect(*R), Qt::IntersectClip);
    if (R && (Options & ETO_OPAQUE)) SP.P.fillRect(ToQRect(*R), ToQColor(FBrush->Color()));
    SP.P.setTransform(Turn, true);
    if (FBrush->Style() != bsClear && !(Options & ETO_OPAQUE))
      SP.P.fillRect(QRectF(DX, DY - FM.ascent(), W, FM.height()), ToQColor(FBrush->Color()));
    SP.P.setFont(F);
    SP.P.setPen(ToQColor(FFont->Color()));
    const Qt::LayoutDirection OldDirection = SP.P.layoutDirection();
    SP.P.setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    auto PutBack = OnScopeExit([&] { SP.P.setLayoutDirection(OldDirection); });
    SP.P.drawText(QPointF(DX, DY), T);
  }
  SurfaceChanged(S.Clip);
}

void TCanvas::BeginPath() {
  if (!FPath) FPath = std::make_unique<TCanvasPath>();
  FPath->Outline = QPainterPath();
  FPath->Recording = true;
}

void TCanvas::EndPath() {
  if (FPath) FPath->Recording = false;
}

bool TCanvas::PathRecording() const { return FPath && FPath->Recording; }

void TCanvas::StrokePath() {
  if (!FPath || FPath->Recording) return;
  QPainterPath Outline = FPath->Outline;
  FPath->Outline = QPainterPath();
  TCanvasSurface S = CurrentSurface();
  if (!S.Image || S.Image->isNull() || Outline.isEmpty()) return;
  if (FPen->Style() == psClear) return;
  {
    TSurfacePainter SP(S);
    QPen P(ToQColor(FPen->Color()));
    P.setWidth(std::max(1, FPen->Width()));
    SP.P.strokePath(Outline, P);
  }
  SurfaceChanged(S.Clip);
}
