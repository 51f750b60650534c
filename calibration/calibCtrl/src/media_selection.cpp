/*
 * Builds the list of media a printer can use with their input bins, picks a default medium and a
 * default bin per medium, and fetches media details, telling a delegate how each stage ended. init
 * stores the settings and queues initialize on a single worker; that asks for feeding bins first
 * and reads the full media list only when none come back. Both paths then start reloads, which
 * beginReload admits by moving the items' status to acquiring. The selection and each item have
 * their own mutex, and the long reads are given isEnding so that they can ask whether the
 * selection is being destroyed.
 */
#include "calibCtrl/media_selection.h"

#include <algorithm>

#include "calibCtrl/file_manager.h"
#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"
#include "locked_field.h"

using velmora::calibctrl::CLogger;
using velmora::calibctrl::lockedRead;
using velmora::calibctrl::lockedWrite;
using namespace velmora::calibinfomng;

namespace {

// Counts queued operations, not threads: the constructor pairs it with one thread, so queued
// initialisations and reloads run one at a time.
constexpr int kQueueCapacity = 50;
constexpr unsigned kReloadOneFlags = 1;
constexpr unsigned kReloadAllFlags = 0;

// One flag for the whole process rather than one per selection, so a value set through one
// selection is what all of them read.
std::atomic<bool> gNeedStopAllSleep{false};

bool isManualBin(const std::string& dispId) { return dispId == "manual_1" || dispId == "manual_2"; }

// The bins every item of a printer without feeding information gets: the first "asf_1" bin
// alone, else the first manual bin alone, else every bin.
std::vector<CInputbinInfo> chosenCalibrationBins(const std::vector<CInputbinInfo>& inputbins) {
  // With display ids tray_1, manual_1, manual_2, tray_2 the list goes {tray_1}, then {manual_1},
  // and the last two add nothing. A non-empty input always gives a non-empty result, which the
  // caller relies on when it takes front().
  std::vector<CInputbinInfo> chosen;
  bool manualChosen = false;
  for (const CInputbinInfo& inputbin : inputbins) {
    // Returns at once, dropping whatever was gathered so far, even a manual bin met earlier in the
    // list.
    if (inputbin.dispInputbinId == "asf_1") return {inputbin};
    if (isManualBin(inputbin.dispInputbinId)) {
      if (manualChosen) continue;
      // An assignment, not an append: ordinary bins collected before the first manual bin are
      // thrown away here.
      chosen = {inputbin};
      manualChosen = true;
    } else if (!manualChosen) {
      chosen.push_back(inputbin);
    }
  }
  return chosen;
}

void logError(const std::string& message) { CALIB_ERROR(CError(CError::kCategoryDefault, message)); }

}  // namespace

// ---- CMediaSelectionItem ----

CMediaSelectionItem::CMediaSelectionItem(std::string mediaId, std::string mediaName)
    : mediaId_(std::move(mediaId)), mediaName_(std::move(mediaName)) {}

std::string CMediaSelectionItem::getMediaId() const { return lockedRead(mutex_, mediaId_); }
void CMediaSelectionItem::setMediaId(const std::string& mediaId) { lockedWrite(mutex_, mediaId_, mediaId); }
std::string CMediaSelectionItem::getMediaName() const { return lockedRead(mutex_, mediaName_); }
void CMediaSelectionItem::setMediaName(const std::string& mediaName) {
  lockedWrite(mutex_, mediaName_, mediaName);
}
std::string CMediaSelectionItem::getAppliedMediaName() const { return lockedRead(mutex_, appliedMediaName_); }
void CMediaSelectionItem::setAppliedMediaName(const std::string& name) {
  lockedWrite(mutex_, appliedMediaName_, name);
}
CMediaSelectionItem::MediaInfo CMediaSelectionItem::getMediaInfo() const {
  return lockedRead(mutex_, mediaInfo_);
}
CMediaSelectionItem::MediaInfo CMediaSelectionItem::getAppliedMediaInfo() const {
  return lockedRead(mutex_, appliedMediaInfo_);
}

// Status and pointer change under one lock, so no reader sees an acquired status with the old
// pointer. The status is worked out before the move because media may be empty after it.
void CMediaSelectionItem::setMediaInfo(MediaInfo media) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = media ? kMediaInfoAcquired : kMediaInfoNotAcquired;
  mediaInfo_ = std::move(media);
}

// Leaves the status alone: it follows the item's own information, and a failed read of the applied
// medium is recorded by the reload functions.
void CMediaSelectionItem::setAppliedMediaInfo(MediaInfo media) {
  lockedWrite(mutex_, appliedMediaInfo_, media);
}

CMediaSelectionItem::MediaInfoAcquistionStatus CMediaSelectionItem::getMediaInfoAcuistionStatus() const {
  return lockedRead(mutex_, status_);
}
void CMediaSelectionItem::setMediaInfoAcquisitionStatus(MediaInfoAcquistionStatus status) {
  lockedWrite(mutex_, status_, status);
}

// Turns the result of a read into the status to store: a communication error counts as cancelled,
// any other error as failed, and the success code keeps the present status.
CMediaSelectionItem::MediaInfoAcquistionStatus CMediaSelectionItem::apiResultToAcquistionStatus(
    unsigned code) const {
  if (code == kCalibInfoOk) return getMediaInfoAcuistionStatus();
  return code == kCalibInfoCommunication ? kMediaInfoCancelled : kMediaInfoFailed;
}

std::vector<CInputbinInfo> CMediaSelectionItem::getInputbinInfos() const {
  return lockedRead(mutex_, inputbins_);
}

// The range check and the copy share one lock, so clearInputbins cannot empty the list between
// them. Index 0 on an item without bins gives nullopt, not an error.
std::optional<CInputbinInfo> CMediaSelectionItem::getInputbinInfoAtIndex(unsigned index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= inputbins_.size()) return std::nullopt;
  return inputbins_[index];
}

// Does not look for duplicates; the feeding path asks containsInputbinInfo first.
void CMediaSelectionItem::addInputbinInfo(const CInputbinInfo& inputbin) {
  std::lock_guard<std::mutex> lock(mutex_);
  inputbins_.push_back(inputbin);
}

void CMediaSelectionItem::addInputbinInfos(const std::vector<CInputbinInfo>& inputbins) {
  std::lock_guard<std::mutex> lock(mutex_);
  inputbins_.insert(inputbins_.end(), inputbins.begin(), inputbins.end());
}

// Two bins are the same when their inputbinId matches; the display id and the fed medium are not
// compared.
bool CMediaSelectionItem::containsInputbinInfo(const CInputbinInfo& inputbin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(inputbins_.begin(), inputbins_.end(),
                     [&](const CInputbinInfo& held) { return held.inputbinId == inputbin.inputbinId; });
}

void CMediaSelectionItem::setDefaultInputbinIdAndDispId(const std::string& inputbinId,
                                                        const std::string& dispInputbinId) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultInputbin_ = IdAndDispId(inputbinId, dispInputbinId);
}

std::optional<CMediaSelectionItem::IdAndDispId> CMediaSelectionItem::getDefaultInputbinIdAndDispId() const {
  return lockedRead(mutex_, defaultInputbin_);
}

bool CMediaSelectionItem::hasDefaultInputbinInfo() const {
  return getDefaultInputbinIdAndDispId().has_value();
}

void CMediaSelectionItem::clearInputbins() {
  std::lock_guard<std::mutex> lock(mutex_);
  inputbins_.clear();
}

// ---- CMediaSelection: items, defaults, settings ----

CMediaSelection::CMediaSelection() : queue_(1, kQueueCapacity) {
  CError::setDefaultModule(CError::kModuleCalibCtrl);
}

CMediaSelection::~CMediaSelection() {
  // The order matters. The ending flag comes first so that a read in progress can learn of it
  // through isEnding, then the delegate is cleared so that later reports are dropped. Stopping the
  // queue comes last and joins the worker, whose operations use this object, before any member is
  // destroyed.
  ending_.store(true);
  setDelegate(nullptr);
  needStopAllSleep(true);
  queue_.stop();
}

// Returns the first item with that id, or null. The item's mutex is taken while the selection's is
// held, so code that holds an item's mutex must never ask for the selection's.
CMediaSelection::Item CMediaSelection::getMediaSelectionItemByMediaId(const std::string& mediaId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Item& item : items_) {
    if (item->getMediaId() == mediaId) return item;
  }
  return nullptr;
}

std::vector<CMediaSelection::IdAndName> CMediaSelection::getMediaIdAndNames() const {
  std::vector<IdAndName> pairs;
  for (const Item& item : getMediaSelectionItems())
    pairs.emplace_back(item->getMediaId(), item->getMediaName());
  return pairs;
}

// Copies the list but not the items: a caller can iterate without the lock while items are added
// or cleared, yet changes made to an item are seen by everyone holding it.
std::vector<CMediaSelection::Item> CMediaSelection::getMediaSelectionItems() const {
  return lockedRead(mutex_, items_);
}

std::optional<CMediaSelection::IdAndName> CMediaSelection::getDefaultMediaIdAndName() const {
  return lockedRead(mutex_, defaultMedia_);
}

bool CMediaSelection::hasDefaultMediaInfo() const { return getDefaultMediaIdAndName().has_value(); }

// An empty id is ignored and the current default stays, so a default that is present always has a
// non-empty id.
void CMediaSelection::setDefaultMediaIdAndName(const std::string& mediaId, const std::string& mediaName) {
  if (mediaId.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  defaultMedia_ = IdAndName(mediaId, mediaName);
}

void CMediaSelection::addMediaSelectionItem(const Item& item) {
  // Keeps null out of items_, which lets the loops over the items dereference them without a
  // check.
  if (!item) return;
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(item);
}

void CMediaSelection::clearMediaSelectionItems() {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.clear();
}

// The delegate is not owned: the pointer is only stored, never deleted, and null switches
// reporting off.
void CMediaSelection::setDelegate(IMediaSelectionDelegate* delegate) {
  lockedWrite(mutex_, delegate_, delegate);
}
IMediaSelectionDelegate* CMediaSelection::getDelegate() const { return lockedRead(mutex_, delegate_); }

bool CMediaSelection::canDelegate(const IMediaSelectionDelegate* delegate) const {
  if (delegate) return true;
  CALIB_DEBUG(nullptr, "delegate is null.");
  return false;
}

void CMediaSelection::setConnectInfo(const CConnectInfo& connectInfo) {
  std::lock_guard<std::mutex> lock(mutex_);
  connectInfo_ = connectInfo;
}
CConnectInfo CMediaSelection::getConnectInfo() const { return lockedRead(mutex_, connectInfo_); }
void CMediaSelection::setTempFolderPath(const std::string& path) {
  lockedWrite(mutex_, tempFolderPath_, path);
}
std::string CMediaSelection::getTempFolerPath() const { return lockedRead(mutex_, tempFolderPath_); }
void CMediaSelection::setLangID(const std::string& langId) { lockedWrite(mutex_, langId_, langId); }
std::string CMediaSelection::getLangID() const { return lockedRead(mutex_, langId_); }
std::string CMediaSelection::getPrinterId() const { return lockedRead(mutex_, printerId_); }

// Makes the same split as apiResultToAcquistionStatus: a communication error is reported as
// cancelled, everything else as failed.
IMediaSelectionDelegate::InitializationErrorKind CMediaSelection::apiErrorToInitErrorKind(
    const CError& error) {
  return error.getCode() == kCalibInfoCommunication ? IMediaSelectionDelegate::kInitializationErrorCancelled
                                                    : IMediaSelectionDelegate::kInitializationErrorFailed;
}

// Asks stop before each second and returns false as soon as it says yes. For 3 seconds it is asked
// after 0, 1 and 2 seconds, so a request during the last second still gives true; for 0 seconds it
// is not asked at all. An empty stop means the full sleep.
bool CMediaSelection::sleepFor(unsigned seconds, const std::function<bool()>& stop) {
  CALIB_INFO(nullptr, "sleep for " + std::to_string(seconds) + "[sec]");
  std::shared_ptr<velmora::calibctrl::IClock> clock = velmora::calibctrl::clock();
  for (unsigned step = 0; step < seconds; ++step) {
    if (stop && stop()) return false;
    clock->sleepOneSecond();
  }
  return true;
}

// Has the shape of a plain callback with a context pointer. The pointer must have been passed as a
// CMediaSelection*, since the cast from void* checks nothing.
int CMediaSelection::isEnding(void* selection) {
  return static_cast<const CMediaSelection*>(selection)->ending_.load() ? 1 : 0;
}

void CMediaSelection::needStopAllSleep(bool stop) { gNeedStopAllSleep.store(stop); }
bool CMediaSelection::isNeedStopAllSleep() { return gNeedStopAllSleep.load(); }

void CMediaSelection::report(const std::function<void(IMediaSelectionDelegate*)>& call) {
  // Read once into a local, so the null check and the call see the same pointer even if
  // setDelegate runs in between. The lock is already released when the delegate is called, so it
  // may call back into this object.
  IMediaSelectionDelegate* delegate = getDelegate();
  if (!canDelegate(delegate)) return;
  CALIB_DEBUG(nullptr, "delegation start");
  call(delegate);
  CALIB_DEBUG(nullptr, "delegation end");
}

// ---- initialisation ----

void CMediaSelection::init(const CConnectInfo& connectInfo, const std::string& langId,
                           const std::string& requestedMediaId, const std::string& requestedInputBin,
                           const std::string& latestSelectedMediaId, const std::string& tempFolderPath,
                           const char* printerId) {
  {
    // Stored at once because later reloads read these settings from the members. The block ends
    // the lock before enqueue, which may wait for room while the worker needs the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    langId_ = langId;
    connectInfo_ = connectInfo;
    tempFolderPath_ = tempFolderPath;
    // A null printer id is stored as an empty string, since building a std::string from null is
    // undefined.
    printerId_ = printerId ? printerId : "";
  }
  // The operation usually runs after init has returned, so the arguments are copied into a request
  // that the lambda keeps alive.
  auto request = std::make_shared<Request>(Request{connectInfo, langId, requestedMediaId, requestedInputBin,
                                                   latestSelectedMediaId, tempFolderPath});
  queue_.enqueue(std::make_unique<COperation>([this, request] { initialize(*request); }));
}

void CMediaSelection::initialize(const Request& request) {
  const std::string printerId = getPrinterId();
  std::string folder = CTempFolderManager::createTempFolderPath(request.tempFolderPath);
  const bool ownFolder = CTempFolderManager::createTempFolder(folder);
  if (!ownFolder) {
    logError("failed to create temp folder.");
    folder = request.tempFolderPath;  // shared: never deleted here
  }
  const CLogger::Options options{{"connect info", request.connectInfo.getDescription()},
                                 {"temp folder path", folder},
                                 {"lang id", request.langId}};
  CALIB_API("GetMediaIdAndNameList", &options, "");
  auto fail = [this](const CError& error) {
    report([&](IMediaSelectionDelegate* d) {
      d->mediaSelectionDidFailInitialization(this, false, apiErrorToInitErrorKind(error));
    });
  };
  std::vector<CInputbinInfo> inputbins;
  CError error;
  // Success with an empty list is not an error: it means no feeding information, and selects the
  // path that reads the media list.
  if (!getFeedingInputbinInfo(request.connectInfo, &inputbins, error, printerId, &isEnding, this))
    return fail(error);
  TextPairs media;
  if (inputbins.empty()) {
    // Handed over with its separator: the read names its files by appending to it.
    const std::string handed = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const bool read = getMediaIdAndNameList(request.connectInfo, handed, request.langId, &media, error,
                                            printerId, &isEnding, this);
    // Done before the result is looked at, so the folder goes whether the read worked or not. By
    // then the names are held in media and the files are no longer needed.
    if (ownFolder && !CTempFolderManager::deleteTempFolder(folder)) logError("faild to delete temp folder.");
    if (!read) {
      CALIB_ERROR(
          CError(CError::kCategoryOperationFailed, error.getCode(), "GetMediaIdAndNameList did fail"));
      return fail(error);
    }
  }
  const CLogger::Options connectOnly{{"connect info", request.connectInfo.getDescription()}};
  CALIB_API("GetFeedingInputbinInfo", &connectOnly, "");
  const bool hasFeedingInputbinInfo = !inputbins.empty();
  // The feeding path always returns true, so its result is not examined; the other path can fail
  // and then fills error.
  if (hasFeedingInputbinInfo) {
    initForHasFeedingInputbinInfo(request, inputbins);
  } else if (!initForHasNotFeedingInputbinInfo(request, media, error)) {
    return fail(error);
  }
  // With feeding information the reloads have already run inside this operation, so their reports
  // reach the delegate before this one. Without it the full reload is only queued behind this
  // operation on the single worker, so its report comes afterwards.
  report([&](IMediaSelectionDelegate* d) {
    d->mediaSelectionDidFinishInitialization(this, hasFeedingInputbinInfo);
  });
}

bool CMediaSelection::initForHasFeedingInputbinInfo(const Request& request,
                                                    const std::vector<CInputbinInfo>& inputbins) {
  CCalibInfoCache& cache = CCalibInfoCacheManager::sharedManager()[request.connectInfo];
  for (const CInputbinInfo& inputbin : inputbins) {
    const std::string& fedMediaId = inputbin.fedMediaId;
    // A bin with no medium in it belongs to no item and is left out.
    if (fedMediaId.empty()) continue;
    const std::string name = cache.getMediaNameById(fedMediaId);
    // Bins that feed the same medium share one item. If A and C feed m1 and B feeds m2, the result
    // is m1 with {A, C} and m2 with {B}. With C requested, m1 defaults to C, while m2 gets B in
    // the later pass.
    Item item = getMediaSelectionItemByMediaId(fedMediaId);
    if (!item) {
      item = std::make_shared<CMediaSelectionItem>(fedMediaId, name);
      addMediaSelectionItem(item);
    }
    if (!hasDefaultMediaInfo() && fedMediaId == request.requestedMediaId)
      setDefaultMediaIdAndName(fedMediaId, name);
    if (!item->containsInputbinInfo(inputbin)) item->addInputbinInfo(inputbin);
    if (!item->hasDefaultInputbinInfo() && inputbin.inputbinId == request.requestedInputBin) {
      item->setDefaultInputbinIdAndDispId(inputbin.inputbinId, inputbin.dispInputbinId);
    }
  }
  // The fallback to the first medium and first bin waits until all bins have been seen, because
  // the requested ones may come late in the list.
  const std::vector<Item> items = getMediaSelectionItems();
  if (!hasDefaultMediaInfo() && !items.empty()) {
    setDefaultMediaIdAndName(items.front()->getMediaId(), items.front()->getMediaName());
  }
  for (const Item& item : items) {
    const std::optional<CInputbinInfo> first = item->getInputbinInfoAtIndex(0);
    if (!item->hasDefaultInputbinInfo() && first) {
      item->setDefaultInputbinIdAndDispId(first->inputbinId, first->dispInputbinId);
    }
  }
  // Runs each reload directly on this thread, one item after another; an item already being
  // acquired is passed over by beginReload.
  for (const Item& item : items) reloadWithItem(item, true);
  return true;
}

bool CMediaSelection::initForHasNotFeedingInputbinInfo(const Request& request, const TextPairs& media,
                                                       CError& error) {
  // If an id is listed twice, the first name is kept and only one item is made.
  for (const auto& [id, name] : media) {
    if (!getMediaSelectionItemByMediaId(id))
      addMediaSelectionItem(std::make_shared<CMediaSelectionItem>(id, name));
  }
  auto listed = [&](const std::string& id) {
    return std::find_if(media.begin(), media.end(), [&](const auto& entry) { return entry.first == id; });
  };
  // Tries the requested medium, then the latest selected one, then the first item. If "a" is
  // requested but not listed and "b" was the latest and is listed, "b" becomes the default. With
  // no items at all no default is set.
  if (!request.requestedMediaId.empty() && listed(request.requestedMediaId) != media.end()) {
    const auto found = listed(request.requestedMediaId);
    setDefaultMediaIdAndName(found->first, found->second);
  } else if (!request.latestSelectedMediaId.empty() && listed(request.latestSelectedMediaId) != media.end()) {
    const auto found = listed(request.latestSelectedMediaId);
    setDefaultMediaIdAndName(found->first, found->second);
  } else if (const std::vector<Item> items = getMediaSelectionItems(); !items.empty()) {
    setDefaultMediaIdAndName(items.front()->getMediaId(), items.front()->getMediaName());
  }

  const CLogger::Options options{{"connect info", request.connectInfo.getDescription()},
                                 {"media id", request.requestedMediaId}};
  CALIB_API("GetCalibrationInputbin start", &options, "");
  std::vector<CInputbinInfo> inputbins;
  std::unique_ptr<ICalibInfoMng> service = velmora::calibctrl::makeCalibInfoMng(&isEnding, this);
  // When no service could be made the result is the failure code, so that case takes the same
  // error path as a failed call.
  const unsigned result =
      service ? service->GetCalibrationInputbin(request.connectInfo.toPrinterPort(), request.requestedMediaId,
                                                &inputbins, getPrinterId())
              : kCalibInfoFailed;
  CALIB_INFO(nullptr, "GetCalibrationInputbin end");
  error.setCategory(CError::kCategoryOperationFailed);
  // An empty list is treated as a failure even when the call succeeded, because chosen.front()
  // below needs at least one bin.
  if (result != kCalibInfoOk || inputbins.empty()) {
    error.setCode(result != kCalibInfoOk ? result : kCalibInfoPrinterError);
    error.setMessage(result != kCalibInfoOk ? "GetCalibrationInputbin did fail" : "inputbin list is empty");
    CALIB_ERROR(error);
    return false;
  }
  const std::vector<CInputbinInfo> chosen = chosenCalibrationBins(inputbins);
  for (const Item& item : getMediaSelectionItems()) {
    item->addInputbinInfos(chosen);
    // The requested bin is looked up among the chosen bins only. With manual_1 and tray_1 offered
    // and tray_1 requested, chosen holds just manual_1, so that becomes the default.
    const auto preferred = std::find_if(chosen.begin(), chosen.end(), [&](const CInputbinInfo& inputbin) {
      return inputbin.inputbinId == request.requestedInputBin;
    });
    const CInputbinInfo& defaultBin = preferred != chosen.end() ? *preferred : chosen.front();
    item->setDefaultInputbinIdAndDispId(defaultBin.inputbinId, defaultBin.dispInputbinId);
  }
  // Null stands for all items. The reload is queued, and as this runs on the queue's own worker
  // the enqueue does not wait for room.
  reloadWithItem(nullptr, false);
  return true;
}

// ---- reloads ----

bool CMediaSelection::beginReload(const Item& item) {
  // Makes checking and marking a single step: without this lock two callers could both find the
  // items idle and start the same reload twice.
  std::lock_guard<std::mutex> lock(reloadMutex_);
  const std::vector<Item> items = item ? std::vector<Item>{item} : getMediaSelectionItems();
  const bool busy = std::any_of(items.begin(), items.end(), [](const Item& one) {
    return one->getMediaInfoAcuistionStatus() == CMediaSelectionItem::kMediaInfoAcquiring;
  });
  // One busy item refuses the whole request, and no status is touched. The refused reload is
  // dropped without a report to the delegate.
  if (busy) {
    CALIB_INFO(nullptr, "in acquire.");
    return false;
  }
  // Set before the reload is queued, so a second request is refused while the first is still
  // waiting. The reload functions later replace it through setMediaInfo or a failure status.
  for (const Item& one : items) one->setMediaInfoAcquisitionStatus(CMediaSelectionItem::kMediaInfoAcquiring);
  return true;
}

void CMediaSelection::reloadWithItem(const Item& item, bool synchronous) {
  CALIB_DEBUG(nullptr, "reloadWithItem");
  if (!beginReload(item)) return;
  // Captures its own copy of the item pointer, so the item survives clearMediaSelectionItems until
  // the reload has run.
  std::function<void()> reload = [this, item] {
    if (item) {
      reloadOne(item);
    } else {
      reloadAll();
    }
  };
  if (synchronous) {
    reload();
  } else {
    queue_.enqueue(std::make_unique<COperation>(std::move(reload)));
  }
}

void CMediaSelection::reloadWithMediaId(const std::string* mediaId) {
  CALIB_DEBUG(nullptr, "reloadWithMediaId");
  // A null mediaId asks for all items; either way the reload goes through the queue.
  reloadWithItem(mediaId ? getMediaSelectionItemByMediaId(*mediaId) : nullptr, false);
}

void CMediaSelection::reloadOne(const Item& item) {
  CALIB_INFO(nullptr, "GetOneMediaInfo");
  // The settings are read when the reload runs, not when it was requested, so a change made while
  // it waited in the queue takes effect.
  const CConnectInfo connectInfo = getConnectInfo();
  const std::string folder = getTempFolerPath();
  const std::string langId = getLangID();
  const std::string printerId = getPrinterId();
  // Shared by both reads below: it moves the item out of acquiring before the delegate hears of
  // the failure.
  auto failed = [&](const CError& error) {
    logError("getOneMediaInfo did fail.");
    item->setMediaInfoAcquisitionStatus(item->apiResultToAcquistionStatus(error.getCode()));
    CALIB_INFO(nullptr, "mediaSelection did fail reload item.");
    report([&](IMediaSelectionDelegate* d) { d->mediaSelectionDidFailReloadItem(this); });
  };
  MediaInfo media;
  CError error;
  if (!getOneMediaInfo(connectInfo, item->getMediaId(), folder, &media, error, printerId, kReloadOneFlags,
                       &isEnding, this)) {
    return failed(error);
  }
  item->setMediaInfo(media);
  item->setMediaName(media->GetName(langId.c_str()));
  // Names a second medium whose details are read as well; an empty id means there is nothing more
  // to fetch.
  const std::string appliedId = media->GetAppliedMedia();
  if (!appliedId.empty()) {
    MediaInfo applied;
    if (!getOneMediaInfo(connectInfo, appliedId, folder, &applied, error, printerId, kReloadOneFlags,
                         &isEnding, this)) {
      // The item was already marked acquired by setMediaInfo; this turns it to failed or
      // cancelled, though its own information stays stored.
      return failed(error);
    }
    item->setAppliedMediaInfo(applied);
    item->setAppliedMediaName(applied->GetName(langId.c_str()));
  }
  CALIB_INFO(nullptr, "mediaSelection did finish reload item.");
  report([&](IMediaSelectionDelegate* d) { d->mediaSelectionDidFinishReloadItem(this); });
}

void CMediaSelection::reloadAll() {
  CALIB_INFO(nullptr, "GetAllMediaInfo");
  const CConnectInfo connectInfo = getConnectInfo();
  const std::string folder = getTempFolerPath();
  const std::string printerId = getPrinterId();
  const std::vector<Item> items = getMediaSelectionItems();
  std::vector<MediaInfo> all;
  CError error;
  if (!getAllMediaInfo(connectInfo, folder, &all, error, printerId, kReloadAllFlags, &isEnding, this)) {
    logError("GetAllMediaInfo did fail.");
    // beginReload marked the items as acquiring, so each one needs a final status here, while the
    // delegate gets one failure report for them all.
    for (const Item& item : items) {
      item->setMediaInfoAcquisitionStatus(item->apiResultToAcquistionStatus(error.getCode()));
    }
    report([&](IMediaSelectionDelegate* d) { d->mediaSelectionDidFailReloadItem(this); });
    return;
  }
  // Items are matched by media id through the cache of this connection, not by their position in
  // the returned list.
  CCalibInfoCache& cache = CCalibInfoCacheManager::sharedManager()[connectInfo];
  for (const Item& item : items) {
    const MediaInfo found = cache.getMediaInfoById(item->getMediaId());
    // A medium that is not found fails only its own item; the loop goes on with the rest.
    if (!found) {
      logError("getMediaNameById did fail.");
      item->setMediaInfoAcquisitionStatus(CMediaSelectionItem::kMediaInfoFailed);
      continue;
    }
    const std::string appliedId = found->GetAppliedMedia();
    item->setAppliedMediaName(cache.getMediaNameById(appliedId));
    item->setMediaInfo(found);
    if (appliedId.empty()) continue;
    MediaInfo applied;
    // Fresh for each item, so one item's error code cannot colour the status of the next.
    CError appliedError;
    if (getOneMediaInfo(connectInfo, appliedId, folder, &applied, appliedError, printerId, kReloadAllFlags,
                        &isEnding, this)) {
      item->setAppliedMediaInfo(applied);
    } else {
      logError("getOneMediaInfo did fail.");
      item->setMediaInfoAcquisitionStatus(item->apiResultToAcquistionStatus(appliedError.getCode()));
      report([&](IMediaSelectionDelegate* d) { d->mediaSelectionDidFailReloadItem(this); });
    }
  }
  // Sent even when single items failed: with three items and one failed applied read, the delegate
  // gets one failure call and then this one, so item status tells which succeeded.
  report([&](IMediaSelectionDelegate* d) { d->mediaSelectionDidFinishReloadItem(this); });
}
