// Named cross-process locks over flock lock files. The opaque handle is a heap FileLock.
#include <new>

#include "admbase/admbase.h"
#include "platform/named_lock.h"

namespace admbase {

int multi_thread_lock(const char* lockPath, void** handle, unsigned timeoutMs) {
  if (!lockPath || !handle) return 3;
  if (lockPath[0] == '\0') return 2;
  auto* lock = new (std::nothrow) platform::FileLock;
  if (!lock) return 2;
  platform::LockResult result = platform::LockResult::Error;
  try {
    result = lock->lock(lockPath, timeoutMs, timeoutMs / 10);
  } catch (...) {
    result = platform::LockResult::Error;
  }
  if (result == platform::LockResult::Held) {
    *handle = lock;
    return 0;
  }
  delete lock;
  return result == platform::LockResult::TimedOut ? 1 : 2;
}

bool multi_thread_unlock(void* const& handle) {
  delete static_cast<platform::FileLock*>(handle);  // the destructor releases the lock
  return true;
}

// Kept for callers of the original interface; nothing uses them.
void* create_multi_thread_mutex(const char*) { return nullptr; }
int delete_multi_thread_mutex(void*&) { return 0; }
int multi_process_lock(const char*, void**, unsigned) { return 0; }
bool multi_process_unlock(void* const&) { return true; }

}  // namespace admbase
