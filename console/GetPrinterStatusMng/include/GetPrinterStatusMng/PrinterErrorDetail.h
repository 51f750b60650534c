#pragma once
// One error a printer reports, and the current media of one input bin: the value types of a
// printer's refresh record.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CPrinterErrorDetail {
 public:
  void SetPriority(uint32_t priority) { m_priority = priority; }
  void SetSeverity(uint32_t severity) { m_severity = severity; }
  void SetSummary(const std::string& summary) { m_summary = summary; }
  void SetInkInfo(const std::vector<std::string>& ink) { m_inkInfo = ink; }
  void SetErrorCode(uint32_t code) { m_errorCode = code; }

  // 1-based position of the error in the printer's list.
  uint32_t Priority() const { return m_priority; }
  uint32_t Severity() const { return m_severity; }
  void Summary(std::string& out) const { out = m_summary; }
  const std::string& Summary() const { return m_summary; }
  // Ink colours or cartridges the error concerns, in the printer's order.
  void InkInfo(std::vector<std::string>& out) const { out = m_inkInfo; }
  const std::vector<std::string>& InkInfo() const { return m_inkInfo; }
  uint32_t Error_Code() const { return m_errorCode; }

 private:
  uint32_t m_priority = 0;
  uint32_t m_severity = 0;
  std::string m_summary;
  std::vector<std::string> m_inkInfo;
  uint32_t m_errorCode = 0;
};

struct INPUTBIN_CURRENT_MEDIA_INFO {
  std::string physicalInputbin;  // the bin's key in the printer's current custom paper types
  std::string logicalName;       // "roll_1", "roll_2", ...; empty when the printer names none
  std::string mediaId;           // the custom paper type loaded; empty when the bin holds none
  std::string paperSize;         // empty when reading it failed
  std::vector<std::pair<uint16_t, std::string>> mediaNames;  // (language id, name)
  uint32_t lingerLength = 0;                                 // the refresh does not ask for it: 0
};
