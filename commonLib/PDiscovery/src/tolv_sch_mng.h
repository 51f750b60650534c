#pragma once
// Forwards to the outside SNMP search plug-in's interface table; an absent table or entry gives
// the neutral answer of each call.

#include "velmora/qelidsd_api.h"

namespace velmora::pdiscovery {

class CTolvSchMng {
 public:
  CTolvSchMng() = default;
  virtual ~CTolvSchMng() = default;

  // interface: the search interface (an instance whose first member points to the table).
  void SetSearchProcs(void* interface) { m_pInterface = interface; }
  const tagQelidsdInterface* procs() const;

  void* CreateInstance() const;
  int DeleteInstance(void* instance) const;
  int OptSetting(void* instance, QELNSCH_SETTING_FLAGS flag, unsigned value) const;
  int Search(void* instance, const char* address, QelidsdReportCallback report, void* context) const;
  int SearchByIpv6(void* instance, const char* address, QelidsdReportCallback report, void* context) const;
  int CancelSearch(void* instance) const;
  int EnumSearchInfo(void* instance, tagSearchPrinterInfo* info, unsigned* count) const;
  void* GetHandle() const { return m_handle; }

 private:
  void* m_handle = nullptr;  // kept null: the bundle belongs to PDSearchPrinter
  void* m_pInterface = nullptr;
};

}  // namespace velmora::pdiscovery
