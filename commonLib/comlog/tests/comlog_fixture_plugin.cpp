// Test fixture plug-in: logs one message through the bridge and tells the line it logged from.
#include "logsink/logsink.h"

extern "C" __attribute__((visibility("default"))) int comlogFixtureLog(int level, unsigned code,
                                                                       const char* message) {
  const int line = __LINE__;
  logging(__FILE__, line, static_cast<char>(level), code, "%s", message);
  return line;
}
