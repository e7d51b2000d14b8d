// A 200 x 30 button face with a vertical gradient, a 16 x 16 glyph with a transparent colour and a
// raised 3D caption, drawn 10,000 times through the library's painters onto a bitmap, against the
// same drawing made straight on a QImage with one QPainter (the same bands, the same colour-keyed
// glyph, the same two text passes and edges). Prints the median of five runs of each and the
// ratio painters / reference.
#include <QBitmap>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Forms.h"
#include "Units.h"
#include "VLKGraphUtilsText.h"

namespace {
constexpr int W = 200, H = 30, Draws = 10000, Runs = 5;

QColor Q(TColor C) {
  Integer R = ColorToRGB(C);
  return QColor(R & 0xFF, (R >> 8) & 0xFF, (R >> 16) & 0xFF);
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

template <class F>
double TimeMs(F Draw) {
  auto T0 = std::chrono::steady_clock::now();
  for (int I = 0; I < Draws; ++I) Draw();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}
}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TUnitsScope Units;
  Application->Initialize();

  TBitmap Target;
  Target.SetSize(W, H);
  TBitmap Glyph;
  Glyph.SetSize(16, 16);
  Glyph.Canvas()->Brush()->SetColor(0xFF00FF);
  Glyph.Canvas()->FillRect({0, 0, 16, 16});
  Glyph.Canvas()->Brush()->SetColor(0x00AA00);
  Glyph.Canvas()->FillRect({3, 3, 13, 13});
  TVLKGradient Gradient(nullptr);
  Gradient.SetColor(0xF0E0D0);
  Gradient.SetEndColor(0x806040);
  TVLK3DCaption Caption(nullptr);
  Caption.SetStyle(tdRaised);
  TVLKGlyphTextLayout Layout(nullptr);
  Layout.SetAlignment(agCenter);
  TCanvas* C = Target.Canvas();
  C->Font()->SetName(u"DejaVu Sans");
  C->Font()->SetHeight(-13);

  auto Library = [&] {
    TPaintBracket Paint(C);
    TRect R{0, 0, W, H};
    Gradient.PaintGradient(C, R);
    VLKDrawStdFrame(C, R, lsRaised, BF_RECT);
    TVLKGlyphTransp T{gtColor, nullptr, 0xFF00FF};
    TRect Src{0, 0, 16, 16};
    VLKDrawTextAndGlyphExt(C, u"Uložit", &Caption, R, Glyph.Canvas(), Src, &Layout, false, false, T,
                           {dtEnabled}, DT_SINGLELINE);
  };

  QImage Img(W, H, QImage::Format_RGB32);
  QImage QGlyph(16, 16, QImage::Format_RGB32);
  QGlyph.fill(QColor(0xFF, 0x00, 0xFF));
  {
    QPainter P(&QGlyph);
    P.fillRect(3, 3, 10, 10, QColor(0x00, 0xAA, 0x00));
  }
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setPixelSize(13);
  Font.setStyleStrategy(QFont::NoAntialias);
  const TVLKColorList& Bands = *Gradient.ColorList();
  std::vector<QColor> QBands;
  for (TColor B : Bands) QBands.push_back(Q(B));
  auto Reference = [&] {
    QPainter P(&Img);
    int N = static_cast<int>(QBands.size());
    for (int I = 0; I < N; ++I) P.fillRect(0, I * H / N, W, (I + 1) * H / N - I * H / N, QBands[I]);
    P.setPen(Q(clBtnHighlight));
    P.drawLine(0, 0, W - 1, 0);
    P.drawLine(0, 0, 0, H - 1);
    P.setPen(Q(cl3DDkShadow));
    P.drawLine(0, H - 1, W - 1, H - 1);
    P.drawLine(W - 1, 0, W - 1, H - 1);
    // The glyph through a mask of its key colour, as the painter does.
    QImage Masked = QGlyph.convertToFormat(QImage::Format_ARGB32);
    QBitmap Mask = QBitmap::fromImage(QGlyph.createMaskFromColor(qRgb(0xFF, 0x00, 0xFF), Qt::MaskOutColor));
    Masked.setAlphaChannel(Mask.toImage().convertToFormat(QImage::Format_Grayscale8));
    P.drawImage(70, 7, Masked);
    P.setFont(Font);
    P.setPen(Q(clBtnHighlight));
    P.drawText(89, 20, QStringLiteral("Uložit"));
    P.setPen(Qt::black);
    P.drawText(90, 21, QStringLiteral("Uložit"));
  };

  std::vector<double> Lib, Ref;
  for (int R = 0; R < Runs; ++R) {
    Lib.push_back(TimeMs(Library));
    Ref.push_back(TimeMs(Reference));
  }
  double L = Median(Lib), F = Median(Ref);
  std::printf("%d button faces %d x %d (gradient, glyph, 3D caption), median of %d runs: painters "
              "%.1f ms (%.1f us each), reference %.1f ms (%.1f us each), ratio %.2f\n",
              Draws, W, H, Runs, L, L * 1000 / Draws, F, F * 1000 / Draws, L / F);
  return 0;
}
