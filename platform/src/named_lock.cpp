#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/folders.h"
#include "platform/paths.h"

namespace velmora::platform {

namespace {

constexpr int kLockFileFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// A descriptor of the regular file at name in dirFd, or -1 (errno kept; ENOTSUP for another kind
// of file). O_NONBLOCK keeps a FIFO planted at the path from blocking the open.
int openRegularLockFile(int dirFd, const char* name, int extraFlags) {
  const int fd = openat(dirFd, name, kLockFileFlags | extraFlags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  close(fd);
  errno = ENOTSUP;
  return -1;
}

const char* kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

int openLockFileAt(int dirFd, const std::string& name, std::string* replaced) {
  if (replaced) replaced->clear();
  int fd = openRegularLockFile(dirFd, name.c_str(), 0);
  if (fd >= 0 || (errno != ELOOP && errno != EISDIR && errno != ENXIO && errno != ENOTSUP)) return fd;
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return -1;
  // A folder goes only when empty; unlinking a link removes the link itself, never what it names.
  if (unlinkat(dirFd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) return -1;
  // Exclusive: whatever appeared there meanwhile is not taken for ours.
  fd = openRegularLockFile(dirFd, name.c_str(), O_EXCL);
  if (fd >= 0 && replaced) *replaced = kindOf(st.st_mode);
  return fd;
}

int openLockFile(const std::string& path, std::string* replaced) {
  return openLockFileAt(AT_FDCWD, path, replaced);
}

FileLock::~FileLock() { unlock(); }

LockResult FileLock::lock(const std::string& path, unsigned timeoutMs, unsigned pollMs) {
  unlock();  // a FileLock holds at most one lock; a new attempt starts afresh
  replaced_.clear();
  if (timeoutMs == 0) return LockResult::TimedOut;
  if (path.empty()) return LockResult::Error;

  // When this fails, open() below fails too and reports it.
  std::string folder = deletingLastPathComponent(path);
  if (!folder.empty()) createDirectories(folder, 0700);

  const int fd = openLockFile(path, &replaced_);
  if (fd < 0) return LockResult::Error;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto period = std::chrono::milliseconds(pollMs);
  while (true) {
    auto now = Clock::now();
    if (now >= deadline) break;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return LockResult::Held;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);
      return LockResult::Error;
    }
    if (pollMs == 0) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::min<Clock::duration>(period, deadline - now));
    }
  }
  close(fd);
  return LockResult::TimedOut;
}

void FileLock::unlock() {
  if (fd_ < 0) return;
  close(fd_);  // closing the only descriptor of the open file releases the flock
  fd_ = -1;
}

}  // namespace velmora::platform
