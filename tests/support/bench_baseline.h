#pragma once
// A benchmark's main that measures subjects against their baselines in the same run and reports
// the ratios: after the usual table, one line per subject and thread count with its time against
// the baseline's of the same thread count (median of the repetitions' ratios, and their spread), and
// the same for the CPU time of the benchmark's threads.
//
//   int main(int argc, char** argv) {
//     return velmora::test::runAgainstBaselines(argc, argv, {{"BM_alWrite", "BM_BareAppend"}});
//   }
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true, so that subject
// and baseline take turns and the noise of a shared machine falls on both.
//
// A baseline that runs another program spends its processor time in a child process, which the
// benchmark's CPU time does not hold: such a run reports that time, per iteration in seconds, as its
// counter "child_cpu_s" (childCpuCounter), and it is added to the run's CPU time here.
//
// A paired benchmark runs subject and baseline in turn within its own iterations and reports their
// ratios itself, as the counters "wall_ratio" and "cpu_ratio"; named in paired, each gets a line
// with their median and spread over the repetitions.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

namespace bench_detail {

// The processor time of the children a run waited for, per iteration in the run's time unit.
inline double childCpuTime(const benchmark::BenchmarkReporter::Run& run) {
  const auto found = run.counters.find("child_cpu_s");
  if (found == run.counters.end()) return 0;
  return found->second.value * benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Collects the real and CPU time per iteration of every run (not the aggregates) by name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        cpuTimes[run.benchmark_name()].push_back(run.GetAdjustedCPUTime() + childCpuTime(run));
        for (const auto& [counter, value] : run.counters)
          counters[run.benchmark_name()][counter].push_back(value);
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> cpuTimes;  // of the benchmark's threads and children
  std::map<std::string, std::map<std::string, std::vector<double>>> counters;  // by benchmark, counter
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The ratios of subject to baseline, run by run: median, lowest, highest.
struct Ratios {
  double median = 0, lowest = 0, highest = 0;
  size_t count = 0;
};

// Whether a run's name ("BM_X/args/threads:N") is one of the benchmark function's.
inline bool isRunOf(const std::string& name, const std::string& function) {
  return name == function || name.compare(0, function.size() + 1, function + "/") == 0;
}

inline Ratios spreadOf(const std::vector<double>& ratios) {
  if (ratios.empty()) return {};
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  return {median(ratios), *lowest, *highest, ratios.size()};
}

inline Ratios ratiosOf(const std::vector<double>& subject, const std::vector<double>& baseline) {
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(subject.size(), baseline.size()); ++i)
    ratios.push_back(subject[i] / baseline[i]);
  return spreadOf(ratios);
}

}  // namespace bench_detail

// The counter "child_cpu_s" of seconds of child processor time in all of a run's iterations.
inline benchmark::Counter childCpuCounter(double seconds) {
  return benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
}

// The user and system time of the children waited for so far (getrusage RUSAGE_CHILDREN), seconds.
inline double waitedChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The command line with each of defaults ("--name=value") added unless it already sets that name.
// The returned pointers refer to argv and to defaults, and end with a null one.
inline std::vector<char*> withDefaultFlags(int argc, char** argv, std::vector<std::string>& defaults) {
  std::vector<char*> args(argv, argv + argc);
  for (std::string& flag : defaults) {
    const std::string name = flag.substr(0, flag.find('='));
    const bool given = std::any_of(argv + 1, argv + argc, [&](const char* arg) {
      const std::string text(arg);
      return text == name || text.rfind(name + "=", 0) == 0;
    });
    if (!given) args.push_back(flag.data());
  }
  args.push_back(nullptr);
  return args;
}

// pairs: (subject, baseline) benchmark function names; runs are paired by the rest of their name
// (arguments, threads). paired: the function names of paired benchmarks.
inline int runAgainstBaselines(int argc, char** argv,
                               const std::vector<std::pair<std::string, std::string>>& pairs,
                               const std::vector<std::string>& paired = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_detail::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nAgainst the baselines (time of the subject / time of the baseline; below 1 is faster):\n");
  for (const auto& [subject, baseline] : pairs) {
    for (const auto& [name, subjectTimes] : reporter.times) {
      if (!bench_detail::isRunOf(name, subject)) continue;
      const std::string rest = name.substr(subject.size());
      const auto found = reporter.times.find(baseline + rest);
      if (found == reporter.times.end() || found->second.empty()) continue;
      const bench_detail::Ratios wall = bench_detail::ratiosOf(subjectTimes, found->second);
      std::printf("  %-48s %.2fx the time of %s (spread %.2f-%.2f over %zu), rate %.2fx\n", name.c_str(),
                  wall.median, (baseline + rest).c_str(), wall.lowest, wall.highest, wall.count,
                  1 / wall.median);
      const bench_detail::Ratios cpu =
          bench_detail::ratiosOf(reporter.cpuTimes[name], reporter.cpuTimes[baseline + rest]);
      std::printf("  %-48s %.2fx the CPU time of %s (spread %.2f-%.2f over %zu)\n", "", cpu.median,
                  (baseline + rest).c_str(), cpu.lowest, cpu.highest, cpu.count);
    }
  }
  for (const std::string& function : paired) {
    for (auto& [name, counters] : reporter.counters) {
      if (!bench_detail::isRunOf(name, function)) continue;
      const bench_detail::Ratios wall = bench_detail::spreadOf(counters["wall_ratio"]);
      const bench_detail::Ratios cpu = bench_detail::spreadOf(counters["cpu_ratio"]);
      std::printf("  %-48s %.2fx the time of its baseline, call by call (spread %.2f-%.2f over %zu)\n",
                  name.c_str(), wall.median, wall.lowest, wall.highest, wall.count);
      std::printf("  %-48s %.2fx the CPU time of its baseline, call by call (spread %.2f-%.2f over %zu)\n",
                  "", cpu.median, cpu.lowest, cpu.highest, cpu.count);
    }
  }
  return 0;
}

}  // namespace velmora::test
