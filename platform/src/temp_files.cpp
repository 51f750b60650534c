// Temporary files named after their writer's process, and the removal of those whose writer
// was killed before it could rename or remove them.
#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/paths.h"

namespace velmora::platform {

namespace {

constexpr size_t kLeafKept = 180;  // keeps the temporary name within NAME_MAX

// Both creation and matching cut the leaf here, so a long one still finds its own files; the
// longest name is 1 + 180 + 1 + 10 + 1 + 12 = 205 bytes.
std::string keptLeaf(const std::string& leaf) { return leaf.substr(0, kLeafKept); }

// The counter separates two calls that read the same clock tick. Only 48 bits are kept, so a
// repeat remains possible, and the exclusive create in createTempFileAt settles it.
std::string uniquePart() {
  static std::atomic<unsigned> counter{0};
  const auto ticks =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long mixed =
      (ticks * 0x9E3779B97F4A7C15ull) ^ (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull);
  char text[24];
  std::snprintf(text, sizeof text, "%012llx", mixed & 0xffffffffffffull);
  return text;
}

// Signal 0 delivers nothing and only probes. EPERM means the process exists under another user, so
// only ESRCH counts as gone. Zero or a negative pid would address process groups.
bool writerGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

void splitTarget(const std::string& targetPath, std::string* folder, std::string* leaf) {
  const std::string parent = deletingLastPathComponent(targetPath);
  *folder = parent.empty() ? std::string(".") : parent;
  *leaf = lastPathComponent(targetPath);
}

}  // namespace

// For leaf "a.txt", ".a.txt.4321-00ab12cd34ef" matches and gives pid 4321. On false, *pid is left
// untouched.
bool isTempFileOf(const std::string& name, const std::string& leaf, pid_t* pid) {
  const std::string start = "." + keptLeaf(leaf) + ".";
  if (leaf.empty() || name.size() <= start.size() || name.compare(0, start.size(), start) != 0) return false;
  const std::string_view rest = std::string_view(name).substr(start.size());
  const size_t dash = rest.find('-');
  // At least one and at most ten characters may precede the dash, which fits 2147483647 and keeps
  // the sum below from overflowing.
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || dash + 1 == rest.size()) return false;
  long long value = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    value = value * 10 + (rest[i] - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  // Ten digits can reach 9999999999, so the range is checked before narrowing to pid_t.
  if (value <= 0 || value > 0x7fffffff) return false;
  if (pid) *pid = static_cast<pid_t>(value);
  return true;
}

int createTempFileAt(int dirFd, const std::string& leaf, mode_t mode, std::string* tempLeaf) {
  // A slash would let the name lead out of dirFd's folder.
  if (leaf.empty() || leaf.find('/') != std::string::npos || !tempLeaf) {
    errno = EINVAL;
    return -1;
  }
  const std::string start = "." + keptLeaf(leaf) + "." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = start + uniquePart();
    // O_EXCL turns a name already taken into EEXIST instead of opening another writer's file.
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *tempLeaf = std::move(name);
      return fd;
    }
    // Only a taken name is worth another try; other failures go back with openat's errno.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// On success the caller owns the descriptor, and *tempPath is written only then.
int createTempFileBeside(const std::string& targetPath, mode_t mode, std::string* tempPath) {
  std::string folder, leaf, tempLeaf;
  splitTarget(targetPath, &folder, &leaf);
  if (!isSafeFileName(leaf) || !tempPath) {
    errno = EINVAL;
    return -1;
  }
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return -1;
  const int fd = createTempFileAt(dirFd, leaf, mode, &tempLeaf);
  // close() may change errno, so the creation's error is saved first.
  const int error = errno;
  ::close(dirFd);
  if (fd < 0) {
    errno = error;
    return -1;
  }
  *tempPath = appendingPathComponent(folder, tempLeaf);
  return fd;
}

size_t removeStaleTempFilesAt(int dirFd, const std::string& leaf) {
  if (leaf.empty()) return 0;
  // closedir() closes the descriptor it was given, so the listing gets its own and the caller's
  // dirFd stays open.
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return 0;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return 0;
  }
  size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    pid_t pid = 0;
    if (!isTempFileOf(entry->d_name, leaf, &pid) || !writerGone(pid)) continue;
    struct stat st {};
    // Links are not followed, so a link or folder with a matching name is left alone.
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

// Zero can mean nothing stale, an unsuitable leaf or a folder that cannot be opened.
size_t removeStaleTempFilesBeside(const std::string& targetPath) {
  std::string folder, leaf;
  splitTarget(targetPath, &folder, &leaf);
  if (!isSafeFileName(leaf)) return 0;
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  const size_t removed = removeStaleTempFilesAt(dirFd, leaf);
  ::close(dirFd);
  return removed;
}

}  // namespace velmora::platform
