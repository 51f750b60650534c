#pragma once
// The sockets of one search: it sends from the first and reads answers on all of them. A
// broadcast draws the whole fleet's answers at once, and the system keeps each socket's receive
// buffer within its maximum (net.core.rmem_max, 212992 bytes by default on Debian), far below
// what a large fleet's answers take. So a search that asks many printers spreads the buffer it
// wants over a group of sockets sharing one port (SO_REUSEPORT), among which the system deals the
// answers out by sender; each socket asks a share every system grants, so a search holds as
// many answers on every host.

#include <cstdint>
#include <vector>

namespace velmora::qelidsd {

class AnswerSockets {
 public:
  // `bytes`: receive buffer wanted in all; `spread`: over a group, else on one socket.
  AnswerSockets(int family, uint32_t bytes, bool spread);
  ~AnswerSockets();
  AnswerSockets(const AnswerSockets&) = delete;
  AnswerSockets& operator=(const AnswerSockets&) = delete;

  // -1 when no socket could be made.
  int sender() const { return fds_.empty() ? -1 : fds_.front(); }
  const std::vector<int>& all() const { return fds_; }

 private:
  // A socket bound to `port` (0: any), its buffer asked; -1 on failure.
  int open(int family, uint32_t bytes, bool shared, uint16_t port) const;

  std::vector<int> fds_;
};

}  // namespace velmora::qelidsd
