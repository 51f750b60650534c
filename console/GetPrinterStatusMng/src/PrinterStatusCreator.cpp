/*
 * Turns a printer's answer into one status code: a refusal wins over everything, the state text
 * decides when there is no severity, and otherwise the severity does.
 */
#include "GetPrinterStatusMng/PrinterStatusCreator.h"

#include <strings.h>

#include "status_log.h"

PrinterStatusEnum CPrinterStatusCreator::create(const std::string& state, bool refused, uint32_t severity,
                                                const std::string&, const LoggingInfo* loggingInfo,
                                                bool hasSeverity) {
  if (refused) return ResponseStatusNG;
  if (!hasSeverity) {
    if (strcasecmp(state.c_str(), "idle") == 0) return Idle;
    if (strcasecmp(state.c_str(), "processing") == 0) return Processing;
    return OtherState;
  }
  const uint32_t band = severity / 16;
  // Severities 16 to 111 give bands 1 to 6 and codes 8 to 13; 15 and 112 fall outside.
  if (band >= 1 && band <= 6) return static_cast<PrinterStatusEnum>(band + 7);
  STATUS_LOG(loggingInfo, ::velmora::logger::kError, 0, "severity Unknown(%d) status = %d",
             static_cast<int>(severity), static_cast<int>(SeverityOutOfRange));
  return SeverityOutOfRange;
}
