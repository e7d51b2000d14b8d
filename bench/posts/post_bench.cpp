// Posting an edited row of a master dataset looks first for details that owe the row's key (a
// walk over every dataset of the session). Here the session holds the master and twenty other
// datasets, four of them its details (open, linked through the key), sixteen plain queries on
// another table. Each run takes turns: a batch of posts (Edit, a new name, Post), then the same
// number of walks alone. Two cases: the master writes each post to the server, and the master
// keeps its changes in its cache (the post writes nothing, so the walk weighs the most). Prints
// the median time per post and per walk and their ratio: the part of a post the walk takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "BenchReporter.h"
#include "DA_ClientLib.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "StringLists.h"
#include "SysUtils.h"

namespace {

constexpr int PostsPerBatch = 200, Others = 20, Details = 4;
std::string DbPath;
TDA_ClientLib* TheLib = nullptr;

std::vector<std::string> TableStatements() {
  std::vector<std::string> R = {
      "CREATE TABLE PKS (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40))",
      "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, NOTE VARCHAR(40))",
      "CREATE TABLE OTHER (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(40))"};
  for (int I = 1; I <= 10; ++I) {
    const std::string N = std::to_string(I);
    R.push_back("INSERT INTO PKS VALUES (" + N + ", 'Organisation " + N + "')");
    R.push_back("INSERT INTO OTHER VALUES (" + N + ", 'Other " + N + "')");
    for (int J = 0; J < 3; ++J)
      R.push_back("INSERT INTO DET VALUES (" + std::to_string(I * 10 + J) + ", " + N +
                  ", 'Detail')");
  }
  return R;
}

struct TTimes {
  std::vector<double> Post, Walk;  // microseconds per post, per walk
};
TTimes ServerTimes, CachedTimes;

double Micros(std::chrono::steady_clock::time_point T0, int N) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count() /
         N;
}

void RunPosts(benchmark::State& State, bool Cached, TTimes& Out) {
  const TBenchConnection C = ConnectBenchDatabase(TheLib, DbPath, u"WIN1250");
  auto* M = new TDA_Query(C.Session);
  M->SetConnection(C.Db);
  M->SetSQLText(u"SELECT ID, NAZEV FROM PKS ORDER BY ID");
  M->GetEditSQL()->SetText(u"UPDATE PKS SET NAZEV = :NAZEV WHERE ID = :OLD_ID");
  M->SetCachedUpdates(Cached);
  auto* MS = new TDA_DataSource(C.Session);
  MS->SetDataset(M);
  M->Open();
  for (int I = 0; I < Others; ++I) {
    auto* Q = new TDA_Query(C.Session);
    Q->SetConnection(C.Db);
    if (I < Details) {
      Q->SetSQLText(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
      TStringList L;
      L.SetText(u"ORG=ID");
      Q->SetMasterLinks(&L);
      Q->SetMasterSource(MS);
    } else {
      Q->SetSQLText(u"SELECT ID, NOTE FROM OTHER ORDER BY ID");
    }
    Q->Open();
  }
  TDA_Column* Name = M->FieldByName(u"NAZEV");
  int Serial = 0;
  for (auto _ : State) {
    auto T0 = std::chrono::steady_clock::now();
    for (int I = 0; I < PostsPerBatch; ++I) {
      M->Edit();
      Name->SetAsString(u"Name " + IntToStr(++Serial));
      M->Post();
    }
    Out.Post.push_back(Micros(T0, PostsPerBatch));
    T0 = std::chrono::steady_clock::now();
    for (int I = 0; I < PostsPerBatch; ++I) M->DetailsFollowOwedKey();
    Out.Walk.push_back(Micros(T0, PostsPerBatch));
  }
  if (Cached) M->CancelUpdates();
  delete C.Session;
}

void BM_PostsWrittenToServer(benchmark::State& State) { RunPosts(State, false, ServerTimes); }
void BM_PostsIntoCache(benchmark::State& State) { RunPosts(State, true, CachedTimes); }

BENCHMARK(BM_PostsWrittenToServer)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostsIntoCache)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void Print(const char* What, const TTimes& T) {
  const double P = BenchMedian(T.Post), W = BenchMedian(T.Walk);
  if (P > 0)
    std::printf("%s: post %.2f us, walk %.3f us (medians of %zu runs of %d): walk/post %.4f\n",
                What, P, W, T.Post.size(), PostsPerBatch, W / P);
}

}  // namespace

int main(int argc, char** argv) {
  TBenchFolder Folder("postbench");
  if (Folder.Path.empty()) return 1;
  TDA_ClientLib Lib(nullptr);
  Lib.Open();
  TheLib = &Lib;
  DbPath = CreateBenchDatabase(Lib, Folder.Path, "posts.fdb", "WIN1250", TableStatements());
  benchmark::Initialize(&argc, argv);
  TBenchReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  Print("posts written to the server", ServerTimes);
  Print("posts into the cache", CachedTimes);
  return 0;
}
