/*
 * Keeps logged lines in one store shared by the whole image: the constructor installs a sink that
 * appends to it, and the queries read it under the same mutex, so threads may log meanwhile.
 */
#include "comlog/log_capture.h"

#include <cstdlib>

#include "logsink/logsink.h"

namespace velmora::comlog::test {
namespace {

struct Captured {
  std::mutex mutex;
  std::vector<LoggedLine> lines;
  bool active = false;
};

Captured& captured() {
  static Captured all;
  return all;
}

void keep(const char*, unsigned, char level, unsigned code, const char* message) {
  Captured& all = captured();
  std::lock_guard lock(all.mutex);
  all.lines.push_back({level, code, message});
}

}  // namespace

LogCapture::LogCapture() {
  Captured& all = captured();
  {
    std::lock_guard lock(all.mutex);
    if (all.active) std::abort();  // two captures would take each other's lines
    all.active = true;
    // Emptied before the sink goes in; clearing afterwards could lose a line just logged.
    all.lines.clear();
  }
  logsink::installSink(&keep);
}

LogCapture::~LogCapture() {
  // The sink goes first, so that what it stored until then is cleared below.
  logsink::installSink(nullptr);
  Captured& all = captured();
  std::lock_guard lock(all.mutex);
  all.active = false;
  all.lines.clear();
}

std::vector<LoggedLine> LogCapture::lines() const {
  Captured& all = captured();
  std::lock_guard lock(all.mutex);
  return all.lines;
}

bool LogCapture::has(const std::string& text, char level) const {
  // Searches a copy: lines() takes the mutex, which is not recursive, so it must not be held here.
  for (const LoggedLine& line : lines())
    if (line.text == text && line.level == level) return true;
  return false;
}

void LogCapture::clear() {
  Captured& all = captured();
  std::lock_guard lock(all.mutex);
  all.lines.clear();
}

}  // namespace velmora::comlog::test
