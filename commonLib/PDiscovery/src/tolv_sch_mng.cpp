/*
 * Looks up the plug-in's function table again on each call and passes the arguments on unchanged,
 * so a pointer set by SetSearchProcs counts from the next call. A null interface, a null table or
 * an empty entry ends in a fixed answer instead of a call through null.
 */
#include "tolv_sch_mng.h"

namespace velmora::pdiscovery {
namespace {

// The answer of OptSetting and EnumSearchInfo without a table entry.
constexpr int kNoEntry = -3;

}  // namespace

// Two steps lead to the table: m_pInterface is the address of an instance, and the pointer stored
// at its start is the table. That stored pointer may be null too, so callers test the result.
const tagQelidsdInterface* CTolvSchMng::procs() const {
  return m_pInterface ? *static_cast<tagQelidsdInterface* const*>(m_pInterface) : nullptr;
}

void* CTolvSchMng::CreateInstance() const {
  const tagQelidsdInterface* t = procs();
  return t && t->CreateInstance ? t->CreateInstance() : nullptr;
}

// Answers 0 whether or not an entry was called.
int CTolvSchMng::DeleteInstance(void* instance) const {
  const tagQelidsdInterface* t = procs();
  if (t && t->DeleteInstance) t->DeleteInstance(instance);
  return 0;
}

int CTolvSchMng::OptSetting(void* instance, QELNSCH_SETTING_FLAGS flag, unsigned value) const {
  const tagQelidsdInterface* t = procs();
  return t && t->OptSetting ? t->OptSetting(instance, flag, value) : kNoEntry;
}

// Without an entry the answer is 0, not kNoEntry, and report is not called.
int CTolvSchMng::Search(void* instance, const char* address, QelidsdReportCallback report,
                        void* context) const {
  const tagQelidsdInterface* t = procs();
  return t && t->Search ? t->Search(instance, address, report, context) : 0;
}

int CTolvSchMng::SearchByIpv6(void* instance, const char* address, QelidsdReportCallback report,
                              void* context) const {
  const tagQelidsdInterface* t = procs();
  return t && t->SearchByIpv6 ? t->SearchByIpv6(instance, address, report, context) : 0;
}

int CTolvSchMng::CancelSearch(void* instance) const {
  const tagQelidsdInterface* t = procs();
  if (t && t->CancelSearch) t->CancelSearch(instance);
  return 0;
}

int CTolvSchMng::EnumSearchInfo(void* instance, tagSearchPrinterInfo* info, unsigned* count) const {
  const tagQelidsdInterface* t = procs();
  return t && t->EnumSearchInfo ? t->EnumSearchInfo(instance, info, count) : kNoEntry;
}

}  // namespace velmora::pdiscovery
