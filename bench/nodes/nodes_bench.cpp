// Row node list against a plain std::vector of the same packed records: append 1,000,000 rows
// of the four-column table (INTEGER key, VARCHAR(40) in WIN1250, NUMERIC(18,2), TIMESTAMP), then
// walk forward and backward reading every record's key column. Prints time ratios and the
// memory of the list (arena pages for nodes, keys and records, plus its bookkeeping) against
// the packed record bytes.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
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

BENCHMARK(BM_VectorOfRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeList)->Unit(benchmark::kMillisecond)->Iterations(3);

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
  benchmark::Shutdown();
  return 0;
}
