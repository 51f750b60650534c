// Test fixture: a logger plug-in that loads only once the library it needs stands beside it. Its
// alWrite appends "late:<message>" and a line break to the record's log file.
#include <cstdio>

#include "velmora/applogger.h"

extern "C" const char* lateLoggerPrefix();

extern "C" __attribute__((visibility("default"))) int alWrite(const char*, int, tagAPPLOGGER_INFO_t* info,
                                                              const char*, const char*, unsigned, int,
                                                              const char* message) {
  if (!info || !message) return APPLOGGER_WRITE_NO_INFO;
  FILE* file = std::fopen(info->logPath, "a");
  if (!file) return APPLOGGER_WRITE_FAILED;
  std::fprintf(file, "%s%s\n", lateLoggerPrefix(), message);
  std::fclose(file);
  return APPLOGGER_WRITE_OK;
}
