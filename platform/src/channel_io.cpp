/*
 * Carries length-prefixed messages over a socket under a deadline, and checks the user at the
 * other end and the folder around the socket. readFrame alternates between FrameReader, which
 * takes the bytes that have already arrived, and waitReady, which sleeps until more come. The
 * reader keeps its progress in its fields, so a frame may arrive in pieces of any size. For
 * sending, framed builds the bytes and writeExactly pushes them out piece by piece.
 */
#include "channel_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform::detail {

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Reads errno when called, so nothing that may change errno should run between the failed call and
// this one.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

int remainingMs(Clock::time_point deadline) {
  // The cast drops fractions: 0.9 ms left counts as 0, which callers treat as expired.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

Clock::time_point deadlineAfter(int timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

bool waitReady(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, remainingMs(deadline));
    // A hang-up or socket error also makes poll return a positive count; the send or recv that
    // follows then reports it.
    if (n > 0) return true;
    if (n == 0) return false;
    // After a signal the loop computes the remaining time afresh, so interruptions do not lengthen
    // the wait.
    if (errno != EINTR) return false;
  }
}

bool writeExactly(int fd, const char* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!waitReady(fd, POLLOUT, deadline)) return false;
    // send may accept just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an EPIPE error instead of a signal that would end the process.
    const ssize_t n = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string framed(const std::string& body) {
  // A body of 300 bytes gets the prefix 00 00 01 2C, since 300 is 1 * 256 + 44.
  const auto length = static_cast<uint32_t>(body.size());
  std::string out(4, '\0');
  out[0] = static_cast<char>((length >> 24) & 0xFF);
  out[1] = static_cast<char>((length >> 16) & 0xFF);
  out[2] = static_cast<char>((length >> 8) & 0xFF);
  out[3] = static_cast<char>(length & 0xFF);
  return out + body;
}

FrameReader::State FrameReader::readAvailable(int fd) {
  while (state_ == State::Waiting) {
    char* into = haveLength_ ? body_.data() + bodyGot_ : reinterpret_cast<char*>(header_) + headerGot_;
    // Cannot be 0 here: a zero length is refused and a full body ends the loop. A recv result of 0
    // therefore means that the peer has closed.
    const size_t wanted = haveLength_ ? length_ - bodyGot_ : sizeof header_ - headerGot_;
    const ssize_t n = recv(fd, into, wanted, MSG_DONTWAIT);
    if (n == 0) return fail(closedReason());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return state_;
      return fail(errnoText("read"));
    }
    if (haveLength_)
      takeBody(static_cast<size_t>(n));
    else
      takeHeader(static_cast<size_t>(n));
  }
  return state_;
}

FrameReader::State FrameReader::timeOut() {
  // A finished or failed reader keeps its result and its first error.
  if (state_ != State::Waiting) return state_;
  if (!haveLength_) return fail("no message within the time-out");
  return fail("message not complete within the time-out: " + std::to_string(bodyGot_) + " of " +
              std::to_string(length_) + " bytes");
}

FrameReader::State FrameReader::fail(std::string why) {
  error_ = std::move(why);
  return state_ = State::Failed;
}

std::string FrameReader::closedReason() const {
  if (!haveLength_) return headerGot_ == 0 ? "connection closed without a message" : "truncated length";
  return "truncated message: " + std::to_string(bodyGot_) + " of " + std::to_string(length_) + " bytes";
}

void FrameReader::takeHeader(size_t n) {
  headerGot_ += n;
  if (headerGot_ < sizeof header_) return;
  // Each byte is widened to 32 unsigned bits first, so shifting one of 0x80 or more by 24 does not
  // run into a sign bit.
  length_ = (uint32_t{header_[0]} << 24) | (uint32_t{header_[1]} << 16) | (uint32_t{header_[2]} << 8) |
            uint32_t{header_[3]};
  if (length_ == 0) {
    fail("empty message");
  } else if (length_ > limit_) {
    fail("message of " + std::to_string(length_) + " bytes is over the limit of " + std::to_string(limit_));
  } else {
    body_.assign(length_, '\0');
    haveLength_ = true;
  }
}

void FrameReader::takeBody(size_t n) {
  bodyGot_ += n;
  if (bodyGot_ == length_) state_ = State::Done;
}

std::optional<std::string> readFrame(int fd, size_t limit, Clock::time_point deadline, std::string* error) {
  FrameReader reader(limit);
  FrameReader::State state;
  // Reads before it waits, so a frame that has already arrived is accepted even when the deadline
  // is past.
  while ((state = reader.readAvailable(fd)) == FrameReader::State::Waiting) {
    if (waitReady(fd, POLLIN, deadline)) continue;
    // waitReady returns false for a time-out and for a poll error alike; the time left tells them
    // apart.
    if (remainingMs(deadline) == 0) {
      state = reader.timeOut();
    } else {
      setError(error, errnoText("read"));
      return std::nullopt;
    }
    break;
  }
  if (state == FrameReader::State::Done) return reader.takeFrame();
  setError(error, reader.error());
  return std::nullopt;
}

bool peerIsUser(int fd, std::string* error) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    setError(error, errnoText("peer credentials"));
    return false;
  }
  // The match is exact, so a peer running as root is refused too unless this process is root.
  if (credentials.uid != geteuid()) {
    setError(error, "peer runs as uid " + std::to_string(credentials.uid) + ", not as this user (" +
                        std::to_string(geteuid()) + ")");
    return false;
  }
  return true;
}

int openPrivateFolder(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setError(error, errnoText(("cannot open " + path).c_str()));
    return -1;
  }
  struct stat st {};
  // Examines the open descriptor, so the folder checked is the one returned. Mode 0700 passes and
  // 0750 does not. On success the caller must close the descriptor.
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    setError(error, path + " is not a folder of this user's alone");
    return -1;
  }
  return fd;
}

// The path works only in this process and while the descriptor stays open.
std::string inFolder(int folder, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

bool socketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // Leaves room for the closing zero that the memset has put there: with Linux's 108-byte
  // sun_path, 107 characters fit.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  // Resetting the caller's variable makes a second call harmless, even after the number has been
  // reused.
  fd = -1;
}

}  // namespace velmora::platform::detail
