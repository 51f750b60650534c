#include "console/presenters/OVMainPresenter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <utility>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/Localizer.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "OVMainPresenterContext.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "admbase/web_manual_address.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/CalibTabState.h"
#include "console/presenters/CalibrationLaunch.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAdmUtilLibBinding.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVPresenterBuilder.h"
#include "console/presenters/OVShellInterfaces.h"
#include "console/presenters/StatusText.h"
#include "platform/bundle.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "platform/regular_file.h"
#include "platform/ui_services.h"
#include "platform/url_launcher.h"

namespace velmora::console {

namespace platform = velmora::platform;

#define MAIN_LOG(level, code, ...) VELMORA_LOG_WITH(mLoggingInfo, (level), (code), __VA_ARGS__)
#define STATIC_LOG(level, code, ...) VELMORA_APPLOG((level), (code), __VA_ARGS__)

namespace {

constexpr const char* kUpdateControl = "OV_UPDATE_CONTROL";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The host of an http or https address, without port or brackets; nothing for any other form
// (also one with user information, which could make an address look like another host).
std::optional<std::string> webHostOf(const std::string& url) {
  if (!platform::isWebUrl(url)) return std::nullopt;
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  const std::string schemeText = lower(url.substr(0, scheme));
  if (schemeText != "http" && schemeText != "https") return std::nullopt;
  const size_t start = scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    return lower(authority.substr(1, close - 1));
  }
  return lower(authority.substr(0, authority.find(':')));
}

// The address part of a port name: "127.0.0.2:41234" -> "127.0.0.2", "[fe80::1]:80" -> "fe80::1".
std::string addressOfPortName(const std::string& portName) {
  if (!portName.empty() && portName.front() == '[') {
    const size_t close = portName.find(']');
    return lower(portName.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }
  if (std::count(portName.begin(), portName.end(), ':') == 1)
    return lower(portName.substr(0, portName.find(':')));
  return lower(portName);
}

std::string firstLocalization() {
  const std::string& resources = platform::mainBundle().resourcesPath;
  return velmora::commonutil::preferredLocalization(resources);
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------------

namespace {

class AnalyticsEventReporter : public velmora::console::CalibrationEventReporter {
 public:
  void sendEvent(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& parameters) override {
    OVAnalyticsFacade::sendNamedEvent(name, parameters);
  }
};

}  // namespace

struct OVMainPresenter::OwnedCalibration {
  AnalyticsEventReporter events;
  velmora::console::RootApplicationLauncher launcher;
  std::unique_ptr<OVCalibrationTabPresenter> presenter;
};

std::unique_ptr<OVMainPresenter> OVMainPresenter::create(
    CMngPrinterListModel* printerListModel, CPrinterStatusTabInfoMngModel* printerStatusTabInfoMngModel,
    CCalibTabInfoMngModel* calibTabInfoMngModel, CAppSpec* appSpec,
    CConnectionController* connectionController, const LoggingInfo* loggingInfo,
    CAppRunTimeInfo* appRunTimeInfo) {
  if (!appRunTimeInfo) {
    VELMORA_LOG_WITH(loggingInfo, velmora::logger::kError, 0, "invalid parameter.");
    return nullptr;
  }
  return std::unique_ptr<OVMainPresenter>(
      new OVMainPresenter(printerListModel, printerStatusTabInfoMngModel, calibTabInfoMngModel, appSpec,
                          connectionController, loggingInfo, appRunTimeInfo));
}

std::unique_ptr<OVMainPresenter> OVMainPresenter::createForConsole(const OVMainPresenterParts& parts) {
  std::unique_ptr<OVMainPresenter> presenter =
      create(parts.printerListModel, parts.printerStatusTabInfoMngModel, parts.calibTabInfoMngModel,
             parts.appSpec, parts.connectionController, parts.loggingInfo, parts.appRunTimeInfo);
  if (!presenter) return nullptr;
  presenter->setUsageCounters(parts.usageCounter);
  if (parts.admUtilLib && parts.admUtilLib->lib().m_pStartWebManual)
    presenter->setWebManualStarter(parts.admUtilLib->lib().m_pStartWebManual);
  if (parts.calibTabInfoMngModel && parts.printerListModel && parts.appSpec && parts.appRunTimeInfo) {
    auto owned = std::make_unique<OwnedCalibration>();
    OVCalibrationTabServices services;
    services.progress = presenter->calibrationProgress_.get();
    services.launcher = &owned->launcher;
    services.events = &owned->events;
    owned->presenter = std::make_unique<OVCalibrationTabPresenter>(
        *parts.calibTabInfoMngModel, *parts.printerListModel, *parts.appSpec, parts.connectionController,
        *parts.appRunTimeInfo, firstLocalization(), services);
    OVCalibrationTabPresenter* calibration = owned->presenter.get();
    presenter->ownedCalibration_ = std::move(owned);
    presenter->setSaveAppConfig([calibration] { calibration->saveAppConfig(); });
  }
  return presenter;
}

OVMainPresenter::OVMainPresenter(CMngPrinterListModel* printerListModel,
                                 CPrinterStatusTabInfoMngModel* statusModel,
                                 CCalibTabInfoMngModel* calibModel, CAppSpec* appSpec,
                                 CConnectionController* controller, const LoggingInfo* loggingInfo,
                                 CAppRunTimeInfo* appRunTimeInfo)
    : mPrinterListModel(printerListModel),
      mPrinterStatusTabInfoMngModel(statusModel),
      mCalibTabInfoMngModel(calibModel),
      mAppSpec(appSpec),
      mConnectionController(controller),
      mLoggingInfo(loggingInfo),
      m_pAppRunTimeInfo(appRunTimeInfo),
      mNotifiParam(CallbackContext::make()),
      mValidateParam(CallbackContext::make()),
      langID_(firstLocalization()),
      clock_([] { return std::chrono::steady_clock::now(); }),
      alive_(std::make_shared<const int>(0)) {
  calibrationProgress_ = std::make_unique<CalibrationProgress>(*this);
  mNotifiParam->set(alive_, this);
  mValidateParam->set(alive_, this);
  remoteUiAddress_ = [](std::string& address, const std::string& portName, int32_t nicIndex) {
    return CommonUtil::createRemoteUIAddress(address, portName.c_str(), nicIndex);
  };
  CCommunicationCancel::SetCancelStatusChecker(&OVMainPresenter::CommunicationCancelRequired, this);
}

// The tab presenter it owns goes first, before the models' late callbacks could reach it.
OVMainPresenter::~OVMainPresenter() {
  ownedCalibration_.reset();
  cancelRecheck_.reset();
  if (updateTimer_) updateTimer_->invalidate();
  mNotifiParam->set({}, nullptr);
  mValidateParam->set({}, nullptr);
  alive_.reset();
  if (CCommunicationCancel::GetCancelCallbackParameter() == this)
    CCommunicationCancel::SetCancelStatusChecker(nullptr, nullptr);
}

OVCalibrationTabPresenter* OVMainPresenter::calibrationPresenter() const {
  return ownedCalibration_ ? ownedCalibration_->presenter.get() : nullptr;
}

void OVMainPresenter::forgetPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  mNotifiParam->forgetDelegate(delegate);
  mValidateParam->forgetDelegate(delegate);
}

int OVMainPresenter::CommunicationCancelRequired(void* context) {
  auto* presenter = static_cast<OVMainPresenter*>(context);
  const bool cancel = presenter && presenter->needCancel_;
  const int answer = cancel ? 1 : 0;
  // Every request in flight asks many times a second: the answer is logged when it changes.
  if (!presenter || presenter->loggedCancelAnswer_.exchange(answer) != answer)
    STATIC_LOG(velmora::logger::kInfo, 0,
               cancel ? "Communication Cancel Done." : "Communication Cancel not Done.");
  return answer;
}

void OVMainPresenter::postUpdateControlNotification() const {
  platform::NotificationCenter::defaultCenter().post(kUpdateControl);
}

// ---- Start-up --------------------------------------------------------------------------------

// The save after a partial load writes the list without the records it left out: the file as it
// was read stays beside it, for the operator the alert sends to check it.
void OVMainPresenter::keepListAsRead(const std::string& listPath) const {
  const std::string kept = listPath + ".bad";
  std::error_code error;
  std::filesystem::copy_file(listPath, kept, std::filesystem::copy_options::overwrite_existing, error);
  if (error)
    MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(error.value()),
             "the printer list %s could not be kept as %s.", listPath.c_str(), kept.c_str());
  else
    MAIN_LOG(velmora::logger::kInfo, 0, "the printer list as read is kept as %s.", kept.c_str());
}

void OVMainPresenter::setupPrinterList() {
  if (!mPrinterListModel || !mAppSpec) return;
  const std::string supported = mAppSpec->SupportPrinterListVersion();
  const std::string listPath =
      velmora::commonutil::joinPath(mAppSpec->MngPrinterPath(), mAppSpec->MngPrinterName());
  mPrinterListModel->SetMasterPrinterListFile(listPath);
  const int result = mPrinterListModel->LoadPrinterList();
  if (result == 5) {
    // Something that is no list file stands there (a FIFO, a folder): said once, not taken for none.
    const std::string unusable =
        velmora::platform::unusableFileKind(listPath, velmora::platform::FinalLink::follow);
    if (unusable.empty()) {
      MAIN_LOG(velmora::logger::kInfo, 0, "printer list not exist.");
    } else {
      const std::string said = "the managed printer list " + listPath + " is unusable: it is " + unusable +
                               "; the console starts with an empty list.";
      std::fprintf(stderr, "qelzovc: %s\n", said.c_str());
      MAIN_LOG(velmora::logger::kError, 0, "%s", said.c_str());
    }
    mPrinterListModel->SetLoadedPrinterListVersion(supported);
    return;
  }
  std::string loaded;
  if ((result == 0 || result == 7) && mPrinterListModel->GetLoadedPrinterListVersion(loaded) == 0) {
    MAIN_LOG(velmora::logger::kInfo, 0, "Load PrinterList (app support ver = %s, loaded ver = %s)",
             supported.c_str(), loaded.c_str());
    int32_t order = 0;
    const bool compared = CommonUtil::cmpVersion(loaded.c_str(), supported.c_str(), false, &order);
    if (compared && order == 1)
      MAIN_LOG(velmora::logger::kInfo, 0, "unsupported PrinterList (app support ver < loaded ver)");
    if (compared && order != 1) {
      // Before the alert: a quit while it is up saves the media these printers remember.
      mPrinterListModel->MergeLastSelectedMedia(mAppSpec->PrinterSelectedMediaList());
      if (result == 7) {
        MAIN_LOG(velmora::logger::kInfo, 0, "Load PrinterList part of Printers");
        OVAlert::showAlert(localizedString("IDS_MSG_OV110") + localizedString("IDS_MSG_OV013"),
                           {localizedString("IDOK_M")}, 0);
        // The console ended while the alert was up: the list file stays as it was.
        if (closed_) return;
        keepListAsRead(listPath);
        mPrinterListModel->SaveCurrentPrinterList(true);
      }
      return;
    }
  }
  MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(result), "fail printer load.");
  OVAlert::showAlert(localizedString("IDS_MSG_OV104"), {localizedString("IDOK_M")}, 0);
  mPrinterListModel->ClearCurrentPrinterList();
  mPrinterListModel->SetLoadedPrinterListVersion(supported);
}

void OVMainPresenter::setupPrinterStatuTabWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!delegate) return;
  delegate->updatePrinterStatusListHeader(createColumnHeaderInfo());
  updatePrinterStatusListViewItemWithDelegate(delegate);
  updatePrinterStatusWithDelegate(delegate);
  validateSamePrinterWithDelegate(delegate);
}

// ---- Rows ------------------------------------------------------------------------------------

void OVMainPresenter::updatePrinterStatusListViewItemWithDelegate(
    OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!delegate || !mPrinterListModel) return;
  delegate->removeAllItemsWithPresenter(*this);
  const std::vector<uint32_t> ids = mPrinterListModel->GetCurrentPrinterIds();
  if (ids.empty()) MAIN_LOG(velmora::logger::kInfo, 0, "mng printer nothing.");
  for (uint32_t id : ids) addPrinterWithDelegate(delegate, id);
}

bool OVMainPresenter::managedPrinter(uint32_t printerId, CBasePrinterInfo& printer) const {
  CPrinterList* list = mPrinterListModel->GetCurrentPrinterList();
  if (list && list->GetPrinterInfo(printerId, printer)) return true;
  MAIN_LOG(velmora::logger::kError, 0, "printer is not found. (id = %lu)",
           static_cast<unsigned long>(printerId));
  return false;
}

void OVMainPresenter::addPrinterWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate,
                                             uint32_t printerId) {
  CBasePrinterInfo printer;
  if (!managedPrinter(printerId, printer)) return;
  PrinterStatusRow row;
  row.printerID = printerId;
  row.iconID = ovc_status::NoIcon;
  row.printerName = printer.DisplayName();
  row.port = printer.PortName();
  row.productName = printer.ModelName();
  row.serialNumber = printer.SerialNo();
  delegate->mainPresenterAddPrinter(*this, row);
}

void OVMainPresenter::updatePrinterStatusWithPrinterInfo(uint32_t printerId,
                                                         OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!delegate || !mPrinterListModel) return;
  CBasePrinterInfo printer;
  if (!managedPrinter(printerId, printer)) return;
  PrinterStatusUpdate update;
  update.printerID = printerId;
  if (printer.IsMismatch()) {
    const std::optional<std::string> text = findLocalized("IDS_MSG_OV108");
    if (!text) MAIN_LOG(velmora::logger::kError, 0, "NSLocalizedString(IDS_MSG_OV108) failed.");
    update.status = text.value_or("");
    update.iconID = ovc_status::NoIcon;
  } else if (mPrinterStatusTabInfoMngModel) {
    CPrinterStatusTabInfoMngModel& model = *mPrinterStatusTabInfoMngModel;
    model.GetPrinterStatusMessage(printerId, 1, update.status);
    std::vector<uint32_t> entries;
    model.GetErrWarnPriorityList(printerId, entries);
    update.occurredNum = static_cast<uint32_t>(entries.size());
    ovc_status::E_Status_Icon_Id icon = ovc_status::NoIcon;
    model.GetStatusIconId(printerId, 1, icon);
    update.iconID = static_cast<int>(icon);
    if (!model.GetDeviceLocation(printerId, &update.deviceLocation)) {
      MAIN_LOG(velmora::logger::kError, 0, "failed to get device location. printerId[%u]", printerId);
      update.deviceLocation.clear();
    }
    if (!model.GetFirmVersion(printerId, &update.firmVersion)) {
      MAIN_LOG(velmora::logger::kError, 0, "failed to get firmware version. printerId[%u]", printerId);
      update.firmVersion.clear();
    }
  }
  delegate->updatePrinterStatusWithPresenter(*this, update);
}

// ---- Refresh ---------------------------------------------------------------------------------

void OVMainPresenter::updatePrinterStatusWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  startProgressWithType(1);
  const bool updating = isPrinterStatusUpdating();
  MAIN_LOG(velmora::logger::kDebug, 0, "OnClickGetPrinterStatus (is updating = %d)", updating ? 1 : 0);
  if (updating || !mPrinterStatusTabInfoMngModel || !delegate) return;
  communicationEnded();
  delegate->clearPrinterStatusItemsWithPresenter(*this);
  delegate->clearSummaryMessageWithPresenter(*this);
  mNotifiParam->setDelegate(delegate);
  mPrinterStatusTabInfoMngModel->UpdatePrinterStatus(
      &OVMainPresenter::MainPresenterNotifyFunc,
      &OVMainPresenter::MainPresenterNotifyCompleteGetPrinterStatus, mNotifiParam,
      &CCommunicationCancel::cbCommunicationCancel, CCommunicationCancel::GetCancelCallbackParameter());
}

void OVMainPresenter::MainPresenterNotifyFunc(uint32_t printerId, void* context) {
  auto* param = static_cast<CallbackContext*>(context);
  if (!param) return;
  ++param->answered;
  const CallbackContext::Snapshot target = param->snapshot();
  if (!target.presenter) return;
  // Answers that come close together share one call on the main thread, which draws their rows in
  // answer order; the owner check runs on the main thread, where the presenter is destroyed, so a
  // presenter that has gone is never reached.
  if (param->pushAnswered(printerId))
    platform::runOnMainThread(
        target.owner, [presenter = target.presenter, param] { presenter->showAnsweredPrinters(param); });
  platform::NotificationCenter::defaultCenter().post(kUpdateControl);
}

bool OVMainPresenter::drawAnsweredSlice(CallbackContext* param) {
  // At most 64 rows, and no more once a frame's time has gone (a row's reads may wait for the log).
  constexpr size_t kRowsPerSlice = 64;
  constexpr auto kSliceTime = std::chrono::milliseconds(16);
  const auto sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
  bool more = true;
  for (size_t drawn = 0; more && drawn < kRowsPerSlice && std::chrono::steady_clock::now() < sliceEnd;
       ++drawn)
    for (const uint32_t printerId : param->takeAnswered(1, more))
      updatePrinterStatusWithPrinterInfo(printerId, param->delegate());
  return more;
}

void OVMainPresenter::showAnsweredPrinters(CallbackContext* param) {
  // A slice at a time, so that the event loop turns between slices of a large fleet. Once the
  // refresh is ending, its end draws what is left.
  if (refreshEnding_ || !drawAnsweredSlice(param)) return;
  velmora::platform::TimerService* timers = velmora::platform::uiServices().timers;
  if (!timers) {
    showAnsweredPrinters(param);
    return;
  }
  answeredSlice_ = timers->schedule(std::chrono::milliseconds(0), false, [this, param] {
    answeredSlice_.reset();
    showAnsweredPrinters(param);
  });
}

void OVMainPresenter::MainPresenterNotifyCompleteGetPrinterStatus(void* context, uint32_t result) {
  STATIC_LOG(velmora::logger::kTrace, result, "MainPresenterNotifyCompleteGetPrinterStatus");
  auto* param = static_cast<CallbackContext*>(context);
  if (!param) return;
  const CallbackContext::Snapshot target = param->snapshot();
  if (!target.presenter) return;
  platform::runOnMainThread(
      target.owner,
      [presenter = target.presenter, param, result] {
        presenter->refreshCompleted(result, param->delegate());
      },
      true);
  platform::NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVMainPresenter::refreshCompleted(uint32_t result, OVMainPresenterPrinterStatusDelegate* delegate) {
  // The rows of answers still waiting are drawn before the end of the refresh, a slice at a time
  // as while it ran: a fleet's answers may have come faster than their slices.
  velmora::platform::TimerService* timers = velmora::platform::uiServices().timers;
  const bool resumed = std::exchange(refreshEnding_, true);
  while (drawAnsweredSlice(mNotifiParam)) {
    if (!timers) continue;
    answeredSlice_ = timers->schedule(std::chrono::milliseconds(0), false, [this, result, delegate] {
      answeredSlice_.reset();
      refreshCompleted(result, delegate);
    });
    return;
  }
  refreshEnding_ = false;
  answeredSlice_.reset();
  if (delegate) {
    if (result == 2)
      delegate->showMessageDialogWithPresenter(*this);
    else
      delegate->redrawPrinterStatusTabWithPresenter(*this);
  }
  stopProgressTimer();
  communicationEnded();
  if (resumed) postUpdateControlNotification();  // the end's own notice came while rows were left
}

std::string OVMainPresenter::summaryMessage() const {
  if (!mPrinterStatusTabInfoMngModel || isPrinterStatusUpdating()) return {};
  std::vector<std::string> lines;
  mPrinterStatusTabInfoMngModel->GetSummaryMessage(lines);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n\r\n";
    text += lines[i];
  }
  return text;
}

bool OVMainPresenter::isPrinterStatusUpdating() const {
  // Its last rows still being drawn, the refresh has not ended.
  return refreshEnding_ || (mPrinterStatusTabInfoMngModel && mPrinterStatusTabInfoMngModel->Updating());
}

bool OVMainPresenter::calibFetching() const {
  return velmora::console::calibDuringUpdate(mCalibTabInfoMngModel);
}

bool OVMainPresenter::isCommunicating() const {
  return isPrinterStatusUpdating() || calibFetching() ||
         (mPrinterListModel && mPrinterListModel->IsValidating());
}

void OVMainPresenter::printerListChangedWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  if (mPrinterListModel) mPrinterListModel->ClearAllSelectedPrinter();
  updatePrinterStatusListViewItemWithDelegate(delegate);
  updatePrinterStatusWithDelegate(delegate);
  if (delegate) delegate->redrawPrinterStatusTabWithPresenter(*this);
  startProgressWithType(4);
}

// ---- Selection -------------------------------------------------------------------------------

bool OVMainPresenter::selectPrinter(uint32_t printerId) {
  bool answer = false;
  if (mPrinterListModel) {
    mPrinterListModel->ClearAllSelectedPrinter();
    const int code = mPrinterListModel->SelectPrinter(printerId);
    if (code != 0)
      MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(code), "fail SelectPrinter (id = %u)",
               printerId);
    answer = code == 0;
  }
  platform::NotificationCenter::defaultCenter().post(kUpdateControl, this);
  return answer;
}

void OVMainPresenter::deselectPrinter() {
  if (mPrinterListModel) mPrinterListModel->ClearAllSelectedPrinter();
  platform::NotificationCenter::defaultCenter().post(kUpdateControl, this);
}

bool OVMainPresenter::isSelectedPrinter() const {
  return mPrinterListModel && !mPrinterListModel->GetSelectedPrinterId().empty();
}

bool OVMainPresenter::getSelectedPrinterId(uint32_t* printerId) const {
  if (printerId) *printerId = 0;
  const std::vector<uint32_t> ids =
      mPrinterListModel ? mPrinterListModel->GetSelectedPrinterId() : std::vector<uint32_t>{};
  if (ids.empty()) {
    MAIN_LOG(velmora::logger::kDebug, 0, "selected printers nothing.");
    return false;
  }
  if (ids.size() > 1) {
    MAIN_LOG(velmora::logger::kDebug, 0, "selected multi");
    return false;
  }
  if (printerId) *printerId = ids.front();
  return true;
}

std::optional<uint32_t> OVMainPresenter::singleSelectedPrinter() const {
  uint32_t id = 0;
  if (!getSelectedPrinterId(&id)) return std::nullopt;
  return id;
}

bool OVMainPresenter::getSelectedPrinterModelName(std::string& modelName) const {
  const std::optional<uint32_t> id = singleSelectedPrinter();
  if (!id) {
    MAIN_LOG(velmora::logger::kInfo, 0, "getSelectedPrinterId is failed.");
    return false;
  }
  CPrinterList* list = mPrinterListModel->GetCurrentPrinterList();
  CBasePrinterInfo printer;
  if (!list || !list->GetPrinterInfo(*id, printer)) {
    MAIN_LOG(velmora::logger::kError, 0, "GetPrinterInfo() is failed. printerId=[%d]", static_cast<int>(*id));
    return false;
  }
  modelName = printer.ModelName();
  return true;
}

// ---- Validation, cancel, close ---------------------------------------------------------------

void OVMainPresenter::validateSamePrinterWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!mPrinterListModel || mPrinterListModel->GetCurrentPrinterIds().empty()) return;
  mValidateParam->setDelegate(delegate);
  const int result = mPrinterListModel->ValidateSamePrinter(
      &CCommunicationCancel::cbCommunicationCancel, CCommunicationCancel::GetCancelCallbackParameter(),
      mConnectionController, &OVMainPresenter::MainPresenterValidateCompletedCallback, mValidateParam);
  if (result == 3) {
    MAIN_LOG(velmora::logger::kError, 3, "validateSamePrinterWithDelegate result is MPL_E_FAITAL");
    if (delegate) delegate->showMessageDialogWithPresenter(*this);
  }
  MAIN_LOG(velmora::logger::kDebug, static_cast<uint32_t>(result), "called validateSamePrinterWithDelegate");
}

void OVMainPresenter::MainPresenterValidateCompletedCallback(uint32_t result, void* context) {
  auto* param = static_cast<CallbackContext*>(context);
  if (param) {
    if (result == 3)
      STATIC_LOG(velmora::logger::kError, 3, "MainPresenterValidateCompletedCallback result is MPL_E_FAITAL");
    const CallbackContext::Snapshot target = param->snapshot();
    if (target.presenter)
      platform::runOnMainThread(
          target.owner,
          [presenter = target.presenter, param, result] {
            presenter->validationCompleted(result, param->delegate());
          },
          true);
    platform::runOnMainThread([] { platform::NotificationCenter::defaultCenter().post(kUpdateControl); });
  }
  STATIC_LOG(velmora::logger::kDebug, 0, "called MainPresenterValidateCompletedCallback pCallbackParam[%p]",
             context);
}

void OVMainPresenter::validationCompleted(uint32_t result, OVMainPresenterPrinterStatusDelegate* delegate) {
  if (result == 3 && delegate) delegate->showMessageDialogWithPresenter(*this);
  communicationEnded();
}

void OVMainPresenter::communicationEnded() {
  if (!cancelLeftByRefusedClose_) return;
  if (isCommunicating()) {
    // A model reports its end before it clears its own mark: look again shortly.
    velmora::platform::TimerService* timers = velmora::platform::uiServices().timers;
    if (timers && !cancelRecheck_)
      cancelRecheck_ =
          timers->schedule(std::chrono::milliseconds(200), true, [this] { communicationEnded(); });
    return;
  }
  cancelRecheck_.reset();
  cancelLeftByRefusedClose_ = false;
  needCancel_ = false;
  MAIN_LOG(velmora::logger::kInfo, 0,
           "communication ended after a refused close: printers are reached again.");
}

bool OVMainPresenter::closeAppWithMode(bool powerOff, bool isVisibleToolBar, bool isVisibleStatusBar) {
  cancelCommunication();
  if (saveAppConfig_) {
    saveAppConfig_();
  } else if (mAppSpec && m_pAppRunTimeInfo) {
    mAppSpec->SaveAppSetting(false, 0, mAppSpec->PrinterSelectedMediaList(),
                             m_pAppRunTimeInfo->GetPrinterStatusDispItems());
  }
  // Before the wait for communication to end, which a termination may cut short.
  if (usageCounters_) {
    usageCounters_->SetString("StatusBarDisplay", isVisibleStatusBar ? "ON" : "OFF");
    usageCounters_->SetString("ToolBarDisplay", isVisibleToolBar ? "ON" : "OFF");
  }
  if (isCommunicating()) {
    MAIN_LOG(velmora::logger::kInfo, 0, "closeApp. but Communicating.");
    if (powerOff) {
      // The termination is refused: the console goes on, so the cancel is lifted once the
      // communication it cut short has ended.
      cancelLeftByRefusedClose_ = true;
      return false;
    }
    closing_ = true;
    if (closeWaitWindow_) closeWaitWindow_(true, localizedString("IDS_MSG_OV070"));
    if (platform::ModalSessionService* sessions = platform::uiServices().modalSessions)
      sessions->runWhile([this] { return isCommunicating(); }, std::chrono::milliseconds(100));
    if (closeWaitWindow_) closeWaitWindow_(false, {});
    closing_ = false;
  }
  cancelLeftByRefusedClose_ = false;
  for (const std::string& path : velmora::console::calibWorkingFolders(mCalibTabInfoMngModel))
    CommonUtil::deleteWorkingFolder(false, path.c_str());
  if (mPrinterStatusTabInfoMngModel)
    for (const std::string& path : mPrinterStatusTabInfoMngModel->GetPrinterWorkingFolderPathList())
      CommonUtil::deleteWorkingFolder(false, path.c_str());
  closed_ = true;
  return true;
}

// ---- Side commands ---------------------------------------------------------------------------

void OVMainPresenter::showDeviceInfoPanel() {
  const std::optional<uint32_t> id = singleSelectedPrinter();
  if (!id || !mPrinterStatusTabInfoMngModel) return;
  CPrinterStatusTabInfoMngModel& model = *mPrinterStatusTabInfoMngModel;
  DeviceInfoPanelValues values;
  std::vector<uint32_t> priorities;
  model.GetCountablePriorityList(*id, priorities);
  for (uint32_t priority : priorities) {
    ovc_status::E_Status_Icon_Id icon = ovc_status::NoIcon;
    model.GetStatusIconId(*id, priority, icon);
    DeviceInfoDetail detail;
    detail.iconID = static_cast<uint32_t>(icon);
    model.GetPrinterStatusMessage(*id, priority, detail.status);
    values.details.push_back(std::move(detail));
  }
  CPrinterList* list = mPrinterListModel->GetCurrentPrinterList();
  CBasePrinterInfo printer;
  if (!list || !list->GetPrinterInfo(*id, printer)) {
    MAIN_LOG(velmora::logger::kDebug, 0, "GetPrinterInfo() failed. printerId[%u]", *id);
    return;
  }
  values.printerName = printer.DisplayName();
  values.productName = printer.ModelName();
  values.port = printer.PortName();
  if (!model.GetDeviceLocation(*id, &values.location)) {
    MAIN_LOG(velmora::logger::kError, 0, "failed to get device location. printerId[%u]", *id);
    values.location.clear();
  }
  if (!model.GetFirmVersion(*id, &values.firmVersion)) {
    MAIN_LOG(velmora::logger::kError, 0, "failed to get firmware version. printerId[%u]", *id);
    values.firmVersion.clear();
  }
  values.serialNumber = printer.SerialNo();
  if (deviceInfoPanel_) deviceInfoPanel_(values);
}

void OVMainPresenter::showPreferencesPanelWithPrinterStatusDelegate(
    OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!mAppSpec) {
    MAIN_LOG(velmora::logger::kError, 0, "mAppSpec is NULL");
    return;
  }
  if (!preferencesPanel_) return;
  if (preferencesPanel_(*m_pAppRunTimeInfo, mAppSpec->GetDefaultPrinterStatusDispItems(),
                        getDispItemNameDictionary()) == 1 &&
      delegate)
    delegate->updatePrinterStatusListHeader(createColumnHeaderInfo());
}

void OVMainPresenter::launchWebManual() {
  const std::string base = "https://" + webManualHost_ + "/rd2.cgi" + "?";
  const std::string version = "SFV=" + (mAppSpec ? mAppSpec->RegistryAppVer() : std::string());
  unsigned short language = 0;
  CommonUtil::convertLocaleIdentifierToWindowsLocaleCode(langID_.c_str(), &language);
  const char* const separator = "&";
  const char* const function = "FNC=OVC";
  const char* const content = "CTV=CO";
  const char* const page = "CTN=OVC%2FTop.html";
  MAIN_LOG(velmora::logger::kDebug, 0, "[%s]-[%s]-[%s]-[%s]-[%d]-[%s]-[%s]", base.c_str(), separator,
           function, version.c_str(), static_cast<int>(language), content, page);
  const int result = webManual_ ? webManual_(nullptr, base.c_str(), separator, function, nullptr,
                                             version.c_str(), language, content, page)
                                : 0;
  if (result != 1) {
    MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(result), "Failed to StartWebManual.");
    // The address the plug-in built from the same pieces and tried to open.
    showPageNotOpened(admbase::webManualAddress(base.c_str(), separator, function, nullptr, version.c_str(),
                                                language, content, page));
  }
}

void OVMainPresenter::showPageNotOpened(const std::string& address) {
  OVAlert::showAlert(localizedFormat("IDS_MSG_PAGE_NOT_OPENED", {address}), {localizedString("IDOK_M")}, 0);
}

void OVMainPresenter::launchRemoteUIWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  const std::optional<uint32_t> id = singleSelectedPrinter();
  if (!id || !mPrinterListModel) return;
  CPrinterList* list = mPrinterListModel->GetCurrentPrinterList();
  std::string portType, portName;
  if (!list || !list->GetPortType(*id, portType) || !list->GetPortName(*id, portName)) {
    MAIN_LOG(velmora::logger::kError, 0, "unknown printer id (%d)", static_cast<int>(*id));
    return;
  }
  if (lower(portType) == "usb") {
    if (delegate) delegate->showMessageDialogWithPresenter(*this, 0);
    return;
  }
  if (lower(portType) == "ipv6") {
    if (delegate) delegate->showMessageDialogWithPresenter(*this, 1);
    return;
  }
  CBasePrinterInfo printer;
  if (!list->GetPrinterInfo(*id, printer)) {
    MAIN_LOG(velmora::logger::kError, 0, "failed GetPrinterInfo. id (%d)", static_cast<int>(*id));
    return;
  }
  std::string address;
  const int answer = remoteUiAddress_ ? remoteUiAddress_(address, printer.PortName(), printer.NicIndex()) : 1;
  if (answer < 0) {
    if (delegate) delegate->showMessageDialogWithPresenter(*this, 2);
    return;
  }
  if (answer > 0) {
    MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(answer), "fail createRemoteUIAddress. (rui=%s)",
             address.c_str());
    return;
  }
  // The address comes from the network: only a web page on the printer itself is opened.
  const std::optional<std::string> host = webHostOf(address);
  if (!host || *host != addressOfPortName(printer.PortName())) {
    MAIN_LOG(velmora::logger::kError, 0, "refused web-interface address. (url=%s)", address.c_str());
    return;
  }
  platform::UrlLauncher* urls = platform::uiServices().urls;
  if (!urls || !urls->openUrl(address)) {
    MAIN_LOG(velmora::logger::kError, 0, "failed openURL. (url=%s)", address.c_str());
    showPageNotOpened(address);
  }
}

}  // namespace velmora::console
