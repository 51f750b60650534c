// Wall time of one status refresh of 100 and of 1000 simulated printers that each answer their
// status poll after 200 ms, against the refresh of one such printer in the same run, with the
// refresh's peak threads, open descriptors and client CPU. The printers run in a child process, so
// every count is the console side's alone; the fleet's CPU is counted apart, with the processors
// both share: on a host with fewer of them the 1000-printer refresh waits for them. The client's
// processor time per printer is also broken down: step_<step>_ms for each step of the status
// workers, step_transfer_loops_ms for the transport's loops, step_rest_ms for all else (thread
// starts, the pool, what no step holds). A printer counts as failed unless it is idle, its media
// are named and, when asked, its firmware is known. Run by hand:
//   build/obj/bench/getprinterstatusmng_refresh_bench/getprinterstatusmng_refresh_bench
// and under the usual soft limit of open files, which the shared pool lifts where the hard limit
// allows, and under a hard limit of 1024, which holds the pool to the room it leaves (the fleet
// lifts its own limit):
//   (ulimit -Sn 1024; build/obj/bench/getprinterstatusmng_refresh_bench/getprinterstatusmng_refresh_bench)
// The fleet needs more than 1024 itself, so a hard limit is set for the console side alone, after
// the fleet has started: VELMORA_BENCH_HARD_OPEN_FILES=1024 sets both limits to it.
// VELMORA_BENCH_FLEET_CPUS runs the fleet on processors of its own (fleet_processors.h).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/WorkerPool.h"
#include "GetPrinterStatusMng/GetPrinterStatusMng.h"
#include "GetPrinterStatusMng/StatusSteps.h"
#include "Logger/test_logger.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "fleet_processors.h"
#include "host_steal.h"
#include "simulator/fleet_process.h"
#include "simulator/sample_fleet.h"
#include "test_env.h"

namespace velmora::getprinterstatusmng::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kAnswerDelayMs = 200;
constexpr size_t kFleetSize = 1000;

std::unique_ptr<velmora::simulator::FleetProcess>& fleet() {
  static std::unique_ptr<velmora::simulator::FleetProcess> instance;
  return instance;
}

int fleetProcessors = 0;  // 0: the fleet shares the console's processors

// False when VELMORA_BENCH_FLEET_CPUS is set but unusable.
bool startFleet() {
  std::vector<velmora::simulator::PrinterProfile> profiles =
      velmora::simulator::delayedSampleCopies(kFleetSize, kAnswerDelayMs);
  velmora::simulator::SimulatorOptions options;
  options.threads = 1;  // one refresh asks each printer one thing at a time
  // The fleet's process inherits the affinity it is forked with, and its printers' threads its own.
  fleetProcessors = velmora::test::startOnFleetProcessors(
      [&] { fleet() = std::make_unique<velmora::simulator::FleetProcess>(profiles, options); });
  if (fleetProcessors < 0) return false;
  return true;
}

// VELMORA_BENCH_HARD_OPEN_FILES, when set: this process's soft and hard limits of open files; false
// when unusable.
bool limitOpenFiles() {
  const char* wanted = std::getenv("VELMORA_BENCH_HARD_OPEN_FILES");
  if (!wanted || !*wanted) return true;
  char* end = nullptr;
  const unsigned long long limit = std::strtoull(wanted, &end, 10);
  rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  if (*end || limit < 64 || setrlimit(RLIMIT_NOFILE, &files) != 0) {
    std::fprintf(stderr, "VELMORA_BENCH_HARD_OPEN_FILES=%s: not a usable limit\n", wanted);
    return false;
  }
  return true;
}

// "Threads:" and "VmRSS:" of /proc/self/status.
void readStatus(long& threads, long& rssKb) {
  threads = rssKb = 0;
  FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atol(line + 8);
    if (std::strncmp(line, "VmRSS:", 6) == 0) rssKb = std::atol(line + 6);
  }
  std::fclose(file);
}

// Since Linux 6.2 the size of /proc/self/fd is the count of open descriptors, read without listing
// them; earlier kernels give 0.
long countedDescriptors() {
  struct stat folder {};
  return stat("/proc/self/fd", &folder) == 0 ? long(folder.st_size) : 0;
}

long listedDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return 0;
  long count = -1;  // the listing's own
  while (readdir(folder)) ++count;
  closedir(folder);
  return count - 2;  // "." and ".."
}

// The peaks of the process while a refresh runs, sampled every 5 ms by a thread of its own (counted);
// descriptors every 25 ms where they must be listed: listing some thousand of them took a tenth of
// the refresh's processor time at 5 ms, and the peak lasts as long as the answers are awaited.
class PeakSampler {
 public:
  PeakSampler() : thread_([this] { run(); }) {}
  ~PeakSampler() { stop(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long threads = 0, descriptors = 0, rssKb = 0;

 private:
  void run() {
    const bool counted = countedDescriptors() > 0;
    for (int i = 0; i < 120000 && !stopping_; ++i) {  // ten minutes at most
      long t = 0, rss = 0;
      readStatus(t, rss);
      threads = std::max(threads, t);
      rssKb = std::max(rssKb, rss);
      if (counted)
        descriptors = std::max(descriptors, countedDescriptors());
      else if (i % 5 == 0)
        descriptors = std::max(descriptors, listedDescriptors());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// When each printer's callback came, in seconds from the refresh's start.
struct Answers {
  Clock::time_point start;
  std::vector<double> at;
  std::atomic<size_t> count{0};
  static void OnPrinter(uint32_t, void* user) {
    auto* self = static_cast<Answers*>(user);
    const size_t slot = self->count++;
    if (slot < self->at.size())
      self->at[slot] = std::chrono::duration<double>(Clock::now() - self->start).count();
  }
};

struct Completion {
  std::mutex mutex;
  std::condition_variable done;
  bool ended = false;
  uint32_t code = 0;
  static void OnComplete(void* user, uint32_t code) {
    auto* self = static_cast<Completion*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->ended = true;
    self->code = code;
    self->done.notify_all();
  }
};

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;       // user and system time of the whole process
  double fleetCpuSeconds = 0;  // and of the fleet's, counted apart
  long threads = 0, descriptors = 0, rssKb = 0;
  size_t failed =
      0;  // printers not classified Idle, without their media's names, or without firmware when asked
  StepTotals steps{};                                        // the workers' processor time by step
  double loopCpuSeconds = 0;                                 // the transport's transfer loops' processor time
  double firstAnswer = 0, medianAnswer = 0, lastAnswer = 0;  // seconds from the start
};

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time from a /proc stat line (after the name in brackets, which may hold
// anything: utime and stime are the 12th and 13th fields), and the name; false when unreadable.
bool readStatFile(const std::string& path, std::string& name, double& seconds) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  const size_t nameStart = line.find('(');
  const size_t nameEnd = line.rfind(')');
  if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart) return false;
  name = line.substr(nameStart + 1, nameEnd - nameStart - 1);
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string skipped;
  for (int i = 1; i < 12; ++i) fields >> skipped;
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return false;
  seconds = double(user + system) / double(sysconf(_SC_CLK_TCK));
  return true;
}

// User and system time of another process; 0 when unreadable.
double processCpuSeconds(pid_t pid) {
  std::string name;
  double seconds = 0;
  return readStatFile("/proc/" + std::to_string(pid) + "/stat", name, seconds) ? seconds : 0;
}

// User and system time of this process's threads named name, 0 when none.
double threadsCpuSeconds(const char* name) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  double total = 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::string threadName;
    double seconds = 0;
    if (readStatFile(std::string("/proc/self/task/") + task->d_name + "/stat", threadName, seconds) &&
        threadName == name)
      total += seconds;
  }
  closedir(tasks);
  return total;
}

// True when every input bin with a medium has the medium's names.
bool mediaNamed(const CGetPrinterStatusMng& manager, uint32_t id) {
  std::vector<INPUTBIN_CURRENT_MEDIA_INFO> media;
  if (!manager.GetCurrentMediaInfo(id, &media) || media.empty()) return false;
  return std::all_of(media.begin(), media.end(), [](const auto& bin) { return !bin.mediaNames.empty(); });
}

// The processors this process may run on.
int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// One refresh of the first n printers.
Run refresh(size_t n, uint32_t flags) {
  CConnectionController controller{nullptr};
  CGetPrinterStatusMng manager(&controller);
  manager.SetThreadTimeout(60);
  const IpTrackerAdaptor keep = velmora::printerdeviceaccess::keepAddressTracker();
  manager.SetIpTrackerAdaptor(&keep);  // as the status tab sets it
  const std::vector<std::string>& endpoints = fleet()->endpoints();
  for (size_t i = 0; i < n; ++i)
    manager.AddTargetPrinter(endpoints[i].c_str(), "ipv4", "", static_cast<uint32_t>(i + 1), 0, 0, "");
  Completion completion;
  Answers answers;
  answers.at.assign(n, 0);
  Run run;
  {
    PeakSampler sampler;
    const double fleetCpu = processCpuSeconds(fleet()->pid());  // first: its reading is not the refresh's
    const double cpu = processCpuSeconds();
    const double loopCpu = threadsCpuSeconds("picott-loop");
    ResetStatusSteps();
    CountStatusSteps(true);
    const auto start = Clock::now();
    answers.start = start;
    manager.UpdatePrinterStatus(flags, Answers::OnPrinter, &answers, Completion::OnComplete, &completion,
                                nullptr, nullptr);
    std::unique_lock<std::mutex> lock(completion.mutex);
    completion.done.wait_for(lock, std::chrono::seconds(120), [&] { return completion.ended; });
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = processCpuSeconds() - cpu;
    run.loopCpuSeconds = threadsCpuSeconds("picott-loop") - loopCpu;
    CountStatusSteps(false);
    run.steps = StatusStepTotals();
    run.fleetCpuSeconds = processCpuSeconds(fleet()->pid()) - fleetCpu;
    sampler.stop();
    run.threads = sampler.threads;
    run.descriptors = sampler.descriptors;
    run.rssKb = sampler.rssKb;
  }
  std::vector<double> at(answers.at.begin(),
                         answers.at.begin() + static_cast<std::ptrdiff_t>(std::min(n, answers.count.load())));
  std::sort(at.begin(), at.end());
  if (!at.empty()) {
    run.firstAnswer = at.front();
    run.medianAnswer = at[at.size() / 2];
    run.lastAnswer = at.back();
  }
  for (uint32_t id = 1; id <= n; ++id) {
    PrinterStatusEnum status = NoStatus;
    uint32_t severity = 0;
    std::string summary, firmware;
    std::vector<std::string> ink;
    manager.GetPrinterStatus(id, 1, status, severity, summary, ink, nullptr);
    manager.GetFirmVersion(id, &firmware);
    if (status != Idle || !mediaNamed(manager, id) ||
        ((flags & GET_STATUS_ADDITIONAL_INFO) && firmware.empty()))
      ++run.failed;
  }
  // The callbacks' targets go with this frame: a refresh that ended at its deadline is stopped first.
  manager.StopAndWait({}, std::chrono::seconds(60));
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Arguments: the number of printers, and the refresh flags (2, location and firmware too, is what
// the status tab asks).
void BM_RefreshAgainstOnePrinter(benchmark::State& state) {
  // At the levels the console logs out of the box: every level would time the debug records too.
  velmora::logger::test::ScopedTestLogger log(CAppSpec().AppLogLevel().c_str());
  const auto n = static_cast<size_t>(state.range(0));
  const auto flags = static_cast<uint32_t>(state.range(1));
  std::vector<double> baseline;
  for (int i = 0; i < 5; ++i) baseline.push_back(refresh(1, flags).seconds);
  const double one = median(baseline);
  std::vector<double> seconds, cpu, fleetCpu, first, middle, last, loops;
  std::array<std::vector<double>, static_cast<size_t>(StatusStep::Count)> steps;
  Run peak;
  const velmora::test::HostStealMeter steal;
  for (auto _ : state) {
    const Run run = refresh(n, flags);
    state.SetIterationTime(run.seconds);
    seconds.push_back(run.seconds);
    cpu.push_back(run.cpuSeconds);
    fleetCpu.push_back(run.fleetCpuSeconds);
    loops.push_back(run.loopCpuSeconds);
    for (size_t step = 0; step < steps.size(); ++step)
      steps[step].push_back(double(run.steps[step].cpuNs) / 1e6);
    first.push_back(run.firstAnswer);
    middle.push_back(run.medianAnswer);
    last.push_back(run.lastAnswer);
    peak.threads = std::max(peak.threads, run.threads);
    peak.descriptors = std::max(peak.descriptors, run.descriptors);
    peak.rssKb = std::max(peak.rssKb, run.rssKb);
    peak.failed = std::max(peak.failed, run.failed);
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  state.counters["one_printer_s"] = one;
  state.counters["fleet_s_min"] = *std::min_element(seconds.begin(), seconds.end());
  state.counters["fleet_s_median"] = median(seconds);
  state.counters["fleet_s_max"] = *std::max_element(seconds.begin(), seconds.end());
  state.counters["ratio_min"] = *std::min_element(seconds.begin(), seconds.end()) / one;
  state.counters["ratio_median"] = median(seconds) / one;
  state.counters["ratio_max"] = *std::max_element(seconds.begin(), seconds.end()) / one;
  state.counters["cpu_ms_per_printer"] = median(cpu) * 1000 / double(n);
  // Where a printer's processor time goes: each worker step, the transfer loops, and the rest (thread
  // starts, the pool, what no step holds).
  const double perPrinter = 1000 / double(n);
  for (size_t step = 0; step < steps.size(); ++step)
    state.counters[std::string("step_") + StatusStepName(StatusStep(step)) + "_ms"] =
        median(steps[step]) / double(n);
  state.counters["step_transfer_loops_ms"] = median(loops) * perPrinter;
  state.counters["step_rest_ms"] =
      (median(cpu) - median(loops)) * perPrinter - median(steps[size_t(StatusStep::Worker)]) / double(n);
  state.counters["fleet_cpu_ms_per_printer"] = median(fleetCpu) * 1000 / double(n);
  state.counters["processors"] = double(usableProcessors());
  state.counters["fleet_processors"] = double(fleetProcessors);
  state.counters["first_answer_s"] = median(first);
  state.counters["median_answer_s"] = median(middle);
  state.counters["last_answer_s"] = median(last);
  state.counters["peak_threads"] = double(peak.threads);
  state.counters["peak_fds"] = double(peak.descriptors);
  state.counters["peak_rss_mb"] = double(peak.rssKb) / 1024;
  state.counters["failed_printers"] = double(peak.failed);
  state.counters["open_files_limit"] = double(files.rlim_cur);
  state.counters["open_files_hard_limit"] = files.rlim_max == RLIM_INFINITY ? -1 : double(files.rlim_max);
  state.counters["pool_capacity"] = double(velmora::commonutil::WorkerPool::shared().Capacity());
  state.counters["pool_wide_steps"] = double(velmora::commonutil::WorkerPool::shared().WideSteps());
  state.counters["host_steal_share"] = steal.stolenShare();
}

BENCHMARK(BM_RefreshAgainstOnePrinter)
    ->ArgNames({"printers", "flags"})
    ->Args({100, GET_STATUS_ADDITIONAL_INFO})
    ->Args({1000, GET_STATUS_ADDITIONAL_INFO})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::getprinterstatusmng::bench

int main(int argc, char** argv) {
  // The folders first, so that the log goes into them; the fleet before any thread of this process.
  velmora::test::isolateUserFolders("getprinterstatusmng_refresh_bench");
  if (!velmora::getprinterstatusmng::bench::startFleet()) {
    velmora::test::removeIsolatedFolders();
    return 2;
  }
  if (!velmora::getprinterstatusmng::bench::limitOpenFiles()) {
    velmora::getprinterstatusmng::bench::fleet().reset();
    velmora::test::removeIsolatedFolders();
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::getprinterstatusmng::bench::fleet().reset();
  velmora::test::removeIsolatedFolders();
  return 0;
}
