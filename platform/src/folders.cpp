/*
 * Decides where the program's files go and makes or checks the folders for them. Temporary files
 * and locks share one search: privateFolderSequence lists candidates in a fixed order,
 * privateFolderProblem tests each, and firstUsableFolder returns the first that passes. The other
 * locations are computed from environment variables with defaults, without being created here.
 * createDirectories makes a whole chain of folders and can report where it stopped.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bundle.h"
#include "platform/paths.h"

namespace velmora::platform {
namespace {

// An unset variable and an empty one look the same to callers.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// An XDG variable counts only when it holds an absolute path (relative ones are ignored).
std::string xdgFolder(const char* variable, const char* defaultBelowHome) {
  std::string value = environment(variable);
  if (!value.empty() && value[0] == '/') return value;
  return appendingPathComponent(homeDirectory(), defaultBelowHome);
}

constexpr int kFoldersBesideTheFirst = 3;

int openRealFolder(const std::string& folder) {
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Why folder (created 0700 when missing) cannot serve as a private folder; empty when it can.
// Checked on an open descriptor so that a link swapped in cannot pass the test. The folder is
// opened first and made only when missing: a mkdir of an existing name still takes the parent's
// inode lock for writing, and every process of the machine shares that parent.
std::string privateFolderProblem(const std::string& folder) {
  int fd = openRealFolder(folder);
  if (fd < 0 && errno == ENOENT) {
    // EEXIST means that another process made the folder since the first open; it is then opened
    // and tested like one found at the start.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return std::string("cannot be made: ") + std::strerror(errno);
    fd = openRealFolder(folder);
  }
  if (fd < 0) {
    // With O_NOFOLLOW and O_DIRECTORY together, a link or a plain file in the folder's place ends
    // in one of these two codes.
    if (errno == ELOOP || errno == ENOTDIR) return "is not a real folder";
    return std::string("cannot be opened: ") + std::strerror(errno);
  }
  struct stat st {};
  const bool statOk = fstat(fd, &st) == 0;
  close(fd);
  if (!statOk || !S_ISDIR(st.st_mode)) return "is not a real folder";
  if (st.st_uid != geteuid()) return "belongs to another user";
  // Mode 0700 passes while 0750 is refused; the mode is not corrected here.
  if (st.st_mode & (S_IRWXG | S_IRWXO)) return "is open to group or others";
  return {};
}

// The fixed sequence of private folders; forLocks adds the runtime folder before the last.
std::vector<std::string> privateFolderSequence(bool forLocks) {
  // For user 1000 without TMPDIR the order is /tmp/velmora-1000, then the same name with .1, .2
  // and .3, then Velmora/Temporary in the caches folder. Processes must agree on this order to
  // meet in the same folder.
  std::string base = environment("TMPDIR");
  if (base.empty()) base = "/tmp";
  const std::string first =
      appendingPathComponent(base, "velmora-" + std::to_string(static_cast<unsigned long>(geteuid())));
  std::vector<std::string> sequence{first};
  for (int i = 1; i <= kFoldersBesideTheFirst; ++i) sequence.push_back(first + "." + std::to_string(i));
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (forLocks && !runtime.empty() && runtime[0] == '/')
    sequence.push_back(appendingPathComponent(runtime, "velmora"));
  sequence.push_back(
      appendingPathComponent(appendingPathComponent(cachesDirectory(), "Velmora"), "Temporary"));
  return sequence;
}

std::string firstUsableFolder(bool forLocks, std::string* notice) {
  const std::vector<std::string> sequence = privateFolderSequence(forLocks);
  std::string passedOver;
  for (const std::string& folder : sequence) {
    // Only the last candidate gets its parents made. The result is not checked because
    // privateFolderProblem reports what is wrong if the folder cannot be made or opened.
    if (&folder == &sequence.back()) createDirectories(deletingLastPathComponent(folder), 0700);
    const std::string problem = privateFolderProblem(folder);
    if (problem.empty()) {
      // An empty notice means that the first candidate was good. Otherwise it reads like "private
      // folder /tmp/velmora-1000 belongs to another user; using /tmp/velmora-1000.1".
      if (notice) *notice = passedOver.empty() ? std::string() : passedOver + "; using " + folder;
      return folder + "/";
    }
    passedOver += (passedOver.empty() ? "private folder " : "; ") + folder + " " + problem;
  }
  if (notice) *notice = passedOver + "; no private folder is usable";
  return {};
}

}  // namespace

std::string homeDirectory() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // found->pw_dir points into buffer, so it must be copied into the returned string before buffer
  // goes away.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

std::string temporaryDirectory(std::string* notice) { return firstUsableFolder(false, notice); }

bool isInTemporaryDirectory(const std::string& path) {
  // Compares with every candidate, not just the one usable now, because the choice can differ
  // between calls. The length test demands a name after the slash, so the folder itself does not
  // count.
  for (const std::string& folder : privateFolderSequence(false))
    if (path.size() > folder.size() + 1 && path.starts_with(folder + "/")) return true;
  return false;
}

std::string lockDirectory(std::string* notice) { return firstUsableFolder(true, notice); }

std::string applicationSupportDirectory() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string cachesDirectory() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string configDirectory() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string userDefaultsPath(const std::string& bundleIdentifier) {
  // An unacceptable name yields an empty path, which callers must check for before using it.
  if (!isSafeFileName(bundleIdentifier)) return {};
  return configDirectory() + "/Velmora/" + bundleIdentifier + ".plist";
}

std::string systemSupportDirectory() {
  std::string value = environment("VELMORA_SYSTEM_SUPPORT");
  return value.empty() ? std::string("/etc/xdg") : value;
}

std::string groupContainerDirectory(const std::string& groupId) {
  if (!isSafeFileName(groupId)) return {};
  return applicationSupportDirectory() + "/Velmora/Group Containers/" + groupId + "/";
}

std::string localApplicationsDirectory() {
  // For a bundle this is the folder that holds it; otherwise bundlePath is returned as it is.
  const MainBundle& bundle = mainBundle();
  return bundle.isBundle ? deletingLastPathComponent(bundle.bundlePath) : bundle.bundlePath;
}

bool createDirectories(const std::string& path, unsigned mode) {
  return createDirectories(path, mode, nullptr);
}

// Works from the top down by recursion: missing parents are made first, with the same mode.
// Folders that exist keep their mode. failure, when given, receives the path that stopped the
// work, which may be a parent, and the error code.
bool createDirectories(const std::string& path, unsigned mode, FolderFailure* failure) {
  const auto failed = [&](const std::string& at, int error) {
    if (failure) *failure = {at, error};
    return false;
  };
  if (path.empty()) return failed(path, ENOENT);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || failed(path, ENOTDIR);
  std::string parent = deletingLastPathComponent(path);
  // The comparison with path ends the recursion where a path is its own parent.
  if (!parent.empty() && parent != path && !createDirectories(parent, mode, failure)) return false;
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return failed(path, errno);
  // Looks again because EEXIST may come from another process making the folder, which is fine, or
  // from something that is not a folder, which is not.
  return (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || failed(path, ENOTDIR);
}

// Looser than privateFolderProblem, as others may read but not write: 0755 passes and 0775 does
// not. lstat makes a link fail even when it leads to a suitable folder.
bool isPrivateUserDirectory(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace velmora::platform
