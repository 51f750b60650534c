#pragma once
// The reading side of a search: a thread of its own that only moves datagrams from the socket
// into memory, so that a large fleet answering at once finds room however long decoding and the
// caller's reports take. It counts what was lost: datagrams the system dropped because a
// socket's buffer was full, and those beyond what it keeps waiting in memory.

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::qelidsd {

struct Datagram {
  sockaddr_storage from{};
  uint32_t interfaceIndex = 0;  // where it came in (packet info), 0 when not told
  std::vector<uint8_t> bytes;
};

class AnswerReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads fds (non-blocking, packet info asked for) until destroyed, or until wakeFd becomes
  // readable (a cancel): then next() answers false at once.
  AnswerReceiver(std::vector<int> fds, int wakeFd);
  ~AnswerReceiver();
  AnswerReceiver(const AnswerReceiver&) = delete;
  AnswerReceiver& operator=(const AnswerReceiver&) = delete;

  // False when the thread could not be started: nothing is read.
  bool running() const { return thread_.joinable(); }
  // Every datagram not yet taken, oldest first, into *out (emptied first), waiting for one until
  // `until`; false when none came, or when the wake descriptor was signalled and none is left.
  bool next(std::deque<Datagram>* out, Clock::time_point until);
  // Datagrams lost so far: dropped by the system or beyond the memory kept.
  uint64_t lost() const;

 private:
  void run();
  // Reads everything the socket holds now.
  void drain(int fd, std::vector<uint8_t>& buffer);
  uint64_t systemDrops() const;

  const std::vector<int> fds_;
  const int wakeFd_;
  int stopFd_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Datagram> queue_;
  size_t queuedBytes_ = 0;
  uint64_t overflow_ = 0;
  bool woken_ = false;
  std::thread thread_;
};

}  // namespace velmora::qelidsd
