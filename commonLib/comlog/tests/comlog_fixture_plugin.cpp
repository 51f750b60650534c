// Test fixture plug-in: logs one message through the bridge and tells the line it logged from; and
// holds the level decisions of the calling thread (on non-zero) or lets them go (on zero).
#include "logsink/logsink.h"

extern "C" __attribute__((visibility("default"))) int comlogFixtureLog(int level, unsigned code,
                                                                       const char* message) {
  // Through the macro the plug-ins log with, so that its check before the call is exercised too.
  VELMORA_COMLOG(static_cast<char>(level), code, "%s", message);
  return __LINE__ - 1;
}

extern "C" __attribute__((visibility("default"))) void comlogFixtureHold(int on) {
  thread_local velmora::logsink::LevelHold* hold = nullptr;
  if (on && !hold) hold = new velmora::logsink::LevelHold;
  if (!on) {
    delete hold;
    hold = nullptr;
  }
}
