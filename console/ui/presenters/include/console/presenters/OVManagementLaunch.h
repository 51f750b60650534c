#pragma once
// The main presenter's printer-management launch: the panel run modally from the main window (in
// its add mode when no printer is managed yet), both tabs shown anew after it saved the managed
// list, and the registered printers counted by connection.
#include <memory>

#include "Logger/LogEntry.h"
#include "console/presenters/OVPrinterManagementDelegates.h"

class CAppSpec;
class CCalibTabInfoMngModel;
class CMngPrinterListModel;

namespace velmora::console {

class OVCalibrationTabDelegate;
class OVMainPresenter;
class OVMainPresenterPrinterStatusDelegate;

class OVManagementLaunch {
 public:
  // The models, the settings and the logging descriptor are not owned and outlive it.
  OVManagementLaunch(OVMainPresenter& presenter, CMngPrinterListModel& listModel,
                     CCalibTabInfoMngModel& calibModel, CAppSpec& appSpec, const LoggingInfo* loggingInfo);

  // The panel's windows; without them the panel is not shown.
  void setManagementWindows(std::unique_ptr<OVPrinterManagementWindows> windows) {
    windows_ = std::move(windows);
  }

  // Runs the panel modally; after a save both tabs show the new list.
  void showPrinterManagementPanelWithPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate* status,
                                                           OVCalibrationTabDelegate* calibration,
                                                           bool addMode);
  // The panel in its add mode, when no printer is managed yet.
  void showPrinterManagementPanelIfPrinterUnregistered(OVMainPresenterPrinterStatusDelegate* status,
                                                       OVCalibrationTabDelegate* calibration);

 private:
  // Runs the panel; true when it saved the managed list.
  bool runManagementPanel(bool addMode);
  void refreshCalibrationTab(OVCalibrationTabDelegate* view);
  // The registered printers by connection, for the usage-counter front.
  void updateAlmValueOnManagePrinter() const;

  OVMainPresenter& presenter_;
  CMngPrinterListModel& listModel_;
  CCalibTabInfoMngModel& calibModel_;
  CAppSpec& appSpec_;
  const LoggingInfo* loggingInfo_;
  std::unique_ptr<OVPrinterManagementWindows> windows_;
};

}  // namespace velmora::console
