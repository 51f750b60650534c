/*
 * Binds the plug-in's two exports once and shares them among short-lived wrappers. Initialize
 * looks in a map keyed by plug-in name; on a miss it takes the named lock, loads the bundle,
 * resolves both exports and stores them. The forwarders call through the wrapper's own copies of
 * the pointers, so they take no lock. gBindingsMutex guards only the map, while the named lock
 * covers loading and symbol look-up.
 */
#include <map>
#include <mutex>
#include <string>

#include "CommonUtil/AdmUtilWrapper.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

namespace {

// The least size createFilePathFromModulePath accepts for its buffer.
constexpr size_t kPathBufferSize = 1024;

// The plug-ins bound for the process, by name: their bundles stay loaded, their names bound.
struct ProcessBinding {
  void* bundle = nullptr;
  void* getSupportedLanguages = nullptr;
  void* stringToInt = nullptr;
};
std::mutex gBindingsMutex;
std::map<std::string, ProcessBinding>& processBindings() {
  static auto* bindings = new std::map<std::string, ProcessBinding>;  // kept to the process's end
  return *bindings;
}

}  // namespace

CAdmUtilWrapper::~CAdmUtilWrapper() {
  // Null when the binding came from the map or was handed to it; otherwise the bundle is this
  // wrapper's alone.
  CommonUtil::FreeLibrary(m_pBundle);
  m_pBundle = nullptr;
  m_pGetSupportedLanguages = nullptr;
  m_pStringToInt = nullptr;
}

const char* CAdmUtilWrapper::GetDllName() const { return "qelbcladmutil.plugin"; }

bool CAdmUtilWrapper::LoadTargetDll() {
  const char* name = GetDllName();
  if (!name || !*name) return false;
  // Reached when Initialize runs again after an export was missing: the bundle still held is
  // reused, not overwritten and leaked.
  if (m_pBundle) {
    VELMORA_APPLOG_I(0, "CFBundle Aleady Loaded. GetDllName[%s]", name);
    return true;
  }
  char path[kPathBufferSize] = {};
  if (!CommonUtil::createFilePathFromModulePath(name, path, sizeof path)) {
    VELMORA_APPLOG_E(0, "CommonUtil::createFilePathFromModulePath failed.");
    return false;
  }
  m_pBundle = CommonUtil::LoadLibrary(path);
  if (!m_pBundle) {
    VELMORA_APPLOG_E(0, "CFBundle Load failed. dllPath[%s]", path);
    return false;
  }
  return true;
}

bool CAdmUtilWrapper::Initialize() {
  m_pGetSupportedLanguages = nullptr;
  m_pStringToInt = nullptr;
  const std::string name = GetDllName() ? GetDllName() : "";
  {
    // The mutex is released before the named lock is tried, since three attempts of 3000 ms could
    // otherwise stall already bound names for about 9 s.
    std::lock_guard<std::mutex> lock(gBindingsMutex);
    const auto bound = processBindings().find(name);
    if (bound != processBindings().end()) {
      m_pGetSupportedLanguages =
          reinterpret_cast<GetSupportedLanguagesFn>(bound->second.getSupportedLanguages);
      m_pStringToInt = reinterpret_cast<StringToIntFn>(bound->second.stringToInt);
      return true;
    }
  }
  void* held = nullptr;
  const int locked = velmora::commonutil::lockPluginBinding("admutil", &held);
  if (locked != 0) return false;  // logged by the lock
  if (!LoadTargetDll()) {
    CommonUtil::unlock(held);
    VELMORA_APPLOG_E(0, "LoadTargetDll failed.");
    return false;
  }
  m_pGetSupportedLanguages = reinterpret_cast<GetSupportedLanguagesFn>(
      CommonUtil::GetProcAddress(m_pBundle, "GetSupportedLanguages"));
  m_pStringToInt = reinterpret_cast<StringToIntFn>(CommonUtil::GetProcAddress(m_pBundle, "auStringToInt"));
  CommonUtil::unlock(held);
  // With both exports absent only the first is logged. Returning here keeps a half-bound plug-in
  // out of the map.
  const char* missing =
      !m_pGetSupportedLanguages ? "GetSupportedLanguages" : (!m_pStringToInt ? "auStringToInt" : nullptr);
  if (missing) {
    VELMORA_APPLOG_E(0, "CFBundleGetFunctionPointerForName failed. \"%s\"", missing);
    return false;
  }
  // m_pBundle is cleared only if emplace inserted, so the destructor cannot free a bundle the map
  // holds.
  std::lock_guard<std::mutex> lock(gBindingsMutex);
  // The first to bind hands its bundle to the process; a wrapper that lost the race keeps its own.
  if (processBindings()
          .emplace(name, ProcessBinding{m_pBundle, reinterpret_cast<void*>(m_pGetSupportedLanguages),
                                        reinterpret_cast<void*>(m_pStringToInt)})
          .second)
    m_pBundle = nullptr;
  return true;
}

unsigned CAdmUtilWrapper::AUGetSupportedLanguages(tag_LANGINFO* records, unsigned long* count) const {
  return m_pGetSupportedLanguages ? m_pGetSupportedLanguages(records, count) : AU_E_NOBUNDLE;
}

unsigned CAdmUtilWrapper::AUStringToInt(unsigned base, unsigned type, const char* text,
                                        tag_AUINT* out) const {
  // When unbound, out stays unwritten, so test the result before reading it.
  return m_pStringToInt ? m_pStringToInt(base, type, text, out) : 2;
}
