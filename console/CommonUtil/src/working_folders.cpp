// Per-printer working folders in the per-user private temporary folder, and file deletion.
// Removal never follows a symbolic link: a link is removed itself, never what it points at.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

bool lexists(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0;
}

bool isRealFolder(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a file, a link or a folder with its contents (links inside are removed, not followed).
bool removeTree(const char* path, std::error_code& error) {
  error.clear();
  fs::remove_all(fs::path(path), error);
  return !error;
}

// Empties a folder of this user's, private to it, keeping the folder: its entries go as removeTree
// removes them. False when the path is not such a folder (then it is replaced whole).
bool emptyOwnFolder(const char* path) {
  struct stat st {};
  if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return false;
  std::error_code error;
  fs::directory_iterator entries(fs::path(path), error);
  if (error) return false;
  for (const fs::directory_entry& entry : entries) {
    std::error_code removed;
    if (!removeTree(entry.path().c_str(), removed)) return false;
  }
  return true;
}

}  // namespace

namespace CommonUtil {

bool getWorkingPath(bool prefix, uint32_t printerId, size_t size, char* buffer) {
  if (!buffer) {
    VELMORA_APPLOG_E(0, "parameter check failed.");
    return false;
  }
  char name[64];
  if (std::snprintf(name, sizeof name, prefix ? "VelmoraOVC_PRINTER_%08x" : "%08x", printerId) < 0) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(-1), "swprintf_s() failed.");
    return false;
  }
  std::string error;
  const std::string temporary = velmora::platform::temporaryDirectory(&error);  // private, ends in "/"
  if (temporary.empty()) {
    VELMORA_APPLOG_E(0, "NSTemporaryDirectory() failed.");
    return false;
  }
  const std::string path = temporary + name;
  if (path.size() >= size) {
    VELMORA_APPLOG_E(0, "strlcpy() failed. [%s]", path.c_str());
    return false;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

std::string PrepareWorkingPath(uint32_t printerId) {
  char path[1025] = {};
  const bool named = getWorkingPath(true, printerId, sizeof path, path);
  // Emptied in place when it is already the printer's own: removing and making a folder locks the
  // shared temporary folder, for which a thousand printers' passes would queue.
  if (named && emptyOwnFolder(path)) return std::string(path) + "/";
  if (!named || !deleteWorkingFolder(false, path)) {
    VELMORA_APPLOG_E(0, "deleteWorkFolder() failed.");
    return {};
  }
  if (mkdir(path, 0700) != 0) {
    const int error = errno;
    VELMORA_APPLOG_E(static_cast<uint32_t>(error), "createDirectoryAtPath() failed. [%s] error:%s", path,
                     std::strerror(error));
    return {};
  }
  return std::string(path) + "/";
}

bool deleteWorkingFolder(bool onlyWhenEmpty, const char* path) {
  if (!path) {
    VELMORA_APPLOG_E(0, "parameter check failed.");
    return false;
  }
  if (!lexists(path)) return true;
  if (onlyWhenEmpty && !isEmptyFolder(path)) return true;
  std::error_code error;
  if (!removeTree(path, error)) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(error.value()), "removeItemAtPath() failed. [%s]", path);
    return false;
  }
  return true;
}

bool isEmptyFolder(const char* path) {
  if (!path || !*path) {
    VELMORA_APPLOG_E(0, "parameter check failed.");
    return false;
  }
  if (!lexists(path)) return true;
  DIR* folder = opendir(path);
  if (!folder) return true;  // what cannot be listed counts as empty
  bool empty = true;
  while (dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(folder);
  return empty;
}

bool deleteItem(const char* path) {
  if (!path || !*path) return false;
  std::error_code error;
  return lexists(path) && removeTree(path, error);
}

bool deleteFile(const char* path) {
  if (!path) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return false;
  }
  if (!*path) {
    VELMORA_APPLOG_E(0, "failed to generate the instance. Or path is empty. path=%s", path);
    return false;
  }
  if (!lexists(path)) {
    VELMORA_APPLOG_D(0, "file not found. path=%s", path);
    return true;
  }
  if (isRealFolder(path)) {
    VELMORA_APPLOG_E(0, "path is Directory. path=%s", path);
    return false;
  }
  return deleteItem(path);
}

bool deleteFolder(const char* path) { return path && isRealFolder(path) && deleteItem(path); }

bool createFolder(const char* path) {
  if (!path || !*path) {
    VELMORA_APPLOG_E(0, "parameter is NULL or empty.");
    return false;
  }
  std::error_code error;
  if (lexists(path) && !removeTree(path, error)) {
    VELMORA_LOG_AS(nullptr, velmora::logger::kError, 0, nullptr, "",
                   "deleteFolder() failed. addTempPath[%s]. NSFileManager ErrCode:[%ld]", path,
                   static_cast<long>(error.value()));
    return false;
  }
  if (mkdir(path, 0700) != 0) {
    VELMORA_LOG_AS(nullptr, velmora::logger::kError, 0, nullptr, "",
                   "CreateDirectory() failed. addTempPath[%s]", path);
    return false;
  }
  return true;
}

}  // namespace CommonUtil
