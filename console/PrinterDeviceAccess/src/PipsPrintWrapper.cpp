/*
 * Reads printer status, capabilities, job and paper information through the print plug-in, and
 * keeps a separate store of error details. Most exports are bound once by Initialize into
 * m_exports; the text-list functions are looked up on each call, and their lists go back through
 * ReleaseIString. The error store is made of four containers keyed by item ID, filled by the
 * AddError methods and emptied by ClearErrorAll. GetPrinterErrorDetailNoCommunication answers from
 * that store alone, without calling the plug-in.
 */
#include "PipsPrintWrapper.h"

#include <iterator>

#include "device_access_log.h"
#include "device_access_util.h"

using velmora::logger::kDebug;
using velmora::printerdeviceaccess::ScopeExit;
using velmora::printerdeviceaccess::textOf;

const char* CPipsPrintWrapper::GetDllName() const { return "qelbclPrint.plugin"; }

bool CPipsPrintWrapper::Initialize() {
  // Done before Bind, so pointers from an earlier load are gone even if the lookups never run.
  m_exports = velmora::PrintStatusBinding{};
  return Bind({"print", "failed to load the library.", "GetProcAddress(%s) failed."},
              [this]() -> const char* {
                const char* missing = nullptr;
                LookUpNoting(m_exports.PPGetStatusInfo, "PPGetStatusInfo", &missing);
                LookUpNoting(m_exports.PPGetCapabilityInfo, "PPGetCapabilityInfo", &missing);
                LookUpNoting(m_exports.PPReleaseStatusInfo, "PPReleaseStatusInfo", &missing);
                LookUpNoting(m_exports.PPReleaseCapabilityInfo, "PPReleaseCapabilityInfo", &missing);
                LookUpNoting(m_exports.PPGetJobDetail, "PPGetJobDetail", &missing);
                LookUpNoting(m_exports.PPGetQueuedJobId, "PPGetQueuedJobId", &missing);
                LookUpNoting(m_exports.PPGetCurrentPapersizeInfo, "PPGetCurrentPapersizeInfo", &missing);
                return missing;
              });
}

unsigned CPipsPrintWrapper::PPGetStatusInfo(const tagPipsConfig* config, tagPPStatusInfo** info,
                                            unsigned* flags) {
  const unsigned code = m_exports.PPGetStatusInfo(config, info, flags);
  // The dump runs whatever the code is, so *info is read after a failed call too; callers should
  // set it to null beforehand.
  DumpStatus(info ? *info : nullptr);
  return code;
}

void CPipsPrintWrapper::DumpStatus(const tagPPStatusInfo* info) const {
  if (!info) {
    DA_LOG_BARE(kDebug, 0, "PPSTATUSINFO * is NULL");
    return;
  }
  DA_LOG_BARE(kDebug, 0, "status = %s", textOf(info->pStatus).c_str());
  const tagPPStatusDetailListItem* items = info->pStatusDetailListItem;
  if (!items) {
    DA_LOG_BARE(kDebug, 0, "pPStatus->pStatusDetailListItem * is NULL");
    return;
  }
  // statusDetailListNum is trusted as the length of the array, so it must match what items points
  // to.
  for (uint32_t i = 0; i < info->statusDetailListNum; ++i) {
    const tagPPStatusDetailListItem& item = items[i];
    DA_LOG_BARE(kDebug, 0, "[%u]itemId = %u, severity = %x, pSummary = %s, errorCode = %u, suffixCode = %u",
                i, unsigned(item.itemId), unsigned(item.severity), textOf(item.pSummary).c_str(),
                unsigned(item.errorCode), unsigned(item.suffixCode));
    // An item without an ink array is skipped whatever its additionalInkNum says, and the loop
    // goes on with the next item.
    if (!item.ppAdditionalInk) continue;
    for (uint32_t k = 0; k < item.additionalInkNum; ++k)
      DA_LOG_BARE(kDebug, 0, "[%u]additional ink = %s", k, textOf(item.ppAdditionalInk[k]).c_str());
  }
}

unsigned CPipsPrintWrapper::PPGetCapabilityInfo(const tagPipsConfig* config, tagPPCapabilityInfo** info,
                                                unsigned* flags) {
  return m_exports.PPGetCapabilityInfo(config, info, flags);
}

unsigned CPipsPrintWrapper::PPReleaseStatusInfo(tagPPStatusInfo* info) {
  return m_exports.PPReleaseStatusInfo(info);
}

unsigned CPipsPrintWrapper::PPReleaseCapabilityInfo(tagPPCapabilityInfo* info) {
  return m_exports.PPReleaseCapabilityInfo(info);
}

unsigned CPipsPrintWrapper::PPGetJobDetail(const tagPipsConfig* config, unsigned long* count,
                                           const char (*ids)[32], tagPPJOB_DETAIL* details, unsigned kinds) {
  // This operation and the next two check their pointer and return PIPS_ERR_GENERAL when it is
  // unbound, unlike the plain forwarders above.
  if (!m_exports.PPGetJobDetail) {
    DA_LOG_E(0, "m_funcPPGetJobDetail is NULL.");
    return PIPS_ERR_GENERAL;
  }
  return m_exports.PPGetJobDetail(config, count, ids, details, kinds);
}

unsigned CPipsPrintWrapper::PPGetQueuedJobId(const tagPipsConfig* config, char (*ids)[32],
                                             unsigned long* count) {
  if (!m_exports.PPGetQueuedJobId) {
    DA_LOG_E(0, "m_funcPPGetQueuedJobId is NULL.");
    return PIPS_ERR_GENERAL;
  }
  return m_exports.PPGetQueuedJobId(config, ids, count);
}

unsigned CPipsPrintWrapper::PPGetCurrentPapersizeInfo(const tagPipsConfig* config,
                                                      const char* physicalInputbin,
                                                      tagPP_PAPERSIZE_INFO* info) {
  if (!m_exports.PPGetCurrentPapersizeInfo) {
    DA_LOG_E(0, "do not load PPGetCurrentPapersizeInfo function.");
    return PIPS_ERR_GENERAL;
  }
  return m_exports.PPGetCurrentPapersizeInfo(config, physicalInputbin, info);
}

// On success *texts is replaced as a whole, so entries from an earlier query do not survive; on
// failure it is left untouched. GetCapabilities, in contrast, adds to the map it is given.
unsigned CPipsPrintWrapper::GetStatuses(const tagPipsConfig* config, uint64_t flags,
                                        std::map<uint64_t, std::string>* texts) {
  if (!texts) {
    DA_LOG_E(0, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  decltype(m_exports.PPGetStatuses) getStatuses = nullptr;
  if (!LookUp(getStatuses, "PPGetStatuses")) {
    DA_LOG_E(0, "failed to get the pointer of PPGetStatuses function.");
    return PIPS_ERR_GENERAL;
  }
  // A separate variable of the exact type the export takes by address; the caller's flags are a
  // by-value copy, so nothing is reported back through them.
  unsigned long long asked = flags;
  tagPipsIString* list = nullptr;
  unsigned count = 0;
  const unsigned code = getStatuses(config, &asked, &list, &count);
  // Placed ahead of the checks so that a list returned together with an error is released as well.
  // It runs when the function returns, after the texts have been copied.
  const ScopeExit release([&] {
    if (list) ReleaseIString(list, count);
  });
  // A missing list counts as a failure even with code 0, which is then replaced by
  // PIPS_ERR_GENERAL so that the caller does not see success. An empty but non-null list passes
  // and empties *texts.
  if (code != 0 || !list) {
    DA_LOG_E(code, "failed to get the statuses of printer. [%lu]", static_cast<unsigned long>(asked));
    return code != 0 ? code : PIPS_ERR_GENERAL;
  }
  std::map<uint64_t, std::string> answered;
  // Entries without text are left out, so a missing key means that no text was given. If a flag
  // occurs twice, the later text wins.
  for (unsigned i = 0; i < count; ++i)
    if (list[i].pText) answered[list[i].flag] = textOf(list[i].pText);
  texts->swap(answered);
  return 0;
}

// flags works in both directions: it carries the request in and the plug-in's value out. The value
// is written back before the code is checked, so the caller's flags may change even when the call
// fails.
unsigned CPipsPrintWrapper::GetCapabilities(const tagPipsConfig* config, uint64_t* flags,
                                            std::map<uint64_t, std::string>* texts) {
  if (!flags || !texts) {
    DA_LOG_E(0, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  decltype(m_exports.PPGetCapabilities) getCapabilities = nullptr;
  if (!LookUp(getCapabilities, "PPGetCapabilities")) {
    DA_LOG_E(0, "failed to get the pointer of PPGetCapabilities function.");
    return PIPS_ERR_GENERAL;
  }
  unsigned long long asked = *flags;
  tagPipsIString* list = nullptr;
  unsigned count = 0;
  const unsigned code = getCapabilities(config, &asked, &list, &count);
  *flags = asked;
  const ScopeExit release([&] {
    if (list) ReleaseIString(list, count);
  });
  if (code != 0) return code;
  // emplace keeps a text already stored under the same flag, so earlier entries win over new ones.
  // A null list with code 0 adds nothing and is still a success.
  for (unsigned i = 0; list && i < count; ++i) texts->emplace(list[i].flag, textOf(list[i].pText));
  return 0;
}

// Shared by GetStatuses and GetCapabilities, whose guards call it only for a non-null list. The
// count must be the one returned with that list.
void CPipsPrintWrapper::ReleaseIString(tagPipsIString* list, unsigned count) {
  decltype(m_exports.PPReleaseIString) release = nullptr;
  if (!LookUp(release, "PPReleaseIString")) {
    DA_LOG_E(0, "failed to get the pointer of PPReleaseIString function.");
    return;
  }
  release(list, count);
}

// ---- Error details ---------------------------------------------------------------------------------

bool CPipsPrintWrapper::AddErrorSeverity(uint32_t itemId, uint32_t severity) {
  // As in the other AddError methods, the first value for an item ID stays: adding the same ID
  // again changes nothing and returns false. ClearErrorAll has to run before new values can
  // replace old ones.
  return m_severities.emplace(itemId, severity).second;
}

bool CPipsPrintWrapper::AddErrorSummary(uint32_t itemId, const std::string& summary) {
  return m_summaries.emplace(itemId, summary).second;
}

bool CPipsPrintWrapper::AddErrorInkInfo(uint32_t itemId, const std::vector<std::string>& ink) {
  return m_inks.emplace(itemId, ink).second;
}

bool CPipsPrintWrapper::AddErrorErrorCode(uint32_t itemId, uint32_t code) {
  return m_errorCodes.emplace(itemId, code).second;
}

void CPipsPrintWrapper::ClearErrorAll() {
  // The four containers are cleared together because a lookup joins them by item ID; a leftover
  // summary or code could otherwise be paired with a new severity.
  m_severities.clear();
  m_summaries.clear();
  m_inks.clear();
  m_errorCodes.clear();
}

// The severities decide which errors exist and in what order; the other containers are searched
// with the item ID found there. Null output pointers are skipped, and on failure none of the
// outputs is written.
bool CPipsPrintWrapper::GetPrinterErrorDetailNoCommunication(uint32_t index, uint32_t* severity,
                                                             std::string* summary,
                                                             std::vector<std::string>* ink,
                                                             uint32_t* code) const {
  // Positions count from 1, and 0 is taken as 1. With three stored severities, 0 and 1 both give
  // the first, 3 gives the third and 4 fails; with none stored, every index fails.
  const uint32_t position = index == 0 ? 1 : index;
  if (position > m_severities.size()) {
    DA_LOG_E(0, "fail error_detail_info count");
    return false;
  }
  auto severityAt = m_severities.begin();
  // The check above guarantees position - 1 is below the size, so the iterator cannot reach the
  // end.
  std::advance(severityAt, position - 1);
  const uint32_t itemId = severityAt->first;
  const auto summaryAt = m_summaries.find(itemId);
  const auto codeAt = m_errorCodes.find(itemId);
  // Severity, summary and error code are all required, so an item for which only some of them were
  // added is reported as a failure.
  if (summaryAt == m_summaries.end() || codeAt == m_errorCodes.end()) {
    DA_LOG_E(0, "fail error_detail_info count");
    return false;
  }
  if (severity) *severity = severityAt->second;
  if (summary) *summary = summaryAt->second;
  if (code) *code = codeAt->second;
  // Ink is optional: without an entry the call still succeeds and *ink keeps its previous
  // contents, so a caller reusing one vector should clear it between calls.
  if (const auto inkAt = m_inks.find(itemId); inkAt != m_inks.end() && ink) *ink = inkAt->second;
  return true;
}
