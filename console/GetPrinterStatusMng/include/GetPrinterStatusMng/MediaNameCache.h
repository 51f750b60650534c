#pragma once
// The names of the media last read from each printer, kept for the process: a refresh fetches a
// medium's names file again only for a medium its printer did not have loaded before, so that a
// changed medium is named at once and an unchanged one costs no exchange, folder or file.

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "PrinterDeviceAccess/PrinterDeviceAccess.h"

namespace velmora::getprinterstatusmng {

// What identifies a medium's names file: the printer (its address and unique id) and the medium.
struct MediaNameKey {
  std::string portType, portName, portOption, uniqueId, mediaId;
};

class MediaNameCache {
 public:
  // Entries kept at most (the oldest goes first), and the longest text of a key that is kept: what
  // a printer sends bounds the memory.
  static constexpr size_t kMaxEntries = 8192;
  static constexpr size_t kMaxKeyText = 1024;

  static MediaNameCache& shared();

  std::optional<MediaNameList> Find(const MediaNameKey& key) const;
  // Only names read without failure are to be kept.
  void Keep(const MediaNameKey& key, const MediaNameList& names);
  void Clear();
  size_t Size() const;

 private:
  static std::optional<std::string> joined(const MediaNameKey& key);
  mutable std::mutex mutex_;
  std::map<std::string, MediaNameList> names_;
  std::deque<std::string> order_;  // keys, oldest first
};

}  // namespace velmora::getprinterstatusmng
