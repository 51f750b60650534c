#pragma once
// The SNMP search of one search thread (types 0 to 2) over the outside search plug-in: only
// printers whose device id lists the QOLT command set are reported; the result tells apart
// nothing answering, only other devices answering and answers lost.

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

// The result of one SNMP search that the plug-in answered with `answered` (printers that
// answered, or an error code below 0: the installation's community setting refused, 7; the
// caller's community refused, 260 or 261; else 3) and
// `lost` (answers lost after its last query; 0 or below: none known): cancelled, a failure,
// incomplete, found, only devices that are no QOLT printers, or nothing.
unsigned searchResult(const SearchThreadParam& param, int answered, int lost);

}  // namespace velmora::pdiscovery
