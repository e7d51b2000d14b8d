/*
 * Collects timings for the ratio lines while passing every report on to the console reporter
 * unchanged.
 */
#include "BenchReporter.h"

void TBenchReporter::ReportRuns(const std::vector<Run>& Reports) {
  for (const Run& R : Reports) {
    // Median aggregates are kept by run name before the filter below, which drops them as
    // non-iteration runs.
    if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median")
      CpuMedians[R.run_name.str()] = R.GetAdjustedCPUTime();
    if (R.run_type != Run::RT_Iteration || R.error_occurred || R.iterations <= 0) continue;
    const std::string Name = R.benchmark_name();
    // Factor from the run's unit to nanoseconds, e.g. 1e9 / 1e3 = 1e6 for milliseconds.
    const double ToNanos = 1e9 / benchmark::GetTimeUnitMultiplier(R.time_unit);
    Times[Name] = R.GetAdjustedRealTime();
    Nanos[Name] = R.GetAdjustedRealTime() * ToNanos;
    CpuNanos[Name] = R.GetAdjustedCPUTime() * ToNanos;
  }
  ConsoleReporter::ReportRuns(Reports);
}

double TBenchReporter::Ratio(const std::string& A, const std::string& B) const {
  const auto TA = Times.find(A), TB = Times.find(B);
  if (TA == Times.end() || TB == Times.end() || TB->second <= 0) return 0;
  return TA->second / TB->second;
}
