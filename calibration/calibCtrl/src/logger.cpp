#include "calibCtrl/logger.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "calibCtrl/api_proxy.h"
#include "calibCtrl/string_util.h"
#include "platform/bundle.h"
#include "platform/paths.h"

namespace {

void copyCut(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The text as one line of at most `limit` bytes (above the tail's reserve).
std::string oneLine(const std::string& text, size_t limit = velmora::calibctrl::CLogger::kMaxRecordBytes) {
  constexpr size_t kTailReserve = 40;  // " ...(<count> bytes cut)"
  std::string line;
  if (text.size() <= limit) {
    line = text;
  } else {
    size_t kept = limit - kTailReserve;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
    line = text.substr(0, kept) + " ...(" + std::to_string(text.size() - kept) + " bytes cut)";
  }
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

size_t decimalLength(uint64_t value) { return std::to_string(value).size(); }

// The length of the executable's name as the logger plug-in writes it: the last component of its
// path, at most 254 bytes, "unknown" when it cannot be had.
size_t executableNameLength() {
  static const size_t length = [] {
    const std::string& path = velmora::platform::mainBundle().executablePath;
    return path.empty() ? std::strlen("unknown")
                        : std::min<size_t>(velmora::platform::lastPathComponent(path).size(), 254);
  }();
  return length;
}

// The source file's name as the plug-in writes it: what follows the last "/" that has a character
// after it.
size_t sourceNameLength(const char* file) {
  if (!file) return 0;
  const char* name = file;
  for (const char* c = file; *c; ++c)
    if (*c == '/' && c[1] != '\0') name = c + 1;
  return std::strlen(name);
}

// Rotation mode 2 moves a full log aside to "<path>.bak", so these logs never grow past the
// plug-in's default size.
constexpr int32_t kLogRotationMode = 2;

}  // namespace

namespace velmora::calibctrl {

CLogger::CLogger() {
  std::memset(&info_, 0, sizeof info_);
  copyCut(info_.fieldSep, sizeof info_.fieldSep, ",");
  info_.getLevels = nullptr;
  info_.maxSize = 0;
  info_.rotationMode = kLogRotationMode;
}

CLogger& CLogger::sharedLogger() {
  // Never destroyed: threads that end while the process exits may still log.
  static CLogger* const logger = new CLogger();
  return *logger;
}

bool CLogger::initOnce(const std::string& path, const std::string& processName, const std::string& version,
                       LogLevel level) {
  std::lock_guard<std::mutex> lock(logMutex_);
  if (initialized_.load()) return true;
  copyCut(info_.logPath, sizeof info_.logPath, path);
  copyCut(info_.appId, sizeof info_.appId, processName + version);
  copyCut(info_.defaultLevels, sizeof info_.defaultLevels, logLevelToString(level));
  info_.getLevels = nullptr;
  level_.store(level);
  initialized_.store(true);
  return true;
}

tagAPPLOGGER_INFO_t CLogger::getLoggerInfo() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  return info_;
}

std::string CLogger::logLevelToString(LogLevel level) {
  static const char* const letters[] = {"tdiwe", "diwe", "iwe", "we", "e"};
  return level >= kLevel1 && level <= kLevel5 ? letters[level - kLevel1] : "";
}

std::string CLogger::createOptionString(const std::string& key, const std::string& value) {
  return key + ":" + value;
}

std::string CLogger::createOptionStrings(const Options* options) {
  return options ? string_util::mapToDescription(*options) : std::string();
}

void CLogger::setRecordObserver(RecordObserver observer) {
  std::lock_guard<std::mutex> lock(logMutex_);
  observer_ = std::move(observer);
}

// What the logger plug-in writes around a message: the time (25 bytes), the level, the process id
// (10), the executable's name, the application id, the empty component and detail, the code, the
// source file's name, the line, ten field separators and the record separator ("\r\n").
size_t CLogger::lineOverhead(const char* file, int line, uint32_t code) const {
  const size_t separator = strnlen(info_.fieldSep, 2);
  return 25 + 1 + 10 + executableNameLength() + strnlen(info_.appId, sizeof info_.appId - 1) +
         decimalLength(code) + sourceNameLength(file) + decimalLength(static_cast<unsigned>(line)) +
         10 * (separator == 0 ? 1 : separator) + 2;
}

void CLogger::write(const char* file, int line, bool echo, const char* kind,
                    std::initializer_list<EchoField> fields, char letter, uint32_t code,
                    const std::string& text) {
  // The bound is the whole line's: the message gets what the fields around it leave.
  constexpr size_t kLeastMessageBytes = 256;
  const size_t overhead = lineOverhead(file, line, code);
  const std::string record =
      oneLine(text, overhead + kLeastMessageBytes < kMaxRecordBytes ? kMaxRecordBytes - overhead
                                                                    : kLeastMessageBytes);
  std::lock_guard<std::mutex> lock(logMutex_);
  if (observer_) observer_(Record{letter, code, record, file, line});
  if (echo) {
    std::string out = std::string(file ? file : "") + "(" + std::to_string(line) + ")" + kind;
    for (const EchoField& field : fields) out += std::string(", ") + field.label + oneLine(field.value);
    out = oneLine(out) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  PFN_alWrite alWrite = CAppLoggerProxy::sharedAppLoggerProxy()->getAppLogger();
  if (alWrite) alWrite(file, line, &info_, "", "", code, letter, record.c_str());
}

void CLogger::trace(const char* file, int line, const std::string& text) {
  write(file, line, echoesInformation(), "info", {{"message:", text}}, 't', 0, text);
}

void CLogger::debug(const char* file, int line, const Options* options, const std::string& text) {
  const std::string optionText = createOptionStrings(options);
  write(file, line, echoesInformation(), "info", {{"options:", optionText}, {"message:", text}}, 'd', 0,
        text + " " + optionText);
}

void CLogger::infoGeneral(const char* file, int line, const Options* options, const std::string& text) {
  const std::string optionText = createOptionStrings(options);
  write(file, line, echoesInformation(), "info", {{"options:", optionText}, {"message:", text}}, 'i', 0,
        text + " " + optionText);
}

void CLogger::warning(const char* file, int line, const std::string& text) {
  write(file, line, echoesInformation(), "info", {{"message:", text}}, 'w', 0, text);
}

void CLogger::errorGeneral(const char* file, int line, const CError& error) {
  const CError::UserInfo& userInfo = error.getUserInfo();
  write(file, line, getLogLevel() == kLevel5, "error",
        {{"error_module:", std::to_string(error.getModule())},
         {"error_category:", std::to_string(error.getCategory())},
         {"error_code:", std::to_string(error.getCode())},
         {"message:", createOptionStrings(&userInfo) + error.getMessage()}},
        'e', error.compositeCode(), error.getMessage());
}

void CLogger::infoStatus(const char* file, int line, const std::string& domain, unsigned value,
                         const std::string& text) {
  std::string plugInText = domain + ":" + std::to_string(value);
  if (!text.empty()) plugInText += " " + text;
  write(file, line, echoesInformation(), "info",
        {{"status_domain:", domain}, {"status_value:", std::to_string(value)}, {"message:", text}}, 'i', 0,
        plugInText);
}

void CLogger::infoAPICall(const char* file, int line, const std::string& apiName, const Options* params,
                          const std::string& text) {
  const std::string paramText = createOptionStrings(params);
  write(file, line, getLogLevel() <= kLevel2, "debug",
        {{"api_name:", apiName}, {"api_params:", paramText}, {"message:", text}}, 'd', 0,
        apiName + " " + text + " " + paramText);
}

void CLogger::infoStartUI(const char* file, int line, const std::string& text) {
  write(file, line, echoesInformation(), "info", {{"message:", "boot-up. " + text}}, 'i', 0,
        "boot-up. " + text);
}

void CLogger::infoStopUI(const char* file, int line, const std::string& text) {
  write(file, line, echoesInformation(), "info", {{"message:", "shut-down. " + text}}, 'i', 0,
        "shut-down. " + text);
}

}  // namespace velmora::calibctrl
