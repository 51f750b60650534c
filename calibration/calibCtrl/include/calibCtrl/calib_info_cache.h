#pragma once
// The process-wide store of printer answers the media selection reads once: per printer
// connection its media list, feeding input bins and media informations. Nothing is removed while
// the process runs; an empty answer is not remembered (the next read asks the printer again).

#include <CalibInfoMng/calib_info_mng_api.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "calibCtrl/calibration_records.h"

class CCalibInfoCache {
 public:
  // Media informations are shared and never changed once stored, so a holder never sees one
  // replaced under it.
  using MediaInfo = std::shared_ptr<const velmora::calibinfomng::IMediaInfo>;

  void setMediaAndNames(const velmora::calibinfomng::TextPairs& media);
  velmora::calibinfomng::TextPairs getMediaAndNames() const;
  // The name of the first media of that id, else "".
  std::string getMediaNameById(const std::string& mediaId) const;

  void setFeedingInputbinInfos(const std::vector<CInputbinInfo>& inputbins);
  std::vector<CInputbinInfo> getFeedingInputbinInfos() const;
  std::optional<CInputbinInfo> getInputbinInfoById(const std::string& inputbinId) const;

  // Replaces the media informations with a full list of the printer's media.
  void setMediaInfos(const std::vector<MediaInfo>& media);
  // Appends one; an earlier one of the same id stays first.
  void addMediaInfo(const MediaInfo& media);
  std::vector<MediaInfo> getmediaInfos() const;
  MediaInfo getMediaInfoById(const std::string& mediaId) const;
  // Whether the media informations came from a full list (setMediaInfos), not single reads.
  bool hasAllMediaInfos() const;
  // Forgets every answer, as a new process would start.
  void forget();

 private:
  mutable std::mutex mutex_;
  velmora::calibinfomng::TextPairs media_;
  std::vector<CInputbinInfo> feedingInputbins_;
  std::vector<MediaInfo> mediaInfos_;
  bool allMediaInfos_ = false;
};

class CCalibInfoCacheManager {
 public:
  static CCalibInfoCacheManager& sharedManager();
  // The cache of a connection, keyed by port type, port name, location id and interface index;
  // made empty when missing. Valid for the life of the process.
  CCalibInfoCache& operator[](const CConnectInfo& connectInfo);
  // Empties every connection's cache (the caches themselves stay valid): tests that play several
  // runs of an application in one process start each from nothing.
  void forgetAll();

 private:
  using Key = std::tuple<int32_t, std::string, uint32_t, int32_t>;
  std::mutex mutex_;
  std::map<Key, std::unique_ptr<CCalibInfoCache>> caches_;
};
