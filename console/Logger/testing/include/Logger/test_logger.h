#pragma once
// For console tests: a real CLogger over the logger plug-in beside the test executable, writing
// every level (or the levels given) to a file in the test's own folder, installed as the
// application's logger.

#include <memory>
#include <string>
#include <vector>

class CLogger;

namespace velmora::logger::test {

class ScopedTestLogger {
 public:
  explicit ScopedTestLogger(const char* levels = "*");  // fails the test when the logger cannot be made
  ~ScopedTestLogger();
  ScopedTestLogger(const ScopedTestLogger&) = delete;
  ScopedTestLogger& operator=(const ScopedTestLogger&) = delete;

  const std::string& path() const { return path_; }
  // The records written so far, one per element (record separator removed).
  std::vector<std::string> records() const;
  // True when some record's message field is exactly message.
  bool logged(const std::string& message) const;

 private:
  std::string path_;
  std::unique_ptr<CLogger> logger_;
};

// The records of a log file, one per element (record separator removed).
std::vector<std::string> recordsOf(const std::string& logPath);
// Splits a record at the field separator ";".
std::vector<std::string> fieldsOf(const std::string& record);
// The message field of a record.
std::string messageOf(const std::string& record);

}  // namespace velmora::logger::test
