#pragma once
// The printer-management panel's usage reports: counters to the shell's usage counters, events by
// name to the analytics facade (an event or parameter name the service does not know is dropped).
#include "console/presenters/OVPrinterManagementDelegates.h"
#include "console/presenters/OVShellInterfaces.h"

namespace velmora::console {

class OVManagementUsage : public OVPrinterManagementUsage {
 public:
  explicit OVManagementUsage(IOVUsageCounter* counters) : counters_(counters) {}
  void count(const std::string& counter) override {
    if (counters_) counters_->CountUp(counter);
  }
  void sendEvent(const std::string& event, const std::map<std::string, std::string>& parameters) override;

 private:
  IOVUsageCounter* counters_;
};

}  // namespace velmora::console
