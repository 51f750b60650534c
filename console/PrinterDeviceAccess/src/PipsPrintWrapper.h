#pragma once
// Binding of the print-status plug-in "qelbclPrint.plugin", and the error details of the last
// successful status poll (ordered by the printer's detail item id).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CommLibWrapper.h"
#include "velmora/print_status_binding.h"

class CPipsPrintWrapper : public CCommLibWrapper {
 public:
  bool Initialize() override;
  const char* GetDllName() const override;

  // The flag-selected texts of PPGetStatuses: replaces *texts by flag -> text. 6 for a null map,
  // 1 when the export is missing, else its code.
  virtual unsigned GetStatuses(const tagPipsConfig* config, uint64_t flags,
                               std::map<uint64_t, std::string>* texts);
  // The same for PPGetCapabilities, adding to *texts (a flag present keeps its text).
  virtual unsigned GetCapabilities(const tagPipsConfig* config, uint64_t* flags,
                                   std::map<uint64_t, std::string>* texts);
  virtual unsigned PPGetCurrentPapersizeInfo(const tagPipsConfig* config, const char* physicalInputbin,
                                             tagPP_PAPERSIZE_INFO* info);
  virtual void ReleaseIString(tagPipsIString* list, unsigned count);

  // Calls the export and writes the record to the debug log.
  unsigned PPGetStatusInfo(const tagPipsConfig* config, tagPPStatusInfo** info, unsigned* flags);
  unsigned PPGetCapabilityInfo(const tagPipsConfig* config, tagPPCapabilityInfo** info, unsigned* flags);
  unsigned PPReleaseStatusInfo(tagPPStatusInfo* info);
  unsigned PPReleaseCapabilityInfo(tagPPCapabilityInfo* info);
  unsigned PPGetJobDetail(const tagPipsConfig* config, unsigned long* count, const char (*ids)[32],
                          tagPPJOB_DETAIL* details, unsigned kinds);
  unsigned PPGetQueuedJobId(const tagPipsConfig* config, char (*ids)[32], unsigned long* count);

  // Error-detail store: each insertion is false when the item id is already present.
  bool AddErrorSeverity(uint32_t itemId, uint32_t severity);
  bool AddErrorSummary(uint32_t itemId, const std::string& summary);
  bool AddErrorInkInfo(uint32_t itemId, const std::vector<std::string>& ink);
  bool AddErrorErrorCode(uint32_t itemId, uint32_t code);
  void ClearErrorAll();
  uint32_t GetErrorSeverityNum() const { return uint32_t(m_severities.size()); }
  uint32_t GetErrorSummaryNum() const { return uint32_t(m_summaries.size()); }
  uint32_t GetErrorInkInfoNum() const { return uint32_t(m_inks.size()); }
  // The detail at position index (from 1, 0 read as 1) in ascending item-id order; false when
  // there is none or one of its parts is missing.
  bool GetPrinterErrorDetailNoCommunication(uint32_t index, uint32_t* severity, std::string* summary,
                                            std::vector<std::string>* ink, uint32_t* code) const;

 private:
  void DumpStatus(const tagPPStatusInfo* info) const;

  // The binding rule's seven names; PPGetStatuses, PPGetCapabilities and PPReleaseIString are
  // looked up at each call.
  velmora::PrintStatusBinding m_exports;

  std::map<uint32_t, uint32_t> m_severities;
  std::map<uint32_t, std::string> m_summaries;
  std::map<uint32_t, std::vector<std::string>> m_inks;
  std::map<uint32_t, uint32_t> m_errorCodes;
};
