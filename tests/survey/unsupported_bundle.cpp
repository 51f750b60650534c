// Test fixture: a survey bundle that does not support its caller.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int KQPLM_isSupported(uint32_t) { return 0; }
extern "C" __attribute__((visibility("default"))) int KQPLM_writeAppInfoWithContents(const char*, const char*,
                                                                                     uint32_t) {
  return 1;
}
