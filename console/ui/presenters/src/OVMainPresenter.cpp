/*
 * Joins the main window's commands to the printer list, status and calibration models: it loads
 * the managed list, keeps the selection, starts the validation and closes the console. Status,
 * information and management commands are handed on to helper objects, and the calibration tab has
 * a presenter of its own in OwnedCalibration. Model callbacks are static and come back through a
 * context and the main thread. The shared state to watch is needCancel_: running requests ask for
 * it through CommunicationCancelRequired, and after a refused close it is lifted only once
 * isCommunicating() is false.
 */
#include "console/presenters/OVMainPresenter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "AlmCounter/AlmAdmin.h"
#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/Localizer.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "OVCallbackContext.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "admbase/web_manual_address.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/CalibTabState.h"
#include "console/presenters/CalibrationLaunch.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVManagementLaunch.h"
#include "console/presenters/OVStatusRefresh.h"
#include "platform/bundle.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "platform/regular_file.h"
#include "platform/ui_services.h"

namespace velmora::console {

namespace platform = velmora::platform;

// For members only, as it writes with this presenter's mLoggingInfo.
#define MAIN_LOG(level, code, ...) VELMORA_LOG_WITH(mLoggingInfo, (level), (code), __VA_ARGS__)
// For the static callbacks, which have no presenter whose logging info they could use.
#define STATIC_LOG(level, code, ...) VELMORA_APPLOG((level), (code), __VA_ARGS__)

namespace {

constexpr const char* kUpdateControl = "OV_UPDATE_CONTROL";
// cmpVersion's order when the first version is the later one.
constexpr int32_t kVersionLater = 1;
// The preferences window's answer for OK.
constexpr int kPanelOk = 1;
// The administration utility's answer when it opened the online manual.
constexpr int kWebManualOpened = 1;

// Its answer becomes langID_, which is handed to the calibration tab and decides the language code
// of the online manual.
std::string firstLocalization() {
  const std::string& resources = platform::mainBundle().resourcesPath;
  return velmora::commonutil::preferredLocalization(resources);
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------------

namespace {

// Lets the calibration side report through an interface, while the events end in the static
// analytics facade.
class AnalyticsEventReporter : public velmora::console::CalibrationEventReporter {
 public:
  void sendEvent(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& parameters) override {
    OVAnalyticsFacade::sendNamedEvent(name, parameters);
  }
};

}  // namespace

// The calibration fetches' end also ends a communication, which may lift a cancel left by a
// refused close.
class OVMainPresenter::CalibrationProgress : public OVCalibrationProgressHost {
 public:
  // Holds a plain reference, so it must not be used once the presenter is gone.
  explicit CalibrationProgress(OVMainPresenter& presenter) : presenter_(presenter) {}
  void startProgressWithType(int kind) override { presenter_.startProgressWithType(kind); }
  void stopProgressTimer() override {
    presenter_.stopProgressTimer();
    // Called at each end even though other communication may still be running; communicationEnded
    // tests that itself.
    presenter_.communicationEnded();
  }

 private:
  OVMainPresenter& presenter_;
};

// Members are destroyed in reverse order, so the presenter goes before the reporter and the
// launcher it is given pointers to. Anything else it is to use belongs above it.
struct OVMainPresenter::OwnedCalibration {
  AnalyticsEventReporter events;
  velmora::console::RootApplicationLauncher launcher;
  std::unique_ptr<OVCalibrationTabPresenter> presenter;
};

// The constructor takes references, so null pointers are turned away here with nullptr. The
// connection controller and the logging info may be null and are passed on as pointers. The models
// are not owned and have to outlive the presenter.
std::unique_ptr<OVMainPresenter> OVMainPresenter::create(
    CMngPrinterListModel* printerListModel, CPrinterStatusTabInfoMngModel* printerStatusTabInfoMngModel,
    CCalibTabInfoMngModel* calibTabInfoMngModel, CAppSpec* appSpec,
    CConnectionController* connectionController, const LoggingInfo* loggingInfo,
    CAppRunTimeInfo* appRunTimeInfo) {
  if (!printerListModel || !printerStatusTabInfoMngModel || !calibTabInfoMngModel || !appSpec ||
      !appRunTimeInfo) {
    VELMORA_LOG_WITH(loggingInfo, velmora::logger::kError, 0, "invalid parameter.");
    return nullptr;
  }
  return std::unique_ptr<OVMainPresenter>(
      new OVMainPresenter(*printerListModel, *printerStatusTabInfoMngModel, *calibTabInfoMngModel, *appSpec,
                          connectionController, loggingInfo, *appRunTimeInfo));
}

// The helpers are given *this while it is still being built, so their constructors must not call
// back into it.
OVMainPresenter::OVMainPresenter(CMngPrinterListModel& printerListModel,
                                 CPrinterStatusTabInfoMngModel& statusModel,
                                 CCalibTabInfoMngModel& calibModel, CAppSpec& appSpec,
                                 CConnectionController* controller, const LoggingInfo* loggingInfo,
                                 CAppRunTimeInfo& appRunTimeInfo)
    : mPrinterListModel(printerListModel),
      mPrinterStatusTabInfoMngModel(statusModel),
      mCalibTabInfoMngModel(calibModel),
      mAppSpec(appSpec),
      mConnectionController(controller),
      mLoggingInfo(loggingInfo),
      mAppRunTimeInfo(appRunTimeInfo),
      mValidateParam(OVCallbackContext<OVMainPresenter>::make()),
      langID_(firstLocalization()),
      clock_([] { return std::chrono::steady_clock::now(); }),
      statusRefresh_(std::make_unique<OVStatusRefresh>(*this, printerListModel, statusModel, loggingInfo)),
      printerInformation_(
          std::make_unique<OVPrinterInformation>(*this, printerListModel, statusModel, loggingInfo)),
      managementLaunch_(
          std::make_unique<OVManagementLaunch>(*this, printerListModel, calibModel, appSpec, loggingInfo)),
      alive_(std::make_shared<const int>(0)) {
  calibrationProgress_ = std::make_unique<CalibrationProgress>(*this);
  ownedCalibration_ = std::make_unique<OwnedCalibration>();
  // The services hold plain pointers to the progress host and to members of ownedCalibration_,
  // which is why these are made before the tab presenter and must outlive it.
  OVCalibrationTabServices services;
  services.progress = calibrationProgress_.get();
  services.launcher = &ownedCalibration_->launcher;
  services.events = &ownedCalibration_->events;
  ownedCalibration_->presenter = std::make_unique<OVCalibrationTabPresenter>(
      calibModel, printerListModel, appSpec, controller, appRunTimeInfo, langID_, services);
  // Left to the end, when the helpers and the tab presenter that a callback may lead to are in
  // place.
  mValidateParam->set(alive_, this);
  // The checker is held for the whole process, not for each presenter: a presenter made later
  // takes this one's place.
  CCommunicationCancel::SetCancelStatusChecker(&OVMainPresenter::CommunicationCancelRequired, this);
}

// The tab presenter and the status refresh go first, before the models' late callbacks could
// reach them.
OVMainPresenter::~OVMainPresenter() {
  ownedCalibration_.reset();
  statusRefresh_.reset();
  // The recheck's call captures this without a token, so its timer has to go while the presenter
  // still stands.
  cancelRecheck_.reset();
  if (updateTimer_) updateTimer_->invalidate();
  // The model may still hold the context's address. Emptied, it gives later callbacks no target,
  // and calls already queued find the token expired.
  mValidateParam->set({}, nullptr);
  alive_.reset();
  // Another presenter may have registered itself since; its checker must stay.
  if (CCommunicationCancel::GetCancelCallbackParameter() == this)
    CCommunicationCancel::SetCancelStatusChecker(nullptr, nullptr);
}

OVCalibrationTabPresenter& OVMainPresenter::calibrationPresenter() const {
  return *ownedCalibration_->presenter;
}

// Two places hold a delegate's address, and both must let go before the delegate is destroyed. The
// validation context clears it only if it still holds this one, so a newer delegate stays.
void OVMainPresenter::forgetPrinterStatusDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  statusRefresh_->forgetDelegate(delegate);
  mValidateParam->forgetDelegate(delegate);
}

void OVMainPresenter::setDeviceInfoPanelRunner(DeviceInfoPanelRunner runner) {
  printerInformation_->setDeviceInfoPanelRunner(std::move(runner));
}

void OVMainPresenter::setRemoteUiAddressResolver(RemoteUiAddressResolver resolver) {
  printerInformation_->setRemoteUiAddressResolver(std::move(resolver));
}

void OVMainPresenter::setRemoteUiNameResolvers(OVPrinterInformation::NameResolver instances,
                                               OVPrinterInformation::HostResolver hosts) {
  printerInformation_->setNameResolvers(std::move(instances), std::move(hosts));
}

// Ownership goes to the launch helper, so the windows live as long as it does.
void OVMainPresenter::setManagementWindows(std::unique_ptr<OVPrinterManagementWindows> windows) {
  managementLaunch_->setManagementWindows(std::move(windows));
}

// The context is the presenter the constructor registered, or null; with null the answer is 0,
// which lets requests go on.
int OVMainPresenter::CommunicationCancelRequired(void* context) {
  auto* presenter = static_cast<OVMainPresenter*>(context);
  const bool cancel = presenter && presenter->needCancel_;
  // exchange() stores the new answer and gives back the former one in a single step, so when
  // several threads ask at once only one of them logs the change.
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

// What a load could not take in (records it left out, a list it could not read) would be lost at
// the next save: the file as it was read is kept beside it, for the operator the alert sends to
// check it. Answers the sentence the alert adds, empty when the file could not be kept.
std::string OVMainPresenter::keepListAsRead(const std::string& listPath) const {
  // A list read from "printers" is kept as "printers.bad"; a copy kept earlier under that name is
  // overwritten.
  const std::string kept = listPath + ".bad";
  std::error_code error;
  // Called with an error code so that a failed copy is reported rather than thrown: the start-up
  // then goes on and the alert just lacks the sentence.
  std::filesystem::copy_file(listPath, kept, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(error.value()),
             "the printer list %s could not be kept as %s.", listPath.c_str(), kept.c_str());
    // The empty answer also stops showPartOfListLoaded from saving over a list of which there is
    // no copy.
    return {};
  }
  MAIN_LOG(velmora::logger::kInfo, 0, "the printer list as read is kept as %s.", kept.c_str());
  return localizedFormat("IDS_MSG_LIST_KEPT_AS", {kept});
}

// Ends in one of three ways. Without a list file the console goes on with the supported version
// set. A full or partial load of a version not later than the supported one is kept. Anything else
// is refused with an alert and the list is cleared.
void OVMainPresenter::setupPrinterList() {
  const std::string supported = mAppSpec.SupportPrinterListVersion();
  const std::string listPath =
      velmora::commonutil::joinPath(mAppSpec.MngPrinterPath(), mAppSpec.MngPrinterName());
  mPrinterListModel.SetMasterPrinterListFile(listPath);
  const int result = mPrinterListModel.LoadPrinterList();
  if (result == MPL_LOAD_NO_FILE) {
    // Something that is no list file stands there (a FIFO, a folder): said once, not taken for none.
    const std::string unusable =
        velmora::platform::unusableFileKind(listPath, velmora::platform::FinalLink::follow);
    // An empty answer means that nothing unusable stands at the path, so a missing list is an
    // ordinary start and only worth an information line.
    if (unusable.empty()) {
      MAIN_LOG(velmora::logger::kInfo, 0, "printer list not exist.");
    } else {
      const std::string said = "the managed printer list " + listPath + " is unusable: it is " + unusable +
                               "; the console starts with an empty list.";
      std::fprintf(stderr, "qelzovc: %s\n", said.c_str());
      MAIN_LOG(velmora::logger::kError, 0, "%s", said.c_str());
    }
    // No file gave a version, so the supported one is set in its place.
    mPrinterListModel.SetLoadedPrinterListVersion(supported);
    return;
  }
  // The version is asked for only after a full or partial load; if it can't be read, the list is
  // refused below.
  std::string loaded;
  if ((result == MPL_LOAD_OK || result == MPL_LOAD_PART) &&
      mPrinterListModel.GetLoadedPrinterListVersion(loaded) == 0) {
    MAIN_LOG(velmora::logger::kInfo, 0, "Load PrinterList (app support ver = %s, loaded ver = %s)",
             supported.c_str(), loaded.c_str());
    int32_t order = 0;
    // The order is that of the loaded version against the supported one. With 2 supported, a list
    // of version 3 gives 1 and is refused, while 2 or 1 is taken. A comparison that fails refuses
    // the list too.
    const bool compared = CommonUtil::cmpVersion(loaded.c_str(), supported.c_str(), false, &order);
    if (compared && order == kVersionLater)
      MAIN_LOG(velmora::logger::kInfo, 0, "unsupported PrinterList (app support ver < loaded ver)");
    if (compared && order != kVersionLater) {
      // Before the alert: a quit while it is up saves the media these printers remember.
      mPrinterListModel.MergeLastSelectedMedia(mAppSpec.PrinterSelectedMediaList());
      if (result == MPL_LOAD_PART) showPartOfListLoaded(listPath);
      return;
    }
  }
  // Reached by a failed load, by a version that can't be read or compared and by a later version.
  // The code logged is the load's result, so for a list refused because of its version it may be
  // the one for success.
  MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(result), "fail printer load.");
  // The copy is made while the alert's text is put together, so the file is already kept when the
  // operator reads about it.
  OVAlert::showAlert(localizedString("IDS_MSG_OV104") + keepListAsRead(listPath), {localizedString("IDOK_M")},
                     0);
  // A refused load may have taken in some printers; they go, so the console starts with an empty
  // list.
  mPrinterListModel.ClearCurrentPrinterList();
  mPrinterListModel.SetLoadedPrinterListVersion(supported);
}

// The list is saved at once without the records left out, once the file as read is kept.
void OVMainPresenter::showPartOfListLoaded(const std::string& listPath) {
  MAIN_LOG(velmora::logger::kInfo, 0, "Load PrinterList part of Printers");
  // Has to come before the save below, which overwrites the file, and before the alert, which
  // names the copy.
  const std::string kept = keepListAsRead(listPath);
  OVAlert::showAlert(localizedString("IDS_MSG_OV110") + localizedString("IDS_MSG_OV013") + kept,
                     {localizedString("IDOK_M")}, 0);
  // The console ended while the alert was up, or the file could not be kept: it stays as it was.
  if (closed_ || kept.empty()) return;
  mPrinterListModel.SaveCurrentPrinterList(true);
}

// Columns come first, then the rows, then the status refresh, and the validation last. Without a
// delegate none of it happens, the validation included.
void OVMainPresenter::setupPrinterStatuTabWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!delegate) return;
  delegate->updatePrinterStatusListHeader(createColumnHeaderInfo());
  updatePrinterStatusListViewItemWithDelegate(delegate);
  updatePrinterStatusWithDelegate(delegate);
  validateSamePrinterWithDelegate(delegate);
}

// ---- Printer-status tab: the status refresh ---------------------------------------------------

void OVMainPresenter::updatePrinterStatusListViewItemWithDelegate(
    OVMainPresenterPrinterStatusDelegate* delegate) {
  statusRefresh_->updatePrinterStatusListViewItemWithDelegate(delegate);
}

void OVMainPresenter::updatePrinterStatusWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  statusRefresh_->updatePrinterStatusWithDelegate(delegate);
}

// This callback and the next only pass on to OVStatusRefresh; the context is handed through
// untouched.
void OVMainPresenter::MainPresenterNotifyFunc(uint32_t printerId, void* context) {
  OVStatusRefresh::MainPresenterNotifyFunc(printerId, context);
}

void OVMainPresenter::MainPresenterNotifyCompleteGetPrinterStatus(void* context, uint32_t result) {
  OVStatusRefresh::MainPresenterNotifyCompleteGetPrinterStatus(context, result);
}

void* OVMainPresenter::statusRefreshContext() const { return statusRefresh_->context(); }

std::string OVMainPresenter::summaryMessage() const { return statusRefresh_->summaryMessage(); }

bool OVMainPresenter::isPrinterStatusUpdating() const { return statusRefresh_->isPrinterStatusUpdating(); }

bool OVMainPresenter::calibFetching() const {
  return velmora::console::calibDuringUpdate(mCalibTabInfoMngModel);
}

// Status refresh, calibration fetch and validation run independently, and one of them is enough.
// closeAppWithMode waits for this to turn false, and communicationEnded keeps the cancel until it
// does, so a new kind of communication has to be added here.
bool OVMainPresenter::isCommunicating() const {
  return isPrinterStatusUpdating() || calibFetching() || mPrinterListModel.IsValidating();
}

void OVMainPresenter::printerListChangedWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  // Dropped before the redraws, as the printer selected so far may no longer be in the changed
  // list.
  mPrinterListModel.ClearAllSelectedPrinter();
  updatePrinterStatusListViewItemWithDelegate(delegate);
  updatePrinterStatusWithDelegate(delegate);
  if (delegate) delegate->redrawPrinterStatusTabWithPresenter(*this);
  startProgressWithType(kProgressPrinterListChanged);
}

// ---- Selection -------------------------------------------------------------------------------

bool OVMainPresenter::selectPrinter(uint32_t printerId) {
  // Keeps the selection to one printer. It is cleared even if the new id is then refused, so after
  // a false answer the former printer is not selected either, and the notification is posted in
  // both cases.
  mPrinterListModel.ClearAllSelectedPrinter();
  const int code = mPrinterListModel.SelectPrinter(printerId);
  if (code != 0)
    MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(code), "fail SelectPrinter (id = %u)", printerId);
  platform::NotificationCenter::defaultCenter().post(kUpdateControl, this);
  return code == 0;
}

void OVMainPresenter::deselectPrinter() {
  mPrinterListModel.ClearAllSelectedPrinter();
  platform::NotificationCenter::defaultCenter().post(kUpdateControl, this);
}

// True for several printers as well, unlike getSelectedPrinterId, which accepts exactly one.
bool OVMainPresenter::isSelectedPrinter() const { return !mPrinterListModel.GetSelectedPrinterId().empty(); }

// The output is zeroed before the test, so a caller that ignores a false answer sees 0 and not an
// old id. None and several are told apart only in the log.
bool OVMainPresenter::getSelectedPrinterId(uint32_t* printerId) const {
  if (printerId) *printerId = 0;
  const std::vector<uint32_t> ids = mPrinterListModel.GetSelectedPrinterId();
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

// No selection and several both give nullopt, so id 0 need not serve as a mark for "none".
std::optional<uint32_t> OVMainPresenter::singleSelectedPrinter() const {
  uint32_t id = 0;
  if (!getSelectedPrinterId(&id)) return std::nullopt;
  return id;
}

// modelName is written only on success: without a single selection, a current list or a record for
// the id, it keeps what the caller put in.
bool OVMainPresenter::getSelectedPrinterModelName(std::string& modelName) const {
  const std::optional<uint32_t> id = singleSelectedPrinter();
  if (!id) {
    MAIN_LOG(velmora::logger::kInfo, 0, "getSelectedPrinterId is failed.");
    return false;
  }
  CPrinterList* list = mPrinterListModel.GetCurrentPrinterList();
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
  // An empty list starts no validation, so no completion callback follows either.
  if (mPrinterListModel.GetCurrentPrinterIds().empty()) return;
  // Stored before the start, because the completion may come from another thread as soon as the
  // validation runs. A later call replaces the delegate for a validation still under way as well.
  mValidateParam->setDelegate(delegate);
  const int result = mPrinterListModel.ValidateSamePrinter(
      &CCommunicationCancel::cbCommunicationCancel, CCommunicationCancel::GetCancelCallbackParameter(),
      mConnectionController, &OVMainPresenter::MainPresenterValidateCompletedCallback, mValidateParam);
  if (result == MPL_E_FAITAL) {
    MAIN_LOG(velmora::logger::kError, MPL_E_FAITAL, "validateSamePrinterWithDelegate result is MPL_E_FAITAL");
    // Covers a failure known at the start; one that turns up later is shown by
    // validationCompleted.
    if (delegate) delegate->showMessageDialogWithPresenter(*this);
  }
  MAIN_LOG(velmora::logger::kDebug, static_cast<uint32_t>(result), "called validateSamePrinterWithDelegate");
}

void OVMainPresenter::MainPresenterValidateCompletedCallback(uint32_t result, void* context) {
  auto* param = static_cast<OVCallbackContext<OVMainPresenter>*>(context);
  if (param) {
    if (result == MPL_E_FAITAL)
      STATIC_LOG(velmora::logger::kError, MPL_E_FAITAL,
                 "MainPresenterValidateCompletedCallback result is MPL_E_FAITAL");
    // Taken on the calling thread, where the presenter itself must not be used; it is reached only
    // in the call handed to the main thread.
    const auto target = param->snapshot();
    if (target.target)
      platform::runOnMainThread(
          target.owner,
          [presenter = target.target, param, result] {
            // The delegate is read only now, on the main thread, so one forgotten while the call
            // was waiting comes back null. The context can be captured as a plain pointer because
            // contexts live as long as the process.
            presenter->validationCompleted(result, param->delegate());
          },
          true);
    // A call of its own without a token, so the controls are refreshed even when the presenter has
    // gone.
    platform::runOnMainThread([] { platform::NotificationCenter::defaultCenter().post(kUpdateControl); });
  }
  STATIC_LOG(velmora::logger::kDebug, 0, "called MainPresenterValidateCompletedCallback pCallbackParam[%p]",
             context);
}

void OVMainPresenter::validationCompleted(uint32_t result, OVMainPresenterPrinterStatusDelegate* delegate) {
  if (result == MPL_E_FAITAL && delegate) delegate->showMessageDialogWithPresenter(*this);
  // Runs for every result, as a failed validation ends a communication just like a successful one.
  communicationEnded();
}

void OVMainPresenter::communicationEnded() {
  // Without a refused close nothing is lifted here, so the cancel of a close that goes through
  // stays in force to the end.
  if (!cancelLeftByRefusedClose_) return;
  if (isCommunicating()) {
    // A model reports its end before it clears its own mark: look again shortly.
    velmora::platform::TimerService* timers = velmora::platform::uiServices().timers;
    // One recheck is enough: further ends that come while it is waiting find cancelRecheck_ set
    // and start no second timer. Without a timer service the next end of a communication looks
    // again.
    if (timers && !cancelRecheck_)
      cancelRecheck_ =
          timers->schedule(std::chrono::milliseconds(200), true, [this] { communicationEnded(); });
    return;
  }
  // Reached only when none of the three kinds of communication is running. Lifting the cancel
  // earlier would let a request that was meant to stop carry on.
  cancelRecheck_.reset();
  cancelLeftByRefusedClose_ = false;
  needCancel_ = false;
  MAIN_LOG(velmora::logger::kInfo, 0,
           "communication ended after a refused close: printers are reached again.");
}

// Answers false only for a power-off during communication, and then the console goes on running.
// Otherwise it waits for the communication, deletes the working folders and sets closed_.
bool OVMainPresenter::closeAppWithMode(bool powerOff, bool isVisibleToolBar, bool isVisibleStatusBar) {
  // Comes first so that running requests are cut short and the wait below has less to wait for.
  cancelCommunication();
  calibrationPresenter().saveAppConfig();
  // Before the wait for communication to end, which a termination may cut short.
  CAlmAdmin::GetInstance()->SetString("StatusBarDisplay", isVisibleStatusBar ? "ON" : "OFF");
  CAlmAdmin::GetInstance()->SetString("ToolBarDisplay", isVisibleToolBar ? "ON" : "OFF");
  if (isCommunicating()) {
    MAIN_LOG(velmora::logger::kInfo, 0, "closeApp. but Communicating.");
    if (powerOff) {
      // The termination is refused: the console goes on, so the cancel is lifted once the
      // communication it cut short has ended.
      cancelLeftByRefusedClose_ = true;
      return false;
    }
    // Set only for the length of the wait, so that code running meanwhile can tell that the
    // console is closing.
    closing_ = true;
    if (closeWaitWindow_) closeWaitWindow_(true, localizedString("IDS_MSG_OV070"));
    // The session runs for as long as something communicates, with an interval of 100 ms. Without
    // a session service there is no wait and the close goes on at once.
    if (platform::ModalSessionService* sessions = platform::uiServices().modalSessions)
      sessions->runWhile([this] { return isCommunicating(); }, std::chrono::milliseconds(100));
    if (closeWaitWindow_) closeWaitWindow_(false, {});
    closing_ = false;
  }
  // An earlier power-off may have been refused and left this set. Now the console does end, so the
  // cancel must no longer be lifted when a late communication finishes.
  cancelLeftByRefusedClose_ = false;
  // The folders are deleted after the wait and not before it, as a fetch still running may be
  // using them.
  for (const std::string& path : velmora::console::calibWorkingFolders(mCalibTabInfoMngModel))
    CommonUtil::deleteWorkingFolder(false, path.c_str());
  for (const std::string& path : mPrinterStatusTabInfoMngModel.GetPrinterWorkingFolderPathList())
    CommonUtil::deleteWorkingFolder(false, path.c_str());
  // showPartOfListLoaded tests this after its alert, so a list is not saved once the console has
  // closed.
  closed_ = true;
  return true;
}

// ---- Side commands ---------------------------------------------------------------------------

void OVMainPresenter::showPrinterManagementPanelWithPrinterStatusDelegate(
    OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration, bool addMode) {
  managementLaunch_->showPrinterManagementPanelWithPrinterStatusDelegate(status, calibration, addMode);
}

void OVMainPresenter::showPrinterManagementPanelIfPrinterUnregistered(
    OVMainPresenterPrinterStatusDelegate* status, OVCalibrationTabDelegate* calibration) {
  managementLaunch_->showPrinterManagementPanelIfPrinterUnregistered(status, calibration);
}

void OVMainPresenter::showDeviceInfoPanel() { printerInformation_->showDeviceInfoPanel(); }

void OVMainPresenter::launchRemoteUIWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  printerInformation_->launchRemoteUIWithDelegate(delegate);
}

void OVMainPresenter::showPreferencesPanelWithPrinterStatusDelegate(
    OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!preferencesPanel_) return;
  // The column header is rebuilt only after OK and only for a delegate; another answer leaves the
  // columns as they are.
  if (preferencesPanel_(mAppRunTimeInfo, mAppSpec.GetDefaultPrinterStatusDispItems(),
                        getDispItemNameDictionary()) == kPanelOk &&
      delegate)
    delegate->updatePrinterStatusListHeader(createColumnHeaderInfo());
}

void OVMainPresenter::launchWebManual() {
  const std::string base = "https://" + webManualHost_ + "/rd2.cgi" + "?";
  const std::string version = "SFV=" + mAppSpec.RegistryAppVer();
  // Starts at 0 so that it holds a defined value even if the locale can't be converted.
  unsigned short language = 0;
  CommonUtil::convertLocaleIdentifierToWindowsLocaleCode(langID_.c_str(), &language);
  const char* const separator = "&";
  const char* const function = "FNC=OVC";
  const char* const content = "CTV=CO";
  // The slash is already encoded as %2F and must not be encoded again. The text reaches the log as
  // an argument, not as the format, so its percent sign does no harm there.
  const char* const page = "CTN=OVC%2FTop.html";
  MAIN_LOG(velmora::logger::kDebug, 0, "[%s]-[%s]-[%s]-[%s]-[%d]-[%s]-[%s]", base.c_str(), separator,
           function, version.c_str(), static_cast<int>(language), content, page);
  // Without a handler the result is 0, which differs from kWebManualOpened, so the operator gets
  // the alert with the address instead of no answer at all.
  const int result = webManual_ ? webManual_(nullptr, base.c_str(), separator, function, nullptr,
                                             version.c_str(), language, content, page)
                                : 0;
  if (result != kWebManualOpened) {
    MAIN_LOG(velmora::logger::kError, static_cast<uint32_t>(result), "Failed to StartWebManual.");
    // The address the plug-in built from the same pieces and tried to open.
    OVAlert::showPageNotOpened(admbase::webManualAddress(base.c_str(), separator, function, nullptr,
                                                         version.c_str(), language, content, page));
  }
}

}  // namespace velmora::console
