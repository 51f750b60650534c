#pragma once
// The printer-management panel's usage reports: counters to the usage-counter front (CAlmAdmin),
// events by name to the analytics facade (an event or parameter name the service does not know is
// dropped).
#include "console/presenters/OVPrinterManagementDelegates.h"

namespace velmora::console {

class OVManagementUsage : public OVPrinterManagementUsage {
 public:
  void count(const std::string& counter) override;
  void sendEvent(const std::string& event, const std::map<std::string, std::string>& parameters) override;
};

}  // namespace velmora::console
