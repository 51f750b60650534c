/*
 * Keeps in memory what was read from a printer, with one cache per connection, so that later reads
 * need not ask again. The manager finds or creates the cache under its own mutex; the cache then
 * guards its lists with a second mutex and returns copies of them. Forgetting empties a cache but
 * leaves the object in place, so references handed out earlier stay valid.
 */
#include "calibCtrl/calib_info_cache.h"

#include "locked_field.h"

using velmora::calibctrl::lockedRead;
using velmora::calibctrl::lockedWrite;
using velmora::calibinfomng::TextPairs;

void CCalibInfoCache::setMediaAndNames(const TextPairs& media) { lockedWrite(mutex_, media_, media); }
TextPairs CCalibInfoCache::getMediaAndNames() const { return lockedRead(mutex_, media_); }

std::string CCalibInfoCache::getMediaNameById(const std::string& mediaId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, name] : media_) {
    if (id == mediaId) return name;
  }
  // An unknown id gives the same empty string as a medium stored without a name.
  return {};
}

void CCalibInfoCache::setFeedingInputbinInfos(const std::vector<CInputbinInfo>& inputbins) {
  lockedWrite(mutex_, feedingInputbins_, inputbins);
}
std::vector<CInputbinInfo> CCalibInfoCache::getFeedingInputbinInfos() const {
  return lockedRead(mutex_, feedingInputbins_);
}

std::optional<CInputbinInfo> CCalibInfoCache::getInputbinInfoById(const std::string& inputbinId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const CInputbinInfo& inputbin : feedingInputbins_) {
    if (inputbin.inputbinId == inputbinId) return inputbin;
  }
  return std::nullopt;
}

void CCalibInfoCache::setMediaInfos(const std::vector<MediaInfo>& media) {
  std::lock_guard<std::mutex> lock(mutex_);
  mediaInfos_ = media;
  allMediaInfos_ = true;
}

void CCalibInfoCache::addMediaInfo(const MediaInfo& media) {
  // Nulls are kept out because getMediaInfoById() dereferences the entries without a test.
  if (!media) return;
  std::lock_guard<std::mutex> lock(mutex_);
  mediaInfos_.push_back(media);
}

std::vector<CCalibInfoCache::MediaInfo> CCalibInfoCache::getmediaInfos() const {
  return lockedRead(mutex_, mediaInfos_);
}

CCalibInfoCache::MediaInfo CCalibInfoCache::getMediaInfoById(const std::string& mediaId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const MediaInfo& media : mediaInfos_) {
    if (media->GetId() == mediaId) return media;
  }
  return nullptr;
}

bool CCalibInfoCache::hasAllMediaInfos() const { return lockedRead(mutex_, allMediaInfos_); }

CCalibInfoCacheManager& CCalibInfoCacheManager::sharedManager() {
  // Never destroyed: a worker that ends while the process exits may still read it.
  static CCalibInfoCacheManager* const manager = new CCalibInfoCacheManager();
  return *manager;
}

CCalibInfoCache& CCalibInfoCacheManager::operator[](const CConnectInfo& connectInfo) {
  const Key key{connectInfo.getPortType(), connectInfo.getPortName(), connectInfo.getLocationID(),
                connectInfo.getNicIndex()};
  std::lock_guard<std::mutex> lock(mutex_);
  // A new key gets an empty pointer, filled on the next line. The cache is held by pointer, so the
  // returned reference does not depend on where the map keeps its entries.
  std::unique_ptr<CCalibInfoCache>& cache = caches_[key];
  if (!cache) cache = std::make_unique<CCalibInfoCache>();
  return *cache;
}

void CCalibInfoCache::forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  media_.clear();
  feedingInputbins_.clear();
  mediaInfos_.clear();
  // The flag must go with the list: left set, it would make a few later single reads pass for the
  // full list.
  allMediaInfos_ = false;
}

void CCalibInfoCacheManager::forgetAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Locks are taken manager first, then cache.
  for (auto& [key, cache] : caches_) cache->forget();
}
