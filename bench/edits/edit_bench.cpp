// Typing 10,000 characters into a memo (key by key through the form's key translation, a line
// break every 60 characters, with and without word wrap) and assigning 100,000 lines to a
// memo's Lines, each against a plain std::u16string append of the same text. Prints the times
// and the ratios memo / append.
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
  benchmark::Shutdown();
  FinalizeUnits();
}
