#pragma once
// The shell's main-presenter seam over the console's main presenter (OVMainPresenter) and the
// calibration tab's presenter it owns beside it, whose settings the close step saves with the
// remembered media. The windows it opens come from the application: the management panel's
// through its windows protocol, the consent dialog as a runner.
#include <functional>
#include <memory>

#include "console/presenters/CalibrationLaunch.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVPresenterBuilder.h"
#include "console/presenters/OVPrinterManagementDelegates.h"

namespace velmora::console {

class OVShellMainPresenter : public IOVMainPresenter {
 public:
  // Null when the main presenter cannot be made.
  static std::unique_ptr<OVShellMainPresenter> create(const OVMainPresenterParts& parts);

  ~OVShellMainPresenter() override;
  OVMainPresenter& presenter() const { return *mPresenter; }

  // The printer-management panel's windows; without them the panel is not shown.
  void setManagementWindows(std::unique_ptr<OVPrinterManagementWindows> windows) {
    mPresenter->setManagementWindows(std::move(windows));
  }
  void setLicenceAgreementRunner(std::function<void()> runner) {
    mPresenter->setLicenceAgreementRunner(std::move(runner));
  }

  void setupPrinterList() override { mPresenter->setupPrinterList(); }
  void setupPrinterStatusTab(OVMainPresenterPrinterStatusDelegate* status) override {
    mPresenter->setupPrinterStatuTabWithDelegate(status);
  }
  bool closeApp(bool powerOff, bool visibleToolBar, bool visibleStatusBar) override {
    return mPresenter->closeAppWithMode(powerOff, visibleToolBar, visibleStatusBar);
  }
  bool isCommunicating() const override { return mPresenter->isCommunicating(); }
  bool isSelectedPrinter() const override { return mPresenter->isSelectedPrinter(); }
  bool isDispFinishProgressMsg() const override { return mPresenter->isDispFinishProgressMsg(); }
  void dispFinishProgressMsg(OVMainWindowPresenter& window) override;
  void setDispFinishMsg(bool shown) override { mPresenter->setDispFinishMsg(shown); }
  void statusBarMessage(OVMainWindowPresenter& window) override;
  void showDeviceInfoPanel() override { mPresenter->showDeviceInfoPanel(); }
  void showPrinterManagementPanel(OVMainPresenterPrinterStatusDelegate* status,
                                  OVCalibrationTabDelegate* calibration, bool addMode) override {
    mPresenter->showPrinterManagementPanelWithPrinterStatusDelegate(status, calibration, addMode);
  }
  void showPrinterManagementPanelIfPrinterUnregistered(OVMainPresenterPrinterStatusDelegate* status,
                                                       OVCalibrationTabDelegate* calibration) override {
    mPresenter->showPrinterManagementPanelIfPrinterUnregistered(status, calibration);
  }
  void showPreferencesPanel(OVMainPresenterPrinterStatusDelegate* status) override {
    mPresenter->showPreferencesPanelWithPrinterStatusDelegate(status);
  }
  void openLicenceAgreement() override { mPresenter->openLicenceAgreement(); }
  void launchWebManual() override { mPresenter->launchWebManual(); }
  OVMainPresenter* printerStatusPresenter() const override { return mPresenter.get(); }
  // Null when a model it needs is missing.
  OVCalibrationTabPresenter* calibrationPresenter() const override { return mCalibration.get(); }

 private:
  class EventReporter;

  OVShellMainPresenter(const OVMainPresenterParts& parts, std::unique_ptr<OVMainPresenter> presenter);

  std::unique_ptr<OVMainPresenter> mPresenter;
  std::unique_ptr<EventReporter> mEvents;
  velmora::console::RootApplicationLauncher mLauncher;
  std::unique_ptr<OVCalibrationTabPresenter> mCalibration;
};

}  // namespace velmora::console
