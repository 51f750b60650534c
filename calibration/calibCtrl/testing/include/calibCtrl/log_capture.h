/*
 * Registers itself as the logger's record observer and copies what arrives into a vector under a
 * mutex, so tests can look through the records while other threads log.
 */
#pragma once
// The calibration logger's records while the capture lives.
#include <calibCtrl/logger.h>

#include <mutex>
#include <string>
#include <vector>

namespace velmora::calibctrl::testing {

class LogCapture {
 public:
  LogCapture() {
    CLogger::sharedLogger().setRecordObserver([this](const CLogger::Record& record) {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back(record);
    });
  }
  // The observer holds `this`, so it has to be removed before the members go.
  ~LogCapture() { CLogger::sharedLogger().setRecordObserver(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<CLogger::Record> records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  // Counts matching records, not occurrences, and searches a copy so logging is not held up.
  size_t count(const std::string& fragment) const {
    size_t n = 0;
    for (const CLogger::Record& record : records()) n += record.text.find(fragment) != std::string::npos;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CLogger::Record> records_;
};

}  // namespace velmora::calibctrl::testing
