// Typing 10,000 characters into a memo (key by key through the form's key translation, a line
// break every 60 characters, with and without word wrap) and assigning 100,000 lines to a
// memo's Lines, each against a plain std::u16string append of the same text. Prints the times
// and the ratios memo / append.
//
// Typing cost per key as the text grows: 1,000, 10,000 and 50,000 keys into a plain memo (lines
// of 60), a memo with both scroll bars, one long line and one word-wrapped paragraph. Prints the
// median per-key CPU time of three runs and its ratio to the plain memo's at the same length: a
// flat cost stays near 1 whatever the length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchForm.h"
#include "BenchReporter.h"
#include "Edits.h"
#include "StringLists.h"
#include "SysUtils.h"
#include "Units.h"

namespace {
constexpr int TypedChars = 10000, AssignedLines = 100000;

// The key typed at step I: words of five letters, a blank between, Enter every 60 characters.
Word KeyAt(int I) {
  if (I % 60 == 59) return VK_RETURN;
  if (I % 6 == 5) return VK_SPACE;
  return static_cast<Word>('A' + I % 26);
}

void TypeInto(benchmark::State& State, bool Wrap) {
  TBenchForm<TMemo> B(400, 300);
  TForm& F = B.F;
  TMemo* M = B.Control;
  M->SetWordWrap(Wrap);
  F.Show();
  for (auto _ : State) {
    M->SetText(String());
    M->SetFocus();
    for (int I = 0; I < TypedChars; ++I) F.SimulateKey(KeyAt(I));
    F.FlushPaint();
    benchmark::DoNotOptimize(M->Text().size());
  }
  F.Hide();
}
void BM_MemoTyping(benchmark::State& State) { TypeInto(State, false); }
void BM_MemoTypingWrapped(benchmark::State& State) { TypeInto(State, true); }

enum TTypingCase { tcPlain, tcScrollBars, tcLongLine, tcWrapped };
const char* const CaseNames[] = {"plain memo", "scroll bars", "one long line", "wrapped paragraph"};

// The key at step I of a case: words of five letters; lines of 60 only in the memo cases.
Word CaseKeyAt(TTypingCase Case, int I) {
  if (Case == tcLongLine || Case == tcWrapped) return I % 6 == 5 ? VK_SPACE : 'A' + I % 26;
  return KeyAt(I);
}

void BM_TypingCost(benchmark::State& State) {
  const auto Case = static_cast<TTypingCase>(State.range(0));
  const int Keys = static_cast<int>(State.range(1));
  Application->Initialize();
  TForm F(nullptr);
  F.SetClientSize(400, 300);
  auto* M = new TMemo(&F);
  M->SetParent(&F);
  M->SetBounds(0, 0, 400, 300);
  M->SetWordWrap(Case == tcWrapped);
  if (Case == tcScrollBars) M->SetScrollBars(ssBoth);
  F.Show();
  for (auto _ : State) {
    M->SetText(String());
    M->SetFocus();
    for (int I = 0; I < Keys; ++I) F.SimulateKey(CaseKeyAt(Case, I));
    F.FlushPaint();
    benchmark::DoNotOptimize(M->Text().size());
  }
  F.Hide();
}

void BM_AppendTyping(benchmark::State& State) {
  for (auto _ : State) {
    std::u16string S;
    for (int I = 0; I < TypedChars; ++I) {
      Word K = KeyAt(I);
      if (K == VK_RETURN)
        S += u"\r\n";
      else
        S += static_cast<char16_t>(K == VK_SPACE ? u' ' : K + 32);
    }
    benchmark::DoNotOptimize(S.size());
  }
}

TStringList& Source() {
  static TStringList L;
  if (L.Count() == 0)
    for (int I = 0; I < AssignedLines; ++I) L.Add(u"Line " + IntToStr(I) + u" of the memo text");
  return L;
}

void BM_MemoLinesAssign(benchmark::State& State) {
  TBenchForm<TMemo> B(400, 300);
  TMemo* M = B.Control;
  TStringList& L = Source();
  for (auto _ : State) {
    M->Lines()->Assign(&L);
    benchmark::DoNotOptimize(M->Lines()->Count());
  }
}

void BM_AppendLines(benchmark::State& State) {
  TStringList& L = Source();
  for (auto _ : State) {
    std::u16string S;
    for (int I = 0; I < AssignedLines; ++I) {
      S += L.Strings(I);
      S += u"\r\n";
    }
    benchmark::DoNotOptimize(S.size());
  }
}

BENCHMARK(BM_MemoTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoTypingWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoLinesAssign)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingCost)
    ->ArgsProduct({{tcPlain, tcScrollBars, tcLongLine, tcWrapped}, {1000, 10000, 50000}})
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  InitializeUnits();
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto Ratio = [&](const char* A, const char* B) {
    if (const double R = Reporter.Ratio(A, B))
      std::printf("%s %.1f ms, %s %.3f ms, ratio %.0f\n", A, Reporter.Times[A], B,
                  Reporter.Times[B], R);
  };
  std::printf("\n");
  Ratio("BM_MemoTyping", "BM_AppendTyping");
  Ratio("BM_MemoTypingWrapped", "BM_AppendTyping");
  Ratio("BM_MemoLinesAssign", "BM_AppendLines");
  // Per key, in microseconds (the times are in milliseconds).
  std::printf("\ntyping cost per key (median of 3 runs, CPU), us; ratio to the plain memo\n");
  for (int Keys : {1000, 10000, 50000}) {
    // The median's name carries the run settings after the arguments.
    auto Median = [&, Keys](int Case) {
      const std::string Prefix =
          "BM_TypingCost/" + std::to_string(Case) + "/" + std::to_string(Keys) + "/";
      for (const auto& [Name, Ms] : Reporter.CpuMedians)
        if (Name.rfind(Prefix, 0) == 0) return Ms;
      return -1.0;
    };
    const double Plain = Median(tcPlain) > 0 ? Median(tcPlain) * 1000.0 / Keys : 0;
    for (int Case = tcPlain; Case <= tcWrapped; ++Case) {
      if (Median(Case) < 0) continue;
      const double PerKey = Median(Case) * 1000.0 / Keys;
      std::printf("%6d keys  %-18s %8.1f us  x%.1f\n", Keys, CaseNames[Case], PerKey,
                  Plain > 0 ? PerKey / Plain : 0.0);
    }
  }
  benchmark::Shutdown();
  FinalizeUnits();
}
