// A 100,000-line name=value list: loading it from text, sorting it and 100,000 IndexOfName
// lookups, each against a reference doing the same work with standard containers and the same
// comparison. Prints the figures and the ratio list / reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchReporter.h"
#include "Classes.h"
#include "SysUtils.h"

namespace {

constexpr int N = 100000;

struct TData {
  String Text;                // the lines in random order, CR LF separated
  std::vector<String> Lines;  // the same lines
  std::vector<String> Names;  // lookup keys: every name once, random order, other case
};

const TData& Data() {
  static const TData D = [] {
    TData R;
    std::mt19937 Rng(12345);
    std::vector<int> Order(N);
    for (int I = 0; I < N; ++I) Order[I] = I;
    std::shuffle(Order.begin(), Order.end(), Rng);
    for (int I : Order) {
      String Line = u"Param_" + IntToStr(I) + u"=value number " + IntToStr(I * 7);
      R.Text += Line + u"\r\n";
      R.Lines.push_back(Line);
    }
    std::shuffle(Order.begin(), Order.end(), Rng);
    for (int I : Order) R.Names.push_back(u"PARAM_" + IntToStr(I));
    return R;
  }();
  return D;
}

struct TAnsiLess {
  bool operator()(const String& A, const String& B) const { return AnsiCompareText(A, B) < 0; }
};

void BM_ListLoad(benchmark::State& State) {
  for (auto _ : State) {
    TStringList L;
    L.SetText(Data().Text);
    benchmark::DoNotOptimize(L.Count());
  }
}

void BM_RefLoad(benchmark::State& State) {
  for (auto _ : State) {
    // The list's own scanning loop, so the ratio measures the list and not the scan.
    std::vector<String> V;
    const String& T = Data().Text;
    ScanTextLines(T,
                  [&](std::size_t Start, std::size_t Length) { V.emplace_back(T, Start, Length); });
    benchmark::DoNotOptimize(V.size());
  }
}

void BM_ListSort(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    TStringList L;
    L.SetText(Data().Text);
    State.ResumeTiming();
    L.SetSorted(true);
    benchmark::DoNotOptimize(L.Count());
  }
}

void BM_RefSort(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    std::vector<String> V = Data().Lines;
    State.ResumeTiming();
    std::sort(V.begin(), V.end(), TAnsiLess());
    benchmark::DoNotOptimize(V.data());
  }
}

// 100,000 lookups on a freshly sorted list (the first lookups build the name index).
void BM_ListIndexOfName(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    TStringList L;
    L.SetText(Data().Text);
    L.SetSorted(true);
    State.ResumeTiming();
    long Sum = 0;
    for (const String& Name : Data().Names) Sum += L.IndexOfName(Name);
    benchmark::DoNotOptimize(Sum);
  }
}

// The same with a map from name to line, built from the lines in the timed part.
void BM_RefIndexOfName(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    const std::vector<String>& Lines = Data().Lines;
    State.ResumeTiming();
    std::map<String, int, TAnsiLess> M;
    for (int I = 0; I < N; ++I) {
      const String& S = Lines[static_cast<std::size_t>(I)];
      M.emplace(S.substr(0, S.find(u'=')), I);
    }
    long Sum = 0;
    for (const String& Name : Data().Names) {
      auto It = M.find(Name);
      Sum += It == M.end() ? -1 : It->second;
    }
    benchmark::DoNotOptimize(Sum);
  }
}

BENCHMARK(BM_ListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListIndexOfName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefIndexOfName)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetCollationLocale(nullptr);  // the same collation on every machine
  Data();
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  std::printf("\n%-14s %12s %12s %8s\n", "step", "list ms", "reference ms", "ratio");
  for (const char* Step : {"Load", "Sort", "IndexOfName"}) {
    auto L = Reporter.Times.find(std::string("BM_List") + Step);
    auto R = Reporter.Times.find(std::string("BM_Ref") + Step);
    if (L == Reporter.Times.end() || R == Reporter.Times.end() || R->second <= 0) continue;
    std::printf("%-14s %12.2f %12.2f %8.2f\n", Step, L->second, R->second, L->second / R->second);
  }
  benchmark::Shutdown();
  return 0;
}
