#include "console/presenters/OVCalibrationTabPresenter.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <set>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/CalibrationTabTexts.h"
#include "console/presenters/CommunicationCancel.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"

namespace velmora::console {

using velmora::platform::NotificationCenter;

namespace {

constexpr const char* kUpdateControl = "OV_UPDATE_CONTROL";
constexpr const char* kUpdateCalibrationTab = "OV_UPDATE_CALIBRATIONTAB";
// A redraw this slow is followed by a pause of this many times its length, at most the longest.
constexpr std::chrono::milliseconds kSlowRedraw{15};
constexpr int kRedrawPauseFactor = 2;
constexpr std::chrono::milliseconds kLongestRedrawPause{400};

// Presenters that model threads may still call back: a callback whose presenter has gone finds
// it missing here and does nothing.
std::mutex liveMutex;
// Never destroyed: a late model worker may ask while the exit handlers run.
std::set<const void*>& livePresenters() {
  static auto* const live = new std::set<const void*>;
  return *live;
}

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
      services_(std::move(services)) {
  if (services_.tessikPlistPath.empty())
    services_.tessikPlistPath = velmora::console::tessikPropertyListPath();
  if (!services_.resolveName)
    services_.resolveName = [](const std::string& name, std::string& address, std::string& family,
                               uint32_t& scopeId) {
      return CommonUtil::resolveName(name.c_str(), address, family, scopeId);
    };
  {
    std::lock_guard lock(liveMutex);
    livePresenters().insert(this);
  }
  // Posted on a model worker with the view as object; the redraw itself runs on the main thread.
  // Every printer's fetch posts one, and a redraw walks every printer: requests arriving while one
  // is queued are served by it, so a large fleet's fetches do not hold the main thread.
  std::weak_ptr<const void> alive = alive_;
  redrawObserver_ = NotificationCenter::defaultCenter().addObserver(
      kUpdateCalibrationTab, [this, alive](const void* object) {
        if (!object) return;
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
  if (now >= nextRedrawDue_ || !timers) {
    redrawNow();
    return;
  }
  if (redrawDeferred_) return;  // the deferred one draws these answers too
  redrawDeferred_ = true;
  std::weak_ptr<const void> alive = alive_;
  redrawTimer_ = timers->schedule(std::chrono::ceil<std::chrono::milliseconds>(nextRedrawDue_ - now), false,
                                  [this, alive] {
                                    if (alive.expired()) return;
                                    redrawDeferred_ = false;
                                    redrawNow();
                                  });
}

void OVCalibrationTabPresenter::redrawNow() {
  if (!view_) return;
  const auto start = std::chrono::steady_clock::now();
  view_->redrawCalibTab(*this);
  const auto end = std::chrono::steady_clock::now();
  const auto took = end - start;
  nextRedrawDue_ = took < kSlowRedraw ? end
                                      : end + std::min<std::chrono::steady_clock::duration>(
                                                  took * kRedrawPauseFactor, kLongestRedrawPause);
}

OVCalibrationTabPresenter::~OVCalibrationTabPresenter() {
  {
    std::lock_guard lock(liveMutex);
    livePresenters().erase(this);
  }
  redrawObserver_.reset();
  alive_.reset();
}

OVCalibrationTabPresenter::FinishParam* OVCalibrationTabPresenter::newFinishParam(Delegate* view) {
  auto* param = new (std::nothrow) FinishParam{view, this, alive_};
  if (!param) VELMORA_APPLOG_E(0, "new CALIB_ALLFINISH_PARAM failed.");
  return param;
}

// ---- Callbacks from the model's threads --------------------------------------------------------------

void OVCalibrationTabPresenter::redrawCalibTabByThread(void* owner) {
  if (!owner) {
    VELMORA_APPLOG_E(0, "pView is NULL.");
    return;
  }
  NotificationCenter::defaultCenter().post(kUpdateCalibrationTab, owner);
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationTabPresenter::notifyFinishCalibInfoGet(void* context, uint32_t result) {
  if (!context) {
    VELMORA_APPLOG_D(0, "pParam is NULL.");
    NotificationCenter::defaultCenter().post(kUpdateControl);
    return;
  }
  std::unique_ptr<FinishParam> param(static_cast<FinishParam*>(context));
  if (param->presenter) {
    OVCalibrationTabPresenter* presenter = param->presenter;
    Delegate* view = param->view;
    // Not waited for: the main thread may itself be waiting for the model's threads.
    velmora::platform::runOnMainThread(param->alive, [presenter, view, result] {
      if (result == 1) presenter->occurFatalErrorWithDelegate(view);
      if (presenter->services_.progress) presenter->services_.progress->stopProgressTimer();
    });
  }
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationTabPresenter::progressCompleted(void* presenter) {
  std::lock_guard lock(liveMutex);
  if (!livePresenters().count(presenter)) return;
  auto* self = static_cast<OVCalibrationTabPresenter*>(presenter);
  velmora::platform::runOnMainThread(std::weak_ptr<const void>(self->alive_),
                                     [self] { self->collectPrinterInfoCompleted(); });
}

void OVCalibrationTabPresenter::collectPrinterInfoCompleted() { collecting_ = false; }

// ---- Set-up and fetches -----------------------------------------------------------------------------

void OVCalibrationTabPresenter::setupCalibrationTabWithDelegate(Delegate* view) {
  view_ = view;
  auto number = [](const std::string& text, uint32_t fallback) {
    uint32_t value = 0;
    if (CommonUtil::string10_to_uint32(text.c_str(), &value)) return value;
    VELMORA_APPLOG_E(0, "CommonUtil::string10_to_uint32() failed.");
    return fallback;
  };
  const uint32_t retryCount = number(appSpec_.ComErrorRetryCount(), 0);
  const uint32_t retryInterval = number(appSpec_.ComErrorRetryInterval(), 0);
  const uint32_t threadTimeout = number(appSpec_.TimeoutWaitMultiPrinterInfo(), 900);
  FinishParam* param = newFinishParam(view);
  if (!param) return;
  if (services_.progress) services_.progress->startProgressWithType(0);
  const IpTrackerAdaptor tracker{};
  const std::string envPath = appSpec_.CommonEnvPath();
  if (!model_.Initialize(view, &CCommunicationCancel::cbCommunicationCancel,
                         CCommunicationCancel::GetCancelCallbackParameter(), &redrawCalibTabByThread,
                         retryCount, retryInterval, threadTimeout, &notifyFinishCalibInfoGet, param,
                         controller_, tracker, envPath.c_str())) {
    VELMORA_APPLOG_E(0, "CCalibTabInfoMngModel::Initialize() failed");
    delete param;
  }
}

void OVCalibrationTabPresenter::updateCalibLink(Delegate* view) {
  if (services_.progress) services_.progress->startProgressWithType(2);
  FinishParam* param = newFinishParam(view);
  if (!param) return;
  if (!model_.UpdateAllPrinterInfo(&notifyFinishCalibInfoGet, param)) {
    VELMORA_APPLOG_E(0, "UpdateAllPrinterInfo() failed.");
    delete param;
  }
  drawUpdatingCalibTabWithDelegate(view);
}

void OVCalibrationTabPresenter::createAllPrinterInfoWithDelegate(Delegate* view) {
  FinishParam* param = newFinishParam(view);
  if (!param) return;
  model_.CreateAllPrinterInfo(&notifyFinishCalibInfoGet, param);
}

void OVCalibrationTabPresenter::updateMediaListWithDelegate(Delegate* view, const Record* item) {
  if (!item) return;
  if (services_.progress) services_.progress->startProgressWithType(3);
  FinishParam* param = newFinishParam(view);
  if (!param) return;
  const uint32_t printerId = item->GetPrinterId();
  if (!model_.UpdateOnePrinterInfo(printerId, &notifyFinishCalibInfoGet, param, true)) {
    VELMORA_APPLOG_E(0, "UpdateOnePrinterInfo() failed. printerId[%u]", printerId);
    delete param;
  }
  drawUpdatingCalibTabWithDelegate(view);
  NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVCalibrationTabPresenter::occurFatalErrorWithDelegate(Delegate* view) {
  if (view) view->showMessageDialog(*this);
}

// ---- Redrawing --------------------------------------------------------------------------------------

void OVCalibrationTabPresenter::redrawCalibTabWithDelegate(Delegate* view) {
  if (!view) return;
  changeMediaUpdatingInfoWithDelegate(view);
  uint32_t selected = 0;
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
  if (printerId != selected) {
    printerId = selected;
    mediaId.clear();
  }
  createCalibLinkTreeWithDelegate(view, printerId, mediaId);
  if (const Record* again = view->selectedPrinterItem(*this)) {
    printerId = again->GetPrinterId();
    mediaId = again->GetMediaId();
  }
  createCalibMediaListWithDelegate(view);
  createCalibMediaGuideWithDelegate(view, printerId, mediaId);
  view->updateCalibTab(*this);
}

void OVCalibrationTabPresenter::drawUpdatingCalibTabWithDelegate(Delegate* view) {
  if (!view) return;
  const Record* item = view->selectedPrinterItem(*this);
  createCalibMediaGuideWithDelegate(view, item ? item->GetPrinterId() : 0, item ? item->GetMediaId() : "");
  changeMediaUpdatingInfoWithDelegate(view);
}

void OVCalibrationTabPresenter::changeMediaUpdatingInfoWithDelegate(Delegate* view) {
  if (view) view->hideUpdatingProgress(*this, !model_.DuringUpdateAnyPrinter());
}

void OVCalibrationTabPresenter::clearCalibMediaInfoWithDelegate(Delegate* view) {
  if (!view) return;
  view->clearComboMedia(*this);
  view->setGuideMessage(*this, "");
  view->setRecommendation(*this, 0);
  view->clearMediaList(*this);
  changeMediaUpdatingInfoWithDelegate(view);
}

std::optional<MEDIALIST_DISPINFO> OVCalibrationTabPresenter::mediaRecord(uint32_t printerId,
                                                                         const std::string& mediaId) const {
  MEDIALIST_DISPINFO row;
  if (model_.GetMediaListDispInfo(language_.c_str(), printerId, mediaId, &row) != 0) return std::nullopt;
  return row;
}

void OVCalibrationTabPresenter::createCalibMediaGuideWithDelegate(Delegate* view, uint32_t printerId,
                                                                  const std::string& mediaId) {
  if (!view) return;
  std::string guide = calibGuideMessageForType(model_.GetCalibGuideMessageType(printerId, mediaId));
  const int32_t type = model_.GetPrinterGuideMessageType(printerId, mediaId);
  if (guide.empty() || (type != GUIDE_OTHER_BELOW_90 && type != GUIDE_SELF_BELOW_90)) {
    std::string name;
    if (!mediaId.empty()) {
      if (auto row = mediaRecord(printerId, mediaId))
        name = optimizedMediaName(row->appliedMediaName);
      else
        VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. [%u]", printerId);
    }
    guide += calibPrinterGuideMessageForType(type, name);
  }
  if (model_.CalibrationState(printerId, mediaId) == 1) guide += "\n\n" + localized("IDS_MSG_OV205");
  view->setGuideMessage(*this, guide);

  std::vector<std::string> ids;
  if (model_.GetMeidaIdsBy(printerId, &ids) != 0) {
    VELMORA_APPLOG_E(0, "GetMeidaIdsBy() failed. printerId[%u]", printerId);
    return;
  }
  view->clearComboMedia(*this);
  const bool onlyFed = model_.EnableGetFeedingMedia(printerId);
  for (const std::string& id : ids) {
    if (onlyFed && id != mediaId) continue;
    auto row = mediaRecord(printerId, id);
    if (!row) {
      VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. [%u]", printerId);
      continue;
    }
    view->addComboMediaItem(*this, id, optimizedMediaName(row->mediaName));
    if (id != mediaId) continue;
    view->selectComboMedia(*this, mediaId);
    int64_t level = 0;
    if (row->appliedMediaId.empty())
      level = 0;
    else if (row->appliedIsItself)
      level = row->recommendation;
    else if (auto applied = mediaRecord(printerId, row->appliedMediaId))
      level = applied->recommendation;
    else
      VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. [%u]", printerId);
    view->setRecommendation(*this, level);
  }
}

void OVCalibrationTabPresenter::createCalibMediaListWithDelegate(Delegate* view) {
  if (!view) return;
  uint32_t selected = 0;
  if (!getSelectedPrinterId(&selected)) return;
  const Record* item = view->selectedPrinterItem(*this);
  if (!item) return;
  const std::string fed = item->GetMediaId();
  const uint32_t printerId = item->GetPrinterId();
  struct Row {
    std::string id, name, status, time;
  };
  std::vector<Row> rows;
  std::vector<std::string> ids;
  if (model_.GetMeidaIdsBy(printerId, &ids) != 0) ids.clear();
  const int filter = view->mediaListFilterType(*this);
  for (const std::string& id : ids) {
    auto record = mediaRecord(printerId, id);
    if (!record) {
      VELMORA_APPLOG_E(0, "%s", "");
      continue;
    }
    const bool keep = filter == 0 ? record->appliedIsItself : filter == 2 ? record->custom : true;
    if (!keep) continue;
    Row row{id, optimizedMediaName(record->mediaName), {}, {}};
    if (record->gettingFailed) {
      row.status = localized("IDS_MSG_OV074");
    } else {
      row.status = mediaRecommendStatusMessageForStatus(record->recommendStat,
                                                        optimizedMediaName(record->appliedMediaName));
      if (record->appliedIsItself) row.time = record->calibTime;
    }
    rows.push_back(std::move(row));
  }
  // The view keeps its rows, order and selection unless something it shows changed.
  bool rebuild = false;
  const std::optional<std::string> shownFed = view->feedingMediaIdOnMediaList(*this);
  if ((!shownFed && !fed.empty()) || (shownFed && *shownFed != fed) ||
      view->mediaIdListOnMediaList(*this).size() != rows.size())
    rebuild = true;
  for (size_t i = 0; !rebuild && i < rows.size(); ++i) {
    std::string name, status, time;
    if (view->getMediaListItemInfo(*this, rows[i].id, &name, &status, &time) != 0 || name != rows[i].name ||
        status != rows[i].status || time != rows[i].time)
      rebuild = true;
  }
  if (rebuild) {
    view->clearMediaList(*this);
    for (const Row& row : rows) view->addMediaList(*this, row.id, row.name, row.status, row.time);
  }
  if (!fed.empty()) view->setFeedingMediaOnMediaList(*this, fed);
  if (rebuild) view->reloadMediaList(*this);
}

// ---- Selection --------------------------------------------------------------------------------------

bool OVCalibrationTabPresenter::selectPrinter(uint32_t printerId) {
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

void OVCalibrationTabPresenter::selectCurrentMediaWithDelagete(Delegate* view, const std::string& mediaId) {
  if (!view) return;
  const Record* item = view->selectedPrinterItem(*this);
  if (!item) return;
  const uint32_t printerId = item->GetPrinterId();
  model_.SelectMedia(printerId, mediaId);
  // Kept in the printer's record too: a fetch of a list the printer management changed selects
  // each printer's medium from its record, and would put back the one the launch read.
  CPrinterList* list = printers_.GetCurrentPrinterList();
  CBasePrinterInfo printer;
  if (list && list->GetPrinterInfo(printerId, printer)) {
    printer.SetLastSelectedMedia(mediaId);
    list->SetPrinterInfo(printerId, printer);
  }
  redrawCalibTabWithDelegate(view);
}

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

bool OVCalibrationTabPresenter::isTargetItemForPrinterId(uint32_t printerId, const std::string& mediaId,
                                                         bool useMediaId, const Record* dispInfo) const {
  if (!dispInfo || dispInfo->GetDispLinkType() == Record::DISP_GROUP_HEADER) return false;
  if (dispInfo->GetPrinterId() != printerId) return false;
  return !useMediaId || dispInfo->GetMediaId() == mediaId;
}

void OVCalibrationTabPresenter::releaseCalibLinkTreeInfo(std::unique_ptr<Record> record) const {
  record.reset();
}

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
  const uint32_t s = item ? model_.GetPrinterGettingStatus(item->GetPrinterId()) : 2;
  switch (serviceType) {
    case 0: return !model_.DuringUpdateAnyPrinter();
    case 1: {
      if (!printerItem || item->GetMediaId().empty() || s == 3 || s == 8) return false;
      auto row = mediaRecord(item->GetPrinterId(), item->GetMediaId());
      return row && !row->gettingFailed;
    }
    case 2: return printerItem && s != 3 && s != 8;
    case 3: {
      const std::optional<std::string> id = view->selectedMediaId(self);
      return id && !id->empty();
    }
    case 4: return printerItem && (s == 0 || s == 8);
    default: return false;
  }
}

bool OVCalibrationTabPresenter::isDisablePrinterForCalibTree(const Record* item) const {
  if (!item) return false;
  const uint32_t s = model_.GetPrinterGettingStatus(item->GetPrinterId());
  return s == 4 || s == 6 || s == 7;
}

int OVCalibrationTabPresenter::compareMediaStatus(const std::string* mediaA, const std::string* mediaB,
                                                  uint32_t printerId) const {
  if (!mediaA || !mediaB) {
    VELMORA_APPLOG_D(0, "parameter is nil.");
    return 0;
  }
  auto a = mediaRecord(printerId, *mediaA);
  auto b = mediaRecord(printerId, *mediaB);
  if (!a || !b) {
    VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. printerId[%lu] mediaId[%s]",
                     static_cast<unsigned long>(printerId), (!a ? *mediaA : *mediaB).c_str());
    return 0;
  }
  // Compared, not subtracted: unsigned sort numbers far apart must not wrap round.
  return a->sortNo < b->sortNo ? -1 : a->sortNo > b->sortNo ? 1 : 0;
}

int OVCalibrationTabPresenter::compareMediaListExectime(const std::string* mediaA, const std::string* mediaB,
                                                        uint32_t printerId) const {
  if (!mediaA || !mediaB) {
    VELMORA_APPLOG_D(0, "parameter is nil.");
    return 0;
  }
  return model_.CompCalibTime(printerId, *mediaA, *mediaB);
}

std::string OVCalibrationTabPresenter::mediaNameForTooltip(const Record* item) const {
  if (!item) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return {};
  }
  if (item->GetDispLinkType() == Record::DISP_GROUP_HEADER)
    return model_.GetLinkGroupToolTipName(language_.c_str(), item->GetLinkGroupNo(), item->GetMediaId());
  auto row = mediaRecord(item->GetPrinterId(), item->GetMediaId());
  return row ? optimizedMediaName(row->mediaName) : std::string{};
}

std::string OVCalibrationTabPresenter::markerIdForTooltip(const Record* item) const {
  if (!item) return {};
  std::string joined;
  for (const std::string& marker : item->GetMarkerIdList()) {
    if (!joined.empty()) joined += "/";
    joined += marker;
  }
  return joined;
}

std::string OVCalibrationTabPresenter::mediaNameForCalibTree(const Record* item) const {
  const std::string name = mediaNameForTooltip(item);
  const std::string markers = markerIdForTooltip(item);
  if (name.empty() || markers.empty()) return {};
  return name + "\n" + markers;
}

// ---- Texts -----------------------------------------------------------------------------------------

std::string OVCalibrationTabPresenter::calibGuideMessageForType(int32_t type) const {
  std::string text;
  if (type == 1)
    text = localized("IDS_MSG_OV063");
  else if (type == 2)
    text = localized("IDS_MSG_OV075");
  if (!text.empty()) text += "\n\n";
  return text;
}

std::string OVCalibrationTabPresenter::calibPrinterGuideMessageForType(
    int32_t type, const std::string& appliedMediaName) const {
  static const char* const keys[] = {nullptr,         "IDS_MSG_OV079", "IDS_MSG_OV038", "IDS_MSG_OV037",
                                     "IDS_MSG_OV097", "IDS_MSG_OV039", "IDS_MSG_OV040", "IDS_MSG_OV041",
                                     "IDS_MSG_OV042", "IDS_MSG_OV043", "IDS_MSG_OV044", "IDS_MSG_OV045",
                                     "IDS_MSG_OV046"};
  if (type <= 0 || type > 12) return {};
  const std::string text = localized(keys[type]);
  if (type >= 7 && type <= 9) return velmora::commonutil::formatWithObjects(text, {appliedMediaName});
  return text;
}

std::string OVCalibrationTabPresenter::mediaRecommendStatusMessageForStatus(
    int32_t status, const std::string& appliedMediaName) const {
  switch (status) {
    case 0: return localized("IDS_MSG_OV029");
    case 1: return localized("IDS_MSG_OV030");
    case 2: return velmora::commonutil::formatWithObjects(localized("IDS_MSG_OV031"), {appliedMediaName});
    case 3: return localized("IDS_MSG_OV033");
    case 4: return localized("IDS_MSG_OV034");
    case 5: return localized("IDS_MSG_OV032");
    default: VELMORA_APPLOG_E(0, "illegal status. [%d]", status); return {};
  }
}

bool OVCalibrationTabPresenter::OptimizeMediaName(const std::string* name, std::string* optimized) {
  if (!name || !optimized) {
    VELMORA_APPLOG_E(0, "parameter is NULL. ");
    return false;
  }
  *optimized = name->empty() ? localized("IDS_MSG_OV067") : *name;
  return true;
}

std::string OVCalibrationTabPresenter::optimizedMediaName(const std::string& name) const {
  std::string out;
  OptimizeMediaName(&name, &out);
  return out;
}

// ---- Panel and settings ----------------------------------------------------------------------------

void OVCalibrationTabPresenter::showMediaStatusPanelWithDelegate(Delegate* view) {
  if (!view) return;
  const Record* item = view->selectedPrinterItem(*this);
  const std::optional<std::string> mediaId = view->selectedMediaId(*this);
  if (!item || !mediaId || mediaId->empty()) return;
  const uint32_t printerId = item->GetPrinterId();
  auto row = mediaRecord(printerId, *mediaId);
  if (!row) {
    VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. printerId[%u], mediaId[%s]", printerId,
                     mediaId->c_str());
    return;
  }
  MediaStatusPanelValues values;
  values.paperType = optimizedMediaName(row->mediaName);
  if (!row->appliedMediaId.empty()) values.paper = optimizedMediaName(row->appliedMediaName);
  int64_t level = 0;
  if (row->appliedIsItself) {
    values.dateTime = row->calibTime;
    level = row->recommendation;
  } else if (!row->appliedMediaId.empty()) {
    auto applied = mediaRecord(printerId, row->appliedMediaId);
    if (!applied) {
      VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. printerId[%u], mediaId[%s]", printerId,
                       row->appliedMediaId.c_str());
      return;
    }
    values.dateTime = applied->calibTime;
    level = applied->recommendation;
  }
  values.calibrationProgress = std::min<int64_t>(level, 100);
  view->showMediaStatusPanel(*this, values);
}

// What the file read at launch remembered stays unless this run says otherwise: a printer whose
// list or calibration information was never loaded (a quit during the launch, a list that could
// not be read) keeps its medium. A printer removed since the launch gave it its medium goes.
std::map<std::string, std::string> OVCalibrationTabPresenter::lastSelectedMediaList() const {
  std::map<std::string, std::string> media = appSpec_.PrinterSelectedMediaList();
  CPrinterList* list = printers_.GetCurrentPrinterList();
  std::map<std::string, std::string> listed;  // MAC address -> this run's medium, "" when none
  if (list)
    for (uint32_t id : printers_.GetCurrentPrinterIds()) {
      CBasePrinterInfo info;
      if (!list->GetPrinterInfo(id, info)) {
        VELMORA_APPLOG_E(0, "Failed to GetPrinterInfo. (id = %lu)", static_cast<unsigned long>(id));
        continue;
      }
      std::string selected;
      if (!model_.GetSelectMedia(id, selected)) {
        VELMORA_APPLOG_E(0, "Failed to GetSelectMedia. (id = %lu, printer = %s)",
                         static_cast<unsigned long>(id), info.DisplayName().c_str());
        selected.clear();
      }
      if (selected.empty()) selected = info.LastSelectedMedia();
      listed.emplace(info.MacAddress(), selected);  // the first of a shared MAC address stays
    }
  for (const std::string& mac : printers_.MacAddressesGivenLastSelectedMedia())
    if (!listed.count(mac)) media.erase(mac);
  for (const auto& [mac, selected] : listed)
    if (!selected.empty() || !media.count(mac)) media[mac] = selected;
  return media;
}

bool OVCalibrationTabPresenter::saveAppConfig() {
  if (!appSpec_.SaveAppSetting(false, 0, lastSelectedMediaList(), runTimeInfo_.GetPrinterStatusDispItems())) {
    VELMORA_APPLOG_E(0, "fail app setting. autoUpdate=%d, langId=%d", 0, 0);
    return false;
  }
  return true;
}

}  // namespace velmora::console
