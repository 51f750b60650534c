#pragma once
// The SNMP search of one search thread (types 0 to 2) over the outside search plug-in: only
// printers whose device id lists the QOLT command set are reported.

#include <mutex>

#include "search_types.h"
#include "tolv_sch_mng.h"

namespace velmora::pdiscovery {

class CSnmpDiscovery : public IBaseDiscovery {
 public:
  void DoSearchAndNotify(void* param) override;
  void CancelSearch() override;

  // The report callback handed to the outside plug-in; context is the SearchThreadParam.
  static void cbNotify(void* context, const tagSearchPrinterInfo* printer);

 private:
  CTolvSchMng m_mng;
  std::mutex m_instanceMutex;  // CancelSearch against the deletion of the instance
  void* m_pTolvSchInstance = nullptr;
};

// Sets the community name when the request asks for one: 0 (also when nothing is set), 3, or the
// plug-in's answer mapped to 257 to 262.
unsigned SetCommunityName(const tagQelidsdInterface* procs, void* instance, uint32_t requestWord,
                          const tagPDSearchInfo* request);

// The result of a plug-in error code: 0, 257 to 261, else 3.
unsigned communityResult(int code);

}  // namespace velmora::pdiscovery
