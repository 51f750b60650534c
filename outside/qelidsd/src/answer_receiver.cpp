/*
 * Moves datagrams from the search's sockets into a bounded queue on a separate thread, and hands
 * the whole queue to the caller on request. The thread polls a stop descriptor, the caller's wake
 * descriptor and the sockets; readable sockets are emptied in batches. The mutex guards the queue,
 * its byte count, the overflow count and the woken flag, which the thread and the caller share.
 * The sockets and the wake descriptor are not closed here and must stay open until the receiver is
 * destroyed.
 */
#include "answer_receiver.h"

#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "logsink/logsink.h"

namespace velmora::qelidsd {
namespace {

// The largest datagram read, and what waits in memory at most: far beyond the answers of a
// large fleet, and a bound on what a flood of foreign datagrams can take.
constexpr size_t kLargestDatagram = 65536;
constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
// Datagrams read with one call.
constexpr size_t kBatch = 16;
constexpr size_t kControlSize = 128;

// Control data has no alignment guarantee for these structures, so they are copied out instead of
// being read in place.
uint32_t arrivalInterface(msghdr& header) {
  uint32_t index = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      index = static_cast<uint32_t>(info.ipi_ifindex);
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      index = info.ipi6_ifindex;
    }
  }
  return index;
}

}  // namespace

AnswerReceiver::AnswerReceiver(std::vector<int> fds, int wakeFd) : fds_(std::move(fds)), wakeFd_(wakeFd) {
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) {
    COMLOG_E(static_cast<unsigned>(errno), "qelidsd: no eventfd for the receiving thread");
    return;
  }
  // A failed start is caught and logged, leaving the thread not joinable; that is what running()
  // reports and what the destructor checks before joining.
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::exception&) {
    COMLOG_E(0, "qelidsd: the receiving thread could not be started");
  }
}

AnswerReceiver::~AnswerReceiver() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) < 0) {
      // Only a full counter refuses it, and then a stop is pending already.
    }
    // The join must come before the close, because the thread still polls the stop descriptor
    // until it returns.
    thread_.join();
  }
  if (stopFd_ >= 0) close(stopFd_);
}

void AnswerReceiver::run() {
  std::vector<uint8_t> buffer(kBatch * kLargestDatagram);
  std::vector<pollfd> fds{{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (int fd : fds_) fds.push_back({fd, POLLIN, 0});
  while (true) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      COMLOG_E(static_cast<unsigned>(errno), "qelidsd: waiting for answers failed");
      break;
    }
    // A stop returns without waking anyone, while a cancel or a failed poll leaves the loop and
    // sets the flag, so that next() does not sit out its deadline with nobody reading.
    if (fds[0].revents) return;
    if (fds[1].revents) break;
    for (size_t i = 2; i < fds.size(); ++i)
      if (fds[i].revents & (POLLIN | POLLERR)) drain(fds[i].fd, buffer);
  }
  std::lock_guard lock(mutex_);
  woken_ = true;
  arrived_.notify_all();
}

void AnswerReceiver::drain(int fd, std::vector<uint8_t>& buffer) {
  std::array<Datagram, kBatch> batch;
  std::array<mmsghdr, kBatch> headers{};
  std::array<iovec, kBatch> io{};
  std::array<std::array<char, kControlSize>, kBatch> control;
  while (true) {
    for (size_t i = 0; i < kBatch; ++i) {
      io[i] = {buffer.data() + i * kLargestDatagram, kLargestDatagram};
      msghdr& h = headers[i].msg_hdr;
      // recvmmsg overwrites the name length, control length and flags, so each header is rebuilt
      // before every call.
      h = msghdr{};
      h.msg_name = &batch[i].from;
      h.msg_namelen = sizeof batch[i].from;
      h.msg_iov = &io[i];
      h.msg_iovlen = 1;
      h.msg_control = control[i].data();
      h.msg_controllen = kControlSize;
    }
    const int n = recvmmsg(fd, headers.data(), kBatch, MSG_DONTWAIT, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // A pending socket error is reported once and cleared: reading goes on.
      COMLOG_E(static_cast<unsigned>(errno), "qelidsd: reading answers failed");
      return;
    }
    // The lock is taken after the system call, so a caller in next() waits only while the batch is
    // queued.
    std::lock_guard lock(mutex_);
    for (int i = 0; i < n; ++i) {
      const size_t length = headers[i].msg_len;
      if (length == 0 || (headers[i].msg_hdr.msg_flags & MSG_TRUNC)) continue;  // no printer's answer
      // With 16777000 bytes waiting, a datagram of 200 still fits under 16777216, but one of 300
      // is counted as lost.
      if (queuedBytes_ + length > kMaxQueuedBytes) {
        ++overflow_;
        continue;
      }
      Datagram& d = batch[i];
      d.interfaceIndex = arrivalInterface(headers[i].msg_hdr);
      const uint8_t* bytes = buffer.data() + static_cast<size_t>(i) * kLargestDatagram;
      d.bytes.assign(bytes, bytes + length);
      queuedBytes_ += length;
      queue_.push_back(std::move(d));
    }
    arrived_.notify_one();
    // A full batch of 16 may have left more in the socket, so only a shorter one ends the loop.
    if (n < static_cast<int>(kBatch)) return;
  }
}

bool AnswerReceiver::next(std::deque<Datagram>* out, Clock::time_point until) {
  std::unique_lock lock(mutex_);
  arrived_.wait_until(lock, until, [&] { return !queue_.empty() || woken_; });
  if (queue_.empty()) return false;
  // Swapping keeps the lock short however long the queue is. The caller's old entries land in the
  // queue and are cleared, and the byte count restarts to match.
  out->swap(queue_);
  queue_.clear();
  queuedBytes_ = 0;
  return true;
}

uint64_t AnswerReceiver::lost() const {
  std::lock_guard lock(mutex_);
  return overflow_ + systemDrops();
}

uint64_t AnswerReceiver::systemDrops() const {
  uint64_t drops = 0;
  for (int fd : fds_) {
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    // The kernel reports how much it filled in; the drop counter is used only if the answer
    // reaches that far.
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &length) == 0 &&
        length > SK_MEMINFO_DROPS * sizeof(uint32_t))
      drops += info[SK_MEMINFO_DROPS];
  }
  return drops;
}

}  // namespace velmora::qelidsd
