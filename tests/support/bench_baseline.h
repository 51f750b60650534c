#pragma once
// A benchmark's main that measures subjects against their baselines in the same run and reports
// the ratios: after the usual table, one line per subject and thread count with its time against
// the baseline's of the same thread count (median of the repetitions' ratios, and their spread).
//
//   int main(int argc, char** argv) {
//     return velmora::test::runAgainstBaselines(argc, argv, {{"BM_alWrite", "BM_BareAppend"}});
//   }
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true, so that subject
// and baseline take turns and the noise of a shared machine falls on both.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

namespace bench_detail {

// Collects the real time per iteration of every run (not the aggregates) by name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench_detail

// pairs: (subject, baseline) benchmark function names; runs are paired by the rest of their name
// (arguments, threads).
inline int runAgainstBaselines(int argc, char** argv,
                               const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_detail::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nAgainst the baselines (time of the subject / time of the baseline; below 1 is faster):\n");
  for (const auto& [subject, baseline] : pairs) {
    for (const auto& [name, subjectTimes] : reporter.times) {
      if (name.compare(0, subject.size() + 1, subject + "/") != 0 && name != subject) continue;
      const std::string rest = name.substr(subject.size());
      const auto found = reporter.times.find(baseline + rest);
      if (found == reporter.times.end() || found->second.empty()) continue;
      const std::vector<double>& baselineTimes = found->second;
      std::vector<double> ratios;
      for (size_t i = 0; i < std::min(subjectTimes.size(), baselineTimes.size()); ++i)
        ratios.push_back(subjectTimes[i] / baselineTimes[i]);
      const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
      const double ratio = bench_detail::median(ratios);
      std::printf("  %-48s %.2fx the time of %s (spread %.2f-%.2f over %zu), rate %.2fx\n", name.c_str(),
                  ratio, (baseline + rest).c_str(), *lowest, *highest, ratios.size(), 1 / ratio);
    }
  }
  return 0;
}

}  // namespace velmora::test
