// The console from its start to a full status table over the 1000-printer fleet, against the same
// over one printer of it and over the fleet's slowest printer alone, in the same run; each console
// runs in a process of its own (this program again, as the bench's console bundle), so its peak
// memory is its own and not the fleet's. Also the longest main-thread stall of each. Run by hand:
// build/obj/bench/console_ui_fleet_bench/qelzovc.app/Contents/Linux/qelzovc
// and with the fleet on processors of its own (fleet_processors.h), as real printers are:
//   VELMORA_BENCH_FLEET_CPUS=8-14 taskset -c 0-7 build/obj/bench/console_ui_fleet_bench/...
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "console_fill.h"
#include "fleet_processors.h"
#include "host_steal.h"
#include "platform/qt/qt_ui.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

extern char** environ;

namespace velmora::console::bench {
namespace {

using velmora::console::test::ConsoleFill;

std::vector<simulator::PrinterProfile>& profiles() {
  static std::vector<simulator::PrinterProfile> all = simulator::loadFleetFile(VELMORA_LARGE_FLEET);
  return all;
}

int fleetProcessors = 0;  // 0: the fleet shares the consoles' processors; -1: an unusable list

simulator::Fleet& fleet() {
  static simulator::Fleet* started = [] {
    auto* f = new simulator::Fleet;
    const uint16_t port = simulator::freePortOn(profiles().front().address);
    for (simulator::PrinterProfile& profile : profiles()) profile.port = port;
    fleetProcessors = velmora::test::startOnFleetProcessors([&] { f->start(profiles()); });
    setenv("VELMORA_PICOTT_DEFAULT_PORT", std::to_string(port).c_str(), 1);
    return f;
  }();
  return *started;
}

struct Run {
  ConsoleFill fill;
  double peakMegabytes = 0;
  bool ok = false;
};

// One console in a process of its own over the given printers.
Run consoleOver(const std::vector<simulator::PrinterProfile>& printers) {
  const size_t n = printers.size();
  velmora::console::test::writeConsoleManagedList(printers);
  int out[2];
  Run run;
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = VELMORA_BENCH_CONSOLE, mode = "--console-run", count = std::to_string(n);
  char* argv[] = {program.data(), mode.data(), count.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t got;
  while (spawned == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream line(text.substr(text.rfind("fill ") == std::string::npos ? 0 : text.rfind("fill ")));
  std::string word;
  int statusTab = 0, filled = 0;
  line >> word >> statusTab >> filled >> run.fill.rows >> run.fill.seconds >> run.fill.longestStallMs >>
      run.peakMegabytes >> run.fill.launchMs;
  run.fill.statusTab = statusTab;
  run.fill.filled = filled;
  run.ok = word == "fill" && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The fleet's printer that alone takes longest to a full table: no fleet's table can be full before
// it has answered. Candidates are the printers whose status answer is delayed most, one of each
// model with and without media (which may cost them a second delayed answer), each timed alone.
const simulator::PrinterProfile& slowestPrinter() {
  static const simulator::PrinterProfile* slowest = [] {
    const auto delayOf = [](const simulator::PrinterProfile& profile) {
      unsigned most = 0;
      for (const simulator::Fault& fault : profile.faults)
        if (fault.kind == simulator::FaultKind::Delay && fault.matches("print", "GetStatus"))
          most = std::max(most, fault.delayMs);
      return most;
    };
    unsigned most = 0;
    for (const auto& profile : profiles()) most = std::max(most, delayOf(profile));
    std::set<std::pair<std::string, bool>> kinds;
    const simulator::PrinterProfile* found = &profiles().front();
    double longest = -1;
    for (const auto& profile : profiles()) {
      if (delayOf(profile) != most || !kinds.insert({profile.model, profile.supports("media")}).second)
        continue;
      const Run alone = consoleOver({profile});
      if (alone.ok && alone.fill.filled && alone.fill.seconds > longest) {
        longest = alone.fill.seconds;
        found = &profile;
      }
    }
    return found;
  }();
  return *slowest;
}

void BM_ConsoleStartToFullStatusTableThousandAgainstOne(benchmark::State& state) {
  fleet();
  if (fleetProcessors < 0) {
    state.SkipWithError("VELMORA_BENCH_FLEET_CPUS is not a usable processor list");
    return;
  }
  slowestPrinter();  // chosen before the timed runs
  Run one, slowest, thousand;
  double oneTotal = 0, slowestTotal = 0, thousandTotal = 0, stall = 0, peak = 0, launch = 0;
  const velmora::test::HostStealMeter steal;
  for (auto _ : state) {
    one = consoleOver({profiles().front()});
    slowest = consoleOver({slowestPrinter()});
    thousand = consoleOver(profiles());
    if (!one.ok || !slowest.ok || !thousand.ok || !thousand.fill.statusTab) {
      state.SkipWithError("a console run failed or the console shows no status tab");
      return;
    }
    if (!one.fill.filled || !slowest.fill.filled || !thousand.fill.filled) {
      state.SkipWithError("a status table was not full within its limit");
      return;
    }
    state.SetIterationTime(thousand.fill.seconds);
    oneTotal += one.fill.seconds;
    slowestTotal += slowest.fill.seconds;
    thousandTotal += thousand.fill.seconds;
    stall = std::max(stall, thousand.fill.longestStallMs);
    peak = std::max(peak, thousand.peakMegabytes);
    launch = std::max(launch, thousand.fill.launchMs);
  }
  const double n = double(state.iterations());
  state.counters["one_printer_s"] = oneTotal / n;
  state.counters["thousand_printers_s"] = thousandTotal / n;
  state.counters["ratio"] = thousandTotal / oneTotal;      // target: at most 1.5
  state.counters["slowest_printer_s"] = slowestTotal / n;  // the fleet's own floor
  state.counters["ratio_to_slowest"] = thousandTotal / slowestTotal;
  state.counters["longest_main_thread_stall_ms"] = stall;
  state.counters["longest_launch_ms"] = launch;
  state.counters["console_peak_MiB"] = peak;
  state.counters["one_printer_peak_MiB"] = one.peakMegabytes;
  state.counters["host_steal_share"] = steal.stolenShare();
  state.counters["fleet_processors"] = double(fleetProcessors);
}

BENCHMARK(BM_ConsoleStartToFullStatusTableThousandAgainstOne)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The high-water mark of this process's own memory: getrusage's keeps the spawning process's
// across the exec, and that one holds the whole simulated fleet.
double peakMegabytesOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// The console side: launch over the managed list until the table is full, report on one line.
int consoleRun(int argc, char** argv, size_t expected) {
  QApplication app(argc, argv);
  velmora::platform::qt::QtUi ui;
  const ConsoleFill fill =
      velmora::console::test::launchConsoleUntilFilled(expected, std::chrono::seconds(170));
  std::printf("fill %d %d %zu %.3f %.1f %.1f %.1f\n", fill.statusTab ? 1 : 0, fill.filled ? 1 : 0, fill.rows,
              fill.seconds, fill.longestStallMs, peakMegabytesOfThisProcess(), fill.launchMs);
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace velmora::console::bench

int main(int argc, char** argv) {
  setenv("LANGUAGE", "en", 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::string(argv[1]) == "--console-run") {
    char* end = nullptr;
    const unsigned long expected = std::strtoul(argv[2], &end, 10);
    if (!end || *end || expected == 0 || expected > 100000) return 2;
    return velmora::console::bench::consoleRun(argc, argv, expected);
  }
  velmora::test::isolateUserFolders("console_ui_fleet_bench");
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::test::removeIsolatedFolders();
  return 0;
}
