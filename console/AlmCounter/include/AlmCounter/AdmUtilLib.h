#pragma once
// The console's binding of the administration-utility plug-in "qelbcladmutil.plugin": the online
// manual and the five usage-counter entry points, all six bound or none. Bound once at launch by
// the presenter builder and kept to the end of the process; users call the entry points directly.

#include "platform/bundle.h"
#include "velmora/admutil_api.h"

class CAdmUtilLib {
 public:
  CAdmUtilLib() = default;
  virtual ~CAdmUtilLib();
  CAdmUtilLib(const CAdmUtilLib&) = delete;
  CAdmUtilLib& operator=(const CAdmUtilLib&) = delete;

  // True when all six names are bound. Without an application path, a plug-in path, a loadable
  // plug-in or any one name: false, and nothing is bound.
  bool Initialize(const char* appPath);
  // Releases the plug-in and clears the entry points.
  void Terminate();
  bool IsBound() const { return m_pStartWebManual != nullptr; }

  decltype(&::StartWebManual) m_pStartWebManual = nullptr;
  decltype(&::ALM_Initialize) m_pALM_Initialize = nullptr;
  decltype(&::ALM_Terminate) m_pALM_Terminate = nullptr;
  decltype(&::ALM_CountUp) m_pALM_CountUp = nullptr;
  decltype(&::ALM_SetString) m_pALM_SetString = nullptr;
  decltype(&::ALM_SetCount) m_pALM_SetCount = nullptr;

 private:
  void Clear();

  velmora::platform::Bundle m_bundle;
};
