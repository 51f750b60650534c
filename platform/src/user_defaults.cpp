#include "platform/user_defaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/folders.h"
#include "platform/named_lock.h"
#include "platform/paths.h"
#include "platform/property_list.h"

namespace velmora::platform {
namespace {

// Serialises read-modify-write of defaults files within the process.
std::mutex& defaultsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Against other processes: "<path>.lock" beside the defaults file, held around load, change and
// write, so that no process writes back a dictionary it read before another's write.
constexpr unsigned kLockTimeoutMs = 3000;
constexpr unsigned kLockPollMs = 5;

plist_t valueOf(const PlistPtr& root, const std::string& key, plist_type type) {
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return nullptr;
  plist_t node = plist_dict_get_item(root.get(), key.c_str());
  return node && plist_get_node_type(node) == type ? node : nullptr;
}

PlistPtr load(const std::string& path) {
  if (path.empty()) return {};
  return readPropertyList(path);
}

// Applies change to the stored dictionary and writes it back. A file that exists but cannot be
// read as a dictionary is kept beside as "<path>.bad" rather than silently overwritten.
bool update(const std::string& path, const std::function<void(plist_t)>& change) {
  if (path.empty()) return false;
  std::lock_guard<std::mutex> guard(defaultsMutex());
  FileLock lock;
  const LockResult locked = lock.lock(path + ".lock", kLockTimeoutMs, kLockPollMs);
  // A folder with content there refuses every change for good: said, as nothing else would.
  if (locked == LockResult::Error)
    sayOnce(unusableLockFileLine(path + ".lock", "the user defaults are not saved"));
  if (locked != LockResult::Held) return false;
  if (!lock.replaced().empty())  // once: a regular lock file stands there from now on
    sayOnce("the lock file " + path + ".lock was " + lock.replaced() + "; it is replaced by a lock file");
  PlistPtr root = load(path);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && rename(path.c_str(), (path + ".bad").c_str()) != 0) return false;
    root.reset(plist_new_dict());
    if (!root) return false;
  }
  change(root.get());
  if (!createDirectories(deletingLastPathComponent(path), 0700)) return false;
  return writePropertyList(path, root.get(), PlistFormat::Xml, 0600);
}

}  // namespace

UserDefaults::UserDefaults() : UserDefaults(mainBundleIdentifierOrExecutableName()) {}

UserDefaults::UserDefaults(std::string bundleIdentifier) : path_(userDefaultsPath(bundleIdentifier)) {}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  PlistPtr root = load(path_);
  plist_t node = valueOf(root, key, PLIST_STRING);
  if (!node) return std::nullopt;
  // Not plist_get_string_val: it asserts on a NUL inside the string, which a damaged file carries.
  uint64_t length = 0;
  const char* value = plist_get_string_ptr(node, &length);
  if (!value) return std::nullopt;
  return std::string(value, strnlen(value, static_cast<size_t>(length)));
}

std::optional<int64_t> UserDefaults::integer(const std::string& key) const {
  PlistPtr root = load(path_);
  return plistSignedValue(valueOf(root, key, PLIST_UINT));
}

std::optional<uint64_t> UserDefaults::unsignedInteger(const std::string& key) const {
  PlistPtr root = load(path_);
  return plistUnsignedValue(valueOf(root, key, PLIST_UINT));
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
  PlistPtr root = load(path_);
  plist_t node = valueOf(root, key, PLIST_BOOLEAN);
  if (!node) return std::nullopt;
  uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

bool UserDefaults::setString(const std::string& key, const std::string& value) {
  return update(
      path_, [&](plist_t dict) { plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str())); });
}

bool UserDefaults::setInteger(const std::string& key, int64_t value) {
  return update(path_, [&](plist_t dict) {
    plist_dict_set_item(dict, key.c_str(), plist_new_uint(static_cast<uint64_t>(value)));
  });
}

bool UserDefaults::setBoolean(const std::string& key, bool value) {
  return update(path_,
                [&](plist_t dict) { plist_dict_set_item(dict, key.c_str(), plist_new_bool(value ? 1 : 0)); });
}

bool UserDefaults::remove(const std::string& key) {
  if (path_.empty()) return false;
  {
    // A read alone needs no lock: files are only ever replaced whole.
    std::lock_guard<std::mutex> guard(defaultsMutex());
    PlistPtr root = load(path_);
    if (root && plist_get_node_type(root.get()) == PLIST_DICT &&
        !plist_dict_get_item(root.get(), key.c_str()))
      return true;
    struct stat st {};
    if (!root && lstat(path_.c_str(), &st) != 0) return true;  // nothing stored yet
  }
  return update(path_, [&](plist_t dict) { plist_dict_remove_item(dict, key.c_str()); });
}

}  // namespace velmora::platform
