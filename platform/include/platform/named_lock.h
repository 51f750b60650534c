#pragma once
// Cross-process named locks on flock(2). The kernel releases a lock whose holder died, so a
// crash never blocks a name for good. Lock files are kept on unlock.

#include <string>

namespace velmora::platform {

enum class LockResult { Held = 0, TimedOut = 1, Error = 2 };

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
  LockResult lock(const std::string& path, unsigned timeoutMs, unsigned pollMs);

  // Releases the lock (closing the descriptor); harmless when nothing is held.
  void unlock();

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace velmora::platform
