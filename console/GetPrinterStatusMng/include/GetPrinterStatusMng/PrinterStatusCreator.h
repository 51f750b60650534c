#pragma once
// Turns one printer answer into a status code.

#include <cstdint>
#include <string>

#include "GetPrinterStatusMng/PrinterStatusEnum.h"
#include "Logger/LogEntry.h"

class CPrinterStatusCreator {
 public:
  // Refused: 4. Without severity (no error details) the state ignoring case: "idle" 2,
  // "processing" 14, anything else 15. With severity: 16 to 111 in bands of 16 give 8 to 13;
  // any other severity 7, logged. The summary is not used.
  static PrinterStatusEnum create(const std::string& state, bool refused, uint32_t severity,
                                  const std::string& summary, const LoggingInfo* loggingInfo,
                                  bool hasSeverity);
};
