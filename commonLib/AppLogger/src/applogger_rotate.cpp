// alRotate: keeps a log file below its maximum size, under the file's lock.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "admbase/admbase.h"
#include "applogger_internal.h"
#include "log_writers.h"
#include "velmora/export_guard.h"

namespace velmora::applogger {
namespace {

constexpr size_t kTemporaryPathSize = 1024;

// 1 below the threshold or missing, 0 due, 2 the size could not be read.
int rotationDue(const char* path, int64_t threshold, int64_t* size) {
  struct stat st {};
  if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 1 : 2;
  *size = static_cast<int64_t>(st.st_size);
  return *size < threshold ? 1 : 0;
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

bool rotate_mode_2(const char* path) {
  char backup[kTemporaryPathSize];
  if (snprintfMac(backup, sizeof backup, "%s.bak", path) == -1) return false;
  // rename replaces an older backup in one step.
  return std::rename(path, backup) == 0;
}

// Drops the oldest records until the file is at most its threshold minus a tenth, so that the
// file stays near its maximum without being copied again at every write.
bool rotate_mode_4(const char* path, int64_t threshold, int64_t size) {
  const char* component = "rotate_mode_4";
  int64_t target = threshold - threshold / 10;
  if (target < 0) target = 0;
  char work[kTemporaryPathSize];
  if (!create_uniq_path(path, work, sizeof work)) return false;

  CLogReader reader;
  if (!reader.start(path)) {
    APPLOGGER_DOGFOOD(component, 'e', "reader.start() failed.");
    return false;
  }
  CBulkWriter writer;
  if (!writer.Init(work) || !writer.start()) {
    APPLOGGER_DOGFOOD(component, 'e', "writer.Init() or writer.start() failed.");
    std::remove(work);
    return false;
  }
  int64_t remaining = size;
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
  // The copy takes the log's place, so it takes its permissions too: a private log stays private.
  struct stat original {};
  if (stat(path, &original) != 0 || chmod(work, original.st_mode & 07777) != 0) {
    APPLOGGER_DOGFOOD(component, 'e', "permissions of the log could not be kept.");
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

bool doRotation(const char* path, int mode, int64_t threshold, int64_t size) {
  switch (mode) {
    case 2: return rotate_mode_2(path);
    case 4: return rotate_mode_4(path, threshold, size);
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
    // Checked first without the lock: nearly every write finds nothing to do.
    int64_t size = 0;
    int due = rotationDue(path, threshold, &size);
    if (due != 0) return due == 1 ? APPLOGGER_ROTATE_NOTHING : APPLOGGER_ROTATE_FAILED;
    if (info->rotationMode != 2 && info->rotationMode != 4) return APPLOGGER_ROTATE_FAILED;

    void* handle = nullptr;
    if (lock(info, &handle, kFileLockTimeoutMs) != 0) return APPLOGGER_ROTATE_FAILED;
    // Again under the lock: another writer may have rotated meanwhile.
    due = rotationDue(path, threshold, &size);
    int result;
    if (due != 0)
      result = due == 1 ? APPLOGGER_ROTATE_NOTHING : APPLOGGER_ROTATE_FAILED;
    else
      result = doRotation(path, info->rotationMode, threshold, size) ? APPLOGGER_ROTATE_DONE
                                                                     : APPLOGGER_ROTATE_FAILED;
    unlock(handle);
    return result;
  });
}
