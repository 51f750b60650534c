// Own-bundle paths, the temporary folder, the bundle identifier and lock file names.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/hash.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace {

constexpr size_t kPathBufferSize = 1024;

// An address inside this library with internal linkage: wherever admbase is linked in (a plug-in
// or an executable), dladdr on it names that image, never a same-named copy elsewhere.
void ownImageAnchor() {}

// Logs why the usual private folder was passed over, once per reason and process (every lock
// name asks for the folder). The reason is kept before the line is written: logging itself takes a
// named lock and so comes back here. Working and lock folders may differ (the runtime folder serves
// only locks), so the last few reasons are kept, not just the last one, lest calls of the two kinds
// log by turns.
void reportPassedOverFolders(const std::string& notice) {
  constexpr size_t kReasonsKept = 4;
  if (notice.empty()) return;
  static std::mutex* const mutex = new std::mutex;
  static std::deque<std::string>* const reported = new std::deque<std::string>;
  {
    std::lock_guard lock(*mutex);
    if (std::find(reported->begin(), reported->end(), notice) != reported->end()) return;
    if (reported->size() == kReasonsKept) reported->pop_front();
    reported->push_back(notice);
  }
  COMLOG_E(0, "%s", notice.c_str());
}

// The private folder of that use, logging the reason when the usual one was passed over.
std::string privateFolder(std::string (*choose)(std::string*)) {
  std::string notice;
  std::string folder = choose(&notice);
  reportPassedOverFolders(notice);
  return folder;
}

// Copies text into buf; buf, or null (with buf emptied) when it does not fit.
char* copyOut(const std::string& text, char* buf, size_t size) {
  if (!buf || size == 0) return nullptr;
  if (text.size() >= size) {
    buf[0] = '\0';
    return nullptr;
  }
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return buf;
}

}  // namespace

namespace admbase {

bool createFilePathFromModulePath(const char* name, char* out, size_t size) {
  if (!name || !out || size < kPathBufferSize) return false;
  try {
    if (!velmora::platform::isUtf8(name)) return false;
    const std::string image =
        velmora::platform::imagePathContaining(reinterpret_cast<const void*>(&ownImageAnchor));
    if (image.empty()) return false;
    // A plug-in bundle is one file: its siblings lie in the folder that holds it.
    const std::string folder = velmora::platform::deletingLastPathComponent(image);
    if (folder.empty()) return false;
    return copyOut(velmora::platform::appendingPathComponent(folder, name), out, size) != nullptr;
  } catch (...) {
    return false;
  }
}

bool getLibPath(const char* name, char* out, size_t size) {
  return createFilePathFromModulePath(name, out, size);
}

char* getTemporaryDirectoryPath(char* buf, size_t size) {
  if (!buf) return nullptr;
  try {
    const std::string folder = privateFolder(&velmora::platform::temporaryDirectory);
    if (folder.empty()) return nullptr;
    return copyOut(folder, buf, size);
  } catch (...) {
    return nullptr;
  }
}

char* getBundleId(char* buf, size_t size) {
  if (!buf) return nullptr;
  try {
    const std::string id = velmora::platform::mainBundleIdentifierOrExecutableName();
    if (id.empty()) return nullptr;
    return copyOut(id, buf, size);
  } catch (...) {
    return nullptr;
  }
}

char* createMutexName(const char* folder, const char* name, char* out, size_t size) {
  if (!folder || !name || !out) return nullptr;
  try {
    const uint64_t hash = velmora::platform::fnv1a64(velmora::platform::standardizePath(name));
    return copyOut(velmora::platform::appendingPathComponent(folder, std::to_string(hash)), out, size);
  } catch (...) {
    return nullptr;
  }
}

char* create_standard_mutex_name(const char* name, char* out, size_t size) {
  if (!name || !out) return nullptr;
  char folder[kPathBufferSize];
  char bundleId[kPathBufferSize];
  try {
    // The temporary folder, or where the platform puts lock files when that was taken.
    const std::string locks = privateFolder(&velmora::platform::lockDirectory);
    if (locks.empty() || !copyOut(locks, folder, sizeof folder)) return nullptr;
  } catch (...) {
    return nullptr;
  }
  if (!getBundleId(bundleId, sizeof bundleId) || !PathAppend(folder, bundleId)) return nullptr;
  return createMutexName(folder, name, out, size);
}

}  // namespace admbase
