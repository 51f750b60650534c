#pragma once
// The log lines of the device-access module, all through gPutLog.

#include "Logger/LogEntry.h"

namespace velmora::printerdeviceaccess {

// The logging information's fields for the positions of gPutLog that carry them (null when none).
inline const char* moduleOf(const LoggingInfo* info) { return info ? info->appid : nullptr; }
inline const char* levelTextOf(const LoggingInfo* info) { return info ? info->level : nullptr; }
inline uint32_t rotateSizeOf(const LoggingInfo* info) { return info ? info->size : 0; }
inline uint32_t rotateModeOf(const LoggingInfo* info) { return info ? info->mode : 0; }
inline const char* logFolderOf(const LoggingInfo* info) { return info ? info->path : nullptr; }

}  // namespace velmora::printerdeviceaccess

// Component "app", empty detail.
#define DA_LOG(level, code, ...) VELMORA_APPLOG((level), (code), __VA_ARGS__)
#define DA_LOG_E(code, ...) VELMORA_APPLOG_E((code), __VA_ARGS__)
#define DA_LOG_I(code, ...) VELMORA_APPLOG_I((code), __VA_ARGS__)
#define DA_LOG_D(code, ...) VELMORA_APPLOG_D((code), __VA_ARGS__)

// With a LoggingInfo's fields, the given component and detail.
#define DA_LOG_WITH(info, level, code, component, detail, ...)                                              \
  gPutLog((level), __FILE__, __LINE__, (code), ::velmora::printerdeviceaccess::moduleOf(info), (component), \
          (detail), ::velmora::printerdeviceaccess::levelTextOf(info),                                      \
          ::velmora::printerdeviceaccess::rotateSizeOf(info),                                               \
          ::velmora::printerdeviceaccess::rotateModeOf(info),                                               \
          ::velmora::printerdeviceaccess::logFolderOf(info), __VA_ARGS__)

// Neither component nor detail nor logging information.
#define DA_LOG_BARE(level, code, ...) VELMORA_BARELOG((level), (code), __VA_ARGS__)
