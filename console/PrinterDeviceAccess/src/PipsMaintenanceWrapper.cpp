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
                LookUpNoting(m_pmExecJobTestPrint, "pmExecJobTestPrint", "m_pmExecJobTestPrint", &missing);
                LookUpNoting(m_pmCancelJob, "pmCancelJob", "m_pmCancelJob", &missing);
                LookUpNoting(m_pmGetJobExecStatus, "pmGetJobExecStatus", "m_pmGetJobExecStatus", &missing);
                LookUpNoting(m_pmReleaseJobID, "pmReleaseJobID", "m_pmReleaseJobID", &missing);
                LookUpNoting(m_pmGetCapabilityInfo, "pmGetCapabilityInfo", "m_pmGetCapabilityInfo", &missing);
                LookUpNoting(m_pmReleaseCapabilityInfo, "pmReleaseCapabilityInfo",
                             "m_pmReleaseCapabilityInfo", &missing);
                LookUpNoting(m_pmExecJobTestPrintS, "pmExecJobTestPrintS", "m_pmExecJobTestPrintS", &missing);
                LookUpNoting(m_pmGetTestPrintSyncType, "pmGetTestPrintSyncType", "m_pmGetTestPrintSyncType",
                             &missing);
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
