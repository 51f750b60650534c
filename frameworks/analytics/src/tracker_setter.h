#pragma once
// The tracker as the manager fills it right after making it.

#include <optional>
#include <string>

#include "statlyn4/tracker.h"

class CGATrackerSetter : public CGATracker {
 public:
  using CGATracker::CGATracker;
  // No key: nothing; no value: the key is removed; otherwise gaParam[key] = value.
  void set(const std::optional<std::string>& value, const std::optional<std::string>& key);
  void setStartSessionTime(double seconds) { startSessionTime_ = seconds; }
  void setDebugMode(bool on) { debugMode_ = on; }
};
