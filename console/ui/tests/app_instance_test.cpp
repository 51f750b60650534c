// One console per user: the lock and the come-forward request, and the staged console started
// twice.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"
#include "console/app/OVSingleInstance.h"
#include "platform/qt/session_testing.h"
#include "platform/raw_peer.h"
#include "waits.h"

namespace velmora::console::test {
namespace {

namespace fs = std::filesystem;
using velmora::console::app::OVSingleInstance;
using Clock = std::chrono::steady_clock;
using platform::qt::testing::waitExit;

// Serves the first's channel as the console's event loop does, on its descriptor's activity.
void serveOnce(OVSingleInstance& first, bool& served) {
  pollfd ready{first.listenDescriptor(), POLLIN, 0};
  if (poll(&ready, 1, 20) > 0 && first.acceptRequest()) served = true;
}

TEST(SingleInstance, SecondStartAsksTheFirstToComeForward) {
  OVSingleInstance first("test.console");
  ASSERT_EQ(first.acquire(), OVSingleInstance::Role::First);
  ASSERT_GE(first.listenDescriptor(), 0);
  const fs::path socket(first.socketPath());
  EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(socket.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all)
      << "the folder is the user's alone";
  std::atomic<OVSingleInstance::Role> secondRole{OVSingleInstance::Role::First};
  std::thread second([&] {
    OVSingleInstance other("test.console");
    secondRole = other.acquire(std::chrono::seconds(5));
  });
  bool served = false;
  EXPECT_TRUE(velmora::test::waitUntil([&] { return served; }, std::chrono::seconds(10),
                                       [&] { serveOnce(first, served); }));
  second.join();
  EXPECT_EQ(secondRole.load(), OVSingleInstance::Role::Second);
}

// A connection that never speaks costs the console no wait: the request is taken as it arrives,
// a real second start is served meanwhile, and the silent one is let go after a second.
TEST(SingleInstance, ASilentConnectionNeverHoldsTheConsole) {
  OVSingleInstance first("test.console");
  ASSERT_EQ(first.acquire(), OVSingleInstance::Role::First);
  const int silent = platform::testing::connectRaw(first.socketPath());
  ASSERT_GE(silent, 0);

  Clock::duration longestCall{};
  bool served = false;
  const auto serve = [&] {
    const auto call = Clock::now();
    serveOnce(first, served);
    longestCall = std::max(longestCall, Clock::now() - call);
  };
  serve();
  std::atomic<bool> answered{false};
  std::thread second(
      [&] { answered = OVSingleInstance::askToComeForward("test.console", std::chrono::seconds(5)); });
  EXPECT_TRUE(velmora::test::waitUntil([&] { return served; }, std::chrono::seconds(10), serve));
  second.join();
  EXPECT_TRUE(answered.load());

  // Let go once its second has passed: the peer reads its refusal, then the end of the stream.
  EXPECT_TRUE(velmora::test::waitUntil(
      [&] {
        char bytes[64];
        return recv(silent, bytes, sizeof bytes, MSG_DONTWAIT) == 0;
      },
      std::chrono::seconds(10), serve));
  EXPECT_LT(longestCall, std::chrono::milliseconds(200)) << "the silent peer was waited for";
  close(silent);
}

TEST(SingleInstance, ChannelIsFreeAgainOnceTheFirstHasGone) {
  const std::string socket = [] {
    OVSingleInstance first("test.console");
    EXPECT_EQ(first.acquire(), OVSingleInstance::Role::First);
    return first.socketPath();
  }();
  EXPECT_FALSE(fs::exists(socket));
  OVSingleInstance next("test.console");
  EXPECT_EQ(next.acquire(), OVSingleInstance::Role::First);
}

TEST(SingleInstance, HeldChannelWithoutAnAnswerIsUnavailable) {
  OVSingleInstance first("test.console");
  ASSERT_EQ(first.acquire(), OVSingleInstance::Role::First);
  OVSingleInstance second("test.console");
  const auto start = Clock::now();
  EXPECT_EQ(second.acquire(std::chrono::milliseconds(300)), OVSingleInstance::Role::Unavailable);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(OVSingleInstance::askToComeForward("test.console.none", std::chrono::milliseconds(100)));
}

// ---- The staged console -------------------------------------------------------------------

std::string readFile(const std::string& path);

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StagedConsole, BundleHoldsItsPlugInsFrameworksAndResources) {
  const fs::path contents = fs::path(VELMORA_CONSOLE_EXECUTABLE).parent_path().parent_path();
  EXPECT_EQ(namesIn(contents / "PlugIns"),
            (std::vector<std::string>{"qelbclDevice.plugin", "qelbclLogger.plugin",
                                      "qelbclMaintenance.plugin", "qelbclMedia.plugin",
                                      "qelbclPDiscovery.plugin", "qelbclPrint.plugin", "qelbcladmutil.plugin",
                                      "qelbclpicott.plugin", "qelbclxmlpxd.plugin", "qelidsd.plugin"}));
  EXPECT_EQ(namesIn(contents / "Frameworks"), (std::vector<std::string>{"libStatlyn4.so", "libZOV.so"}));
  EXPECT_EQ(namesIn(contents / "Resources"),
            (std::vector<std::string>{"app_setting.xml", "basic_setting.plist", "en.lproj", "ja.lproj",
                                      "system_setting.xml"}));
  for (const char* table : {"en.lproj/Localizable.strings", "ja.lproj/Localizable.strings"})
    EXPECT_TRUE(fs::is_regular_file(contents / "Resources" / table)) << table;
  const std::string info = readFile((contents / "Info.plist").string());
  EXPECT_NE(info.find("<string>com.velmora.qelzovc</string>"), std::string::npos);
  EXPECT_NE(info.find("<key>CFBundleExecutable</key>\n  <string>qelzovc</string>"), std::string::npos);
}

pid_t start() {
  return platform::qt::testing::spawn({VELMORA_CONSOLE_EXECUTABLE}, {"QT_QPA_PLATFORM=offscreen"});
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file another process writes: looked at every 20 ms.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  return velmora::test::waitUntil(done, limit, std::chrono::milliseconds(20));
}

TEST(SingleInstance, SecondConsoleBringsTheFirstForwardAndLeavesItsListAlone) {
  const std::string support = std::string(std::getenv("XDG_DATA_HOME")) + "/Velmora/Orvane";
  const std::string listPath = support + "/mng_printer_list.xml";
  {
    fs::create_directories(support);
    CMngPrinterListModel model(nullptr);
    CPrinterList list;
    for (int i = 1; i <= 3; ++i) {
      CBasePrinterInfo printer;
      printer.SetDisplayName("Printer " + std::to_string(i));
      printer.SetModelName("SC-R" + std::to_string(i));  // a record without one is not loaded
      printer.SetPortType("ipv4");
      printer.SetPortName("127.0.0." + std::to_string(i + 1));
      printer.SetMacAddress("00:00:5e:00:53:0" + std::to_string(i));
      list.Add(printer);
    }
    model.ChangeCurrentPrinterList(list);
    model.SetLoadedPrinterListVersion("1.0.0");
    ASSERT_TRUE(model.SaveCurrentPrinterList(listPath.c_str(), true));
  }
  const std::string listBefore = readFile(listPath);
  ASSERT_FALSE(listBefore.empty());

  const std::string socket = OVSingleInstance("com.velmora.qelzovc").socketPath();
  const pid_t first = start();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socket); }, std::chrono::seconds(30)));
  const pid_t second = start();
  EXPECT_EQ(waitExit(second, std::chrono::seconds(30)), 0);
  const std::string log = support + "/Log/qelzovc.log";
  EXPECT_TRUE(
      waitFor([&] { return readFile(log).find("brought forward by a second start.") != std::string::npos; },
              std::chrono::seconds(10)));
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first console ended";

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(waitExit(first, std::chrono::seconds(30)), 0);
  EXPECT_EQ(readFile(listPath), listBefore);
  EXPECT_TRUE(fs::is_regular_file(support + "/app_setting.xml"));
  EXPECT_FALSE(fs::exists(socket));
}

// A folder with content stands at the channel's lock beside a running console: the second console
// cannot tell that the first runs, and ends with status 1 saying why, where it ran beside it.
TEST(SingleInstance, ASecondConsoleWithAFolderAtTheChannelsLockEndsWithStatusOne) {
  const std::string support = std::string(std::getenv("XDG_DATA_HOME")) + "/Velmora/Orvane";
  const std::string socket = OVSingleInstance("com.velmora.qelzovc").socketPath();
  const std::string lock = fs::path(socket).replace_extension(".lock").string();
  const pid_t first = start();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(waitFor([&] { return fs::exists(socket); }, std::chrono::seconds(30)));
  ASSERT_TRUE(fs::remove(lock));
  fs::create_directories(lock);
  std::ofstream(lock + "/inside") << "held";
  const pid_t second = start();
  const int status = waitExit(second, std::chrono::seconds(30));
  if (status < 0) kill(second, SIGKILL);
  EXPECT_EQ(status, 1) << "the second console ran beside the first";
  const std::string log = support + "/Log/qelzovc.log";
  EXPECT_TRUE(waitFor(
      [&] {
        return readFile(log).find("the request channel cannot be served (lock file " + lock +
                                  ": Directory not empty); the console ends.") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << readFile(log);
  int running = 0;
  EXPECT_EQ(waitpid(first, &running, WNOHANG), 0) << "the first console ended";
  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(waitExit(first, std::chrono::seconds(30)), 0);
  fs::remove_all(lock);
}

// The soft limit of open files in /proc/<pid>/limits; 0 when it cannot be read.
unsigned long long softOpenFilesOf(pid_t pid) {
  std::istringstream limits(readFile("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(limits, line);)
    if (line.rfind("Max open files", 0) == 0) return std::strtoull(line.c_str() + 14, nullptr, 10);
  return 0;
}

// Started at the usual soft limit of open files, the console lifts it for a full worker pool, so
// that a fleet of a thousand is refreshed at once rather than a half at a time.
TEST(StagedConsole, LiftsTheUsualSoftLimitOfOpenFilesForAFullWorkerPool) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < 5216)
    GTEST_SKIP() << "the hard limit of open files is " << files.rlim_max;
  const rlimit usual{1024, files.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
  const pid_t console = start();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  ASSERT_GT(console, 0);
  EXPECT_TRUE(waitFor([&] { return softOpenFilesOf(console) == 5216; }, std::chrono::seconds(30)))
      << "soft limit " << softOpenFilesOf(console);
  // Ended at once: it may not have reached its signal handlers yet, and how it ends is no matter here.
  ASSERT_EQ(kill(console, SIGKILL), 0);
  EXPECT_EQ(waitExit(console, std::chrono::seconds(30)), 128 + SIGKILL);
}

// A list that cannot be read stops the launch at its alert; a SIGTERM then still ends the console.
TEST(SingleInstance, SigtermDuringTheLaunchsAlertEndsTheConsole) {
  const std::string support = std::string(std::getenv("XDG_DATA_HOME")) + "/Velmora/Orvane";
  fs::create_directories(support);
  { std::ofstream(support + "/mng_printer_list.xml") << "<mngprinter version=\"1.0.0\"><printer_list>"; }
  const pid_t console = start();
  ASSERT_GT(console, 0);
  const std::string log = support + "/Log/qelzovc.log";
  ASSERT_TRUE(waitFor([&] { return readFile(log).find("fail printer load.") != std::string::npos; },
                      std::chrono::seconds(30)));
  ASSERT_EQ(kill(console, SIGTERM), 0);
  const int status = waitExit(console, std::chrono::seconds(30));
  if (status < 0) kill(console, SIGKILL);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_regular_file(support + "/app_setting.xml"));
}

}  // namespace
}  // namespace velmora::console::test
