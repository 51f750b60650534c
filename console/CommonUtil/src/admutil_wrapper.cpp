#include "CommonUtil/AdmUtilWrapper.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

namespace {

constexpr size_t kPathBufferSize = 1024;

}  // namespace

CAdmUtilWrapper::~CAdmUtilWrapper() {
  CommonUtil::FreeLibrary(m_pBundle);
  m_pBundle = nullptr;
  m_pGetSupportedLanguages = nullptr;
  m_pStringToInt = nullptr;
}

const char* CAdmUtilWrapper::GetDllName() const { return "qelbcladmutil.plugin"; }

bool CAdmUtilWrapper::LoadTargetDll() {
  const char* name = GetDllName();
  if (!name || !*name) return false;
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
  const char* missing =
      !m_pGetSupportedLanguages ? "GetSupportedLanguages" : (!m_pStringToInt ? "auStringToInt" : nullptr);
  if (missing) {
    VELMORA_APPLOG_E(0, "CFBundleGetFunctionPointerForName failed. \"%s\"", missing);
    return false;
  }
  return true;
}

unsigned CAdmUtilWrapper::AUGetSupportedLanguages(tag_LANGINFO* records, unsigned long* count) const {
  return m_pGetSupportedLanguages ? m_pGetSupportedLanguages(records, count) : AU_E_NOBUNDLE;
}

unsigned CAdmUtilWrapper::AUStringToInt(unsigned base, unsigned type, const char* text,
                                        tag_AUINT* out) const {
  return m_pStringToInt ? m_pStringToInt(base, type, text, out) : 2;
}
