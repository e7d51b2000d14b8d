// A data grid (800 x 600) over a table of 1,000,000 rows, opened and paged down 1,000 times with
// every page painted, against the same query opened and moved by the same rows without a grid, in
// the same run. The reference does the grid's per-row data work without painting: after each
// step it takes the display text of every column of each row the grid showed on that page (the
// same rows, as the grid's first run recorded them). A second, lighter reference reads only the
// row each step lands on; its ratio is printed too, labelled as such. Prints the ratios of the
// medians, the rows each fetched into its buffer (the grid should fetch no more than the rows it
// showed plus one window) and the peak resident memory. The three walks run interleaved, one of
// each per round, five rounds. MORVELT_BENCH_ROWS / MORVELT_BENCH_PAGES shorten it; it fails when
// the grid fetched more than the rows it showed plus one window.
//
// What it has shown (Release, 1,000,000 rows, 1,000 pages of 31 rows, 8 cores under load): every
// walk fetched 30,001 rows, exactly the rows shown, at a peak of 57 MB. The grid stays above the
// aim of twice the reference because of painting, not of its data work: counted in instructions
// (callgrind, 20,000 rows, 100 pages) the grid's own cell routines (texts, colours, row window)
// stay under a twentieth, while the paint takes 57 % (cell texts 25 %, fills 20 %, GetCellProps
// 5.5 %, scroll bars 5 %); grid 1.97 G against 0.72 G for the reference (2.7 times), the
// landing-row walk 0.68 G. Text is no longer shaped where no glyph needs it, a colour change
// makes no new font, a cell's text box is not filled twice, lines are filled a line at a time
// and a move of the row window repaints only the data rows; each of these came from a profile of
// this walk. Under heavy load process time measures the machine more than the code: compare
// instruction counts, or runs side by side.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "BenchForm.h"
#include "BenchReporter.h"
#include "DA_ClientLib.h"
#include "DA_Database.h"
#include "DA_Grid.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "Units.h"

namespace {

// MORVELT_BENCH_ROWS makes the table smaller (a quick run); MORVELT_BENCH_PAGES the walk shorter.
int RowCount = 1000000;
int Pages = 1000;
std::string DbPath;
TDA_ClientLib* TheLib = nullptr;
std::vector<double> GridSeconds, DatasetSeconds, LandingSeconds;
// The process's CPU seconds of the same runs: on a shared machine the wall clock counts the
// waiting for a core too.
std::vector<double> GridCpu, DatasetCpu, LandingCpu;
Integer GridRowsFetched = 0, GridRowsShown = 0, DatasetRowsFetched = 0, LandingRowsFetched = 0,
        PageRows = 0, DataRowsPainted = 0;
// The first data row the grid showed after opening and after each page, from its first run.
std::vector<Integer> ShownTops;

// The table BIG of RowCount rows, made once per run, filled by the server in one block.
std::vector<std::string> TableStatements() {
  return {
      "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40), CASTKA NUMERIC(18,2))",
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(RowCount) +
          ") DO BEGIN INSERT INTO BIG VALUES (:I, 'Organizace ' || :I, :I * 1.25); I = I + 1; "
          "END END"};
}

// A session, connection, transaction and the query over the table, opened.
struct TData {
  TDA_Session* Session;
  TDA_Query* Q;
  TDA_DataSource* Source;
  TData() {
    const TBenchConnection C = ConnectBenchDatabase(TheLib, DbPath, u"");
    Session = C.Session;
    TDA_Database* Db = C.Db;
    auto* Tr = new TDA_Transaction(Session);
    Tr->SetDA_Connection(Db);
    Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, NAZEV, CASTKA FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Source = new TDA_DataSource(Session);
    Source->SetDataset(Q);
    Q->Prepare();
    Q->Open();
  }
  ~TData() { delete Session; }
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;
};

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double CpuNow() {
  timespec T{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

void GridPass() {
  const auto Start = std::chrono::steady_clock::now();
  const double Cpu = CpuNow();
  TData D;
  TBenchForm<TDA_Grid> B(800, 600);
  B.Control->SetDataSource(D.Source);
  B.ShowPainted();
  PageRows = B.Control->VisibleGridRows();
  // Recording the tops costs a push per page; only the first run keeps them.
  const bool Record = ShownTops.empty();
  if (Record) ShownTops.push_back(B.Control->TopRowNum());
  for (int i = 0; i < Pages; ++i) {
    B.Control->Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
    B.F.FlushPaint();
    if (Record) ShownTops.push_back(B.Control->TopRowNum());
  }
  GridSeconds.push_back(Seconds(Start));
  GridCpu.push_back(CpuNow() - Cpu);
  GridRowsFetched = D.Q->GetBufferRowCount();
  GridRowsShown = B.Control->TopRowNum() + PageRows - 1;
}

// The display text of every column of buffer row RowNum, as the grid takes it for its cells: the
// current row through the dataset's fields, any other through the buffer cursor.
void ReadRow(TDA_Dataset* D, Integer RowNum, String& Text) {
  TDA_Row* Row = D->Fields();
  if (RowNum != D->GetRowNum()) {
    if (D->GetBufferRowNum() != RowNum) D->SetBufferRowNum(RowNum);
    if (D->GetBufferRowNum() != RowNum) return;
    Row = D->GetBufferFields();
  }
  for (Integer c = 0; c < Row->ColumnCount(); ++c) Text = Row->ColumnAt(c)->GetDisplayText();
}

void DatasetPass() {
  const auto Start = std::chrono::steady_clock::now();
  const double Cpu = CpuNow();
  TData D;
  const Integer Step = std::max(PageRows - 1, 1);
  String Text;
  Integer Rows = 0;
  for (std::size_t i = 0; i < ShownTops.size(); ++i) {
    if (i > 0) D.Q->MoveBy(Step);
    const Integer Top = ShownTops[i];
    for (Integer r = Top; r < Top + PageRows; ++r, ++Rows) ReadRow(D.Q, r, Text);
  }
  DatasetSeconds.push_back(Seconds(Start));
  DatasetCpu.push_back(CpuNow() - Cpu);
  DatasetRowsFetched = D.Q->GetBufferRowCount();
  DataRowsPainted = Rows;
}

void LandingPass() {
  const auto Start = std::chrono::steady_clock::now();
  const double Cpu = CpuNow();
  TData D;
  const Integer Step = std::max(PageRows - 1, 1);
  String Text;
  for (int i = 0; i < Pages; ++i) {
    D.Q->MoveBy(Step);
    for (Integer c = 0; c < D.Q->Fields()->ColumnCount(); ++c)
      Text = D.Q->Fields()->ColumnAt(c)->GetDisplayText();
  }
  LandingSeconds.push_back(Seconds(Start));
  LandingCpu.push_back(CpuNow() - Cpu);
  LandingRowsFetched = D.Q->GetBufferRowCount();
}

// One round runs each side once, so that what the machine does meanwhile (other processes, the
// engine's cache warming) falls on both sides alike instead of on whichever ran first. The first
// round starts with the grid (the walks take its page size and the rows it showed); later rounds
// alternate the order.
void BM_Rounds(benchmark::State& State) {
  int Round = 0;
  for (auto _ : State) {
    if (Round++ % 2 == 0) {
      GridPass();
      DatasetPass();
      LandingPass();
    } else {
      LandingPass();
      DatasetPass();
      GridPass();
    }
  }
}

BENCHMARK(BM_Rounds)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TBenchFolder Folder("gridbench");
  if (Folder.Path.empty()) return 1;
  if (const char* Rows = ::getenv("MORVELT_BENCH_ROWS")) RowCount = std::max(1, std::atoi(Rows));
  if (const char* P = ::getenv("MORVELT_BENCH_PAGES")) Pages = std::max(1, std::atoi(P));
  int Result = 0;
  {
    TUnitsScope Units;
    TDA_ClientLib Lib(nullptr);
    Lib.Open();
    TheLib = &Lib;
    DbPath = CreateBenchDatabase(Lib, Folder.Path, "grid.fdb", "WIN1250", TableStatements());
    benchmark::Initialize(&argc, argv);
    TBenchReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    const double G = BenchMedian(GridSeconds), D = BenchMedian(DatasetSeconds),
                 L = BenchMedian(LandingSeconds);
    if (G > 0 && D > 0)
      std::printf(
          "grid/dataset seconds for %d pages of %d rows, every shown row's display texts read "
          "(%d rows): %.3f / %.3f = %.2f (median of %zu)\n",
          Pages, PageRows, DataRowsPainted, G, D, G / D, GridSeconds.size());
    if (G > 0 && L > 0)
      std::printf("grid/dataset seconds, landing row only (one row read per page): "
                  "%.3f / %.3f = %.2f\n",
                  G, L, G / L);
    const double GC = BenchMedian(GridCpu), DC = BenchMedian(DatasetCpu),
                 LC = BenchMedian(LandingCpu);
    if (GC > 0 && DC > 0 && LC > 0)
      std::printf("grid/dataset CPU seconds: %.3f / %.3f = %.2f; landing row only %.3f / %.3f = "
                  "%.2f\n",
                  GC, DC, GC / DC, GC, LC, GC / LC);
    std::printf("rows fetched: grid %d (rows shown %d, one window %d), dataset %d, landing row "
                "only %d\n",
                GridRowsFetched, GridRowsShown, PageRows, DatasetRowsFetched, LandingRowsFetched);
    struct rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(Usage.ru_maxrss) / 1024.0);
    if (GridRowsFetched > GridRowsShown + PageRows) Result = 2;
  }
  return Result;
}
