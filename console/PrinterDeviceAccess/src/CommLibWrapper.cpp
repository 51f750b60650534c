#include "CommLibWrapper.h"

#include "CommonUtil/CommonUtil.h"
#include "device_access_log.h"

namespace {

constexpr size_t kPluginPathBufferSize = 1025;

}  // namespace

const char* CCommLibWrapper::GetDllName() const { return ""; }

bool CCommLibWrapper::LoadTargetDll() {
  const char* name = GetDllName();
  if (!name || !*name) return false;
  if (m_bundle.loaded()) {
    DA_LOG_I(0, "CFBundle Aleady Loaded. GetDllName[%s]", name);
    return true;
  }
  char path[kPluginPathBufferSize] = {};
  if (!CommonUtil::createFilePathFromModulePath(name, path, sizeof path)) {
    DA_LOG_E(0, "failed to create absolute path.");
    return false;
  }
  if (!m_bundle.load(path)) {
    DA_LOG_E(static_cast<uint32_t>(CommonUtil::GetLastError()), "failed to load. dllPath[%s]", path);
    DA_LOG_E(0, "%s", m_bundle.error().c_str());
    return false;
  }
  return true;
}

void* CCommLibWrapper::Symbol(const char* name) const { return m_bundle.symbol(name); }

bool CCommLibWrapper::TakeLock(const char* lockName, void** handle) const {
  // Logs each attempt and, on the last failure, "CommonUtil::lock failed." itself.
  return velmora::commonutil::lockPluginBinding(lockName, handle) == 0;
}

void CCommLibWrapper::ReleaseLock(void* handle) { CommonUtil::unlock(handle); }

void CCommLibWrapper::LogMissing(const char* line, const char* label) { DA_LOG_E(0, line, label); }

void CCommLibWrapper::LogLoadFailed(const char* line) { DA_LOG_E(0, "%s", line); }
