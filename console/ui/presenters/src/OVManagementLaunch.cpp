#include "console/presenters/OVManagementLaunch.h"

#include <strings.h>

#include "AlmCounter/AlmAdmin.h"
#include "AppSpec/AppSpec.h"
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "CommonUtil/CommonUtil.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVManagementUsage.h"
#include "console/presenters/OVPrinterManagementPresenter.h"

#define LAUNCH_LOG(level, code, ...) VELMORA_LOG_WITH(loggingInfo_, (level), (code), __VA_ARGS__)

namespace velmora::console {

namespace {

uint32_t settingOrZero(const std::string& text) {
  uint32_t value = 0;
  return CommonUtil::string10_to_uint32(text.c_str(), &value) ? value : 0;
}

}  // namespace

OVManagementLaunch::OVManagementLaunch(OVMainPresenter& presenter, CMngPrinterListModel& listModel,
                                       CCalibTabInfoMngModel& calibModel, CAppSpec& appSpec,
                                       const LoggingInfo* loggingInfo)
    : presenter_(presenter),
      listModel_(listModel),
      calibModel_(calibModel),
      appSpec_(appSpec),
      loggingInfo_(loggingInfo) {}

void OVManagementLaunch::showPrinterManagementPanelWithPrinterStatusDelegate(
    OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration, bool addMode) {
  const bool saved = runManagementPanel(addMode);
  if (presenter_.hasClosed()) return;  // the application closed while the panel ran: nothing more goes out
  if (saved) {
    presenter_.printerListChangedWithDelegate(status);
    refreshCalibrationTab(calibration);
  }
  updateAlmValueOnManagePrinter();
}

void OVManagementLaunch::showPrinterManagementPanelIfPrinterUnregistered(
    OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration) {
  CPrinterList* list = listModel_.GetCurrentPrinterList();
  if (!list || list->GetListSize() == 0)
    showPrinterManagementPanelWithPrinterStatusDelegate(status, calibration, true);
}

bool OVManagementLaunch::runManagementPanel(bool addMode) {
  if (!windows_) return false;
  OVManagementUsage usage;
  OVPrinterManagementSettings settings;
  settings.hopCount = settingOrZero(appSpec_.SearchHopCount());
  // The setting is in seconds ("10"), the search takes milliseconds: passed as it stands, a
  // search would listen for answers for 10 ms and miss every printer slower than that.
  settings.searchTimeOut = settingOrZero(appSpec_.SecondsToMillisecond(appSpec_.SearchTimeout()));
  settings.cancelInterval = settingOrZero(appSpec_.SearchCancelInterval());
  settings.appSpec = &appSpec_;
  settings.usage = &usage;
  return RunPrinterManagementPanel(&listModel_, settings, *windows_, &presenter_, addMode);
}

// The calibration information of the new list is fetched anew and the tab drawn without its links.
void OVManagementLaunch::refreshCalibrationTab(OVCalibrationTabDelegate* view) {
  OVCalibrationTabPresenter& calibration = presenter_.calibrationPresenter();
  if (!view) return;
  // Fetches still running for printers the new list keeps go on and redraw the tab when they end;
  // the new pass does not wait for them.
  if (!calibModel_.ClearAllPrinterInfo())
    LAUNCH_LOG(velmora::logger::kInfo, 0, "calibration fetches of listed printers still run: kept.");
  calibration.createAllPrinterInfoWithDelegate(view);
  view->clearCalibLinkInfo(calibration);
  calibration.redrawCalibTabWithDelegate(view);
}

void OVManagementLaunch::updateAlmValueOnManagePrinter() const {
  CPrinterList* list = listModel_.GetCurrentPrinterList();
  if (!list) return;
  const char* const types[] = {"usb", "ipv4", "ipv6", "bonjour"};
  uint32_t counts[4] = {};
  for (uint32_t id : list->GetPrinterIds()) {
    std::string type;
    list->GetPortType(id, type);
    bool known = false;
    for (int i = 0; i < 4; ++i)
      if (strcasecmp(type.c_str(), types[i]) == 0) {
        ++counts[i];
        known = true;
      }
    if (!known) LAUNCH_LOG(velmora::logger::kError, 0, "Unknown port type = %s", type.c_str());
  }
  CAlmAdmin* front = CAlmAdmin::GetInstance();
  front->SetCount("RegisterPrinter", static_cast<uint32_t>(list->GetListSize()));
  front->SetCount("RegisterPrinterUSB", counts[0]);
  front->SetCount("RegisterPrinterIPv4", counts[1]);
  front->SetCount("RegisterPrinterIPv6", counts[2]);
  front->SetCount("RegisterPrinterBonjour", counts[3]);
}

}  // namespace velmora::console
