// The suite walked through as an operator would: the staged console, started as the README says
// (through the script ./run console starts it with) against the simulated sample fleet, registers
// the fleet through its register window (found by address and over SNMP), fills its status tab,
// shows its calibration tab and starts a calibration through the staged root application, runner
// and monitor. Every application is a process of its own, driven through its X windows with
// xdotool and pictured with `import`; what they did is read from the files they save.
// Every step leaves a picture in <screens>/walkthrough/ and a line in steps.txt beside them; a
// step whose window is not in the build is reported there as left out, a missed step fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/presenters/CalibrationLaunch.h"
#include "platform/qt/widget_testing.h"
#include "platform/request_channel.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "simulator/snmp_agent.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::console::test {
namespace {

namespace fs = std::filesystem;
using platform::qt::testing::processEvents;
using platform::qt::testing::waitFor;
using Clock = std::chrono::steady_clock;

std::string screensDir() { return platform::qt::testing::screensDirectory(); }

// ---- The applications, driven as a person would: X windows found by class and title, pictured,
// given keys and clicks; each call bounded in time. --------------------------------------------

extern "C" char** environ;

// Spawns a program (no shell, looked up on PATH) with the file actions; its pid, or -1.
pid_t spawn(std::vector<std::string>& arguments, const posix_spawn_file_actions_t& actions) {
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Runs a program (no shell) and answers its standard output; none when it fails or outlives the
// limit (it is then killed). A program that starts others (`detached`) writes to /dev/null
// instead: what it starts inherits that output and would die of a broken pipe once this returns.
std::optional<std::string> run(std::vector<std::string> arguments,
                               std::chrono::milliseconds limit = std::chrono::seconds(10),
                               bool detached = false) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (detached)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const pid_t pid = spawn(arguments, actions);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (pid < 0) {
    close(out[0]);
    return std::nullopt;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  const auto readAvailable = [&] {
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  };
  int status = 0;
  const bool ended = velmora::test::waitUntil(
      [&] {
        readAvailable();
        return waitpid(pid, &status, WNOHANG) == pid;
      },
      limit, std::chrono::milliseconds(5));
  readAvailable();
  close(out[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}
std::string capture(std::vector<std::string> arguments,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return run(std::move(arguments), limit).value_or("");
}

// Starts a program (no shell) that runs on, its output going to `output`; its pid, or -1.
pid_t start(std::vector<std::string> arguments, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const pid_t pid = spawn(arguments, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool hasProgram(const char* name, const char* versionOption) {
  return run({name, versionOption}).has_value();
}

// The visible top-level windows of an application (exactly its X class name: xdotool matches a
// pattern, and "qelztk" would also find the monitor), with a title matching `title` when given,
// as xdotool numbers them.
std::vector<std::string> windowsOf(const std::string& applicationClass, const std::string& title = {}) {
  std::vector<std::string> ids;
  std::istringstream lines(
      capture({"xdotool", "search", "--onlyvisible", "--classname", "^" + applicationClass + "$"}));
  for (std::string line; std::getline(lines, line) && ids.size() < 64;) {
    if (line.empty()) continue;
    std::string name = capture({"xdotool", "getwindowname", line});
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (title.empty() || std::regex_search(name, std::regex(title))) ids.push_back(line);
  }
  return ids;
}

// Whether a process of this test's own (a descendant) runs the program named `name`.
bool descendantRuns(const std::string& name) {
  const auto parentOf = [](pid_t pid) -> pid_t {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // pid (comm) state ppid ...: the name may hold blanks and parentheses, its last ')' ends it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
  };
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string pidText = entry.path().filename().string();
    if (pidText.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream commFile(entry.path() / "comm");
    std::string comm;
    if (!std::getline(commFile, comm) || comm != name) continue;
    pid_t pid = std::atoi(pidText.c_str());
    for (int depth = 0; depth < 16 && pid > 1; ++depth)
      if ((pid = parentOf(pid)) == getpid()) return true;
  }
  return false;
}

pid_t windowPid(const std::string& window) {
  const std::string text = capture({"xdotool", "getwindowpid", window});
  return text.empty() ? -1 : pid_t(std::atoi(text.c_str()));
}

// The window's picture in <screens>/walkthrough/<name>.png; false when it could not be taken.
bool pictureOf(const std::string& window, const std::string& name) {
  const fs::path file = fs::path(screensDir()) / (name + ".png");
  fs::create_directories(file.parent_path());
  return run({"import", "-window", window, file.string()}, std::chrono::seconds(20)) && fs::exists(file) &&
         fs::file_size(file) > 0;
}

// The screen where the window stands, with the windows open over it, as the operator sees it, in
// <screens>/walkthrough/<name>.png (a window's own picture leaves what covers it black).
bool screenPictureOf(const std::string& window, const std::string& name) {
  std::map<std::string, int> geometry;
  std::istringstream lines(capture({"xdotool", "getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(lines, line) && geometry.size() < 16;)
    if (const size_t at = line.find('='); at != std::string::npos)
      geometry[line.substr(0, at)] = std::atoi(line.c_str() + at + 1);
  if (geometry["WIDTH"] <= 0 || geometry["HEIGHT"] <= 0) return false;
  const fs::path file = fs::path(screensDir()) / (name + ".png");
  fs::create_directories(file.parent_path());
  const std::string area = std::to_string(geometry["WIDTH"]) + "x" + std::to_string(geometry["HEIGHT"]) +
                           "+" + std::to_string(geometry["X"]) + "+" + std::to_string(geometry["Y"]);
  return run({"import", "-window", "root", "-crop", area, "+repage", file.string()},
             std::chrono::seconds(20)) &&
         fs::exists(file) && fs::file_size(file) > 0;
}

// What the window shows, as `import` reads it off the screen (a PPM image); empty when it could not.
std::string pixelsOf(const std::string& window) {
  return run({"import", "-window", window, "-depth", "8", "ppm:-"}, std::chrono::seconds(20)).value_or("");
}

// How many pixels of two pictures of one window differ (every one when their sizes differ).
size_t changedPixels(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size()) / 3 + 1;
  size_t changed = 0;
  for (size_t i = 0; i + 3 <= a.size(); i += 3)
    if (a.compare(i, 3, b, i, 3) != 0) ++changed;
  return changed;
}
// A blinking text cursor changes fewer pixels than this; any step of a window's work more.
constexpr size_t kCursorPixels = 64;

// Waits until the window has come to rest (work shown ends: a busy indicator moves), and, given
// `before`, shows something else than that: three pictures in a row alike, at least 250 ms apart.
bool waitUntilStill(const std::string& window, std::chrono::seconds limit, const std::string& before = {}) {
  std::string last;
  int alike = 0;
  Clock::time_point taken{};
  return waitFor(
      [&] {
        if (alike >= 2) return true;
        if (Clock::now() - taken < std::chrono::milliseconds(250)) return false;
        taken = Clock::now();
        const std::string now = pixelsOf(window);
        const bool changed = before.empty() || changedPixels(now, before) > kCursorPixels;
        alike = !now.empty() && !last.empty() && changed && changedPixels(now, last) <= kCursorPixels
                    ? alike + 1
                    : 0;
        last = now;
        return alike >= 2;
      },
      limit);
}

// A click at a point of the window (its own coordinates, as its picture shows them).
bool clickAt(const std::string& window, int x, int y) {
  return run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
      .has_value();
}

bool pressKey(const std::string& window, const std::string& key) {
  return run({"xdotool", "windowfocus", "--sync", window}) &&
         run({"xdotool", "key", "--clearmodifiers", key});
}

bool typeText(const std::string& window, const std::string& text) {
  return run({"xdotool", "windowfocus", "--sync", window}) &&
         run({"xdotool", "type", "--clearmodifiers", "--delay", "20", text});
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The addresses of the printers in a saved printer list (the console's or the monitor's).
std::set<std::string> savedAddresses(const fs::path& list) {
  std::set<std::string> addresses;
  const std::string text = readText(list);
  static const std::regex port("<port [^>]{0,200}>([^<]{1,255})</port>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), port);
       it != std::sregex_iterator() && addresses.size() < 1000; ++it)
    addresses.insert((*it)[1].str());
  return addresses;
}

// The status codes of the jobs in the monitor's saved list, in the order saved.
std::vector<int> savedJobStatuses(const fs::path& list) {
  std::vector<int> statuses;
  const std::string text = readText(list);
  static const std::regex status("<status>([0-9]{1,3})</status>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), status);
       it != std::sregex_iterator() && statuses.size() < 1000; ++it)
    statuses.push_back(std::stoi((*it)[1].str()));
  return statuses;
}
constexpr int kJobCompleted = 0;
// A printer that no longer answers leaves its job as it last said: printing, its state not read.
constexpr int kJobPrinting = 2;

// The walk's own record: each step ran, or was left out and why. Written to steps.txt and the log.
class StepRecord {
 public:
  void ran(const std::string& step) { add("ran          " + step); }
  void leftOut(const std::string& step, const std::string& why) { add("left out     " + step + ": " + why); }
  std::string name = "steps";
  ~StepRecord() {
    if (lines_.empty()) return;  // a skipped walk keeps the last record
    const fs::path file = fs::path(screensDir()) / "walkthrough" / (name + ".txt");
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    for (const std::string& line : lines_) out << line << "\n";
  }

 private:
  void add(const std::string& line) {
    std::cout << "[walk] " << line << std::endl;
    lines_.push_back(line);
  }
  std::vector<std::string> lines_;
};

// Points of the console's windows, as their pictures show them (the main window at 1180x700).
struct Point {
  int x, y;
};
constexpr Point kRegisterFirstRowTick{22, 119};  // register window: the found list's first tick box
constexpr int kRegisterRowHeight = 30;
constexpr Point kRegisterPortHeader{346, 96};  // sorts the found printers by their addresses
constexpr Point kRegisterSearch{530, 41};
constexpr Point kRegisterOK{444, 357};
constexpr Point kManagementRegister{51, 327};
constexpr Point kCalibrationTab{156, 95};
constexpr Point kCalibrationFirstPrinter{150, 176};  // the link group's first printer, expanded
constexpr int kTreeRowHeight = 20;
constexpr Point kCalibrateButton{1122, 653};

// The console's windows by their titles (the main window and its alerts carry its display name).
constexpr const char* kConsoleClass = "qelzovc";
constexpr const char* kMainTitle = "^Orvane$";
constexpr const char* kRegisterTitle = "^Register Printers";
constexpr const char* kManagementTitle = "^Printer Management";

class Walkthrough : public ::testing::Test {
 protected:
  // The README's set-up of the console against the simulated sample fleet, on ports of the
  // test's own: the staged console is started by the script ./run console starts it with, in
  // folders of this test's own into which nothing is written; the printers are registered through
  // the register window, and "Calibrate..." finds the staged root calibration application.
  void SetUp() override {
    profiles_ = simulator::sampleFleetOnOnePort(printerPort_);
    ASSERT_NE(printerPort_, 0);
    fleet_.start(profiles_);
    agents_.start(fleet_);
    stage_ = VELMORA_WALK_STAGE_DIR;
    // The calibration applications outlive the root application that starts them: they become
    // this test's children, so that every one is ended and reaped here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  void TearDown() override {
    for (pid_t pid : started_) kill(pid, SIGKILL);
    for (pid_t pid : started_) platform::reapChild(pid, 5000);
    // Whatever else the root application left (this test is their reaper).
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (HasFailure()) std::cout << "the console's output:\n" << readText(consoleOutput()) << std::endl;
  }

  bool staged(const char* bundle) const { return fs::exists(stage_ / bundle); }
  // The applications from a stage of this test's own (hard links of the staged tree) whose runner
  // and monitor give a silent printer up at its first failed query, not after three more
  // 30-second pauses.
  void useStageWithoutRetries() {
    const fs::path own = velmora::test::currentTestRoot() / "stage";
    fs::create_directories(own);
    for (const char* part : {"qelzovc.app", "Tessik.app", "qelztk.app", "qelztkcm.app", "share"})
      ASSERT_TRUE(run({"cp", "-al", (stage_ / part).string(), (own / part).string()})) << part;
    for (const char* bundle : {"qelztk.app", "qelztkcm.app"}) {
      const fs::path settings = own / bundle / "Contents" / "Resources" / "system_setting.xml";
      std::string text = readText(settings);
      const std::string from = "com_err_retry_cnt=\"3\" com_err_retry_interval=\"30\"";
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << settings;
      text.replace(at, from.size(), "com_err_retry_cnt=\"0\" com_err_retry_interval=\"0\"");
      fs::remove(settings);  // a link to the staged file: replaced, not written through
      velmora::test::writeFile(settings, text);
    }
    stage_ = own;
  }
  static fs::path monitorList() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "Tessik" / "monitor_printer_list.xml";
  }
  // How many status queries of the monitor got no answer, by its log.
  static size_t unansweredStatusQueries() {
    const std::string text =
        readText(fs::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "Tessik" / "drennik.log");
    size_t count = 0;
    for (size_t at = text.find("GetCalibrationExecStatus did fail");
         at != std::string::npos && count < 100000;
         at = text.find("GetCalibrationExecStatus did fail", at + 1))
      ++count;
    return count;
  }
  static fs::path consoleManagedList() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "Orvane" / "mng_printer_list.xml";
  }
  static fs::path consoleOutput() { return velmora::test::currentTestRoot() / "console.out"; }

  // The staged console, started as ./run console starts it.
  pid_t startConsole() {
    const pid_t pid = start({VELMORA_CONSOLE_ENVIRONMENT, stage_.string(), std::to_string(printerPort_),
                             std::to_string(agents_.port()),
                             (stage_ / "qelzovc.app" / "Contents" / "Linux" / "qelzovc").string()},
                            consoleOutput());
    if (pid > 0) started_.insert(pid);
    return pid;
  }
  // Waits for an application's first visible window (with a title matching `title`, when given)
  // that is not one of `known`; its number, or empty.
  std::string waitForWindow(const std::string& applicationClass, std::chrono::seconds limit,
                            const std::string& title = {}, const std::set<std::string>& known = {}) {
    std::string window;
    waitFor(
        [&] {
          for (const std::string& id : windowsOf(applicationClass, title))
            if (!known.count(id)) window = id;
          return !window.empty();
        },
        limit);
    if (!window.empty()) {
      const pid_t pid = windowPid(window);
      if (pid > 0) started_.insert(pid);
    }
    return window;
  }
  bool waitUntilGone(const std::string& window, std::chrono::seconds limit) {
    return waitFor(
        [&] {
          const std::vector<std::string> ids = windowsOf(kConsoleClass);
          return std::find(ids.begin(), ids.end(), window) == ids.end();
        },
        limit);
  }
  // Return on an alert, until it is gone: on a slow (sanitized) build a window just mapped may
  // not take the focus yet, and the alert is looked for again.
  bool answerAlert(std::string alert) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (pressKey(alert, "Return") && waitUntilGone(alert, std::chrono::seconds(10))) return true;
      processEvents(200);  // X tells nothing of when the window will take the focus
      const std::vector<std::string> now = consoleAlerts();
      if (now.empty()) return true;
      alert = now.front();
    }
    return false;
  }
  // The console's alerts: its windows with its name but its main window.
  std::vector<std::string> consoleAlerts() const {
    std::vector<std::string> alerts = windowsOf(kConsoleClass, kMainTitle);
    alerts.erase(std::remove(alerts.begin(), alerts.end(), main_), alerts.end());
    return alerts;
  }
  // Ends an application the way the desktop does at log-out (its quit path) and waits for it.
  bool quitApplication(const std::string& window) {
    const pid_t pid = windowPid(window);
    if (pid <= 0) return false;
    kill(pid, SIGTERM);
    int status = 0;
    const bool ended = platform::reapChild(pid, 30000, &status);
    if (ended) started_.erase(pid);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Registers the sample fleet as a newcomer does: the register window the console opens for an
  // empty list finds the first printer by its address, the management window's Register... finds
  // the others over SNMP; each ticked and registered, then the management window's OK.
  // The path of a step's picture.
  using Shot = std::function<std::string(const std::string&)>;
  void registerTheFleet(const Shot& shot);
  void walk(bool printerStopsAnswering);
  // The walk's steps after the registration; a fatal failure in one ends the walk.
  void checkTheStatusTab(const Shot& shot);
  void checkTheCalibrationTab(const Shot& shot);
  void startACalibration(const Shot& shot, std::string& runner);
  void handTheJobToTheMonitor(const Shot& shot, std::string& runner, std::string& monitor);
  void silenceTheJobsPrinter();
  void followTheJob(const Shot& shot, const std::string& monitor, bool printerStopsAnswering);
  void restartTheMonitor(const Shot& shot, int expectedEnd);

  std::vector<simulator::PrinterProfile> profiles_;
  size_t unansweredBefore_ = 0;  // the monitor's unanswered status queries when its printer fell silent
  uint16_t printerPort_ = 0;
  simulator::Fleet fleet_;
  simulator::FleetSnmpAgents agents_;
  fs::path stage_;
  std::string main_;
  std::set<pid_t> started_;
  StepRecord steps_;
};

void Walkthrough::registerTheFleet(const Shot& shot) {
  // The printer of the lowest address is found by it: sorted by address, it is the SNMP search's
  // first row.
  const simulator::PrinterProfile& byAddress =
      *std::min_element(profiles_.begin(), profiles_.end(),
                        [](const simulator::PrinterProfile& a, const simulator::PrinterProfile& b) {
                          return a.address < b.address;
                        });
  const std::string first = waitForWindow(kConsoleClass, std::chrono::seconds(60), kRegisterTitle);
  ASSERT_FALSE(first.empty()) << "no register window opened for a console without printers";
  const std::string management = waitForWindow(kConsoleClass, std::chrono::seconds(10), kManagementTitle);
  ASSERT_FALSE(management.empty()) << "no management window behind the register window";
  EXPECT_TRUE(waitUntilStill(main_, std::chrono::seconds(30)));
  EXPECT_TRUE(screenPictureOf(main_, shot("01_console")));

  // The search type "IPv4 address" (the second), the address, Enter.
  EXPECT_TRUE(waitUntilStill(first, std::chrono::seconds(30)));
  ASSERT_TRUE(pressKey(first, "Home") && pressKey(first, "Down") && pressKey(first, "Tab"));
  ASSERT_TRUE(typeText(first, byAddress.address));
  const std::string typed = pixelsOf(first);
  ASSERT_TRUE(pressKey(first, "Return"));
  ASSERT_TRUE(waitUntilStill(first, std::chrono::seconds(60), typed)) << "the address search did not end";
  ASSERT_TRUE(clickAt(first, kRegisterFirstRowTick.x, kRegisterFirstRowTick.y));
  EXPECT_TRUE(waitUntilStill(first, std::chrono::seconds(10)));
  EXPECT_TRUE(pictureOf(first, shot("02_register_found_by_address")));
  ASSERT_TRUE(clickAt(first, kRegisterOK.x, kRegisterOK.y));
  ASSERT_TRUE(waitUntilGone(first, std::chrono::seconds(30))) << "the register window stayed open";
  ASSERT_TRUE(waitUntilStill(management, std::chrono::seconds(60)));

  // Register... again: a local-network search (the first type), sorted by address; the already
  // registered printer comes first and stays unticked.
  ASSERT_TRUE(clickAt(management, kManagementRegister.x, kManagementRegister.y));
  const std::string second =
      waitForWindow(kConsoleClass, std::chrono::seconds(30), kRegisterTitle, std::set<std::string>{first});
  ASSERT_FALSE(second.empty()) << "Register... opened no register window";
  EXPECT_TRUE(waitUntilStill(second, std::chrono::seconds(30)));
  ASSERT_TRUE(pressKey(second, "Home"));
  EXPECT_TRUE(waitUntilStill(second, std::chrono::seconds(10)));
  const std::string chosen = pixelsOf(second);
  ASSERT_TRUE(clickAt(second, kRegisterSearch.x, kRegisterSearch.y));
  ASSERT_TRUE(waitUntilStill(second, std::chrono::seconds(60), chosen)) << "the SNMP search did not end";
  ASSERT_TRUE(clickAt(second, kRegisterPortHeader.x, kRegisterPortHeader.y));
  EXPECT_TRUE(waitUntilStill(second, std::chrono::seconds(10)));
  for (size_t row = 1; row < profiles_.size(); ++row)
    ASSERT_TRUE(
        clickAt(second, kRegisterFirstRowTick.x, kRegisterFirstRowTick.y + int(row) * kRegisterRowHeight));
  EXPECT_TRUE(waitUntilStill(second, std::chrono::seconds(10)));
  EXPECT_TRUE(pictureOf(second, shot("03_register_found_over_snmp")));
  ASSERT_TRUE(clickAt(second, kRegisterOK.x, kRegisterOK.y));
  ASSERT_TRUE(waitUntilGone(second, std::chrono::seconds(30))) << "the register window stayed open";
  ASSERT_TRUE(waitUntilStill(management, std::chrono::seconds(60)));
  EXPECT_TRUE(pictureOf(management, shot("04_management_registered")));
  // OK, the default button, saves the list.
  ASSERT_TRUE(pressKey(management, "Return"));
  ASSERT_TRUE(waitUntilGone(management, std::chrono::seconds(30))) << "the management window stayed open";
  std::set<std::string> wanted;
  for (const simulator::PrinterProfile& p : profiles_) wanted.insert(p.address);
  EXPECT_TRUE(
      waitFor([&] { return savedAddresses(consoleManagedList()) == wanted; }, std::chrono::seconds(30)))
      << "the saved managed list: " << readText(consoleManagedList());
}

// The whole walk; with `printerStopsAnswering`, the calibrated printer stops answering once the
// monitor follows its job, and the job must end as interrupted (prefix: the pictures' names).
void Walkthrough::walk(bool printerStopsAnswering) {
  const Shot shot = [&](const std::string& name) {
    return "walkthrough/" + std::string(printerStopsAnswering ? "fault_" : "") + name;
  };
  steps_.name = printerStopsAnswering ? "fault_steps" : "steps";
  ASSERT_TRUE(staged("qelzovc.app")) << "the console is not staged";
  ASSERT_TRUE(std::getenv("DISPLAY") && hasProgram("xdotool", "--version") &&
              hasProgram("import", "-version"))
      << "the walk-through needs an X display, xdotool and imagemagick";

  // The console starts with no printer registered and opens its printer management, which opens
  // the register window.
  ASSERT_GT(startConsole(), 0);
  main_ = waitForWindow(kConsoleClass, std::chrono::seconds(60), kMainTitle);
  ASSERT_FALSE(main_.empty()) << "the console showed no main window";
  ASSERT_TRUE(run({"xdotool", "windowsize", main_, "1180", "700"}));
  registerTheFleet(shot);
  if (HasFatalFailure()) return;
  steps_.ran(
      "console launched without printers; its management registered one printer found by "
      "its address and the others found over SNMP");
  checkTheStatusTab(shot);
  checkTheCalibrationTab(shot);
  if (HasFatalFailure()) return;
  std::string runner, monitor;
  startACalibration(shot, runner);
  if (HasFatalFailure()) return;
  if (!runner.empty()) handTheJobToTheMonitor(shot, runner, monitor);
  if (HasFatalFailure()) return;
  const int expectedEnd = printerStopsAnswering ? kJobPrinting : kJobCompleted;
  if (!monitor.empty()) {
    if (printerStopsAnswering) silenceTheJobsPrinter();
    if (HasFatalFailure()) return;
    followTheJob(shot, monitor, printerStopsAnswering);
  }
  // Quit all three; the console had no alert to show on the way.
  EXPECT_EQ(consoleAlerts(), std::vector<std::string>{}) << "the console shows an alert";
  for (const std::string& id : windowsOf("qelztk"))
    EXPECT_TRUE(quitApplication(id)) << "the runner did not quit";
  if (!monitor.empty()) {
    EXPECT_TRUE(quitApplication(monitor)) << "the monitor did not quit";
  }
  EXPECT_TRUE(quitApplication(main_)) << "the console did not quit";
  steps_.ran("console quit" + std::string(runner.empty() ? "" : ", runner and monitor quit"));

  if (!monitor.empty()) restartTheMonitor(shot, expectedEnd);
}

void Walkthrough::checkTheStatusTab(const Shot& shot) {
  // The status tab fills: every printer asked for its status, its row drawn.
  EXPECT_TRUE(waitFor(
      [&] {
        for (const simulator::PrinterProfile& p : profiles_)
          if (fleet_.printer(p.name).receivedCount("print", "GetStatus") == 0) return false;
        return true;
      },
      std::chrono::seconds(60)))
      << "not every printer was asked for its status";
  EXPECT_TRUE(waitUntilStill(main_, std::chrono::seconds(60)));
  EXPECT_TRUE(pictureOf(main_, shot("05_status_tab")));
  steps_.ran("status tab fills with the registered printers");
}

void Walkthrough::checkTheCalibrationTab(const Shot& shot) {
  // The calibration tab reads the link groups and media of the printers serving media.
  const auto mediaAsked = [&] {
    for (const simulator::PrinterProfile& p : profiles_) {
      if (!p.supports("media")) continue;
      const std::vector<simulator::ReceivedCommand> received = fleet_.printer(p.name).received();
      if (std::none_of(received.begin(), received.end(),
                       [](const simulator::ReceivedCommand& c) { return c.command.service == "media"; }))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(clickAt(main_, kCalibrationTab.x, kCalibrationTab.y));
  const bool listed = waitFor(mediaAsked, std::chrono::seconds(60));
  EXPECT_TRUE(listed) << "the calibration tab asked the printers serving media for nothing";
  EXPECT_TRUE(waitUntilStill(main_, std::chrono::seconds(60)));
  EXPECT_TRUE(pictureOf(main_, shot("06_calibration_tab")));
  steps_.ran(listed ? "calibration tab with the printers' calibration links"
                    : "calibration tab (the printers' calibration links not asked for within 60 s)");
}

// A calibration started on a printer of the link group: its row, then Calibrate...; a printer
// whose medium cannot be calibrated says so in an alert, answered, and the next one is tried.
void Walkthrough::startACalibration(const Shot& shot, std::string& runner) {
  if (!staged("Tessik.app") || !staged("qelztk.app")) {
    steps_.leftOut("calibration started from the console",
                   "the root application or the runner is not staged");
  } else {
    size_t refused = 0;
    for (int row = 0; row < 2 && runner.empty(); ++row) {
      ASSERT_TRUE(
          clickAt(main_, kCalibrationFirstPrinter.x, kCalibrationFirstPrinter.y + row * kTreeRowHeight));
      EXPECT_TRUE(waitUntilStill(main_, std::chrono::seconds(60)));
      EXPECT_TRUE(pictureOf(main_, shot("07_calibration_link_selected")));
      ASSERT_TRUE(clickAt(main_, kCalibrateButton.x, kCalibrateButton.y));
      // Answered until the launch has settled: the runner shows, or for three seconds neither the
      // root application nor a runner it started runs and no window of the console's is up. The
      // check's progress window carries the console's name as its alerts do, and ends by itself;
      // on a slow machine the runner shows well after it, and a second "Calibrate..." meanwhile
      // would send the running runner a second request.
      Clock::time_point quiet{};
      waitFor(
          [&] {
            if (!windowsOf("qelztk").empty()) return true;
            const std::vector<std::string> alerts = consoleAlerts();
            for (const std::string& alert : alerts) {
              ++refused;
              EXPECT_TRUE(answerAlert(alert));
            }
            if (!alerts.empty() || descendantRuns("Tessik") || descendantRuns("qelztk")) {
              quiet = {};
              return false;
            }
            if (quiet == Clock::time_point{}) quiet = Clock::now();
            return Clock::now() - quiet > std::chrono::seconds(3);
          },
          std::chrono::seconds(120));
      runner = waitForWindow("qelztk", std::chrono::seconds(1));
    }
    ASSERT_FALSE(runner.empty()) << "no runner window after Calibrate... (" << refused << " alerts)";
    steps_.ran("calibration started from the console; the root application started the runner");
  }
}

// The runner checks the printer (its progress sheet) and then offers the media; its OK hands the
// job to the monitor.
void Walkthrough::handTheJobToTheMonitor(const Shot& shot, std::string& runner, std::string& monitor) {
  // The check's sheet is a second window of the runner; done once only the main one is up for 1 s.
  Clock::time_point alone{};
  ASSERT_TRUE(waitFor(
      [&] {
        if (windowsOf("qelztk").size() != 1) {
          alone = {};
          return false;
        }
        if (alone == Clock::time_point{}) alone = Clock::now();
        return Clock::now() - alone > std::chrono::seconds(1);
      },
      std::chrono::seconds(60)))
      << "the runner's printer check did not end";
  runner = windowsOf("qelztk").front();
  EXPECT_TRUE(pictureOf(runner, shot("08_runner_media")));
  steps_.ran("runner checked the printer and shows its media");
  // OK (the default button) hands the job to the monitor.
  ASSERT_TRUE(pressKey(runner, "Return"));
  if (!staged("qelztkcm.app")) {
    steps_.leftOut("monitor follows the job", "the monitor is not staged");
  } else {
    monitor = waitForWindow("qelztkcm", std::chrono::seconds(60));
    ASSERT_FALSE(monitor.empty()) << "no monitor window after the runner's OK";
    steps_.ran("runner's OK handed the job to the monitor");
  }
}

// The printer of the job (the saved list gives its address) stops answering mid-calibration:
// once the printer has accepted the print and given it a job id (silent during the start, the
// start itself fails).
void Walkthrough::silenceTheJobsPrinter() {
  std::string address;
  ASSERT_TRUE(waitFor(
      [&] {
        static const std::regex port("<port [^>]{0,200}>([0-9.]{7,15})</port>");
        static const std::regex started("<job_id>[^<]{1,64}</job_id>");
        const std::string text = readText(monitorList());
        std::smatch match;
        if (std::regex_search(text, match, port) && std::regex_search(text, started))
          address = match[1].str();
        return !address.empty();
      },
      std::chrono::seconds(60)))
      << "the monitor saved no started job: " << readText(monitorList());
  const auto silent = std::find_if(profiles_.begin(), profiles_.end(),
                                   [&](const simulator::PrinterProfile& p) { return p.address == address; });
  ASSERT_NE(silent, profiles_.end()) << "no simulated printer at " << address;
  unansweredBefore_ = unansweredStatusQueries();
  fleet_.printer(silent->name).injectFault({simulator::FaultKind::NoAnswer});
}

void Walkthrough::followTheJob(const Shot& shot, const std::string& monitor, bool printerStopsAnswering) {
  const int expectedEnd = printerStopsAnswering ? kJobPrinting : kJobCompleted;
  // The simulated test print runs to its end (or its printer falls silent and a reload gets no
  // answer); the operator asks for the jobs' states with the monitor's reload button (its
  // bottom-left corner) every few seconds, and the monitor keeps the job in its saved list.
  Clock::time_point reloaded = Clock::now();
  EXPECT_TRUE(waitFor(
      [&] {
        const std::vector<int> statuses = savedJobStatuses(monitorList());
        const bool read = !printerStopsAnswering || unansweredStatusQueries() > unansweredBefore_;
        if (read && statuses.size() == 1 && statuses.front() == expectedEnd) return true;
        if (Clock::now() - reloaded > std::chrono::seconds(4)) {
          clickAt(monitor, 40, 398);
          reloaded = Clock::now();
        }
        return false;
      },
      std::chrono::seconds(120)))
      << readText(monitorList());
  EXPECT_TRUE(waitUntilStill(monitor, std::chrono::seconds(30)));
  EXPECT_TRUE(
      pictureOf(monitor, shot(printerStopsAnswering ? "09_monitor_not_read" : "09_monitor_completed")));
  steps_.ran(printerStopsAnswering ? "monitor kept the silent printer's job printing, its state not read"
                                   : "monitor followed the test print to Completed");
}

// The monitor started again (as the console's monitor button does) finds the job restored.
void Walkthrough::restartTheMonitor(const Shot& shot, int expectedEnd) {
  const std::string url =
      velmora::console::launchUrl((stage_ / "Tessik.app").string(), velmora::console::monitorRequest());
  ASSERT_TRUE(run({(stage_ / "Tessik.app" / "Contents" / "Linux" / "Tessik").string(), url},
                  std::chrono::seconds(30), /*detached=*/true))
      << "the root application did not start the monitor";
  const std::string again = waitForWindow("qelztkcm", std::chrono::seconds(60));
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(waitUntilStill(again, std::chrono::seconds(60)));
  EXPECT_EQ(savedJobStatuses(monitorList()), std::vector<int>{expectedEnd});
  EXPECT_TRUE(pictureOf(again, shot("10_monitor_restarted")));
  EXPECT_TRUE(quitApplication(again));
  steps_.ran("monitor restarted with the job restored");
}

TEST_F(Walkthrough, FromTheConsoleThroughRunnerAndMonitorToTheRestartedMonitor) { walk(false); }

TEST_F(Walkthrough, APrinterThatStopsAnsweringMidCalibrationLeavesItsJobNotRead) {
  // The job reaches the monitor only through the runner.
  if (!staged("qelztk.app") || !staged("qelztkcm.app"))
    GTEST_SKIP() << "the runner or the monitor is not staged";
  // A silent printer is given up after a short answer time-out, not the transport's default.
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "3000", 1);
  useStageWithoutRetries();
  walk(true);
}

}  // namespace
}  // namespace velmora::console::test
