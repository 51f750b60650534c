#include "presenters/OVShellMainPresenter.h"

#include <strings.h>

#include "AlmCounter/AlmAdmin.h"
#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/Localizer.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "platform/bundle.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "presenters/AppRunTimeInfo.h"
#include "presenters/OVAdmUtilLibBinding.h"
#include "presenters/OVAnalyticsFacade.h"
#include "presenters/OVMainWindowPresenter.h"
#include "presenters/OVManagementUsage.h"
#include "presenters/OVPrinterManagementPresenter.h"

namespace {

uint32_t settingOrZero(const std::string& text) {
  uint32_t value = 0;
  return CommonUtil::string10_to_uint32(text.c_str(), &value) ? value : 0;
}

}  // namespace

class OVShellMainPresenter::ProgressHost : public OVCalibrationProgressHost {
 public:
  explicit ProgressHost(OVMainPresenter& presenter) : presenter_(presenter) {}
  void startProgressWithType(int kind) override { presenter_.startProgressWithType(kind); }
  void stopProgressTimer() override {
    presenter_.stopProgressTimer();
    presenter_.communicationEnded();
  }

 private:
  OVMainPresenter& presenter_;
};

class OVShellMainPresenter::EventReporter : public velmora::ui::CalibrationEventReporter {
 public:
  void sendEvent(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& parameters) override {
    OVAnalyticsFacade::sendNamedEvent(name, parameters);
  }
};

std::unique_ptr<OVShellMainPresenter> OVShellMainPresenter::create(const OVMainPresenterParts& parts) {
  std::unique_ptr<OVMainPresenter> presenter = OVMainPresenter::create(
      parts.printerListModel, parts.printerStatusTabInfoMngModel, parts.calibTabInfoMngModel, parts.appSpec,
      parts.connectionController, parts.loggingInfo, parts.appRunTimeInfo);
  if (!presenter) return nullptr;
  return std::unique_ptr<OVShellMainPresenter>(new OVShellMainPresenter(parts, std::move(presenter)));
}

OVShellMainPresenter::OVShellMainPresenter(const OVMainPresenterParts& parts,
                                           std::unique_ptr<OVMainPresenter> presenter)
    : mParts(parts), mPresenter(std::move(presenter)) {
  mUsage = [counters = parts.usageCounter, analytics = parts.analytics](const std::string& kind,
                                                                        const std::string& name) {
    if (kind == "count" && counters) counters->CountUp(name);
    if (kind == "screen" && analytics) analytics->SendScreen(name);
  };
  mPresenter->setSaveAppConfig([this] { saveAppConfig(); });
  mPresenter->setRemoteUiAddressResolver([](std::string& address, const std::string& portName, int32_t nic) {
    return CommonUtil::createRemoteUIAddress(address, portName.c_str(), nic);
  });
  if (parts.admUtilLib && parts.admUtilLib->lib().m_pStartWebManual)
    mPresenter->setWebManualStarter(parts.admUtilLib->lib().m_pStartWebManual);
  if (parts.calibTabInfoMngModel && parts.printerListModel && parts.appSpec && parts.appRunTimeInfo) {
    mProgressHost = std::make_unique<ProgressHost>(*mPresenter);
    mEvents = std::make_unique<EventReporter>();
    OVCalibrationTabServices services;
    services.progress = mProgressHost.get();
    services.launcher = &mLauncher;
    services.events = mEvents.get();
    mCalibration = std::make_unique<OVCalibrationTabPresenter>(
        *parts.calibTabInfoMngModel, *parts.printerListModel, *parts.appSpec, parts.connectionController,
        *parts.appRunTimeInfo,
        velmora::commonutil::preferredLocalization(velmora::platform::mainBundle().resourcesPath), services);
  }
}

// The tabs' presenters go before the models' late callbacks could reach them.
OVShellMainPresenter::~OVShellMainPresenter() {
  mAlive.reset();
  mCalibration.reset();
  mPresenter.reset();
}

// The settings, then the bar counters, before the close step waits for communication to end.
void OVShellMainPresenter::saveAppConfig() {
  if (mCalibration)
    mCalibration->saveAppConfig();
  else if (mParts.appSpec && mParts.appRunTimeInfo)
    mParts.appSpec->SaveAppSetting(false, 0, mParts.appSpec->PrinterSelectedMediaList(),
                                   mParts.appRunTimeInfo->GetPrinterStatusDispItems());
  if (mParts.usageCounter) {
    mParts.usageCounter->SetString("StatusBarDisplay", mVisibleStatusBar ? "ON" : "OFF");
    mParts.usageCounter->SetString("ToolBarDisplay", mVisibleToolBar ? "ON" : "OFF");
  }
}

bool OVShellMainPresenter::closeApp(bool powerOff, bool visibleToolBar, bool visibleStatusBar) {
  mVisibleToolBar = visibleToolBar;
  mVisibleStatusBar = visibleStatusBar;
  if (!mPresenter->closeAppWithMode(powerOff, visibleToolBar, visibleStatusBar)) return false;
  mClosed = true;
  return true;
}

void OVShellMainPresenter::dispFinishProgressMsg(OVMainWindowPresenter& window) {
  mPresenter->dispFinishProgressMsg(&window);
}

void OVShellMainPresenter::statusBarMessage(OVMainWindowPresenter& window) {
  mPresenter->statusBarMessage(&window);
}

void OVShellMainPresenter::showPrinterManagementPanel(OVMainPresenterPrinterStatusDelegate* status,
                                                      OVCalibrationTabDelegate* calibration, bool addMode) {
  const bool saved = runManagementPanel(addMode);
  if (mClosed) return;  // the application closed while the panel ran: nothing more goes out
  if (saved) {
    mPresenter->printerListChangedWithDelegate(status);
    refreshCalibrationTab(calibration);
  }
  updateAlmValueOnManagePrinter();
}

bool OVShellMainPresenter::runManagementPanel(bool addMode) {
  if (!mManagementWindows) return false;
  OVManagementUsage usage(mParts.usageCounter);
  OVPrinterManagementSettings settings;
  if (CAppSpec* spec = mParts.appSpec) {
    settings.hopCount = settingOrZero(spec->SearchHopCount());
    // The setting is in seconds ("10"), the search takes milliseconds: passed as it stands, a
    // search would listen for answers for 10 ms and miss every printer slower than that.
    settings.searchTimeOut = settingOrZero(spec->SecondsToMillisecond(spec->SearchTimeout()));
    settings.cancelInterval = settingOrZero(spec->SearchCancelInterval());
  }
  settings.appSpec = mParts.appSpec;
  settings.usage = &usage;
  return RunPrinterManagementPanel(mParts.printerListModel, settings, *mManagementWindows, mPresenter.get(),
                                   addMode);
}

// The calibration information of the new list is fetched anew and the tab drawn without its links.
void OVShellMainPresenter::refreshCalibrationTab(OVCalibrationTabDelegate* view) {
  if (!mCalibration || !view || !mParts.calibTabInfoMngModel) return;
  // Fetches still running for printers the new list keeps go on and redraw the tab when they end;
  // the new pass does not wait for them.
  if (!mParts.calibTabInfoMngModel->ClearAllPrinterInfo())
    VELMORA_LOG_WITH(mParts.loggingInfo, velmora::logger::kInfo, 0,
                     "calibration fetches of listed printers still run: kept.");
  mCalibration->createAllPrinterInfoWithDelegate(view);
  view->clearCalibLinkInfo(*mCalibration);
  mCalibration->redrawCalibTabWithDelegate(view);
}

void OVShellMainPresenter::showPrinterManagementPanelIfPrinterUnregistered(
    OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration) {
  if (!mParts.printerListModel) {
    VELMORA_LOG_WITH(mParts.loggingInfo, velmora::logger::kError, 0, "mPrinterListModel is NULL.");
    return;
  }
  CPrinterList* list = mParts.printerListModel->GetCurrentPrinterList();
  if (!list || list->GetListSize() == 0) showPrinterManagementPanel(status, calibration, true);
}

// The registered printers by connection, for the usage-counter front.
void OVShellMainPresenter::updateAlmValueOnManagePrinter() const {
  CPrinterList* list = mParts.printerListModel ? mParts.printerListModel->GetCurrentPrinterList() : nullptr;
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
    if (!known)
      VELMORA_LOG_WITH(mParts.loggingInfo, velmora::logger::kError, 0, "Unknown port type = %s",
                       type.c_str());
  }
  CAlmAdmin* front = CAlmAdmin::GetInstance();
  front->SetCount("RegisterPrinter", static_cast<uint32_t>(list->GetListSize()));
  front->SetCount("RegisterPrinterUSB", counts[0]);
  front->SetCount("RegisterPrinterIPv4", counts[1]);
  front->SetCount("RegisterPrinterIPv6", counts[2]);
  front->SetCount("RegisterPrinterBonjour", counts[3]);
}
