#pragma once
// The log lines of the device-access module, all through gPutLog.

#include "Logger/LogEntry.h"

// Component "app", empty detail.
#define DA_LOG(level, code, ...) VELMORA_APPLOG((level), (code), __VA_ARGS__)
#define DA_LOG_E(code, ...) VELMORA_APPLOG_E((code), __VA_ARGS__)
#define DA_LOG_I(code, ...) VELMORA_APPLOG_I((code), __VA_ARGS__)
#define DA_LOG_D(code, ...) VELMORA_APPLOG_D((code), __VA_ARGS__)

// With the object's m_pLoggingInfo, neither component nor detail.
#define DA_LOG_INFO(level, code, ...) \
  VELMORA_LOG_AS(m_pLoggingInfo, (level), (code), nullptr, nullptr, __VA_ARGS__)
#define DA_LOG_INFO_E(code, ...) DA_LOG_INFO(::velmora::logger::kError, (code), __VA_ARGS__)

// Neither component nor detail nor logging information.
#define DA_LOG_BARE(level, code, ...) VELMORA_BARELOG((level), (code), __VA_ARGS__)
