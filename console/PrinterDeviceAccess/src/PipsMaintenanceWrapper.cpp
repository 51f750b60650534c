#include "PipsMaintenanceWrapper.h"

const char* CPipsMaintenanceWrapper::GetDllName() const { return PM_BUNDLE_NAME; }

bool CPipsMaintenanceWrapper::Initialize() {
  m_pmExecJobTestPrint = nullptr;
  m_pmCancelJob = nullptr;
  m_pmGetJobExecStatus = nullptr;
  m_pmReleaseJobID = nullptr;
  m_pmGetCapabilityInfo = nullptr;
  m_pmReleaseCapabilityInfo = nullptr;
  m_pmExecJobTestPrintS = nullptr;
  m_pmGetTestPrintSyncType = nullptr;
  return Bind({"maintenance", "LoadTargetDll failed.", "CFBundleGetFunctionPointerForName failed. \"%s\""},
              [this]() -> const char* {
                const char* missing = nullptr;
                auto bind = [&](auto& fn, const char* name, const char* member) {
                  if (!LookUp(fn, name) && !missing) missing = member;
                };
                bind(m_pmExecJobTestPrint, "pmExecJobTestPrint", "m_pmExecJobTestPrint");
                bind(m_pmCancelJob, "pmCancelJob", "m_pmCancelJob");
                bind(m_pmGetJobExecStatus, "pmGetJobExecStatus", "m_pmGetJobExecStatus");
                bind(m_pmReleaseJobID, "pmReleaseJobID", "m_pmReleaseJobID");
                bind(m_pmGetCapabilityInfo, "pmGetCapabilityInfo", "m_pmGetCapabilityInfo");
                bind(m_pmReleaseCapabilityInfo, "pmReleaseCapabilityInfo", "m_pmReleaseCapabilityInfo");
                bind(m_pmExecJobTestPrintS, "pmExecJobTestPrintS", "m_pmExecJobTestPrintS");
                bind(m_pmGetTestPrintSyncType, "pmGetTestPrintSyncType", "m_pmGetTestPrintSyncType");
                return missing;
              });
}

unsigned CPipsMaintenanceWrapper::pmExecJobTestPrint(const tagPipsConfig* config,
                                                     const tag_JOB_TESTPRINT_PRAM_t* param, char** jobId,
                                                     unsigned* printerResult) {
  return m_pmExecJobTestPrint(config, param, jobId, printerResult);
}

unsigned CPipsMaintenanceWrapper::pmExecJobTestPrintS(const tagPipsConfig* config,
                                                      const tag_JOB_TESTPRINT_PRAM_t* param, char** jobId,
                                                      unsigned* printerResult,
                                                      tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  return m_pmExecJobTestPrintS(config, param, jobId, printerResult, progress);
}

unsigned CPipsMaintenanceWrapper::pmCancelJob(const tagPipsConfig* config, const char* jobId,
                                              unsigned* printerResult) {
  return m_pmCancelJob(config, jobId, printerResult);
}

unsigned CPipsMaintenanceWrapper::pmGetJobExecStatus(const tagPipsConfig* config, const char* jobId,
                                                     unsigned* state, unsigned* printerResult) {
  return m_pmGetJobExecStatus(config, jobId, state, printerResult);
}

void CPipsMaintenanceWrapper::pmReleaseJobID(char* jobId) { m_pmReleaseJobID(jobId); }

unsigned CPipsMaintenanceWrapper::pmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                                      unsigned* flags) {
  return m_pmGetCapabilityInfo(config, info, flags);
}

void CPipsMaintenanceWrapper::pmReleaseCapabilityInfo(tagPMCapabilityInfo* info) {
  m_pmReleaseCapabilityInfo(info);
}

unsigned CPipsMaintenanceWrapper::pmGetTestPrintSyncType(const tagPipsConfig* config, unsigned* syncType) {
  return m_pmGetTestPrintSyncType(config, syncType);
}
