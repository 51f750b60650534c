// The saved list's side of the manager: the jobs restored at start-up, adopted within the list's
// maximum and asked for their state where the printer may have moved on.
#include <map>

#include "calibCtrl/calibration_manager.h"
#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"
#include "calibration_reference.h"
#include "job_state_rules.h"

using velmora::calibctrl::CalibrationReference;
using velmora::calibctrl::isFinalKind;

namespace {

bool isIllegalAtRestore(CCalibrationStatus::Kind kind) {
  return kind == CCalibrationStatus::kCalibrationStatusReady ||
         kind == CCalibrationStatus::kCalibrationStatusInit;
}

// Only an ended job goes by age: one whose end is not known is kept however old it is.
bool isKeptAtRestore(const CCalibration* job, unsigned limitMinutes) {
  const CCalibrationStatus::Kind kind = job->getKind();
  if (isIllegalAtRestore(kind)) return false;
  if (!isFinalKind(kind)) return true;
  return velmora::calibctrl::nowSeconds() - job->getStartDateTime() < static_cast<int64_t>(limitMinutes) * 60;
}

}  // namespace

void CCalibrationManager::awakeCalibrations(const std::vector<CCalibration*>& calibrations,
                                            unsigned timeLimitMinutes) {
  // The list never holds more than its maximum: of the jobs that would be listed, the oldest
  // beyond what is left of it are dropped (the saved list is oldest first).
  size_t wouldList = 0;
  for (CCalibration* restored : calibrations) {
    if (restored && isKeptAtRestore(restored, timeLimitMinutes)) ++wouldList;
  }
  size_t room = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    room = maxTotal_ > list_.size() ? maxTotal_ - list_.size() : 0;
  }
  size_t beyond = wouldList > room ? wouldList - room : 0;
  if (beyond > 0)
    CALIB_INFO(nullptr, "restored calibrations beyond the maximum of listed jobs are dropped. count:" +
                            std::to_string(beyond));
  // A list of any length: one line per job at debug level, and lines that sum them up.
  size_t listed = 0;
  size_t dropped = 0;
  std::map<int32_t, size_t> illegalKinds;
  for (CCalibration* restored : calibrations) {
    if (!restored) continue;
    CalibrationReference owned = CalibrationReference::adopt(restored);
    ++dropped;  // until listed
    const Kind kind = restored->getKind();
    if (isIllegalAtRestore(kind)) {
      ++illegalKinds[static_cast<int32_t>(kind)];
      continue;
    }
    if (!isKeptAtRestore(restored, timeLimitMinutes)) continue;
    if (beyond > 0) {
      --beyond;
      continue;
    }
    if (!addCalibration(restored, owned)) continue;  // the same job twice: dropped
    --dropped;
    ++listed;
    CALIB_DEBUG(nullptr, "awake calibration:" + restored->getDescription());
    adoptRestored(restored);
  }
  for (const auto& [kind, count] : illegalKinds) {
    CALIB_ERROR(CError(
        CError::kCategoryDefault,
        "illegal calibration status kind. kind:" + std::to_string(kind) + " count:" + std::to_string(count)));
  }
  CALIB_INFO(nullptr, "restored calibrations. listed:" + std::to_string(listed) +
                          " dropped:" + std::to_string(dropped));
}

void CCalibrationManager::adoptRestored(CCalibration* restored) {
  const Kind kind = restored->getKind();
  if (isFinalKind(kind)) return calibrationAwakeDidFinish(restored);
  // A start the monitor did not see confirmed may print: it is asked for where its printer gave
  // it an id, and otherwise shown as not confirmed, its printer kept, until the operator cancels.
  if (kind == CCalibrationStatus::kCalibrationStatusStarting && restored->getJobID().empty()) {
    restored->markUnread();
    return calibrationAwakeDidFinish(restored);
  }
  restored->beginCheck();
  askStatusOrFail(restored, true);
}
