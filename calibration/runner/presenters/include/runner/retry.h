#pragma once
// Runs one action again after failures, as its retry settings say.

#include <calibCtrl/calibration_records.h>

#include <functional>

namespace velmora::runner {

// The action sets its argument to true to ask for another attempt. At most count + 1 attempts,
// `interval` seconds apart, waited in steps of one second (`sleepOneSecond`); before each step a
// given cancel check that answers true ends the run with false. Otherwise true, also when the
// last attempt still asked again.
bool runWithRetry(const CRetryInfo& retryInfo, const std::function<void(bool& retry)>& attempt,
                  const std::function<bool()>* cancel = nullptr,
                  const std::function<void()>& sleepOneSecond = {});

}  // namespace velmora::runner
