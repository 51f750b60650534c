/*
 * Couples a main presenter with an optional calibration tab presenter and keeps both alive. The
 * factory makes the main presenter first, then the constructor installs its hooks and, when the
 * needed models are present, builds the calibration side. The two then refer to each other:
 * calibration reports progress through the main presenter, which holds a plain pointer back, so
 * the destructor has to take them apart in order.
 */
#include "console/presenters/OVShellMainPresenter.h"

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/Localizer.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVAdmUtilLibBinding.h"
#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVMainWindowPresenter.h"
#include "platform/bundle.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"

namespace velmora::console {

class OVShellMainPresenter::EventReporter : public velmora::console::CalibrationEventReporter {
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
  // The constructor uses the presenter unchecked, so a failed creation has to end here.
  if (!presenter) return nullptr;
  return std::unique_ptr<OVShellMainPresenter>(new OVShellMainPresenter(parts, std::move(presenter)));
}

OVShellMainPresenter::OVShellMainPresenter(const OVMainPresenterParts& parts,
                                           std::unique_ptr<OVMainPresenter> presenter)
    : mPresenter(std::move(presenter)) {
  mPresenter->setUsageCounters(parts.usageCounter);
  mPresenter->setRemoteUiAddressResolver([](std::string& address, const std::string& portName, int32_t nic) {
    return CommonUtil::createRemoteUIAddress(address, portName.c_str(), nic);
  });
  // With no library, or no entry point in it, the starter is left unset.
  if (parts.admUtilLib && parts.admUtilLib->lib().m_pStartWebManual)
    mPresenter->setWebManualStarter(parts.admUtilLib->lib().m_pStartWebManual);
  // These four are dereferenced below. The connection controller is handed on as a pointer, so a
  // null one does not stop the tab from being built.
  if (parts.calibTabInfoMngModel && parts.printerListModel && parts.appSpec && parts.appRunTimeInfo) {
    mEvents = std::make_unique<EventReporter>();
    OVCalibrationTabServices services;
    // Plain pointers into objects this class owns; they must outlive mCalibration.
    services.progress = &mPresenter->calibrationProgressHost();
    services.launcher = &mLauncher;
    services.events = mEvents.get();
    mCalibration = std::make_unique<OVCalibrationTabPresenter>(
        *parts.calibTabInfoMngModel, *parts.printerListModel, *parts.appSpec, parts.connectionController,
        *parts.appRunTimeInfo,
        velmora::commonutil::preferredLocalization(velmora::platform::mainBundle().resourcesPath), services);
    mPresenter->setCalibrationPresenter(mCalibration.get());
    // The hook dereferences mCalibration unchecked, so it is installed only once that exists.
    mPresenter->setSaveAppConfig([this] { mCalibration->saveAppConfig(); });
  }
}

// The tabs' presenters go before the models' late callbacks could reach them.
OVShellMainPresenter::~OVShellMainPresenter() {
  // Unhook first, so mPresenter never holds a dangling pointer; it is destroyed last because
  // calibration was given its progress host.
  mPresenter->setCalibrationPresenter(nullptr);
  mCalibration.reset();
  mPresenter.reset();
}

void OVShellMainPresenter::dispFinishProgressMsg(OVMainWindowPresenter& window) {
  mPresenter->dispFinishProgressMsg(&window);
}

void OVShellMainPresenter::statusBarMessage(OVMainWindowPresenter& window) {
  mPresenter->statusBarMessage(&window);
}

}  // namespace velmora::console
