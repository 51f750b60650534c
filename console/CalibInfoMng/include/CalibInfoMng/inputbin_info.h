#pragma once
// One paper input of a printer, as the calibration information reports it.

#include <memory>
#include <new>
#include <string>
#include <utility>

class CInputbinInfo {
 public:
  CInputbinInfo() = default;
  CInputbinInfo(std::string inputbinId_, std::string dispInputbinId_, std::string fedMediaId_)
      : inputbinId(std::move(inputbinId_)),
        dispInputbinId(std::move(dispInputbinId_)),
        fedMediaId(std::move(fedMediaId_)) {}
  CInputbinInfo(const CInputbinInfo&) = default;
  CInputbinInfo& operator=(const CInputbinInfo&) = default;
  virtual ~CInputbinInfo() = default;

  // A copy, or null when memory is short.
  std::unique_ptr<CInputbinInfo> Clone() const {
    try {
      return std::make_unique<CInputbinInfo>(*this);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  bool operator==(const CInputbinInfo&) const = default;

  std::string inputbinId;      // the printer's id of the input; what a calibration prints from
  std::string dispInputbinId;  // logical name such as "roll_1", "manual_1", "asf_1"
  std::string fedMediaId;      // media detected in the input; empty when unknown
};
