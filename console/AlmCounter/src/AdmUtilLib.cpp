/*
 * Binds six entry points of the administration-utility plug-in as one unit. Initialize drops any
 * earlier binding before loading, and one failed lookup undoes the others, which is why IsBound
 * can judge all six by a single pointer.
 */
#include "AlmCounter/AdmUtilLib.h"

#include "CommonUtil/CommonUtil.h"

namespace {

constexpr char kPluginName[] = "qelbcladmutil.plugin";
constexpr size_t kPathBufferSize = 1024;

}  // namespace

CAdmUtilLib::~CAdmUtilLib() { Terminate(); }

void CAdmUtilLib::Clear() {
  m_pStartWebManual = nullptr;
  m_pALM_Initialize = nullptr;
  m_pALM_Terminate = nullptr;
  m_pALM_CountUp = nullptr;
  m_pALM_SetString = nullptr;
  m_pALM_SetCount = nullptr;
}

void CAdmUtilLib::Terminate() {
  // The pointers lead into the plug-in's code, so they are cleared before the bundle is released.
  Clear();
  m_bundle.release();
}

bool CAdmUtilLib::Initialize(const char* appPath) {
  if (!appPath || !*appPath) return false;
  Terminate();
  char path[kPathBufferSize] = {};
  if (!CommonUtil::createFilePathFromModulePath(kPluginName, path, sizeof path)) return false;
  if (!m_bundle.load(path)) return false;
  const bool all =
      m_bundle.bind(m_pStartWebManual, "StartWebManual") &&
      m_bundle.bind(m_pALM_Initialize, "ALM_Initialize") &&
      m_bundle.bind(m_pALM_Terminate, "ALM_Terminate") && m_bundle.bind(m_pALM_CountUp, "ALM_CountUp") &&
      m_bundle.bind(m_pALM_SetString, "ALM_SetString") && m_bundle.bind(m_pALM_SetCount, "ALM_SetCount");
  if (all) return true;
  Terminate();
  return false;
}
