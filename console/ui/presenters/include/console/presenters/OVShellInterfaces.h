#pragma once
// What the console's shell (application delegate, presenter builder, main window and menus)
// needs of the pieces it wires together: the main presenter, the two tab views, the usage counters
// and the analytics facade. Each is an interface so that tests can put in recording ones: the main
// presenter through the builder's factory (OVPresenterBuilder), which otherwise makes the console's
// own (OVMainPresenter), the counters and analytics through the delegate's options (OVAppDelegate).
#include <functional>
#include <string>

class CMngPrinterListModel;

namespace velmora::console {

class CAppRunTimeInfo;
class OVAdmUtilLibBinding;
class OVCalibrationTabDelegate;
class OVCalibrationTabPresenter;
class OVMainPresenter;
class OVMainPresenterMainWindowDelegate;
class OVMainPresenterPrinterStatusDelegate;

// The printer-status tab's view.
class IOVPrinterStatusTab {
 public:
  virtual ~IOVPrinterStatusTab() = default;
  virtual void setup() = 0;
  virtual void onTabSelected() = 0;
  virtual bool isAvailableUpdatePrinterList() const = 0;
  virtual bool isAvailableRemoteUI() const = 0;
  virtual void updatePrinterList() = 0;   // status refresh
  virtual void executePrinterInfo() = 0;  // the printer's web interface
};

// The calibration tab's view.
class IOVCalibrationTab {
 public:
  virtual ~IOVCalibrationTab() = default;
  virtual void setup() = 0;
  virtual void onTabSelected() = 0;
  virtual void setTabChanging(bool changing) = 0;
  // serviceType: 0 link refresh, 1 calibration, 2 media-list refresh, 3 media status.
  virtual bool isAvailableCalibrationServiceType(int serviceType) const = 0;
  virtual int selectedMediaListFilterTag() const = 0;
  virtual void updateCalibrationLink() = 0;
  virtual void changeMediaListFilter(int tag) = 0;
  virtual void showMediaStatus() = 0;
  virtual void updateMediaList() = 0;
  virtual void executeCalibration() = 0;
  virtual void executeCalibrationMonitor() = 0;
};

// The main presenter as the shell drives it, in the names of the console's own (OVMainPresenter,
// which implements it). The tabs' views come as the delegates their presenters talk to; a window
// over a test double has none.
class IOVMainPresenter {
 public:
  virtual ~IOVMainPresenter() = default;
  virtual void setupPrinterList() = 0;
  virtual void setupPrinterStatuTabWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) = 0;
  // The close step at termination; false only when powerOff is set and communication still runs.
  virtual bool closeAppWithMode(bool powerOff, bool isVisibleToolBar, bool isVisibleStatusBar) = 0;
  virtual bool isCommunicating() const = 0;
  virtual bool isSelectedPrinter() const = 0;
  virtual bool isDispFinishProgressMsg() const = 0;
  virtual void dispFinishProgressMsg(OVMainPresenterMainWindowDelegate* window) = 0;
  virtual void setDispFinishMsg(bool shown) = 0;
  virtual void statusBarMessage(OVMainPresenterMainWindowDelegate* window) = 0;
  virtual void showDeviceInfoPanel() = 0;
  virtual void showPrinterManagementPanelWithPrinterStatusDelegate(
      OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration, bool addMode) = 0;
  virtual void showPrinterManagementPanelIfPrinterUnregistered(OVMainPresenterPrinterStatusDelegate* status,
                                                               OVCalibrationTabDelegate* calibration) = 0;
  virtual void showPreferencesPanelWithPrinterStatusDelegate(
      OVMainPresenterPrinterStatusDelegate* delegate) = 0;
  virtual void openLicenceAgreement() = 0;
  virtual void launchWebManual() = 0;

  // The presenters the tabs' views are made over; none for a test double, whose tabs stay empty.
  virtual OVMainPresenter* printerStatusPresenter() { return nullptr; }
  virtual OVCalibrationTabPresenter* calibrationPresenter() const { return nullptr; }
};

// The usage-counter front.
class IOVUsageCounter {
 public:
  virtual ~IOVUsageCounter() = default;
  virtual bool Initialize(OVAdmUtilLibBinding* binding, const std::string& appVersion) = 0;
  virtual int CountUp(const std::string& name) = 0;
  virtual int SetString(const std::string& name, const std::string& value) = 0;
  // The shut-down reports: status-list columns and the managed printers' models.
  virtual void AlmStatusTabDisp(const CAppRunTimeInfo* runTimeInfo) = 0;
  virtual void almPrinterModel(CMngPrinterListModel* listModel) = 0;
  virtual void Terminate() = 0;
};

// The analytics facade.
class IOVAnalytics {
 public:
  virtual ~IOVAnalytics() = default;
  virtual bool Initialize(const std::string& appVersion, const std::string& appId) = 0;
  virtual bool isEnableGAFunction() const = 0;
  virtual void checkLicenceAgreement() = 0;  // the consent dialog, modal, when it is due
  virtual void setUserProperties() = 0;
  virtual void SendScreen(const std::string& screen) = 0;
  virtual void sendEventAppSetting(CMngPrinterListModel* listModel, const CAppRunTimeInfo* runTimeInfo) = 0;
  virtual void sendEventHelp1Count() = 0;
  // Sends the queued hits and waits for them up to `seconds`.
  virtual void Dispatch(double seconds) = 0;
  virtual void Terminate() = 0;
};

}  // namespace velmora::console
