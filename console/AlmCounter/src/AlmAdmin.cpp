#include "AlmCounter/AlmAdmin.h"

#include "Logger/LogEntry.h"

CAlmAdmin* CAlmAdmin::GetInstance() {
  static CAlmAdmin instance;  // ends with the process, which runs Terminate
  return &instance;
}

CAlmAdmin::~CAlmAdmin() { Terminate(); }

int CAlmAdmin::Initialize(CAdmUtilLib* /*binding*/, const char* appVersion) {
  // Counting stays off in this system: the front is never bound.
  m_pAdmUtil = nullptr;
  m_pAlmHandle = nullptr;
  VELMORA_APPLOG_D(0, "usage counting is off (version %s).", appVersion ? appVersion : "");
  return -1;
}

// The front is never bound in this system, so no count reaches the plug-in; what the console
// reports is in its debug log.
int CAlmAdmin::CountUp(const char* name) {
  if (name) VELMORA_APPLOG_D(0, "usage counter %s counted up: counting is off.", name);
  return -1;
}

int CAlmAdmin::SetString(const char* name, const char* value) {
  if (name && value) VELMORA_APPLOG_D(0, "usage counter %s set to %s: counting is off.", name, value);
  return -1;
}

int CAlmAdmin::SetCount(const char* name, uint32_t count) {
  if (name) VELMORA_APPLOG_D(0, "usage counter %s set to the number %u: counting is off.", name, count);
  return -1;
}

int CAlmAdmin::Terminate() {
  if (!m_pAdmUtil) VELMORA_APPLOG_D(0, "m_pAdmUtil is NULL.");
  return 0;
}
