/*
 * Keeps every line written through logging() in one process-wide list that tests search for an
 * exact text and level. Nothing here empties it, so lines from earlier tests stay findable.
 */
#include "log_capture.h"

#include <cstdarg>
#include <cstdio>

#include "comlog/comlog.h"

std::vector<CapturedLine>& capturedLog() {
  static std::vector<CapturedLine> lines;
  return lines;
}

bool logHas(const std::string& text, char level) {
  for (const auto& line : capturedLog()) {
    if (line.text == text && line.level == level) return true;
  }
  return false;
}

void logging(const char*, unsigned, char level, unsigned code, const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  capturedLog().push_back({level, code, buf});
}
