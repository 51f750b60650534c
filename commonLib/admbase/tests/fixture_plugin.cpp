// Test fixture plug-in: reports the path of a file beside this plug-in, as admbase finds it.
#include <cstddef>

#include "admbase/admbase.h"

extern "C" __attribute__((visibility("default"))) bool admbaseFixtureLibPath(const char* name,
                                                                             char* out, size_t size) {
  return admbase::getLibPath(name, out, size);
}
