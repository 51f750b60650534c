// Waiting for a thread under a whole-second budget. The end of a thread is seen by joining it:
// probing with pthread_kill(t, 0) reports an ended, unjoined thread as alive on this C library.
#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "CommonUtil/CommonUtil.h"

namespace {

time_t monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// The join's absolute deadline is on the wall clock, as pthread_timedjoin_np takes it.
timespec wallClockIn(long milliseconds) {
  timespec at{};
  clock_gettime(CLOCK_REALTIME, &at);
  at.tv_nsec += milliseconds * 1000000L;
  at.tv_sec += at.tv_nsec / 1000000000L;
  at.tv_nsec %= 1000000000L;
  return at;
}

}  // namespace

namespace CommonUtil {

int pthread_wait(pthread_t thread, uint32_t limitMs) {
  constexpr long kPollMs = 100;
  const time_t start = monotonicSeconds();
  while (true) {
    if (pthread_tryjoin_np(thread, nullptr) == 0) return 0;
    if (static_cast<uint64_t>(monotonicSeconds() - start) * 1000 > limitMs) {
      pthread_detach(thread);  // it cleans up after itself when it ends
      return 2;
    }
    const timespec until = wallClockIn(kPollMs);
    const int result = pthread_timedjoin_np(thread, nullptr, &until);
    if (result == 0) return 0;
    if (result != ETIMEDOUT && result != EINTR && result != EBUSY) return 2;  // not joinable
  }
}

}  // namespace CommonUtil
