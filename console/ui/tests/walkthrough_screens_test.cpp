// The suite walked through as an operator would: the console set up as the README says against
// the simulated sample fleet (started without printers, it registers the fleet through its register
// window, found by address and over SNMP; the status tab fills; the calibration tab), then the
// staged root application, runner and monitor as child processes.
// Every step leaves a picture in <screens>/walkthrough/ and a line in steps.txt beside them; a
// step whose window is not in the build is reported there as left out, a missed step fails.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CommonUtil/WorkerPass.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console_fill.h"
#include "platform/qt/widget_testing.h"
#include "presenters/CalibrationLaunch.h"
#include "presenters/OVShellMainPresenter.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "simulator/snmp_agent.h"
#include "test_env.h"
#include "views/OVAppMenuBar.h"
#include "views/OVLinkTreeModel.h"
#include "views/OVMainWindowController.h"
#include "views/OVManagedPrinterListWindow.h"
#include "views/OVPrinterStatusViewController.h"
#include "views/OVRegisterWindow.h"

namespace velmora::consoleui::test {
namespace {

namespace fs = std::filesystem;
using platform::qt::testing::child;
using platform::qt::testing::processEvents;
using platform::qt::testing::ScriptedDialogRunner;
using platform::qt::testing::writeScreenshot;
using velmora::consoleapp::OVApplication;
using velmora::views::OVPrinterManagementWindow;
using velmora::views::OVPrinterRegisterWindow;
using Clock = std::chrono::steady_clock;

// Runs events until `done` holds, for at most `limit`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) processEvents(10);
  return done();
}

std::string screensDir() { return platform::qt::testing::screensDirectory(); }

// ---- The other applications, driven as a person would: X windows found by class, pictured,
// given keys; each call bounded in time. -------------------------------------------------------

extern "C" char** environ;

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
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  const auto deadline = Clock::now() + limit;
  int status = 0;
  bool ended = false;
  while (Clock::now() < deadline) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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

bool hasProgram(const char* name, const char* versionOption) {
  return run({name, versionOption}).has_value();
}

// The visible top-level windows of an application (exactly its X class name: xdotool matches a
// pattern, and "qelztk" would also find the monitor), as xdotool numbers them.
std::vector<std::string> windowsOf(const std::string& applicationClass) {
  std::vector<std::string> ids;
  std::istringstream lines(
      capture({"xdotool", "search", "--onlyvisible", "--classname", "^" + applicationClass + "$"}));
  for (std::string line; std::getline(lines, line) && ids.size() < 64;)
    if (!line.empty()) ids.push_back(line);
  return ids;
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

// A click at a point of the window (its own coordinates, as its picture shows them).
bool clickAt(const std::string& window, int x, int y) {
  return run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
      .has_value();
}

bool pressKey(const std::string& window, const std::string& key) {
  return run({"xdotool", "windowfocus", "--sync", window}) &&
         run({"xdotool", "key", "--clearmodifiers", key});
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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
// A printer that no longer answers a status query interrupts its job (not a failure of the print).
constexpr int kJobInterrupted = 6;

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

class Walkthrough : public ::testing::Test {
 protected:
  // The README's set-up of the console against the simulated sample fleet, on ports of the
  // test's own: nothing is written into the console's folders; the printers are registered
  // through the register window, and "Calibrate..." finds the root calibration application
  // through the staged system-support folder, as ./run console points the console at it.
  void SetUp() override {
    uint16_t port = 0;
    profiles_ = simulator::sampleFleetOnOnePort(port);
    ASSERT_NE(port, 0);
    fleet_.start(profiles_);
    agents_.start(fleet_);
    stage_ = VELMORA_WALK_STAGE_DIR;
    setenv("VELMORA_PICOTT_DEFAULT_PORT", std::to_string(port).c_str(), 1);
    setenv("VELMORA_QELIDSD_PORT", std::to_string(agents_.port()).c_str(), 1);
    setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("VELMORA_QELIDSD_MULTICAST_ADDRESS", "::1", 1);
    setenv("VELMORA_SYSTEM_SUPPORT", (stage_ / "share" / "system-support").c_str(), 1);
    // The calibration applications outlive the root application that starts them: they become
    // this test's children, so that every one is ended and reaped here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The console starts the root application installed beside it: the staged one, which starts
    // the staged runner and monitor from its own folder.
    const fs::path beside = fs::path(platform::mainBundle().bundlePath).parent_path() / "Tessik.app";
    fs::remove(beside);
    if (fs::exists(stage_ / "Tessik.app")) fs::create_directory_symlink(stage_ / "Tessik.app", beside);
  }

  void TearDown() override {
    for (pid_t pid : started_) kill(pid, SIGKILL);
    for (pid_t pid : started_) {
      for (int i = 0; i < 500 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever else the root application left (this test is their reaper).
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  bool staged(const char* bundle) const { return fs::exists(stage_ / bundle); }
  // The calibration applications from a stage of this test's own (hard links of the staged
  // bundles) whose runner and monitor give a silent printer up at its first failed query, not
  // after three more 30-second pauses.
  void useStageWithoutRetries() {
    const fs::path own = velmora::test::currentTestRoot() / "stage";
    fs::create_directories(own);
    for (const char* bundle : {"Tessik.app", "qelztk.app", "qelztkcm.app"})
      ASSERT_TRUE(run({"cp", "-al", (stage_ / bundle).string(), (own / bundle).string()})) << bundle;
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
    const fs::path beside = fs::path(platform::mainBundle().bundlePath).parent_path() / "Tessik.app";
    fs::remove(beside);
    fs::create_directory_symlink(stage_ / "Tessik.app", beside);
  }
  static fs::path monitorList() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "Tessik" / "monitor_printer_list.xml";
  }
  // Waits for the application's first visible window; its number, or empty.
  std::string waitForWindow(const std::string& applicationClass, std::chrono::seconds limit) {
    std::string window;
    waitFor(
        [&] {
          const std::vector<std::string> ids = windowsOf(applicationClass);
          if (!ids.empty()) window = ids.front();
          return !window.empty();
        },
        limit);
    if (!window.empty()) {
      const pid_t pid = windowPid(window);
      if (pid > 0) started_.insert(pid);
    }
    return window;
  }
  // Ends an application the way the desktop does at log-out (its quit path) and waits for it.
  bool quitApplication(const std::string& window) {
    const pid_t pid = windowPid(window);
    if (pid <= 0) return false;
    kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) processEvents(10);
    }
    if (ended) started_.erase(pid);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  void walk(bool printerStopsAnswering);

  // Answers an alert with its first button, recording its text.
  bool answerAlert(QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (!box) return false;
    alerts_.push_back(box->text().toStdString());
    if (QAbstractButton* first = box->findChild<QAbstractButton*>("alertButton0")) first->click();
    return true;
  }

  std::vector<simulator::PrinterProfile> profiles_;
  simulator::Fleet fleet_;
  simulator::FleetSnmpAgents agents_;
  ScriptedDialogRunner dialogs_;
  std::vector<std::string> alerts_;
  fs::path stage_;
  std::set<pid_t> started_;
  StepRecord steps_;
};

// The whole walk; with `printerStopsAnswering`, the calibrated printer stops answering once the
// monitor follows its job, and the job must end as interrupted (prefix: the pictures' names).
void Walkthrough::walk(bool printerStopsAnswering) {
  const auto shot = [&](const std::string& name) {
    return "walkthrough/" + std::string(printerStopsAnswering ? "fault_" : "") + name;
  };
  steps_.name = printerStopsAnswering ? "fault_steps" : "steps";
  // The console starts with no printer registered and opens its printer management, which opens
  // the register window: the first printer is found by its address, the others by a
  // local-network (SNMP) search, each ticked and registered.
  OVApplication app(velmora::consoleapp::consoleDelegateOptions(),
                    [](int status) { FAIL() << "the console ended with " << status; });
  const simulator::PrinterProfile& byAddress = profiles_.front();
  int registerRounds = 0;
  bool panelShown = false, allRegistered = false;
  // Ticks the found rows of these addresses; how many it ticked.
  const auto tick = [](QTableWidget* found, const std::set<std::string>& addresses) {
    size_t ticked = 0;
    for (int row = 0; row < found->rowCount(); ++row)
      if (found->item(row, 1) && addresses.count(found->item(row, 1)->text().toStdString())) {
        found->item(row, 0)->setCheckState(Qt::Checked);
        ++ticked;
      }
    return ticked;
  };
  dialogs_.onShow = [&](QDialog& dialog) {
    if (answerAlert(dialog)) return;
    if (auto* registering = dynamic_cast<OVPrinterRegisterWindow*>(&dialog)) {
      const bool first = registerRounds++ == 0;
      if (first && app.mainWindow()) {
        app.mainWindow()->resize(1180, 700);
        processEvents(200);
        writeScreenshot(*app.mainWindow(), shot("01_console"));
      }
      child<QComboBox>(registering, "searchTypePopupButton")->setCurrentIndex(first ? 1 : 0);
      if (first)
        child<QLineEdit>(registering, "ipAddressTextField")
            ->setText(QString::fromStdString(byAddress.address));
      child<QPushButton>(registering, "searchButton")->click();
      ASSERT_TRUE(waitFor([&] { return !registering->searching() && !registering->printers().empty(); },
                          std::chrono::seconds(30)))
          << (first ? "the address search found nothing" : "the SNMP search found nothing");
      std::set<std::string> wanted;
      for (const simulator::PrinterProfile& p : profiles_)
        if (first == (p.address == byAddress.address)) wanted.insert(p.address);
      EXPECT_EQ(tick(child<QTableWidget>(registering, "tableView"), wanted), wanted.size())
          << (first ? "found by its address: " : "found over SNMP: ") << registering->printers().size();
      writeScreenshot(*registering,
                      shot(first ? "02_register_found_by_address" : "03_register_found_over_snmp"));
      child<QPushButton>(registering, "okButton")->click();
      return;
    }
    auto* panel = dynamic_cast<OVPrinterManagementWindow*>(&dialog);
    ASSERT_NE(panel, nullptr) << dialog.objectName().toStdString();
    panelShown = true;
    // The panel opened for a console without printers opens the register window by itself.
    ASSERT_TRUE(waitFor([&] { return !panel->isProcessing() && panel->printers().size() == 1; },
                        std::chrono::seconds(60)))
        << panel->printers().size() << " printers after the address search";
    child<QPushButton>(panel, "registerButton")->click();
    allRegistered =
        waitFor([&] { return !panel->isProcessing() && panel->printers().size() == profiles_.size(); },
                std::chrono::seconds(60));
    EXPECT_TRUE(allRegistered) << panel->printers().size() << " printers in the management window";
    writeScreenshot(*panel, shot("04_management_registered"));
    child<QPushButton>(panel, "okButton")->click();
  };
  app.launch();
  ASSERT_NE(app.mainWindow(), nullptr);
  OVMainWindowController& window = *app.mainWindow();
  window.resize(1180, 700);
  ASSERT_TRUE(waitFor([&] { return window.isVisible(); }, std::chrono::seconds(10)));
  ASSERT_TRUE(panelShown) << "no printer management opened for a console without printers";
  ASSERT_EQ(registerRounds, 2);
  ASSERT_TRUE(allRegistered);
  steps_.ran(
      "console launched without printers; its management registered one printer found by "
      "its address and the others found over SNMP");

  // Every printer is in the saved managed list, and the status tab fills: a row for each, each
  // asked for its status.
  CMngPrinterListModel reread(nullptr);
  reread.SetMasterPrinterListFile(consoleManagedListFile().string());
  ASSERT_EQ(reread.LoadPrinterList(), 0);
  std::set<std::string> saved;
  for (const CBasePrinterInfo& p : reread.GetCurrentPrinterList()->GetPrinterInfoList())
    saved.insert(p.PortName());
  for (const simulator::PrinterProfile& p : profiles_)
    EXPECT_TRUE(saved.count(p.address)) << p.address << " is not in the saved managed list";
  auto* statusView = window.findChild<OVPrinterStatusViewController*>("printerStatusView");
  OVMainPresenter* presenter = consoleMainPresenter(app);
  if (!statusView || !presenter) {
    steps_.leftOut("status tab fills", "the console shows no printer-status tab over its main presenter");
  } else {
    ASSERT_TRUE(waitFor(
        [&] {
          if (presenter->isCommunicating() || statusView->rows().size() != profiles_.size()) return false;
          for (const simulator::PrinterProfile& p : profiles_)
            if (fleet_.printer(p.name).receivedCount("print", "GetStatus") == 0) return false;
          return true;
        },
        std::chrono::seconds(60)))
        << statusView->rows().size() << " rows, communicating " << presenter->isCommunicating();
    processEvents(200);
    writeScreenshot(window, shot("05_status_tab"));
    steps_.ran("status tab fills with the registered printers");
  }
  dialogs_.onShow = [&](QDialog& dialog) {
    if (!answerAlert(dialog)) ADD_FAILURE() << "an unexpected window: " << dialog.objectName().toStdString();
  };

  // The calibration tab.
  QAction* calibrationTab = app.menuBar()->action("calibrationMenuItem");
  ASSERT_NE(calibrationTab, nullptr);
  calibrationTab->trigger();
  auto* tabs = child<QTabWidget>(&window, "tabView");
  ASSERT_NE(tabs, nullptr);
  ASSERT_TRUE(waitFor([&] { return tabs->currentIndex() == 1; }, std::chrono::seconds(5)));
  // The printer with media is listed and usable (not greyed) once the tab has read its calibration
  // links and media from it.
  QWidget* calibration = window.findChild<QWidget*>("OVCalibrationViewController");
  QTreeView* tree = calibration ? child<QTreeView>(calibration, "printerListView") : nullptr;
  const auto linksListed = [&] {
    if (!tree || !tree->model() || tree->model()->rowCount() == 0) return false;
    const QModelIndex first = tree->model()->index(0, 0);
    return (tree->model()->flags(first) & Qt::ItemIsEnabled) &&
           !first.data(OVLinkTreeModel::DisconnectRole).toBool();
  };
  const bool listed = waitFor(linksListed, std::chrono::seconds(20));
  // The sample fleet's two printers fed the same medium in one link group: one row holding both.
  const auto groupListed = [&] {
    for (int r = 0; tree && tree->model() && r < tree->model()->rowCount(); ++r)
      if (tree->model()->rowCount(tree->model()->index(r, 0)) == 2) return true;
    return false;
  };
  EXPECT_TRUE(waitFor(groupListed, std::chrono::seconds(20))) << "the calibration tab shows no link group";
  if (listed) tree->expandAll();
  processEvents(500);
  writeScreenshot(window, shot("06_calibration_tab"));
  steps_.ran(listed ? "calibration tab with the printer's calibration links"
                    : "calibration tab (no printer's calibration links listed within 20 s)");

  // A calibration started on a printer: a link of the tree, then the tab's calibration button.
  std::string runner;
  if (!calibration) {
    steps_.leftOut("calibration started from the console", "the console shows no calibration tab view");
  } else if (!staged("Tessik.app") || !staged("qelztk.app")) {
    steps_.leftOut("calibration started from the console",
                   "the root application or the runner is not staged");
  } else if (!std::getenv("DISPLAY") || !hasProgram("xdotool", "--version") ||
             !hasProgram("import", "-version")) {
    steps_.leftOut("calibration started from the console", "no X display, xdotool or imagemagick");
  } else if (!listed && !waitFor(linksListed, std::chrono::seconds(40))) {
    steps_.leftOut("calibration started from the console",
                   "the calibration tab listed no calibration link of the printer with media within 60 s");
  } else {
    auto* start = child<QPushButton>(calibration, "calibrationButton");
    ASSERT_TRUE(tree && start);
    // Every row of the tree, depth first (printers and their links), at most 200.
    std::vector<QModelIndex> rows;
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
      for (int r = 0; r < tree->model()->rowCount(parent) && rows.size() < 200; ++r) {
        const QModelIndex index = tree->model()->index(r, 0, parent);
        rows.push_back(index);
        tree->expand(index);
        processEvents(20);
        collect(index);
      }
    };
    collect(QModelIndex());
    for (const QModelIndex& index : rows) {
      tree->setCurrentIndex(index);
      if (!waitFor([&] { return start->isEnabled(); }, std::chrono::seconds(5))) continue;
      processEvents(300);
      writeScreenshot(window, shot("07_calibration_link_selected"));
      const size_t alertsBefore = alerts_.size();
      start->click();
      runner = waitForWindow("qelztk", std::chrono::seconds(30));
      if (!runner.empty() || alerts_.size() == alertsBefore) break;
      alerts_.resize(alertsBefore);  // this link's media is not fed: the next one
    }
    ASSERT_FALSE(runner.empty()) << "no runner window after the calibration button";
    steps_.ran("calibration started from the console; the root application started the runner");
  }

  // The runner checks the printer (its progress sheet) and then offers the media.
  std::string monitor;
  if (!runner.empty()) {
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

  const int expectedEnd = printerStopsAnswering ? kJobInterrupted : kJobCompleted;
  if (!monitor.empty()) {
    if (printerStopsAnswering) {
      // The printer of the job (the saved list gives its address) stops answering
      // mid-calibration: once the printer has accepted the print and given it a job id (silent
      // during the start, the start itself fails).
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
      const auto silent =
          std::find_if(profiles_.begin(), profiles_.end(),
                       [&](const simulator::PrinterProfile& p) { return p.address == address; });
      ASSERT_NE(silent, profiles_.end()) << "no simulated printer at " << address;
      fleet_.printer(silent->name).injectFault({simulator::FaultKind::NoAnswer});
    }
    // The simulated test print runs to its end (or its printer's silence fails it); the operator
    // asks for the jobs' states with the monitor's reload button (its bottom-left corner) every
    // few seconds, and the monitor keeps the job in its saved list.
    Clock::time_point reloaded = Clock::now();
    EXPECT_TRUE(waitFor(
        [&] {
          const std::vector<int> statuses = savedJobStatuses(monitorList());
          if (statuses.size() == 1 && statuses.front() == expectedEnd) return true;
          if (Clock::now() - reloaded > std::chrono::seconds(4)) {
            clickAt(monitor, 40, 398);
            reloaded = Clock::now();
          }
          return false;
        },
        std::chrono::seconds(120)))
        << readText(monitorList());
    processEvents(500);
    EXPECT_TRUE(
        pictureOf(monitor, shot(printerStopsAnswering ? "09_monitor_interrupted" : "09_monitor_completed")));
    steps_.ran(printerStopsAnswering ? "monitor ended the job of the silent printer as Interrupted"
                                     : "monitor followed the test print to Completed");
  }

  // Quit all three.
  for (const std::string& id : windowsOf("qelztk"))
    EXPECT_TRUE(quitApplication(id)) << "the runner did not quit";
  if (!monitor.empty()) {
    EXPECT_TRUE(quitApplication(monitor)) << "the monitor did not quit";
  }
  EXPECT_TRUE(app.terminate());
  steps_.ran("console quit" + std::string(runner.empty() ? "" : ", runner and monitor quit"));

  // The monitor started again (as the console's monitor button does) finds the job restored.
  if (!monitor.empty()) {
    const std::string url =
        velmora::ui::launchUrl((stage_ / "Tessik.app").string(), velmora::ui::monitorRequest());
    ASSERT_TRUE(run({(stage_ / "Tessik.app" / "Contents" / "Linux" / "Tessik").string(), url},
                    std::chrono::seconds(30), /*detached=*/true))
        << "the root application did not start the monitor";
    const std::string again = waitForWindow("qelztkcm", std::chrono::seconds(60));
    ASSERT_FALSE(again.empty());
    processEvents(1000);
    EXPECT_EQ(savedJobStatuses(monitorList()), std::vector<int>{expectedEnd});
    EXPECT_TRUE(pictureOf(again, shot("10_monitor_restarted")));
    EXPECT_TRUE(quitApplication(again));
    steps_.ran("monitor restarted with the job restored");
  }
  EXPECT_EQ(alerts_, std::vector<std::string>{});
  EXPECT_TRUE(velmora::commonutil::WorkerPass::WaitForRunningThreads(30000));
}

TEST_F(Walkthrough, FromTheConsoleThroughRunnerAndMonitorToTheRestartedMonitor) { walk(false); }

TEST_F(Walkthrough, APrinterThatStopsAnsweringMidCalibrationInterruptsOnlyItsJob) {
  // The job reaches the monitor only through the runner.
  if (!staged("qelztk.app") || !staged("qelztkcm.app"))
    GTEST_SKIP() << "the runner or the monitor is not staged";
  // A silent printer is given up after a short answer time-out, not the transport's default.
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "3000", 1);
  useStageWithoutRetries();
  walk(true);
}

}  // namespace
}  // namespace velmora::consoleui::test
