/*
 * Answers three questions about calibration updates by forwarding each to the model passed in;
 * nothing is cached here, so an answer holds only for the moment of the call.
 */
#include "console/presenters/CalibTabState.h"

#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"

namespace velmora::console {

uint32_t calibUpdatingCount(const CCalibTabInfoMngModel& model) { return model.GetUpdatingCount(); }
bool calibDuringUpdate(const CCalibTabInfoMngModel& model) { return model.DuringUpdateAnyPrinter(); }
std::vector<std::string> calibWorkingFolders(const CCalibTabInfoMngModel& model) {
  return model.GetPrinterWorkingFolderPathList();
}

}  // namespace velmora::console
