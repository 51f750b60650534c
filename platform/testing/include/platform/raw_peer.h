#pragma once
// A raw client of a Unix socket, for the faults a well-behaved sender never makes: it writes only
// what the test gives it, or nothing at all.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace velmora::platform::testing {

// The connected socket, or -1. A path too long for an address (a test's folder) is reached through
// a descriptor of its folder, as the channel itself does.
inline int connectRaw(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::filesystem::path path(socketPath);
  const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string shortPath =
      socketPath.size() < sizeof address.sun_path || folder < 0
          ? socketPath
          : "/proc/self/fd/" + std::to_string(folder) + "/" + path.filename().string();
  bool connected = false;
  if (fd >= 0 && shortPath.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, shortPath.c_str(), shortPath.size());
    connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  if (folder >= 0) close(folder);
  if (!connected && fd >= 0) close(fd);
  return connected ? fd : -1;
}

}  // namespace velmora::platform::testing
