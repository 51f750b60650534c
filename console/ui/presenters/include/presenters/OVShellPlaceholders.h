#pragma once
// What the builder and the application delegate use where no factory or piece is given: a main
// presenter that loads the managed list and closes cleanly, a binding that only checks the
// administration-utility plug-in offers the usage-counter exports, and usage counters and
// analytics that stay inert (counts answer -1, analytics is off).
#include <memory>
#include <string>

#include "platform/bundle.h"
#include "presenters/OVPresenterBuilder.h"

class OVPlaceholderAdmUtilLib : public IOVAdmUtilLib {
 public:
  bool Initialize(const std::string& appPath) override;

 private:
  velmora::platform::Bundle mBundle;
};

class OVInertUsageCounter : public IOVUsageCounter {
 public:
  bool Initialize(IOVAdmUtilLib*, const std::string&) override { return false; }
  int CountUp(const std::string&) override { return -1; }
  int SetString(const std::string&, const std::string&) override { return -1; }
  void AlmStatusTabDisp(const CAppRunTimeInfo*) override {}
  void almPrinterModel(CMngPrinterListModel*) override {}
  void Terminate() override {}
};

class OVInertAnalytics : public IOVAnalytics {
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

// Loads the managed printer list and, at close, saves the application settings and the tool-bar
// and status-bar counters. It never communicates, so the close is never refused.
class OVPlaceholderMainPresenter : public IOVMainPresenter {
 public:
  explicit OVPlaceholderMainPresenter(const OVMainPresenterParts& parts) : mParts(parts) {}
  void setupPrinterList() override;
  void setupPrinterStatusTab(IOVPrinterStatusTab& tab) override;
  bool closeApp(bool powerOff, bool visibleToolBar, bool visibleStatusBar) override;
  bool isCommunicating() const override { return false; }
  bool isSelectedPrinter() const override { return false; }
  bool isDispFinishProgressMsg() const override { return false; }
  void dispFinishProgressMsg(IOVMainPresenterWindow&) override {}
  void setDispFinishMsg(bool) override {}
  void statusBarMessage(IOVMainPresenterWindow& window) override { window.showStatusBarMessage("", false); }
  void showDeviceInfoPanel() override {}
  void showPrinterManagementPanel(IOVPrinterStatusTab&, IOVCalibrationTab&, bool) override {}
  void showPrinterManagementPanelIfPrinterUnregistered(IOVPrinterStatusTab&, IOVCalibrationTab&) override {}
  void showPreferencesPanel(IOVPrinterStatusTab&) override {}
  void openLicenceAgreement() override {}
  void launchWebManual() override {}

 private:
  OVMainPresenterParts mParts;
};
