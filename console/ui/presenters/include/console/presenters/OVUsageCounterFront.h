#pragma once
// The shell's usage-counter seam over the console's usage-counter front (CAlmAdmin) and the
// shut-down reports the application makes to it (CUsageReports).
#include "console/presenters/OVShellInterfaces.h"

namespace velmora::console {

class OVUsageCounterFront : public IOVUsageCounter {
 public:
  bool Initialize(OVAdmUtilLibBinding* binding, const std::string& appVersion) override;
  int CountUp(const std::string& name) override;
  int SetString(const std::string& name, const std::string& value) override;
  void AlmStatusTabDisp(const CAppRunTimeInfo* runTimeInfo) override;
  void almPrinterModel(CMngPrinterListModel* listModel) override;
  void Terminate() override;
};

}  // namespace velmora::console
