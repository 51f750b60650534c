// alWrite: one record appended to a log file under the file's lock shared by all processes.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "admbase/admbase.h"
#include "applogger_internal.h"
#include "log_writers.h"
#include "velmora/export_guard.h"

namespace velmora::applogger {
namespace {

constexpr const char kRecordFormat[] = "%s%s%c%s%#010x%s%s%s%s%s%s%s%s%s%u%s%s%s%s%s%u%s";
constexpr const char kNullText[] = "(null)";
constexpr size_t kSourcePathBufferSize = 1024;

size_t decimalLength(unsigned value) {
  size_t n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

size_t hexFieldLength(unsigned value) {  // "%#010x"
  if (value == 0) return 10;
  size_t digits = 0;
  for (unsigned v = value; v; v >>= 4) ++digits;
  return digits + 2 > 10 ? digits + 2 : 10;
}

const char* orNull(const char* text) { return text ? text : kNullText; }

// A CR or LF inside a caller's text would start a forged record; they become spaces.
void blankLineBreaks(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
}

// Step 3: the enabled level letters; a getter may override the record's defaults.
void enabledLevels(const tagAPPLOGGER_INFO_t* info, char (&levels)[kLevelsSize]) {
  std::memset(levels, 0, sizeof levels);
  const bool haveGetter = info->getLevels != nullptr;
  if (haveGetter && info->getLevels(levels, sizeof levels) != 0) {
    levels[sizeof levels - 1] = '\0';
    return;
  }
  std::memset(levels, 0, sizeof levels);
  const size_t n = strnlen(info->defaultLevels, sizeof info->defaultLevels);
  const size_t kept = n < sizeof levels - 1 ? n : sizeof levels - 1;
  std::memcpy(levels, info->defaultLevels, kept);
  if (kept < n)
    APPLOGGER_DOGFOOD("log_should_be_written", 'e',
                      haveGetter ? "failed to get runtime loglevel and to copy default loglevel."
                                 : "failed to copy default loglevel.");
}

// A '\0' letter is never enabled, not even by '*': it would end the record text early.
bool levelEnabled(const char* levels, char level) {
  const size_t n = std::strlen(levels);
  return level != '\0' && (std::memchr(levels, level, n) || std::memchr(levels, '*', n));
}

}  // namespace

const tagAPPLOGGER_INFO_t DOGFOOD_LOG = [] {
  tagAPPLOGGER_INFO_t info{};
  std::strcpy(info.logPath, "AppLoggerDF.log");
  std::strcpy(info.appId, "ALDF:1");
  info.getLevels = &ALDF_GetLogLevel;
  return info;
}();

int ALDF_GetLogLevel(char* buf, size_t size) {
  const char* value = std::getenv("APPLOGGER_DOGFOOD_LEVEL");
  if (!buf || size == 0 || !value || !*value) return 0;
  const size_t n = strnlen(value, size - 1);
  std::memcpy(buf, value, n);
  buf[n] = '\0';
  return 1;
}

void dogfood(int line, const char* component, char level, const char* message) {
  alWrite(__FILE__, line, const_cast<tagAPPLOGGER_INFO_t*>(&DOGFOOD_LOG), component, nullptr, 0, level,
          message);
}

double getTimezone() {
  const time_t now = time(nullptr);
  struct tm local {};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<double>(local.tm_gmtoff);
}

bool get_time_string(char* buf, size_t size) {
  if (!buf || size == 0) return false;
  const time_t now = time(nullptr);
  struct tm local {};
  if (!localtime_r(&now, &local)) std::memset(&local, 0, sizeof local);
  // The offset of the same breakdown, so that time and offset always agree across a DST change.
  const long offset = local.tm_gmtoff;
  const long absolute = offset < 0 ? -offset : offset;
  // Sign written separately: "%+03d" of the hours alone would print -00:30 as +00:30.
  return snprintfMac(buf, size, "%4d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     offset < 0 ? '-' : '+', absolute / 3600, (absolute / 60) % 60) != -1;
}

const char* baseNameOf(const char* path) {
  if (!path) return "";
  if (strnlen(path, kSourcePathBufferSize) >= kSourcePathBufferSize) return path;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' && p[1] != '\0') name = p + 1;
  return name;
}

char* getFileName(char* path) { return const_cast<char*>(baseNameOf(path)); }

void get_process_module_name(char* out, size_t size) {
  if (!out || size == 0) return;
  // The executable of a process never changes; read it once. Never destroyed, so that records
  // written from exit handlers and static destructors still find it.
  static const std::string* const module = [] {
    char exe[1024];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return new std::string("unknown");
    exe[n] = '\0';
    return new std::string(std::string(baseNameOf(exe)).substr(0, kModuleNameSize - 1));
  }();
  const size_t limit = size < kModuleNameSize ? size : kModuleNameSize;
  const size_t n = module->size() < limit - 1 ? module->size() : limit - 1;
  std::memcpy(out, module->data(), n);
  out[n] = '\0';
}

bool copyLogPath(const tagAPPLOGGER_INFO_t* info, char (&out)[sizeof(tagAPPLOGGER_INFO_t::logPath)]) {
  const size_t n = strnlen(info->logPath, sizeof info->logPath);
  if (n == 0 || n == sizeof info->logPath) return false;
  std::memcpy(out, info->logPath, n + 1);
  return true;
}

namespace {
const char* separator(const char (&field)[3], char (&buf)[3], const char* fallback) {
  if (field[0] == '\0') return fallback;
  const size_t n = strnlen(field, 2);
  std::memcpy(buf, field, n);
  buf[n] = '\0';
  return buf;
}
}  // namespace

const char* fieldSeparator(const tagAPPLOGGER_INFO_t* info, char (&buf)[3]) {
  return separator(info->fieldSep, buf, ";");
}

const char* recordSeparator(const tagAPPLOGGER_INFO_t* info, char (&buf)[3]) {
  return separator(info->recordSep, buf, "\r\n");
}

bool lockFilePath(const char* logPath, char* out, size_t size) {
  char folder[1024];
  return logPath && out && admbase::getTemporaryDirectoryPath(folder, sizeof folder) &&
         admbase::PathAppend(folder, kLockFolderName) && admbase::createMutexName(folder, logPath, out, size);
}

int lock(const tagAPPLOGGER_INFO_t* info, void** handle, unsigned timeoutMs) {
  char logPath[sizeof info->logPath];
  char path[1024];
  if (!info || !handle || !copyLogPath(info, logPath) || !lockFilePath(logPath, path, sizeof path))
    return 2;  // no lock can be taken on a path that cannot be formed
  return admbase::multi_thread_lock(path, handle, timeoutMs);
}

void unlock(void* handle) {
  if (handle) admbase::multi_thread_unlock(handle);
}

}  // namespace velmora::applogger

using namespace velmora::applogger;

extern "C" APPLOGGER_EXPORT int alWrite(const char* file, int line, tagAPPLOGGER_INFO_t* info,
                                        const char* component, const char* detail, unsigned code, int level,
                                        const char* message) {
  return velmora::guardExport(APPLOGGER_WRITE_FAILED, APPLOGGER_WRITE_FAILED, [&]() -> int {
    if (!info) return APPLOGGER_WRITE_NO_INFO;
    char timeText[kTimeTextSize];
    if (!get_time_string(timeText, sizeof timeText)) timeText[0] = '\0';

    char levels[kLevelsSize];
    enabledLevels(info, levels);
    const char letter = static_cast<char>(level);
    if (!levelEnabled(levels, letter)) return APPLOGGER_WRITE_FILTERED;

    alRotate(info);  // a failed rotation only lets the file grow

    char logPath[sizeof info->logPath];
    if (!copyLogPath(info, logPath)) return APPLOGGER_WRITE_FAILED;
    const unsigned pid = static_cast<unsigned>(getpid());
    char module[kModuleNameSize];
    get_process_module_name(module, sizeof module);
    char fsBuf[3], rsBuf[3];
    const char* fs = fieldSeparator(info, fsBuf);
    const char* rs = recordSeparator(info, rsBuf);
    char appId[sizeof info->appId];
    const size_t appIdLength = strnlen(info->appId, sizeof appId - 1);
    std::memcpy(appId, info->appId, appIdLength);
    appId[appIdLength] = '\0';
    const char* source = baseNameOf(file);
    const char* componentText = orNull(component);
    const char* detailText = orNull(detail);
    const char* messageText = orNull(message);

    const size_t fsLength = std::strlen(fs);
    const size_t timeLength = std::strlen(timeText);
    const size_t moduleLength = std::strlen(module);
    const size_t componentLength = std::strlen(componentText);
    const size_t detailLength = std::strlen(detailText);
    const size_t messageLength = std::strlen(messageText);
    // Offsets of the caller's free texts in the record, for blanking their line breaks.
    const size_t componentAt = timeLength + fsLength + 1 + fsLength + hexFieldLength(pid) + fsLength +
                               moduleLength + fsLength + appIdLength + fsLength;
    const size_t detailAt = componentAt + componentLength + fsLength;
    const size_t messageAt = detailAt + detailLength + fsLength + decimalLength(code) + fsLength;
    const size_t total = messageAt + messageLength + fsLength + std::strlen(source) + fsLength +
                         decimalLength(static_cast<unsigned>(line)) + std::strlen(rs);
    if (total >= static_cast<size_t>(INT_MAX)) return APPLOGGER_WRITE_FAILED;

    char* record = static_cast<char*>(std::malloc(total + 1));
    if (!record) return APPLOGGER_WRITE_FAILED;
    const int formatted = snprintfMac(record, total + 1, kRecordFormat, timeText, fs, letter, fs, pid, fs,
                                      module, fs, appId, fs, componentText, fs, detailText, fs, code, fs,
                                      messageText, fs, source, fs, static_cast<unsigned>(line), rs);
    if (formatted < 0 || static_cast<size_t>(formatted) != total) {
      std::free(record);
      return APPLOGGER_WRITE_FAILED;
    }
    blankLineBreaks(record + componentAt, componentLength);
    blankLineBreaks(record + detailAt, detailLength);
    blankLineBreaks(record + messageAt, messageLength);

    void* handle = nullptr;
    const int locked = lock(info, &handle, kWriteLockTimeoutMs);
    if (locked != 0) {
      std::free(record);
      return locked == 1 ? APPLOGGER_WRITE_LOCK_BUSY : APPLOGGER_WRITE_FAILED;
    }
    int result = APPLOGGER_WRITE_FAILED;
    {
      CLogWriter writer;
      if (writer.Init(logPath) && writer.write(record) == 0) result = APPLOGGER_WRITE_OK;
    }
    unlock(handle);
    std::free(record);
    return result;
  });
}
