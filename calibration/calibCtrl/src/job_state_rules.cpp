/*
 * Sorts the kinds of a job into executing and final ones. No kind is in both groups, and some,
 * such as ready and init, are in neither, so "not executing" does not mean "ended".
 */
#include "job_state_rules.h"

#include "calibCtrl/calibration_manager.h"

bool CCalibrationManager::isExecutingKind(Kind kind) {
  return kind == CCalibrationStatus::kCalibrationStatusProcessing ||
         kind == CCalibrationStatus::kCalibrationStatusStopped ||
         kind == CCalibrationStatus::kCalibrationStatusCanceling ||
         kind == CCalibrationStatus::kCalibrationStatusUpdating ||
         kind == CCalibrationStatus::kCalibrationStatusStarting;
}

namespace velmora::calibctrl {

bool isFinalKind(CCalibrationStatus::Kind kind) {
  switch (kind) {
    case CCalibrationStatus::kCalibrationStatusCompleted:
    case CCalibrationStatus::kCalibrationStatusFailed:
    case CCalibrationStatus::kCalibrationStatusCanceled:
    case CCalibrationStatus::kCalibrationStatusInterrupted:
    case CCalibrationStatus::kCalibrationStatusOther:
    case CCalibrationStatus::kCalibrationStatusDeviceMismatch:
    case CCalibrationStatus::kCalibrationStatusWarning: return true;
    // A kind not listed above counts as not ended, and isKeptAtRestore then keeps such a job
    // whatever its age, unless it is ready or init.
    default: return false;
  }
}

}  // namespace velmora::calibctrl
