// A million rows (INTEGER, VARCHAR(40) in WIN1250, NUMERIC(18,2), TIMESTAMP) read three ways in
// one run, every column of every row through the same typed getters: the plain client loop
// (prepare, execute, fetch into a descriptor of its own, read the values from the buffers), a
// statement (prepare, execute, fetch, its columns) and a unidirectional dataset (open, Next to
// the end, its columns). The ratios of the rows-per-second figures are printed at the end.
// The buffered dataset's fetch is compared with a pass of the plain loop run right next to it
// in the same iteration, so that both meet the same load. The plain loop runs the same select
// text under the same transaction parameters as the library's default transaction.
// A program walks a buffered dataset with Next and reads its columns: that walk (open, Next to
// the end, the four getters on every row) is compared with a pass of the plain loop that
// converts each value as the getters do (the name to UTF-16 through WIN1250, the NUMERIC to a
// currency, the TIMESTAMP to a date-time), the two taking turns within each run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchReporter.h"
#include "CodePages.h"
#include "DA_BDataset.h"
#include "DA_ClientLib.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_NodeRecord.h"
#include "DA_SQLDAHandle.h"
#include "DA_Transaction.h"
#include "DA_UtilsISC.h"

namespace {

// MORVELT_BENCH_ROWS makes the table smaller, for runs under an instruction counter.
int RowCount = 1000000;
const char* const SelectSQL = "SELECT ID, NAZEV, CASTKA, KDY FROM BIG";

std::string DbPath;
double RawRowsPerSecond = 0, DatasetRowsPerSecond = 0, StatementRowsPerSecond = 0;
// The same figures over the reading thread's CPU time: on a shared, loaded machine the wall
// clock also counts the time other processes held the cores.
double RawRowsPerCpuSecond = 0, DatasetRowsPerCpuSecond = 0, StatementRowsPerCpuSecond = 0;
// The buffered fetch against a pass of the plain loop run next to it (before it in even runs,
// after it in odd ones), per run: both see the same load on a shared machine, which moves
// from one benchmark to the next by more than the difference measured.
std::vector<double> RawRates, BufferedRowsPerSecond, PairedRatios;
// The same over the reading thread's CPU time (the machine may be shared).
std::vector<double> RawCpuRates, BufferedRowsPerCpuSecond, PairedCpuRatios;

double ThreadCpuSeconds() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Ts);
  return static_cast<double>(Ts.tv_sec) + static_cast<double>(Ts.tv_nsec) / 1e9;
}

void Check(TDA_ClientLib& Lib, ISC_STATUS Rc, const ISC_STATUS* Status, const char* What) {
  if (Rc == 0) return;
  std::string Text = What;
  char Buf[512];
  const ISC_STATUS* P = Status;
  while (Lib.fb_interpret(Buf, sizeof Buf, &P) > 0) Text += std::string("\n") + Buf;
  throw std::runtime_error(Text);
}

std::string Dpb() {
  std::string D{static_cast<char>(isc_dpb_version1)};
  for (auto [Tag, Value] : {std::pair<char, std::string>{isc_dpb_user_name, "SYSDBA"},
                            {isc_dpb_password, "masterkey"},
                            {isc_dpb_lc_ctype, "WIN1250"}}) {
    D += Tag;
    D += static_cast<char>(Value.size());
    D += Value;
  }
  return D;
}

// The table, made once per run through the plain client, filled by the server in one block.
void CreateDatabase(TDA_ClientLib& Lib, const std::string& Folder) {
  DbPath = Folder + "/big.fdb";
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_db_handle Db = 0;
  isc_tr_handle None = 0;
  const std::string Create =
      "CREATE DATABASE '" + DbPath +
      "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250";
  Check(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &None, 0, Create.c_str(), 3, nullptr),
        Status, "create");
  auto Exec = [&](const char* Sql) {
    isc_tr_handle Tr = 0;
    struct {
      isc_db_handle* Db;
      long Len;
      const char* Tpb;
    } Teb{&Db, 0, nullptr};
    Check(Lib, Lib.isc_start_multiple(Status, &Tr, 1, &Teb), Status, "start");
    Check(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &Tr, 0, Sql, 3, nullptr), Status, Sql);
    Check(Lib, Lib.isc_commit_transaction(Status, &Tr), Status, "commit");
  };
  Exec(
      "CREATE TABLE BIG (ID INTEGER NOT NULL, NAZEV VARCHAR(40) CHARACTER SET WIN1250,"
      " CASTKA NUMERIC(18,2), KDY TIMESTAMP)");
  Exec(("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(RowCount) +
        ") DO BEGIN"
        " INSERT INTO BIG VALUES (:I, 'Organizace ' || :I, :I * 1.25, TIMESTAMP '2023-01-01 "
        "00:00:00' + :I / 1000.0);"
        " I = I + 1; END END")
           .c_str());
  Check(Lib, Lib.isc_detach_database(Status, &Db), Status, "detach");
}

TDA_ClientLib* TheLib = nullptr;

// One pass of the plain client loop over the whole table on an attachment of its own: rows,
// wall seconds and the reading thread's CPU seconds.
struct TPassFigures {
  std::int64_t Rows = 0;
  double Seconds = 0, CpuSeconds = 0;
};

TPassFigures RawPass(TDA_ClientLib& Lib, isc_db_handle& Db, bool Convert = false) {
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  const auto T0 = std::chrono::steady_clock::now();
  const double C0 = ThreadCpuSeconds();
  isc_tr_handle Tr = 0;
  // The transaction the library starts for a statement or dataset by default: read committed
  // with record versions, read-write, no wait. The server checks each row against it otherwise
  // than against a snapshot (the client's default, about 7% less per row here), so the
  // reference runs under the same parameters.
  static const char Tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                             isc_tpb_rec_version, isc_tpb_nowait};
  struct {
    isc_db_handle* Db;
    long Len;
    const char* Tpb;
  } Teb{&Db, static_cast<long>(sizeof Tpb), Tpb};
  Check(Lib, Lib.isc_start_multiple(Status, &Tr, 1, &Teb), Status, "start");
  isc_stmt_handle St = 0;
  Check(Lib, Lib.isc_dsql_allocate_statement(Status, &Db, &St), Status, "allocate");
  TDA_SQLDAHandle Out = MakeSQLDAHandle(4, SQLDA_VERSION1);
  Check(Lib, Lib.isc_dsql_prepare(Status, &Tr, &St, 0, SelectSQL, 3, Out.get()), Status, "prepare");
  // Buffers of its own, one per column.
  alignas(8) char Buf[4][64];
  short Ind[4];
  for (int i = 0; i < 4; ++i) {
    Out->sqlvar[i].sqldata = Buf[i];
    Out->sqlvar[i].sqlind = &Ind[i];
  }
  Check(Lib, Lib.isc_dsql_execute(Status, &Tr, &St, 3, nullptr), Status, "execute");
  std::int64_t Sum = 0;
  std::int64_t N = 0;
  ISC_STATUS Rc;
  while ((Rc = Lib.isc_dsql_fetch(Status, &St, 3, Out.get())) == 0) {
    if (Convert) {
      // What the getters hand a program: a String, a Currency, a TDateTime.
      std::int32_t Id;
      std::memcpy(&Id, Buf[0], 4);
      short Len;
      std::memcpy(&Len, Buf[1], 2);
      const String Name =
          CodePageToString(RawByteString(Buf[1] + 2, static_cast<std::size_t>(Len)), 1250);
      std::int64_t Scaled;
      std::memcpy(&Scaled, Buf[2], 8);
      const Currency Amount = Currency::FromRaw(Scaled * 100);  // scale 2 to the currency's 4
      ISC_TIMESTAMP Ts;
      std::memcpy(&Ts, Buf[3], sizeof Ts);
      const TDateTime When = isc_decode_TDateTime(Ts);
      Sum += Id + static_cast<std::int64_t>(Name.size()) + Amount.Raw() +
             static_cast<std::int64_t>(When);
      ++N;
      continue;
    }
    std::int32_t Id;
    std::memcpy(&Id, Buf[0], 4);
    short Len;
    std::memcpy(&Len, Buf[1], 2);
    std::string Name(Buf[1] + 2, static_cast<std::size_t>(Len));
    std::int64_t Amount;
    std::memcpy(&Amount, Buf[2], 8);
    ISC_TIMESTAMP Ts;
    std::memcpy(&Ts, Buf[3], sizeof Ts);
    Sum += Id + static_cast<std::int64_t>(Name.size()) + Amount + Ts.timestamp_date;
    ++N;
  }
  if (Rc != 100) Check(Lib, Rc, Status, "fetch");
  benchmark::DoNotOptimize(Sum);
  Lib.isc_dsql_free_statement(Status, &St, DSQL_drop);
  Lib.isc_commit_transaction(Status, &Tr);
  return {N, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count(),
          ThreadCpuSeconds() - C0};
}

isc_db_handle AttachRaw(TDA_ClientLib& Lib) {
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_db_handle Db = 0;
  const std::string D = Dpb();
  Check(Lib,
        Lib.isc_attach_database(Status, 0, DbPath.c_str(), &Db, static_cast<short>(D.size()),
                                D.data()),
        Status, "attach");
  return Db;
}

void BM_RawClientLoop(benchmark::State& State) {
  TDA_ClientLib& Lib = *TheLib;
  isc_db_handle Db = AttachRaw(Lib);
  double Seconds = 0, CpuSeconds = 0;
  std::int64_t Rows = 0;
  for (auto _ : State) {
    const TPassFigures F = RawPass(Lib, Db);
    Seconds += F.Seconds;
    CpuSeconds += F.CpuSeconds;
    Rows += F.Rows;
  }
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  Lib.isc_detach_database(Status, &Db);
  RawRowsPerSecond = Rows / Seconds;
  RawRowsPerCpuSecond = Rows / CpuSeconds;
  State.counters["rows/s"] = RawRowsPerSecond;
}

// The benchmark database attached through the library, in the program's character set.
TDA_Database* ConnectedDatabase(TDA_Session* Session) {
  Session->SetClientLib(TheLib);
  auto* Db = new TDA_Database(Session);
  Db->Params()->SetText(
      u"USER NAME=SYSDBA\r\nPASSWORD=masterkey\r\nSQL DIALECT=3\r\nCHARACTER SET=WIN1250");
  Db->SetPath(Utf8ToString(DbPath));
  Db->Connect();
  return Db;
}

// The same reads through the library: a plain statement (what the columns cost without the
// dataset) or a unidirectional dataset. NextRow steps to the next row and tells whether there is
// one; Finish ends the query before it is freed.
template <class TQuery, class TNextRow, class TFinish>
void ReadThroughColumns(benchmark::State& State, double& PerSecond, double& PerCpuSecond,
                        TNextRow NextRow, TFinish Finish) {
  auto* Session = new TDA_Session(nullptr);
  TDA_Database* Db = ConnectedDatabase(Session);
  double Seconds = 0, CpuSeconds = 0;
  std::int64_t Rows = 0;
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    const double C0 = ThreadCpuSeconds();
    auto* Q = new TQuery(Session);
    Q->SetConnection(Db);
    Q->SetSQLText(Utf8ToString(SelectSQL));
    Q->Prepare();
    TDA_Column* Id = Q->FieldByName(u"ID");
    TDA_Column* Name = Q->FieldByName(u"NAZEV");
    TDA_Column* Amount = Q->FieldByName(u"CASTKA");
    TDA_Column* When = Q->FieldByName(u"KDY");
    Q->Open();
    std::int64_t Sum = 0;
    std::int64_t N = 0;
    for (bool First = true; NextRow(Q, First); First = false) {
      Sum += Id->GetAsInteger();
      Sum += static_cast<std::int64_t>(Name->GetAsString().size());
      Sum += Amount->GetAsCurrency().Raw();
      Sum += static_cast<std::int64_t>(When->GetAsDateTime());
      ++N;
    }
    benchmark::DoNotOptimize(Sum);
    Finish(Q);
    Q->DA_Transaction()->Commit();
    delete Q;
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    CpuSeconds += ThreadCpuSeconds() - C0;
    Rows += N;
  }
  delete Session;
  PerSecond = Rows / Seconds;
  PerCpuSecond = Rows / CpuSeconds;
  State.counters["rows/s"] = PerSecond;
}

void BM_StatementColumns(benchmark::State& State) {
  ReadThroughColumns<TDA_Statement>(
      State, StatementRowsPerSecond, StatementRowsPerCpuSecond,
      [](TDA_Statement* S, bool) { return S->Fetch(); }, [](TDA_Statement*) {});
}

void BM_DatasetColumns(benchmark::State& State) {
  ReadThroughColumns<TDA_Cursor>(
      State, DatasetRowsPerSecond, DatasetRowsPerCpuSecond,
      [](TDA_Cursor* D, bool First) {
        if (!First) D->Next();
        return !D->Eof();
      },
      [](TDA_Cursor* D) { D->Close(); });
}

// ---- The buffered dataset -------------------------------------------------------------------

// The walk a program makes: open, Next to the end, every column through its getter on every row;
// against the plain loop converting the same values, the two taking turns within each run.
std::vector<double> WalkRatios, WalkCpuRatios, WalkRates, WalkRawRates;

void BM_BufferedWalkWithGetters(benchmark::State& State) {
  auto* Session = new TDA_Session(nullptr);
  TDA_Database* Db = ConnectedDatabase(Session);
  isc_db_handle RawDb = AttachRaw(*TheLib);
  int Run = 0;
  for (auto _ : State) {
    TPassFigures Raw;
    if (Run % 2 == 0) Raw = RawPass(*TheLib, RawDb, true);
    const auto T0 = std::chrono::steady_clock::now();
    const double C0 = ThreadCpuSeconds();
    auto* Q = new TDA_BDataset(Session);
    Q->SetConnection(Db);
    Q->SetSQLText(Utf8ToString(SelectSQL));
    Q->KeyLinks()->SetText(u"ID");
    Q->Open();
    TDA_Column* Id = Q->FieldByName(u"ID");
    TDA_Column* Name = Q->FieldByName(u"NAZEV");
    TDA_Column* Amount = Q->FieldByName(u"CASTKA");
    TDA_Column* When = Q->FieldByName(u"KDY");
    std::int64_t Sum = 0, N = 0;
    for (; !Q->Eof(); Q->Next()) {
      Sum += Id->GetAsInteger();
      Sum += static_cast<std::int64_t>(Name->GetAsString().size());
      Sum += Amount->GetAsCurrency().Raw();
      Sum += static_cast<std::int64_t>(When->GetAsDateTime());
      ++N;
    }
    benchmark::DoNotOptimize(Sum);
    Q->Close();
    Q->DA_Transaction()->Commit();
    delete Q;
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    const double CpuSeconds = ThreadCpuSeconds() - C0;
    if (Run % 2 == 1) Raw = RawPass(*TheLib, RawDb, true);
    const double RawRate = static_cast<double>(Raw.Rows) / Raw.Seconds;
    const double Rate = static_cast<double>(N) / Seconds;
    WalkRawRates.push_back(RawRate);
    WalkRates.push_back(Rate);
    WalkRatios.push_back(Rate / RawRate);
    WalkCpuRatios.push_back(static_cast<double>(N) / CpuSeconds /
                            (static_cast<double>(Raw.Rows) / Raw.CpuSeconds));
    ++Run;
  }
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  TheLib->isc_detach_database(Status, &RawDb);
  delete Session;
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// Bytes of the live heap (what the allocator hands out and maps), for the buffer's memory.
std::size_t HeapInUse() {
  const struct mallinfo2 M = ::mallinfo2();
  return M.uordblks + M.hblkhd;
}

// The row buffer's pages are mapped by its arena, not taken from the heap: its memory is the
// heap's growth and the pages the arenas hand out.
std::size_t MemoryInUse() { return HeapInUse() + TDA_NodeArena::ProcessPageBytes(); }

// The process's resident set now and at its peak (/proc/self/status, in bytes).
std::pair<double, double> ResidentBytes() {
  double Now = 0, Peak = 0;
  if (std::FILE* F = std::fopen("/proc/self/status", "r")) {
    char Line[256];
    while (std::fgets(Line, sizeof Line, F)) {
      double Kb = 0;
      if (std::sscanf(Line, "VmRSS: %lf kB", &Kb) == 1) Now = Kb * 1024;
      if (std::sscanf(Line, "VmHWM: %lf kB", &Kb) == 1) Peak = Kb * 1024;
    }
    std::fclose(F);
  }
  return {Now, Peak};
}

// The packed record of row I: per column a 16-bit null indicator, then the data (a VARCHAR as
// its counted bytes).
std::size_t PackedRowBytes(int I) {
  const std::size_t Name = std::string("Organizace ").size() + std::to_string(I).size();
  return (2 + 4) + (2 + 2 + Name) + (2 + 8) + (2 + 8);
}

// The bookmark of an INTEGER key: its key buffer (indicator, value) as upper-case hex.
RawByteString IntBookmark(std::int32_t V) {
  unsigned char B[6] = {0, 0};
  std::memcpy(B + 2, &V, 4);
  static const char* Hex = "0123456789ABCDEF";
  RawByteString S;
  for (unsigned char C : B) {
    S += Hex[C >> 4];
    S += Hex[C & 15];
  }
  return S;
}

struct TMoveFigures {
  int Rows = 0;
  std::vector<double> RowNumMicros, BookmarkMicros;
  std::vector<double> HeapBytes, RssGrowth;
  double PackedBytes = 0;
  double PeakRss = 0;
};
TMoveFigures Moves100k, Moves1M;

// Opens a buffered dataset on the table (the first Rows rows), fetches every row into the
// buffer, then moves to 10,000 random row numbers and by 10,000 random bookmarks.
void BufferedRun(benchmark::State& State, int Rows, TMoveFigures& Figures, bool CountFetch) {
  constexpr int MovesPerKind = 10000;
  auto* Session = new TDA_Session(nullptr);
  TDA_Database* Db = ConnectedDatabase(Session);
  Figures.Rows = Rows;
  Figures.PackedBytes = 0;
  for (int i = 0; i < Rows; ++i) Figures.PackedBytes += static_cast<double>(PackedRowBytes(i));
  std::mt19937 Rng(12345);
  isc_db_handle RawDb = CountFetch ? AttachRaw(*TheLib) : 0;
  int Run = 0;
  for (auto _ : State) {
    TPassFigures Raw;
    if (CountFetch && Run % 2 == 0) Raw = RawPass(*TheLib, RawDb);
    const std::size_t Heap0 = MemoryInUse();
    const double Rss0 = ResidentBytes().first;
    const auto T0 = std::chrono::steady_clock::now();
    const double C0 = ThreadCpuSeconds();
    auto* Q = new TDA_BDataset(Session);
    Q->SetConnection(Db);
    // All rows: the plain loop's own SQL; fewer: the first ones by key.
    Q->SetSQLText(Utf8ToString(Rows >= RowCount ? std::string(SelectSQL)
                                                : std::string(SelectSQL) + " WHERE ID < " +
                                                      std::to_string(Rows)));
    Q->KeyLinks()->SetText(u"ID");
    Q->Open();
    Q->Last();
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    const double CpuSeconds = ThreadCpuSeconds() - C0;
    Figures.HeapBytes.push_back(static_cast<double>(MemoryInUse() - Heap0));
    const auto [Rss, Peak] = ResidentBytes();
    Figures.RssGrowth.push_back(Rss - Rss0);
    Figures.PeakRss = std::max(Figures.PeakRss, Peak);
    std::int64_t Sum = 0;
    TDA_Column* Id = Q->FieldByName(u"ID");
    const auto M0 = std::chrono::steady_clock::now();
    for (int i = 0; i < MovesPerKind; ++i) {
      Q->SetRowNum(1 + static_cast<Integer>(Rng() % static_cast<unsigned>(Rows)));
      Sum += Id->GetAsInteger();
    }
    const auto M1 = std::chrono::steady_clock::now();
    for (int i = 0; i < MovesPerKind; ++i) {
      Q->SetBookmark(IntBookmark(static_cast<std::int32_t>(Rng() % static_cast<unsigned>(Rows))));
      Sum += Id->GetAsInteger();
    }
    const auto M2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Sum);
    Figures.RowNumMicros.push_back(std::chrono::duration<double, std::micro>(M1 - M0).count() /
                                   MovesPerKind);
    Figures.BookmarkMicros.push_back(std::chrono::duration<double, std::micro>(M2 - M1).count() /
                                     MovesPerKind);
    const double Fetched = Q->GetBufferRowCount();
    Q->Close();
    Q->DA_Transaction()->Commit();
    delete Q;
    if (CountFetch) {
      if (Run % 2 == 1) Raw = RawPass(*TheLib, RawDb);
      const double RawRate = static_cast<double>(Raw.Rows) / Raw.Seconds;
      const double RawCpuRate = static_cast<double>(Raw.Rows) / Raw.CpuSeconds;
      RawRates.push_back(RawRate);
      RawCpuRates.push_back(RawCpuRate);
      BufferedRowsPerSecond.push_back(Fetched / Seconds);
      BufferedRowsPerCpuSecond.push_back(Fetched / CpuSeconds);
      PairedRatios.push_back(Fetched / Seconds / RawRate);
      PairedCpuRatios.push_back(Fetched / CpuSeconds / RawCpuRate);
    }
    ++Run;
  }
  if (CountFetch) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    TheLib->isc_detach_database(Status, &RawDb);
  }
  delete Session;
}

void BM_BufferedDataset1M(benchmark::State& State) { BufferedRun(State, RowCount, Moves1M, true); }
void BM_BufferedDataset100k(benchmark::State& State) {
  BufferedRun(State, std::min(RowCount, 100000), Moves100k, false);
}

BENCHMARK(BM_RawClientLoop)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatementColumns)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DatasetColumns)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferedWalkWithGetters)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferedDataset1M)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferedDataset100k)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char Template[] = "/tmp/morvelt-stmtbench-XXXXXX";
  const char* Folder = ::mkdtemp(Template);
  if (!Folder) return 1;
  const std::string Lock = std::string(Folder) + "/lock";
  std::filesystem::create_directories(Lock);
  if (!::getenv("FIREBIRD_LOCK")) ::setenv("FIREBIRD_LOCK", Lock.c_str(), 1);
  if (const char* Rows = ::getenv("MORVELT_BENCH_ROWS")) RowCount = std::max(1, std::atoi(Rows));
  TDA_ClientLib Lib(nullptr);
  Lib.Open();
  TheLib = &Lib;
  CreateDatabase(Lib, Folder);
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  if (RawRowsPerSecond > 0)
    std::printf("statement/raw rows per second: %.0f / %.0f = %.3f\n", StatementRowsPerSecond,
                RawRowsPerSecond, StatementRowsPerSecond / RawRowsPerSecond);
  if (RawRowsPerSecond > 0)
    std::printf("dataset/raw rows per second: %.0f / %.0f = %.3f\n", DatasetRowsPerSecond,
                RawRowsPerSecond, DatasetRowsPerSecond / RawRowsPerSecond);
  if (StatementRowsPerSecond > 0)
    std::printf("dataset/statement rows per second: %.0f / %.0f = %.3f\n", DatasetRowsPerSecond,
                StatementRowsPerSecond, DatasetRowsPerSecond / StatementRowsPerSecond);
  if (RawRowsPerCpuSecond > 0)
    std::printf("dataset/raw rows per CPU second: %.0f / %.0f = %.3f\n", DatasetRowsPerCpuSecond,
                RawRowsPerCpuSecond, DatasetRowsPerCpuSecond / RawRowsPerCpuSecond);
  if (StatementRowsPerCpuSecond > 0)
    std::printf("dataset/statement rows per CPU second: %.0f / %.0f = %.3f\n",
                DatasetRowsPerCpuSecond, StatementRowsPerCpuSecond,
                DatasetRowsPerCpuSecond / StatementRowsPerCpuSecond);
  const double RawMedian = Median(RawRates), BufferedMedian = Median(BufferedRowsPerSecond);
  if (RawMedian > 0 && BufferedMedian > 0)
    std::printf(
        "buffered dataset fetch/raw rows per second (medians of paired runs): %.0f / %.0f;"
        " ratio %.3f (median of the %zu paired ratios)\n",
        BufferedMedian, RawMedian, Median(PairedRatios), PairedRatios.size());
  const double RawCpu = Median(RawCpuRates), BufferedCpu = Median(BufferedRowsPerCpuSecond);
  if (RawCpu > 0 && BufferedCpu > 0)
    std::printf(
        "buffered dataset fetch/raw rows per CPU second (medians of paired runs): %.0f /"
        " %.0f; ratio %.3f (median of the paired ratios)\n",
        BufferedCpu, RawCpu, Median(PairedCpuRatios));
  if (!WalkRatios.empty())
    std::printf(
        "buffered dataset walk with getters/raw loop converting alike (medians of paired"
        " runs): %.0f / %.0f rows per second; ratio %.3f wall, %.3f CPU\n",
        Median(WalkRates), Median(WalkRawRates), Median(WalkRatios), Median(WalkCpuRatios));
  for (const TMoveFigures* F : {&Moves100k, &Moves1M}) {
    if (F->RowNumMicros.empty()) continue;
    std::printf(
        "buffered dataset, %d rows: %.2f us per random row number, %.2f us per bookmark"
        " (medians)\n",
        F->Rows, Median(F->RowNumMicros), Median(F->BookmarkMicros));
    std::printf(
        "buffered dataset, %d rows: heap and arena pages %.1f MB against packed %.1f MB"
        " = %.2fx (medians); resident set grew %.1f MB (median), peak %.1f MB\n",
        F->Rows, Median(F->HeapBytes) / 1e6, F->PackedBytes / 1e6,
        Median(F->HeapBytes) / F->PackedBytes, Median(F->RssGrowth) / 1e6, F->PeakRss / 1e6);
  }
  std::error_code Ec;
  std::filesystem::remove_all(Folder, Ec);
  return 0;
}
