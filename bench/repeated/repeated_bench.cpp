// A post of a 30-column row of a buffered query, edited in every column: the copies of a column
// selected twice are found once for the prepared select and kept, against the same post after
// the kept copies were dropped, so that it seeks them again as every post did before they were
// kept. The two posts take turns (which goes first alternates), so both meet the same load; the
// medians, the median of the per-pair ratios and the search alone are printed at the end. Two
// selects: the table's 30 columns, and the same with three of them selected a second time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "DA_ClientLib.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"

namespace {

std::string DbPath;
TDA_ClientLib* TheLib = nullptr;
constexpr int Columns = 29;

// The table WIDE: the key and 29 text columns, one row.
std::vector<std::string> TableStatements() {
  std::string Table = "CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY";
  for (int i = 1; i <= Columns; ++i) Table += ", C" + std::to_string(i) + " VARCHAR(20)";
  return {Table + ")", "INSERT INTO WIDE (ID) VALUES (1)"};
}

struct TFigures {
  std::vector<double> Kept, Sought, Ratios, SearchKept, SearchSought;
};
TFigures Plain, WithCopies;

// One connection and transaction for every query.
struct TFixture {
  TDA_Session* Session = nullptr;
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  TFixture() {
    const TBenchConnection C = ConnectBenchDatabase(TheLib, DbPath, u"UTF8");
    Session = C.Session;
    Db = C.Db;
    Tr = new TDA_Transaction(Session);
    Tr->SetDA_Connection(Db);
  }
  ~TFixture() {
    if (Tr->Started()) Tr->Rollback();
    delete Session;
  }
};
TFixture* Shared = nullptr;

// Microseconds of a post of the row edited in every column; Forget drops the kept copies first.
double TimedPost(TDA_Query* Q, int Round, bool Forget) {
  Q->Edit();
  const String Value = IntToStr(Round);
  for (Integer i = 1; i < Q->Fields()->ColumnCount(); ++i)
    Q->Fields()->Columns(i)->SetAsString(Value);
  if (Forget) Q->UpdateSQL()->ForgetRepeatedColumns();
  const auto T0 = std::chrono::steady_clock::now();
  Q->Post();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count();
}

// Microseconds of the search alone (the join of copies that hold one value already).
double TimedJoin(TDA_Query* Q, bool Forget) {
  Q->Edit();
  if (Forget) Q->UpdateSQL()->ForgetRepeatedColumns();
  const auto T0 = std::chrono::steady_clock::now();
  Q->UpdateSQL()->JoinRepeatedColumns();
  const double Us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count();
  Q->Cancel();
  return Us;
}

void RunPairs(benchmark::State& State, const String& Select, TFigures& F) {
  auto* Q = new TDA_Query(Shared->Session);
  Q->SetConnection(Shared->Db);
  Q->SetTransaction(Shared->Tr);
  Q->SetSQLText(Select);
  Q->SetRequestLive(true);
  Q->Open();
  int Round = 0;
  for (auto _ : State) {
    // 200 pairs a run; which of the two goes first alternates.
    std::vector<double> Kept, Sought, Ratios;
    for (int p = 0; p < 200; ++p) {
      const bool KeptFirst = p % 2 == 0;
      double K = 0, S = 0;
      if (KeptFirst) K = TimedPost(Q, ++Round, false);
      S = TimedPost(Q, ++Round, true);
      if (!KeptFirst) K = TimedPost(Q, ++Round, false);
      Kept.push_back(K);
      Sought.push_back(S);
      Ratios.push_back(K / S);
      const bool JoinKeptFirst = p % 2 == 1;
      double JK = 0, JS = 0;
      if (JoinKeptFirst) JK = TimedJoin(Q, false);
      JS = TimedJoin(Q, true);
      if (!JoinKeptFirst) JK = TimedJoin(Q, false);
      F.SearchKept.push_back(JK);
      F.SearchSought.push_back(JS);
    }
    F.Kept.push_back(BenchMedian(Kept));
    F.Sought.push_back(BenchMedian(Sought));
    F.Ratios.push_back(BenchMedian(Ratios));
  }
  if (Shared->Tr->Started()) Shared->Tr->Rollback();
  delete Q;
}

String SelectText(bool Copies) {
  std::string S = "SELECT ID";
  for (int i = 1; i <= Columns; ++i) S += ", C" + std::to_string(i);
  if (Copies) S += ", C1 AS D1, C10 AS D10, C20 AS D20";
  return Utf8ToString(S + " FROM WIDE");
}

void BM_PostWideRow(benchmark::State& State) { RunPairs(State, SelectText(false), Plain); }
void BM_PostWideRowWithCopies(benchmark::State& State) {
  RunPairs(State, SelectText(true), WithCopies);
}

BENCHMARK(BM_PostWideRow)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostWideRowWithCopies)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void Print(const char* What, const TFigures& F) {
  if (F.Ratios.empty()) return;
  std::printf(
      "%s: post with the copies kept / sought at the post, us (medians of %zu runs of 200 "
      "pairs): %.1f / %.1f = %.3f (median of the pair ratios %.3f); the search alone %.2f / "
      "%.2f us\n",
      What, F.Ratios.size(), BenchMedian(F.Kept), BenchMedian(F.Sought),
      BenchMedian(F.Kept) / BenchMedian(F.Sought), BenchMedian(F.Ratios), BenchMedian(F.SearchKept),
      BenchMedian(F.SearchSought));
}

}  // namespace

int main(int argc, char** argv) {
  TBenchFolder Folder("repeatedbench");
  if (Folder.Path.empty()) return 1;
  TDA_ClientLib Lib(nullptr);
  Lib.Open();
  TheLib = &Lib;
  DbPath = CreateBenchDatabase(Lib, Folder.Path, "repeated.fdb", "UTF8", TableStatements());
  Shared = new TFixture;
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  Print("30 columns", Plain);
  Print("30 columns, 3 of them twice", WithCopies);
  delete Shared;
  return 0;
}
