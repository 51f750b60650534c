// The media selection's printer reads through the information cache.
#include "calibCtrl/file_manager.h"
#include "calibCtrl/logger.h"
#include "calibCtrl/media_selection.h"
#include "calibCtrl/services.h"

using namespace velmora::calibinfomng;
using velmora::calibctrl::CLogger;

namespace {

// A folder of its own for one read, under the given one; the given one when none can be made
// (then it is shared with other reads and jobs, and left in place). It is handed over with its
// trailing "/": the reads name their files by appending to it.
class ReadFolder {
 public:
  // This makes only the path; the folder is created in the body, and own_ records whether that
  // worked.
  explicit ReadFolder(const std::string& base) : path_(CTempFolderManager::createTempFolderPath(base)) {
    own_ = CTempFolderManager::createTempFolder(path_);
    if (!own_) {
      CALIB_ERROR(CError(CError::kCategoryDefault, "failed to create temp folder."));
      path_ = base;
    }
    // An empty path stays empty, as adding the slash would turn it into the root folder. "/tmp/a"
    // becomes "/tmp/a/", and "/tmp/a/" is kept as it is.
    handed_ = path_.empty() || path_.back() == '/' ? path_ : path_ + "/";
  }
  ~ReadFolder() {
    // Only a folder made by this object is deleted; the fallback folder belongs to the caller.
    if (own_ && !CTempFolderManager::deleteTempFolder(path_)) {
      CALIB_ERROR(CError(CError::kCategoryDefault, "faild to delete temp folder."));
    }
  }
  // A copy would delete the same folder a second time.
  ReadFolder(const ReadFolder&) = delete;
  ReadFolder& operator=(const ReadFolder&) = delete;
  const std::string& path() const { return handed_; }

 private:
  std::string path_;
  std::string handed_;
  bool own_ = false;
};

void logCacheHit(const char* text) { CALIB_DEBUG(nullptr, text); }

// Logs the call, asks the printer and fills `error` on failure.
struct ReadCancel {
  CancelCheck check;
  void* argument;
};

// `call` gets a service made for this one read and returns its result code; the service is
// destroyed on return. `error` is written only on failure, and its module stays as the caller set
// it.
template <class Call>
bool askPrinter(const char* apiName, const CLogger::Options& options, const char* endText,
                const char* failure, CError& error, const ReadCancel& cancel, Call call) {
  CALIB_API(apiName, &options, "");
  std::unique_ptr<ICalibInfoMng> service =
      velmora::calibctrl::makeCalibInfoMng(cancel.check, cancel.argument);
  // A service that cannot be made counts as a failed read, so callers have just one kind of
  // failure to handle.
  const unsigned result = service ? call(*service) : kCalibInfoFailed;
  CALIB_INFO(nullptr, endText);
  if (result == kCalibInfoOk) return true;
  error.setCategory(CError::kCategoryOperationFailed);
  error.setCode(result);
  // The code is appended as text: "GetOneMediaInfo did fail. code:" with result 7 ends in
  // "code:7".
  error.setMessage(failure + std::to_string(result));
  CALIB_ERROR(error);
  return false;
}

}  // namespace

bool CMediaSelection::getOneMediaInfo(const CConnectInfo& connectInfo, const std::string& mediaId,
                                      const std::string& tempFolderPath, MediaInfo* result, CError& error,
                                      const std::string& printerId, unsigned flags, CancelCheck cancelCheck,
                                      void* cancelArg) {
  // forgetAll() empties the caches without removing them, so this reference stays good during a
  // long printer read.
  CCalibInfoCache& cache = CCalibInfoCacheManager::sharedManager()[connectInfo];
  // The lookup goes by connection and media id; `flags` and `printerId` play no part in it.
  if (MediaInfo held = cache.getMediaInfoById(mediaId)) {
    *result = held;
    logCacheHit("getOneMediaInfo from cache.");
    return true;
  }
  // Made only after a cache miss. Its destructor runs on each return below, so the folder is
  // cleared away after failed reads too.
  const ReadFolder folder(tempFolderPath);
  std::unique_ptr<IMediaInfo> read;
  const bool ok = askPrinter("GetOneMediaInfo start",
                             {{"connect info", connectInfo.getDescription()},
                              {"temp folder path", folder.path()},
                              {"media id", mediaId}},
                             "GetOneMediaInfo end", "GetOneMediaInfo did fail. code:", error,
                             {cancelCheck, cancelArg}, [&](ICalibInfoMng& service) {
                               return service.GetOneMediaInfo(connectInfo.toPrinterPort(), folder.path(),
                                                              mediaId, &read, flags, printerId);
                             });
  if (!ok) return false;
  // A read can report success and still deliver no object. That is turned into a failure here, so
  // a true return means that *result was filled.
  if (!read) {
    error = CError(CError::kCategoryOperationFailed, kCalibInfoFailed, "GetOneMediaInfo did fail. code:1");
    CALIB_ERROR(error);
    return false;
  }
  *result = MediaInfo(std::move(read));
  // Two threads that miss at the same time both add the medium; the lookup then returns the first
  // one.
  cache.addMediaInfo(*result);
  return true;
}

bool CMediaSelection::getAllMediaInfo(const CConnectInfo& connectInfo, const std::string& tempFolderPath,
                                      std::vector<MediaInfo>* media, CError& error,
                                      const std::string& printerId, unsigned flags, CancelCheck cancelCheck,
                                      void* cancelArg) {
  CCalibInfoCache& cache = CCalibInfoCacheManager::sharedManager()[connectInfo];
  // Single media read on the way do not make a full list.
  std::vector<MediaInfo> held = cache.getmediaInfos();
  // Both conditions are needed: the flag tells a full list from single reads, and an empty list is
  // no hit, so the printer is asked again.
  if (cache.hasAllMediaInfos() && !held.empty()) {
    // The answer is appended; entries the caller already had in `media` stay in front.
    media->insert(media->end(), held.begin(), held.end());
    logCacheHit("getAllMediaInfo from cache.");
    return true;
  }
  const ReadFolder folder(tempFolderPath);
  std::vector<std::unique_ptr<IMediaInfo>> read;
  const bool ok = askPrinter(
      "GetAllMediaInfo start",
      {{"connect info", connectInfo.getDescription()}, {"temp folder path", folder.path()}},
      "GetAllMediaInfo end", "GetAllMediaInfo did fail. code:", error, {cancelCheck, cancelArg},
      [&](ICalibInfoMng& service) {
        return service.GetAllMediaInfo(connectInfo.toPrinterPort(), folder.path(), &read, flags, printerId);
      });
  if (!ok) return false;
  std::vector<MediaInfo> answer;
  for (std::unique_ptr<IMediaInfo>& one : read) {
    // Empty entries are dropped before the list reaches the caller or the cache.
    if (one) answer.emplace_back(std::move(one));
  }
  media->insert(media->end(), answer.begin(), answer.end());
  // An answer without media is still a success but is not stored. Storing it would also throw away
  // the single media already held.
  if (!answer.empty()) cache.setMediaInfos(answer);
  return true;
}

bool CMediaSelection::getFeedingInputbinInfo(const CConnectInfo& connectInfo,
                                             std::vector<CInputbinInfo>* inputbins, CError& error,
                                             const std::string& printerId, CancelCheck cancelCheck,
                                             void* cancelArg) {
  CCalibInfoCache& cache = CCalibInfoCacheManager::sharedManager()[connectInfo];
  const std::vector<CInputbinInfo> held = cache.getFeedingInputbinInfos();
  // There is no separate flag for this list: empty stands for not read yet.
  if (!held.empty()) {
    inputbins->insert(inputbins->end(), held.begin(), held.end());
    logCacheHit("getFeedingInputbinInfo from cache.");
    return true;
  }
  std::vector<CInputbinInfo> read;
  const bool ok =
      askPrinter("GetFeedingInputbinInfo start", {{"connect info", connectInfo.getDescription()}},
                 "GetFeedingInputbinInfo end", "GetFeedingInputbinInfo did fail. code:", error,
                 {cancelCheck, cancelArg}, [&](ICalibInfoMng& service) {
                   return service.GetFeedingInputbinInfo(connectInfo.toPrinterPort(), &read, printerId);
                 });
  if (!ok) {
    // Unlike the media reads, a failure here empties the caller's list, including entries it held
    // before the call.
    inputbins->clear();
    return false;
  }
  inputbins->insert(inputbins->end(), read.begin(), read.end());
  // An empty answer is not stored, as the cache could not tell it from a list never read.
  if (!read.empty()) cache.setFeedingInputbinInfos(read);
  return true;
}

bool CMediaSelection::getMediaIdAndNameList(const CConnectInfo& connectInfo,
                                            const std::string& tempFolderPath, const std::string& langId,
                                            TextPairs* media, CError& error, const std::string& printerId,
                                            CancelCheck cancelCheck, void* cancelArg) {
  CCalibInfoCache& cache = CCalibInfoCacheManager::sharedManager()[connectInfo];
  const TextPairs held = cache.getMediaAndNames();
  if (!held.empty()) {
    media->insert(media->end(), held.begin(), held.end());
    logCacheHit("getMediaIdAndNameList from cache.");
    return true;
  }
  // The printer fills a local list first, so a failed read leaves `media` untouched.
  TextPairs read;
  const bool ok = askPrinter("GetMediaIdAndNameList start",
                             {{"connect info", connectInfo.getDescription()}, {"local id", langId}},
                             "GetMediaIdAndNameList end", "GetMediaIdAndNameList did fail. code:", error,
                             {cancelCheck, cancelArg}, [&](ICalibInfoMng& service) {
                               // The caller's folder path goes straight to the service here; this
                               // read makes no ReadFolder of its own.
                               return service.GetMediaIdAndNameList(connectInfo.toPrinterPort(),
                                                                    tempFolderPath, langId, &read, printerId);
                             });
  if (!ok) return false;
  media->insert(media->end(), read.begin(), read.end());
  if (!read.empty()) cache.setMediaAndNames(read);
  return true;
}
