// One action run again after failures.
#include "calibCtrl/retry.h"

#include "calibCtrl/services.h"

// Count 2 and interval 10 give a failing attempt three runs and 20 one-second sleeps. True also
// covers running out of retries; false means only a cancelled wait.
bool CRetry::start(const Attempt& attempt, Cancel cancel) const {
  const uint32_t count = retryInfo_.getCount();
  const uint32_t interval = retryInfo_.getInterval();
  for (uint32_t i = 0;; ++i) {
    bool again = false;
    if (attempt) attempt(again);
    if (!again || i == count) return true;
    for (uint32_t second = 0; second < interval; ++second) {
      if (cancel && cancel()) return false;
      velmora::calibctrl::clock()->sleepOneSecond();
    }
  }
}
