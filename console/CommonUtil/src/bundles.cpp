// Bundle loading by absolute path, and the lock every plug-in binding takes first.
#include <sys/stat.h>

#include <new>
#include <string>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "platform/bundle.h"

namespace CommonUtil {

void* LoadLibrary(const char* path) {
  if (!path) {
    VELMORA_APPLOG_E(0, "Invalid Parameter.");
    return nullptr;
  }
  if (path[0] != '/') {  // never a bare or relative name
    VELMORA_APPLOG_E(0, "pluginURL is NULL.");
    return nullptr;
  }
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    VELMORA_APPLOG_E(0, "CFBundleCreate() failed.");
    return nullptr;
  }
  auto* bundle = new (std::nothrow) velmora::platform::Bundle;
  if (!bundle) return nullptr;
  try {
    if (bundle->load(path)) return bundle;
  } catch (...) {
  }
  VELMORA_APPLOG_E(0, "CFBundleLoadExecutable() failed.");
  delete bundle;
  return nullptr;
}

void* GetProcAddress(void* handle, const char* name) {
  if (!handle || !name) {
    VELMORA_APPLOG_E(0, "Invalid Parameter.");
    return nullptr;
  }
  return static_cast<const velmora::platform::Bundle*>(handle)->symbol(
      name);  // a missing name is no error here
}

// The code stays mapped (the platform's bundles are never unloaded), so bound pointers stay good.
void FreeLibrary(void* handle) { delete static_cast<velmora::platform::Bundle*>(handle); }

int GetLastError() { return 0; }

}  // namespace CommonUtil

namespace velmora::commonutil {

int lockPluginBinding(const char* shortName, void** handle) {
  constexpr int kAttempts = 3;
  constexpr uint32_t kAttemptMs = 3000;
  const std::string name = std::string("CommonUtil_mutex_") + (shortName ? shortName : "");
  int result = 1;
  for (int left = kAttempts - 1; left >= 0; --left) {
    result = CommonUtil::lock(name.c_str(), handle, kAttemptMs, false);
    VELMORA_APPLOG_I(static_cast<uint32_t>(result), "CommonUtil::lock retry (%d).", left);
    if (result != 1) break;
  }
  if (result != 0) VELMORA_APPLOG_E(static_cast<uint32_t>(result), "CommonUtil::lock failed.");
  return result;
}

}  // namespace velmora::commonutil
