/*
 * Remembers media names per printer address and medium in one process-wide store, so a caller can
 * look a key up and fetch only on a miss. Lookup and storing both turn the five key parts into one
 * text. A mutex guards the map and the queue of its keys, which together drop the entry added
 * longest ago once the limit is passed.
 */
#include "GetPrinterStatusMng/MediaNameCache.h"

namespace velmora::getprinterstatusmng {

MediaNameCache& MediaNameCache::shared() {
  static auto* const cache = new MediaNameCache;  // late workers may still use it at exit
  return *cache;
}

std::optional<std::string> MediaNameCache::joined(const MediaNameKey& key) {
  std::string text;
  for (const std::string* part :
       {&key.portType, &key.portName, &key.portOption, &key.uniqueId, &key.mediaId}) {
    if (part->size() > kMaxKeyText) return std::nullopt;
    // For example "ab" then "c" gives 2:ab1:c, while "a" then "bc" gives 1:a2:bc.
    text += std::to_string(part->size());  // lengths first: no part's text can pass for another's
    text += ':';
    text += *part;
  }
  return text;
}

std::optional<MediaNameList> MediaNameCache::Find(const MediaNameKey& key) const {
  const std::optional<std::string> text = joined(key);
  if (!text) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = names_.find(*text);
  if (found == names_.end()) return std::nullopt;
  return found->second;
}

void MediaNameCache::Keep(const MediaNameKey& key, const MediaNameList& names) {
  const std::optional<std::string> text = joined(key);
  if (!text) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto [entry, added] = names_.insert_or_assign(*text, names);
  // A replaced entry keeps its place in the queue; queuing it again would list the key twice and
  // evict it too early.
  if (!added) return;
  order_.push_back(entry->first);
  while (names_.size() > kMaxEntries) {
    names_.erase(order_.front());
    order_.pop_front();
  }
}

void MediaNameCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  names_.clear();
  order_.clear();
}

size_t MediaNameCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return names_.size();
}

}  // namespace velmora::getprinterstatusmng
