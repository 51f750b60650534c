// alRotate: keeps a log file below its maximum size, under the file's lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "admbase/admbase.h"
#include "applogger_internal.h"
#include "log_file_lock.h"
#include "log_writers.h"
#include "velmora/export_guard.h"

namespace velmora::applogger {
namespace {

constexpr size_t kTemporaryPathSize = 1024;

// 1 below the threshold or missing, 0 due, 2 the size could not be read or the path is no
// regular file (a folder, FIFO or device is never renamed or read as a log).
int rotationDue(const char* path, int64_t threshold, struct stat* st) {
  if (stat(path, st) != 0) return errno == ENOENT || errno == ENOTDIR ? 1 : 2;
  if (!S_ISREG(st->st_mode)) return 2;
  return static_cast<int64_t>(st->st_size) < threshold ? 1 : 0;
}

// name is base followed by "." and three digits: a work file of the log named base.
bool isWorkFileOf(const char* name, const char* base, size_t baseLength) {
  if (std::strncmp(name, base, baseLength) != 0) return false;
  const char* suffix = name + baseLength;
  return suffix[0] == '.' && std::isdigit(static_cast<unsigned char>(suffix[1])) &&
         std::isdigit(static_cast<unsigned char>(suffix[2])) &&
         std::isdigit(static_cast<unsigned char>(suffix[3])) && suffix[4] == '\0';
}

bool pathTaken(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0 || errno != ENOENT;
}

}  // namespace

int64_t rotationThreshold(const tagAPPLOGGER_INFO_t* info) {
  return static_cast<int64_t>(info->maxSize ? info->maxSize : kDefaultMaxSize);
}

bool create_uniq_path(const char* path, char* out, size_t size) {
  if (!path || !out || size == 0) return false;
  const unsigned seed = static_cast<unsigned>(clock());
  for (unsigned k = 0; k < 1000; ++k) {
    char suffix[8];
    if (snprintfMac(suffix, sizeof suffix, "%03d", static_cast<int>((seed + k) % 1000)) == -1) {
      APPLOGGER_DOGFOOD("create_uniq_path", 'e', "failed to create unique suffix.");
      return false;
    }
    if (snprintfMac(out, size, "%s.%s", path, suffix) == -1) {
      // Every candidate has the same length, so none would fit.
      APPLOGGER_DOGFOOD("create_uniq_path", 'e', "failed to copy or concatenate file path.");
      out[0] = '\0';
      return false;
    }
    if (!pathTaken(out)) return true;
  }
  APPLOGGER_DOGFOOD("create_uniq_path", 'e', "digits for unique suffix exhausted.");
  out[0] = '\0';
  return false;
}

void removeStaleWorkFiles(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  char folder[kTemporaryPathSize];
  if (!slash) {
    std::strcpy(folder, ".");
  } else if (slash == path) {
    std::strcpy(folder, "/");
  } else if (snprintfMac(folder, sizeof folder, "%.*s", static_cast<int>(slash - path), path) == -1) {
    return;
  }
  DIR* dir = opendir(folder);
  if (!dir) return;
  const size_t baseLength = std::strlen(base);
  while (const dirent* entry = readdir(dir)) {
    if (!isWorkFileOf(entry->d_name, base, baseLength)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

bool rotate_mode_2(const char* path) {
  char backup[kTemporaryPathSize];
  if (snprintfMac(backup, sizeof backup, "%s.bak", path) == -1) return false;
  // rename replaces an older backup in one step.
  return std::rename(path, backup) == 0;
}

// Drops the oldest records until the file is at most its threshold minus a tenth, so that the
// file stays near its maximum without being copied again at every write.
bool rotate_mode_4(const char* path, int64_t threshold, const struct stat& log) {
  const char* component = "rotate_mode_4";
  int64_t target = threshold - threshold / 10;
  if (target < 0) target = 0;
  // Every rotation of the log holds its lock: a work file found now is one a killed rotation left.
  removeStaleWorkFiles(path);
  char work[kTemporaryPathSize];
  if (!create_uniq_path(path, work, sizeof work)) return false;

  CLogReader reader;
  if (!reader.start(path)) {
    APPLOGGER_DOGFOOD(component, 'e', "reader.start() failed.");
    return false;
  }
  // The copy takes the log's place, so it is made with the log's permissions: a private log's
  // records are never readable to others, not even while they are copied.
  CBulkWriter writer;
  if (!writer.Init(work) || !writer.startNew(log.st_mode)) {
    APPLOGGER_DOGFOOD(component, 'e', "writer.Init() or writer.start() failed.");
    std::remove(work);
    return false;
  }
  int64_t remaining = static_cast<int64_t>(log.st_size);
  bool dropping = true, writeFailed = false;
  int state = CLogReader::END_OF_FILE;
  char* line = nullptr;
  size_t length = 0;
  // By length, not as texts: a NUL byte in a damaged line must not cut it or join it to the next.
  while (reader.readLine(&line, &state, &length)) {
    if (dropping) {
      remaining -= static_cast<int64_t>(length);
      dropping = remaining > target;
    } else if (writer.writeBytes(line, length) != 0) {
      writeFailed = true;
    }
    std::free(line);
    line = nullptr;
    if (writeFailed) break;
  }
  reader.end();
  const bool closed = writer.end();
  if (writeFailed || state != CLogReader::END_OF_FILE || !closed) {
    APPLOGGER_DOGFOOD(component, 'e', "write failed or read did not reach to EOF.");
    std::remove(work);
    return false;
  }
  // rename replaces the log in one step: there is never a moment without a log file.
  if (std::rename(work, path) != 0) {
    APPLOGGER_DOGFOOD(component, 'e', "rename(work -> org) failed.");
    std::remove(work);
    return false;
  }
  return true;
}

bool doRotation(const char* path, int mode, int64_t threshold, const struct stat& log) {
  switch (mode) {
    case 2: return rotate_mode_2(path);
    case 4: return rotate_mode_4(path, threshold, log);
    default: return false;
  }
}

}  // namespace velmora::applogger

using namespace velmora::applogger;

extern "C" APPLOGGER_EXPORT int alRotate(tagAPPLOGGER_INFO_t* info) {
  return velmora::guardExport(APPLOGGER_ROTATE_FAILED, APPLOGGER_ROTATE_FAILED, [&]() -> int {
    if (!info || info->rotationMode == 0) return APPLOGGER_ROTATE_NOTHING;
    char path[sizeof info->logPath];
    if (!copyLogPath(info, path)) return APPLOGGER_ROTATE_NOTHING;  // names no file
    const int64_t threshold = rotationThreshold(info);
    // Checked first without the lock: nearly every call finds nothing to do.
    struct stat log {};
    int due = rotationDue(path, threshold, &log);
    if (due != 0) return due == 1 ? APPLOGGER_ROTATE_NOTHING : APPLOGGER_ROTATE_FAILED;
    if (info->rotationMode != 2 && info->rotationMode != 4) return APPLOGGER_ROTATE_FAILED;

    LogFileLock lock;
    if (lock.lock(path, kFileLockTimeoutMs) != 0) return APPLOGGER_ROTATE_FAILED;
    // Again under the lock: another writer may have rotated meanwhile.
    due = rotationDue(path, threshold, &log);
    if (due != 0) return due == 1 ? APPLOGGER_ROTATE_NOTHING : APPLOGGER_ROTATE_FAILED;
    return doRotation(path, info->rotationMode, threshold, log) ? APPLOGGER_ROTATE_DONE
                                                                : APPLOGGER_ROTATE_FAILED;
  });
}
