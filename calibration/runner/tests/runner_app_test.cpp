// The staged qelztk.app end to end: the staged root application starts it with a request for a
// simulated printer; it reads the printer's media, keeps only its first request, and on SIGTERM
// quits through its normal path, saving the chosen media.
#include <calibCommon/system_config.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <test_env.h>
#include <unistd.h>
#include <waits.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/request_client.h"
#include "runner/presenters/AppSetting.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#ifdef VELMORA_X_SESSION_TESTS
#include "platform/qt/session_testing.h"
#endif

extern char** environ;

namespace velmora::runner::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kMac = "02:00:5e:00:00:22";

// Runs a program (no shell) and answers its exit code; -1 when it did not end in time.
int runProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (!platform::reapChild(pid, 60000, &status)) {
    kill(pid, SIGKILL);
    platform::reapChild(pid, 5000);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Our adopted children running that executable.
std::vector<pid_t> childrenRunning(const fs::path& executable) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) != executable || error) continue;
    const std::string stat = velmora::test::readFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == getpid()) found.push_back(std::stoi(name));
  }
  return found;
}

// The application's limit: a process started under a sanitizer, its log and children read.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  return velmora::test::waitUntil(done, limit, std::chrono::milliseconds(20));
}

class RunnerAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    fleet.start(velmora::simulator::sampleFleet());
    fleet.printer("sim-lab-2").update([](velmora::simulator::PrinterProfile& p) {
      p.services["device"]["mac_addresses"] = {{{"interface", "wired"}, {"address", kMac}}};
      json& print = p.services["print"];
      print.erase("physical_inputbins");
      print["inputbins"] = {{{"name", "roll1"}, {"id", "1"}, {"logical_name", "roll_1"}},
                            {{"name", "asf1"}, {"id", "3"}, {"logical_name", "asf_1"}}};
    });
    const std::string endpoint = fleet.printer("sim-lab-2").endpoint();
    address = endpoint.substr(0, endpoint.rfind(':'));
    setenv("VELMORA_PICOTT_DEFAULT_PORT", endpoint.substr(endpoint.rfind(':') + 1).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    resources = CSystemConfig::createSystemResourcesPath();
  }
  void TearDown() override {
    for (pid_t pid : childrenRunning(runner)) kill(pid, SIGKILL);
    for (int i = 0; i < 500; ++i) {
      const pid_t ended = waitpid(-1, nullptr, WNOHANG);
      if (ended < 0) break;
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    fleet.stop();
  }
  // The root application of `applications` (the staged tree unless given), which starts the runner
  // beside it.
  int tessik(const json& request, const fs::path& applications = VELMORA_STAGE) const {
    const std::string url = "qelzovc://launch?path=" + (applications / "Tessik.app").string() +
                            "&params=" + velmora::test::base64(request.dump());
    return runProgram({(applications / "Tessik.app" / "Contents" / "Linux" / "Tessik").string(), url});
  }
  std::string log() const {
    std::error_code error;
    return fs::exists(fs::path(resources) / "calibdirect.log", error)
               ? velmora::test::readFile(fs::path(resources) / "calibdirect.log")
               : std::string();
  }
  json request() const {
    return {{"launchapp", "OVC"}, {"targetapp", "qelztk"}, {"displayname", "Studio 1"},
            {"porttype", "ipv4"}, {"ipaddress", address},  {"printerid", kMac},
            {"portoption", ""}};
  }

  velmora::simulator::Fleet fleet;
  const fs::path stage = VELMORA_STAGE;
  fs::path runner = stage / "qelztk.app" / "Contents" / "Linux" / "qelztk";  // the one the test starts
  std::string address;
  std::string resources;
};

TEST_F(RunnerAppTest, StartsWithARequestReadsThePrinterAndSavesTheMediaAtQuit) {
  ASSERT_EQ(tessik(request()), 0) << "the runner took the request";
  ASSERT_TRUE(waitUntil([&] { return log().find("media offered: 3") != std::string::npos; })) << log();
  EXPECT_NE(log().find("----Quelmir will finish launching----"), std::string::npos);

  // A second request is answered "ignored" and changes nothing.
  EXPECT_EQ(tessik(request()), 1);
  ASSERT_TRUE(waitUntil([&] { return log().find("ignored") != std::string::npos; })) << log();

  std::vector<pid_t> running;
  ASSERT_TRUE(waitUntil([&] { return !(running = childrenRunning(runner)).empty(); }));
  ASSERT_EQ(running.size(), 1u);
  ASSERT_EQ(kill(running[0], SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(platform::reapChild(running[0], 30000, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(log().find("----Quelmir will terminate----"), std::string::npos);
  const std::string saved = velmora::test::readFile(fs::path(resources) / "app_setting.xml");
  const std::string empty = CAppSetting::fileText("");
  EXPECT_EQ(saved.rfind(empty.substr(0, empty.find("</last_selected_media>")), 0), 0u) << saved;
  EXPECT_NE(saved.find("<last_selected_media>custom-media-type-velmora-"), std::string::npos) << saved;
}

// A printer that accepts the runner's requests and never answers them: SIGTERM ends the runner at
// once, the read in flight cancelled by the quit rather than waited out to its own time-outs. The
// printer hangs on any request (the printer checks), or only on its media service (the media
// selection's reads, once the checks passed).
TEST_F(RunnerAppTest, SigtermWhileThePrinterNeverAnswersAReadEndsTheRunner) {
  const struct { std::string service, operation; } hangs[] = {{"", ""}, {"media", "GetStatus"}};
  velmora::simulator::SimulatedPrinter& printer = fleet.printer("sim-lab-2");
  for (const auto& hang : hangs) {
    SCOPED_TRACE(hang.service.empty() ? "any request" : hang.service);
    printer.clearFaults();
    printer.injectFault({velmora::simulator::FaultKind::NoAnswer, hang.service, hang.operation, 0});
    printer.clearReceived();
    ASSERT_EQ(tessik(request()), 0) << "the runner took the request";
    ASSERT_TRUE(waitUntil([&] {
      return hang.service.empty() ? !printer.received().empty()
                                  : printer.receivedCount(hang.service, hang.operation) != 0;
    })) << "the runner asks the printer";
    std::vector<pid_t> running;
    ASSERT_TRUE(waitUntil([&] { return !(running = childrenRunning(runner)).empty(); }));
    ASSERT_EQ(running.size(), 1u);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(running[0], SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(platform::reapChild(running[0], 30000, &status)) << "the quit waits on the printer\n"
                                                                 << log();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(15))
        << "not held by the printer";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string said = log();
  size_t ends = 0;
  for (size_t at = said.find("----Quelmir will terminate----"); at != std::string::npos;
       at = said.find("----Quelmir will terminate----", at + 1))
    ++ends;
  EXPECT_EQ(ends, 2u) << said;
}

#ifdef VELMORA_X_SESSION_TESTS
// Under a session manager speaking XSMP (the X platform on a private Xvfb is what connects the
// runner to it): a checkpoint leaves the runner running; a logout's Die ends it as closing its
// window does, the media saved. The plain build only: the X libraries trip the sanitizers.
TEST_F(RunnerAppTest, ACheckpointKeepsTheRunnerAndALogoutEndsItAsItsWindowsClose) {
  using velmora::platform::qt::testing::running;
  velmora::platform::qt::testing::PrivateXServer x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  velmora::platform::qt::testing::SessionManager manager;
  ASSERT_FALSE(manager.networkId().empty()) << "no local ICE listener";
  int taken = -1;
  ASSERT_TRUE(manager.startClient(x, [&] { taken = tessik(request()); }))
      << "the runner did not register with the session manager";
  ASSERT_EQ(taken, 0) << "the runner took the request";
  ASSERT_TRUE(manager.pump([&] { return log().find("media offered: 3") != std::string::npos; },
                           std::chrono::seconds(30)))
      << log();
  std::vector<pid_t> runners = childrenRunning(runner);
  ASSERT_EQ(runners.size(), 1u);

  for (int checkpoint = 0; checkpoint < 2; ++checkpoint) {
    EXPECT_TRUE(manager.checkpoint());
    EXPECT_TRUE(manager.answers().saveSuccess);
    manager.pump([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_TRUE(running(runners[0])) << "a checkpoint ended the runner";
  }
  EXPECT_EQ(log().find("----Quelmir will terminate----"), std::string::npos);

  ASSERT_TRUE(manager.logout()) << "the idle runner refused the logout";
  manager.pump([&] { return !running(runners[0]); }, std::chrono::seconds(20));
  EXPECT_EQ(velmora::platform::qt::testing::waitExit(runners[0], std::chrono::seconds(20)), 0);
  EXPECT_NE(log().find("----Quelmir will terminate----"), std::string::npos) << log();
  EXPECT_NE(
      velmora::test::readFile(fs::path(resources) / "app_setting.xml").find("<last_selected_media>custom"),
      std::string::npos);
}
#endif

// The console names the media to calibrate: the runner opens on it, or says why it cannot.
TEST_F(RunnerAppTest, ARequestedMediaIsChosenOrItsAbsenceSaid) {
  json asked = request();
  asked["m"] = "custom-media-type-velmora-ZZ";  // not one of the printer's media
  ASSERT_EQ(tessik(asked), 0) << "the runner took the request";
  ASSERT_TRUE(waitUntil([&] { return log().find("media offered: 3") != std::string::npos; })) << log();
  EXPECT_NE(log().find("requested media not offered: custom-media-type-velmora-ZZ"), std::string::npos)
      << log();
}

// The console modules compiled into the runner log their errors under the runner's module: 10000
// and category 1000 make the record's code 11000. Here the line of a CommonLibPref.plist that
// cannot be read, with which the runner keeps to its own plug-ins.
TEST_F(RunnerAppTest, TheConsoleModulesErrorsCarryTheRunnersModule) {
  const fs::path installed = velmora::test::currentTestRoot() / "Applications";
  fs::create_directories(installed);
  for (const char* application : {"Tessik.app", "qelztk.app"})
    fs::copy(stage / application, installed / application, fs::copy_options::recursive);
  velmora::test::writeFile(installed / "qelztk.app/Contents/Resources/CommonLibPref.plist",
                           "not a property list");
  runner = installed / "qelztk.app/Contents/Linux/qelztk";
  ASSERT_EQ(tessik(request(), installed), 0) << "the runner took the request";
  ASSERT_TRUE(waitUntil([&] { return log().find("media offered: 3") != std::string::npos; })) << log();
  const std::string record = velmora::test::lineContaining(log(), "fail dictionaryWithContentsOfFile");
  ASSERT_FALSE(record.empty()) << log();
  EXPECT_NE(record.find(",e,"), std::string::npos) << record;
  EXPECT_NE(record.find(",11000,"), std::string::npos) << record;
}

}  // namespace
}  // namespace velmora::runner::test
