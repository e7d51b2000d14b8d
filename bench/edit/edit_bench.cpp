// 100,000 rows (INTEGER key, VARCHAR(40) in WIN1250, NUMERIC(18,2), TIMESTAMP) written two ways
// in one run: the plain client (one prepared INSERT, then one prepared UPDATE by key, executed
// per row from buffers of its own, one commit each) and a buffered query (Append, four columns
// set, Post per row, one commit; then Edit, three columns set, Post per row through the
// generated UPDATE, one commit). Then the same rows through cached updates: appended (and
// later edited) into the cache, then ApplyUpdates, the commit and CommitUpdates, timed apart and
// as the whole road a program takes, under
// the same key-based update modes, so the generated statements are the prepared INSERT and
// UPDATE the plain loop runs. Each run writes its own key range, so every insert finds an
// empty range and every update the rows its insert wrote. The medians of five runs of the
// rows-per-second figures and their ratios are printed at the end, over the wall clock and over
// the writing thread's CPU time. The three kinds of run take turns within each round.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchReporter.h"
#include "CodePages.h"
#include "DA_ClientLib.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_SQLDAHandle.h"
#include "DA_Transaction.h"

namespace {

// MORVELT_BENCH_ROWS makes the runs smaller, for runs under an instruction counter.
int RowCount = 100000;
std::string DbPath;
// The next free key: each run takes RowCount keys from here.
int NextKey = 0;

// Rows per second of each run, by kind, for their medians; the same over the writing thread's
// CPU time (the machine may be shared).
std::vector<double> RawInsertRates, RawUpdateRates, DsInsertRates, DsUpdateRates;
std::vector<double> RawInsertCpu, RawUpdateCpu, DsInsertCpu, DsUpdateCpu;
std::vector<double> CachedInsertRates, CachedUpdateRates, CachedInsertCpu, CachedUpdateCpu;
// The whole road of cached updates a program takes: the rows appended (or edited) into the
// cache, applied, committed and the cache committed.
std::vector<double> CachedInsertRoadRates, CachedUpdateRoadRates, CachedInsertRoadCpu,
    CachedUpdateRoadCpu;

double ThreadCpuSeconds() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Ts);
  return static_cast<double>(Ts.tv_sec) + static_cast<double>(Ts.tv_nsec) / 1e9;
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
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

TDA_ClientLib* TheLib = nullptr;

// A transaction of the plain client on one attachment.
struct TRawTr {
  isc_tr_handle Tr = 0;
  TRawTr(TDA_ClientLib& Lib, isc_db_handle& Db, ISC_STATUS* Status) {
    struct {
      isc_db_handle* Db;
      long Len;
      const char* Tpb;
    } Teb{&Db, 0, nullptr};
    Check(Lib, Lib.isc_start_multiple(Status, &Tr, 1, &Teb), Status, "start");
  }
};

void CreateDatabase(TDA_ClientLib& Lib, const std::string& Folder) {
  DbPath = Folder + "/edit.fdb";
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_db_handle Db = 0;
  isc_tr_handle None = 0;
  const std::string Create =
      "CREATE DATABASE '" + DbPath +
      "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250";
  Check(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &None, 0, Create.c_str(), 3, nullptr),
        Status, "create");
  TRawTr T(Lib, Db, Status);
  const char* Table =
      "CREATE TABLE ROWS_ (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40) CHARACTER SET "
      "WIN1250, CASTKA NUMERIC(18,2), KDY TIMESTAMP)";
  Check(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &T.Tr, 0, Table, 3, nullptr), Status,
        "table");
  Check(Lib, Lib.isc_commit_transaction(Status, &T.Tr), Status, "commit");
  Check(Lib, Lib.isc_detach_database(Status, &Db), Status, "detach");
}

// The values of row I.
std::string NameOf(int I, const char* Kind) { return std::string(Kind) + " " + std::to_string(I); }
std::int64_t AmountOf(int I) { return static_cast<std::int64_t>(I) * 125; }  // I * 1.25
// The name as the plain loop writes it: through the same text conversions the dataset's column
// makes (UTF-16, then the connection's code page), so both sides pay for them.
std::string AnsiName(int I, const char* Kind) {
  return StringToAnsi(Utf8ToString(NameOf(I, Kind)));
}
ISC_TIMESTAMP StampOf(int I) {
  ISC_TIMESTAMP Ts;
  Ts.timestamp_date = 59945 + I % 1000;  // days from 17 November 1858: 2023 onwards
  Ts.timestamp_time = static_cast<ISC_TIME>(I % 86400) * 10000;
  return Ts;
}

// One prepared statement of the plain client with its input descriptor pointed at buffers of
// its own; Fill writes row I into them.
struct TRawStatement {
  isc_stmt_handle St = 0;
  TDA_SQLDAHandle In = MakeSQLDAHandle(4, SQLDA_VERSION1);
  alignas(8) char Buf[4][64] = {};
  short Ind[4] = {};
  TRawStatement(TDA_ClientLib& Lib, isc_db_handle& Db, isc_tr_handle& Tr, const char* Sql,
                ISC_STATUS* Status) {
    Check(Lib, Lib.isc_dsql_allocate_statement(Status, &Db, &St), Status, "allocate");
    Check(Lib, Lib.isc_dsql_prepare(Status, &Tr, &St, 0, Sql, 3, nullptr), Status, Sql);
    Check(Lib, Lib.isc_dsql_describe_bind(Status, &St, 1, In.get()), Status, "describe");
    for (int i = 0; i < In->sqld; ++i) {
      In->sqlvar[i].sqldata = Buf[i];
      In->sqlvar[i].sqlind = &Ind[i];
    }
  }
  void SetInt(int Slot, std::int32_t V) { std::memcpy(Buf[Slot], &V, 4); }
  void SetText(int Slot, const std::string& V) {
    const short Len = static_cast<short>(V.size());
    std::memcpy(Buf[Slot], &Len, 2);
    std::memcpy(Buf[Slot] + 2, V.data(), V.size());
  }
  void SetInt64(int Slot, std::int64_t V) { std::memcpy(Buf[Slot], &V, 8); }
  void SetStamp(int Slot, const ISC_TIMESTAMP& V) { std::memcpy(Buf[Slot], &V, sizeof V); }
};

// One run of a kind: its rows per second over the wall clock and over the thread's CPU time.
template <class TBody>
void Timed(int Rows, std::vector<double>& Rates, std::vector<double>& Cpu, TBody Body) {
  const auto T0 = std::chrono::steady_clock::now();
  const double C0 = ThreadCpuSeconds();
  Body();
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  Rates.push_back(Rows / Seconds);
  Cpu.push_back(Rows / (ThreadCpuSeconds() - C0));
}

// One run of the plain client over its own key range: the prepared INSERT loop, then the
// prepared UPDATE loop, each in its own transaction.
void RawRun(TDA_ClientLib& Lib, isc_db_handle& Db, ISC_STATUS* Status) {
  const int First = NextKey;
  NextKey += RowCount;
  Timed(RowCount, RawInsertRates, RawInsertCpu, [&] {
    TRawTr T(Lib, Db, Status);
    TRawStatement S(Lib, Db, T.Tr, "INSERT INTO ROWS_ (ID, NAZEV, CASTKA, KDY) VALUES (?, ?, ?, ?)",
                    Status);
    for (int I = First; I < First + RowCount; ++I) {
      S.SetInt(0, I);
      S.SetText(1, AnsiName(I, "Organizace"));
      S.SetInt64(2, AmountOf(I));
      S.SetStamp(3, StampOf(I));
      Check(Lib, Lib.isc_dsql_execute(Status, &T.Tr, &S.St, 1, S.In.get()), Status, "insert");
    }
    Lib.isc_dsql_free_statement(Status, &S.St, DSQL_drop);
    Check(Lib, Lib.isc_commit_transaction(Status, &T.Tr), Status, "commit");
  });
  Timed(RowCount, RawUpdateRates, RawUpdateCpu, [&] {
    TRawTr T(Lib, Db, Status);
    TRawStatement S(Lib, Db, T.Tr, "UPDATE ROWS_ SET NAZEV = ?, CASTKA = ?, KDY = ? WHERE ID = ?",
                    Status);
    for (int I = First; I < First + RowCount; ++I) {
      S.SetText(0, AnsiName(I, "Zmena"));
      S.SetInt64(1, AmountOf(I) + 1);
      S.SetStamp(2, StampOf(I + 1));
      S.SetInt(3, I);
      Check(Lib, Lib.isc_dsql_execute(Status, &T.Tr, &S.St, 1, S.In.get()), Status, "update");
    }
    Lib.isc_dsql_free_statement(Status, &S.St, DSQL_drop);
    Check(Lib, Lib.isc_commit_transaction(Status, &T.Tr), Status, "commit");
  });
}

// A connection of the library on the benchmark's database.
TDA_Database* Connect(TDA_Session* Session) {
  Session->SetClientLib(TheLib);
  auto* Db = new TDA_Database(Session);
  Db->Params()->SetText(
      u"USER NAME=SYSDBA\r\nPASSWORD=masterkey\r\nSQL DIALECT=3\r\nCHARACTER SET=WIN1250");
  Db->SetPath(Utf8ToString(DbPath));
  // The connection's default transaction commits after every post unless told otherwise; the
  // measured work is one commit per run, as on the plain client.
  Db->SetAutoCommit(false);
  Db->Connect();
  return Db;
}

TDateTime StampAsDateTime(int I) {
  const ISC_TIMESTAMP Ts = StampOf(I);
  return static_cast<TDateTime>(Ts.timestamp_date - 15018) +
         static_cast<double>(Ts.timestamp_time) / (86400.0 * 10000.0);
}

// One run of the buffered query over its own key range: append RowCount rows, then edit each.
// Posted straight (Cached false: each Post is timed) or into the cache (Cached true: the filling
// of the cache, and ApplyUpdates with the commits, timed apart).
void DatasetRun(TDA_Session* Session, TDA_Database* Db, bool Cached) {
  const int First = NextKey;
  NextKey += RowCount;
  // The query shows its own key range, empty before the inserts.
  auto* Q = new TDA_Query(Session);
  Q->SetConnection(Db);
  Q->SetSQLText(u"SELECT ID, NAZEV, CASTKA, KDY FROM ROWS_ WHERE ID >= " + IntToStr(First) +
                u" AND ID < " + IntToStr(First + RowCount) + u" ORDER BY ID");
  Q->SetRequestLive(true);
  if (Cached) {
    // The key-based modes of direct posts: one prepared INSERT and one prepared UPDATE.
    Q->SetCachedUpdatesUpdateModeInsert(umAllWhereKey);
    Q->SetCachedUpdatesUpdateModeEdit(umAllWhereKey);
    Q->SetCachedUpdatesUpdateModeDelete(umAllWhereKey);
    Q->SetCachedUpdates(true);
  }
  Q->Open();
  TDA_Column* Id = Q->FieldByName(u"ID");
  TDA_Column* Name = Q->FieldByName(u"NAZEV");
  TDA_Column* Amount = Q->FieldByName(u"CASTKA");
  TDA_Column* When = Q->FieldByName(u"KDY");
  auto Apply = [&] {
    Q->ApplyUpdates();
    Q->DA_Transaction()->Commit();
  };
  auto Insert = [&] {
    for (int I = First; I < First + RowCount; ++I) {
      Q->Append();
      Id->SetAsInteger(I);
      Name->SetAsString(Utf8ToString(NameOf(I, "Organizace")));
      Amount->SetAsCurrency(Currency::FromRaw(AmountOf(I) * 100));
      When->SetAsDateTime(StampAsDateTime(I));
      Q->Post();
    }
  };
  auto Update = [&] {
    for (Q->First(); !Q->Eof(); Q->Next()) {
      const int I = Id->GetAsInteger();
      Q->Edit();
      Name->SetAsString(Utf8ToString(NameOf(I, "Zmena")));
      Amount->SetAsCurrency(Currency::FromRaw((AmountOf(I) + 1) * 100));
      When->SetAsDateTime(StampAsDateTime(I + 1));
      Q->Post();
    }
  };
  if (Cached) {
    // The filling and the apply are timed apart; the whole road's figure is their sum with the
    // cache's commit.
    std::vector<double> FillRates, FillCpu, ApplyRates, ApplyCpu;
    const auto Road = [&](auto Fill, std::vector<double>& ApplyOnly,
                          std::vector<double>& ApplyOnlyCpu, std::vector<double>& RoadRates,
                          std::vector<double>& RoadCpu) {
      FillRates.clear();
      FillCpu.clear();
      ApplyRates.clear();
      ApplyCpu.clear();
      Timed(RowCount, FillRates, FillCpu, Fill);
      Timed(RowCount, ApplyRates, ApplyCpu, [&] {
        Apply();
        Q->CommitUpdates();
      });
      ApplyOnly.push_back(ApplyRates[0]);
      ApplyOnlyCpu.push_back(ApplyCpu[0]);
      // Rows per second of the sum of the two times.
      RoadRates.push_back(1.0 / (1.0 / FillRates[0] + 1.0 / ApplyRates[0]));
      RoadCpu.push_back(1.0 / (1.0 / FillCpu[0] + 1.0 / ApplyCpu[0]));
    };
    Road(Insert, CachedInsertRates, CachedInsertCpu, CachedInsertRoadRates, CachedInsertRoadCpu);
    Q->Open();
    Road(Update, CachedUpdateRates, CachedUpdateCpu, CachedUpdateRoadRates, CachedUpdateRoadCpu);
  } else {
    Timed(RowCount, DsInsertRates, DsInsertCpu, [&] {
      Insert();
      Q->DA_Transaction()->Commit();
    });
    Q->Open();
    Timed(RowCount, DsUpdateRates, DsUpdateCpu, [&] {
      Update();
      Q->DA_Transaction()->Commit();
    });
  }
  Q->Close();
  delete Q;
}

// Each round runs the plain loop, the posts and the cached apply one after the other, so that
// the load of a shared machine falls on all three alike; the ratios are of their medians.
void BM_InterleavedRuns(benchmark::State& State) {
  TDA_ClientLib& Lib = *TheLib;
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_db_handle RawDb = 0;
  const std::string D = Dpb();
  Check(Lib,
        Lib.isc_attach_database(Status, 0, DbPath.c_str(), &RawDb, static_cast<short>(D.size()),
                                D.data()),
        Status, "attach");
  auto* Session = new TDA_Session(nullptr);
  TDA_Database* Db = Connect(Session);
  for (auto _ : State) {
    RawRun(Lib, RawDb, Status);
    DatasetRun(Session, Db, false);
    DatasetRun(Session, Db, true);
  }
  delete Session;
  Lib.isc_detach_database(Status, &RawDb);
  State.counters["raw insert rows/s"] = Median(RawInsertRates);
  State.counters["post insert rows/s"] = Median(DsInsertRates);
  State.counters["apply insert rows/s"] = Median(CachedInsertRates);
}

// Five rounds, for the medians.
BENCHMARK(BM_InterleavedRuns)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatio(const char* What, const std::vector<double>& Ds, const std::vector<double>& Raw) {
  const double A = Median(Ds), B = Median(Raw);
  if (A > 0 && B > 0) std::printf("%s (medians): %.0f / %.0f = %.3f\n", What, A, B, A / B);
}

}  // namespace

int main(int argc, char** argv) {
  char Template[] = "/tmp/morvelt-editbench-XXXXXX";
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
  PrintRatio("dataset/raw insert rows per second", DsInsertRates, RawInsertRates);
  PrintRatio("dataset/raw update rows per second", DsUpdateRates, RawUpdateRates);
  PrintRatio("dataset/raw insert rows per CPU second", DsInsertCpu, RawInsertCpu);
  PrintRatio("dataset/raw update rows per CPU second", DsUpdateCpu, RawUpdateCpu);
  PrintRatio("cached fill+apply+commit/raw insert rows per second", CachedInsertRoadRates,
             RawInsertRates);
  PrintRatio("cached fill+apply+commit/raw update rows per second", CachedUpdateRoadRates,
             RawUpdateRates);
  PrintRatio("cached fill+apply+commit/raw insert rows per CPU second", CachedInsertRoadCpu,
             RawInsertCpu);
  PrintRatio("cached fill+apply+commit/raw update rows per CPU second", CachedUpdateRoadCpu,
             RawUpdateCpu);
  PrintRatio("cached apply/raw insert rows per second", CachedInsertRates, RawInsertRates);
  PrintRatio("cached apply/raw update rows per second", CachedUpdateRates, RawUpdateRates);
  PrintRatio("cached apply/raw insert rows per CPU second", CachedInsertCpu, RawInsertCpu);
  PrintRatio("cached apply/raw update rows per CPU second", CachedUpdateCpu, RawUpdateCpu);
  std::error_code Ec;
  std::filesystem::remove_all(Folder, Ec);
  return 0;
}
