// The platform side of the tar library: normalised paths, attribute checks, the folder walk,
// and the times and permissions of expanded items.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "comlog/comlog.h"
#include "platform/paths.h"
#include "tar_internal.h"

namespace velmora::tarlib {

namespace {

// Which code an lstat/stat failure stands for.
int missingOrUnreadable(int error) {
  return error == ENOENT || error == ENOTDIR ? kTarNotFound : kTarUnreadable;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Reads an item without following a link: only regular files and folders are archived. The
// item is name in folder dirFd (AT_FDCWD with a full path); path is what the log shows. Whether
// it can be read is asked of what is walked (a target and the folders in it); a file found in a
// folder is found unreadable when the archive is written, which leaves no archive behind either,
// without a second look-up of every name.
int examineItem(int dirFd, const char* name, const std::string& path, struct stat* st, bool walked) {
  if (fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int code = missingOrUnreadable(errno);
    if (code == kTarNotFound) {
      COMLOG_E(code, "[%s] is not found.", path.c_str());
    } else {
      COMLOG_E(code, "[%s] attributes cannot be read.", path.c_str());
    }
    return code;
  }
  if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) {
    COMLOG_E(kTarUnreadable, "[%s] is not a regular file or folder.", path.c_str());
    return kTarUnreadable;
  }
  if ((walked || S_ISDIR(st->st_mode)) && faccessat(dirFd, name, R_OK, 0) != 0) {
    COMLOG_E(kTarUnreadable, "[%s] is not readable file.", path.c_str());
    return kTarUnreadable;
  }
  return kTarSuccess;
}

ARCHIVEINFO makeItem(const std::string& path, std::string headerPath, const struct stat& st) {
  ARCHIVEINFO item;
  item.fullpath = path;
  item.isDirectory = S_ISDIR(st.st_mode);
  while (!headerPath.empty() && headerPath.back() == '/') headerPath.pop_back();
  if (item.isDirectory) headerPath += '/';
  item.pathForHeader = std::move(headerPath);
  item.lastWriteTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  if (!item.isDirectory) item.size = static_cast<int64_t>(st.st_size);
  return item;
}

}  // namespace

bool normalizePath(const std::string& path, std::string* normalised) {
  if (path.empty()) return false;
  *normalised = platform::standardizePath(path);
  return !normalised->empty();
}

int checkTarFile(const std::string& path) {
  std::string normalised;
  if (!normalizePath(path, &normalised)) return kTarNotFound;
  struct stat st {};
  if (stat(normalised.c_str(), &st) != 0) return missingOrUnreadable(errno);
  // Opening a FIFO or a device would wait for a writer for good.
  if (!S_ISREG(st.st_mode)) {
    COMLOG_E(kTarUnreadable, "archive [%s] is not a regular file.", normalised.c_str());
    return kTarUnreadable;
  }
  return kTarSuccess;
}

int checkDirectoryPath(const std::string& path) {
  std::string normalised;
  if (!normalizePath(path, &normalised)) return kTarNotFound;
  struct stat st {};
  if (stat(normalised.c_str(), &st) != 0) return missingOrUnreadable(errno);
  if (!S_ISDIR(st.st_mode)) {
    COMLOG_E(kTarNotFolder, "[%s] is not directory.", normalised.c_str());
    return kTarNotFolder;
  }
  return kTarSuccess;
}

uint64_t GetTargetFileSize(const std::string& path, int* status) {
  std::string normalised;
  struct stat st {};
  int code = kTarSuccess;
  if (!normalizePath(path, &normalised)) {
    code = kTarNotFound;
  } else if (lstat(normalised.c_str(), &st) != 0) {
    code = missingOrUnreadable(errno);
  }
  if (status) *status = code;
  return code == kTarSuccess ? static_cast<uint64_t>(st.st_size) : 0;
}

int createArchiveInfo(const std::string& targetPath, std::vector<ARCHIVEINFO>* list) {
  std::string normalised;
  if (!list || !normalizePath(targetPath, &normalised)) return kTarNotFound;
  return SearchPath(normalised, platform::lastPathComponent(normalised), list);
}

namespace {

// The items below the folder path (already listed), depth first. Each child is looked at relative
// to the open folder, as the folder lists it.
int searchFolder(const std::string& path, const std::string& headerPath, std::vector<ARCHIVEINFO>* list) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) {
    COMLOG_E(kTarUnreadable, "[%s] is not readable file.", path.c_str());
    return kTarUnreadable;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  if (names.empty()) {
    COMLOG_E(kTarEmptyFolder, "[%s] is an empty directory.", path.c_str());
    return kTarEmptyFolder;
  }
  const int dirFd = dirfd(dir.get());
  std::string folderHeader = headerPath;
  while (!folderHeader.empty() && folderHeader.back() == '/') folderHeader.pop_back();
  for (const std::string& name : names) {
    std::string childPath = path == "/" ? "/" + name : path + "/" + name;
    std::string childHeader = folderHeader + "/" + name;
    struct stat child {};
    if (const int examined = examineItem(dirFd, name.c_str(), childPath, &child, false);
        examined != kTarSuccess)
      return examined;
    if (S_ISDIR(child.st_mode)) {
      // Not followed through a link (lstat semantics above), so no loop can recurse.
      list->push_back(makeItem(childPath, childHeader, child));
      if (const int walked = searchFolder(childPath, childHeader, list); walked != kTarSuccess) return walked;
    } else {
      list->push_back(makeItem(childPath, std::move(childHeader), child));
    }
  }
  return kTarSuccess;
}

}  // namespace

int SearchPath(const std::string& path, const std::string& headerPath, std::vector<ARCHIVEINFO>* list) {
  struct stat st {};
  if (const int examined = examineItem(AT_FDCWD, path.c_str(), path, &st, true); examined != kTarSuccess)
    return examined;
  list->push_back(makeItem(path, headerPath, st));
  if (!S_ISDIR(st.st_mode)) return kTarSuccess;
  return searchFolder(path, headerPath, list);
}

int readPermissions(const HEADERINFO& header, unsigned* permissions) {
  // Read as a number: other writers pad the digits differently ("0000644", "000644 ").
  uint64_t value = 0;
  size_t end = 0;
  if (!readOctalField(header.mode, sizeof header.mode, true, &value, &end) || end == 0) {
    const size_t at = std::min(end, sizeof header.mode - 1);
    COMLOG_E(kTarBadMode, "targetFileInfo.headerInfo.mode[%d] is invalid. [%u]", static_cast<int>(at),
             static_cast<unsigned>(static_cast<unsigned char>(header.mode[at])));
    return kTarBadMode;
  }
  *permissions = static_cast<unsigned>(value & 0777);
  return kTarSuccess;
}

namespace {

// utimensat's times for an entry: access time left alone, modification time from the header.
int entryTimes(const TARGETFILEINFO& entry, struct timespec times[2]) {
  int64_t seconds = 0;
  if (!readTimeField(entry.headerInfo, &seconds)) {
    COMLOG_E(kTarBadTime, "modification time of [%s] is not a date.", storedName(entry.headerInfo).c_str());
    return kTarBadTime;
  }
  times[0] = {0, UTIME_OMIT};
  times[1] = {static_cast<time_t>(seconds), 0};
  return kTarSuccess;
}

// A file system clamps a time beyond its range without an error: the time is read back. A time it
// cannot hold is cosmetic, so the item is kept with the time it got and the expansion goes on.
int checkTimeHeld(bool failed, const struct stat& st, const struct timespec times[2],
                  const TARGETFILEINFO& entry) {
  if (failed) {
    COMLOG_E(kTarFailure, "setting the time of [%s] failed.", storedName(entry.headerInfo).c_str());
    return kTarFailure;
  }
  if (st.st_mtim.tv_sec != times[1].tv_sec) {
    COMLOG_E(kTarBadTime, "the file system cannot hold the modification time %lld of [%s]; it keeps %lld.",
             static_cast<long long>(times[1].tv_sec), storedName(entry.headerInfo).c_str(),
             static_cast<long long>(st.st_mtim.tv_sec));
  }
  return kTarSuccess;
}

}  // namespace

int checkEntryTime(const TARGETFILEINFO& entry) {
  struct timespec times[2];
  return entryTimes(entry, times);
}

int SetLastWriteTimeAt(int dirFd, const std::string& leaf, const TARGETFILEINFO& entry) {
  struct timespec times[2];
  if (const int read = entryTimes(entry, times); read != kTarSuccess) return read;
  struct stat st {};
  const bool failed = utimensat(dirFd, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
                      fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
  return checkTimeHeld(failed, st, times, entry);
}

int SetLastWriteTime(int fd, const TARGETFILEINFO& entry) {
  struct timespec times[2];
  if (const int read = entryTimes(entry, times); read != kTarSuccess) return read;
  struct stat st {};
  const bool failed = futimens(fd, times) != 0 || fstat(fd, &st) != 0;
  return checkTimeHeld(failed, st, times, entry);
}

int SetAccessRight(int fd, const TARGETFILEINFO& entry) {
  unsigned permissions = 0;
  if (const int read = readPermissions(entry.headerInfo, &permissions); read != kTarSuccess) return read;
  if (fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
    COMLOG_E(kTarFailure, "setting the permissions of [%s] failed.", storedName(entry.headerInfo).c_str());
    return kTarFailure;
  }
  return kTarSuccess;
}

int setFileConfig(int fd, const TARGETFILEINFO& entry, unsigned int option) {
  if (const int timed = SetLastWriteTime(fd, entry); timed != kTarSuccess) return timed;
  if (option & kTarRestorePermissions) return SetAccessRight(fd, entry);
  return kTarSuccess;
}

}  // namespace velmora::tarlib
