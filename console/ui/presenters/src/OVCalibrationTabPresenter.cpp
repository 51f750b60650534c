/*
 * Drives a calibration tab: it starts the model's printer fetches, brings their ends back to the
 * main thread and redraws the view from the model and the printer list. A fetch carries a heap
 * FinishParam through the model as an opaque pointer; notifyFinishCalibInfoGet takes it back,
 * frees it and reaches the presenter only through the shared context. Redraw requests come as
 * notifications from model workers, are merged by redrawCall_ and are spaced out by redrawWhenDue
 * before view_ draws. Set-up stores view_, and redraws asked for without it are dropped. The
 * selection is held by the printer list model, so redraws bring the view's row in line with it.
 */
#include "console/presenters/OVCalibrationTabPresenter.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "OVCallbackContext.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/CommunicationCancel.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"

namespace velmora::console {

using velmora::platform::NotificationCenter;

namespace {

constexpr const char* kUpdateControl = "OV_UPDATE_CONTROL";
// Carries the view's address as its object, so that an observer draws only for its own view.
constexpr const char* kUpdateCalibrationTab = "OV_UPDATE_CALIBRATIONTAB";
// A redraw this slow is followed by a pause of this many times its length, at most the longest.
constexpr std::chrono::milliseconds kSlowRedraw{15};
constexpr int kRedrawPauseFactor = 2;
constexpr std::chrono::milliseconds kLongestRedrawPause{400};

}  // namespace

// ---- Life cycle ------------------------------------------------------------------------------------

OVCalibrationTabPresenter::OVCalibrationTabPresenter(CCalibTabInfoMngModel& model,
                                                     CMngPrinterListModel& printers, CAppSpec& appSpec,
                                                     CConnectionController* controller,
                                                     CAppRunTimeInfo& runTimeInfo, std::string language,
                                                     OVCalibrationTabServices services)
    : model_(model),
      printers_(printers),
      appSpec_(appSpec),
      controller_(controller),
      runTimeInfo_(runTimeInfo),
      language_(std::move(language)),
      services_(std::move(services)),
      context_(Context::make()) {
  // From here on a callback can find the presenter; the weak token next to the pointer tells the
  // main thread whether it still lives.
  context_->set(alive_, this);
  // Only the property list path and the name resolver get defaults here. The progress host is used
  // without a null test, so the caller has to supply it.
  if (services_.tessikPlistPath.empty())
    services_.tessikPlistPath = velmora::console::tessikPropertyListPath();
  if (!services_.resolveName)
    services_.resolveName = [](const std::string& name, std::string& address, std::string& family,
                               uint32_t& scopeId) {
      return CommonUtil::resolveName(name.c_str(), address, family, scopeId);
    };
  // Posted on a model worker with the view as object; the redraw itself runs on the main thread.
  // Every printer's fetch posts one, and a redraw walks every printer: requests arriving while one
  // is queued are served by it, so a large fleet's fetches do not hold the main thread.
  std::weak_ptr<const void> alive = alive_;
  redrawObserver_ = NotificationCenter::defaultCenter().addObserver(
      kUpdateCalibrationTab, [this, alive](const void* object) {
        if (!object) return;
        // The comparison with view_ waits for the main thread, where set-up stores it. The object
        // is only compared by address, never followed, so a notification for another view does
        // nothing.
        redrawCall_.request(alive, [this, object] {
          if (view_ && object == static_cast<const void*>(view_)) redrawWhenDue();
        });
      });
}

// A slow redraw (a large fleet's) is followed by a pause before the next, so that the answers
// arriving meanwhile are drawn together and the tab takes a share of the main thread, not all of it.
void OVCalibrationTabPresenter::redrawWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  velmora::platform::TimerService* timers = velmora::platform::uiServices().timers;
  // Without a timer service a redraw can't be put off, so it is drawn at once rather than lost.
  if (now >= nextRedrawDue_ || !timers) {
    redrawNow();
    return;
  }
  if (redrawDeferred_) return;  // the deferred one draws these answers too
  redrawDeferred_ = true;
  std::weak_ptr<const void> alive = alive_;
  // Rounded up so that the pause is not cut short: with 12.3 ms left the timer is set to 13.
  redrawTimer_ = timers->schedule(std::chrono::ceil<std::chrono::milliseconds>(nextRedrawDue_ - now), false,
                                  [this, alive] {
                                    // The timer may fire after the presenter has gone, so the
                                    // token is tested before a member is touched.
                                    if (alive.expired()) return;
                                    // Cleared so that later requests can defer a redraw of their
                                    // own; left set, they would wait for a timer that has already
                                    // fired.
                                    redrawDeferred_ = false;
                                    redrawNow();
                                  });
}

// Draws and measures in one place, so that direct and deferred redraws both set the time the next
// one is due.
void OVCalibrationTabPresenter::redrawNow() {
  if (!view_) return;
  const auto start = std::chrono::steady_clock::now();
  view_->redrawCalibTab(*this);
  const auto end = std::chrono::steady_clock::now();
  const auto took = end - start;
  // The pause counts from the end of the redraw. One of 10 ms leaves no pause, one of 50 ms is
  // followed by 100 ms, and one of 300 ms by 400 ms, as twice its length would pass the limit.
  nextRedrawDue_ = took < kSlowRedraw ? end
                                      : end + std::min<std::chrono::steady_clock::duration>(
                                                  took * kRedrawPauseFactor, kLongestRedrawPause);
}

// The context outlives the presenter, so it is emptied first and later completions find no target.
// The token goes last: calls already queued on the main thread hold it weakly and see it expired.
OVCalibrationTabPresenter::~OVCalibrationTabPresenter() {
  context_->set({}, nullptr);
  redrawObserver_.reset();
  alive_.reset();
}

// Pairs the view with the context instead of the presenter, so a late callback holds no pointer to
// a presenter that may be gone. Answers null when memory runs out, and the callers then start no
// fetch.
std::unique_ptr<OVCalibrationTabPresenter::FinishParam> OVCalibrationTabPresenter::newFinishParam(
    Delegate* view) {
  std::unique_ptr<FinishParam> param(new (std::nothrow) FinishParam{view, context_});
  if (!param) VELMORA_APPLOG_E(0, "new CALIB_ALLFINISH_PARAM failed.");
  return param;
}

// The parameter passes to the model only when start answers true. On false it is freed here, so a
// start that fails must not also call back with it.
bool OVCalibrationTabPresenter::startFetch(std::unique_ptr<FinishParam> param, const FetchStart& start) {
  if (!param || !start(param.get())) return false;
  // The callback may already have run and freed the parameter on another thread; release() gives
  // up the pointer without reading through it.
  static_cast<void>(param.release());  // the model's completion callback frees it
  return true;
}

// ---- Callbacks from the model's threads --------------------------------------------------------------

void OVCalibrationTabPresenter::redrawCalibTabByThread(void* owner) {
  if (!owner) {
    VELMORA_APPLOG_E(0, "pView is NULL.");
    return;
  }
  // The owner is the object here, matched by the observer against its view; the second
  // notification has none and is meant for the controls.
  NotificationCenter::defaultCenter().post(kUpdateCalibrationTab, owner);
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationTabPresenter::notifyFinishCalibInfoGet(void* context, uint32_t result) {
  if (!context) {
    VELMORA_APPLOG_D(0, "pParam is NULL.");
    NotificationCenter::defaultCenter().post(kUpdateControl);
    return;
  }
  // Takes back the ownership startFetch gave up, so the parameter is freed on every way out and
  // the model may call back only once for each fetch.
  const std::unique_ptr<FinishParam> param(static_cast<FinishParam*>(context));
  // Token and pointer are read under one lock, so a destructor running meanwhile can't leave a mix
  // of old and new.
  const Context::Snapshot target = param->context->snapshot();
  if (target.target) {
    // Copied out because the parameter is freed when this function returns, while the queued call
    // may still be waiting.
    Delegate* view = param->view;
    // Not waited for: the main thread may itself be waiting for the model's threads.
    velmora::platform::runOnMainThread(target.owner, [presenter = target.target, view, result] {
      // Only result 1 brings up the message; the progress is stopped after it for every result.
      if (result == 1) presenter->occurFatalErrorWithDelegate(view);
      presenter->services_.progress->stopProgressTimer();
    });
  }
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

// Here the context is the Context itself, not a FinishParam as above, and it must not be null.
void OVCalibrationTabPresenter::progressCompleted(void* context) {
  const Context::Snapshot target = static_cast<Context*>(context)->snapshot();
  if (target.target)
    velmora::platform::runOnMainThread(
        target.owner, [presenter = target.target] { presenter->collectPrinterInfoCompleted(); });
}

void OVCalibrationTabPresenter::collectPrinterInfoCompleted() { collecting_ = false; }

// ---- Set-up and fetches -----------------------------------------------------------------------------

void OVCalibrationTabPresenter::setupCalibrationTabWithDelegate(Delegate* view) {
  // Stored before the fetch starts, since redraws asked for by the first answers are drawn only if
  // their owner equals view_.
  view_ = view;
  // A setting that is no decimal number is logged and replaced by the fallback, so it does not
  // stop the set-up.
  auto number = [](const std::string& text, uint32_t fallback) {
    uint32_t value = 0;
    if (CommonUtil::string10_to_uint32(text.c_str(), &value)) return value;
    VELMORA_APPLOG_E(0, "CommonUtil::string10_to_uint32() failed.");
    return fallback;
  };
  const uint32_t retryCount = number(appSpec_.ComErrorRetryCount(), 0);
  const uint32_t retryInterval = number(appSpec_.ComErrorRetryInterval(), 0);
  const uint32_t threadTimeout = number(appSpec_.TimeoutWaitMultiPrinterInfo(), 900);
  // Made before the progress starts, so that a failure here leaves no progress running without a
  // fetch.
  std::unique_ptr<FinishParam> param = newFinishParam(view);
  if (!param) return;
  services_.progress->startProgressWithType(kProgressCalibrationTabSetUp);
  const IpTrackerAdaptor tracker{};
  const std::string envPath = appSpec_.CommonEnvPath();
  if (!startFetch(std::move(param), [&](void* context) {
        // Two callbacks go in: one asks for redraws while the fetch runs, the other gets the
        // FinishParam at its end.
        return model_.Initialize(view, &CCommunicationCancel::cbCommunicationCancel,
                                 CCommunicationCancel::GetCancelCallbackParameter(), &redrawCalibTabByThread,
                                 retryCount, retryInterval, threadTimeout, &notifyFinishCalibInfoGet, context,
                                 controller_, tracker, envPath.c_str());
      }))
    VELMORA_APPLOG_E(0, "CCalibTabInfoMngModel::Initialize() failed");
}

void OVCalibrationTabPresenter::updateCalibLink(Delegate* view) {
  services_.progress->startProgressWithType(kProgressCalibrationLinkRefresh);
  std::unique_ptr<FinishParam> param = newFinishParam(view);
  if (!param) return;
  if (!startFetch(std::move(param), [this](void* context) {
        return model_.UpdateAllPrinterInfo(&notifyFinishCalibInfoGet, context);
      }))
    VELMORA_APPLOG_E(0, "UpdateAllPrinterInfo() failed.");
  // Draws the updating state at once, without waiting for an answer; the new data comes with the
  // redraw notifications.
  drawUpdatingCalibTabWithDelegate(view);
}

// CreateAllPrinterInfo gives no result, so its start counts as done and the model takes the
// parameter over. If no parameter could be made, startFetch does not call the model.
void OVCalibrationTabPresenter::createAllPrinterInfoWithDelegate(Delegate* view) {
  startFetch(newFinishParam(view), [this](void* context) {
    model_.CreateAllPrinterInfo(&notifyFinishCalibInfoGet, context);
    return true;
  });
}

void OVCalibrationTabPresenter::updateMediaListWithDelegate(Delegate* view, const Record* item) {
  if (!item) return;
  services_.progress->startProgressWithType(kProgressOnePrinterMedia);
  std::unique_ptr<FinishParam> param = newFinishParam(view);
  if (!param) return;
  // Read out first, so that neither the fetch nor the log line depends on the view's record.
  const uint32_t printerId = item->GetPrinterId();
  if (!startFetch(std::move(param), [this, printerId](void* context) {
        return model_.UpdateOnePrinterInfo(printerId, &notifyFinishCalibInfoGet, context, true);
      }))
    VELMORA_APPLOG_E(0, "UpdateOnePrinterInfo() failed. printerId[%u]", printerId);
  drawUpdatingCalibTabWithDelegate(view);
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationTabPresenter::occurFatalErrorWithDelegate(Delegate* view) {
  if (view) view->showMessageDialog(*this);
}

// ---- Redrawing --------------------------------------------------------------------------------------

void OVCalibrationTabPresenter::redrawCalibTabWithDelegate(Delegate* view) {
  // Handles in turn a missing single selection, a missing tree and a missing row, each with an
  // early return, before the full redraw. Each of these paths ends in updateCalibTab.
  if (!view) return;
  changeMediaUpdatingInfoWithDelegate(view);
  uint32_t selected = 0;
  // False for no selection and for several alike; the tree is then built for printer 0 without a
  // medium.
  if (!getSelectedPrinterId(&selected)) {
    createCalibLinkTreeWithDelegate(view, 0, "");
    clearCalibMediaInfoWithDelegate(view);
    view->updateCalibTab(*this);
    return;
  }
  CPrinterList* list = printers_.GetCurrentPrinterList();
  if (!view->isExistCalibLinkTreeItem(*this) && list && list->GetListSize() > 0) {
    createCalibLinkTreeWithDelegate(view, selected, "");
    view->updateCalibTab(*this);
    return;
  }
  const Record* item = view->selectedPrinterItem(*this);
  // The tree is there but no row is selected: the view is asked to select the row of the printer
  // the list model holds.
  if (!item) {
    const Record* found = nullptr;
    view->selectCalibLinkItem(*this, selected, "", &found);
    view->updateCalibTab(*this);
    return;
  }
  if (item->GetDispLinkType() == Record::DISP_GROUP_HEADER) {
    deselectPrinter();
    clearCalibMediaInfoWithDelegate(view);
  }
  uint32_t printerId = item->GetPrinterId();
  std::string mediaId = item->GetMediaId();
  // The list model's selection wins over the view's row. With the row on printer 5 and medium "A"
  // but printer 7 selected, the tree is built for 7 without a medium, since "A" came from the row
  // of printer 5.
  if (printerId != selected) {
    printerId = selected;
    mediaId.clear();
  }
  createCalibLinkTreeWithDelegate(view, printerId, mediaId);
  // Building the tree may replace the records or move the selection, so both values are read again
  // and item is not used past this point.
  if (const Record* again = view->selectedPrinterItem(*this)) {
    printerId = again->GetPrinterId();
    mediaId = again->GetMediaId();
  }
  createCalibMediaListWithDelegate(view);
  createCalibMediaGuideWithDelegate(view, printerId, mediaId);
  view->updateCalibTab(*this);
}

// The short redraw after a fetch has been started: only the guide and the updating mark, not the
// tree or the media list.
void OVCalibrationTabPresenter::drawUpdatingCalibTabWithDelegate(Delegate* view) {
  if (!view) return;
  const Record* item = view->selectedPrinterItem(*this);
  createCalibMediaGuideWithDelegate(view, item ? item->GetPrinterId() : 0, item ? item->GetMediaId() : "");
  changeMediaUpdatingInfoWithDelegate(view);
}

void OVCalibrationTabPresenter::changeMediaUpdatingInfoWithDelegate(Delegate* view) {
  if (view) view->hideUpdatingProgress(*this, !model_.DuringUpdateAnyPrinter());
}

// ---- Selection --------------------------------------------------------------------------------------

bool OVCalibrationTabPresenter::selectPrinter(uint32_t printerId) {
  // Cleared first so that one printer at most is selected. If the new id is refused, the old
  // selection is gone all the same, so the controls are notified in both cases.
  printers_.ClearAllSelectedPrinter();
  const int result = printers_.SelectPrinter(printerId);
  if (result != 0) VELMORA_APPLOG_E(static_cast<uint32_t>(result), "fail SelectPrinter (id = %u)", printerId);
  NotificationCenter::defaultCenter().post(kUpdateControl, this);
  return result == 0;
}

void OVCalibrationTabPresenter::deselectPrinter() {
  printers_.ClearAllSelectedPrinter();
  NotificationCenter::defaultCenter().post(kUpdateControl, this);
}

// True only for exactly one selected printer. The output is zeroed first, so it is 0 on false; a
// null pointer just asks the question.
bool OVCalibrationTabPresenter::getSelectedPrinterId(uint32_t* printerId) const {
  if (printerId) *printerId = 0;
  const std::vector<uint32_t> ids = printers_.GetSelectedPrinterId();
  if (ids.empty()) {
    VELMORA_APPLOG_D(0, "selected printers nothing.");
    return false;
  }
  if (ids.size() > 1) {
    VELMORA_APPLOG_D(0, "selected multi");
    return false;
  }
  if (printerId) *printerId = ids.front();
  return true;
}

void OVCalibrationTabPresenter::selectCalibLinkWithDelegate(Delegate* view, const Record* item) {
  if (!view || !item) return;
  // Comes before the header test, so that the former row's media do not stay in the combo when a
  // header is chosen.
  view->clearComboMedia(*this);
  if (item->GetDispLinkType() == Record::DISP_GROUP_HEADER) {
    deselectPrinter();
    clearCalibMediaInfoWithDelegate(view);
    return;
  }
  // The record may be replaced by the redraws below: keep what is needed.
  const uint32_t printerId = item->GetPrinterId();
  const std::string mediaId = item->GetMediaId();
  selectPrinter(printerId);
  createCalibMediaListWithDelegate(view);
  createCalibMediaGuideWithDelegate(view, printerId, mediaId);
}

// Drops a selection this tab can't serve: several printers, or one whose managed record says
// calibration is not available. A single printer missing from the list stays selected.
void OVCalibrationTabPresenter::scrapeOffUnavailableCalibration() {
  const std::vector<uint32_t> ids = printers_.GetSelectedPrinterId();
  if (ids.size() > 1) {
    printers_.ClearAllSelectedPrinter();
    return;
  }
  CBasePrinterInfo info;
  if (ids.size() == 1 && managedPrinter(ids.front(), info) && !info.IsCalibrationAvailable())
    printers_.ClearAllSelectedPrinter();
}

// A header never matches. A row of printer 5 with medium "B" matches printer 5 and medium "A" only
// while useMediaId is false.
bool OVCalibrationTabPresenter::isTargetItemForPrinterId(uint32_t printerId, const std::string& mediaId,
                                                         bool useMediaId, const Record* dispInfo) const {
  if (!dispInfo || dispInfo->GetDispLinkType() == Record::DISP_GROUP_HEADER) return false;
  if (dispInfo->GetPrinterId() != printerId) return false;
  return !useMediaId || dispInfo->GetMediaId() == mediaId;
}

void OVCalibrationTabPresenter::releaseCalibLinkTreeInfo(std::unique_ptr<Record> record) const {
  record.reset();
}

// False without a current list or when the list does not give the printer; out is to be used only
// on true.
bool OVCalibrationTabPresenter::managedPrinter(uint32_t printerId, CBasePrinterInfo& out) const {
  CPrinterList* list = printers_.GetCurrentPrinterList();
  return list && list->GetPrinterInfo(printerId, out);
}

// ---- Queries of the view ---------------------------------------------------------------------------

bool OVCalibrationTabPresenter::isAvailableServiceWithDelegate(Delegate* view, int serviceType) const {
  if (!view) return false;
  auto& self = const_cast<OVCalibrationTabPresenter&>(*this);
  const Record* item = view->selectedPrinterItem(self);
  const bool printerItem = item && item->GetDispLinkType() != Record::DISP_GROUP_HEADER;
  // Without an item the status is taken as 2, a value no case below tests for.
  const uint32_t s = item ? model_.GetPrinterGettingStatus(item->GetPrinterId()) : 2;
  switch (serviceType) {
    case kServiceUpdateCalibLink: return !model_.DuringUpdateAnyPrinter();
    case kServiceCalibration: {
      // The model's status alone is not enough: the medium's own record must exist and must not be
      // marked as failed.
      if (!printerItem || item->GetMediaId().empty() || s == 3 || s == 8) return false;
      auto row = mediaRecord(item->GetPrinterId(), item->GetMediaId());
      return row && !row->gettingFailed;
    }
    case kServiceUpdateMedia: return printerItem && s != 3 && s != 8;
    case kServiceMediaStatus: {
      const std::optional<std::string> id = view->selectedMediaId(self);
      return id && !id->empty();
    }
    // Status 8 still allows a medium to be chosen although it bars calibration and media update;
    // status 3 bars all three.
    case kServiceChooseMedium: return printerItem && (s == 0 || s == 8);
    default: return false;
  }
}

bool OVCalibrationTabPresenter::isDisablePrinterForCalibTree(const Record* item) const {
  if (!item) return false;
  // Only 4, 6 and 7 disable a row; 3 and 8, which bar services above, leave it enabled.
  const uint32_t s = model_.GetPrinterGettingStatus(item->GetPrinterId());
  return s == 4 || s == 6 || s == 7;
}

}  // namespace velmora::console
