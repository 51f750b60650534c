#pragma once
// What the builder uses where no main-presenter factory is given: a main presenter that loads the
// managed list and closes cleanly.
#include <memory>
#include <string>

#include "presenters/OVPresenterBuilder.h"

// Loads the managed printer list and, at close, saves the application settings and the tool-bar
// and status-bar counters. It never communicates, so the close is never refused.
class OVPlaceholderMainPresenter : public IOVMainPresenter {
 public:
  explicit OVPlaceholderMainPresenter(const OVMainPresenterParts& parts) : mParts(parts) {}
  void setupPrinterList() override;
  void setupPrinterStatusTab(OVMainPresenterPrinterStatusDelegate*) override {}
  bool closeApp(bool powerOff, bool visibleToolBar, bool visibleStatusBar) override;
  bool isCommunicating() const override { return false; }
  bool isSelectedPrinter() const override { return false; }
  bool isDispFinishProgressMsg() const override { return false; }
  void dispFinishProgressMsg(IOVMainPresenterWindow&) override {}
  void setDispFinishMsg(bool) override {}
  void statusBarMessage(IOVMainPresenterWindow& window) override { window.showStatusBarMessage("", false); }
  void showDeviceInfoPanel() override {}
  void showPrinterManagementPanel(OVMainPresenterPrinterStatusDelegate*, OVCalibrationTabDelegate*,
                                  bool) override {}
  void showPrinterManagementPanelIfPrinterUnregistered(OVMainPresenterPrinterStatusDelegate*,
                                                       OVCalibrationTabDelegate*) override {}
  void showPreferencesPanel(OVMainPresenterPrinterStatusDelegate*) override {}
  void openLicenceAgreement() override {}
  void launchWebManual() override {}

 private:
  OVMainPresenterParts mParts;
};
