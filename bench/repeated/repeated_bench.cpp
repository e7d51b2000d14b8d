// A post of a 30-column row of a buffered query, edited in every column: the copies of a column
// selected twice are found once for the prepared select and kept, against the same post after
// the kept copies were dropped, so that it seeks them again as every post did before they were
// kept. The two posts take turns (which goes first alternates), so both meet the same load; the
// medians, the median of the per-pair ratios and the search alone are printed at the end. Two
// selects: the table's 30 columns, and the same with three of them selected a second time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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

void Check(TDA_ClientLib& Lib, ISC_STATUS Rc, const ISC_STATUS* Status, const char* What) {
  if (Rc == 0) return;
  std::string Text = What;
  char Buf[512];
  const ISC_STATUS* P = Status;
  while (Lib.fb_interpret(Buf, sizeof Buf, &P) > 0) Text += std::string("\n") + Buf;
  throw std::runtime_error(Text);
}

void CreateDatabase(TDA_ClientLib& Lib, const std::string& Folder) {
  DbPath = Folder + "/repeated.fdb";
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_db_handle Db = 0;
  isc_tr_handle None = 0;
  const std::string Create = "CREATE DATABASE '" + DbPath +
                             "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT "
                             "CHARACTER SET UTF8";
  Check(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &None, 0, Create.c_str(), 3, nullptr),
        Status, "create");
  auto Exec = [&](const std::string& Sql) {
    isc_tr_handle Tr = 0;
    struct {
      isc_db_handle* Db;
      long Len;
      const char* Tpb;
    } Teb{&Db, 0, nullptr};
    Check(Lib, Lib.isc_start_multiple(Status, &Tr, 1, &Teb), Status, "start");
    Check(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &Tr, 0, Sql.c_str(), 3, nullptr), Status,
          Sql.c_str());
    Check(Lib, Lib.isc_commit_transaction(Status, &Tr), Status, "commit");
  };
  std::string Table = "CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY";
  for (int i = 1; i <= Columns; ++i) Table += ", C" + std::to_string(i) + " VARCHAR(20)";
  Exec(Table + ")");
  Exec("INSERT INTO WIDE (ID) VALUES (1)");
  Check(Lib, Lib.isc_detach_database(Status, &Db), Status, "detach");
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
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
    Session = new TDA_Session(nullptr);
    Session->SetClientLib(TheLib);
    Db = new TDA_Database(Session);
    Db->Params()->SetText(
        u"USER NAME=SYSDBA\r\nPASSWORD=masterkey\r\nSQL DIALECT=3\r\nCHARACTER SET=UTF8");
    Db->SetPath(Utf8ToString(DbPath));
    Db->Connect();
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
    F.Kept.push_back(Median(Kept));
    F.Sought.push_back(Median(Sought));
    F.Ratios.push_back(Median(Ratios));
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
      What, F.Ratios.size(), Median(F.Kept), Median(F.Sought), Median(F.Kept) / Median(F.Sought),
      Median(F.Ratios), Median(F.SearchKept), Median(F.SearchSought));
}

}  // namespace

int main(int argc, char** argv) {
  char Template[] = "/tmp/morvelt-repeatedbench-XXXXXX";
  const char* Folder = ::mkdtemp(Template);
  if (!Folder) return 1;
  const std::string Lock = std::string(Folder) + "/lock";
  std::filesystem::create_directories(Lock);
  if (!::getenv("FIREBIRD_LOCK")) ::setenv("FIREBIRD_LOCK", Lock.c_str(), 1);
  TDA_ClientLib Lib(nullptr);
  Lib.Open();
  TheLib = &Lib;
  CreateDatabase(Lib, Folder);
  Shared = new TFixture;
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  Print("30 columns", Plain);
  Print("30 columns, 3 of them twice", WithCopies);
  delete Shared;
  std::error_code Ec;
  std::filesystem::remove_all(Folder, Ec);
  return 0;
}
