// The retried action: how many attempts, how many seconds waited, and the cancel before a wait.

#include "calibCtrl/retry.h"

#include <atomic>

#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

// Counted at file scope because cancelNow is a plain function and can capture nothing; each case
// resets it.
std::atomic<int> gCancelAsked{0};
bool cancelNow() {
  ++gCancelAsked;
  return true;
}

using RetryTest = CalibTest;

TEST_F(RetryTest, AttemptsWaitsAndResult) {
  struct Case {
    const char* name;
    uint32_t count, interval;
    int failingAttempts;  // attempts that ask again before one succeeds (-1: every one)
    bool cancel;
    int attempts;
    size_t slept;
    bool result;
  };
  // Seconds slept are waits times interval: the third case waits once for 2 seconds. The result is
  // true even when every attempt asked again; only the cancel gives false.
  const Case cases[] = {
      {"always asks again: count + 1 attempts, count waits", 3, 1, -1, false, 4, 3, true},
      {"count 0: one attempt, no wait", 0, 1, -1, false, 1, 0, true},
      {"succeeds at the second attempt", 3, 2, 1, false, 2, 2, true},
      {"succeeds at once", 3, 1, 0, false, 1, 0, true},
      {"cancelled before the first second of a wait", 3, 1, -1, true, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock runs on from case to case, so each case checks only the difference.
    const size_t sleptBefore = clock->sleptSeconds();
    gCancelAsked = 0;
    int attempts = 0;
    const CRetry retry(CRetryInfo(c.count, c.interval));
    const bool result = retry.start(
        [&](bool& again) {
          EXPECT_FALSE(again) << "cleared before each attempt";
          // With failingAttempts 1, the first call sees 0 < 1 and asks again; the second sees 1 <
          // 1 and stops.
          again = c.failingAttempts < 0 || attempts < c.failingAttempts;
          ++attempts;
        },
        c.cancel ? &cancelNow : nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(clock->sleptSeconds() - sleptBefore, c.slept);
    // Asked exactly once: the first yes ends the action without a second question.
    EXPECT_EQ(gCancelAsked.load(), c.cancel ? 1 : 0);
  }
}

}  // namespace
}  // namespace velmora::calibctrl::test
