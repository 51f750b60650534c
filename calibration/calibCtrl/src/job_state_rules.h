#pragma once
// The rules of a job's kinds the manager follows besides the executing kinds
// (CCalibrationManager::isExecutingKind, defined with them): which kinds free the job's printer.

#include "calibCtrl/calibration.h"

namespace velmora::calibctrl {

// A kind no operation changes any more: the job's printer is free for the job waiting for it.
bool isFinalKind(CCalibrationStatus::Kind kind);

}  // namespace velmora::calibctrl
