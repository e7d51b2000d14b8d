// The console reporter every benchmark runs with: it prints what the console reporter prints
// and keeps each finished run's time per iteration by benchmark name, for the ratio lines a
// benchmark prints after its runs against the reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TBenchReporter : public benchmark::ConsoleReporter {
public:
  // Real time per iteration in the benchmark's own unit.
  std::map<std::string, double> Times;
  // Real and CPU time per iteration in nanoseconds, whatever the unit.
  std::map<std::string, double> Nanos, CpuNanos;
  // The CPU time of each repeated run's "median" aggregate, in the benchmark's own unit, by run
  // name (arguments included): on a shared machine the wall clock counts the waiting too.
  std::map<std::string, double> CpuMedians;

  void ReportRuns(const std::vector<Run>& Reports) override;
  // Times[A] / Times[B]; 0 when either did not run or B took no time.
  double Ratio(const std::string& A, const std::string& B) const;
};
