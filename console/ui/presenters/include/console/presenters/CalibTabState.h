#pragma once
// What the status side reads of the calibration-tab model. Kept in a file of its own: the
// calibration-information and managed-list headers each define a different CommunEnvInfo, so
// no source file may include both.
#include <cstdint>
#include <string>
#include <vector>

class CCalibTabInfoMngModel;

namespace velmora::console {

uint32_t calibUpdatingCount(const CCalibTabInfoMngModel& model);
bool calibDuringUpdate(const CCalibTabInfoMngModel& model);
std::vector<std::string> calibWorkingFolders(const CCalibTabInfoMngModel& model);

}  // namespace velmora::console
