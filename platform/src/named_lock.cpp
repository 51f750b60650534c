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

FileLock::~FileLock() { unlock(); }

LockResult FileLock::lock(const std::string& path, unsigned timeoutMs, unsigned pollMs) {
  unlock();  // a FileLock holds at most one lock; a new attempt starts afresh
  if (timeoutMs == 0) return LockResult::TimedOut;
  if (path.empty()) return LockResult::Error;

  // When this fails, open() below fails too and reports it.
  std::string folder = deletingLastPathComponent(path);
  if (!folder.empty()) createDirectories(folder, 0700);

  // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; only regular files lock.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return LockResult::Error;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return LockResult::Error;
  }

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
