/*
 * Holds what one printer's refresh found: statuses by priority, a list of error details, media by
 * input bin, and identity texts. The methods take the same mutex before touching that data, so a
 * worker can fill the record while others read it. Each call is atomic only by itself: a status
 * and its detail are stored by separate calls, so a reader may see one without the other.
 */
#include "GetPrinterStatusMng/PrinterStatusEveryPrinter.h"

#include "status_log.h"

using Lock = std::lock_guard<std::mutex>;

CPrinterStatusEveryPrinter::CPrinterStatusEveryPrinter(uint32_t printerId, const std::string& portName,
                                                       const std::string& portType,
                                                       const std::string& portOption,
                                                       const LoggingInfo* loggingInfo, int32_t locationId,
                                                       int32_t nicIndex)
    : m_printerId(printerId),
      m_portName(portName),
      m_portType(portType),
      m_portOption(portOption),
      m_locationId(locationId),
      m_nicIndex(nicIndex),
      m_pLoggingInfo(loggingInfo) {}

// Drops only the statuses; the error details have their own clear, so emptying both takes two
// calls.
void CPrinterStatusEveryPrinter::ClearPrinterStatus() {
  Lock lock(m_mutex);
  m_statuses.clear();
}

void CPrinterStatusEveryPrinter::SetPrinterStatus(uint32_t priority, PrinterStatusEnum status) {
  Lock lock(m_mutex);
  // A second status for the same priority replaces the first, unlike error details, which are
  // appended.
  m_statuses[priority] = status;
}

void CPrinterStatusEveryPrinter::ClearPrinterErrorDetail() {
  Lock lock(m_mutex);
  m_errorDetails.clear();
}

void CPrinterStatusEveryPrinter::AddPrinterErrorDetail(uint32_t priority, uint32_t severity,
                                                       const std::string& summary,
                                                       const std::vector<std::string>& ink,
                                                       uint32_t errorCode) {
  CPrinterErrorDetail detail;
  detail.SetPriority(priority);
  detail.SetSeverity(severity);
  detail.SetSummary(summary);
  detail.SetInkInfo(ink);
  detail.SetErrorCode(errorCode);
  Lock lock(m_mutex);
  m_errorDetails.push_back(std::move(detail));
}

// The caller must hold the mutex: this takes no lock, and the returned pointer leads into the
// list, so it is good only until the lock is released or the list changes. With two details of one
// priority the first added is found. Null means none matched, and logPriority only chooses the
// wording of the log line.
const CPrinterErrorDetail* CPrinterStatusEveryPrinter::FindDetail(uint32_t priority, bool logPriority) const {
  if (m_errorDetails.empty()) {
    STATUS_LOG_I(m_pLoggingInfo, 0, "not exist error detail.");
    return nullptr;
  }
  for (const CPrinterErrorDetail& detail : m_errorDetails)
    if (detail.Priority() == priority) return &detail;
  if (logPriority)
    STATUS_LOG_E(m_pLoggingInfo, 0, "not exist error detail. (priority = %u)", priority);
  else
    STATUS_LOG_E(m_pLoggingInfo, 0, "not exist error detail.");
  return nullptr;
}

// The result is true whether or not a detail was found; on a miss the caller's detail keeps its
// old content, which the worker's loop relies on.
bool CPrinterStatusEveryPrinter::GetPrinterErrorDetail(uint32_t priority, CPrinterErrorDetail& detail) const {
  Lock lock(m_mutex);
  if (const CPrinterErrorDetail* found = FindDetail(priority, false)) detail = *found;
  return true;
}

// Status and detail are looked up separately under one lock, and either may be missing: a missing
// detail leaves the caller's object alone, while a missing status comes back as NoStatus. The
// result is true in both cases.
bool CPrinterStatusEveryPrinter::GetPrinterStatus(uint32_t priority, PrinterStatusEnum& status,
                                                  CPrinterErrorDetail& detail) const {
  Lock lock(m_mutex);
  if (const CPrinterErrorDetail* found = FindDetail(priority, true)) detail = *found;
  const auto stored = m_statuses.find(priority);
  if (stored == m_statuses.end()) {
    STATUS_LOG_I(m_pLoggingInfo, 0, "not exist status. (priority = %u)", priority);
    status = NoStatus;
  } else {
    status = stored->second;
  }
  STATUS_LOG_I(m_pLoggingInfo, 0, "CPrinterStatusEveryPrinter::GetPrinterStatus < (status = %lu)",
               static_cast<unsigned long>(status));
  return true;
}

bool CPrinterStatusEveryPrinter::GetPrinterErrorDetailNum(uint32_t& count) const {
  Lock lock(m_mutex);
  count = static_cast<uint32_t>(m_errorDetails.size());
  return true;
}

bool CPrinterStatusEveryPrinter::GetPrinterStatusNum(uint32_t& count) const {
  Lock lock(m_mutex);
  // No details still counts as one, because an error-free printer's status is stored at priority
  // 1; three details count as three.
  count = m_errorDetails.empty() ? 1 : static_cast<uint32_t>(m_errorDetails.size());
  return true;
}

void CPrinterStatusEveryPrinter::SetMacAddress(const std::vector<std::string>& addresses) {
  Lock lock(m_mutex);
  m_macAddresses = addresses;
}

std::vector<std::string> CPrinterStatusEveryPrinter::GetMacAddress() const {
  Lock lock(m_mutex);
  return m_macAddresses;
}

void CPrinterStatusEveryPrinter::SetDeviceLocation(const std::string& text) {
  Lock lock(m_mutex);
  m_deviceLocation = text;
}

std::string CPrinterStatusEveryPrinter::GetDeviceLocation() const {
  Lock lock(m_mutex);
  return m_deviceLocation;
}

void CPrinterStatusEveryPrinter::SetFirmVersion(const std::string& text) {
  Lock lock(m_mutex);
  m_firmVersion = text;
}

std::string CPrinterStatusEveryPrinter::GetFirmVersion() const {
  Lock lock(m_mutex);
  return m_firmVersion;
}

void CPrinterStatusEveryPrinter::SetEidInfo(const std::string& t1, const std::string& t2,
                                            const std::string& t3, const std::string& t4,
                                            const std::string& t5) {
  Lock lock(m_mutex);
  m_eidInfo[0] = t1;
  m_eidInfo[1] = t2;
  m_eidInfo[2] = t3;
  m_eidInfo[3] = t4;
  m_eidInfo[4] = t5;
}

void CPrinterStatusEveryPrinter::GetEidInfo(std::string* p1, std::string* p2, std::string* p3,
                                            std::string* p4, std::string* p5) const {
  Lock lock(m_mutex);
  std::string* const outs[] = {p1, p2, p3, p4, p5};
  // Null pointers are skipped, so a caller can ask for just the texts it wants.
  for (size_t i = 0; i < 5; ++i)
    if (outs[i]) *outs[i] = m_eidInfo[i];
}

void CPrinterStatusEveryPrinter::SetUniqueId(const std::string& text) {
  Lock lock(m_mutex);
  m_uniqueId = text;
}

std::string CPrinterStatusEveryPrinter::GetUniqueId() const {
  Lock lock(m_mutex);
  return m_uniqueId;
}

void CPrinterStatusEveryPrinter::AddInputbinCurrentInfo(const INPUTBIN_CURRENT_MEDIA_INFO& info) {
  Lock lock(m_mutex);
  // One entry per bin: later media for the same bin replace the earlier.
  m_currentMedia[info.physicalInputbin] = info;
}

bool CPrinterStatusEveryPrinter::GetInputbinCurMeidaInfo(
    std::vector<INPUTBIN_CURRENT_MEDIA_INFO>* list) const {
  if (!list) {
    STATUS_LOG_I(m_pLoggingInfo, 0, "invalid param.");
    return false;
  }
  Lock lock(m_mutex);
  // Appends, so entries the caller's list already holds stay in front.
  for (const auto& entry : m_currentMedia) list->push_back(entry.second);
  return true;
}
