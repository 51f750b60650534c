#include "file_watch.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

namespace velmora::comlog {
namespace {

constexpr uint32_t kEntryEvents =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW | IN_UNMOUNT;

// A child of fork shares its parent's watch queue: it must open its own.
std::atomic<unsigned> g_forkGeneration{1};
void onForkChild() { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }

unsigned forkGeneration() {
  static const bool registered = pthread_atfork(nullptr, nullptr, onForkChild) == 0;
  (void)registered;
  return g_forkGeneration.load(std::memory_order_relaxed);
}

}  // namespace

FileWatch::~FileWatch() { drop(); }

void FileWatch::drop() {
  if (const int fd = fd_.exchange(-1); fd >= 0) close(fd);
  watch_ = -1;
}

bool FileWatch::quiet() const {
  const int fd = fd_.load(std::memory_order_relaxed);
  if (fd < 0 || forkGeneration_.load(std::memory_order_relaxed) != forkGeneration()) return false;
  int pending = 0;
  return ioctl(fd, FIONREAD, &pending) == 0 && pending == 0;
}

void FileWatch::watch(const std::string& path) {
  drop();
  path_ = path;
  lastAttempt_ = std::chrono::steady_clock::now();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return;
  name_ = path.substr(slash + 1);
  // A link would be followed by stat but not by a watch on its folder entry.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return;
  forkGeneration_ = forkGeneration();
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  watch_ = inotify_add_watch(fd, folder.c_str(), kEntryEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK);
  if (watch_ < 0) {
    close(fd);
    return;
  }
  fd_ = fd;  // published last: quiet() may look at any time
}

bool FileWatch::changed() {
  if (fd_ >= 0 && forkGeneration_ != forkGeneration()) {
    // The descriptor is the parent's queue: close this copy and watch afresh.
    drop();
    watch(path_);
    return true;
  }
  if (fd_ < 0) {
    // The folder may be there now, or the link gone; looked for at most once a second.
    const auto now = std::chrono::steady_clock::now();
    if (!path_.empty() && now - lastAttempt_ >= std::chrono::seconds(1)) watch(path_);
    return true;
  }
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool changed = false;
  for (;;) {
    const ssize_t n = read(fd_.load(std::memory_order_relaxed), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & kFolderEvents) {
        changed = true;
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          drop();  // the folder went: watch it again on the next question
          return true;
        }
      } else if (event->len > 0 && name_ == event->name) {  // the kernel ends the name with a NUL
        changed = true;
      }
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

}  // namespace velmora::comlog
