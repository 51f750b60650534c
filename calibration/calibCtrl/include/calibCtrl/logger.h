#pragma once
// The calibration applications' process-wide logger: levels 1 to 5, records echoed to standard
// output as the level asks and handed to the logger plug-in's alWrite. Every record is written
// under one process-wide mutex (the last lock in the library's lock order).

#include <velmora/applogger.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "calibCtrl/error.h"

// In a namespace: the calibration applications also link the console's own global CLogger.
namespace velmora::calibctrl {

class CLogger {
 public:
  // 1 writes t, d, i, w, e; 2 d, i, w, e; 3 i, w, e; 4 w, e; 5 e.
  enum LogLevel : int32_t { kLevel1 = 1, kLevel2 = 2, kLevel3 = 3, kLevel4 = 4, kLevel5 = 5 };
  using Options = std::map<std::string, std::string>;

  // What each record gives the plug-in, offered to an observer (tests watch the log with it).
  struct Record {
    char letter;
    uint32_t code;
    std::string text;
    const char* file;
    int line;
  };
  using RecordObserver = std::function<void(const Record&)>;

  // Every record, in the log (the whole line with the plug-in's fields and record separator) and in
  // the echo, is one line of at most this many bytes: line breaks become blanks, and a longer text
  // is cut at a character's start with the count of bytes cut.
  static constexpr size_t kMaxRecordBytes = 4096;

  static CLogger& sharedLogger();

  // First call only: log path (259 characters kept), application id = process name and version
  // (127 kept), the level's letters. Later calls change nothing. Always true.
  bool initOnce(const std::string& path, const std::string& processName, const std::string& version,
                LogLevel level);
  void setLogLevel(LogLevel level) { level_.store(level); }
  LogLevel getLogLevel() const { return level_.load(); }
  static LogLevel intToLogLevel(int32_t value) { return static_cast<LogLevel>(value); }
  bool isAlreadyInitialized() const { return initialized_.load(); }
  void setAlreadyInitialized(bool initialized) { initialized_.store(initialized); }
  tagAPPLOGGER_INFO_t getLoggerInfo() const;
  static std::string logLevelToString(LogLevel level);

  // Map form of an option map; empty for null.
  static std::string createOptionStrings(const Options* options);
  static std::string createOptionString(const std::string& key, const std::string& value);

  void trace(const char* file, int line, const std::string& text);
  void debug(const char* file, int line, const Options* options, const std::string& text);
  void infoGeneral(const char* file, int line, const Options* options, const std::string& text);
  void warning(const char* file, int line, const std::string& text);
  void errorGeneral(const char* file, int line, const CError& error);
  void infoStatus(const char* file, int line, const std::string& domain, unsigned value,
                  const std::string& text);
  void infoAPICall(const char* file, int line, const std::string& apiName, const Options* params,
                   const std::string& text);
  void infoStartUI(const char* file, int line, const std::string& text);
  void infoStopUI(const char* file, int line, const std::string& text);

  // Null removes the observer. The observer runs under the log mutex and must not log.
  void setRecordObserver(RecordObserver observer);

 private:
  CLogger();
  struct EchoField {
    const char* label;
    std::string value;
  };
  size_t lineOverhead(const char* file, int line, uint32_t code) const;
  void write(const char* file, int line, bool echo, const char* kind, std::initializer_list<EchoField> fields,
             char letter, uint32_t code, const std::string& text);
  bool echoesInformation() const { return getLogLevel() <= kLevel3; }

  mutable std::mutex logMutex_;
  tagAPPLOGGER_INFO_t info_;
  std::atomic<LogLevel> level_{kLevel5};
  std::atomic<bool> initialized_{false};
  RecordObserver observer_;
};

}  // namespace velmora::calibctrl

// The record writers with the caller's source position.
#define CALIB_TRACE(text) ::velmora::calibctrl::CLogger::sharedLogger().trace(__FILE__, __LINE__, (text))
#define CALIB_DEBUG(options, text) \
  ::velmora::calibctrl::CLogger::sharedLogger().debug(__FILE__, __LINE__, (options), (text))
#define CALIB_INFO(options, text) \
  ::velmora::calibctrl::CLogger::sharedLogger().infoGeneral(__FILE__, __LINE__, (options), (text))
#define CALIB_WARNING(text) ::velmora::calibctrl::CLogger::sharedLogger().warning(__FILE__, __LINE__, (text))
#define CALIB_ERROR(error) \
  ::velmora::calibctrl::CLogger::sharedLogger().errorGeneral(__FILE__, __LINE__, (error))
#define CALIB_STATUS(domain, value, text) \
  ::velmora::calibctrl::CLogger::sharedLogger().infoStatus(__FILE__, __LINE__, (domain), (value), (text))
#define CALIB_API(name, params, text) \
  ::velmora::calibctrl::CLogger::sharedLogger().infoAPICall(__FILE__, __LINE__, (name), (params), (text))
