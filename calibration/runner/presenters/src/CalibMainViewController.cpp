/*
 * Drives the runner's window from one calibration request to the hand-off of the job. The request
 * starts a worker that questions the printer; its result returns to the main thread, which starts
 * the media selection. The selection's reports fill the media pop-up, the chosen media fills the
 * input bin pop-up, and refreshDocument rebuilds the message and the enabled states from both. OK
 * copies the choice into the calibration and sends it. The worker and the selection's thread leave
 * the window alone and post to the main thread, where terminated_ turns late work away.
 */
#include "runner/presenters/CalibMainViewController.h"

#include <CommonUtil/CommonUtil.h>
#include <calibCommon/localize.h>
#include <calibCommon/logger_proxy.h>
#include <calibCommon/request_conversion.h>
#include <calibCommon/system_config.h>
#include <calibCtrl/calibration_manager.h>
#include <calibCtrl/file_manager.h>
#include <platform/main_thread.h>
#include <velmora/calibration_request.h>

#include <exception>
#include <stdexcept>

#include "runner/presenters/AppSetting.h"
#include "runner/presenters/MediaSelectionDelegateBridge.h"

namespace velmora::runner {

namespace {

using velmora::platform::AlertStyle;

std::string L(const char* key) { return CLocalize::localizedString(key); }

std::string format(const char* key, const std::string& argument) {
  return CLocalize::stringWithFormat(L(key), {argument});
}

bool isReadFailure(CMediaSelectionItem::MediaInfoAcquistionStatus status) {
  return status == CMediaSelectionItem::kMediaInfoCancelled ||
         status == CMediaSelectionItem::kMediaInfoFailed;
}

}  // namespace

// What the worker learnt from the printer: the first failing step's message key, or none.
struct CCalibMainViewController::CheckResult {
  // Empty when no step failed, and also when a quit ended the checks early; the worker drops the
  // result in that second case, so it is not taken for success.
  std::string messageKey;
  bool addressed = false;  // steps 5 and 6 passed: the model is known
  std::string model;
  bool adjust = false;
};

std::shared_ptr<CCalibMainViewController> CCalibMainViewController::create(IRunnerMainView* view,
                                                                           IRunnerHandoff* handoff,
                                                                           const std::string& settingPath) {
  // The worker, the alerts and the selection's reports all use weak_from_this, which needs a
  // shared_ptr as owner, so a controller has to be made here and not on the stack.
  std::shared_ptr<CCalibMainViewController> controller(new CCalibMainViewController(view, handoff));
  controller->loadSetting(settingPath);
  return controller;
}

CCalibMainViewController::CCalibMainViewController(IRunnerMainView* view, IRunnerHandoff* handoff)
    : view_(view), handoff_(handoff) {
  // The selection reports through the bridge, which holds a plain pointer back to this controller.
  // The delegate must therefore be cleared before either the bridge or the controller goes.
  mediaSelection_ = std::make_unique<CMediaSelection>();
  calibration_ = CCalibration::calibration();
  mediaSelectionDelegateBridge_ = std::make_unique<CMediaSelectionDelegateBridge>(this);
  mediaSelection_->setDelegate(mediaSelectionDelegateBridge_.get());
}

void CCalibMainViewController::loadSetting(const std::string& settingPath) {
  const std::string path = settingPath.empty() ? CAppSetting::defaultFilePath() : settingPath;
  if (!CAppSetting::sharedAppSetting().loadFromFilePath(path))
    CLP_ERROR_LINE("load app setting file did fail.");
}

CCalibMainViewController::~CCalibMainViewController() {
  // The flag is raised before the join so that the printer queries can end early; a thread still
  // joinable at its destruction would end the process. The null tests let this run after
  // applicationWillTerminate, which has already released the same objects.
  quitting_->store(true);
  joinWorker();
  if (mediaSelection_) mediaSelection_->setDelegate(nullptr);
  mediaSelection_.reset();
  mediaSelectionDelegateBridge_.reset();
  if (calibration_) velmora::calibctrl::releaseCalibration(calibration_);
  calibration_ = nullptr;
}

std::string CCalibMainViewController::tempFolderPath() {
  // The media selection is given this folder and applicationWillTerminate deletes it, so both have
  // to take the path from here.
  return CSystemConfig::createBaseTempFolderPathWithAppName("qelztk");
}

// ---- the window ----

void CCalibMainViewController::awakeFromNib() {
  RunnerFixedTexts texts;
  texts.guidTextField = L("IDC_STATIC_GUID");
  texts.cautionTextField = L("IDC_STATIC_GUID_GA");
  texts.printerNameLabel = L("IDC_STATIC_PRINTERNAME");
  texts.mediaLabel = L("IDC_STATIC_MEDIA");
  texts.inputBinLabel = L("IDC_STATIC_PAPER_SOURCE");
  texts.confirmationMessageLabel = L("IDC_STATIC_CONFIRMMSG");
  texts.okButton = L("IDS_BUTTON_OK_M");
  texts.cancelButton = L("IDS_BUTTON_CANCEL_M");
  texts.calibrationButton = L("IDC_BTN_DRENNIK");
  view_->setFixedTexts(this, texts);
  // Formatted with an empty name because no printer is known yet. updateWindowTitle would not do,
  // as it ignores an empty name.
  view_->setWindowTitle(this, format("IDS_APPTITLE_CSET", ""));
  setMessageText("");
  // Nothing can be confirmed or chosen until the media selection has reported.
  setOkEnabled(false);
  setCautionHidden(true);
  view_->setMediaEnabled(this, false);
  view_->setInputBinEnabled(this, false);
}

void CCalibMainViewController::updateWindowTitle(const std::string& name) {
  if (!name.empty()) view_->setWindowTitle(this, format("IDS_APPTITLE_CSET", name));
}

void CCalibMainViewController::setMessageText(const std::string& text) { view_->setMessage(this, text); }

void CCalibMainViewController::setOkEnabled(bool enabled) { view_->setOkEnabled(this, enabled); }

void CCalibMainViewController::setCautionHidden(bool hidden) { view_->setCautionHidden(this, hidden); }

void CCalibMainViewController::presentProgressWithMessage(const std::string& text) {
  progressShown_ = true;
  view_->presentProgress(this, text);
}

void CCalibMainViewController::disMissProgress() {
  // Several ends of the intake come through here, some before any dialog was put up; the flag lets
  // the view hear one dismissal for each progress shown.
  if (!progressShown_) return;
  progressShown_ = false;
  view_->dismissProgress(this);
}

void CCalibMainViewController::showAlertAndClose(const std::string& messageKey, AlertStyle style,
                                                 const std::string& detailKey) {
  // Shown after the current delivery returns, so the servent is never re-entered from the alert.
  std::weak_ptr<CCalibMainViewController> self = weak_from_this();
  const auto show = [this, self, messageKey, style, detailKey] {
    // The weak pointer is tested first, because this may be gone by the time the queued call runs
    // and terminated_ could then not be read. terminated_ is read again after the alert, as the
    // application may have ended while it was up.
    if (self.expired() || terminated_) return;
    velmora::platform::uiServices().alerts->showAlert(
        L(messageKey.c_str()), {L("IDS_BUTTON_OK_M")}, style,
        detailKey.empty() ? std::string() : L(detailKey.c_str()));
    // alertDidEndAndCloseWindow: whatever the answer.
    if (!terminated_) view_->closeWindow(this);
  };
  if (const auto executor = velmora::platform::mainThreadExecutor())
    executor->enqueue(show);
  else
    show();
}

// ---- request intake ----

void CCalibMainViewController::processServerIllegalConnectionDidReceive(CProcessServent*) {
  setOkEnabled(false);
  showAlertAndClose("IDS_MSG_DRNK017", AlertStyle::Informational);
}

void CCalibMainViewController::rejectRequest(const std::string& why) {
  // The reason goes to the log only; the operator gets the localized message with its detail line.
  // The progress is dismissed too, because an exception can come after it was put up.
  CLP_ERROR_LINE("%s", why.c_str());
  setOkEnabled(false);
  disMissProgress();
  // The message is shared with a resources folder that cannot be made: what went wrong is beside it.
  showAlertAndClose("IDS_MSG_CSET007", AlertStyle::Critical, "IDS_MSG_CSET_REQUEST_INVALID");
}

void CCalibMainViewController::processServerConnectionDidReceive(CProcessServent*,
                                                                 const CProcessInfo& request) {
  if (requestReceived_ || terminated_) {
    CLP_INFO_LINE("request ignored: the runner serves its first request only");
    return;
  }
  // Set before the request is validated, so a rejected request also uses up the only turn and a
  // later one is ignored.
  requestReceived_ = true;
  try {
    CPrinterInfo& printer = calibration_->getPrinterInfo();
    printer.setName(request.printerName);
    // The name is put into the title before validation, so that the window tells which printer was
    // meant even when the request is then rejected.
    updateWindowTitle(request.printerName);
    defaultInputBin_ = request.inputBin;

    CError error;
    if (!request.isValid(&error)) {
      CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, error, "validation error.");
      rejectRequest(error.getMessage());
      return;
    }
    presentProgressWithMessage(L("IDC_PROGRESS_MESSAGE"));

    CConnectInfo& connection = calibration_->getConnectInfo();
    velmora::calibcommon::readConnection(request, connection);
    requestPrinterId_ = request.printerId;
    requestMediaId_ = request.mediaID;

    // The three printer queries block; they run on a worker while the progress dialog is up.
    intakeRunning_ = true;
    // The worker gets copies of the connection and the id, so it reads nothing of the controller
    // while the main thread goes on using it.
    const CConnectInfo port(connection);
    const std::string printerId = request.printerId;
    std::weak_ptr<CCalibMainViewController> self = weak_from_this();
    // Assigning to a std::thread that is still joinable ends the process. This line relies on
    // requestReceived_, which lets it be reached once. The lambda captures the quit flag by
    // itself, so it needs no controller in order to poll it.
    worker_ = std::thread([self, port, printerId, quitting = quitting_] {
      const CheckResult result = checkPrinter(port, printerId, *quitting);
      if (quitting->load()) return;  // what the quit cut short is no printer's answer
      velmora::platform::runOnMainThread(std::weak_ptr<const void>(self), [self, result] {
        if (auto controller = self.lock()) controller->finishChecks(result);
      });
    });
  } catch (const std::exception& failure) {
    rejectRequest(std::string("request handling did fail: ") + failure.what());
  }
}

// The three printer checks in order, each ended by the quit; on the worker.
CCalibMainViewController::CheckResult CCalibMainViewController::checkPrinter(const CConnectInfo& port,
                                                                             const std::string& printerId,
                                                                             std::atomic<bool>& quitting) {
  // Both parts go into each query: the function and, as an untyped pointer, the flag it reads. An
  // answer of 1 asks the query to stop.
  const CCalibration::CancelPoll quit = [](void* flag) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
  };
  CheckResult result;
  std::vector<std::string> addresses;
  const int macResult =
      CCalibrationManager::GetMACAddressAndModel(port, result.model, addresses, printerId, quit, &quitting);
  // The numbers differ between the queries: IDS_MSG_CSET011 belongs to 2 here but to 3 in the two
  // queries below, so the mappings cannot be shared.
  if (macResult != 1) {
    result.messageKey = macResult == 2 ? "IDS_MSG_CSET011" : "IDS_MSG_CSET012";
    return result;
  }
  // The addresses just read must match the requested id; otherwise another device answered at this
  // connection and the checks end.
  if (!CCalibration::isSameDevice(printerId, addresses)) {
    result.messageKey = "IDS_MSG_CSET025";
    return result;
  }
  // Set before the support check, so that the model is shown even when a later step fails.
  result.addressed = true;
  if (quitting.load()) return result;
  const int support =
      CCalibrationManager::printerIsSupportedCalibrationExec(port, printerId, quit, &quitting);
  if (support != 1) {
    result.messageKey = support == 3   ? "IDS_MSG_CSET011"
                        : support == 2 ? "IDS_MSG_CSET013"
                                       : "IDS_MSG_CSET012";
    return result;
  }
  if (quitting.load()) return result;
  const int adjust = CCalibrationManager::getAdjustCalibration(port, printerId, quit, &quitting);
  // Only 1 means adjusted, and only 3 and 4 stop the intake. A result of 2, for example, leaves
  // adjust false and the key empty: the window goes on, and refreshDocument adds IDS_MSG_CSET002
  // to the message.
  result.adjust = adjust == 1;
  if (adjust == 3) result.messageKey = "IDS_MSG_CSET011";
  if (adjust == 4) result.messageKey = "IDS_MSG_CSET012";
  return result;
}

void CCalibMainViewController::finishChecks(const CheckResult& result) {
  intakeRunning_ = false;
  if (terminated_) return;
  if (result.addressed) {
    // The requested id can stand as the printer's address here, because the worker has matched it
    // against the addresses the printer gave.
    calibration_->getPrinterInfo().setMacAddresses({requestPrinterId_});
    view_->setModelName(this, result.model);
    // The name in the request comes first; the model fills the title only when the request had no
    // name.
    if (calibration_->getPrinterInfo().getName().empty()) updateWindowTitle(result.model);
  }
  if (!result.messageKey.empty()) {
    setOkEnabled(false);
    stopWithMessage(result.messageKey);
    return;
  }
  isAdjustCalibration_ = result.adjust;
  // The progress dialog stays up across this call. The reports of finished or failed
  // initialization take it down.
  mediaSelection_->init(calibration_->getConnectInfo(), CLocalize::getCurrentLangurage(), requestMediaId_,
                        defaultInputBin_, CAppSetting::sharedAppSetting().latestSelectedMediaID(),
                        tempFolderPath(), requestPrinterId_.c_str());
}

void CCalibMainViewController::stopWithMessage(const std::string& key) {
  // Unlike a rejected request, this shows no alert and does not close the window: the text stays
  // until the operator leaves.
  setMessageText(L(key.c_str()));
  disMissProgress();
}

// ---- the media selection's reports: over to the main thread in the order they came ----

void CCalibMainViewController::mediaSelectionDidFinishInitialization(CMediaSelection* selection,
                                                                     bool hasFeedingInputbinInfo) {
  // Written on the selection's thread and read on the main thread, hence the atomic. It is stored
  // before the work is posted, so the pop-up code run there already sees the new value.
  hasFeedingInputbinInfo_.store(hasFeedingInputbinInfo);
  std::weak_ptr<CCalibMainViewController> self = weak_from_this();
  velmora::platform::runOnMainThread(
      std::weak_ptr<const void>(self), [this, selection, hasFeedingInputbinInfo] {
        // The pointer is compared before it is used: after termination mediaSelection_ is null,
        // and a report still in the queue is dropped.
        if (terminated_ || selection != mediaSelection_.get()) return;
        setCautionHidden(!hasFeedingInputbinInfo);
        if (hasFeedingInputbinInfo && selection->getMediaIdAndNames().empty()) {
          setOkEnabled(false);
          setMessageText(L("IDS_MSG_CSET010"));
          disMissProgress();
          return;
        }
        updateMediaIDSelectBox(selection);
        disMissProgress();
      });
}

void CCalibMainViewController::mediaSelectionDidFailInitialization(
    CMediaSelection* selection, bool, IMediaSelectionDelegate::InitializationErrorKind kind) {
  std::weak_ptr<CCalibMainViewController> self = weak_from_this();
  velmora::platform::runOnMainThread(std::weak_ptr<const void>(self), [this, selection, kind] {
    if (terminated_ || selection != mediaSelection_.get()) return;
    CLP_ERROR_LINE("media selection did fail initialization.");
    setMessageText(L(kind == IMediaSelectionDelegate::kInitializationErrorCancelled ? "IDS_MSG_CSET011"
                                                                                    : "IDS_MSG_CSET012"));
    disMissProgress();
  });
}

void CCalibMainViewController::mediaSelectionDidFinishReloadItem(CMediaSelection* selection) {
  std::weak_ptr<CCalibMainViewController> self = weak_from_this();
  velmora::platform::runOnMainThread(std::weak_ptr<const void>(self), [this, selection] {
    if (!terminated_ && selection == mediaSelection_.get()) refreshDocument();
  });
}

void CCalibMainViewController::mediaSelectionDidFailReloadItem(CMediaSelection* selection) {
  // A failed reload needs no path of its own. refreshDocument reads the item's status and picks
  // the message for cancelled or failed from it.
  mediaSelectionDidFinishReloadItem(selection);
}

// ---- the pop-ups ----

void CCalibMainViewController::updateMediaIDSelectBox(CMediaSelection* selection) {
  mediaIds_.clear();
  mediaTitles_.clear();
  const std::vector<CMediaSelection::IdAndName> media = selection->getMediaIdAndNames();
  const std::optional<CMediaSelection::IdAndName> preferred = selection->getDefaultMediaIdAndName();
  // The first entry is the fallback, and the first one with the preferred id replaces it. With
  // three media and the preferred one last, selected goes from 0 to 2; with no media it is -1.
  int64_t selected = media.empty() ? -1 : 0;
  bool found = false;
  for (size_t i = 0; i < media.size(); ++i) {
    mediaIds_.push_back(media[i].first);
    mediaTitles_.push_back(media[i].second);
    if (!found && preferred && media[i].first == preferred->first) {
      selected = static_cast<int64_t>(i);
      found = true;
    }
  }
  mediaSelected_ = selected;
  CLP_INFO_LINE("media offered: %zu", mediaIds_.size());
  requestedMediaNote_.clear();
  // The lower bound is tested first so that -1 never indexes the list. The note must be set before
  // mediaIdDidChangeWithIndex below, whose refresh puts it in front of the message.
  const bool requestedShown = selected >= 0 && mediaIds_[static_cast<size_t>(selected)] == requestMediaId_;
  if (!requestMediaId_.empty() && !requestedShown) {
    CLP_INFO_LINE("requested media not offered: %s", requestMediaId_.c_str());
    requestedMediaNote_ = L("IDS_MSG_CSET026");
  }
  view_->setMediaEntries(this, mediaTitles_, static_cast<int>(selected));
  mediaIdDidChangeWithIndex(selected);
}

void CCalibMainViewController::mediaIdDidChangeWithIndex(int64_t index) {
  latestSelectedIndexAtMedia_ = index;
  // The cast folds two tests into one: -1, the value for an empty list, becomes the largest 64-bit
  // number and fails like an index past the end.
  if (static_cast<uint64_t>(index) >= mediaIds_.size()) {
    CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, CError(CError::kModuleRunner),
                                       "invalid index:%lld", static_cast<long long>(index));
    return;
  }
  // The preselection made by updateMediaIDSelectBox passes here as well, so it is remembered as
  // the latest media even if the operator touches nothing.
  CAppSetting::sharedAppSetting().setLatestSelectedMediaID(mediaIds_[static_cast<size_t>(index)]);
  const CMediaSelection::Item item = getMediaSelectionItemAtIndex(index);
  if (item) {
    updateInputbinIDSelectBox(item);
    // Choosing a media whose reading was cancelled or failed starts it again. The outcome comes
    // back through the reload reports, which refresh the message.
    if (isReadFailure(item->getMediaInfoAcuistionStatus())) {
      CLP_INFO_LINE("reload");
      const std::string mediaId = item->getMediaId();
      mediaSelection_->reloadWithMediaId(hasFeedingInputbinInfo_.load() ? &mediaId : nullptr);
    }
  }
  refreshDocument();
}

void CCalibMainViewController::updateInputbinIDSelectBox(const CMediaSelection::Item& item) {
  inputBinTitles_.clear();
  const std::vector<CInputbinInfo> bins = item->getInputbinInfos();
  const std::optional<CMediaSelectionItem::IdAndDispId> preferred = item->getDefaultInputbinIdAndDispId();
  int64_t selected = bins.empty() ? -1 : 0;
  bool found = false;
  for (size_t i = 0; i < bins.size(); ++i) {
    inputBinTitles_.push_back(CLocalize::inputBinNameByID(bins[i].dispInputbinId));
    // Each bin has two ids: the title comes from dispInputbinId, while the match here, and the job
    // sent by OK, use inputbinId.
    if (!found && preferred && bins[i].inputbinId == preferred->first) {
      selected = static_cast<int64_t>(i);
      found = true;
    }
  }
  inputBinSelected_ = selected;
  view_->setInputBinEntries(this, inputBinTitles_, static_cast<int>(selected));
  inputBinIdDidChangeWithIndex(selected);
}

void CCalibMainViewController::inputBinIdDidChangeWithIndex(int64_t index) {
  latestSelectedIndexAtInputbin_ = index;
  refreshDocument();
}

void CCalibMainViewController::mediaPopupButtonDidClose(int64_t selectedIndex) {
  // Closing the pop-up on the same entry changes nothing; going on would start a needless reload
  // and drop the note about the requested media.
  if (selectedIndex == latestSelectedIndexAtMedia_) return;
  requestedMediaNote_.clear();  // the operator has chosen
  mediaSelected_ = selectedIndex;
  mediaIdDidChangeWithIndex(selectedIndex);
}

void CCalibMainViewController::inputbinPopupButtonDidClose(int64_t selectedIndex) {
  if (selectedIndex == latestSelectedIndexAtInputbin_) return;
  inputBinSelected_ = selectedIndex;
  inputBinIdDidChangeWithIndex(selectedIndex);
}

CMediaSelection::Item CCalibMainViewController::getMediaSelectionItemAtIndex(int64_t index) const {
  // The list is fetched anew, not taken from mediaIds_, so an index means the same media only
  // while the selection keeps its order. Once the selection is gone the list is empty and the
  // result is null.
  const std::vector<CMediaSelection::IdAndName> media =
      mediaSelection_ ? mediaSelection_->getMediaIdAndNames() : std::vector<CMediaSelection::IdAndName>();
  if (static_cast<uint64_t>(index) >= media.size()) {
    CLP_ERROR_LINE("index is out of range.");
    return nullptr;
  }
  return mediaSelection_->getMediaSelectionItemByMediaId(media[static_cast<size_t>(index)].first);
}

// ---- the message ----

void CCalibMainViewController::refreshDocument() {
  bool ok = true;
  bool cautionHidden = !hasFeedingInputbinInfo_.load();
  bool mediaEnabled = false;
  bool inputBinEnabled = false;
  std::string message;
  // Each way out of refreshDocument calls apply once, directly or through stop. It captures the
  // locals by reference, so they must have their final values by then, and a second call would put
  // the note in front twice.
  const auto apply = [&] {
    if (!requestedMediaNote_.empty())
      message = requestedMediaNote_ + (message.empty() ? std::string() : "\n\n" + message);
    setMessageText(message);
    setOkEnabled(ok);
    setCautionHidden(cautionHidden);
    view_->setMediaEnabled(this, mediaEnabled);
    view_->setInputBinEnabled(this, inputBinEnabled);
  };
  const auto stop = [&](const char* key) {
    ok = false;
    message = key ? L(key) : std::string();
    apply();
  };
  if (mediaTitles_.empty()) return apply();
  // One entry leaves nothing to choose, so the pop-up is enabled from two entries on; the input
  // bins follow the same rule below.
  mediaEnabled = mediaTitles_.size() > 1;
  if (inputBinTitles_.empty()) {
    cautionHidden = false;
    return apply();
  }
  inputBinEnabled = inputBinTitles_.size() > 1;
  if (static_cast<uint64_t>(mediaSelected_) >= mediaIds_.size()) {
    CLP_ERROR_LINE("index is out of range");
    return stop(nullptr);
  }
  const CMediaSelection::Item item = getMediaSelectionItemAtIndex(mediaSelected_);
  if (!item) return stop("IDS_MSG_CSET009");
  const CMediaSelectionItem::MediaInfoAcquistionStatus status = item->getMediaInfoAcuistionStatus();
  if (status == CMediaSelectionItem::kMediaInfoAcquiring) return stop("IDS_MSG_CSET009");
  const CMediaSelection::MediaInfo info = item->getMediaInfo();
  // The null test stands before GetGettingStatus, which needs an info. Only a cancelled status
  // gets IDS_MSG_CSET011; a missing info or a getting status of 5 is shown as IDS_MSG_CSET012.
  if (isReadFailure(status) || !info || info->GetGettingStatus() == 5)
    return stop(status == CMediaSelectionItem::kMediaInfoCancelled ? "IDS_MSG_CSET011" : "IDS_MSG_CSET012");

  const std::string binTitle = static_cast<uint64_t>(inputBinSelected_) < inputBinTitles_.size()
                                   ? inputBinTitles_[static_cast<size_t>(inputBinSelected_)]
                                   : std::string();
  const std::string inputBinLine = format("IDS_MSG_CSET005", binTitle) + "\n";
  std::string typeText;
  switch (info->GetCalibrationType()) {
    case 1: typeText = inputBinLine + "\n" + L("IDS_MSG_CSET004"); break;
    case 2: typeText = inputBinLine + "\n" + L("IDS_MSG_CSET001"); break;
    // Only types 1 and 2 leave OK enabled. Any other type does not go through stop, so the media
    // name and the latest calibration are still shown below its text.
    default: typeText = L("IDS_MSG_CSET008"); ok = false;
  }
  const std::string body = typeText + "\n\n" + format("IDS_MSG_CSET006", item->getMediaName());
  const std::string latest = createLatestCalibMessage(item);
  // The text is empty only when the item has no info, as a finished one starts with a space.
  if (latest.empty()) return stop("IDS_MSG_CSET012");
  message = body + "\n" + latest;
  if (!isAdjustCalibration_) message += "\n\n " + L("IDS_MSG_CSET002");
  apply();
}

std::string CCalibMainViewController::createLatestCalibMessage(const CMediaSelection::Item& item) const {
  const CMediaSelection::MediaInfo info = item ? item->getMediaInfo() : nullptr;
  if (!info) return {};
  const std::string mediaId = info->GetId();
  const std::string applied = info->GetAppliedMedia();
  std::string calibrationTime;
  std::string state;
  const auto band = [](uint32_t recommendation, const char* low, const char* middle, const char* high) {
    // Gives the message key for a recommendation: 89 takes low, 90 and 99 take middle, 100 and
    // above take high.
    return recommendation <= 89 ? low : recommendation <= 99 ? middle : high;
  };
  if (!applied.empty() && applied == mediaId) {
    const uint32_t recommendation = info->GetCalibRecommendation();
    calibrationTime = info->GetCalibrationTime();
    state = L(band(recommendation, "IDS_MSG_CSET019", "IDS_MSG_CSET020", "IDS_MSG_CSET021"));
  } else if (!applied.empty()) {
    std::string appliedName = item->getAppliedMediaName();
    if (appliedName.empty()) appliedName = L("IDS_MSG_CSET024");
    // Another media is applied, so its own recommendation and time count when its info is there.
    // Without it the chosen media's recommendation stands in and the time stays blank. With 95 the
    // key is IDS_MSG_CSET022, filled with the applied name.
    uint32_t recommendation = info->GetCalibRecommendation();
    if (const CMediaSelection::MediaInfo appliedInfo = item->getAppliedMediaInfo()) {
      recommendation = appliedInfo->GetCalibRecommendation();
      calibrationTime = appliedInfo->GetCalibrationTime();
    }
    state =
        format(band(recommendation, "IDS_MSG_CSET018", "IDS_MSG_CSET022", "IDS_MSG_CSET023"), appliedName);
  } else {
    state = L(info->GetCalibrationType() != 0 ? "IDS_MSG_CSET017" : "IDS_MSG_CSET016");
  }
  const std::string shownTime =
      calibrationTime.empty() ? std::string() : CommonUtil::ConvertDateTimeIntoDisplayFormat(calibrationTime);
  return " " + L("IDS_MSG_CSET015") + shownTime + "\n " + L("IDS_MSG_CSET014") + state;
}

// ---- the buttons and the end ----

void CCalibMainViewController::okButtonDidClick() {
  // Once the monitor has acknowledged the job, a further click must not send it again. handedOver_
  // is set only after that, so a failed send can be repeated.
  if (handedOver_ || terminated_) return;
  const CMediaSelection::Item item = getMediaSelectionItemAtIndex(mediaSelected_);
  if (!item) {
    CLP_ERROR_LINE("media selection item not found.");
    return;
  }
  CPrinterInfo& printer = calibration_->getPrinterInfo();
  printer.setMediaID(item->getMediaId());
  printer.setMediaName(item->getMediaName());
  // The sign is tested before the cast, since -1 would turn into a huge unsigned index. Without a
  // bin nothing is sent and the window stays open.
  const std::optional<CInputbinInfo> bin =
      inputBinSelected_ < 0 ? std::nullopt
                            : item->getInputbinInfoAtIndex(static_cast<unsigned>(inputBinSelected_));
  if (!bin) {
    CLP_ERROR_LINE("inputbin info not found.");
    return;
  }
  printer.setInputBin(bin->inputbinId);
  if (!handoff_ || !handoff_->sendPerformCalibration(calibration_)) {
    // The operator's job is kept: the window stays and OK may be pressed again.
    CLP_ERROR_LINE("send perfom calibration did fail.");
    setMessageText(L("IDS_MSG_CSET012"));
    return;
  }
  handedOver_ = true;
  view_->closeWindow(this);
}

void CCalibMainViewController::cancelButtonDidClick() { view_->closeWindow(this); }

void CCalibMainViewController::calibrationButtonDidClick() {
  namespace key = velmora::calibrationrequest;
  // This opens the monitor only: no job is sent, the window stays as it is, and a failure is just
  // logged.
  if (!handoff_ || !handoff_->openRootApp("Tessik.app", {{key::kTargetApp, key::kMonitorTarget}}))
    CLP_ERROR_LINE("launch did fail.");
}

void CCalibMainViewController::joinWorker() {
  // The test allows a call without a worker and a second call after the first, as when the
  // destructor follows applicationWillTerminate. The caller waits here until the worker's current
  // query returns.
  if (worker_.joinable()) worker_.join();
}

void CCalibMainViewController::applicationWillQuit() {
  // exchange returns the old value, so the quit is logged once. This only raises the flag and does
  // not wait, so it can come well before applicationWillTerminate, giving the queries time to
  // stop.
  if (quitting_->exchange(true)) return;
  CLP_INFO_LINE("the quit has begun.");
}

void CCalibMainViewController::applicationWillTerminate() {
  if (terminated_) return;
  // Set before the teardown, so that work still queued for the main thread returns at its first
  // test and does not reach the objects released below. A second call ends at the test above.
  terminated_ = true;
  applicationWillQuit();
  joinWorker();
  CTempFolderManager::deleteTempFolder(tempFolderPath());
  // The delegate is cleared first, then the selection goes, then the bridge, so the selection is
  // never left with a pointer to a bridge already destroyed.
  if (mediaSelection_) mediaSelection_->setDelegate(nullptr);
  if (calibration_) velmora::calibctrl::releaseCalibration(calibration_);
  calibration_ = nullptr;
  mediaSelection_.reset();
  mediaSelectionDelegateBridge_.reset();
}

}  // namespace velmora::runner
