// The lock hooks an outside communication plug-in finds in the executable that loaded it.
#include "CommonUtil/CommonUtil.h"

void* communenv_lock(const char* name, unsigned int timeoutMs) {
  void* handle = nullptr;
  CommonUtil::lock(name, &handle, timeoutMs, true);
  return handle;  // null unless the lock was taken
}

bool communenv_unlock(void* handle) { return CommonUtil::unlock(handle); }
