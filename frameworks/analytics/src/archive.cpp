/*
 * Keeps queued hits on disk, one file per hit in one folder per measurement id, and reads and
 * removes them again. Paths come from one chain, getSaveDir to tidDir to hitPath, so a hit written
 * under a key is found again when it is deleted by that key. Reading walks the folder instead and
 * records the path found in the hit, which lets deleteStoredHit reach files the chain would not
 * name. The only state in memory is the custom caches folder, guarded by its mutex; it must be set
 * before the first path is built, or earlier files lie under another root.
 */
#include "archive.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "cga_log.h"
#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "statlyn4/environment.h"
#include "text.h"

namespace fs = std::filesystem;
using velmora::platform::ArchiveValue;

namespace {

constexpr const char* kExtension = "qdt";
constexpr int kMaxFolderDepth = 8;

struct CustomDir {
  std::mutex mutex;
  std::string path;
};

// Allocated once and never destroyed, so code still running while the process exits can use the
// mutex and the path.
CustomDir& customDir() {
  static CustomDir* dir = new CustomDir;
  return *dir;
}

// An empty text is refused too, since all_of alone would accept it.
bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file that is already gone counts as a failure as well: unlink reports it and the result is
// false.
bool removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    CGA_LOG(CGALogLevelError, "error[%s]", std::strerror(errno));
    return false;
  }
  return true;
}

// Regular files named *.qdt below folder (links are not followed), sorted by path.
std::vector<std::string> hitFilesBelow(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Entries directly in folder have depth 0; a folder at depth 8 is listed but not entered.
    if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
    std::error_code statError;
    if (!fs::is_regular_file(it->symlink_status(statError))) continue;
    if (it->path().extension() == std::string(".") + kExtension) paths.push_back(it->path().string());
  }
  // Directory order is unspecified. Keys of equal length sort by their digits, so within one
  // folder the path order is the time order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// True when a path of keep lies below folder.
bool holdsAny(const std::string& folder, const std::set<std::string>& keep) {
  // The slash keeps a sibling out: folder "/q/a" must not match "/q/ab/1.qdt".
  const std::string prefix = folder + "/";
  // Paths that begin with the prefix stand together from this position on, so looking at one
  // element is enough.
  const auto it = keep.lower_bound(prefix);
  return it != keep.end() && it->compare(0, prefix.size(), prefix) == 0;
}

// Removes everything in folder but the files of keep (normalized paths) and the folders on their
// way; links are removed, never what they point to.
void removeAllBelow(const fs::path& folder, const std::set<std::string>& keep, int depth) {
  // The entries are collected first, so that nothing is removed from a directory while it is being
  // iterated.
  std::vector<fs::path> items;
  std::error_code ec;
  for (fs::directory_iterator item(folder, ec); !ec && item != fs::directory_iterator(); item.increment(ec))
    items.push_back(item->path());
  for (const fs::path& item : items) {
    const std::string path = item.lexically_normal().string();
    if (keep.count(path)) continue;
    std::error_code statError;
    // A folder on the way to a kept file is entered, not removed. The depth limit agrees with
    // hitFilesBelow: files down to depth 8 can be both read and kept.
    if (depth < kMaxFolderDepth && fs::is_directory(fs::symlink_status(item, statError)) &&
        holdsAny(path, keep)) {
      removeAllBelow(item, keep, depth + 1);
      continue;
    }
    std::error_code removeError;
    // With an error code the call does not throw on a file system error, so one item that cannot
    // be removed does not stop the others.
    fs::remove_all(item, removeError);
  }
}

}  // namespace

void CGAArchive::setCustomCachesDir(const std::string& path) {
  std::lock_guard lock(customDir().mutex);
  if (customDir().path.empty() && !path.empty()) customDir().path = path;
}

void CGAArchive::forgetCustomCachesDir() {
  std::lock_guard lock(customDir().mutex);
  customDir().path.clear();
}

std::string CGAArchive::getSaveDir() {
  std::string base;
  {
    // Only the copy is made under the lock; the path work below runs without it.
    std::lock_guard lock(customDir().mutex);
    base = customDir().path;
  }
  if (base.empty())
    base = velmora::platform::appendingPathComponent(
        velmora::platform::cachesDirectory(), velmora::platform::mainBundleIdentifierOrExecutableName());
  return velmora::platform::appendingPathComponent(base, "cgaQueueDat");
}

// The hash gives a folder name of hex digits, so slashes or dots in an id cannot alter the path.
std::string CGAArchive::tidDir(const std::string& tid) {
  return velmora::platform::appendingPathComponent(getSaveDir(), convertSHA256(tid));
}

std::string CGAArchive::hitPath(const std::string& tid, const std::string& key) {
  return velmora::platform::appendingPathComponent(tidDir(tid), key + "." + kExtension);
}

// Failure is only logged, so a caller learns of it when its own write fails.
void CGAArchive::createSaveDir(const std::optional<std::string>& tid) {
  if (!tid || tid->empty()) {
    CGA_LOG(CGALogLevelError, "no tid");
    return;
  }
  const std::string dir = tidDir(*tid);
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  CGA_LOG(CGALogLevelVerbose, "create saved dir[%s]", dir.c_str());
  if (!velmora::platform::createDirectories(dir, 0700))
    CGA_LOG(CGALogLevelError, "Could not create directory dir[%s], error = %s", dir.c_str(),
            std::strerror(errno));
}

bool CGAArchive::readAllData(std::vector<CGAQueuedHit>& out, const std::optional<std::string>& tid,
                             size_t maxCount) {
  // Cleared before the checks, so a false result also leaves no hits of an earlier call.
  out.clear();
  if (!tid || tid->empty()) {
    CGA_LOG(CGALogLevelError, "no tid");
    return false;
  }
  const std::string dir = tidDir(*tid);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    CGA_LOG(CGALogLevelError, "not exist dir[%s]", dir.c_str());
    return false;
  }
  // A key names one hit: a second file holding a key already read is a copy of a hit that is
  // queued already. Sent as well, it would go out at every run, as only one file is deleted
  // per key; it is removed instead.
  std::set<std::pair<std::string, std::string>> seen;
  for (const std::string& path : hitFilesBelow(dir)) {
    // Only accepted hits count towards the limit; skipped files and removed copies do not.
    if (out.size() >= maxCount) break;  // the rest stay on disk for a later reload
    std::optional<ArchiveValue> root;
    if (!readData(path, &root) || !root || root->kind() != ArchiveValue::Kind::Dictionary) continue;
    // A missing text becomes an empty one. The path is the one found on disk, so a hit from a
    // sub-folder can be deleted later.
    CGAQueuedHit hit{root->stringAt("key").value_or(""), root->stringAt("tid").value_or(""),
                     root->stringAt("payload").value_or(""), path};
    // The pair comes from the file's content, not its name. As the paths are sorted, the file that
    // sorts first is the one kept.
    if (!seen.emplace(hit.tid, hit.key).second) {
      CGA_LOG(CGALogLevelError, "duplicate key[%s], file removed[%s]", hit.key.c_str(), path.c_str());
      removeFile(path);
      continue;
    }
    out.push_back(std::move(hit));
  }
  return true;
}

bool CGAArchive::readData(const std::string& path, std::optional<ArchiveValue>* readObj) {
  if (!readObj) return false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) {
    CGA_LOG(CGALogLevelError, "not exist dir[%s]", path.c_str());
    return false;
  }
  CGA_LOG(CGALogLevelInfo, "file[%s]", path.c_str());
  std::string error;
  *readObj = velmora::platform::readKeyedArchive(path, &error);
  if (!*readObj) {
    CGA_LOG(CGALogLevelError, "exception[%s]", error.c_str());
    return false;
  }
  return true;
}

// Whole milliseconds without a fraction: a time of 1700000000.5 gives "1700000000500".
std::string CGAArchive::getKey() {
  return velmora::analytics::format("%13.f", velmora::analytics::environment()->now() * 1000.0);
}

void CGAArchive::writeData(CGAQueuedHit& hit, const std::optional<std::string>& tid, const std::string& key) {
  if (!tid || tid->empty()) {
    CGA_LOG(CGALogLevelError, "no tid");
    return;
  }
  createSaveDir(tid);
  // The path is set before the write and stays set when the write fails. The file name comes from
  // key and the stored text from hit.key, so the two must agree for a later deletion by key.
  hit.path = hitPath(*tid, key);
  const ArchiveValue archived = ArchiveValue::dictionary({{"key", ArchiveValue::string(hit.key)},
                                                          {"tid", ArchiveValue::string(hit.tid)},
                                                          {"payload", ArchiveValue::string(hit.payload)}});
  if (!velmora::platform::writeKeyedArchive(hit.path, archived, 0600))
    CGA_LOG(CGALogLevelError, "could not save queue data file[%s]", hit.path.c_str());
  else
    CGA_LOG(CGALogLevelInfo, "save queue data key[%s] file[%s]", key.c_str(), hit.path.c_str());
}

bool CGAArchive::deleteData(const std::string& tid, const std::string& key) {
  // Checked before the path is built, as a key such as "../x" would lead out of the folder.
  if (!allDigits(key)) {
    CGA_LOG(CGALogLevelError, "error[a key that is not all digits names no file]");
    return false;
  }
  if (!removeFile(hitPath(tid, key))) return false;
  CGA_LOG(CGALogLevelVerbose, "delete file[%s]", key.c_str());
  return true;
}

bool CGAArchive::deleteStoredHit(const CGAQueuedHit& hit) {
  // Without a recorded path the file name is derived from the id and the key.
  if (hit.path.empty()) return deleteData(hit.tid, hit.key);
  if (!removeFile(hit.path)) return false;
  CGA_LOG(CGALogLevelVerbose, "delete file[%s]", hit.key.c_str());
  return true;
}

void CGAArchive::deleteAllData(const std::set<std::string>& keep) {
  const std::string root = getSaveDir();
  std::error_code ec;
  // A root that is missing or is itself a link is left alone.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  std::set<std::string> kept;
  // Same form as in removeAllBelow, where paths are compared as text: "a/./b" and "a/b" must
  // match.
  for (const std::string& path : keep) kept.insert(fs::path(path).lexically_normal().string());
  for (fs::directory_iterator entry(root, ec); !ec && entry != fs::directory_iterator();
       entry.increment(ec)) {
    std::error_code statError;
    if (!fs::is_directory(entry->symlink_status(statError))) continue;  // never below a link
    removeAllBelow(entry->path(), kept, 0);
  }
}

// The 32 digest bytes give 64 lower-case hex digits; the two-digit format keeps leading zeros, so
// byte 10 becomes "0a". A failed digest gives an empty text.
std::string CGAArchive::convertSHA256(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += velmora::analytics::format("%02x", digest[i]);
  return hex;
}
