// The printer-management panel run from the main window, and what follows a save.
#include <strings.h>

#include "AlmCounter/AlmAdmin.h"
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "CommonUtil/CommonUtil.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVManagementUsage.h"
#include "console/presenters/OVPrinterManagementPresenter.h"

#define MAIN_LOG(level, code, ...) VELMORA_LOG_WITH(mLoggingInfo, (level), (code), __VA_ARGS__)

namespace velmora::console {

namespace {

uint32_t settingOrZero(const std::string& text) {
  uint32_t value = 0;
  return CommonUtil::string10_to_uint32(text.c_str(), &value) ? value : 0;
}

}  // namespace

void OVMainPresenter::showPrinterManagementPanelWithPrinterStatusDelegate(
    OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration, bool addMode) {
  const bool saved = runManagementPanel(addMode);
  if (closed_) return;  // the application closed while the panel ran: nothing more goes out
  if (saved) {
    printerListChangedWithDelegate(status);
    refreshCalibrationTab(calibration);
  }
  updateAlmValueOnManagePrinter();
}

void OVMainPresenter::showPrinterManagementPanelIfPrinterUnregistered(
    OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration) {
  if (!mPrinterListModel) {
    MAIN_LOG(velmora::logger::kError, 0, "mPrinterListModel is NULL.");
    return;
  }
  CPrinterList* list = mPrinterListModel->GetCurrentPrinterList();
  if (!list || list->GetListSize() == 0)
    showPrinterManagementPanelWithPrinterStatusDelegate(status, calibration, true);
}

bool OVMainPresenter::runManagementPanel(bool addMode) {
  if (!managementWindows_) return false;
  OVManagementUsage usage(usageCounters_);
  OVPrinterManagementSettings settings;
  if (mAppSpec) {
    settings.hopCount = settingOrZero(mAppSpec->SearchHopCount());
    // The setting is in seconds ("10"), the search takes milliseconds: passed as it stands, a
    // search would listen for answers for 10 ms and miss every printer slower than that.
    settings.searchTimeOut = settingOrZero(mAppSpec->SecondsToMillisecond(mAppSpec->SearchTimeout()));
    settings.cancelInterval = settingOrZero(mAppSpec->SearchCancelInterval());
  }
  settings.appSpec = mAppSpec;
  settings.usage = &usage;
  return RunPrinterManagementPanel(mPrinterListModel, settings, *managementWindows_, this, addMode);
}

// The calibration information of the new list is fetched anew and the tab drawn without its links.
void OVMainPresenter::refreshCalibrationTab(OVCalibrationTabDelegate* view) {
  OVCalibrationTabPresenter* calibration = calibrationPresenter();
  if (!calibration || !view || !mCalibTabInfoMngModel) return;
  // Fetches still running for printers the new list keeps go on and redraw the tab when they end;
  // the new pass does not wait for them.
  if (!mCalibTabInfoMngModel->ClearAllPrinterInfo())
    MAIN_LOG(velmora::logger::kInfo, 0, "calibration fetches of listed printers still run: kept.");
  calibration->createAllPrinterInfoWithDelegate(view);
  view->clearCalibLinkInfo(*calibration);
  calibration->redrawCalibTabWithDelegate(view);
}

void OVMainPresenter::updateAlmValueOnManagePrinter() const {
  CPrinterList* list = mPrinterListModel ? mPrinterListModel->GetCurrentPrinterList() : nullptr;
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
    if (!known) MAIN_LOG(velmora::logger::kError, 0, "Unknown port type = %s", type.c_str());
  }
  CAlmAdmin* front = CAlmAdmin::GetInstance();
  front->SetCount("RegisterPrinter", static_cast<uint32_t>(list->GetListSize()));
  front->SetCount("RegisterPrinterUSB", counts[0]);
  front->SetCount("RegisterPrinterIPv4", counts[1]);
  front->SetCount("RegisterPrinterIPv6", counts[2]);
  front->SetCount("RegisterPrinterBonjour", counts[3]);
}

}  // namespace velmora::console
