// A refresh of a thousand printers on a host whose hard limit of open files is the usual 1024: the
// shared pool sizes itself by what the transport says it holds, and every printer answers, none
// failing for want of a descriptor. Under a sanitizer, which runs the refresh several times slower,
// the same holds for a limit of 256 and 200 printers: a fleet that a pool of its own size could
// not serve either. The printers run in a child process, and the refresh in
// another under the limit (which cannot be raised again), so that the limit binds the console side
// alone and the test's own process stays as it was for a next run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "CommonUtil/WorkerPool.h"
#include "GetPrinterStatusMng/GetPrinterStatusMng.h"
#include "Logger/test_logger.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "simulator/fleet_process.h"
#include "simulator/sample_fleet.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::getprinterstatusmng::test {
namespace {

constexpr bool kSanitized = velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer;
constexpr size_t kPrinters = kSanitized ? 200 : 1000;
constexpr rlim_t kOpenFiles = kSanitized ? 256 : 1024;

// What the callbacks of the refresh report: the printers answered, and the completion's code.
struct Reports {
  std::atomic<size_t> answered{0};
  velmora::test::CompletionBox<uint32_t> completion;
  static void OnPrinter(uint32_t, void* user) { ++static_cast<Reports*>(user)->answered; }
  static void OnComplete(void* user, uint32_t code) { static_cast<Reports*>(user)->completion.put(code); }
};

// What the refresh under the limit came to, sent back by the child that ran it.
struct Outcome {
  bool limited = false;  // the limit was set
  bool ended = false;    // the completion came
  uint32_t code = 0;     // its code
  size_t answered = 0;   // per-printer callbacks
  size_t failed = 0;     // printers not idle, or without their firmware version
  size_t capacity = 0;   // of the shared pool
  char firstFailed[160] = {};
};

Outcome refreshUnderTheLimit(const std::vector<std::string>& endpoints) {
  Outcome outcome;
  rlimit files{kOpenFiles, kOpenFiles};
  if (setrlimit(RLIMIT_NOFILE, &files) != 0) return outcome;
  outcome.limited = true;
  velmora::logger::test::ScopedTestLogger log("e");
  CConnectionController controller{nullptr};
  CGetPrinterStatusMng manager(&controller);
  manager.SetThreadTimeout(300);
  const IpTrackerAdaptor keep = velmora::printerdeviceaccess::keepAddressTracker();
  manager.SetIpTrackerAdaptor(&keep);  // as the status tab sets it
  for (size_t i = 0; i < endpoints.size(); ++i)
    manager.AddTargetPrinter(endpoints[i].c_str(), "ipv4", "", static_cast<uint32_t>(i + 1), 0, 0, "");
  Reports reports;
  if (!manager.UpdatePrinterStatus(GET_STATUS_ADDITIONAL_INFO, Reports::OnPrinter, &reports,
                                   Reports::OnComplete, &reports, nullptr, nullptr))
    return outcome;
  const std::optional<uint32_t> code = reports.completion.wait(std::chrono::seconds(300));
  outcome.ended = code.has_value();
  outcome.code = code.value_or(0);
  outcome.answered = reports.answered.load();
  outcome.capacity = velmora::commonutil::WorkerPool::shared().Capacity();
  for (uint32_t id = 1; id <= endpoints.size(); ++id) {
    const CPrinterStatusEveryPrinter* record = manager.SerchPrinterInfoBy(id);
    PrinterStatusEnum status = NoStatus;
    CPrinterErrorDetail detail;
    const std::string firmware = record ? record->GetFirmVersion() : "";
    if (record && record->GetPrinterStatus(1, status, detail) && status == Idle && !firmware.empty())
      continue;
    if (outcome.failed++ == 0)
      std::snprintf(outcome.firstFailed, sizeof outcome.firstFailed, "printer %u: status %d, firmware \"%s\"",
                    id, static_cast<int>(status), firmware.c_str());
  }
  return outcome;
}

// Runs the refresh in a child process and reads what it sends; false when the child did not end
// well or sent nothing whole.
bool refreshInAChild(const std::vector<std::string>& endpoints, Outcome& outcome) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const Outcome result = refreshUnderTheLimit(endpoints);
    const bool sent = write(channel[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    _exit(sent ? 0 : 1);  // the workers' threads are left as they are
  }
  close(channel[1]);
  if (child < 0) {
    close(channel[0]);
    return false;
  }
  const ssize_t got = read(channel[0], &outcome, sizeof outcome);
  close(channel[0]);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         got == static_cast<ssize_t>(sizeof outcome);
}

TEST(StatusRefreshUnderALowHardLimit, EveryPrinterOfAFleetThePoolCannotServeAtOnceAnswers) {
  // Each printer answers its status after 1.5 s, so that every worker the pool allows has its query
  // in flight at once: a pool as large as the fleet runs out of descriptors here, and some printers
  // are not asked.
  velmora::simulator::SimulatorOptions options;
  options.threads = 1;
  velmora::simulator::FleetProcess fleet(velmora::simulator::delayedSampleCopies(kPrinters, 1500), options);
  Outcome outcome;
  ASSERT_TRUE(refreshInAChild(fleet.endpoints(), outcome)) << "the refresh's process did not report";
  ASSERT_TRUE(outcome.limited) << "the limit of open files could not be set";
  ASSERT_TRUE(outcome.ended) << "the refresh did not end";
  // The pool could not lift the limit: it held the refresh to the room the limit leaves.
  EXPECT_EQ(outcome.capacity, velmora::commonutil::WorkerPool::capacityForOpenFiles(kOpenFiles));
  EXPECT_LT(outcome.capacity, kPrinters);
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.answered, kPrinters);
  EXPECT_EQ(outcome.failed, 0u) << "first " << outcome.firstFailed;
}

}  // namespace
}  // namespace velmora::getprinterstatusmng::test
