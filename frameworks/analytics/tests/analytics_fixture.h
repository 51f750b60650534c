#pragma once
// A deterministic environment for the analytics tests: a clock the test moves, recorded dispatch
// sleeps, switchable reachability, a fixed seed, a run loop fired by hand and fixed system facts.
// Each test starts the framework's process-wide objects afresh (installFakeSystem), so a suite
// also passes when its tests run one after another in one process.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "statlyn4/environment.h"
#include "statlyn4/manual_run_loop.h"

namespace velmora::analytics::test {

// 2026-06-15 12:00:00 UTC
inline constexpr double kStartTime = 1781524800.0;

struct FakeSystem {
  std::atomic<double> clock{kStartTime};
  std::atomic<bool> reachable{true};
  std::shared_ptr<velmora::analytics::test::ManualRunLoop> runLoop =
      std::make_shared<velmora::analytics::test::ManualRunLoop>();
  velmora::analytics::CollectionSettings collection;
  // Changes to the environment install() makes, for a test that needs other system facts.
  std::function<void(velmora::analytics::Environment&)> adjust;

  std::vector<double> sleeps() const;
  void advance(double seconds) { clock = clock + seconds; }
  // Installs this system as the framework's environment (again after a change of collection).
  void install();

 private:
  mutable std::mutex mutex_;
  std::vector<double> sleeps_;
};

// Starts a run as a new process would and installs a new fake system for it (the framework
// keeps reading it from any thread); the first step of every test.
FakeSystem& installFakeSystem();

// A loopback port where nothing listens: connections to it are refused.
int refusedPort();

// Runs one send pass and waits (up to a minute) until every request it started has reported.
bool completedPass();

// The analytics log so far.
std::string logText();
// The hit files below the queue root, sorted.
std::vector<std::string> hitFiles();

}  // namespace velmora::analytics::test
