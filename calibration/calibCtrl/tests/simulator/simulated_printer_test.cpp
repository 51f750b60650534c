// The library against simulated printers through the real calibration-information manager, the
// device access, the print-status, maintenance, media and device plug-ins and the transport: the
// media selection with and without feeding bins, a job started, followed to its end and cancelled
// (asynchronous and synchronous), a restored job re-checked, and the runner's printer queries.

#include <CalibInfoMng/CalibInfoMng.h>
#include <sys/inotify.h>
#include <test_env.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "../test_support.h"
#include "Logger/test_logger.h"
#include "calibCtrl/media_selection.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::calibctrl::test {
namespace {

namespace fs = std::filesystem;
using Kind = CCalibrationStatus::Kind;

const std::string kPrefix = "custom-media-type-velmora-";
const std::string kA1 = kPrefix + "A1", kA2 = kPrefix + "A2", kB1 = kPrefix + "B1";
constexpr const char* kPrinter = "sim-lab-2";  // the sample printer with a media service

// The manager's tests with the real calibration information in place of the fake.
class SimulatedPrinterTest : public ManagerTest {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    ManagerTest::SetUp();
    setCalibInfoMngFactory(std::make_shared<CalibInfoMngFactory>());
    // The jobs' waits pass on the fake clock, with a little real time for the printer to move.
    clock->setRealPausePerSecond(std::chrono::milliseconds(20));
  }
  void TearDown() override {
    ManagerTest::TearDown();
    fleet.stop();
  }
  void setService(const char* service, const std::function<void(nlohmann::json&)>& change) {
    fleet.printer(kPrinter).update(
        [&](velmora::simulator::PrinterProfile& profile) { change(profile.services[service]); });
  }
  std::string endpoint() { return fleet.printer(kPrinter).endpoint(); }
  CConnectInfo connection() {
    CConnectInfo connection;
    connection.setPortType(CConnectInfo::kPortTypeIPv4);
    connection.setPortName(endpoint());
    return connection;
  }
  CCalibration* simulatedJob() {
    CCalibration* job = newJob(endpoint());
    job->getPrinterInfo().setMediaID(kA1);
    job->getPrinterInfo().setInputBin("roll1");
    return job;
  }
  // A job the simulated printer has started and prints.
  CCalibration* printingJob() {
    CCalibration* job = simulatedJob();
    manager->startCalibration(job);
    EXPECT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
    return job;
  }
  // A print the simulated printer runs for `durationMs`, started there as a killed monitor left
  // it; its job id, or empty.
  std::string printStartedAtThePrinter(unsigned durationMs, const char* mac) {
    setService("maintenance", [&](nlohmann::json& m) { m["job_duration_ms"] = durationMs; });
    setService("device", [&](nlohmann::json& d) {
      d["mac_addresses"] = {{{"interface", "wired"}, {"address", mac}}};
    });
    std::string jobId;
    std::unique_ptr<ICalibInfoMng> service = makeCalibInfoMng();
    if (service) service->ExecCalibration({"ipv4", "", endpoint(), 0, 0}, kA1, "roll1", &jobId, "");
    return jobId;
  }
  // That print's job as a saved list brings it back after a restart.
  CCalibration* restoredJob(const std::string& jobId, const std::string& mac, int64_t startedAgo) {
    CCalibration* job = simulatedJob();
    job->getStatus().setKind(CCalibrationStatus::kCalibrationStatusProcessing);
    job->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
    job->setStartDateTime(clock->nowSeconds() - startedAgo);
    job->setJobID(jobId);
    job->getPrinterInfo().setMacAddresses({mac});
    return job;
  }
  size_t received(const char* service, const char* operation) {
    return fleet.printer(kPrinter).receivedCount(service, operation);
  }

  velmora::logger::test::ScopedTestLogger consoleLog;
  velmora::simulator::Fleet fleet;
};

TEST_F(SimulatedPrinterTest, AnAsynchronousJobIsFollowedToItsEndAndAnotherCancelled) {
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 400;
    m["progress_interval_ms"] = 40;
  });
  CCalibration* job = simulatedJob();
  manager->startCalibration(job);
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  EXPECT_EQ(job->getConnectInfo().getSyncType(), CConnectInfo::kSyncTypeAsync);
  EXPECT_FALSE(job->getJobID().empty());
  EXPECT_FALSE(job->getPrinterInfo().getMacAddresses().empty()) << "the printer's addresses";

  // Followed by status passes, one at a time, until the printer reports the print done.
  ASSERT_TRUE(waitUntil([&] {
    if (!manager->hasUpdatingCalibration()) manager->startUpdateCalibrationStatusAll();
    return job->getKind() == CCalibrationStatus::kCalibrationStatusCompleted;
  }));
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusCompleted));

  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 60000;
    m["cancel_duration_ms"] = 0;  // cancelled as soon as the printer took the cancel
  });
  CCalibration* second = simulatedJob();
  manager->startCalibration(second);
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusProcessing));
  EXPECT_NE(second->getJobID(), job->getJobID());
  manager->cancelCalibration(second);
  ASSERT_TRUE(waitUntil([&] { return second->isCancellation(); })) << "the printer took the cancel";
  EXPECT_EQ(received("maintenance", "CancelJob"), 1u);
  EXPECT_EQ(second->getKind(), CCalibrationStatus::kCalibrationStatusProcessing) << "until the next reload";
  manager->startUpdateCalibrationStatusAll();
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusCanceled));
  EXPECT_FALSE(second->isCancellation());
  EXPECT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
}

// A print that ended before the operator's cancel reached the printer: the printer refuses the
// cancel, and the row shows how the print ended rather than a failure.
TEST_F(SimulatedPrinterTest, ACancelRefusedBecauseThePrintEndedShowsHowItEnded) {
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 1; });
  CCalibration* job = simulatedJob();
  manager->startCalibration(job);
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  // The start's own reading of the job ends first: the cancel's reading is the one that tells.
  ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  manager->cancelCalibration(job);
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusCompleted));
  EXPECT_EQ(received("maintenance", "CancelJob"), 1u);
  EXPECT_EQ(delegate.count("status", job), 4u) << "starting, started, the cancel's failure, the print's end";
  EXPECT_FALSE(job->isCancellation());
}

velmora::simulator::Fault httpStatusOn(const char* operation, unsigned status) {
  velmora::simulator::Fault fault;
  fault.kind = velmora::simulator::FaultKind::HttpStatus;
  fault.service = "maintenance";
  fault.operation = operation;
  fault.status = status;
  fault.count = 1;
  return fault;
}

// A printer whose web server refuses the cancel (403) or has no service for it (503): the job is
// asked for at once and keeps printing, and a cancel asked again is carried out.
TEST_F(SimulatedPrinterTest, ACancelThePrintersServerTurnsDownLeavesTheJobPrinting) {
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 60000;
    m["cancel_duration_ms"] = 0;
  });
  for (unsigned status : {403u, 503u}) {
    SCOPED_TRACE(status);
    CCalibration* job = printingJob();
    fleet.printer(kPrinter).injectFault(httpStatusOn("CancelJob", status));
    const size_t reports = delegate.count("status", job);
    const size_t queries = received("maintenance", "GetStatus");
    manager->cancelCalibration(job);
    ASSERT_TRUE(delegate.waitFor("status", job, reports + 2)) << "the cancel's failure, the printer's answer";
    EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
    EXPECT_FALSE(job->isCancellation());
    EXPECT_GT(received("maintenance", "GetStatus"), queries);
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));

    manager->cancelCalibration(job);
    ASSERT_TRUE(waitUntil([&] { return job->isCancellation(); }));
    manager->startUpdateCalibrationStatusAll();
    ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusCanceled));
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  }
}

// A test print the printer's server turns down (403, 503) never started: the job fails and the
// printer takes the next one.
TEST_F(SimulatedPrinterTest, AnAsynchronousStartTheServerTurnsDownFails) {
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 1; });
  for (unsigned status : {403u, 503u}) {
    SCOPED_TRACE(status);
    fleet.printer(kPrinter).injectFault(httpStatusOn("TestPrint", status));
    CCalibration* refused = simulatedJob();
    manager->startCalibration(refused);
    ASSERT_TRUE(reaches(refused, CCalibrationStatus::kCalibrationStatusFailed));
    CCalibration* next = simulatedJob();
    manager->startCalibration(next);
    ASSERT_TRUE(reaches(next, CCalibrationStatus::kCalibrationStatusProcessing));
    // The operator reloads until the printer's end shows: a reload skips a job still being read.
    bool completed = false;
    for (int reload = 0; reload < 20 && !completed; ++reload) {
      ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
      manager->startUpdateCalibrationStatusAll();
      completed =
          waitUntil([&] { return next->getKind() == CCalibrationStatus::kCalibrationStatusCompleted; },
                    std::chrono::seconds(2));
    }
    EXPECT_TRUE(completed) << next->getDescription();
  }
}

// A ten-minute print whose status the printer's server turns down for a while (403, 503): the row
// keeps printing, and the next reload asks the printer again.
TEST_F(SimulatedPrinterTest, AStatusQueryTheServerTurnsDownLeavesTheJobPrintingAndAskedAgain) {
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 600000; });
  for (unsigned status : {403u, 503u}) {
    SCOPED_TRACE(status);
    CCalibration* job = printingJob();
    fleet.printer(kPrinter).injectFault(httpStatusOn("GetStatus", status));
    const size_t reports = delegate.count("status", job);
    const size_t queries = received("maintenance", "GetStatus");
    manager->startUpdateCalibrationStatusAll();
    ASSERT_TRUE(delegate.waitFor("status", job, reports + 1)) << "the failed query is reported";
    EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
    EXPECT_EQ(received("maintenance", "GetStatus"), queries + 1);
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));

    manager->startUpdateCalibrationStatusAll();
    ASSERT_TRUE(delegate.waitFor("status", job, reports + 2)) << "asked again at the next reload";
    EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
    EXPECT_EQ(received("maintenance", "GetStatus"), queries + 2);
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
    manager->cancelCalibration(job);  // the printer is free for the next round
    ASSERT_TRUE(waitUntil([&] { return job->isCancellation(); }));
    manager->startUpdateCalibrationStatusAll();
    ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusCanceled));
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  }
}

// Every status query fails so until the fault is cleared (the device layer repeats a query whose
// answer did not come).
velmora::simulator::Fault onStatus(velmora::simulator::FaultKind kind, unsigned delayMs = 0) {
  velmora::simulator::Fault fault;
  fault.kind = kind;
  fault.service = "maintenance";
  fault.operation = "GetStatus";
  fault.delayMs = delayMs;
  fault.detail = "Busy";
  fault.status = 500;
  return fault;
}

// A long print whose status query fails once in every way a printer or its network fails: the
// job is never ended by it and its row says it was not read, the next reload reads Printing again,
// and a second job for the printer waits all along.
TEST_F(SimulatedPrinterTest, AStatusQueryWithoutAnAnswerNeverEndsThePrint) {
  using velmora::simulator::FaultKind;
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 600000; });
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "500", 1);
  struct UnsetAtEnd {
    ~UnsetAtEnd() { unsetenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS"); }
  } unsetAtEnd;
  velmora::simulator::SimulatedPrinter& printer = fleet.printer(kPrinter);
  const uint16_t port = printer.port();
  CCalibration* job = printingJob();
  CCalibration* second = simulatedJob();
  manager->startCalibration(second);
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusReady));
  const struct {
    const char* name;
    std::function<void()> fail;
    std::function<void()> mend;
  } faults[] = {
      {"HTTP 500", [&] { printer.injectFault(onStatus(FaultKind::HttpStatus)); },
       [&] { printer.clearFaults(); }},
      {"NG", [&] { printer.injectFault(onStatus(FaultKind::Ng)); }, [&] { printer.clearFaults(); }},
      {"malformed", [&] { printer.injectFault(onStatus(FaultKind::Malformed)); },
       [&] { printer.clearFaults(); }},
      {"time-out", [&] { printer.injectFault(onStatus(FaultKind::NoAnswer, 3000)); },
       [&] { printer.clearFaults(); }},
      {"dropped", [&] { printer.injectFault(onStatus(FaultKind::Drop)); }, [&] { printer.clearFaults(); }},
      {"refused", [&] { printer.stop(); },
       [&] {
         printer.update([&](velmora::simulator::PrinterProfile& profile) { profile.port = port; });
         printer.start();
       }},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    fault.fail();
    const size_t reports = delegate.count("status", job);
    manager->startUpdateCalibrationStatusAll();
    ASSERT_TRUE(delegate.waitFor("status", job, reports + 1, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
    EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
    EXPECT_TRUE(job->getStatus().isUnread());
    EXPECT_EQ(second->getKind(), CCalibrationStatus::kCalibrationStatusReady) << "it waits";

    fault.mend();
    manager->startUpdateCalibrationStatusAll();
    ASSERT_TRUE(delegate.waitFor("status", job, reports + 2, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
    EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
    EXPECT_FALSE(job->getStatus().isUnread());
  }
  EXPECT_EQ(received("maintenance", "TestPrint"), 1u) << "the second job never went to the busy printer";
  manager->cancelCalibration(job);
  ASSERT_TRUE(waitUntil([&] { return job->isCancellation(); }));
  manager->startUpdateCalibrationStatusAll();
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusCanceled));
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusProcessing));
}

// A synchronous printer whose server has no service for the test print: the job fails instead of
// staying "Starting", and the printer takes the next job.
TEST_F(SimulatedPrinterTest, ASynchronousStartWithoutTheServiceFailsAndLeavesThePrinterFree) {
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 200;
    m["end_job_response"] = {{"network0", "after_completion"}};
  });
  fleet.printer(kPrinter).injectFault(httpStatusOn("TestPrint", 503));
  CCalibration* first = simulatedJob();
  manager->startCalibration(first);
  ASSERT_TRUE(reaches(first, CCalibrationStatus::kCalibrationStatusFailed));
  CCalibration* second = simulatedJob();
  manager->startCalibration(second);
  ASSERT_TRUE(waitUntil([&] { return second->getKind() == CCalibrationStatus::kCalibrationStatusCompleted; },
                        std::chrono::seconds(30)));
  EXPECT_EQ(delegate.count("hasBeenStarted", second), 0u) << "it never waited";
  EXPECT_EQ(received("maintenance", "TestPrint"), 2u);
}

// A synchronous print is cancelled through its progress reports: the printer cancels it and the
// row ends as cancelled.
TEST_F(SimulatedPrinterTest, ASynchronousPrintIsCancelledAtThePrinter) {
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 60000;
    m["cancel_duration_ms"] = 0;
    m["end_job_response"] = {{"network0", "after_completion"}};
  });
  CCalibration* job = simulatedJob();
  manager->startCalibration(job);
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  manager->cancelCalibration(job);
  ASSERT_TRUE(waitUntil(
      [&] {
        return job->getKind() == CCalibrationStatus::kCalibrationStatusCanceled ||
               job->getKind() == CCalibrationStatus::kCalibrationStatusInterrupted;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusCanceled);
  EXPECT_EQ(received("maintenance", "CancelJob"), 1u);
}

TEST_F(SimulatedPrinterTest, ASynchronousJobReportsItsProgressUntilItEnds) {
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 300;
    m["end_job_response"] = {{"network0", "after_completion"}};
  });
  CCalibration* job = simulatedJob();
  manager->startCalibration(job);
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  EXPECT_EQ(job->getConnectInfo().getSyncType(), CConnectInfo::kSyncTypeSync);
  ASSERT_TRUE(waitUntil([&] { return job->getKind() == CCalibrationStatus::kCalibrationStatusCompleted; },
                        std::chrono::seconds(60)));
  EXPECT_TRUE(log.contains("received callback"));
  EXPECT_FALSE(job->getJobID().empty());
}

// On the real clock nothing waits past the printer's answers: a print of 1.5 s with frequent
// reports is completed within 2.5 s (asserted with a margin for a loaded machine; it took more
// than 8 s when every report paused a second and the status query came 5 s after the end).
TEST_F(SimulatedPrinterTest, ASynchronousPrintIsCompletedSoonAfterItsEndOnTheRealClock) {
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 1500;
    m["progress_interval_ms"] = 100;
    m["end_job_response"] = {{"network0", "after_completion"}};
  });
  velmora::calibctrl::setClock(nullptr);
  CCalibration* job = simulatedJob();
  const auto begin = std::chrono::steady_clock::now();
  manager->startCalibration(job);
  ASSERT_TRUE(waitUntil([&] { return job->getKind() == CCalibrationStatus::kCalibrationStatusCompleted; },
                        std::chrono::seconds(30)));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  RecordProperty("completed_after_ms", std::to_string(took.count()));
  std::printf("synchronous print of 1500 ms completed after %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, std::chrono::milliseconds(4500));
  EXPECT_GE(took, std::chrono::milliseconds(1500));
}

TEST_F(SimulatedPrinterTest, ARestoredJobIsCheckedAgainAtItsPrinter) {
  const std::string jobId = printStartedAtThePrinter(60000, "02:00:5e:00:00:33");
  ASSERT_FALSE(jobId.empty());
  CCalibration* running = restoredJob(jobId, "02-00-5E-00-00-33", 60);    // as a saved list may hold it
  CCalibration* elsewhere = restoredJob(jobId, "00:00:5E:00:53:99", 60);  // another printer's

  const size_t statusQueries = received("maintenance", "GetStatus");
  manager->awakeCalibrations({running, elsewhere}, 30);
  ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  EXPECT_EQ(running->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  EXPECT_GT(received("maintenance", "GetStatus"), statusQueries) << "the running job was asked for";
  ASSERT_TRUE(reaches(elsewhere, CCalibrationStatus::kCalibrationStatusDeviceMismatch));
}

// A printer that does not answer when the monitor starts: its restored job is not ended by the
// address check, keeps the printer busy, and the next reload reads it once the printer is back.
TEST_F(SimulatedPrinterTest, ARestoredJobWhosePrinterDoesNotAnswerIsAskedAgainAtTheNextReload) {
  const std::string jobId = printStartedAtThePrinter(600000, "02:00:5e:00:00:44");
  ASSERT_FALSE(jobId.empty());
  CCalibration* running = restoredJob(jobId, "02:00:5e:00:00:44", 3600);  // older than the time limit
  velmora::simulator::SimulatedPrinter& printer = fleet.printer(kPrinter);
  const uint16_t port = printer.port();
  printer.stop();

  manager->awakeCalibrations({running}, 30);
  ASSERT_TRUE(delegate.waitFor("status", running, 1, std::chrono::seconds(30)));
  ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  EXPECT_EQ(running->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  EXPECT_TRUE(running->getStatus().isUnread());

  printer.update([&](velmora::simulator::PrinterProfile& profile) { profile.port = port; });
  printer.start();
  CCalibration* second = simulatedJob();
  manager->startCalibration(second);
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusReady)) << "its printer is busy";
  manager->startUpdateCalibrationStatusAll();
  EXPECT_TRUE(log.contains("update calibration status. listed:2 asked:1"));
  ASSERT_TRUE(delegate.waitFor("status", running, 2, std::chrono::seconds(30)));
  ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  EXPECT_EQ(running->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  EXPECT_FALSE(running->getStatus().isUnread());
  EXPECT_EQ(second->getKind(), CCalibrationStatus::kCalibrationStatusReady);
  EXPECT_EQ(received("maintenance", "TestPrint"), 1u);
}

TEST_F(SimulatedPrinterTest, TheRunnersPrinterQueries) {
  setService("device", [](nlohmann::json& d) {
    d["mac_addresses"] = {{{"interface", "wired"}, {"address", "02:00:5e:00:00:22"}},
                          {{"interface", "wireless"}, {"address", "02:00:5e:00:10:22"}}};
    d["calibration_adjust"] = 3;
  });
  std::string model;
  std::vector<std::string> macs;
  EXPECT_EQ(CCalibrationManager::GetMACAddressAndModel(connection(), model, macs, ""), 1);
  EXPECT_EQ(macs, (std::vector<std::string>{"02:00:5e:00:00:22", "02:00:5e:00:10:22"}));
  EXPECT_EQ(model, "VZ-P7500");
  EXPECT_EQ(CCalibrationManager::printerIsSupportedCalibrationExec(connection(), ""), 1);
  EXPECT_EQ(CCalibrationManager::getAdjustCalibration(connection(), ""), 1);

  setService("device", [](nlohmann::json& d) { d["calibration_adjust"] = 0; });
  EXPECT_EQ(CCalibrationManager::getAdjustCalibration(connection(), ""), 2);

  // A printer that no longer answers: a communication failure for each query.
  CConnectInfo gone = connection();
  fleet.stop();
  EXPECT_EQ(CCalibrationManager::GetMACAddressAndModel(gone, model, macs, ""), 2);
  EXPECT_TRUE(macs.empty());
  EXPECT_EQ(CCalibrationManager::printerIsSupportedCalibrationExec(gone, ""), 3);
  EXPECT_EQ(CCalibrationManager::getAdjustCalibration(gone, ""), 3);
}

// ---- The media selection ----

// Every media read works in a folder of its own under the given one: the files the printer's
// answers become (POP header, media names) are never written beside it.
TEST_F(SimulatedPrinterTest, EachMediaReadKeepsItsFilesInsideItsOwnFolder) {
  static uint32_t run = 0;
  const fs::path base = velmora::test::currentTestRoot() / "reads";
  fs::create_directories(base);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, base.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  CError error;
  CConnectInfo all = connection();
  all.setLocationID(1000 + 2 * ++run);  // caches of their own on every run
  CConnectInfo one = connection();
  one.setLocationID(all.getLocationID() + 1);
  std::vector<CMediaSelection::MediaInfo> media;
  EXPECT_TRUE(CMediaSelection::getAllMediaInfo(all, base.string(), &media, error, "", 3));
  EXPECT_FALSE(media.empty());
  CMediaSelection::MediaInfo info;
  EXPECT_TRUE(CMediaSelection::getOneMediaInfo(one, kA2, base.string(), &info, error, "", 3));

  std::vector<std::pair<std::string, bool>> made;  // (name, is a folder)
  alignas(inotify_event) char events[16384];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      made.emplace_back(event->len ? event->name : "", (event->mask & IN_ISDIR) != 0);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  close(watch);
  EXPECT_EQ(made.size(), 2u) << "one folder per read";
  for (const auto& [name, folder] : made) EXPECT_TRUE(folder) << name << " was written beside its folder";
  EXPECT_TRUE(fs::is_empty(base)) << "each read's folder goes with it";
}

class SimulatedSelectionTest : public SimulatedPrinterTest {
 protected:
  void TearDown() override {
    selection.reset();
    SimulatedPrinterTest::TearDown();
  }
  // A selection initialised with the request; waits for its report.
  bool initialise(const std::string& requestedMedia, const std::string& requestedBin,
                  const std::string& report) {
    selection.emplace();
    selection->setDelegate(&delegate);
    selection->init(connection(), "en", requestedMedia, requestedBin, "", folder.string(), "");
    return delegate.waitFor(report);
  }
  std::string defaultMediaId() const {
    auto pair = selection->getDefaultMediaIdAndName();
    return pair ? pair->first : "(none)";
  }
  static std::vector<std::string> binIds(const CMediaSelection::Item& item) {
    std::vector<std::string> ids;
    for (const CInputbinInfo& inputbin : item->getInputbinInfos()) ids.push_back(inputbin.inputbinId);
    return ids;
  }

  fs::path folder = velmora::test::currentTestRoot() / "runner-tmp";
  RecordingSelectionDelegate delegate;
  std::optional<CMediaSelection> selection;
};

TEST_F(SimulatedSelectionTest, FedMediaBecomeTheItemsWithTheirBins) {
  setService("print", [](nlohmann::json& p) {
    p["physical_inputbins"] = {{{"name", "proll1"},
                                {"id", "11"},
                                {"logical_name", "roll_1"},
                                {"custom_papertype", kA1},
                                {"detection", "detected"}},
                               {{"name", "proll2"},
                                {"id", "12"},
                                {"logical_name", "roll_2"},
                                {"custom_papertype", kB1},
                                {"detection", "detected"}},
                               {{"name", "psheet1"},
                                {"id", "13"},
                                {"logical_name", "manual_1"},
                                {"custom_papertype", kA2},
                                {"detection", "empty"}}};
  });
  ASSERT_TRUE(initialise(kB1, "proll2", "initFinish(feeding)"));
  EXPECT_EQ(delegate.events(),
            (std::vector<std::string>{"reloadFinish", "reloadFinish", "initFinish(feeding)"}));
  EXPECT_EQ(defaultMediaId(), kB1);
  const std::vector<CMediaSelection::Item> items = selection->getMediaSelectionItems();
  ASSERT_EQ(items.size(), 2u) << "the empty bin's media is not offered";
  EXPECT_EQ(items[0]->getMediaId(), kA1);
  EXPECT_EQ(binIds(items[0]), std::vector<std::string>{"proll1"});
  EXPECT_EQ(items[1]->getDefaultInputbinIdAndDispId()->first, "proll2");
  EXPECT_EQ(items[1]->getDefaultInputbinIdAndDispId()->second, "roll_2");
  for (const auto& item : items) {
    SCOPED_TRACE(item->getMediaId());
    EXPECT_EQ(item->getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoAcquired);
    ASSERT_TRUE(item->getMediaInfo());
    EXPECT_EQ(item->getMediaInfo()->GetId(), item->getMediaId());
    EXPECT_FALSE(item->getMediaName().empty());
  }
  EXPECT_EQ(received("media", "GetMediaIdAndNameList"), 0u);
}

TEST_F(SimulatedSelectionTest, WithoutFeedingBinsTheMediaListIsOfferedFromTheAsf1Bin) {
  setService("print", [](nlohmann::json& p) {
    p.erase("physical_inputbins");
    p["inputbins"] = {{{"name", "roll1"}, {"id", "1"}, {"logical_name", "roll_1"}},
                      {{"name", "asf1"}, {"id", "3"}, {"logical_name", "asf_1"}}};
  });
  ASSERT_TRUE(initialise(kA2, "roll1", "initFinish"));
  EXPECT_EQ(defaultMediaId(), kA2);
  const std::vector<CMediaSelection::Item> items = selection->getMediaSelectionItems();
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0]->getMediaId(), kA1);
  for (const auto& item : items) {
    SCOPED_TRACE(item->getMediaId());
    EXPECT_EQ(binIds(item), std::vector<std::string>{"asf1"});
    EXPECT_FALSE(item->getMediaName().empty());
  }
  // Every media's information, read through the cache: a second read asks the printer nothing.
  selection->reloadWithItem(nullptr, true);
  const size_t reads = received("media", "ReceiveData");
  CMediaSelection::MediaInfo info;
  CError error;
  ASSERT_TRUE(CMediaSelection::getOneMediaInfo(connection(), kA1, folder.string(), &info, error, "", 0));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetId(), kA1);
  EXPECT_EQ(received("media", "ReceiveData"), reads);
}

}  // namespace
}  // namespace velmora::calibctrl::test
