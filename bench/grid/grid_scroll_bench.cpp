// A grid of 1,000,000 rows and 10 text columns whose cells are drawn on demand (nothing is
// stored per row). Measures one scroll step by a row and by a page (move the pixels, paint the
// exposed rows) against one full repaint of the visible cells, and prints the time per step
// with its ratio to the full repaint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchForm.h"
#include "BenchReporter.h"
#include "Grids.h"
#include "SysUtils.h"
#include "Units.h"

namespace {
constexpr Integer Rows = 1000000, Cols = 10;

class TVirtualGrid : public TCustomGrid {
public:
  explicit TVirtualGrid(TComponent* AOwner) : TCustomGrid(AOwner) {
    SetColCount(Cols + 1);
    SetRowCount(Rows + 1);
    SetDefaultColWidth(70);
    SetDefaultRowHeight(18);
    SetColWidths(0, 40);
  }
  using TCustomGrid::MoveTopLeft;

protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState) override {
    String Text = ARow == 0   ? u"Column " + IntToStr(ACol)
                  : ACol == 0 ? IntToStr(ARow)
                              : IntToStr(ARow * 16 + ACol);
    Canvas()->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Text);
  }
};

struct TBench : TBenchForm<TVirtualGrid> {
  TBench() : TBenchForm(800, 600) { ShowPainted(); }
};

void BM_FullRepaint(benchmark::State& State) {
  TBench B;
  for (auto _ : State) {
    B.Control->Invalidate();
    B.F.FlushPaint();
  }
}

void ScrollSteps(benchmark::State& State, bool Pages) {
  TBench B;
  Integer Step = Pages ? B.Control->VisibleRowCount() - 1 : 1;
  Integer Top = 1;
  for (auto _ : State) {
    Top += Step;
    if (Top > Rows - 100) Top = 1;
    B.Control->MoveTopLeft(1, Top);
    B.F.FlushPaint();
  }
}

void BM_ScrollByRow(benchmark::State& State) { ScrollSteps(State, false); }
void BM_ScrollByPage(benchmark::State& State) { ScrollSteps(State, true); }

BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollByRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollByPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  TUnitsScope Units;
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto Full = Reporter.Times.find("BM_FullRepaint");
  if (Full != Reporter.Times.end() && Full->second > 0) {
    std::printf(
        "\n%d-row grid, 10 text columns, 800 x 600: full repaint of the visible cells "
        "%.1f us\n",
        Rows, Full->second);
    for (const char* Name : {"BM_ScrollByRow", "BM_ScrollByPage"}) {
      auto It = Reporter.Times.find(Name);
      if (It != Reporter.Times.end())
        std::printf("%s: %.1f us per step, %.2f of a full repaint\n", Name, It->second,
                    It->second / Full->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
