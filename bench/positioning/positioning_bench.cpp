// Positioning in the buffered dataset's row node list at 1,000, 100,000 and 1,000,000 rows:
//   row number  - SetCurrentPos to a random row (what setting RecNo does in the list),
//   bookmark    - the hex text of a row's key back to bytes, then the row found by its key
//                 (what going to a bookmark does),
//   key         - the row found by its key bytes (what Locate on the key columns does).
// Each against the same work on a plain std::vector of the nodes (an index look-up; a hash map
// from key to index for bookmark and key) and against the list's way before it had an index,
// redone here on the same nodes: to a row, node by node from the nearest of the beginning, the
// end, the middle and the current row; to a key, the 101 rows either side of the current row
// and the newest 101 rows, then key by key from the beginning.
// Every figure is the median of 5 batches of random targets, in nanoseconds per operation; the
// ratios show growth with the row count. Also: the first key look-ups of a list just fetched
// (the first one beyond the rows near the current one builds the key hash and the position
// index in one pass) against the old walk for the same key and against a walk of the whole
// list, medians of 5 lists; the one-time cost of the first far position; the indexes' bytes a
// row; and a fetch's cost per row with the indexes kept (position index and key hash) against
// without.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchReporter.h"
#include "DA_NodeList.h"
#include "DA_Utils.h"

namespace {

constexpr Word KeyLen = 8;  // a db key's length
using Clock = std::chrono::steady_clock;

Int64 KeyOfRow(Integer r) { return static_cast<Int64>(r) * 7919 + 13; }
Int64 KeyOf(const TDA_Node* N) {
  Int64 k;
  std::memcpy(&k, N->KeyData(), KeyLen);
  return k;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// Nanoseconds per operation of Fn over Count operations, median of 5 batches.
template <class F>
double PerOp(Integer Count, F&& Fn) {
  std::vector<double> Runs;
  for (int Run = 0; Run < 5; ++Run) {
    const auto T0 = Clock::now();
    for (Integer i = 0; i < Count; ++i) Fn(i);
    Runs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - T0).count() / Count);
  }
  return Median(Runs);
}

template <class T>
std::string IndexBytesText(const T& L, Integer Rows) {
  if constexpr (requires { L.IndexBytes(); }) {
    char Buf[80];
    std::snprintf(Buf, sizeof Buf, ", indexes %.1f bytes a row",
                  static_cast<double>(L.IndexBytes()) / Rows);
    return Buf;
  }
  return {};
}

template <class T>
void BuildIndexesIfAny(T& L) {
  if constexpr (requires { L.BuildIndexes(); }) L.BuildIndexes();
}

struct TLine {
  Integer Rows;
  const char* What;
  double List, Vector, Walk;
};
std::vector<TLine> Lines;
std::vector<std::string> Notes;

void Measure(Integer Rows) {
  TDA_NodeList L(KeyLen);
  L.FBufferHasEof = false;
  std::vector<TDA_Node*> V;
  V.reserve(static_cast<std::size_t>(Rows));
  std::unordered_map<Int64, Integer> Index;
  Index.reserve(static_cast<std::size_t>(Rows));
  for (Integer r = 0; r < Rows; ++r) {
    const Int64 K = KeyOfRow(r);
    V.push_back(L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&K), false, true));
    Index.emplace(K, r);
  }
  std::mt19937 Rng(42);
  constexpr Integer Targets = 2000;
  std::vector<Integer> Pos(Targets);
  for (Integer& p : Pos) p = 1 + static_cast<Integer>(Rng() % static_cast<unsigned>(Rows));
  std::vector<String> Marks(Targets);
  for (Integer i = 0; i < Targets; ++i) {
    const Int64 K = KeyOfRow(Pos[static_cast<std::size_t>(i)] - 1);
    Marks[static_cast<std::size_t>(i)] = BinaryToHexText(&K, KeyLen);
  }
  // The walk is linear: fewer targets for big lists, so that it ends in seconds.
  const Integer WalkTargets = std::max<Integer>(5, std::min<Integer>(Targets, 20000000 / Rows));
  Int64 Sink = 0;

  // First need builds the position index: one far position.
  {
    const auto T0 = Clock::now();
    L.SetCurrentPos(Rows / 2 + 1);
    const auto T1 = Clock::now();
    char Buf[240];
    std::snprintf(Buf, sizeof Buf,
                  "%8d rows: first far position %.3f ms (builds the position index)", Rows,
                  std::chrono::duration<double, std::milli>(T1 - T0).count());
    Notes.emplace_back(Buf);
  }
  BuildIndexesIfAny(L);

  auto At = [&](Integer i) { return Pos[static_cast<std::size_t>(i)]; };
  // Row number.
  const double RList = PerOp(Targets, [&](Integer i) {
    L.SetCurrentPos(At(i));
    Sink += KeyOf(L.CurRef().Node);
  });
  const double RVec =
      PerOp(Targets, [&](Integer i) { Sink += KeyOf(V[static_cast<std::size_t>(At(i) - 1)]); });
  // The old walk keeps its own current row: the previous target.
  Integer WalkCur = 1;
  TDA_Node* WalkCurNode = V[0];
  const double RWalk = PerOp(WalkTargets, [&](Integer i) {
    const Integer p = At(i);
    // From the nearest of: the beginning (0), the end (Rows + 1), the middle (0), the current.
    Integer From = 0;
    TDA_Node* N = L.BofNode();
    if (Rows + 1 - p < p - From) {
      From = Rows + 1;
      N = L.EofNode();
    }
    if (std::abs(WalkCur - p) < std::abs(From - p)) {
      From = WalkCur;
      N = WalkCurNode;
    }
    for (; From < p; ++From) N = N->Next();
    for (; From > p; --From) N = N->Prev();
    WalkCur = p;
    WalkCurNode = N;
    Sink += KeyOf(N);
  });
  Lines.push_back({Rows, "row number", RList, RVec, RWalk});

  // Bookmark and key.
  Byte Buf[KeyLen];
  auto Walk = [&](const Byte* K) {
    auto Eq = [&](const TDA_Node* N) { return std::memcmp(N->KeyData(), K, KeyLen) == 0; };
    if (Eq(WalkCurNode)) return WalkCurNode;
    if (Rows > 500) {
      TDA_Node* N = WalkCurNode;
      for (Integer k = 0; k < 101 && N->Prev() != L.BofNode(); ++k)
        if (Eq(N = N->Prev())) return N;
      N = WalkCurNode;
      for (Integer k = 0; k < 101 && N->Next() != L.EofNode(); ++k)
        if (Eq(N = N->Next())) return N;
      N = L.EofNode();
      for (Integer k = 0; k < 101 && N->Prev() != L.BofNode(); ++k)
        if (Eq(N = N->Prev())) return N;
    }
    for (TDA_Node* N = L.BofNode()->Next(); N != L.EofNode(); N = N->Next())
      if (Eq(N)) return WalkCurNode = N;
    return static_cast<TDA_Node*>(nullptr);
  };
  auto Mark = [&](Integer i) -> const String& { return Marks[static_cast<std::size_t>(i)]; };
  const double BList = PerOp(Targets, [&](Integer i) {
    HexTextToBinary(Mark(i), Buf, KeyLen);
    Sink += L.LookupCurrentNode(Buf) ? KeyOf(L.CurRef().Node) : 0;
  });
  const double BVec = PerOp(Targets, [&](Integer i) {
    HexTextToBinary(Mark(i), Buf, KeyLen);
    Int64 K;
    std::memcpy(&K, Buf, KeyLen);
    Sink += KeyOf(V[static_cast<std::size_t>(Index.find(K)->second)]);
  });
  const double BWalk = PerOp(WalkTargets, [&](Integer i) {
    HexTextToBinary(Mark(i), Buf, KeyLen);
    Sink += KeyOf(Walk(Buf));
  });
  Lines.push_back({Rows, "bookmark", BList, BVec, BWalk});

  auto KeyAt = [&](Integer i) { return KeyOfRow(At(i) - 1); };
  const double KList = PerOp(Targets, [&](Integer i) {
    const Int64 K = KeyAt(i);
    Sink += L.LookupCurrentNode(reinterpret_cast<const Byte*>(&K)) ? KeyOf(L.CurRef().Node) : 0;
  });
  const double KVec = PerOp(Targets, [&](Integer i) {
    Sink += KeyOf(V[static_cast<std::size_t>(Index.find(KeyAt(i))->second)]);
  });
  const double KWalk = PerOp(WalkTargets, [&](Integer i) {
    const Int64 K = KeyAt(i);
    Sink += KeyOf(Walk(reinterpret_cast<const Byte*>(&K)));
  });
  Lines.push_back({Rows, "key", KList, KVec, KWalk});
  {
    char Buf[120];
    std::snprintf(Buf, sizeof Buf, "%8d rows:%s", Rows, IndexBytesText(L, Rows).c_str());
    Notes.emplace_back(Buf);
  }
  benchmark::DoNotOptimize(Sink);
}

// The first key look-ups of a list just fetched, nothing built yet (a program that opens a
// large dataset and locates a few keys): the first one beyond the rows near the current one,
// then 100 more at random, against the old way on the same nodes (the same windows, then key
// by key from the beginning) for the same key and for a key that is absent (a walk of the whole
// list). Each side on a list of its own made the same way, the sides taken in turns; medians
// of 5 lists.
struct TFirstLine {
  Integer Rows;
  double First, Later, WalkSame, WalkWhole;
};
std::vector<TFirstLine> FirstLines;

void MeasureFirst(Integer Rows) {
  std::vector<double> First, Later, WalkSame, WalkWhole;
  std::mt19937 Rng(7);
  auto Fill = [&](TDA_NodeList& L) {
    L.FBufferHasEof = false;
    for (Integer r = 0; r < Rows; ++r) {
      const Int64 K = KeyOfRow(r);
      L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&K), false, true);
    }
  };
  Int64 Sink = 0;
  for (int Run = 0; Run < 5; ++Run) {
    const Int64 Far = KeyOfRow(Rows / 2);
    const Int64 Absent = -1;
    {
      // The old way: windows around the current row and the newest rows, then a walk.
      TDA_NodeList W(KeyLen);
      Fill(W);
      auto Walk = [&](Int64 K) {
        auto Eq = [&](const TDA_Node* N) { return std::memcmp(N->KeyData(), &K, KeyLen) == 0; };
        TDA_Node* N = W.BofNode();
        for (Integer k = 0; k < 101 && N->Next() != W.EofNode(); ++k)
          if (Eq(N = N->Next())) return N;
        N = W.EofNode();
        for (Integer k = 0; k < 101 && N->Prev() != W.BofNode(); ++k)
          if (Eq(N = N->Prev())) return N;
        for (N = W.BofNode()->Next(); N != W.EofNode(); N = N->Next())
          if (Eq(N)) return N;
        return static_cast<TDA_Node*>(nullptr);
      };
      auto T0 = Clock::now();
      TDA_Node* N = Walk(Far);
      WalkSame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - T0).count());
      T0 = Clock::now();
      Sink += Walk(Absent) == nullptr;
      WalkWhole.push_back(std::chrono::duration<double, std::milli>(Clock::now() - T0).count());
      Sink += KeyOf(N);
    }
    {
      TDA_NodeList L(KeyLen);
      Fill(L);
      auto T0 = Clock::now();
      Sink += L.LookupCurrentNode(reinterpret_cast<const Byte*>(&Far)) ? KeyOf(L.CurRef().Node)
                                                                       : 0;
      First.push_back(std::chrono::duration<double, std::milli>(Clock::now() - T0).count());
      T0 = Clock::now();
      for (int i = 0; i < 100; ++i) {
        const Int64 K = KeyOfRow(static_cast<Integer>(Rng() % static_cast<unsigned>(Rows)));
        Sink += L.LookupCurrentNode(reinterpret_cast<const Byte*>(&K)) ? KeyOf(L.CurRef().Node)
                                                                      : 0;
      }
      Later.push_back(std::chrono::duration<double, std::micro>(Clock::now() - T0).count() / 100);
    }
  }
  benchmark::DoNotOptimize(Sink);
  FirstLines.push_back(
      {Rows, Median(First), Median(Later), Median(WalkSame), Median(WalkWhole)});
}

// A fetch's cost per row: appending with the indexes kept (built before the first row) and
// without (the indexes not yet needed), medians of 5.
void MeasureFetch(Integer Rows) {
  for (bool Kept : {false, true}) {
    std::vector<double> Runs;
    for (int Run = 0; Run < 5; ++Run) {
      TDA_NodeList L(KeyLen);
      L.FBufferHasEof = false;
      if (Kept) BuildIndexesIfAny(L);
      const auto T0 = Clock::now();
      for (Integer r = 0; r < Rows; ++r) {
        const Int64 K = KeyOfRow(r);
        L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&K), false, true);
      }
      Runs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - T0).count() / Rows);
    }
    char Buf[200];
    std::snprintf(Buf, sizeof Buf, "%8d rows: append %s: %.1f ns per row", Rows,
                  Kept ? "with the indexes kept" : "without indexes      ", Median(Runs));
    Notes.emplace_back(Buf);
  }
}

void BM_Positioning(benchmark::State& S) {
  for (auto _ : S) {
    MeasureFirst(static_cast<Integer>(S.range(0)));
    Measure(static_cast<Integer>(S.range(0)));
    if (S.range(0) == 1000000) MeasureFetch(1000000);
  }
}
BENCHMARK(BM_Positioning)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  std::printf("\nns per operation, medians of 5 batches of random targets\n");
  std::printf("%9s  %-11s %12s %12s %14s %12s %12s\n", "rows", "operation", "node list",
              "vector ref", "old walk", "list/vector", "old/list");
  for (const TLine& T : Lines)
    std::printf("%9d  %-11s %12.1f %12.1f %14.1f %11.2fx %11.1fx\n", T.Rows, T.What, T.List,
                T.Vector, T.Walk, T.List / T.Vector, T.Walk / T.List);
  std::printf("\nfirst key look-ups of a list just fetched, medians of 5 lists\n");
  std::printf("%9s %14s %14s %12s %14s %12s %14s\n", "rows", "first (ms)", "old walk (ms)",
              "first/walk", "whole walk", "first/whole", "later (us)");
  for (const TFirstLine& F : FirstLines)
    std::printf("%9d %14.3f %14.3f %11.2fx %14.3f %11.2fx %14.3f\n", F.Rows, F.First,
                F.WalkSame, F.First / F.WalkSame, F.WalkWhole, F.First / F.WalkWhole, F.Later);
  for (const std::string& N : Notes) std::printf("%s\n", N.c_str());
  return 0;
}
