// "admbase.plist": parsed when it changed, applied to every message's record. While a watch on its
// folder reports no change, the parse in hand stands without a stat of the file; once the watch was
// found quiet, it is asked again only after kLookInterval, so that a burst of messages costs no
// system call each. A change is therefore seen within that interval and one tick of the coarse clock.
#include "log_settings.h"

#include <plist/plist.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "admbase/admbase.h"
#include "file_watch.h"
#include "platform/file_stamp.h"
#include "platform/folders.h"
#include "platform/property_list.h"

namespace velmora::comlog {
namespace {

using velmora::platform::FileStamp;

// One optional text value. Any other kind of value than text makes the file unusable.
struct TextValue {
  enum State { Absent, Text, Bad } state = Absent;
  std::string text;
};

struct ParsedSettings {
  bool usable = false;  // a dictionary holding a "logging" dictionary
  TextValue level, appId, path, maxSize, rotation, fieldSep, recordSep;
};

struct CachedSettings {
  std::string path;
  FileStamp stamp;
  bool present = false;
  bool watched = false;  // looked at while the watch worked: stands while the watch is quiet
  std::shared_ptr<const ParsedSettings> parsed;  // null when nothing is cached
};

struct SettingsCache {
  std::mutex mutex;
  CachedSettings cached;
  FileWatch watch;  // while it sees no change, the cached parse stands without a stat
  // When the watched parse in hand was last known current (coarse clock, ns); within kLookInterval
  // of that it stands without asking the watch.
  std::atomic<int64_t> currentAt{INT64_MIN / 2};
  // Counts the looks at the file itself: what was read from the settings in hand of one generation
  // holds while the generation stands.
  std::atomic<uint64_t> generation{1};
};

constexpr int64_t kLookInterval = 20'000'000;  // 20 ms

// A few nanoseconds and no system call; its tick (some ms) is small against kLookInterval.
int64_t coarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Never destroyed: a message may be logged while the process exits.
SettingsCache& settingsCache() {
  static SettingsCache* const cache = new SettingsCache;
  return *cache;
}

TextValue readValue(plist_t dict, const char* key) {
  TextValue value;
  plist_t node = plist_dict_get_item(dict, key);
  if (!node) return value;
  value.state = TextValue::Bad;
  if (plist_get_node_type(node) != PLIST_STRING) return value;
  // Not plist_get_string_val: it asserts on a NUL inside the string, which a damaged file carries.
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  if (!text) return value;
  value.text.assign(text, strnlen(text, static_cast<size_t>(length)));
  value.state = TextValue::Text;
  return value;
}

std::shared_ptr<const ParsedSettings> parse(const char* path) {
  auto settings = std::make_shared<ParsedSettings>();
  velmora::platform::PlistPtr root = velmora::platform::readPropertyList(path);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return settings;
  plist_t logging = plist_dict_get_item(root.get(), "logging");
  if (!logging || plist_get_node_type(logging) != PLIST_DICT) return settings;
  settings->usable = true;
  settings->level = readValue(logging, "level");
  settings->appId = readValue(logging, "AppId");
  settings->path = readValue(logging, "path");
  settings->maxSize = readValue(logging, "maxsize");
  settings->rotation = readValue(logging, "rotation");
  settings->fieldSep = readValue(logging, "FieldSep");
  settings->recordSep = readValue(logging, "RecordSep");
  return settings;
}

bool copyText(const std::string& text, char* out, size_t size) {
  if (!out || size == 0 || text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Replaces a fixed-width field by a text that must be shorter than the field; an absent value
// leaves it alone.
template <size_t N>
bool setField(char (&field)[N], const TextValue& value) {
  if (value.state == TextValue::Absent) return true;
  return value.state == TextValue::Text && copyText(value.text, field, N);
}

std::string expandTilde(const std::string& path) {
  if (path == "~" || path.rfind("~/", 0) == 0) return velmora::platform::homeDirectory() + path.substr(1);
  return path;
}

bool apply(const ParsedSettings& settings, tagAPPLOGGER_INFO_t* info) {
  if (!settings.usable) return false;
  if (!setField(info->defaultLevels, settings.level)) return false;
  if (!setField(info->appId, settings.appId)) return false;

  if (settings.path.state == TextValue::Bad) return false;
  if (settings.path.state == TextValue::Absent)
    return true;  // size, rotation and separators go with a path of one's own
  const std::string logPath = expandTilde(settings.path.text);
  if (logPath == info->logPath) return true;
  if (logPath.empty() || logPath[0] != '/' || !copyText(logPath, info->logPath, sizeof info->logPath))
    return false;

  // Packed fields are unaligned: convert into locals, then assign.
  if (settings.maxSize.state == TextValue::Bad) return false;
  if (settings.maxSize.state == TextValue::Text) {
    uint64_t maxSize = 0;
    if (!admbase::string10_to_uint64(settings.maxSize.text.c_str(), &maxSize)) return false;
    info->maxSize = maxSize;
  }
  if (settings.rotation.state == TextValue::Bad) return false;
  if (settings.rotation.state == TextValue::Text) {
    int32_t rotationMode = 0;
    if (!admbase::string10_to_int32(settings.rotation.text.c_str(), &rotationMode)) return false;
    info->rotationMode = rotationMode;
  }
  return setField(info->fieldSep, settings.fieldSep) && setField(info->recordSep, settings.recordSep);
}

}  // namespace

namespace {

// The settings of the file at path: null when there is no file (defaults apply); false when it
// cannot be looked at (the message is dropped). *standing: the generation of the watched settings
// in hand that were handed out, else 0.
bool currentSettings(const char* path, std::shared_ptr<const ParsedSettings>& out, uint64_t* standing) {
  SettingsCache& cache = settingsCache();
  *standing = 0;
  // Looked at lately, or nothing came in since: the settings in hand stand. Only the watch is asked
  // outside the lock, so that threads do not queue behind each other's system call; a thread that
  // found a change holds the lock until the settings in hand are the new ones.
  const int64_t now = coarseNow();
  const bool recent = now - cache.currentAt.load(std::memory_order_relaxed) < kLookInterval;
  if (recent || cache.watch.quiet()) {
    std::lock_guard lock(cache.mutex);
    const CachedSettings& cached = cache.cached;
    if (cached.watched && cached.parsed && cached.path == path) {
      if (!recent) cache.currentAt.store(now, std::memory_order_relaxed);
      *standing = cache.generation.load(std::memory_order_relaxed);
      out = cached.present ? cached.parsed : nullptr;
      return true;
    }
  }
  std::lock_guard lock(cache.mutex);
  CachedSettings& cached = cache.cached;
  if (cached.path != path) {
    cached = {};
    cached.path = path;
    cache.watch.watch(path);
  }
  // Asked before the file is looked at, so that a change made after this is seen next time.
  const bool quiet = !cache.watch.changed();
  if (quiet && cached.watched && cached.parsed) {
    cache.currentAt.store(now, std::memory_order_relaxed);
    *standing = cache.generation.load(std::memory_order_relaxed);
    out = cached.present ? cached.parsed : nullptr;
    return true;
  }
  cache.generation.fetch_add(1, std::memory_order_release);  // what is read from here on is new
  struct stat st {};
  if (stat(path, &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    cached.present = false;
    cached.watched = cache.watch.active();
    cached.parsed = std::make_shared<const ParsedSettings>();  // marks the absence as known
    out = nullptr;
    return true;
  }
  const FileStamp stamp = FileStamp::of(st);
  // A link's target changes without an event in the watched folder.
  struct stat entry {};
  const bool watchable = cache.watch.active() && lstat(path, &entry) == 0 && !S_ISLNK(entry.st_mode);
  if (cached.parsed && cached.present && cached.stamp == stamp) {
    cached.watched = watchable;
    out = cached.parsed;
    return true;
  }
  const timespec readAt = FileStamp::now();
  out = parse(path);
  // Without a watch, a stamp taken while the file may still change within its time tick is not
  // trusted: such a file is read afresh each time.
  if (watchable || stamp.settledBefore(readAt)) {
    cached.present = true;
    cached.watched = watchable;
    cached.stamp = stamp;
    cached.parsed = out;
  } else {
    cached.parsed = nullptr;
  }
  return true;
}

}  // namespace

bool readLogInfoWithFile(const char* path, tagAPPLOGGER_INFO_t* info) {
  if (!path || !info) return false;
  std::shared_ptr<const ParsedSettings> parsed;
  uint64_t standing = 0;
  if (!currentSettings(path, parsed, &standing)) return false;
  return !parsed || apply(*parsed, info);
}

namespace {

// The calling thread's last answer of readLogLevelsWithFile, and the generation of the settings it
// came from. While that generation stands and was found current within kLookInterval, the thread
// answers again from it, without the lock every thread would otherwise take for each message.
struct LevelsAnswer {
  uint64_t generation = 0;  // 0: none kept
  bool result = false;
  bool setsLevels = false;
  char levels[sizeof(tagAPPLOGGER_INFO_t::defaultLevels)] = {};
  char path[1024] = {};
};
thread_local LevelsAnswer t_levels;

}  // namespace

bool readLogLevelsWithFile(const char* path, tagAPPLOGGER_INFO_t* info) {
  if (!path || !info) return false;
  SettingsCache& cache = settingsCache();
  LevelsAnswer& kept = t_levels;
  if (kept.generation != 0 && kept.generation == cache.generation.load(std::memory_order_acquire) &&
      coarseNow() - cache.currentAt.load(std::memory_order_relaxed) < kLookInterval &&
      std::strcmp(kept.path, path) == 0) {
    if (kept.setsLevels) std::memcpy(info->defaultLevels, kept.levels, sizeof kept.levels);
    return kept.result;
  }
  std::shared_ptr<const ParsedSettings> parsed;
  uint64_t standing = 0;
  if (!currentSettings(path, parsed, &standing)) return false;
  const bool result = !parsed || (parsed->usable && setField(info->defaultLevels, parsed->level));
  kept.generation = 0;
  const size_t pathLength = std::strlen(path);
  if (standing != 0 && pathLength < sizeof kept.path) {
    kept.result = result;
    kept.setsLevels = result && parsed && parsed->level.state == TextValue::Text;
    std::memcpy(kept.levels, info->defaultLevels, sizeof kept.levels);
    std::memcpy(kept.path, path, pathLength + 1);
    kept.generation = standing;
  }
  return result;
}

}  // namespace velmora::comlog
