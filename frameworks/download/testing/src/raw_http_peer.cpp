/*
 * Plays scripted answers to HTTP clients on one thread, one connection at a time. The constructor
 * listens before it starts the thread, so a client can connect as soon as it returns. serve
 * accepts and picks the answer by connection number; answer then reads the request head and writes
 * the pieces. Polls last at most 50 ms and pause wakes on the destructor's flag, so neither holds
 * up the stop for long.
 */
#include "zov/raw_http_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace velmora::download::test {

RawHttpPeer::RawHttpPeer(std::vector<Answer> answers, int maxConnections, std::chrono::seconds lifetime)
    : answers_(std::move(answers)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  // Set only once each call above has succeeded; otherwise it stays 0, ok() is false and no thread
  // is started.
  port_ = ntohs(address.sin_port);
  const auto end = std::chrono::steady_clock::now() + lifetime;
  thread_ = std::thread([this, maxConnections, end] { serve(maxConnections, end); });
}

RawHttpPeer::~RawHttpPeer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

bool RawHttpPeer::pause(double seconds) {
  std::unique_lock lock(mutex_);
  // A wait of 0 seconds just reads the flag, which is how the loops notice the stop.
  return !stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void RawHttpPeer::serve(int maxConnections, std::chrono::steady_clock::time_point end) {
  while (connections_ < maxConnections && std::chrono::steady_clock::now() < end && pause(0)) {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // With two answers, the first three connections get indexes 0, 1 and 1.
    const size_t index = std::min(static_cast<size_t>(connections_++), answers_.size() - 1);
    answer(fd, answers_[index], end);
    ::close(fd);
  }
}

void RawHttpPeer::answer(int fd, const Answer& pieces, std::chrono::steady_clock::time_point end) {
  // The request head, up to its blank line (bounded).
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024 &&
         std::chrono::steady_clock::now() < end) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) < 0) return;
    if (!(ready.revents & POLLIN)) {
      if (!pause(0)) return;
      continue;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  for (const Piece& piece : pieces) {
    if (piece.pauseBeforeSeconds > 0 && !pause(piece.pauseBeforeSeconds)) return;
    for (size_t sent = 0; sent < piece.bytes.size();) {
      // send may take only part of a piece, hence the loop. MSG_NOSIGNAL makes a write to a closed
      // connection an error here instead of a SIGPIPE that would end the test process.
      const ssize_t n = ::send(fd, piece.bytes.data() + sent, piece.bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the client went away
      sent += static_cast<size_t>(n);
    }
  }
}

}  // namespace velmora::download::test
