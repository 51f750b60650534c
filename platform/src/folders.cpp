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

void setError(std::string* errorOut, const std::string& text) {
  if (errorOut) *errorOut = text;
}

}  // namespace

std::string homeDirectory() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

std::string temporaryDirectory(std::string* errorOut) {
  std::string base = environment("TMPDIR");
  if (base.empty()) base = "/tmp";
  const std::string folder =
      appendingPathComponent(base, "velmora-" + std::to_string(static_cast<unsigned long>(geteuid())));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    setError(errorOut, "cannot create temporary folder " + folder + ": " + std::strerror(errno));
    return {};
  }
  // Checked on an open descriptor so that a link swapped in cannot pass the test.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setError(errorOut, "temporary folder " + folder + " is not a real folder: " + std::strerror(errno));
    return {};
  }
  struct stat st {};
  bool statOk = fstat(fd, &st) == 0;
  close(fd);
  if (!statOk || !S_ISDIR(st.st_mode)) {
    setError(errorOut, "temporary folder " + folder + " is not a real folder");
    return {};
  }
  if (st.st_uid != geteuid()) {
    setError(errorOut, "temporary folder " + folder + " belongs to another user");
    return {};
  }
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    setError(errorOut, "temporary folder " + folder + " is open to group or others");
    return {};
  }
  return folder + "/";
}

std::string applicationSupportDirectory() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string cachesDirectory() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string configDirectory() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string userDefaultsPath(const std::string& bundleIdentifier) {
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
  const MainBundle& bundle = mainBundle();
  return bundle.isBundle ? deletingLastPathComponent(bundle.bundlePath) : bundle.bundlePath;
}

bool createDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = deletingLastPathComponent(path);
  if (!parent.empty() && parent != path && !createDirectories(parent, mode)) return false;
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPrivateUserDirectory(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace velmora::platform
