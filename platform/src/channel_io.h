#pragma once
// What the request channel's server and client share: the length-prefixed frames on a socket, the
// check of the peer's user and the private folder the sockets live in. Every wait is bounded by
// the deadline it is given.

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velmora::platform::detail {

using Clock = std::chrono::steady_clock;

void setError(std::string* error, const std::string& text);
std::string errnoText(const char* what);
void closeIfOpen(int& fd);

int remainingMs(Clock::time_point deadline);
Clock::time_point deadlineAfter(int timeoutMs);
// Waits for the descriptor to become ready; false on time-out or error.
bool waitReady(int fd, short events, Clock::time_point deadline);
bool writeExactly(int fd, const char* data, size_t size, Clock::time_point deadline);

// The body behind its 4-byte big-endian length.
std::string framed(const std::string& body);

// One length-prefixed body of at most limit bytes as it arrives, read without waiting and never
// past its end, so that a slow or silent peer costs its reader nothing.
class FrameReader {
 public:
  enum class State { Waiting, Done, Failed };

  explicit FrameReader(size_t limit) : limit_(limit) {}

  State readAvailable(int fd);
  // The deadline has passed with the frame incomplete.
  State timeOut();
  std::string takeFrame() { return std::move(body_); }
  const std::string& error() const { return error_; }

 private:
  State fail(std::string why);
  std::string closedReason() const;
  void takeHeader(size_t n);
  void takeBody(size_t n);

  size_t limit_;
  State state_ = State::Waiting;
  unsigned char header_[4] = {};
  size_t headerGot_ = 0;
  bool haveLength_ = false;
  uint32_t length_ = 0;
  std::string body_;
  size_t bodyGot_ = 0;
  std::string error_;
};

// The same, waiting for the frame until the deadline.
std::optional<std::string> readFrame(int fd, size_t limit, Clock::time_point deadline, std::string* error);

bool peerIsUser(int fd, std::string* error);

// The folder opened without following a link; -1 unless it is the user's alone.
int openPrivateFolder(const std::string& path, std::string* error);
// A path to a name in an open folder that does not depend on the folder's own path (short enough
// for a socket address whatever the folder's path is).
std::string inFolder(int folder, const std::string& name);
bool socketAddress(const std::string& path, sockaddr_un* address);

}  // namespace velmora::platform::detail
