#pragma once
// A calibration-tab model whose fetch state the test sets (its header cannot share a source file
// with the managed-list model's).
#include <atomic>
#include <cstdint>
#include <memory>

class CCalibTabInfoMngModel;

namespace velmora::console::testing {

struct CalibFake {
  std::shared_ptr<CCalibTabInfoMngModel> model;
  std::shared_ptr<std::atomic<uint32_t>> fetching;  // printers being fetched
};
CalibFake makeCalibFake();

}  // namespace velmora::console::testing
