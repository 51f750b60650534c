#pragma once
// One recorded usage-counter operation and the handle's description.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::admutil {

enum AlmOperationType : int32_t {
  kAlmNone = 0,
  kAlmCountUp = 1,
  kAlmSetCount = 2,
  kAlmSetText = 3,
  kAlmClearText = 4,
};

// Bit 0 of a set-count option: set only when larger than the current count.
constexpr uint32_t kAlmOptionIfLarger = 1;
constexpr uint64_t kAlmDefaultCeiling = 0xFFFF;

struct AlmOperation {
  int32_t type = kAlmNone;
  std::string value;
  uint64_t count = 0;
  uint64_t mcount = kAlmDefaultCeiling;  // used as 32-bit
  uint32_t option = 0;
};

struct alm_meta_info {
  bool hasName = false;  // false when ALM_Initialize got no usable name
  std::string countFileName;
  std::string appName;
  std::optional<std::string> version;  // none: the file and the survey text carry no Version
  std::vector<std::string> countKeys;
  std::vector<std::string> stringKeys;
};

}  // namespace velmora::admutil
