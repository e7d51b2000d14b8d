// Locate by a column that is not the key (NAZEV) in a buffered dataset holding every row of a
// million-row table, against the loop an application would write instead: First, then Next with
// a text comparison until the row is met. Both look for the last row, so both pass every row
// of the buffer; the ratio of their medians is printed at the end. MORVELT_BENCH_ROWS makes
// the table smaller. Also the cost of going to a row through the buffer's position index and
// key hash: setting RecNo, going to a bookmark and Locate on the key column (ID), each 50
// random rows a run, median of 5 runs per operation.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "DA_BDataset.h"
#include "DA_ClientLib.h"
#include "DA_Database.h"
#include "DA_Transaction.h"

namespace {

int RowCount = 1000000;
std::string DbPath;
TDA_ClientLib* TheLib = nullptr;
std::vector<double> LocateMillis, LoopMillis, RecNoMillis, BookmarkMillis, KeyMillis;

// The table BIG of RowCount rows, filled by the server in one block.
std::vector<std::string> TableStatements() {
  return {
      "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40), CASTKA "
      "NUMERIC(18,2))",
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(RowCount) +
          ") DO BEGIN INSERT INTO BIG VALUES (:I, 'Organizace ' || :I, :I * 1.25); I = I + 1; "
          "END END"};
}

// One buffered dataset with every row fetched, shared by both benchmarks.
struct TFixture {
  TDA_Session* Session = nullptr;
  TDA_BDataset* Q = nullptr;
  String Target;
  TFixture() {
    const TBenchConnection C = ConnectBenchDatabase(TheLib, DbPath, u"WIN1250");
    Session = C.Session;
    TDA_Database* Db = C.Db;
    Q = new TDA_BDataset(Session);
    Q->SetConnection(Db);
    Q->SetSQLText(u"SELECT ID, NAZEV, CASTKA FROM BIG ORDER BY ID");
    Q->Open();
    Q->Last();
    Target = u"Organizace " + IntToStr(RowCount - 1);
  }
  ~TFixture() { delete Session; }
};
TFixture* Shared = nullptr;

void BM_LocateByName(benchmark::State& State) {
  TDA_BDataset* Q = Shared->Q;
  for (auto _ : State) {
    Q->First();
    const auto T0 = std::chrono::steady_clock::now();
    const bool Found = Q->Locate(u"NAZEV", Variant(Shared->Target), {});
    LocateMillis.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count());
    if (!Found) State.SkipWithError("not found");
  }
}

void BM_PlainLoopByName(benchmark::State& State) {
  TDA_BDataset* Q = Shared->Q;
  TDA_Column* Name = Q->FieldByName(u"NAZEV");
  for (auto _ : State) {
    Q->First();
    const auto T0 = std::chrono::steady_clock::now();
    bool Found = false;
    while (!Q->Eof()) {
      if (Name->GetAsString() == Shared->Target) {
        Found = true;
        break;
      }
      Q->Next();
    }
    LoopMillis.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count());
    if (!Found) State.SkipWithError("not found");
  }
}

// Milliseconds per operation over 50 random rows.
template <class F>
double PerOp(F&& Fn) {
  std::vector<int> Rows(50);
  unsigned Seed = 7;
  for (int& r : Rows)
    r = 1 + static_cast<int>((Seed = Seed * 1103515245u + 12345u) >> 8) % RowCount;
  const auto T0 = std::chrono::steady_clock::now();
  for (int r : Rows) Fn(r);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count() /
         static_cast<double>(Rows.size());
}

void BM_RecNo(benchmark::State& State) {
  TDA_BDataset* Q = Shared->Q;
  for (auto _ : State) RecNoMillis.push_back(PerOp([&](int r) { Q->SetRecNo(r); }));
}

void BM_Bookmark(benchmark::State& State) {
  TDA_BDataset* Q = Shared->Q;
  std::vector<RawByteString> Marks;
  PerOp([&](int r) {
    Q->SetRecNo(r);
    Marks.push_back(Q->GetBookmark());
  });
  for (auto _ : State) {
    std::size_t i = 0;
    BookmarkMillis.push_back(PerOp([&](int) { Q->SetBookmark(Marks[i++]); }));
  }
}

void BM_LocateKey(benchmark::State& State) {
  TDA_BDataset* Q = Shared->Q;
  for (auto _ : State)
    KeyMillis.push_back(PerOp([&](int r) {
      if (!Q->Locate(u"ID", Variant(r - 1), {})) State.SkipWithError("not found");
    }));
}

BENCHMARK(BM_RecNo)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bookmark)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocateKey)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocateByName)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoopByName)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TBenchFolder Folder("locatebench");
  if (Folder.Path.empty()) return 1;
  if (const char* Rows = ::getenv("MORVELT_BENCH_ROWS")) RowCount = std::max(1, std::atoi(Rows));
  TDA_ClientLib Lib(nullptr);
  Lib.Open();
  TheLib = &Lib;
  DbPath = CreateBenchDatabase(Lib, Folder.Path, "locate.fdb", "WIN1250", TableStatements());
  Shared = new TFixture;
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  const double L = BenchMedian(LocateMillis), P = BenchMedian(LoopMillis);
  if (L > 0 && P > 0)
    std::printf(
        "locate/plain loop, %d rows, ms (medians of %zu and %zu runs): %.1f / %.1f = %.3f\n",
        RowCount, LocateMillis.size(), LoopMillis.size(), L, P, L / P);
  std::printf(
      "%d rows, ms per operation (medians of 5 runs of 50 random rows): RecNo set %.4f, "
      "bookmark %.4f, Locate on the key %.4f\n",
      RowCount, BenchMedian(RecNoMillis), BenchMedian(BookmarkMillis), BenchMedian(KeyMillis));
  delete Shared;
  return 0;
}
