#pragma once
// Binding of the administration-utility plug-in's number conversion and language list. One
// wrapper serves one call: constructed, initialised under the named lock, used, destroyed.

#include <cstdint>

#include "velmora/admutil_api.h"

class CAdmUtilWrapper {
 public:
  CAdmUtilWrapper() = default;
  virtual ~CAdmUtilWrapper();
  CAdmUtilWrapper(const CAdmUtilWrapper&) = delete;
  CAdmUtilWrapper& operator=(const CAdmUtilWrapper&) = delete;

  // Takes "CommonUtil_mutex_admutil", loads the plug-in and binds both exports; true only when
  // both are bound. The first binding that succeeds is kept for the process (its plug-in stays
  // loaded): later wrappers take its two names without the lock, the look-up or a load, since a
  // number conversion makes a wrapper each time. A failed binding is tried afresh the next time.
  virtual bool Initialize();
  virtual const char* GetDllName() const;
  virtual bool LoadTargetDll();

  // Forwarders, used only after Initialize succeeded.
  unsigned AUGetSupportedLanguages(tag_LANGINFO* records, unsigned long* count) const;
  unsigned AUStringToInt(unsigned base, unsigned type, const char* text, tag_AUINT* out) const;

 private:
  using GetSupportedLanguagesFn = unsigned (*)(tag_LANGINFO*, uint64_t*);
  using StringToIntFn = unsigned (*)(unsigned, unsigned, const char*, tag_AUINT*);

  void* m_pBundle = nullptr;
  GetSupportedLanguagesFn m_pGetSupportedLanguages = nullptr;
  StringToIntFn m_pStringToInt = nullptr;
};
