#pragma once
// One reference of a job, released when dropped (the job is destroyed with its last reference).

#include <memory>

#include "calibCtrl/calibration.h"

namespace velmora::calibctrl {

class CalibrationReference {
 public:
  CalibrationReference() = default;
  // Takes one more reference.
  static CalibrationReference retain(CCalibration* job) {
    if (job) job->retain();
    return CalibrationReference(job);
  }
  // Takes over a reference the caller holds.
  static CalibrationReference adopt(CCalibration* job) { return CalibrationReference(job); }

  CalibrationReference(CalibrationReference&& other) noexcept : job_(other.detach()) {}
  CalibrationReference& operator=(CalibrationReference&& other) noexcept {
    if (this != &other) {
      reset();
      job_ = other.detach();
    }
    return *this;
  }
  CalibrationReference(const CalibrationReference&) = delete;
  CalibrationReference& operator=(const CalibrationReference&) = delete;
  ~CalibrationReference() { reset(); }

  CCalibration* get() const { return job_; }
  explicit operator bool() const { return job_ != nullptr; }
  // Hands the reference on (to the job list) without releasing it.
  CCalibration* detach() {
    CCalibration* job = job_;
    job_ = nullptr;
    return job;
  }
  void reset() { releaseCalibration(detach()); }

 private:
  explicit CalibrationReference(CCalibration* job) : job_(job) {}
  CCalibration* job_ = nullptr;
};

// For capture in copyable function objects.
using SharedCalibrationReference = std::shared_ptr<CalibrationReference>;
inline SharedCalibrationReference shareReference(CalibrationReference reference) {
  return std::make_shared<CalibrationReference>(std::move(reference));
}

}  // namespace velmora::calibctrl
