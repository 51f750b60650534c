#pragma once
// The managed printer list as the calibration-tab model reads it: every question goes to the
// list model's current list at the time it is asked, so a list changed later is what it sees.
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"

class CMngPrinterListModel;

namespace velmora::console {

class OVCalibTabPrinterList : public ICalibTabPrinterList {
 public:
  explicit OVCalibTabPrinterList(CMngPrinterListModel& listModel) : mListModel(listModel) {}
  std::vector<uint32_t> GetPrinterIdsWithSortDisplayName() const override;
  std::vector<uint32_t> GetPrinterIds() const override;
  bool GetPrinterInfo(uint32_t printerId, CalibTabPrinter& printer) const override;

 private:
  CMngPrinterListModel& mListModel;
};

}  // namespace velmora::console
