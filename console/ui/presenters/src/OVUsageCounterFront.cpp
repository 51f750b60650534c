/*
 * Passes usage-counter calls on to the CAlmAdmin singleton and keeps no state of its own in these
 * methods. Names and values go through as C strings. The two report methods build a short-lived
 * CUsageReports holding just the source their report reads and leave the other one null.
 */
#include "console/presenters/OVUsageCounterFront.h"

#include "AlmCounter/AlmAdmin.h"
#include "console/presenters/OVAdmUtilLibBinding.h"
#include "console/presenters/UsageReports.h"

namespace velmora::console {

// Turns the library's zero result into true. A null binding is not refused here but handed on as a
// null library pointer.
bool OVUsageCounterFront::Initialize(OVAdmUtilLibBinding* binding, const std::string& appVersion) {
  return CAlmAdmin::GetInstance()->Initialize(binding ? &binding->lib() : nullptr, appVersion.c_str()) == 0;
}

int OVUsageCounterFront::CountUp(const std::string& name) {
  return CAlmAdmin::GetInstance()->CountUp(name.c_str());
}

int OVUsageCounterFront::SetString(const std::string& name, const std::string& value) {
  return CAlmAdmin::GetInstance()->SetString(name.c_str(), value.c_str());
}

void OVUsageCounterFront::AlmStatusTabDisp(const CAppRunTimeInfo* runTimeInfo) {
  CUsageReports(nullptr, runTimeInfo).AlmStatusTabDisp();
}

void OVUsageCounterFront::almPrinterModel(CMngPrinterListModel* listModel) {
  CUsageReports(listModel, nullptr).almPrinterModel();
}

void OVUsageCounterFront::Terminate() { CAlmAdmin::GetInstance()->Terminate(); }

}  // namespace velmora::console
