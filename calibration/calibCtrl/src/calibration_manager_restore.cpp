// The saved list's side of the manager: the jobs restored at start-up, adopted within the list's
// maximum and asked for their state where the printer may have moved on.
#include <map>

#include "calibCtrl/calibration_manager.h"
#include "calibCtrl/logger.h"
#include "calibration_reference.h"

using velmora::calibctrl::CalibrationReference;

void CCalibrationManager::awakeCalibrations(const std::vector<CCalibration*>& calibrations,
                                            unsigned timeLimitMinutes) {
  // The list never holds more than its maximum: of the jobs that would be listed, the oldest
  // beyond what is left of it are dropped (the saved list is oldest first).
  size_t wouldList = 0;
  for (CCalibration* restored : calibrations) {
    const Kind kind = restored ? restored->getKind() : CCalibrationStatus::kCalibrationStatusInit;
    if (kind != CCalibrationStatus::kCalibrationStatusReady &&
        kind != CCalibrationStatus::kCalibrationStatusInit && restored->isNeedsAwake(timeLimitMinutes))
      ++wouldList;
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
    if (beyond > 0 && kind != CCalibrationStatus::kCalibrationStatusReady &&
        kind != CCalibrationStatus::kCalibrationStatusInit && restored->isNeedsAwake(timeLimitMinutes)) {
      --beyond;
      continue;
    }
    if (kind == CCalibrationStatus::kCalibrationStatusReady ||
        kind == CCalibrationStatus::kCalibrationStatusInit) {
      ++illegalKinds[static_cast<int32_t>(kind)];
      continue;
    }
    if (kind == CCalibrationStatus::kCalibrationStatusStarting) {
      restored->updateStatus(CCalibrationStatus::kCalibrationStatusCanceled);
    }
    if (!restored->isNeedsAwake(timeLimitMinutes)) continue;
    const Kind current = restored->getKind();
    if (current == CCalibrationStatus::kCalibrationStatusProcessing ||
        current == CCalibrationStatus::kCalibrationStatusStopped ||
        current == CCalibrationStatus::kCalibrationStatusCanceling) {
      restored->updateStatus(CCalibrationStatus::kCalibrationStatusUpdating);
    }
    if (!addCalibration(restored, owned)) continue;  // the same job twice: dropped
    --dropped;
    ++listed;
    CALIB_DEBUG(nullptr, "awake calibration:" + restored->getDescription());
    if (restored->getKind() != CCalibrationStatus::kCalibrationStatusUpdating) {
      calibrationAwakeDidFinish(restored);
      continue;
    }
    askStatusOrFail(restored, true);
  }
  for (const auto& [kind, count] : illegalKinds) {
    CALIB_ERROR(CError(
        CError::kCategoryDefault,
        "illegal calibration status kind. kind:" + std::to_string(kind) + " count:" + std::to_string(count)));
  }
  CALIB_INFO(nullptr, "restored calibrations. listed:" + std::to_string(listed) +
                          " dropped:" + std::to_string(dropped));
}
