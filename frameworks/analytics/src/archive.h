#pragma once
// The hit files: <queue root>/<SHA-256 of the measurement id>/<key>.qdt, each a keyed archive of
// a dictionary with the texts "key", "tid" and "payload". The queue root is <custom caches
// folder>/cgaQueueDat, else <caches>/<bundle identifier>/cgaQueueDat. Folders are made 0700.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hit_queue.h"
#include "platform/keyed_archive.h"

class CGAArchive {
 public:
  // Stores the first non-empty path; later calls change nothing.
  static void setCustomCachesDir(const std::string& path);
  // Forgets the stored path, as a new process starts (velmora::analytics::startAsNewProcess).
  static void forgetCustomCachesDir();
  static std::string getSaveDir();
  static std::string tidDir(const std::string& tid);
  static std::string hitPath(const std::string& tid, const std::string& key);
  static void createSaveDir(const std::optional<std::string>& tid);

  // The stored hits of a measurement id, oldest first (sorted by path, sub-folders included),
  // at most maxCount of them; false without an id or without its folder. Files that do not
  // decode to a dictionary are skipped and stay.
  static bool readAllData(std::vector<CGAQueuedHit>& out, const std::optional<std::string>& tid,
                          size_t maxCount);
  static bool readData(const std::string& path, std::optional<velmora::platform::ArchiveValue>* readObj);

  // The key for the current time: milliseconds since 1970, "%13.f".
  static std::string getKey();

  // Stores the hit as <key>.qdt and records that path in hit.path.
  static void writeData(CGAQueuedHit& hit, const std::optional<std::string>& tid, const std::string& key);

  // Deletes <key>.qdt of the measurement id; a key that is not all digits never names a file.
  static bool deleteData(const std::string& tid, const std::string& key);
  // Deletes the file a hit was read from or written to.
  static bool deleteStoredHit(const CGAQueuedHit& hit);
  // Empties every folder below the queue root but for the files of keep; the folders and the
  // root stay.
  static void deleteAllData(const std::set<std::string>& keep = {});

  static std::string convertSHA256(const std::string& text);
};
