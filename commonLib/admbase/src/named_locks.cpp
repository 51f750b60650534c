// Named cross-process locks over the platform's queued lock files: threads of this process queue
// in memory, first come first served, and only the front one polls the file. The opaque handle is
// a heap QueuedFileLock.
#include <new>

#include "admbase/admbase.h"
#include "platform/named_lock.h"

namespace admbase {

int multi_thread_lock(const char* lockPath, void** handle, unsigned timeoutMs) {
  if (!lockPath || !handle) return 3;
  if (lockPath[0] == '\0') return 2;
  if (timeoutMs == 0) return 1;  // no attempt at all
  auto* held = new (std::nothrow) velmora::platform::QueuedFileLock;
  if (!held) return 2;
  velmora::platform::LockResult result = velmora::platform::LockResult::Error;
  try {
    result = held->lock(lockPath, timeoutMs, timeoutMs / 10);
  } catch (...) {  // the path's copy could not be made
  }
  if (result == velmora::platform::LockResult::Held) {
    *handle = held;
    return 0;
  }
  delete held;
  return result == velmora::platform::LockResult::TimedOut ? 1 : 2;
}

bool multi_thread_unlock(void* const& handle) {
  delete static_cast<velmora::platform::QueuedFileLock*>(handle);  // unlocks; null is ignored
  return true;
}

// Kept for callers of the original interface; nothing uses them.
void* create_multi_thread_mutex(const char*) { return nullptr; }
int delete_multi_thread_mutex(void*&) { return 0; }
int multi_process_lock(const char*, void**, unsigned) { return 0; }
bool multi_process_unlock(void* const&) { return true; }

}  // namespace admbase
