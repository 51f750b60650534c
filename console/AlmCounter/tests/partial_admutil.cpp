// An administration-utility plug-in that lacks ALM_SetCount: the console must bind none of it.
#include "velmora/admutil_api.h"

// C linkage keeps the names unmangled and default visibility exports them, so a lookup by plain
// name finds them.
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

FIXTURE_EXPORT int StartWebManual(void*, const char*, const char*, const char*, const char*, const char*,
                                  uint16_t, const char*, const char*) {
  return 0;
}
FIXTURE_EXPORT int ALM_Initialize(void**, const char*, const char*, const char**, unsigned, const char**,
                                  unsigned) {
  return -1;
}
FIXTURE_EXPORT int ALM_Terminate(void**) { return -1; }
FIXTURE_EXPORT int ALM_CountUp(void*, const char*) { return -1; }
// The last of five exports. Initialize looks up ALM_SetCount after these, so it fails only once
// all five are bound.
FIXTURE_EXPORT int ALM_SetString(void*, const char*, const char*) { return -1; }
