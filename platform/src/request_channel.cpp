/*
 * Decides where request channels live and what they may be called. The runtime folder of the
 * session is tried first and the temporary directory second; a candidate counts only if it can be
 * created or already exists and openPrivateFolder accepts it.
 */
#include "platform/request_channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "channel_io.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace velmora::platform {

using detail::openPrivateFolder;
using detail::setError;

namespace {

constexpr char kChannelFolderName[] = "velmora-requests";

bool usableFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // An existing entry is no failure here, since openPrivateFolder decides next whether it will do.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = openPrivateFolder(path, nullptr);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

// The name becomes part of the .sock and .lock file names in the channel folder, so a slash must
// never pass.
bool isValidChannelName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Returns an empty string, with error set, only when both candidates fail.
std::string requestChannelDirectory(std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const std::string candidate = appendingPathComponent(runtime, kChannelFolderName);
    if (usableFolder(candidate)) return candidate;
  }
  const std::string temporary = temporaryDirectory();
  if (!temporary.empty()) {
    const std::string candidate = appendingPathComponent(temporary, "requests");
    if (usableFolder(candidate)) return candidate;
  }
  setError(error, "no private folder for the request channel");
  return {};
}

}  // namespace velmora::platform
