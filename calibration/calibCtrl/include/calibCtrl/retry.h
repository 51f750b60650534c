#pragma once
// Runs one action again after failures: at most the retry count more times, the interval apart
// (waited on the library's clock, one second at a time). The runner saves its settings file at
// quit through it.
//
//   CRetry retry(CRetryInfo(3, 1));
//   retry.start([&](bool& again) { again = !save(); });  // at most four saves, one second apart

#include <functional>

#include "calibCtrl/calibration_records.h"

class CRetry {
 public:
  // Sets `again` to true to ask for another attempt (it is false at the start of each).
  using Attempt = std::function<void(bool& again)>;
  using Cancel = bool (*)();

  explicit CRetry(const CRetryInfo& retryInfo) : retryInfo_(retryInfo) {}
  virtual ~CRetry() = default;

  // True when an attempt did not ask again, and also when the last one still did; false only when
  // cancel (may be null) answered true before a second of a wait.
  bool start(const Attempt& attempt, Cancel cancel = nullptr) const;

 private:
  CRetryInfo retryInfo_;
};
