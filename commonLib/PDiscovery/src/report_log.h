#pragma once
// The log lines written for every printer a search reports.

#include <cstdint>

#include "logsink/logsink.h"
#include "velmora/discovery.h"

namespace velmora::pdiscovery {

inline void logSearchedPrinter(const tagPDPrinterInfo& info, const char* deviceId, uint32_t portType) {
  COMLOG_I(0, "Searched Printer Info -- >");
  COMLOG_I(0, "serialNo = %s", info.serialNo);
  COMLOG_I(0, "deviceName = %s", info.deviceName);
  COMLOG_I(0, "port = %s", info.port);
  COMLOG_I(0, "deviceId = %s", deviceId);
  COMLOG_I(0, "portType = %d", static_cast<int>(portType));
  COMLOG_I(0, "Searched Printer Info < --");
}

}  // namespace velmora::pdiscovery
