#pragma once
// For the holder's tests: the holder as a deriving parser (the console's, the discovery plug-in's)
// sees it.
#include <map>
#include <string>

#include "DeviceID1284/device_id_1284.h"

namespace velmora::deviceid1284::test {

class Holder : public CDeviceID1284 {
 public:
  explicit Holder(const char* text) { parsePairs(text); }
  const std::map<std::string, std::string>& pairs() const { return m_keyValues; }
  bool lists(const char* name) const { return commandListsIgnoringCase(name); }
};

}  // namespace velmora::deviceid1284::test
