#pragma once
// The log lines of the calibration information, all through gPutLog.

#include "Logger/LogEntry.h"

// Component "app", empty detail.
#define CALIB_LOG_E(code, ...) VELMORA_APPLOG_E((code), __VA_ARGS__)
#define CALIB_LOG_I(code, ...) VELMORA_APPLOG_I((code), __VA_ARGS__)
#define CALIB_LOG_D(code, ...) VELMORA_APPLOG_D((code), __VA_ARGS__)
// No component and no detail.
#define CALIB_LOG_BARE(level, code, ...) \
  gPutLog((level), __FILE__, __LINE__, (code), nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, __VA_ARGS__)
#define CALIB_LOG_BARE_E(code, ...) CALIB_LOG_BARE(::velmora::logger::kError, (code), __VA_ARGS__)
