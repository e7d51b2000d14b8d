// CPU time per KB of text for the search-word list, for texts of 1, 10 and 100 KB, with the ratio
// against a reference measured in the same run: a plain split of the same text into upper-case
// words at blanks (the least any word list has to do). CPU time, so that other work on the
// machine does not blur the figures. The text mixes what records hold (names,
// addresses with numbers and symbols, ordinals) with what made the word generation explode
// (dotted, hyphenated and ampersand codes, runs of single letters). A linear word list keeps
// its time per KB about flat from 10 KB on (1 KB carries the fixed cost of a run; at 100 KB the
// words no longer fit the caches, which slows the reference as much), where the word generation
// that grew with a high power of a word's special characters took seconds per KB. The peak
// memory of the process is printed at the end.
//
//   bench_searchwords [google benchmark options]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchReporter.h"
#include "Classes.h"
#include "DA_ParseWords.h"
#include "SysUtils.h"

namespace {

const std::size_t kSizesKB[] = {1, 10, 100};

String MakeText(std::size_t Bytes) {
  static const Char* const pieces[] = {
      u"John R. Smith & Sons, 21 Main St.",
      u"O'Neil-Baker Ltd. #12 @ 5% off",
      u"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t",
      u"x-1-y-2-z-3-w-4-v-5-u-6-t-7-s-8",
      u"A B C D E F G H I J",
      u"1ST 2ND 3RD floor, 1000000 units",
      u"a&b&c.d-e&f.g-h&i.j-k&l.m-n&o.p",
      u"Straße Nr. 7 -N- \u201Cquoted\u201D",
  };
  String s;
  std::size_t k = 0;
  while (s.size() < Bytes) {
    s += pieces[k++ % 8];
    s += u' ';
  }
  s.resize(Bytes);
  return s;
}

std::vector<String>& Texts() {
  static std::vector<String> texts = [] {
    std::vector<String> t;
    for (std::size_t kb : kSizesKB) t.push_back(MakeText(kb * 1024));
    return t;
  }();
  return texts;
}

// The reference: upper-case the text and split it at blanks into a vector of words.
void Reference(benchmark::State& state, const String* text) {
  for (auto _ : state) {
    std::vector<String> list;
    String word;
    for (Char c : *text) {
      if (c == u' ') {
        if (!word.empty()) list.push_back(word);
        word.clear();
      } else {
        word += (c >= u'a' && c <= u'z') ? Char(c - 32) : c;
      }
    }
    if (!word.empty()) list.push_back(word);
    benchmark::DoNotOptimize(list.data());
  }
}

void Words(benchmark::State& state, const String* text) {
  TDA_ParseWordList words;
  words.SetMaxWordLen(30);
  words.SetNumber_First(u"FIRST");
  words.SetNumber_Second(u"SECOND");
  for (auto _ : state) {
    TStringList list;
    words.Execute(*text, &list);
    benchmark::DoNotOptimize(list.Count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (std::size_t i = 0; i < Texts().size(); ++i) {
    const std::string kb = std::to_string(kSizesKB[i]) + "KB";
    benchmark::RegisterBenchmark(("reference/" + kb).c_str(), Reference, &Texts()[i])
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("words/" + kb).c_str(), Words, &Texts()[i])
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  TBenchReporter collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  std::printf("\n%-8s %16s %16s %10s\n", "text", "reference/KB", "words/KB", "words/ref");
  for (std::size_t kb : kSizesKB) {
    const std::string name = std::to_string(kb) + "KB";
    const double ref = collector.CpuNanos["reference/" + name];
    const double wrd = collector.CpuNanos["words/" + name];
    if (ref <= 0 || wrd <= 0) continue;
    std::printf("%-8s %13.2f us %13.2f us %9.1fx\n", name.c_str(), ref / 1e3 / double(kb),
                wrd / 1e3 / double(kb), wrd / ref);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
  return 0;
}
