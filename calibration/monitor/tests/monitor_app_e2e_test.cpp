// The monitor application as the operator's machine runs it: a copy of the staged qelztkcm.app,
// started with a request over the request channel, its jobs run on a simulated printer through the
// real plug-ins; what it holds is read from its saved job list, which it writes after every change.

#include <calibCommon/system_config.h>
#include <calibCtrl/calibration_data_converter.h>
#include <gtest/gtest.h>
#include <platform/request_channel.h>
#include <signal.h>
#include <sys/wait.h>
#include <test_env.h>
#include <waits.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#ifdef VELMORA_X_SESSION_TESTS
#include "platform/qt/session_testing.h"
#endif

namespace velmora::monitor::test {
namespace {

namespace fs = std::filesystem;
using Kind = CCalibrationStatus::Kind;

constexpr const char* kPrinter = "sim-lab-2";
constexpr const char* kPrinterMac = "02:00:5e:00:00:33";
constexpr const char* kMedia = "custom-media-type-velmora-A1";

// The application's limit: a process started under a sanitizer, its log and list files read.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return velmora::test::waitUntil(done, limit, std::chrono::milliseconds(20));
}

struct SavedJob {
  std::string name;
  Kind kind;
  std::string jobId;
  int64_t started;
};

class MonitorApp : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    setService("device", [](nlohmann::json& d) {
      d["mac_addresses"] = {{{"interface", "wired"}, {"address", kPrinterMac}}};
    });
    // A copy of the staged bundle whose transport reaches the simulated printer's port.
    bundle = velmora::test::currentTestRoot() / "Applications" / "qelztkcm.app";
    fs::create_directories(bundle.parent_path());
    fs::copy(STAGED_MONITOR_BUNDLE, bundle, fs::copy_options::recursive);
    velmora::test::writeFile(bundle / "Contents" / "PlugIns" / "qelbclpicott.conf",
                             "default_port = " + std::to_string(fleet.printer(kPrinter).port()) + "\n");
    velmora::test::writeFile(bundle / "Contents" / "Resources" / "system_setting.xml",
                             "<systemsetting mon_log_level=\"2\" com_err_retry_cnt=\"0\" "
                             "com_err_retry_interval=\"0\" monitor_time_limit=\"30\"/>\n");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Under LeakSanitizer the started monitor leaves out what the display libraries cache for good.
    const char* leakOptions = getenv("LSAN_OPTIONS");
    const std::string suppressions = std::string("suppressions=") + MONITOR_LSAN_SUPPRESSIONS;
    setenv("LSAN_OPTIONS",
           leakOptions && *leakOptions ? (std::string(leakOptions) + ":" + suppressions).c_str()
                                       : suppressions.c_str(),
           1);
    listPath = fs::path(CSystemConfig::createSystemResourcesPath()) / "monitor_printer_list.xml";
  }
  void TearDown() override {
    stop(SIGKILL);
    fleet.stop();
  }

  void setService(const char* service, const std::function<void(nlohmann::json&)>& change) {
    fleet.printer(kPrinter).update(
        [&](velmora::simulator::PrinterProfile& profile) { change(profile.services[service]); });
  }
  // The printer takes the print command and answers it only after a while.
  void answerTestPrintAfter(unsigned delayMs) {
    velmora::simulator::Fault slow;
    slow.kind = velmora::simulator::FaultKind::Delay;
    slow.service = "maintenance";
    slow.operation = "TestPrint";
    slow.delayMs = delayMs;
    fleet.printer(kPrinter).injectFault(slow);
  }
  size_t received(const char* service, const char* operation) {
    return fleet.printer(kPrinter).receivedCount(service, operation);
  }
  // A completed job of the simulated printer, as a saved list holds it (the caller's reference).
  static CCalibration* finishedJob(const std::string& name, int64_t started) {
    CCalibration* job = CCalibration::calibration();
    job->getPrinterInfo().setName(name);
    job->getPrinterInfo().setMacAddresses({kPrinterMac});
    job->getConnectInfo().setPortType(CConnectInfo::kPortTypeIPv4);
    job->getConnectInfo().setPortName("127.0.0.3");
    job->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
    job->setStartDateTime(started);
    job->getStatus().setKind(CCalibrationStatus::kCalibrationStatusCompleted);
    return job;
  }
  // The "monitor" element of such a job, as the saved list holds it.
  static std::string savedElement(const std::string& name, int64_t started) {
    CCalibration* one = finishedJob(name, started);
    const std::string whole = CCalibrationDataConverter::calibrationsToXMLString({one});
    velmora::calibctrl::releaseCalibration(one);
    const size_t first = whole.find(" <monitor>");
    return whole.substr(first, whole.rfind("</monitorprinter>") - first);
  }
  static platform::RequestEvent request(const std::string& name) {
    platform::RequestEvent event;
    event.request =
        platform::RequestDictionary{{"targetapp", "qelztkcm"},  {"displayname", name}, {"porttype", "ipv4"},
                                    {"ipaddress", "127.0.0.3"}, {"m", kMedia},         {"b", "roll1"},
                                    {"printerid", kPrinterMac}, {"n", "Glossy A1"}};
    return event;
  }
  // Starts the monitor with a request, as the root application does; without a name, with the
  // request that only brings it up.
  void launch(const std::string& name) {
    platform::RequestEvent event = request(name);
    if (name.empty()) event.request = platform::RequestDictionary{{"targetapp", "qelztkcm"}};
    const platform::DeliveryResult result = platform::launchApplication(bundle.string(), event, 20000, &pid);
    ASSERT_TRUE(result.accepted()) << result.error;
  }
  void send(const std::string& name) {
    const platform::DeliveryResult result = platform::sendRequest("qelztkcm", request(name), 10000);
    ASSERT_TRUE(result.accepted()) << result.error;
  }
  // Ends the monitor with a signal; its exit status, or -1 when it did not end.
  int stop(int signal) {
    if (pid <= 0) return -1;
    kill(pid, signal);
    int status = 0;
    const bool ended = platform::reapChild(pid, 30000, &status);
    if (!ended) {
      kill(pid, SIGKILL);
      platform::reapChild(pid, 5000);
    }
    pid = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::vector<SavedJob> saved() const {
    std::vector<SavedJob> out;
    if (!fs::exists(listPath)) return out;
    for (CCalibration* job :
         CCalibrationDataConverter::XMLStringToCalibrations(velmora::test::readFile(listPath))) {
      out.push_back(
          {job->getPrinterInfo().getName(), job->getKind(), job->getJobID(), job->getStartDateTime()});
      velmora::calibctrl::releaseCalibration(job);
    }
    return out;
  }
  // The monitor's log file in the resources folder.
  static std::string logText() {
    const fs::path log = fs::path(CSystemConfig::createSystemResourcesPath()) / "drennik.log";
    return fs::exists(log) ? velmora::test::readFile(log) : std::string();
  }
  // How often a quit of the monitor has begun, by its log.
  static size_t quitsBegun() {
    const std::string log = logText();
    size_t count = 0;
    for (size_t at = log.find("the quit has begun."); at != std::string::npos;
         at = log.find("the quit has begun.", at + 1))
      ++count;
    return count;
  }
  bool savedKinds(const std::vector<std::pair<std::string, Kind>>& expected) const {
    std::vector<std::pair<std::string, Kind>> now;
    for (const SavedJob& job : saved()) now.emplace_back(job.name, job.kind);
    std::sort(now.begin(), now.end());
    std::vector<std::pair<std::string, Kind>> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    return now == sortedExpected;
  }

  velmora::simulator::Fleet fleet;
  fs::path bundle;
  fs::path listPath;
  pid_t pid = -1;
};

TEST_F(MonitorApp, ARequestedJobRunsToItsEndAndSigtermSavesTheList) {
  // A printer that follows its print itself and answers once it is done.
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 300;
    m["end_job_response"] = {{"network0", "after_completion"}};
  });
  launch("Studio 1");
  ASSERT_TRUE(waitUntil(
      [&] {
        return savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusCompleted}});
      },
      std::chrono::seconds(60)))
      << velmora::test::readFile(listPath);
  EXPECT_EQ(stop(SIGTERM), 0) << "the quit protocol ends the monitor";
  EXPECT_TRUE(savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusCompleted}}));
}

// The console modules compiled into the monitor log their errors under the monitor's module:
// 20000 and category 1000 make the record's code 21000. Here the line of a CommonLibPref.plist
// that cannot be read, with which the monitor keeps to its own plug-ins.
TEST_F(MonitorApp, TheConsoleModulesErrorsCarryTheMonitorsModule) {
  velmora::test::writeFile(bundle / "Contents" / "Resources" / "CommonLibPref.plist", "not a property list");
  launch("Studio 1");
  std::string record;
  ASSERT_TRUE(waitUntil([&] {
    return !(record = velmora::test::lineContaining(logText(), "fail dictionaryWithContentsOfFile")).empty();
  })) << logText();
  EXPECT_NE(record.find(",e,"), std::string::npos) << record;
  EXPECT_NE(record.find(",21000,"), std::string::npos) << record;
  EXPECT_EQ(stop(SIGTERM), 0);
}

// Something the monitor cannot remove sits where its socket goes: a monitor that cannot take
// requests ends with an error instead of running on beside the next one on the same list.
TEST_F(MonitorApp, AMonitorThatCannotServeItsChannelEndsAndNoSecondOneRuns) {
  const fs::path socketPath = fs::path(platform::requestChannelDirectory()) / "qelztkcm.sock";
  velmora::test::writeFile(socketPath / "held.txt", "not a socket");
  for (int launchNo = 0; launchNo < 3; ++launchNo) {
    SCOPED_TRACE(launchNo);
    pid_t one = -1;
    const platform::DeliveryResult result =
        platform::launchApplication(bundle.string(), request("Studio 1"), 20000, &one);
    EXPECT_FALSE(result.accepted()) << "no monitor takes the job";
    ASSERT_GT(one, 0);
    int status = 0;
    const bool ended = platform::reapChild(one, 20000, &status);
    if (!ended) {
      kill(one, SIGKILL);
      platform::reapChild(one, 5000);
    }
    EXPECT_TRUE(ended) << "a monitor without its channel runs on beside the next";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1);
  }
  EXPECT_EQ(saved().size(), 0u);
  EXPECT_NE(logText().find("cannot remove what is at " + socketPath.string()), std::string::npos)
      << logText();
  EXPECT_TRUE(fs::exists(socketPath / "held.txt"));
}

// 100,000 saved jobs: the monitor keeps the newest it may list, and a job handed in right after
// its start is taken within the hand-off's time while it reads them. Under a sanitizer, which reads
// them several times slower, a fifth as many are still ten times what it lists and take seconds.
TEST_F(MonitorApp, AJobHandedInWhileAHundredThousandSavedJobsAreReadIsTakenInTime) {
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 60000; });
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const bool sanitized = velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer;
  const int savedJobs = sanitized ? 20000 : 100000;
  {
    const std::string element = savedElement("Saved", now);
    const std::string stamp = "<time>" + std::to_string(now) + "</time>";
    std::string text = "<monitorprinter>\n";
    for (int i = 0; i < savedJobs; ++i) {
      std::string job = element;
      job.replace(job.find(stamp), stamp.size(), "<time>" + std::to_string(now - i / 200) + "</time>");
      text += job;
    }
    velmora::test::writeFile(listPath, text + "</monitorprinter>\n");
  }
  launch("");
  send("Studio 1");  // within the ten seconds a sender waits
  ASSERT_TRUE(
      waitUntil([&] { return fs::file_size(listPath) < 2000000; }, std::chrono::seconds(sanitized ? 90 : 60)))
      << "the list is rewritten with the jobs the monitor lists";
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<SavedJob> jobs = saved();
    return std::any_of(jobs.begin(), jobs.end(), [](const SavedJob& job) { return job.name == "Studio 1"; });
  }));
  EXPECT_LE(saved().size(), 2000u);
  EXPECT_EQ(stop(SIGTERM), 0);
}

// SIGTERM while a saved list of the largest size the monitor reads (63 MB, some seconds of
// reading) is restored: the monitor ends at once, and the list is left as it was.
TEST_F(MonitorApp, SigtermDuringTheRestoreEndsAtOnceAndLeavesTheListAsItWas) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  {
    const std::string element = savedElement("Saved", now);
    std::string text = "<monitorprinter>\n";
    while (text.size() + element.size() < 63u << 20) text += element;
    velmora::test::writeFile(listPath, text + "</monitorprinter>\n");
  }
  const std::string seeded = velmora::test::readFile(listPath);
  launch("");
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(SIGTERM), 0);
  const auto took = std::chrono::steady_clock::now() - signalled;
  std::printf("SIGTERM during the restore: ended after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // About half a second; the whole list takes more than seven.
  const bool sanitized = velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer;
  EXPECT_LT(took, std::chrono::seconds(sanitized ? 20 : 5))
      << "the quit waited for the whole list to be read";
  EXPECT_TRUE(velmora::test::readFile(listPath) == seeded) << "the list was replaced";
  EXPECT_FALSE(fs::exists(listPath.string() + ".bad"));
}

// A saved job whose name is 60 MB of text: the job is refused unread, the monitor stays small and
// its log short, the file is kept aside whole, and SIGTERM ends the monitor in its usual time.
TEST_F(MonitorApp, ASavedJobOfSixtyMegabytesIsRefusedAndTheListKeptAside) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  {
    const std::string hostile = " <monitor>\n  <name>" + std::string(60u << 20, 'x') +
                                "<![CDATA[y]]></name>\n  <time>" + std::to_string(now) +
                                "</time>\n  <status>2</status>\n </monitor>\n";
    velmora::test::writeFile(
        listPath, "<monitorprinter>\n" + savedElement("Saved", now) + hostile + "</monitorprinter>\n");
  }
  const std::string seeded = velmora::test::readFile(listPath);
  launch("");
  ASSERT_TRUE(waitUntil([&] { return fs::exists(listPath.string() + ".bad"); }))
      << "the restore keeps the list aside at its first save";
  std::string peak = velmora::test::lineContaining(
      velmora::test::readFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM:");
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(SIGTERM), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(15));
  EXPECT_TRUE(savedKinds({{"Saved", CCalibrationStatus::kCalibrationStatusCompleted}}))
      << velmora::test::readFile(listPath);
  EXPECT_TRUE(velmora::test::readFile(listPath.string() + ".bad") == seeded) << "kept aside as it was";
  EXPECT_LT(logText().size(), 1u << 20);
  EXPECT_NE(logText().find("too large to be read are left out. count:1"), std::string::npos);
  if (!velmora::test::kUnderAddressSanitizer && !velmora::test::kUnderThreadSanitizer) {
    // The file's text and a little more: not the name's copies.
    peak = peak.substr(peak.find(':') + 1);
    EXPECT_LT(std::stoull(peak), 400ull * 1024) << "kB at the peak";
  }
}

#ifdef VELMORA_X_SESSION_TESTS
// Under a session manager speaking XSMP (the X platform on a private Xvfb is what connects the
// monitor to it): a checkpoint leaves the monitor running; a logout's Die ends it through its quit
// protocol, as its Quit does. The plain build only: the X libraries trip the sanitizers.
TEST_F(MonitorApp, ACheckpointKeepsTheMonitorAndALogoutEndsItThroughItsQuitProtocol) {
  using velmora::platform::qt::testing::running;
  velmora::platform::qt::testing::PrivateXServer x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  velmora::platform::qt::testing::SessionManager manager;
  ASSERT_FALSE(manager.networkId().empty()) << "no local ICE listener";
  ASSERT_TRUE(manager.startClient(x, [&] { launch(""); }))
      << "the monitor did not register with the session manager";

  for (int checkpoint = 0; checkpoint < 2; ++checkpoint) {
    EXPECT_TRUE(manager.checkpoint());
    EXPECT_TRUE(manager.answers().saveSuccess);
    manager.pump([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_TRUE(running(pid)) << "a checkpoint ended the monitor";
  }
  EXPECT_EQ(logText().find("----Drennik will terminate----"), std::string::npos);

  ASSERT_TRUE(manager.logout()) << "the idle monitor refused the logout";
  manager.pump([&] { return !running(pid); }, std::chrono::seconds(20));
  const int code = velmora::platform::qt::testing::waitExit(pid, std::chrono::seconds(20));
  if (code >= 0) pid = -1;  // collected; otherwise the fixture ends it
  EXPECT_EQ(code, 0);
  EXPECT_NE(logText().find("----Drennik will terminate----"), std::string::npos) << logText();
}
#endif

TEST_F(MonitorApp, AJobOfAKilledMonitorIsRestoredAndCheckedAgainAtItsPrinter) {
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 60000; });
  launch("Studio 1");
  ASSERT_TRUE(waitUntil([&] {
    return savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusProcessing}});
  })) << velmora::test::readFile(listPath);
  const std::vector<SavedJob> before = saved();
  ASSERT_FALSE(before[0].jobId.empty());
  // A second request for the busy printer is dropped: the list keeps the running job only.
  send("Studio 1 again");
  ASSERT_TRUE(waitUntil([&] {
    return logText().find("calibration is already deleted.") != std::string::npos;
  })) << "the manager dropped it";
  EXPECT_TRUE(savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusProcessing}}));
  EXPECT_EQ(stop(SIGKILL), 128 + SIGKILL);

  // While it is down, an old finished job joins the list: past the age limit, it is dropped.
  {
    CCalibration* old = finishedJob("Last month", before[0].started - 3600);
    std::vector<CCalibration*> jobs =
        CCalibrationDataConverter::XMLStringToCalibrations(velmora::test::readFile(listPath));
    jobs.push_back(old);
    velmora::test::writeFile(listPath, CCalibrationDataConverter::calibrationsToXMLString(jobs));
    for (CCalibration* job : jobs) velmora::calibctrl::releaseCalibration(job);
  }
  const size_t statusQueries = received("maintenance", "GetStatus");
  launch("");  // comes up only: no port type
  ASSERT_TRUE(waitUntil([&] { return received("maintenance", "GetStatus") > statusQueries; }))
      << "the restored job is asked for at its printer";
  ASSERT_TRUE(waitUntil([&] {
    return savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusProcessing}});
  })) << velmora::test::readFile(listPath);
  EXPECT_EQ(saved()[0].jobId, before[0].jobId);
  EXPECT_EQ(stop(SIGINT), 0);
  EXPECT_TRUE(savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusProcessing}}));
}

// A monitor killed while its job is being started: the printer may print it, so the restarted
// monitor shows the start as not confirmed (never Cancelled) and keeps it saved so.
TEST_F(MonitorApp, AJobOfAMonitorKilledWhileItStartedIsRestoredAsAStartNotConfirmed) {
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 60000; });
  answerTestPrintAfter(20000);
  launch("Studio 1");
  ASSERT_TRUE(waitUntil([&] {
    return received("maintenance", "TestPrint") >= 1 &&
           savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusStarting}});
  })) << velmora::test::readFile(listPath);
  EXPECT_EQ(stop(SIGKILL), 128 + SIGKILL);

  launch("");
  ASSERT_TRUE(waitUntil([&] {
    return logText().find("restored calibrations. listed:1") != std::string::npos;
  })) << logText();
  ASSERT_TRUE(waitUntil([&] { return logText().find("state not read:") != std::string::npos; }));
  EXPECT_TRUE(savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusStarting}}))
      << velmora::test::readFile(listPath);
  EXPECT_EQ(stop(SIGINT), 0);
  EXPECT_TRUE(savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusStarting}}))
      << velmora::test::readFile(listPath);
}

// The quit waits while a job is inside a printer call, and that call reads the quitting flag: a
// printer that does not answer holds the quit no longer than the call takes to notice. The print
// command was sent and its answer never came, so the printer may print it: the job is saved as a
// start not confirmed (never an end), restored so, and a later job for that printer waits.
TEST_F(MonitorApp, SigtermDuringAnUnansweredPrintCommandEndsItAndSavesTheJob) {
  setService("maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 60000; });
  answerTestPrintAfter(20000);
  launch("Studio 1");
  ASSERT_TRUE(waitUntil([&] { return received("maintenance", "TestPrint") >= 1; }));
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(SIGTERM), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(15))
      << "not held by the printer";
  EXPECT_TRUE(savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusStarting}}))
      << velmora::test::readFile(listPath);

  launch("");
  ASSERT_TRUE(waitUntil([&] {
    return logText().find("restored calibrations. listed:1") != std::string::npos &&
           logText().find("state not read:") != std::string::npos;
  })) << logText();
  send("Studio 2");
  ASSERT_TRUE(waitUntil([&] { return logText().find("ready calibration:") != std::string::npos; }))
      << logText();
  EXPECT_EQ(received("maintenance", "TestPrint"), 1u) << "a second print sent to a printer that may print";
  EXPECT_EQ(stop(SIGKILL), 128 + SIGKILL);  // a quit would ask about the waiting job
  EXPECT_TRUE(savedKinds({{"Studio 1", CCalibrationStatus::kCalibrationStatusStarting}}))
      << velmora::test::readFile(listPath);
}

// SIGTERM while the printer of a saved job accepts its read and never answers: the quit cancels
// the read, as the console's quit cancels its requests, and ends the monitor in its usual time,
// the job saved as it was (the read was not the printer's answer); a request that comes once the
// quit has begun is not taken. The printer hangs on any request (the job's address check as the
// monitor starts), or only on the job's status query, the read a Reload makes.
TEST_F(MonitorApp, SigtermWhileAPrinterNeverAnswersAReadEndsAndKeepsTheSavedJob) {
  const struct { std::string service, operation; } hangs[] = {{"", ""}, {"maintenance", "GetStatus"}};
  for (const auto& hang : hangs) {
    SCOPED_TRACE(hang.operation.empty() ? "any request" : hang.operation);
    {
      CCalibration* job = finishedJob("Studio 1", static_cast<int64_t>(std::time(nullptr)) - 60);
      job->setJobID("17");
      job->getStatus().setKind(CCalibrationStatus::kCalibrationStatusProcessing);
      velmora::test::writeFile(listPath, CCalibrationDataConverter::calibrationsToXMLString({job}));
      velmora::calibctrl::releaseCalibration(job);
    }
    velmora::simulator::SimulatedPrinter& printer = fleet.printer(kPrinter);
    printer.clearFaults();
    printer.injectFault({velmora::simulator::FaultKind::NoAnswer, hang.service, hang.operation, 0});
    printer.clearReceived();
    launch("");
    ASSERT_TRUE(waitUntil([&] {
      return hang.service.empty() ? !printer.received().empty()
                                  : printer.receivedCount(hang.service, hang.operation) != 0;
    })) << "the saved job is read at its printer";
    const size_t quitsBefore = quitsBegun();
    const auto signalled = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quitsBegun() > quitsBefore; }));
    EXPECT_FALSE(platform::sendRequest("qelztkcm", request("Studio 2"), 10000).accepted())
        << "a request taken once the quit has begun";
    EXPECT_EQ(stop(SIGTERM), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(15))
        << "not held by the printer";
    const std::vector<SavedJob> after = saved();
    ASSERT_EQ(after.size(), 1u) << velmora::test::readFile(listPath);
    EXPECT_EQ(after[0].name, "Studio 1");
    EXPECT_EQ(after[0].jobId, "17");
    // The kind it had, or the mark of a restored job under which the next start reads it again;
    // never a failure that the quit's cancel would have made.
    EXPECT_TRUE(after[0].kind == CCalibrationStatus::kCalibrationStatusProcessing ||
                after[0].kind == CCalibrationStatus::kCalibrationStatusUpdating)
        << after[0].kind;
  }
}

}  // namespace
}  // namespace velmora::monitor::test
