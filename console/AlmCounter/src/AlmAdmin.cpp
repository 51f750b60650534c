#include "AlmCounter/AlmAdmin.h"

#include "Logger/LogEntry.h"

CAlmAdmin* CAlmAdmin::GetInstance() {
  static CAlmAdmin instance;  // ends with the process, which runs Terminate
  return &instance;
}

CAlmAdmin::~CAlmAdmin() { Terminate(); }

int CAlmAdmin::Initialize(CAdmUtilLib* /*binding*/, const char* /*appVersion*/) {
  // Counting stays off in this system: the front is never bound.
  m_pAdmUtil = nullptr;
  m_pAlmHandle = nullptr;
  return -1;
}

// The front is never bound in this system, so no count reaches the plug-in.
int CAlmAdmin::CountUp(const char* /*name*/) { return -1; }

int CAlmAdmin::SetString(const char* /*name*/, const char* /*value*/) { return -1; }

int CAlmAdmin::SetCount(const char* /*name*/, uint32_t /*count*/) { return -1; }

int CAlmAdmin::Terminate() {
  if (!m_pAdmUtil) VELMORA_APPLOG_D(0, "m_pAdmUtil is NULL.");
  return 0;
}
