#pragma once
// Cross-process named locks on flock(2). The kernel releases a lock whose holder died, so a
// crash never blocks a name for good. Lock files are kept on unlock.

#include <string>

namespace velmora::platform {

enum class LockResult { Held = 0, TimedOut = 1, Error = 2 };

// Opens the lock file at path for flock (creating it 0600): a descriptor of a regular file, or -1.
// Nothing but our lock file belongs at such a path, and what else stands there (a FIFO, socket,
// device, symbolic link or empty folder) no process could ever lock: it is removed, a link never
// followed, and the file made afresh, with *replaced saying what stood there ("a FIFO", ...). A
// folder that is not empty is left alone (-1, *replaced empty). replaced may be null.
int openLockFile(const std::string& path, std::string* replaced);
// The same for name inside the folder open as dirFd.
int openLockFileAt(int dirFd, const std::string& name, std::string* replaced);

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Tries flock(LOCK_EX | LOCK_NB) on a fresh descriptor of path (opened O_CREAT | O_NOFOLLOW |
  // O_CLOEXEC, mode 0600; the parent folder is created 0700 when missing) every pollMs until
  // timeoutMs has passed. A timeoutMs of 0 gives TimedOut without an attempt; a pollMs of 0
  // retries without sleeping. Two FileLocks of one process on one path exclude each other too.
  // What is not a regular file at path is replaced as openLockFile says; replaced() tells.
  LockResult lock(const std::string& path, unsigned timeoutMs, unsigned pollMs);

  // What the last lock() found at its path and replaced by a lock file; empty when nothing was.
  const std::string& replaced() const { return replaced_; }

  // Releases the lock (closing the descriptor); harmless when nothing is held.
  void unlock();

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string replaced_;
};

// A FileLock whose takers within this process queue in memory per path, first come first served:
// only the thread at the front polls the file (against other processes), and an unlock hands the
// turn straight to the next thread, which finds the file free at once. Threads of one process so
// never lose a lock to polling, however briefly it is held. Results as FileLock::lock.
class QueuedFileLock {
 public:
  QueuedFileLock() = default;
  ~QueuedFileLock();
  QueuedFileLock(const QueuedFileLock&) = delete;
  QueuedFileLock& operator=(const QueuedFileLock&) = delete;

  // The whole wait (the turn and the file) ends by timeoutMs; pollMs is the file's poll period.
  LockResult lock(const std::string& path, unsigned timeoutMs, unsigned pollMs);
  void unlock();
  bool held() const { return file_.held(); }
  const std::string& replaced() const { return file_.replaced(); }

 private:
  FileLock file_;
  std::string path_;
  void* queue_ = nullptr;  // this path's queue while the lock is held
};

}  // namespace velmora::platform
