#pragma once
// The analytics framework's own diagnostic log: entries at or below the level go to stderr and
// are appended to "galogfile.txt" in the user's caches folder. The level comes from the user
// default "GALogLevel"; without it nothing is logged.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "statlyn4/export.h"

enum CGALogLevel : long long {
  CGALogLevelNone = 0,
  CGALogLevelError = 1,
  CGALogLevelWarning = 2,
  CGALogLevelInfo = 3,
  CGALogLevelVerbose = 4,
};

class STATLYN4_EXPORT CGALog {
 public:
  static CGALog& getInstance();
  CGALog(const CGALog&) = delete;
  CGALog& operator=(const CGALog&) = delete;

  // The position of text among the five level names; 0 when it is none of them.
  static CGALogLevel convertSrtingToCGALogLevel(const std::optional<std::string>& text);

  // Takes effect only while the user default named no level.
  void setLogLevel(CGALogLevel level);
  CGALogLevel logLevel() const { return level_.load(); }

  void setLogFilePath(const char* path);  // null is ignored
  std::string logFilePath() const;
  // <caches>/<application identifier>/Logs/galogfile.txt
  std::string defaultLogFilePath() const;
  // The folder of the default path, created (0700) when missing.
  std::string getLogDir() const;
  void clearLogFile();

  // One entry: "[time] thread prefix function(line) message". file is accepted and not used.
  void log(CGALogLevel level, const char* prefix, const char* file, int lineNumber, const char* funcName,
           const char* format, ...) __attribute__((format(printf, 7, 8)));
  void log(CGALogLevel level, const std::string& message);
  void append(const std::string& text);

 private:
  CGALog();
  void write(CGALogLevel level, const char* prefix, const char* funcName, int lineNumber,
             const std::string& message);

  std::atomic<CGALogLevel> level_{CGALogLevelNone};
  CGALogLevel levelFromUserDefaults_ = CGALogLevelNone;
  mutable std::recursive_mutex mutex_;  // one entry at a time; guards the path too
  std::string logFilePath_;
};
