// The logger plug-in itself. The base utilities it carries report through logging(); the logger
// never goes through the plug-ins' bridge (that would bind this very plug-in again), so their
// messages go to its self-diagnosis log.
#include <cstdarg>
#include <cstdio>

#include "applogger_internal.h"

void logging(const char* file, unsigned line, char level, unsigned code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

void logging(const char* file, unsigned line, char level, unsigned code, const char* format, ...) {
  if (!format) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (n < 0) return;
  alWrite(file, static_cast<int>(line), const_cast<tagAPPLOGGER_INFO_t*>(&applogger::DOGFOOD_LOG), "admbase",
          nullptr, code, level, message);
}
