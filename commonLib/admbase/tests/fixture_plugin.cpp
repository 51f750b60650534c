// Test fixture plug-in: reports the path of a file beside this plug-in, as admbase finds it, and
// takes a named lock with its own copy of admbase.
#include <cstddef>

#include "admbase/admbase.h"

extern "C" __attribute__((visibility("default"))) bool admbaseFixtureLibPath(const char* name, char* out,
                                                                             size_t size) {
  return admbase::getLibPath(name, out, size);
}

// Takes and releases the lock file lockPath; the result of multi_thread_lock.
extern "C" __attribute__((visibility("default"))) int admbaseFixtureLockOnce(const char* lockPath) {
  void* handle = nullptr;
  const int result = admbase::multi_thread_lock(lockPath, &handle, 100);
  if (result == 0) admbase::multi_thread_unlock(handle);
  return result;
}
