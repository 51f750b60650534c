#pragma once
// For the shell's tests: one journal of what the console did, in order, and the main window without
// a screen. The journal takes the usage counters and analytics reports from the console's log
// (their debug lines), each before the entry the test writes after it.
#include <optional>
#include <string>
#include <vector>

#include "console/presenters/OVMainWindowPresenter.h"
#include "console/testing/FakeCalibrationTabView.h"
#include "console/testing/RecordingStatusView.h"

namespace velmora::console::testing {

using Journal = std::vector<std::string>;

// The reports read from a log as the journal writes them: "count OpenOVC", "string
// ToolBarDisplay=ON", "count RegisterPrinter=2", "counters Initialize 1.3.0", "counters Terminate",
// "screen Main", "event AppSetting", "analytics Initialize 1.3.0 qelzovc", "consent due" or
// "consent not due", "setUserProperties", "Dispatch 1000", "analytics Terminate". None for any
// other record.
std::optional<std::string> reportOf(const std::string& logRecord);

class ShellJournal {
 public:
  // The log the console writes with debug lines: the test's own logger, or the console's log. The
  // messages given are journalled too, as they stand.
  explicit ShellJournal(std::string logPath, std::vector<std::string> messages = {})
      : logPath_(std::move(logPath)), messages_(std::move(messages)) {}
  void push(const std::string& entry);
  const Journal& entries();
  // Forgets what was written and logged so far.
  void clear();
  // The index of the first entry equal to `entry`, the number of entries when there is none.
  long at(const std::string& entry);
  // How many entries begin with `prefix`.
  long count(const std::string& prefix);

 private:
  void takeReports();
  std::string logPath_;
  std::vector<std::string> messages_;
  size_t recordsRead_ = 0;
  Journal entries_;
};

// The main window without a screen: bars, frames and the selected tab in fields, the tabs' views
// the recording ones; the tab views' own steps and the window's front go to the journal.
class FakeMainWindow : public OVMainWindowView {
 public:
  // The status view's column header, the first step of its set-up, is journalled as "status tab set up".
  explicit FakeMainWindow(ShellJournal& journal);
  void setTexts(const std::string& title, const std::string& status, const std::string& calib) override {
    windowTitle = title;
    tabTitles = {status, calib};
  }
  void setToolTips(const std::string& a, const std::string& b, const std::string& c) override {
    toolTips = {a, b, c};
  }
  void setStatusBarMessage(const std::string& message, bool now) override;
  OVMainPresenterPrinterStatusDelegate* printerStatusDelegate() override { return &statusView; }
  OVCalibrationTabDelegate* calibrationDelegate() override { return &calibrationView; }
  void setupTabViews() override;
  void printerStatusTabSelected() override { journal_.push("status onTabSelected"); }
  void calibrationTabSelected() override { journal_.push("calibration onTabSelected"); }
  void setCalibrationTabChanging(bool changing) override;
  bool isAvailableUpdatePrinterList() const override { return updateAvailable; }
  bool isAvailableRemoteUI() const override { return remoteUIAvailable; }
  bool isAvailableCalibrationServiceType(int type) const override {
    return type >= 0 && type < 4 && services[type];
  }
  int selectedMediaListFilterTag() const override { return filterTag; }
  void performTabCommand(OVTabCommand command, int tag) override;
  int selectedTabIndex() const override { return selectedTab; }
  void selectTab(int index) override { selectedTab = index; }
  bool applicationHasModalWindow() const override { return modal; }
  void updateWindow() override { ++updates; }
  void makeKeyAndOrderFront() override { journal_.push("front"); }
  bool isToolBarVisible() const override { return toolBarVisible; }
  void setToolBarVisible(bool visible) override { toolBarVisible = visible; }
  bool isStatusBarHidden() const override { return statusBarHidden; }
  void setStatusBarHidden(bool hidden) override { statusBarHidden = hidden; }
  std::optional<OVFrame> statusBarFrame() const override { return statusFrame; }
  std::optional<OVFrame> mainViewFrame() const override { return mainFrame; }
  void setMainViewFrame(const OVFrame& frame) override { mainFrame = frame; }

  RecordingStatusView statusView;
  FakeCalibrationTabView calibrationView;
  bool updateAvailable = true;
  bool remoteUIAvailable = true;
  bool services[4] = {true, true, true, true};  // by OVCalibrationService
  int filterTag = 1;
  bool tabChanging = false;
  std::string windowTitle, statusBarText;
  std::vector<std::string> tabTitles, toolTips;
  int selectedTab = 0;
  bool modal = false;
  int updates = 0;
  bool toolBarVisible = true;
  bool statusBarHidden = false;
  std::optional<OVFrame> statusFrame = OVFrame{0, 0, 800, 24};
  std::optional<OVFrame> mainFrame = OVFrame{0, 24, 800, 500};

 private:
  ShellJournal& journal_;
};

}  // namespace velmora::console::testing
