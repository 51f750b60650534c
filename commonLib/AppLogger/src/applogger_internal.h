#pragma once
// Internals of the logger plug-in shared by its write, rotation and extraction code.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "velmora/applogger.h"

// The three exports keep default visibility; everything else of the plug-in is hidden.
#define APPLOGGER_EXPORT __attribute__((visibility("default")))

namespace velmora::applogger {

constexpr uint64_t kDefaultMaxSize = 104857600;  // 0x6400000
constexpr unsigned kWriteLockTimeoutMs = 50;
constexpr unsigned kFileLockTimeoutMs = 1000;  // rotation and extraction
constexpr size_t kLevelsSize = 64;
constexpr size_t kTimeTextSize = 64;
constexpr size_t kTimeTextLength = 25;  // 2024-05-01T09:30:00+09:00
constexpr size_t kModuleNameSize = 255;
// Fixed lock sub-folder shared by every process, so writers of all applications contend.
constexpr const char kLockFolderName[] = "com.velmora.qelbclLogger";

// Self-diagnosis log "AppLoggerDF.log" in the working folder, written only while
// APPLOGGER_DOGFOOD_LEVEL lists levels.
extern const tagAPPLOGGER_INFO_t DOGFOOD_LOG;
int ALDF_GetLogLevel(char* buf, size_t size);
void dogfood(int line, const char* component, char level, const char* message);
#define APPLOGGER_DOGFOOD(component, level, message) \
  ::velmora::applogger::dogfood(__LINE__, (component), (level), (message))

bool get_time_string(char* buf, size_t size);
double getTimezone();
void get_process_module_name(char* out, size_t size);
const std::string& processModuleName();    // at most 254 characters, "unknown" when not found
const char* baseNameOf(const char* path);  // the part after the last "/" followed by a character
char* getFileName(char* path);

// The settings' texts, bounded to their widths. False when logPath is empty or unterminated.
bool copyLogPath(const tagAPPLOGGER_INFO_t* info, char (&out)[sizeof(tagAPPLOGGER_INFO_t::logPath)]);
const char* fieldSeparator(const tagAPPLOGGER_INFO_t* info, char (&buf)[3]);
const char* recordSeparator(const tagAPPLOGGER_INFO_t* info, char (&buf)[3]);
int64_t rotationThreshold(const tagAPPLOGGER_INFO_t* info);

// Rotation of a log whose lock is held; log: the log's stat (size and permissions).
bool doRotation(const char* path, int mode, int64_t threshold, const struct stat& log);
bool rotate_mode_2(const char* path);
bool rotate_mode_4(const char* path, int64_t threshold, const struct stat& log);
bool create_uniq_path(const char* path, char* out, size_t size);
// Removes the work files (the log path, "." and three digits) a killed rotation left behind.
void removeStaleWorkFiles(const char* path);

bool log_should_be_extracted(const char* record, size_t levelIndex, const char* levels, int64_t from,
                             int64_t to);
int64_t from_rfc3339(const char* text);
bool remove_trailing_record_separator(char* text, const char* separator);

}  // namespace velmora::applogger
