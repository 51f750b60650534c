// An application's main returns, and exit() runs the exit handlers, while its workers are still
// inside the transport and the printer-facing plug-ins (a quit while printers are slow to answer):
// nothing a late worker uses may be destroyed under it. The probe's forty threads call one route
// against the sample fleet, some of whose printers answer late, while its main thread exits.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "test_env.h"

extern char** environ;

namespace velmora::exit::test {

using namespace std::chrono;

// An argument or environment list as exec takes it.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// How a probe ended, for a failure's message; empty when it exited with 0.
std::string failureOf(int status) {
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "exit code " + std::to_string(WEXITSTATUS(status));
  return {};
}

class ExitWithExchangesInFlight : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    velmora::simulator::SimulatorOptions options;
    options.threads = 32;
    fleet.start(velmora::simulator::sampleFleet(), options);
    // Three printers answer late, so that the exit finds exchanges waiting; two at once, so that
    // connections are opened and closed meanwhile.
    for (const char* late : {"sim-lab-1", "sim-lab-3", "sim-lab-5"})
      fleet.printer(late).injectFault(
          velmora::simulator::Fault{.kind = velmora::simulator::FaultKind::Delay, .delayMs = 10});
    for (velmora::simulator::SimulatedPrinter* printer : fleet.printers())
      endpoints.push_back(printer->endpoint());
    for (const char* name : {"miniPOP_A1.tar", "miniPOP_A2.tar", "miniPOP_B1.tar", "miniPOP_B2.tar"})
      archives.push_back(std::string(SAMPLE_MEDIA_DIR) + "/" + name);
    // Every call logs, so that the logging bridge and the logger are in use at the exit too.
    setenv("VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING", "dei,exit_probe.log", 1);
  }
  void TearDown() override { unsetenv("VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING"); }

  // A probe of the route with a temporary folder of its own (slot), where its named locks are:
  // probes run at once then do not queue on each other's.
  pid_t startProbe(const std::string& route, long callsBeforeExit, int slot) {
    std::vector<std::string> args{EXIT_PROBE, route, std::to_string(callsBeforeExit)};
    const std::vector<std::string>& targets = route == "media-files" ? archives : endpoints;
    args.insert(args.end(), targets.begin(), targets.end());
    const std::filesystem::path folder = velmora::test::currentTestRoot() / ("probe-" + std::to_string(slot));
    std::filesystem::create_directories(folder);
    std::vector<std::string> environment{"TMPDIR=" + folder.string()};
    for (char** variable = environ; *variable; ++variable) {
      if (std::strncmp(*variable, "TMPDIR=", 7) == 0) continue;
      environment.emplace_back(*variable);
      // What the workers hold when the process ends is not freed, and the probe's exports fill
      // packed records, whose pointers the leak checker does not find: only uses are checked.
      if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) == 0) environment.back() += ":detect_leaks=0";
    }
    std::vector<char*> argv = pointersTo(args), envp = pointersTo(environment);
    pid_t pid = -1;
    return posix_spawn(&pid, EXIT_PROBE, nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
  }

  // Runs the probe of a route kRuns times, kAtOnce at a time; the ways the runs failed, one line
  // each (a run that outlives its limit is killed and counted).
  std::vector<std::string> failedRuns(const std::string& route) {
    std::vector<std::string> failures;
    for (int started = 0; started < kRuns; started += kAtOnce) {
      std::vector<std::pair<pid_t, long>> running;  // each probe with the calls it exits after
      for (int i = 0; i < kAtOnce && started + i < kRuns; ++i) {
        const long calls = callsBeforeExit(started + i);
        const pid_t pid = startProbe(route, calls, i);
        if (pid < 0) {
          failures.push_back("could not be started");
          continue;
        }
        running.emplace_back(pid, calls);
      }
      const auto deadline = steady_clock::now() + seconds(60);
      for (const auto& [pid, calls] : running) {
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && steady_clock::now() < deadline)
          std::this_thread::sleep_for(milliseconds(5));
        const std::string exitPoint = " (exit after " + std::to_string(calls) + " calls)";
        if (ended != pid) {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          failures.push_back("did not end within a minute" + exitPoint);
        } else if (std::string failure = failureOf(status); !failure.empty()) {
          failures.push_back(failure + exitPoint);
        }
      }
    }
    return failures;
  }

  // Under the sanitizers a run is several times slower, and a use of what the exit destroyed is
  // reported at once rather than only when it crashes.
  static constexpr int kRuns =
      velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer ? 25 : 100;
  static constexpr int kAtOnce = 8;

  // Two runs in three exit while the first calls begin, after 1 to 20 of them (the first
  // connection and the transport's first set-up under way); the third after 60, one and a half a
  // worker: some done, most in flight.
  static long callsBeforeExit(int run) {
    if (run % 3 == 2) return 60;
    const int early = run - run / 3;  // the number of this run among the early ones
    return 1 + early % 20;
  }

  velmora::simulator::Fleet fleet;
  std::vector<std::string> endpoints;
  std::vector<std::string> archives;  // the sample fleet's mini-POP archives
};

// Each route's probe a hundred times (a quarter as many under the sanitizers): every run got as
// far as exit() and ended with 0, neither killed by a signal nor stopped by a sanitizer's report.
// A case of its own for each route, so that each has its own time limit however slow the host.
TEST_P(ExitWithExchangesInFlight, NoRunOfTheRouteCrashes) {
  const std::vector<std::string> failures = failedRuns(GetParam());
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRuns << " runs failed, first "
                                << (failures.empty() ? "" : failures.front());
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, ExitWithExchangesInFlight,
                         ::testing::Values("transport", "print", "media", "maintenance", "device", "bonjour",
                                           "usb", "media-files"),
                         [](const ::testing::TestParamInfo<const char*>& route) {
                           std::string name = route.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace velmora::exit::test
