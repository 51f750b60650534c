#pragma once
// The lock of one log file, shared by the writers of every process of the user: flock on a lock
// file named after the log path, in the logger's folder of the private temporary folder.
//
// A process finds a log's lock file once and keeps it open, and keeps the log itself open for
// appending between records. Its threads take turns in memory; the one whose turn it is takes the
// file's flock on the kept descriptor and releases it with LOCK_UN. A writer whose turn it is
// writes, in the same write, the records that other threads of the process handed in while it
// waited, each record whole. Other processes cannot be waited for in the kernel with a time-out,
// so their lock is polled with LOCK_NB at short, growing intervals: a long poll period lets a busy
// writer take the lock again and again before a waiting one looks.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <cstddef>

#include "velmora/applogger.h"

namespace velmora::applogger {

struct LockEntry;

// The log opened for appending and the file it was when opened; fd -1 when not open.
struct KeptLog {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::atomic<int>* mirror = nullptr;  // where the child of a fork finds the descriptor to close
};

// Keeps fd (the log whose stat is st) in place of what kept held; forgets (and closes) it.
void keepLog(KeptLog& kept, int fd, const struct stat& st);
void dropLog(KeptLog& kept);

// Appends records under the log's lock: count records (each one iovec) into the log at path,
// rotating it first when info says so. kept: the process's open log, to use or replace (null: open
// and close the log for these records). An APPLOGGER_WRITE_* result for all of them.
using RecordAppender = int (*)(const char* path, const tagAPPLOGGER_INFO_t* info, KeptLog* kept,
                               const struct iovec* records, int count);

// Appends one record to the log at logPath under its lock, waiting at most timeoutMs for it:
// APPLOGGER_WRITE_OK, _LOCK_BUSY or _FAILED (no lock file can be made, or what append returns).
int appendLocked(const char* logPath, const tagAPPLOGGER_INFO_t* info, const char* record, size_t length,
                 unsigned timeoutMs, RecordAppender append);

// The log's lock for a rotation or an extraction.
class LogFileLock {
 public:
  LogFileLock() = default;
  ~LogFileLock() { unlock(); }
  LogFileLock(const LogFileLock&) = delete;
  LogFileLock& operator=(const LogFileLock&) = delete;

  // 0 held, 1 still busy after timeoutMs (0: no attempt), 2 failure (the lock file cannot be
  // made or the path names no lock).
  int lock(const char* logPath, unsigned timeoutMs);
  void unlock();

 private:
  LockEntry* entry_ = nullptr;  // the process's lock of the path; never freed while in use
  int ownFd_ = -1;              // a lock file of its own when the process keeps too many
  bool held_ = false;
};

// The lock file of a log path: <temporary folder>/<logger's folder>/<hash of the path>.
bool lockFilePath(const char* logPath, char* out, size_t size);

}  // namespace velmora::applogger
