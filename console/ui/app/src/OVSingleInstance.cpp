#include "app/OVSingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "Logger/LogEntry.h"
#include "platform/folders.h"

namespace velmora::consoleapp {

namespace {

constexpr char kRequest[] = "come-forward\n";
constexpr char kAnswer[] = "ok\n";

bool sameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == getuid();
}

// The socket's address. A path too long for sun_path is reached through the folder's descriptor
// (/proc/self/fd/N/name), which the caller closes after bind or connect.
bool fillAddress(const std::string& path, sockaddr_un& address, int& folderFd) {
  address = {};
  address.sun_family = AF_UNIX;
  folderFd = -1;
  std::string usable = path;
  if (path.size() >= sizeof address.sun_path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    folderFd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    usable = "/proc/self/fd/" + std::to_string(folderFd) + path.substr(slash);
  }
  if (path.empty() || usable.size() >= sizeof address.sun_path) {
    if (folderFd >= 0) close(folderFd);
    folderFd = -1;
    return false;
  }
  std::memcpy(address.sun_path, usable.c_str(), usable.size() + 1);
  return true;
}

void closeFolder(int folderFd) {
  if (folderFd >= 0) close(folderFd);
}

// Reads exactly `expected` within the deadline; false on anything else.
bool readExactly(int fd, const char* expected, std::chrono::steady_clock::time_point deadline) {
  const size_t length = std::strlen(expected);
  char buffer[32] = {};
  size_t got = 0;
  while (got < length) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = recv(fd, buffer + got, length - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return std::memcmp(buffer, expected, length) == 0;
}

bool sendAll(int fd, const char* text) {
  const size_t length = std::strlen(text);
  return send(fd, text, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

}  // namespace

OVSingleInstance::OVSingleInstance(std::string name) : name_(std::move(name)) {
  const std::string locks = platform::lockDirectory();
  const std::string temporary = platform::temporaryDirectory();
  if (!locks.empty()) lockPath_ = locks + name_ + ".instance.lock";
  if (!temporary.empty()) socketPath_ = temporary + name_ + ".instance.sock";
}

OVSingleInstance::~OVSingleInstance() {
  for (const Connection& connection : connections_) close(connection.fd);
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(socketPath_.c_str());  // still ours: the lock is held until just below
  }
  if (lockFd_ >= 0) close(lockFd_);
}

OVSingleInstance::Role OVSingleInstance::acquire(std::chrono::milliseconds wait) {
  if (lockPath_.empty()) {
    VELMORA_APPLOG_E(0, "no folder for the instance lock.");
    return Role::Unguarded;
  }
  lockFd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(errno), "failed to open the instance lock. [%s]",
                     lockPath_.c_str());
    return Role::Unguarded;
  }
  if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
    if (!listen())
      VELMORA_APPLOG_E(static_cast<uint32_t>(errno), "failed to listen for a second start. [%s]",
                       socketPath_.c_str());
    return Role::First;
  }
  const int error = errno;
  close(lockFd_);
  lockFd_ = -1;
  if (error != EWOULDBLOCK) return Role::Unguarded;
  // The first may still be starting: its socket appears once it holds the lock.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  do {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (askToComeForward(socketPath_, std::max(left, std::chrono::milliseconds(1)))) return Role::Second;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return Role::Unavailable;
}

bool OVSingleInstance::listen() {
  sockaddr_un address;
  int folderFd = -1;
  if (!fillAddress(socketPath_, address, folderFd)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    closeFolder(folderFd);
    return false;
  }
  unlink(socketPath_.c_str());  // a socket left by a first that died; we hold the lock now
  const mode_t previous = umask(0177);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  closeFolder(folderFd);
  if (!bound || chmod(socketPath_.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    close(fd);
    return false;
  }
  listenFd_ = fd;
  return true;
}

bool OVSingleInstance::acceptRequest() {
  if (listenFd_ < 0) return false;
  const auto now = std::chrono::steady_clock::now();
  while (connections_.size() < kMaxWaitingConnections) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (!sameUser(fd)) {
      VELMORA_APPLOG_E(0, "a request from another user was refused.");
      close(fd);
      continue;
    }
    connections_.push_back({fd, {}, now + kRequestTime});
  }
  bool accepted = false;
  for (auto it = connections_.begin(); it != connections_.end();) {
    const Progress progress = readRequest(*it, now);
    if (progress == Progress::Waiting) {
      ++it;
      continue;
    }
    if (progress == Progress::Complete && sendAll(it->fd, kAnswer)) accepted = true;
    close(it->fd);
    it = connections_.erase(it);
  }
  return accepted;
}

// Reads what has arrived without waiting for more.
OVSingleInstance::Progress OVSingleInstance::readRequest(Connection& connection,
                                                         std::chrono::steady_clock::time_point now) {
  const size_t length = std::strlen(kRequest);
  while (connection.received.size() < length) {
    char buffer[32];
    const ssize_t n = recv(connection.fd, buffer, length - connection.received.size(), MSG_DONTWAIT);
    if (n == 0) return Progress::Failed;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Progress::Failed;
      return now < connection.deadline ? Progress::Waiting : Progress::Failed;
    }
    connection.received.append(buffer, static_cast<size_t>(n));
  }
  return connection.received == kRequest ? Progress::Complete : Progress::Failed;
}

bool OVSingleInstance::askToComeForward(const std::string& socketPath, std::chrono::milliseconds wait) {
  sockaddr_un address;
  int folderFd = -1;
  if (!fillAddress(socketPath, address, folderFd)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    closeFolder(folderFd);
    return false;
  }
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  closeFolder(folderFd);
  bool answered = false;
  if (connected && sameUser(fd) && sendAll(fd, kRequest))
    answered = readExactly(fd, kAnswer, std::chrono::steady_clock::now() + wait);
  close(fd);
  return answered;
}

}  // namespace velmora::consoleapp
