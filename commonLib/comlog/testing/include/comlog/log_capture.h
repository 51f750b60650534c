#pragma once
// For tests: what the test executable's own code logs (logging() in this image), kept in memory
// in place of the bridge while a LogCapture lives. Plug-ins the test loads keep their own sinks.

#include <mutex>
#include <string>
#include <vector>

namespace velmora::comlog::test {

struct LoggedLine {
  char level;
  unsigned code;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();  // one at a time
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LoggedLine> lines() const;
  bool has(const std::string& text, char level = 'e') const;
  void clear();
};

}  // namespace velmora::comlog::test
