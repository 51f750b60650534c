/*
 * Builds a calibration-tab model with no printers whose fetch state comes from a counter shared
 * with the test.
 */
#include "console/testing/CalibFake.h"

#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"

namespace velmora::console::testing {
namespace {

class NoCalibPrinters : public ICalibTabPrinterList {
 public:
  std::vector<uint32_t> GetPrinterIdsWithSortDisplayName() const override { return {}; }
  bool GetPrinterInfo(uint32_t, CalibTabPrinter&) const override { return false; }
};

class TestCalibModel : public CCalibTabInfoMngModel {
 public:
  // The base is initialised before the members, so the list is dereferenced before the pointer is
  // moved away.
  TestCalibModel(std::shared_ptr<NoCalibPrinters> printers, std::shared_ptr<std::atomic<uint32_t>> fetching)
      : CCalibTabInfoMngModel(*printers), printers_(std::move(printers)), fetching_(std::move(fetching)) {}
  uint32_t GetUpdatingCount() const override { return *fetching_; }
  bool DuringUpdateAnyPrinter() const override { return *fetching_ > 0; }

 private:
  std::shared_ptr<NoCalibPrinters> printers_;
  std::shared_ptr<std::atomic<uint32_t>> fetching_;
};

}  // namespace

CalibFake makeCalibFake() {
  // The model and the caller share this counter: storing 2 makes GetUpdatingCount answer 2 and
  // DuringUpdateAnyPrinter true, with no fetch running.
  auto fetching = std::make_shared<std::atomic<uint32_t>>(0);
  return {std::make_shared<TestCalibModel>(std::make_shared<NoCalibPrinters>(), fetching), fetching};
}

}  // namespace velmora::console::testing
