#pragma once
// The console's usage-counter front. In this system it is never given a binding: every counter
// operation answers -1 and records nothing, and no count reaches the plug-in; each report is
// logged at level 'd'.

#include <cstdint>

class CAdmUtilLib;

class CAlmAdmin {
 public:
  static CAlmAdmin* GetInstance();
  virtual ~CAlmAdmin();
  CAlmAdmin(const CAlmAdmin&) = delete;
  CAlmAdmin& operator=(const CAlmAdmin&) = delete;

  // Ignores both arguments and stays unbound: -1.
  int Initialize(CAdmUtilLib* binding, const char* appVersion);
  // -1 while unbound, and for a missing name or value.
  int CountUp(const char* name);
  int SetString(const char* name, const char* value);
  int SetCount(const char* name, uint32_t count);
  // Unbound: logs "m_pAdmUtil is NULL." at level 'd' and answers 0.
  int Terminate();

 private:
  CAlmAdmin() = default;

  CAdmUtilLib* m_pAdmUtil = nullptr;
  void* m_pAlmHandle = nullptr;
};
