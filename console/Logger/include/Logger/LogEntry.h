#pragma once
// The one log entry of every console-side module, and the logging descriptor filled at launch.
// Declaration only (target console_log_entry): the console's Logger module defines gPutLog, and
// each calibration application supplies its own.

#include <cstdint>
#include <memory>

// Logging descriptor, filled once at launch and passed by pointer; gPutLog ignores its fields.
struct LoggingInfo {
  char path[1024];  // the log folder: system setting "app_log_path", expanded
  char level[64];   // system setting "app_log_level"
  uint32_t mode;    // "app_log_rotate_mode" as a number, 0 when none
  uint32_t size;    // "app_log_rotate_size" (megabytes), 0 when none
  char appid[128];  // the module name, "OVC" in the console
};

// Formats the message (cut to 2047 characters) and hands it to the application's logger. The
// module name, level text, rotate size, rotate mode and log folder (positions 5 and 8 to 11) are
// accepted and ignored. Never fails towards the caller; safe from any thread.
void gPutLog(char level, const char* file, unsigned long line, uint32_t code, const char* moduleName,
             const char* component, const char* detail, const char* levelText, uint32_t rotateSize,
             uint32_t rotateMode, const char* logFolder, const char* format, ...)
    __attribute__((format(printf, 12, 13)));

namespace velmora::logger {

// Level letters, passed as numbers.
inline constexpr char kDebug = 'd';    // 100
inline constexpr char kError = 'e';    // 101
inline constexpr char kInfo = 'i';     // 105
inline constexpr char kTrace = 't';    // 116
inline constexpr char kWarning = 'w';  // 119

// The LoggingInfo fields for the positions of gPutLog that carry them (null and 0 without one).
inline const char* moduleOf(const LoggingInfo* info) { return info ? info->appid : nullptr; }
inline const char* levelTextOf(const LoggingInfo* info) { return info ? info->level : nullptr; }
inline uint32_t rotateSizeOf(const LoggingInfo* info) { return info ? info->size : 0; }
inline uint32_t rotateModeOf(const LoggingInfo* info) { return info ? info->mode : 0; }
inline const char* logFolderOf(const LoggingInfo* info) { return info ? info->path : nullptr; }

// A copy of the descriptor for threads that may outlive its owner to share; null for null.
inline std::shared_ptr<const LoggingInfo> sharedCopyOf(const LoggingInfo* info) {
  return info ? std::make_shared<const LoggingInfo>(*info) : nullptr;
}

}  // namespace velmora::logger

// The one family of console-side log lines; a module may give them shorter names of its own.
//
// A line with a LoggingInfo's fields (none when it is null), the given component and detail.
#define VELMORA_LOG_AS(info, letter, code, component, detail, ...)                                        \
  gPutLog((letter), __FILE__, __LINE__, (code), ::velmora::logger::moduleOf(info), (component), (detail), \
          ::velmora::logger::levelTextOf(info), ::velmora::logger::rotateSizeOf(info),                    \
          ::velmora::logger::rotateModeOf(info), ::velmora::logger::logFolderOf(info), __VA_ARGS__)

// A line with a LoggingInfo's fields, the component "app" and the empty detail.
#define VELMORA_LOG_WITH(info, letter, code, ...) \
  VELMORA_LOG_AS((info), (letter), (code), "app", "", __VA_ARGS__)

// A line with the component "app", the empty detail and no LoggingInfo.
#define VELMORA_APPLOG(level, code, ...) VELMORA_LOG_AS(nullptr, (level), (code), "app", "", __VA_ARGS__)
#define VELMORA_APPLOG_E(code, ...) VELMORA_APPLOG(::velmora::logger::kError, (code), __VA_ARGS__)
#define VELMORA_APPLOG_D(code, ...) VELMORA_APPLOG(::velmora::logger::kDebug, (code), __VA_ARGS__)
#define VELMORA_APPLOG_I(code, ...) VELMORA_APPLOG(::velmora::logger::kInfo, (code), __VA_ARGS__)

// A line with neither component nor detail nor LoggingInfo.
#define VELMORA_BARELOG(level, code, ...) \
  VELMORA_LOG_AS(nullptr, (level), (code), nullptr, nullptr, __VA_ARGS__)
#define VELMORA_BARELOG_E(code, ...) VELMORA_BARELOG(::velmora::logger::kError, (code), __VA_ARGS__)
