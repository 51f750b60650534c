#pragma once
// Recording doubles of the shell's seams: one journal of calls shared by all of them, so a test
// can check the order across objects.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/presenters/OVAppDelegate.h"
#include "console/presenters/OVMainWindowPresenter.h"
#include "console/presenters/OVPresenterBuilder.h"
#include "console/presenters/OVShellInterfaces.h"

namespace velmora::console::testing {

using Journal = std::vector<std::string>;

// The status-bar text on the window the shell hands in, its main window's presenter.
inline void showOnWindow(OVMainPresenterMainWindowDelegate* window, const std::string& text, bool now) {
  if (auto* presenter = dynamic_cast<OVMainWindowPresenter*>(window))
    presenter->showStatusBarMessage(text, now);
}

class RecordingMainPresenter : public IOVMainPresenter {
 public:
  explicit RecordingMainPresenter(Journal& journal) : journal_(journal) {}
  ~RecordingMainPresenter() override {
    if (duringRelease) duringRelease();
    journal_.push_back("presenter released");
  }
  void setupPrinterList() override { record("setupPrinterList"); }
  void setupPrinterStatuTabWithDelegate(OVMainPresenterPrinterStatusDelegate*) override {
    journal_.push_back("setupPrinterStatusTab");
  }
  bool closeAppWithMode(bool powerOff, bool toolBar, bool statusBar) override;
  bool isCommunicating() const override { return communicating; }
  bool isSelectedPrinter() const override { return selectedPrinter; }
  bool isDispFinishProgressMsg() const override { return finishMessagePending; }
  void dispFinishProgressMsg(OVMainPresenterMainWindowDelegate* window) override {
    showOnWindow(window, "100%", true);
  }
  void setDispFinishMsg(bool shown) override { finishMessagePending = !shown; }
  void statusBarMessage(OVMainPresenterMainWindowDelegate* window) override {
    showOnWindow(window, statusText, false);
  }
  void showDeviceInfoPanel() override { journal_.push_back("showDeviceInfoPanel"); }
  void showPrinterManagementPanelWithPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate*,
                                                           OVCalibrationTabDelegate*, bool addMode) override {
    journal_.push_back(addMode ? "showPrinterManagementPanel add" : "showPrinterManagementPanel");
  }
  void showPrinterManagementPanelIfPrinterUnregistered(OVMainPresenterPrinterStatusDelegate*,
                                                       OVCalibrationTabDelegate*) override {
    record("showPrinterManagementPanelIfPrinterUnregistered");
  }
  void showPreferencesPanelWithPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate*) override {
    journal_.push_back("showPreferencesPanel");
  }
  void openLicenceAgreement() override { journal_.push_back("openLicenceAgreement"); }
  void launchWebManual() override { journal_.push_back("launchWebManual"); }

  bool communicating = false;
  bool selectedPrinter = false;
  bool finishMessagePending = false;
  std::string statusText;
  // Runs first in the destructor.
  std::function<void()> duringRelease;
  // Runs inside closeAppWithMode before it answers (a test's stand-in for the wait behind the progress
  // window).
  std::function<void()> duringClose;
  // Runs inside the calls that may show a modal window, with the call's journal entry.
  std::function<void(const std::string& call)> duringModal;

 private:
  void record(const std::string& call) {
    journal_.push_back(call);
    if (duringModal) duringModal(call);
  }
  Journal& journal_;
};

// A main presenter over the builder's models that only loads the managed printer list and, at
// close, saves the application settings and the tool-bar and status-bar counters. It never
// communicates, so the close is never refused.
class StandInMainPresenter : public IOVMainPresenter {
 public:
  explicit StandInMainPresenter(const OVMainPresenterParts& parts) : parts_(parts) {}
  // The builder's factory that makes one.
  static std::unique_ptr<IOVMainPresenter> make(const OVMainPresenterParts& parts) {
    return std::make_unique<StandInMainPresenter>(parts);
  }
  void setupPrinterList() override;
  void setupPrinterStatuTabWithDelegate(OVMainPresenterPrinterStatusDelegate*) override {}
  bool closeAppWithMode(bool powerOff, bool visibleToolBar, bool visibleStatusBar) override;
  bool isCommunicating() const override { return false; }
  bool isSelectedPrinter() const override { return false; }
  bool isDispFinishProgressMsg() const override { return false; }
  void dispFinishProgressMsg(OVMainPresenterMainWindowDelegate*) override {}
  void setDispFinishMsg(bool) override {}
  void statusBarMessage(OVMainPresenterMainWindowDelegate* window) override {
    showOnWindow(window, "", false);
  }
  void showDeviceInfoPanel() override {}
  void showPrinterManagementPanelWithPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate*,
                                                           OVCalibrationTabDelegate*, bool) override {}
  void showPrinterManagementPanelIfPrinterUnregistered(OVMainPresenterPrinterStatusDelegate*,
                                                       OVCalibrationTabDelegate*) override {}
  void showPreferencesPanelWithPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate*) override {}
  void openLicenceAgreement() override {}
  void launchWebManual() override {}

 private:
  OVMainPresenterParts parts_;
};

class RecordingCounters : public IOVUsageCounter {
 public:
  explicit RecordingCounters(Journal& journal) : journal_(journal) {}
  bool Initialize(OVAdmUtilLibBinding*, const std::string& version) override;
  int CountUp(const std::string& name) override;
  int SetString(const std::string& name, const std::string& value) override;
  void AlmStatusTabDisp(const CAppRunTimeInfo*) override { journal_.push_back("AlmStatusTabDisp"); }
  void almPrinterModel(CMngPrinterListModel*) override { journal_.push_back("almPrinterModel"); }
  void Terminate() override { journal_.push_back("counters Terminate"); }
  std::map<std::string, std::string> strings;

 private:
  Journal& journal_;
};

class RecordingAnalytics : public IOVAnalytics {
 public:
  explicit RecordingAnalytics(Journal& journal) : journal_(journal) {}
  bool Initialize(const std::string& version, const std::string& appId) override;
  bool isEnableGAFunction() const override { return enabled; }
  void checkLicenceAgreement() override {
    journal_.push_back("checkLicenceAgreement");
    if (duringModal) duringModal("checkLicenceAgreement");
  }
  void setUserProperties() override { journal_.push_back("setUserProperties"); }
  void SendScreen(const std::string& screen) override { journal_.push_back("screen " + screen); }
  void sendEventAppSetting(CMngPrinterListModel*, const CAppRunTimeInfo*) override {
    journal_.push_back("sendEventAppSetting");
  }
  void sendEventHelp1Count() override { journal_.push_back("sendEventHelp1Count"); }
  void Dispatch(double seconds) override;
  void Terminate() override { journal_.push_back("analytics Terminate"); }
  bool enabled = false;
  std::function<void(const std::string& call)> duringModal;  // inside the consent dialog's call

 private:
  Journal& journal_;
};

// Counters and analytics that stay inert: counts answer -1, analytics is off.
class InertCounters : public IOVUsageCounter {
 public:
  bool Initialize(OVAdmUtilLibBinding*, const std::string&) override { return false; }
  int CountUp(const std::string&) override { return -1; }
  int SetString(const std::string&, const std::string&) override { return -1; }
  void AlmStatusTabDisp(const CAppRunTimeInfo*) override {}
  void almPrinterModel(CMngPrinterListModel*) override {}
  void Terminate() override {}
};

class InertAnalytics : public IOVAnalytics {
 public:
  bool Initialize(const std::string&, const std::string&) override { return false; }
  bool isEnableGAFunction() const override { return false; }
  void checkLicenceAgreement() override {}
  void setUserProperties() override {}
  void SendScreen(const std::string&) override {}
  void sendEventAppSetting(CMngPrinterListModel*, const CAppRunTimeInfo*) override {}
  void sendEventHelp1Count() override {}
  void Dispatch(double) override {}
  void Terminate() override {}
};

class RecordingPrinterStatusTab : public IOVPrinterStatusTab {
 public:
  explicit RecordingPrinterStatusTab(Journal& journal) : journal_(journal) {}
  void setup() override { journal_.push_back("status setup"); }
  void onTabSelected() override { journal_.push_back("status onTabSelected"); }
  bool isAvailableUpdatePrinterList() const override { return updateAvailable; }
  bool isAvailableRemoteUI() const override { return remoteUIAvailable; }
  void updatePrinterList() override { journal_.push_back("updatePrinterList"); }
  void executePrinterInfo() override { journal_.push_back("executePrinterInfo"); }
  bool updateAvailable = true;
  bool remoteUIAvailable = true;

 private:
  Journal& journal_;
};

class RecordingCalibrationTab : public IOVCalibrationTab {
 public:
  explicit RecordingCalibrationTab(Journal& journal) : journal_(journal) {}
  void setup() override { journal_.push_back("calibration setup"); }
  void onTabSelected() override { journal_.push_back("calibration onTabSelected"); }
  void setTabChanging(bool changing) override {
    tabChanging = changing;
    journal_.push_back(changing ? "tabChanging on" : "tabChanging off");
  }
  bool isAvailableCalibrationServiceType(int type) const override {
    return type >= 0 && type < 4 && services[type];
  }
  int selectedMediaListFilterTag() const override { return filterTag; }
  void updateCalibrationLink() override { journal_.push_back("updateCalibrationLink"); }
  void changeMediaListFilter(int tag) override {
    filterTag = tag;
    journal_.push_back("changeMediaListFilter " + std::to_string(tag));
  }
  void showMediaStatus() override { journal_.push_back("showMediaStatus"); }
  void updateMediaList() override { journal_.push_back("updateMediaList"); }
  void executeCalibration() override { journal_.push_back("executeCalibration"); }
  void executeCalibrationMonitor() override { journal_.push_back("executeCalibrationMonitor"); }
  bool services[4] = {true, true, true, true};
  int filterTag = 1;
  bool tabChanging = false;

 private:
  Journal& journal_;
};

// The main window without a screen: tabs, bars and frames kept in fields.
class FakeMainWindow : public OVMainWindowView {
 public:
  explicit FakeMainWindow(Journal& journal) : statusTab(journal), calibration(journal), journal_(journal) {}
  void setTexts(const std::string& title, const std::string& status, const std::string& calib) override {
    windowTitle = title;
    tabTitles = {status, calib};
  }
  void setToolTips(const std::string& a, const std::string& b, const std::string& c) override {
    toolTips = {a, b, c};
  }
  void setStatusBarMessage(const std::string& message, bool now) override {
    statusBarText = message;
    if (now) journal_.push_back("status bar drawn: " + message);
  }
  IOVPrinterStatusTab* printerStatusTab() override { return withTabs ? &statusTab : nullptr; }
  IOVCalibrationTab* calibrationTab() override { return withTabs ? &calibration : nullptr; }
  OVMainPresenterPrinterStatusDelegate* printerStatusDelegate() override { return nullptr; }
  OVCalibrationTabDelegate* calibrationDelegate() override { return nullptr; }
  int selectedTabIndex() const override { return selectedTab; }
  void selectTab(int index) override { selectedTab = index; }
  bool applicationHasModalWindow() const override { return modal; }
  void updateWindow() override { ++updates; }
  void makeKeyAndOrderFront() override { journal_.push_back("front"); }
  bool isToolBarVisible() const override { return toolBarVisible; }
  void setToolBarVisible(bool visible) override { toolBarVisible = visible; }
  bool isStatusBarHidden() const override { return statusBarHidden; }
  void setStatusBarHidden(bool hidden) override { statusBarHidden = hidden; }
  std::optional<OVFrame> statusBarFrame() const override { return statusFrame; }
  std::optional<OVFrame> mainViewFrame() const override { return mainFrame; }
  void setMainViewFrame(const OVFrame& frame) override { mainFrame = frame; }

  RecordingPrinterStatusTab statusTab;
  RecordingCalibrationTab calibration;
  bool withTabs = true;  // false: a window over a main presenter without real presenters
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
  Journal& journal_;
};

}  // namespace velmora::console::testing
