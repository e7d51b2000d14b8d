// Row node list against a plain std::vector of the same packed records: append 1,000,000 rows
// of the four-column table (INTEGER key, VARCHAR(40) in WIN1250, NUMERIC(18,2), TIMESTAMP), then
// walk forward and backward reading every record's key column. Prints time ratios and the
// memory of the list (arena pages for nodes, keys and records, plus its bookkeeping) against
// the packed record bytes.
// Also: the arena's growth per edit of one row whose long text is edited over and over to
// lengths that seldom repeat (after 100 and after 1,200 edits, against the record's length),
// and a refresh that fetches 100,000 rows again with 1,000 and 5,000 pending cached edits
// against the same refresh with none (the edited rows parked by the refresh and found again as
// their rows arrive, or brought back before the fetch).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchReporter.h"
#include "DA_NodeList.h"
#include "DA_SQLDAHandle.h"

namespace {

constexpr Integer Rows = 1000000;
constexpr Word KeyLen = 6;  // the INTEGER key as a key row buffer: indicator + 4 bytes

struct TTable {
  TDA_SQLDAHandle D = MakeSQLDAHandle(4, SQLDA_VERSION1);
  std::vector<std::vector<Byte>> RowBufs;  // row-buffer form, as fetched
  std::size_t PackedBytes = 0;
  TTable() {
    const std::pair<SmallInt, SmallInt> Vars[] = {
        {SQL_LONG, 4}, {SQL_VARYING, 40}, {SQL_INT64, 8}, {SQL_TIMESTAMP, 8}};
    for (Integer i = 0; i < 4; ++i) {
      const TDA_VarRef V = TDA_VarRef::At(D.get(), i);
      V.Set_sqltype(static_cast<ISC_SHORT>(Vars[i].first | 1));
      V.Set_sqllen(Vars[i].second);
    }
    // Names of 8 to 40 WIN1250 bytes (Czech letters included), some NULL amounts.
    std::mt19937 Rng(7);
    const char* Parts[] = {"Nov\xe1k",
                           " s.r.o.",
                           " \xc8"
                           "esk\xe1",
                           " spo\xf8itelna",
                           " a.s.",
                           " Brno",
                           " Praha 4",
                           " Ostrava"};
    RowBufs.reserve(1024);
    for (Integer r = 0; r < 1024; ++r) {
      std::vector<Byte> B(2 + 4 + 2 + 42 + 2 + 8 + 2 + 8, 0);
      Byte* p = B.data();
      std::string Name = Parts[Rng() % 8];
      while (Name.size() < 8 + Rng() % 33) Name += Parts[Rng() % 8];
      Name.resize(std::min<std::size_t>(Name.size(), 40));
      const Word n = static_cast<Word>(Name.size());
      p += 2 + 4;
      std::memcpy(p + 2, &n, 2);
      std::memcpy(p + 4, Name.data(), n);
      p += 2 + 42;
      const SmallInt Ind = (r % 10 == 0) ? -1 : 0;
      std::memcpy(p, &Ind, 2);
      const Int64 Amount = static_cast<Int64>(Rng() % 100000000);
      std::memcpy(p + 2, &Amount, 8);
      p += 10;
      const Integer Ts[2] = {58000 + static_cast<Integer>(r),
                             static_cast<Integer>(Rng() % 864000000)};
      std::memcpy(p + 2, Ts, 8);
      RowBufs.push_back(std::move(B));
    }
  }
  // Row r in row form: the template of r % 1024 with the key set to r.
  const std::vector<Byte>& Row(Integer r) {
    std::vector<Byte>& B = RowBufs[static_cast<std::size_t>(r & 1023)];
    std::memcpy(B.data() + 2, &r, 4);
    return B;
  }
};

TTable& Table() {
  static TTable T;
  return T;
}

Integer KeyOf(const Byte* Rec) {
  Integer k;
  std::memcpy(&k, Rec + 2, 4);
  return k;
}

double GRatio = 0, GRssRatio = 0;

// Resident bytes of the process now (what the system really gave us).
double ResidentBytes() {
  long Pages = 0, Resident = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
    std::fclose(F);
  }
  return static_cast<double>(Resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_VectorOfRecords(benchmark::State& S) {
  TTable& T = Table();
  for (auto _ : S) {
    std::vector<std::vector<Byte>> V;
    V.reserve(Rows);
    std::size_t Packed = 0;
    for (Integer r = 0; r < Rows; ++r) {
      const auto& Row = T.Row(r);
      Integer Len = 0;
      Byte* Buf = nullptr;
      ResetRecord(T.D.get(), Row.data(), Len, Buf);
      V.emplace_back(Buf, Buf + Len);
      std::free(Buf);
      Packed += static_cast<std::size_t>(Len);
    }
    Int64 Sum = 0;
    for (const auto& R : V) Sum += KeyOf(R.data());
    for (auto It = V.rbegin(); It != V.rend(); ++It) Sum -= KeyOf(It->data());
    benchmark::DoNotOptimize(Sum);
    T.PackedBytes = Packed;
  }
}

void BM_NodeList(benchmark::State& S) {
  TTable& T = Table();
  for (auto _ : S) {
    S.PauseTiming();
    malloc_trim(0);
    const double RssBefore = ResidentBytes();
    S.ResumeTiming();
    TDA_NodeList L(KeyLen);
    L.FBufferHasEof = false;
    for (Integer r = 0; r < Rows; ++r) {
      const auto& Row = T.Row(r);
      // As the dataset does: the node is made with room for its record, one block for both.
      L.Arena().SetRecordHint(GetRecordLen(T.D.get(), Row.data()));
      TDA_Node* N = L.AfterFetchCursorRow(Row.data(), false, true);
      PutRecord(N, T.D.get(), Row.data(), rbtNewRec);
    }
    Int64 Sum = 0;
    for (TDA_Node* N = L.BofNode()->Next(); N != L.EofNode(); N = N->Next())
      Sum += KeyOf(N->RecordData());
    for (TDA_Node* N = L.EofNode()->Prev(); N != L.BofNode(); N = N->Prev())
      Sum -= KeyOf(N->RecordData());
    benchmark::DoNotOptimize(Sum);
    S.PauseTiming();
    const double Mem = static_cast<double>(L.Arena().ReservedBytes() + sizeof L);
    GRatio = Mem / static_cast<double>(T.PackedBytes ? T.PackedBytes : 1);
    GRssRatio =
        (ResidentBytes() - RssBefore) / static_cast<double>(T.PackedBytes ? T.PackedBytes : 1);
    S.counters["rssRatio"] = GRssRatio;
    S.counters["packedMB"] = static_cast<double>(T.PackedBytes) / 1e6;
    S.counters["listMB"] = Mem / 1e6;
    S.counters["memRatio"] = GRatio;
    S.ResumeTiming();
  }
}

std::vector<std::string> Notes;

double ThreadMs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) * 1e3 + static_cast<double>(T.tv_nsec) / 1e6;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// One row of a table with a 4,000-character text, fetched with a short text and then edited
// 1,200 times, each post storing the new record (the first one also keeps the old record), as
// the buffered dataset's cached edit does. The arena's growth after 100 and 1,200 edits.
void MeasureEdits() {
  TDA_SQLDAHandle D = MakeSQLDAHandle(2, SQLDA_VERSION1);
  for (Integer i = 0; i < 2; ++i) {
    const TDA_VarRef V = TDA_VarRef::At(D.get(), i);
    V.Set_sqltype(static_cast<ISC_SHORT>((i ? SQL_VARYING : SQL_LONG) | 1));
    V.Set_sqllen(static_cast<ISC_SHORT>(i ? 4000 : 4));
  }
  std::vector<Byte> Row(2 + 4 + 2 + 2 + 4000, 0);
  auto Set = [&](Integer Key, Integer Len) {
    std::memcpy(Row.data() + 2, &Key, 4);
    const Word n = static_cast<Word>(Len);
    std::memcpy(Row.data() + 8, &n, 2);
    std::memset(Row.data() + 10, 'a' + Len % 26, static_cast<std::size_t>(Len));
  };
  TDA_NodeList L(KeyLen);
  L.FBufferHasEof = false;
  TDA_Node* Edited = nullptr;
  for (Integer r = 0; r < 1000; ++r) {
    Set(r, 60 + r % 40);
    L.Arena().SetRecordHint(GetRecordLen(D.get(), Row.data()));
    TDA_Node* N = L.AfterFetchCursorRow(Row.data(), false, true);
    PutRecord(N, D.get(), Row.data(), rbtNewRec);
    if (r == 500) Edited = N;
  }
  const std::size_t Base = L.Arena().ReservedBytes();
  double RecordBytes = 0;
  std::size_t At100 = 0, At1200 = 0;
  for (Integer Edit = 1; Edit <= 1200; ++Edit) {
    // 1,000 .. 3,999 characters, each length once in 3,000 edits.
    const Integer Len = 1000 + (Edit * 7919) % 3000;
    Set(500, Len);
    if (Edit == 1) L.PostUpdate(Edited, rfEdited);  // keeps the fetched record as the old one
    PutRecord(Edited, D.get(), Row.data(), rbtNewRec);
    RecordBytes += Edited->RecordLen();
    if (Edit == 100) At100 = L.Arena().ReservedBytes() - Base;
  }
  At1200 = L.Arena().ReservedBytes() - Base;
  char Buf[400];
  std::snprintf(Buf, sizeof Buf,
                "one row's text edited to lengths that seldom repeat (records of %.0f bytes on "
                "average): arena growth %.1f KB after 100 edits (%.0f bytes an edit, %.2fx the "
                "record), %.1f KB after 1,200 (%.0f bytes an edit, %.2fx the record)",
                RecordBytes / 1200, At100 / 1024.0, At100 / 100.0,
                At100 / 100.0 / (RecordBytes / 1200), At1200 / 1024.0, At1200 / 1200.0,
                At1200 / 1200.0 / (RecordBytes / 1200));
  Notes.emplace_back(Buf);
}

// A refresh of 100,000 rows followed by the fetch of all of them (what Refresh + Last asks of
// the list): the rows go (those with a pending edit parked), and every row fetched again is
// looked for among the parked ones. With 0, 1,000 and 5,000 pending edits spread over the
// rows; the edited rows either left parked until their rows arrive or brought back before the
// fetch (then every fetched row is compared with them). Each side on a list of its own, the
// sides in turns within each of 5 rounds; medians of the thread's processor time (on a shared
// machine the wall clock counts the waiting for a core too).
void MeasureReread() {
  constexpr Integer ReRows = 100000;
  TTable& T = Table();
  const Integer Pendings[] = {0, 1000, 5000};
  for (const bool BringBack : {false, true}) {
    std::vector<double> Times[3];
    for (int Round = 0; Round < 5; ++Round) {
      for (int Side = 0; Side < 3; ++Side) {
        const Integer Pending = Pendings[Side];
        TDA_NodeList L(KeyLen);
        L.FBufferHasEof = false;
        const Integer Every = Pending ? ReRows / Pending : 0;
        for (Integer r = 0; r < ReRows; ++r) {
          const auto& Row = T.Row(r);
          L.Arena().SetRecordHint(GetRecordLen(T.D.get(), Row.data()));
          TDA_Node* N = L.AfterFetchCursorRow(Row.data(), false, true);
          PutRecord(N, T.D.get(), Row.data(), rbtNewRec);
          if (Every && r % Every == 0) L.PostUpdate(N, rfEdited);
        }
        L.AfterFetchCursorEof(true);
        L.FOnGetRestoreInsertedRecord = TDA_NodeBooleanEvent(
            [&](TDA_NodeList*, TDA_Node*, bool& Restore) { Restore = BringBack; });
        const double T0 = ThreadMs();
        L.RemoveRecords(false, true, true);  // whole rows by key: only flagged rows are kept
        L.AfterExecute(rzTop);
        for (Integer r = 0; r < ReRows; ++r) {
          const auto& Row = T.Row(r);
          const Integer Len = GetRecordLen(T.D.get(), Row.data());
          L.Arena().SetRecordHint(Len);
          TDA_Node* N = L.AfterFetchCursorRow(Row.data(), false, true);
          // A row with a pending edit keeps the record the user posted.
          if (N && !HasRF(N->RowFlags, rfEdited)) PutNewRecord(N, T.D.get(), Row.data(), Len);
        }
        L.AfterFetchCursorEof(true);
        Times[Side].push_back(ThreadMs() - T0);
        if (L.GetItemCount() != ReRows) std::printf("unexpected row count %d\n", L.GetItemCount());
      }
    }
    const double None = Median(Times[0]);
    char Buf[300];
    std::snprintf(Buf, sizeof Buf,
                  "refresh and fetch of %d rows, edited rows %s (processor time): %.1f ms with no "
                  "pending edit, "
                  "%.1f ms with 1,000 (%.2fx), %.1f ms with 5,000 (%.2fx)",
                  ReRows, BringBack ? "brought back first" : "parked until fetched", None,
                  Median(Times[1]), Median(Times[1]) / None, Median(Times[2]),
                  Median(Times[2]) / None);
    Notes.emplace_back(Buf);
  }
}

void BM_EditsAndRereads(benchmark::State& S) {
  for (auto _ : S) {
    MeasureEdits();
    MeasureReread();
  }
}

BENCHMARK(BM_VectorOfRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditsAndRereads)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TBenchReporter Rep;
  benchmark::RunSpecifiedBenchmarks(&Rep);
  if (const double TimeRatio =
          Rep.Ratio("BM_NodeList/iterations:3", "BM_VectorOfRecords/iterations:3")) {
    std::printf("node list / vector time: %.2fx   node list memory / packed record bytes: %.2fx\n",
                TimeRatio, GRatio);
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    std::printf(
        "resident growth while the list was built / packed record bytes: %.2fx   "
        "peak resident: %.1f MB\n",
        GRssRatio, static_cast<double>(U.ru_maxrss) / 1024.0);
  }
  for (const std::string& N : Notes) std::printf("%s\n", N.c_str());
  benchmark::Shutdown();
  return 0;
}
