#include "CommLibWrapper.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "CommonUtil/CommonUtil.h"
#include "device_access_log.h"
#include "platform/bundle.h"

namespace {

constexpr size_t kPluginPathBufferSize = 1025;

}  // namespace

// One plug-in's bundle for the whole process, and the addresses of the names looked up in it.
struct CCommLibWrapper::ProcessBinding {
  std::mutex loading;                // the bundle is loaded by one thread at a time
  velmora::platform::Bundle bundle;  // loaded by the first binding, kept for the process
  std::atomic<bool> bound{false};    // a binding of all the wrapper's names succeeded
  std::shared_mutex symbolsMutex;
  std::unordered_map<std::string, void*> symbols;  // missing names too, as null
};

namespace {

struct ProcessBindings {
  std::mutex mutex;
  std::map<std::string, CCommLibWrapper::ProcessBinding*> byName;  // never freed: bound code may outlive exit
};

ProcessBindings& processBindings() {
  static auto* const bindings = new ProcessBindings;
  return *bindings;
}

CCommLibWrapper::ProcessBinding* processBindingOf(const std::string& name) {
  ProcessBindings& bindings = processBindings();
  std::lock_guard<std::mutex> lock(bindings.mutex);
  CCommLibWrapper::ProcessBinding*& binding = bindings.byName[name];
  if (!binding) binding = new CCommLibWrapper::ProcessBinding;
  return binding;
}

}  // namespace

const char* CCommLibWrapper::GetDllName() const { return ""; }

bool CCommLibWrapper::UseProcessBinding() {
  const char* name = GetDllName();
  if (!name || !*name) return false;
  ProcessBinding* binding = processBindingOf(name);
  if (!binding->bound.load(std::memory_order_acquire)) return false;
  m_binding = binding;
  return true;
}

void CCommLibWrapper::MarkProcessBinding() const {
  if (m_binding) m_binding->bound.store(true, std::memory_order_release);
}

void CCommLibWrapper::ForgetProcessBindings() {
  ProcessBindings& bindings = processBindings();
  std::lock_guard<std::mutex> lock(bindings.mutex);
  for (auto& [name, binding] : bindings.byName) {
    binding->bound.store(false);
    std::unique_lock<std::shared_mutex> symbols(binding->symbolsMutex);
    binding->symbols.clear();
  }
}

bool CCommLibWrapper::LoadTargetDll() {
  const char* name = GetDllName();
  if (!name || !*name) return false;
  ProcessBinding* binding = processBindingOf(name);
  std::lock_guard<std::mutex> loading(binding->loading);
  if (m_binding == binding && binding->bundle.loaded()) {
    DA_LOG_I(0, "CFBundle Aleady Loaded. GetDllName[%s]", name);
    return true;
  }
  char path[kPluginPathBufferSize] = {};
  if (!CommonUtil::createFilePathFromModulePath(name, path, sizeof path)) {
    DA_LOG_E(0, "failed to create absolute path.");
    return false;
  }
  // A bundle once loaded stays: other threads may read it without the loading mutex.
  if (!binding->bundle.loaded() && !binding->bundle.load(path)) {
    DA_LOG_E(static_cast<uint32_t>(CommonUtil::GetLastError()), "failed to load. dllPath[%s]", path);
    DA_LOG_E(0, "%s", binding->bundle.error().c_str());
    return false;
  }
  m_binding = binding;
  return true;
}

void* CCommLibWrapper::Symbol(const char* name) const {
  if (!m_binding || !name) return nullptr;
  {
    std::shared_lock<std::shared_mutex> symbols(m_binding->symbolsMutex);
    const auto found = m_binding->symbols.find(name);
    if (found != m_binding->symbols.end()) return found->second;
  }
  void* address = m_binding->bundle.symbol(name);
  std::unique_lock<std::shared_mutex> symbols(m_binding->symbolsMutex);
  m_binding->symbols.emplace(name, address);
  return address;
}

bool CCommLibWrapper::TakeLock(const char* lockName, void** handle) const {
  // Logs each attempt and, on the last failure, "CommonUtil::lock failed." itself.
  return velmora::commonutil::lockPluginBinding(lockName, handle) == 0;
}

void CCommLibWrapper::ReleaseLock(void* handle) { CommonUtil::unlock(handle); }

void CCommLibWrapper::LogMissing(const char* line, const char* label) { DA_LOG_E(0, line, label); }

void CCommLibWrapper::LogLoadFailed(const char* line) { DA_LOG_E(0, "%s", line); }
