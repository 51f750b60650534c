/*
 * Opens the UDP sockets on which a search receives its answers, either one or a group bound to the
 * same port. The first socket lets the system choose a port, and the others then join it through
 * port sharing, so that their receive buffers add up. A failure after the first socket only makes
 * the group smaller; a failure of the first leaves it empty. The destructor closes the
 * descriptors, so whatever reads them must have finished by then.
 */
#include "answer_sockets.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "logsink/logsink.h"

namespace velmora::qelidsd {
namespace {

// What each socket of a group asks: Debian's default net.core.rmem_max.
constexpr uint32_t kShare = 212992;
// A bound on the group, and so on the kernel memory one search may hold.
constexpr uint32_t kMostSockets = 32;

uint16_t boundPort(int fd) {
  // The zeroed address is the wildcard of either family, and port 0 asks the system to pick a free
  // one.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
  return ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                          : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
}

bool bindAny(int fd, int family, uint16_t port) {
  sockaddr_storage any{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto& in = reinterpret_cast<sockaddr_in&>(any);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    length = sizeof in;
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(any);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    length = sizeof in6;
  }
  return bind(fd, reinterpret_cast<sockaddr*>(&any), length) == 0;
}

}  // namespace

AnswerSockets::AnswerSockets(int family, uint32_t bytes, bool spread) {
  // The division rounds up: 1000000 bytes need 5 sockets of 212992. Zero bytes still give one, and
  // 32 is the ceiling. A lone socket asks for the full amount itself.
  const uint32_t count = spread ? std::clamp((bytes + kShare - 1) / kShare, 1u, kMostSockets) : 1;
  const uint32_t each = count == 1 ? bytes : kShare;
  const int first = open(family, each, count > 1, 0);
  if (first < 0) return;
  fds_.push_back(first);
  const uint16_t port = boundPort(first);
  for (uint32_t i = 1; i < count && port != 0; ++i) {
    const int fd = open(family, each, true, port);
    if (fd < 0) break;  // the answers are shared among the sockets made
    fds_.push_back(fd);
  }
  COMLOG_D(static_cast<unsigned>(fds_.size()), "qelidsd: sockets reading the answers of the search");
}

AnswerSockets::~AnswerSockets() {
  for (int fd : fds_) close(fd);
}

int AnswerSockets::open(int family, uint32_t bytes, bool shared, uint16_t port) const {
  const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    COMLOG_E(static_cast<unsigned>(errno), "qelidsd: no socket for the search");
    return -1;
  }
  const int one = 1;
  if (family == AF_INET) {
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Packet info has to be switched on here for the receiver to learn the arrival interface;
    // without it the index stays 0.
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  } else {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &one, sizeof one);
  }
  const int asked = static_cast<int>(bytes);
  int granted = 0;
  socklen_t length = sizeof granted;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0)
    COMLOG_E(static_cast<unsigned>(errno), "qelidsd: the receive buffer could not be sized");
  else
    COMLOG_D(static_cast<unsigned>(granted), "qelidsd: receive buffer of a socket of the search");
  // Without sharing the first socket still serves alone.
  const bool sharing = shared && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) == 0;
  if ((port != 0 && !sharing) || !bindAny(fd, family, port)) {
    // A socket that cannot join an existing group is dropped quietly, as the search goes on with
    // the ones already made.
    if (port == 0) COMLOG_E(static_cast<unsigned>(errno), "qelidsd: the search's socket cannot be bound");
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace velmora::qelidsd
