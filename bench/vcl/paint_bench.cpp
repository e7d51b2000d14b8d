// A 40 x 50-cell grid-like control drawing a text and two lines per cell, repainted 100 times
// through the framework (paint bracket, cached surface and font metrics), against the same
// drawing done straight on a QImage with one QPainter per repaint. Prints both figures and the
// ratio framework / reference.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchForm.h"
#include "BenchReporter.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "Units.h"

namespace {
// 40 cells of 24 px by 50 of 16 px give a 960 x 800 area; each timed iteration draws 2000 cells
// 100 times.
constexpr int Cols = 40, Rows = 50, CellW = 24, CellH = 16, Repaints = 100;

// Text of cell (C, R) is its row-major number: cell (3, 2) shows 2 * 40 + 3 = 83.
String CellText(int C, int R) { return IntToStr(R * Cols + C); }

class TGridLike : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  // Each cell draws its number over a background clipped to the cell less one pixel, then a line
  // on its right and bottom edges; the colour alternates with the parity of R + Col.
  void Paint() override {
    TCanvas* C = Canvas();
    C->Pen()->SetColor(clBtnShadow);
    for (int R = 0; R < Rows; ++R)
      for (int Col = 0; Col < Cols; ++Col) {
        TRect Cell{Col * CellW, R * CellH, Col * CellW + CellW, R * CellH + CellH};
        C->Brush()->SetColor((R + Col) % 2 ? clWindow : clBtnFace);
        C->TextRect({Cell.Left, Cell.Top, Cell.Right - 1, Cell.Bottom - 1}, Cell.Left + 2,
                    Cell.Top + 1, CellText(Col, R));
        C->MoveTo(Cell.Right - 1, Cell.Top);
        C->LineTo(Cell.Right - 1, Cell.Bottom);
        C->MoveTo(Cell.Left, Cell.Bottom - 1);
        C->LineTo(Cell.Right, Cell.Bottom - 1);
      }
  }
};

void BM_FrameworkPaint(benchmark::State& State) {
  TBenchForm<TGridLike> B(Cols * CellW, Rows * CellH);
  B.ShowPainted();
  // Each timed iteration calls Repaint 100 times.
  for (auto _ : State)
    for (int I = 0; I < Repaints; ++I) B.Control->Repaint();
  B.F.Hide();
}

void BM_ReferencePaint(benchmark::State& State) {
  Application->Initialize();
  QImage Img(Cols * CellW, Rows * CellH, QImage::Format_RGB32);
  // TFont supplies the default name and height; the QFont copies them, with the height's magnitude
  // as pixel size, so both sides use the same face and size.
  TFont Font;
  QFont QF(QString::fromUtf16(Font.Name().c_str()));
  QF.setPixelSize(std::abs(Font.Height()));
  QF.setHintingPreference(QFont::PreferFullHinting);
  QF.setStyleStrategy(QFont::NoAntialias);
  QFontMetrics FM(QF, &Img);
  // The framework colour is split into bytes: the low byte becomes red, the next green, the next
  // blue.
  const QColor Face(ColorToRGB(clBtnFace) & 0xFF, (ColorToRGB(clBtnFace) >> 8) & 0xFF,
                    (ColorToRGB(clBtnFace) >> 16) & 0xFF);
  const QColor Line(0xA0, 0xA0, 0xA0);
  for (auto _ : State)
    for (int I = 0; I < Repaints; ++I) {
      // One QPainter is opened and closed per repaint, matching one paint per Repaint call on the
      // framework side.
      QPainter P(&Img);
      P.fillRect(Img.rect(), Qt::white);
      P.setFont(QF);
      for (int R = 0; R < Rows; ++R)
        for (int C = 0; C < Cols; ++C) {
          // Width and height are one less than the cell, so right() + 1 and bottom() + 1 land on
          // the cell's last column and row, where the framework draws its lines.
          QRect Cell(C * CellW, R * CellH, CellW - 1, CellH - 1);
          P.fillRect(Cell, (R + C) % 2 ? QColor(Qt::white) : Face);
          P.setPen(Qt::black);
          // The clip keeps long numbers inside the cell, as TextRect does; it is turned off again
          // before the lines are drawn.
          P.setClipRect(Cell);
          P.drawText(QPoint(Cell.left() + 2, Cell.top() + 1 + FM.ascent()),
                     QString::fromUtf16(CellText(C, R).c_str()));
          P.setClipping(false);
          P.setPen(Line);
          P.drawLine(Cell.right() + 1, Cell.top(), Cell.right() + 1, Cell.bottom() + 1);
          P.drawLine(Cell.left(), Cell.bottom() + 1, Cell.right() + 1, Cell.bottom() + 1);
        }
    }
}

BENCHMARK(BM_FrameworkPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller set one, so the run needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TUnitsScope Units;  // the application and screen objects
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto F = Reporter.Times.find("BM_FrameworkPaint"), R = Reporter.Times.find("BM_ReferencePaint");
  // The ratio is printed only when both benchmarks ran; a value above 1 means the framework is
  // slower.
  if (F != Reporter.Times.end() && R != Reporter.Times.end() && R->second > 0)
    std::printf(
        "\n%d repaints of %d x %d cells: framework %.1f ms, reference %.1f ms, ratio %.2f\n",
        Repaints, Cols, Rows, F->second, R->second, F->second / R->second);
  benchmark::Shutdown();
  return 0;
}
