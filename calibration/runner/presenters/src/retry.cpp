/*
 * Repeats an attempt until it stops asking for a retry, the retry count is used up, or the caller
 * cancels during a wait.
 */
#include "runner/retry.h"

#include <chrono>
#include <thread>

namespace velmora::runner {

bool runWithRetry(const CRetryInfo& retryInfo, const std::function<void(bool& retry)>& attempt,
                  const std::function<bool()>* cancel, const std::function<void()>& sleepOneSecond) {
  const uint32_t count = retryInfo.getCount();
  const uint32_t interval = retryInfo.getInterval();
  for (uint32_t i = 0;; ++i) {
    bool retry = false;
    attempt(retry);
    // A count of 3 lets i run from 0 to 3, so four attempts; true is also the answer when the last
    // one still asked for a retry.
    if (!retry || i >= count) return true;
    for (uint32_t second = 0; second < interval; ++second) {
      // Asked before every single second, so a long interval can be left early.
      if (cancel && *cancel && (*cancel)()) return false;
      if (sleepOneSecond)
        sleepOneSecond();
      else
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
}

}  // namespace velmora::runner
