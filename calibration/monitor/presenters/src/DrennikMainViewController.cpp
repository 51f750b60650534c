/*
 * Keeps the job table in step with the calibration manager and turns clicks, incoming requests and
 * the quit into calls on it. A change in the jobs goes through refreshCalibrations, which fetches
 * a retained list, sorts it, swaps it in, redraws, restores the selection and saves. The saved
 * jobs are read apart and join through finishRestore; until then restoring_ blocks saving. The
 * quit raises appClosing, which the jobs' communication polls, waits on a timer until no job is
 * connecting, and ends in applicationWillTerminate, which saves and takes the manager down.
 */
#include "monitor/presenters/DrennikMainViewController.h"

#include <CommonUtil/CommonUtil.h>
#include <calibCommon/communication_cancel.h>
#include <calibCommon/localize.h>
#include <calibCommon/logger_proxy.h>
#include <calibCommon/request_conversion.h>
#include <calibCommon/system_config.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/file_manager.h>
#include <platform/main_thread.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "monitor/presenters/CalibrationManagerDelegateBridge.h"

namespace velmora::monitor {
namespace {

using Kind = CCalibrationStatus::Kind;

std::string localized(const char* key) { return CLocalize::localizedString(key); }

// Gives back the one reference the list holds on each job; clearing the list keeps the released
// pointers from being used again.
void releaseAll(std::vector<CCalibration*>& calibrations) {
  for (CCalibration* calibration : calibrations) velmora::calibctrl::releaseCalibration(calibration);
  calibrations.clear();
}

}  // namespace

// A factory rather than a public constructor, because the bridge needs a weak reference to the
// controller, which exists only once a shared_ptr owns it. The manager gets a raw pointer to the
// bridge, so the bridge has to outlive the manager or be detached from it.
std::shared_ptr<CDrennikMainViewController> CDrennikMainViewController::create(IDrennikMainView* view) {
  std::shared_ptr<CDrennikMainViewController> controller(new CDrennikMainViewController(view));
  const CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
  controller->calibrationManager_ =
      std::make_unique<CCalibrationManager>(settings.mng_calib_max(), settings.total_calib_max());
  controller->calibrationManagerDelegateBridge_ =
      std::make_unique<CCalibrationManagerDelegateBridge>(controller);
  controller->calibrationManager_->setDelegate(controller->calibrationManagerDelegateBridge_.get());
  controller->savedList_ =
      std::make_shared<velmora::calibctrl::SavedCalibrationList>(settings.getMonitorPrinterFilePath());
  return controller;
}

CDrennikMainViewController::CDrennikMainViewController(IDrennikMainView* view) : view_(view) {}

CDrennikMainViewController::~CDrennikMainViewController() {
  // A std::thread that is still joinable when destroyed ends the process, so the join is needed
  // even if applicationWillTerminate has not run.
  joinRestore();
  timerForCheckingUpdating_.reset();
  if (processServent_) processServent_->setDelegate(nullptr);
  // The delegate is detached before the manager goes, and the bridge is destroyed after it, so the
  // manager never holds a pointer to a dead bridge. After applicationWillTerminate both are
  // already null and these steps do nothing.
  if (calibrationManager_) calibrationManager_->setDelegate(nullptr);
  calibrationManager_.reset();
  calibrationManagerDelegateBridge_.reset();
  setCancelingCalibration(nullptr);
  releaseCalibrations();
}

template <class Call>
void CDrennikMainViewController::postToMainQueue(Call call) {
  // The weak reference lets a queued call outlive the controller without harm, and the lock keeps
  // the controller alive for as long as the call runs. With no executor set, the call runs at once
  // on the caller's thread.
  std::weak_ptr<CDrennikMainViewController> weak = weak_from_this();
  auto run = [weak, call]() {
    if (std::shared_ptr<CDrennikMainViewController> self = weak.lock()) call(*self);
  };
  if (std::shared_ptr<platform::MainThreadExecutor> executor = platform::mainThreadExecutor())
    executor->enqueue(run);
  else
    run();
}

// Gives a job what it needs from this process before it reaches the manager: retry settings,
// temporary folder, language and the cancel poll. The job receives the address of appClosing, a
// member of the controller, so that flag must outlive the job's communication.
void CDrennikMainViewController::prepareJob(CCalibration* calibration, std::atomic<bool>* appClosing) {
  calibration->setRetry(CSystemSetting::sharedSystemSetting().getRetryInfo());
  calibration->setTempFolderPath(CSystemConfig::createBaseTempFolderPathWithAppName(kAppName));
  calibration->setLangID(CLocalize::getCurrentLangurage());
  // Restored jobs too: their status queries must stop when the monitor quits.
  calibration->setCommunicationCancel(&CommunicationCancelRequired, appClosing);
}

void CDrennikMainViewController::awakeFromNib(std::unique_ptr<CProcessServent> servent) {
  // Cleared before startUpdatingProgress, which does nothing while the flag is set.
  appClosing.store(false);
  const CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
  startUpdatingProgress();
  processServent_ = std::move(servent);
  if (processServent_) processServent_->setDelegate(this);
  setLocalizableStrings();
  // No more jobs than the manager may list are read. A long list is read on a thread of its own,
  // so that requests are answered meanwhile; no save replaces the file before its jobs are restored.
  const size_t keep = settings.total_calib_max();
  // Set before any read begins, so a refresh caused by an early request cannot overwrite the file
  // with a list that lacks the saved jobs.
  restoring_ = true;
  std::shared_ptr<platform::MainThreadExecutor> executor = platform::mainThreadExecutor();
  // Without an executor there is no way back to the main thread, so the list is read and restored
  // right here.
  if (!executor || !savedList_) {
    finishRestore(savedList_ ? readSavedList(*savedList_, keep, restoreStop_) : std::vector<CCalibration*>());
    return;
  }
  std::weak_ptr<CDrennikMainViewController> weak = weak_from_this();
  // The thread captures the list and the stop flag as shared pointers and the controller only
  // weakly, so it touches no member of the controller. The result goes back to the main thread,
  // where finishRestore may use the manager and the view.
  restoreThread_ = std::thread([weak, executor, list = savedList_, keep, stop = restoreStop_] {
    // Released here unless the controller takes them.
    auto restored = std::shared_ptr<std::vector<CCalibration*>>(
        new std::vector<CCalibration*>(readSavedList(*list, keep, stop)),
        [](std::vector<CCalibration*>* jobs) {
          releaseAll(*jobs);
          delete jobs;
        });
    // Moving the jobs out leaves the shared vector empty, so its deleter releases nothing that
    // finishRestore has taken. If the controller has gone, the vector is still full and the
    // deleter releases every job.
    executor->enqueue([weak, restored] {
      if (std::shared_ptr<CDrennikMainViewController> self = weak.lock())
        self->finishRestore(std::move(*restored));
    });
  });
}

// Runs on the restore thread as well as on the main one, so it is static and works only on its
// arguments. Each job it returns carries a reference that the caller must release.
std::vector<CCalibration*> CDrennikMainViewController::readSavedList(
    velmora::calibctrl::SavedCalibrationList& list, size_t keep,
    const std::shared_ptr<std::atomic<bool>>& stop) {
  namespace fs = std::filesystem;
  std::error_code error;
  const std::string& path = list.path();
  // A missing file is the normal first start: no jobs and no error line.
  if (!fs::exists(fs::symlink_status(path, error))) return {};
  // symlink_status does not follow links, so a symbolic link counts as unreadable here, as do a
  // folder and an empty file. This check decides only whether the error is logged; the load runs
  // either way.
  const bool regular = fs::is_regular_file(fs::symlink_status(path, error));
  const uintmax_t size = regular ? fs::file_size(path, error) : 0;
  const bool readable = regular && !error && size > 0 && std::ifstream(path, std::ios::binary).good();
  // The library reads what it can and keeps a file it cannot read aside at the next save.
  std::vector<CCalibration*> calibrations = list.load(keep, [stop] { return stop && stop->load(); });
  if (!readable) CLP_ERROR_LINE("read monitor printer list did fail.");
  return calibrations;
}

// Takes over the references in restored. The early return leaves restoring_ true on purpose:
// applicationWillTerminate then adds the new jobs to the file instead of replacing its contents.
void CDrennikMainViewController::finishRestore(std::vector<CCalibration*> restored) {
  // Once the quit has begun the saved jobs stay as the file holds them: checked now, they would
  // be saved as the quit leaves them.
  if (terminated_ || !calibrationManager_ || appClosing.load()) {
    releaseAll(restored);
    return;
  }
  for (CCalibration* calibration : restored) prepareJob(calibration, &appClosing);
  calibrationManager_->awakeCalibrations(restored,
                                         CSystemSetting::sharedSystemSetting().monitor_time_limit());
  // Must come before the refresh, whose save is refused while the flag is set.
  restoring_ = false;
  // Jobs the restore dropped leave the saved list now, not only at the next change.
  refreshCalibrations();
}

void CDrennikMainViewController::joinRestore() {
  if (restoreThread_.joinable()) restoreThread_.join();
}

void CDrennikMainViewController::setLocalizableStrings() {
  DrennikWindowTexts texts;
  texts.windowTitle = localized("IDD_DRENNIK_DIALOG_CAPTION");
  texts.aboutItem = localized("IDS_MENU_ABOUT_M");
  texts.quitItem = localized("IDS_MENU_QUIT_M");
  // The order must match kColumnIds: printer name, paper type, date, status.
  texts.columnTitles = {localized("IDS_DRNK001"), localized("IDS_DRNK002"), localized("IDS_DRNK003"),
                        localized("IDS_DRNK004")};
  texts.cancelButton = localized("IDC_BTN_CALIB_CANCEL");
  texts.reloadButtonToolTip = localized("IDS_TIP_DRNK_RELOAD");
  texts.updatingToolTip = localized("IDS_TIP_DRNK_UPDATING");
  view_->setLocalizableStrings(*this, texts);
}

// ---- the table ----

std::string CDrennikMainViewController::statusText(Kind kind) {
  switch (kind) {
    case CCalibrationStatus::kCalibrationStatusCompleted: return localized("IDS_MSG_DRNK002");
    case CCalibrationStatus::kCalibrationStatusFailed: return localized("IDS_MSG_DRNK003");
    case CCalibrationStatus::kCalibrationStatusProcessing: return localized("IDS_MSG_DRNK001");
    case CCalibrationStatus::kCalibrationStatusReady: return localized("IDS_MSG_DRNK004");
    case CCalibrationStatus::kCalibrationStatusCanceled: return localized("IDS_MSG_DRNK006");
    case CCalibrationStatus::kCalibrationStatusStopped: return localized("IDS_MSG_DRNK007");
    case CCalibrationStatus::kCalibrationStatusInterrupted: return localized("IDS_MSG_DRNK005");
    case CCalibrationStatus::kCalibrationStatusOther: return localized("IDS_MSG_DRNK010");
    case CCalibrationStatus::kCalibrationStatusDeviceMismatch: return localized("IDS_MSG_CSET025");
    case CCalibrationStatus::kCalibrationStatusCanceling: return localized("IDS_MSG_DRNK015");
    case CCalibrationStatus::kCalibrationStatusStarting: return localized("IDS_MSG_DRNK014");
    case CCalibrationStatus::kCalibrationStatusWarning: return localized("IDS_MSG_DRNK016");
    case CCalibrationStatus::kCalibrationStatusInit: return localized("IDS_MSG_DRNK014");
    // This kind has no text of its own, and the empty result matters: statusCellText uses it to
    // pick a message that needs no known status.
    case CCalibrationStatus::kCalibrationStatusUpdating: break;
  }
  return {};
}

// A status that was read shows its plain text. For an unread one there are three cases: Starting
// has its own message, a kind without text such as Updating gets IDS_MSG_DRNK019, and others, for
// example Failed, have their known text placed into IDS_MSG_DRNK018.
std::string CDrennikMainViewController::statusCellText(const CCalibration* calibration) {
  const Kind kind = calibration->getKind();
  if (!calibration->getStatus().isUnread()) return statusText(kind);
  if (kind == CCalibrationStatus::kCalibrationStatusStarting) return localized("IDS_MSG_DRNK020");
  const std::string known = statusText(kind);
  if (known.empty()) return localized("IDS_MSG_DRNK019");
  return CLocalize::stringWithFormat(localized("IDS_MSG_DRNK018"), {known});
}

std::string CDrennikMainViewController::objectValue(const std::string& columnId, int row) const {
  // The row comes from the view, so one outside the list gives an empty cell instead of a read
  // past the end.
  if (row < 0 || static_cast<size_t>(row) >= calibrations_.size()) return {};
  const CCalibration* calibration = calibrations_[static_cast<size_t>(row)];
  if (columnId == "printer_name") return calibration->getPrinterInfo().getName();
  if (columnId == "paper_type") return calibration->getPrinterInfo().getMediaName();
  if (columnId == "date") {
    const Kind kind = calibration->getKind();
    const int64_t start = calibration->getStartDateTime();
    // A job that has not begun has no date to show, and neither has one whose start time is zero
    // or negative.
    if (kind == CCalibrationStatus::kCalibrationStatusReady ||
        kind == CCalibrationStatus::kCalibrationStatusStarting ||
        kind == CCalibrationStatus::kCalibrationStatusInit || start <= 0)
      return {};
    const std::time_t time = static_cast<std::time_t>(start);
    std::tm local{};
    if (!localtime_r(&time, &local)) return {};
    // The format gives fourteen digits for a four-digit year, in local time, so 32 bytes leave
    // room for the terminator. ConvertDateTimeIntoDisplayFormat turns the digits into the text
    // shown.
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return CommonUtil::ConvertDateTimeIntoDisplayFormat(text);
  }
  if (columnId == "status") return statusCellText(calibration);
  CLP_ERROR(CError(CError::kModuleMonitor, CError::kCategoryDefault, ""));
  return {};
}

// Offered only where the library acts on it: a waiting or cancelling job would take the
// operator's Yes and do nothing.
bool CDrennikMainViewController::canCancelCalibration(const CCalibration* calibration) {
  return calibration && calibration->acceptsCancel();
}

// Keeps the rule the other methods index by: selectedRow_ is -1 or a valid position in
// calibrations_. With three jobs, row 2 is kept while row 3 and row -1 both become -1.
void CDrennikMainViewController::tableViewSelectionDidChange(int row) {
  selectedRow_ = row >= 0 && static_cast<size_t>(row) < calibrations_.size() ? row : -1;
  refreshCancelButton();
}

void CDrennikMainViewController::refreshCancelButton() {
  const bool enabled =
      selectedRow_ >= 0 && canCancelCalibration(calibrations_[static_cast<size_t>(selectedRow_)]);
  view_->setCancelButtonEnabled(*this, enabled);
}

// The new job is retained before the old one is released, so passing the job already held cannot
// drop its last reference in between.
void CDrennikMainViewController::setCancelingCalibration(CCalibration* calibration) {
  if (calibration) calibration->retain();
  if (cancelingCalibration_) velmora::calibctrl::releaseCalibration(cancelingCalibration_);
  cancelingCalibration_ = calibration;
}

void CDrennikMainViewController::cancelButtonDidClick() {
  CCalibration* calibration = selectedRow_ >= 0 ? calibrations_[static_cast<size_t>(selectedRow_)] : nullptr;
  // Checked again at the click, because the job may have moved on since the button was last
  // enabled.
  if (!canCancelCalibration(calibration)) {
    view_->setCancelButtonEnabled(*this, false);
    return;
  }
  // The job gets a reference of its own because the list can be refreshed while the question is
  // open. selectedRow_ may then point at another job, so the cancel below uses
  // cancelingCalibration_ and not the row.
  setCancelingCalibration(calibration);
  const std::string message =
      CLocalize::stringWithFormat(localized("IDS_MSG_DRNK008"), {calibration->getPrinterInfo().getName()});
  // A cancelled print is lost: Return keeps it printing.
  const int answer = platform::uiServices().alerts->showAlert(
      message, {localized("IDS_BUTTON_YES_M"), localized("IDS_BUTTON_NO_M")}, platform::AlertStyle::Warning,
      {}, 1);
  if (answer == platform::kAlertFirstButtonReturn) {
    // The quit may have begun while the question was open; the jobs are then already being ended
    // through appClosing.
    if (calibrationManager_ && !appClosing.load())
      calibrationManager_->cancelCalibration(cancelingCalibration_);
    setCancelingCalibration(nullptr);
    refreshCancelButton();  // a job takes one cancel at a time
  } else {
    CLP_INFO_LINE("default in case.");
  }
}

void CDrennikMainViewController::reloadButtonDidClick() {
  if (!calibrationManager_ || appClosing.load()) return;
  startUpdatingProgress();
  calibrationManager_->startUpdateCalibrationStatusAll();
}

void CDrennikMainViewController::releaseCalibrations() { releaseAll(calibrations_); }

// Takes over the references of the new list and drops those of the old one. The new list was
// retained when it was fetched, so a job on both lists survives the swap. Null entries are left
// out, which lets the rest of the class use each entry unchecked.
void CDrennikMainViewController::updateCalibrations(std::vector<CCalibration*> calibrations) {
  releaseCalibrations();
  for (CCalibration* calibration : calibrations)
    if (calibration) calibrations_.push_back(calibration);
}

bool CDrennikMainViewController::sortCalibrations(std::vector<CCalibration*>& calibrations,
                                                  const std::string& columnId, bool ascending) {
  CCalibration::Predicate predicate = nullptr;
  if (columnId == "printer_name")
    predicate = ascending ? &CCalibration::comparePrinterNameASC : &CCalibration::comparePrinterNameDESC;
  else if (columnId == "paper_type")
    predicate = ascending ? &CCalibration::comparePaperTypeASC : &CCalibration::comparePaperTypeDESC;
  else if (columnId == "date")
    predicate = ascending ? &CCalibration::compareStartDateExASC : &CCalibration::compareStartDateExDESC;
  else if (columnId == "status")
    predicate = ascending ? &CCalibration::compareStatusASC : &CCalibration::compareStatusDESC;
  if (!predicate) {
    CLP_ERROR(CError(CError::kModuleMonitor, CError::kCategoryDefault, ""));
    return false;
  }
  // Jobs that compare equal keep the order they had. A click on a column header sorts the list
  // already shown, so sorting by date and then by printer name leaves each printer's jobs in date
  // order until the next refresh, which starts again from the manager's order.
  std::stable_sort(calibrations.begin(), calibrations.end(), predicate);
  return true;
}

// Sorts only; the callers redraw, after the sorted list is in place. Until a column header is
// clicked, the order is by date, descending.
void CDrennikMainViewController::sortAndRedraw(std::vector<CCalibration*>& calibrations) {
  if (sortDescriptor_)
    sortCalibrations(calibrations, sortDescriptor_->first, sortDescriptor_->second);
  else
    sortCalibrations(calibrations, "date", false);
}

void CDrennikMainViewController::redraw() {
  view_->reloadTable(*this);
  refreshCancelButton();
}

// The extra reference keeps the selected job alive when updateCalibrations releases the old list.
// It must be passed to selectAgain, which releases it.
CCalibration* CDrennikMainViewController::retainSelected() const {
  if (selectedRow_ < 0) return nullptr;
  CCalibration* selected = calibrations_[static_cast<size_t>(selectedRow_)];
  selected->retain();
  return selected;
}

// The job keeps its selection wherever it now stands; a job that has gone leaves none.
void CDrennikMainViewController::selectAgain(CCalibration* remembered) {
  if (!remembered) return;
  for (size_t row = 0; row < calibrations_.size(); ++row)
    if (calibrations_[row]->isSame(remembered)) {
      selectedRow_ = static_cast<int>(row);
      break;
    }
  view_->selectRow(*this, selectedRow_);
  refreshCancelButton();
  velmora::calibctrl::releaseCalibration(remembered);
}

void CDrennikMainViewController::tableViewDidClickTableColumn(const std::string& columnId, bool ascending) {
  sortDescriptor_ = std::make_pair(columnId, ascending);
  CCalibration* remembered = retainSelected();
  sortAndRedraw(calibrations_);
  // Cleared before the redraw, because the old index now stands for whichever job the sort moved
  // there.
  selectedRow_ = -1;
  redraw();
  selectAgain(remembered);
}

// The single path from the manager's jobs to the screen and the file, used after requests, status
// reports, deletions and the restore. The selection is retained before the swap and looked up
// again after it. Once the manager has been taken down, a late call does nothing.
void CDrennikMainViewController::refreshCalibrations() {
  if (!calibrationManager_) return;
  CCalibration* remembered = retainSelected();
  std::vector<CCalibration*> listed = calibrationManager_->getRetainedCalibrationList();
  sortAndRedraw(listed);
  updateCalibrations(std::move(listed));
  selectedRow_ = -1;
  redraw();
  selectAgain(remembered);
  // Saved after every change, so a monitor that is killed loses no job.
  saveCalibrations(calibrations_);
}

// ---- the saved list ----

std::vector<CCalibration*> CDrennikMainViewController::loadCalibrationsWithFilePath(const std::string& path) {
  if (savedList_ && savedList_->path() == path) return readSavedList(*savedList_, SIZE_MAX, nullptr);
  velmora::calibctrl::SavedCalibrationList other(path);
  return readSavedList(other, SIZE_MAX, nullptr);
}

// Ready and Init jobs are left out, so a waiting job does not survive a quit; that is why the
// application delegate asks before quitting with one. The result borrows its pointers and must not
// outlive the list passed in.
std::vector<CCalibration*> CDrennikMainViewController::savedOnes(
    const std::vector<CCalibration*>& calibrations) {
  std::vector<CCalibration*> kept;
  for (CCalibration* calibration : calibrations) {
    const Kind kind = calibration->getKind();
    if (kind != CCalibrationStatus::kCalibrationStatusReady &&
        kind != CCalibrationStatus::kCalibrationStatusInit)
      kept.push_back(calibration);
  }
  return kept;
}

bool CDrennikMainViewController::saveCalibrations(const std::vector<CCalibration*>& calibrations) {
  // A false here is a refusal, not a failed write: the file still holds jobs that the table does
  // not show yet.
  if (restoring_) {
    CLP_INFO_LINE("the saved list is kept until its jobs are restored.");
    return false;
  }
  if (!savedList_ || !savedList_->save(savedOnes(calibrations))) {
    CLP_ERROR_LINE("save monitor printer list did fail.");
    return false;
  }
  return true;
}

void CDrennikMainViewController::addToUnrestoredList(const std::vector<CCalibration*>& calibrations) {
  const std::vector<CCalibration*> added = savedOnes(calibrations);
  // With nothing to add, the file is not touched at all.
  if (added.empty()) return;
  if (!savedList_ || !savedList_->add(added)) CLP_ERROR_LINE("save monitor printer list did fail.");
}

// ---- progress ----

void CDrennikMainViewController::startUpdatingProgress() {
  if (appClosing.load()) return;  // the end-processing timer holds the field now
  // The old timer is dropped first, so a reload during a running check starts a new one-second
  // interval and there are never two timers.
  timerForCheckingUpdating_.reset();
  timerForCheckingUpdating_ = platform::uiServices().timers->schedule(
      kProgressInterval, true, [this] { timerDidFireForCheckingUpdating(); });
  view_->setUpdatingProgressVisible(*this, true);
  CLP_INFO_LINE("updating progress did start.");
}

// Called once a second; the first call that finds no job updating hides the indicator and ends the
// timer.
void CDrennikMainViewController::timerDidFireForCheckingUpdating() {
  if (!calibrationManager_ || !calibrationManager_->hasUpdatingCalibration()) stopUpdatingProgress();
}

void CDrennikMainViewController::stopUpdatingProgress() {
  timerForCheckingUpdating_.reset();
  view_->setUpdatingProgressVisible(*this, false);
  CLP_INFO_LINE("updating progress did stop.");
}

// ---- quitting ----

void CDrennikMainViewController::terminate() {
  if (sheetShown_) return;
  appClosing.store(true);  // the jobs' printer requests read it and end
  CLP_INFO_LINE("the quit has begun.");
  if (processServent_) processServent_->stopTakingRequests();
  restoreStop_->store(true);  // a long saved list does not hold the quit
  sheetShown_ = true;
  view_->showClosingSheet(*this, localized("IDD_DRENNIK_DIALOG_CAPTION"), localized("IDS_MSG_DRNK013"));
  // Has to come before the new timer is scheduled: both timers share one field, and stopping
  // afterwards would drop the timer that answers the quit.
  stopUpdatingProgress();
  timerForCheckingUpdating_ = platform::uiServices().timers->schedule(
      kEndProcessingInterval, true, [this] { timerDidFireForEndProcessing(); });
}

void CDrennikMainViewController::timerDidFireForEndProcessing() {
  // The quit waits for as long as a job is connecting. If that holds at the first two ticks and
  // has ended by the third, the sheet closes about 1500 ms after the quit began.
  if (calibrationManager_ && calibrationManager_->IsConnecting()) return;
  timerForCheckingUpdating_.reset();
  view_->endClosingSheet(*this);
  progressWindowDidClose();
}

void CDrennikMainViewController::progressWindowDidClose() {
  if (application_) application_->replyToApplicationShouldTerminate(true);
}

// The order matters here: the restore thread ends first, then the delegate is detached, the last
// list is taken and saved, and only then is the manager shut down. A finishRestore still waiting
// in the queue sees terminated_ and releases its jobs.
void CDrennikMainViewController::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  appClosing.store(true);
  restoreStop_->store(true);
  // The stop flag raised just above lets a long read end early, so this join does not wait for the
  // whole list.
  joinRestore();
  timerForCheckingUpdating_.reset();
  CTempFolderManager::deleteTempFolder(CSystemConfig::createBaseTempFolderPathWithAppName(kAppName));
  if (processServent_) processServent_->setDelegate(nullptr);
  if (calibrationManager_) {
    calibrationManager_->setDelegate(nullptr);
    // The jobs as they stand now, not as last drawn.
    std::vector<CCalibration*> listed = calibrationManager_->getRetainedCalibrationList();
    sortAndRedraw(listed);
    updateCalibrations(std::move(listed));
  }
  // A list whose jobs were never restored stays as the file holds it, with the jobs started since.
  if (restoring_)
    addToUnrestoredList(calibrations_);
  else
    saveCalibrations(calibrations_);
  setCancelingCalibration(nullptr);
  releaseCalibrations();
  selectedRow_ = -1;
  // The list is saved and the delegate gone: the manager stops its work and lets its threads end
  // here, within a bound, rather than in its destructor.
  if (calibrationManager_ && !calibrationManager_->shutdown({}, std::chrono::seconds(30)))
    CLP_ERROR_LINE("calibration manager did not stop in time.");
  // The manager goes before the bridge, as in the destructor.
  calibrationManager_.reset();
  calibrationManagerDelegateBridge_.reset();
}

// The close button only asks for the quit. The window must stay open until the quit is granted,
// because it carries the closing sheet.
bool CDrennikMainViewController::windowShouldClose() {
  if (application_) application_->requestTermination();
  return false;
}

// ---- the manager's callbacks ----

void CDrennikMainViewController::calibrationDidFailStarting(CCalibrationManager*, CCalibration*,
                                                            int32_t error) {
  if (error == ICalibrationManagerDelegate::kStartCalibrationErrorLimit) showBusyAlert();
}

// Serves both the limit error and a job the manager reports as already started. During the quit it
// stays silent, so no message stands in the way of the closing sheet.
void CDrennikMainViewController::showBusyAlert() {
  if (appClosing.load()) return;
  platform::uiServices().alerts->showAlert(localized("IDS_MSG_DRNK011"), {localized("IDS_BUTTON_OK_M")},
                                           platform::AlertStyle::Warning);
}

// ---- request intake ----

void CDrennikMainViewController::processServerConnectionDidReceive(CProcessServent*,
                                                                   const CProcessInfo& info) {
  if (info.portType.empty()) return;  // only brings the monitor up
  // terminate already stops the intake; this catches a request that was delivered all the same.
  if (appClosing.load()) {
    CLP_INFO_LINE("a request while quitting is not started.");
    return;
  }
  CError error;
  if (!controlConnectingProcess(info, error))
    CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, error, "controlConnectingProcess:error: failed.");
  // Runs after a failed request too, and on success brings the new job into the table. While the
  // jobs are still being restored, the table is updated but the file is not.
  refreshCalibrations();
}

void CDrennikMainViewController::processServerIllegalConnectionDidReceive(CProcessServent*) {
  // Not inside the receiver's delivery: the message runs its own event loop.
  postToMainQueue([](CDrennikMainViewController& self) {
    platform::uiServices().alerts->showAlert(localized("IDS_MSG_DRNK017"), {localized("IDS_BUTTON_OK_M")},
                                             platform::AlertStyle::Informational);
    if (self.application_) self.application_->requestTermination();
  });
}

CCalibration* CDrennikMainViewController::calibrationWithProcessInfo(const CProcessInfo& info, CError& error,
                                                                     std::atomic<bool>* appClosing) {
  // The checks stop at the first fault, so a request with neither a mediaID nor a printerId logs
  // only the mediaID. They come before the job is created, so a refused request leaves nothing to
  // release.
  const char* fault = nullptr;
  if (!info.isValid(&error))
    fault = "in_processInfo is not valid.";
  else if (info.mediaID.empty())
    fault = "mediaID is empty.";
  else if (info.inputBin.empty())
    fault = "inputBin is empty.";
  else if (info.printerId.empty())
    fault = "printerId is empty.";
  if (fault) {
    CLP_ERROR(CError(CError::kCategoryDefault, fault));
    return nullptr;
  }
  CCalibration* calibration = CCalibration::calibration();
  if (!calibration) {
    CLP_ERROR(CError(CError::kCategoryDefault, "CCalibration::calibration() failed."));
    return nullptr;
  }
  velmora::calibcommon::readCalibration(info, *calibration);
  prepareJob(calibration, appClosing);
  return calibration;
}

// The module is set first, so whatever fills the error later reports it as the monitor's. A true
// means that the job was handed to the manager, not that it runs: a failed start comes back
// through calibrationDidFailStarting.
bool CDrennikMainViewController::controlConnectingProcess(const CProcessInfo& info, CError& error) {
  error.setModule(CError::kModuleMonitor);
  CCalibration* calibration = calibrationWithProcessInfo(info, error, &appClosing);
  if (!calibration) return false;
  calibrationManager_->startCalibration(calibration);
  return true;
}

}  // namespace velmora::monitor
