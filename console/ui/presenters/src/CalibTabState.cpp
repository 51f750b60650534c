#include "console/presenters/CalibTabState.h"

#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"

namespace velmora::console {

uint32_t calibUpdatingCount(const CCalibTabInfoMngModel* model) {
  return model ? model->GetUpdatingCount() : 0;
}
bool calibDuringUpdate(const CCalibTabInfoMngModel* model) {
  return model && model->DuringUpdateAnyPrinter();
}
std::vector<std::string> calibWorkingFolders(const CCalibTabInfoMngModel* model) {
  return model ? model->GetPrinterWorkingFolderPathList() : std::vector<std::string>{};
}

}  // namespace velmora::console
