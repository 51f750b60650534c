/*
 * Binds the maintenance plug-in and passes test-print, cancel, job-status and capability calls
 * straight on to it. Initialize stores the function pointers in m_exports; each operation calls
 * through its pointer and hands back the plug-in's result unchanged, without logging or checking
 * arguments. Initialize therefore has to succeed before an operation is called.
 */
#include "PipsMaintenanceWrapper.h"

const char* CPipsMaintenanceWrapper::GetDllName() const { return PM_BUNDLE_NAME; }

bool CPipsMaintenanceWrapper::Initialize() {
  // Cleared before Bind rather than inside the callback, so old pointers are gone even if Bind
  // fails without running the lookups.
  m_exports = velmora::MaintenanceBinding{};
  return Bind(
      {"maintenance", "LoadTargetDll failed.", "CFBundleGetFunctionPointerForName failed. \"%s\""},
      [this]() -> const char* {
        // Stays null while no lookup reports a name. The lookups all run even after one has
        // failed, and the result goes back to Bind.
        const char* missing = nullptr;
        LookUpNoting(m_exports.pmExecJobTestPrint, "pmExecJobTestPrint", "m_pmExecJobTestPrint", &missing);
        LookUpNoting(m_exports.pmCancelJob, "pmCancelJob", "m_pmCancelJob", &missing);
        LookUpNoting(m_exports.pmGetJobExecStatus, "pmGetJobExecStatus", "m_pmGetJobExecStatus", &missing);
        LookUpNoting(m_exports.pmReleaseJobID, "pmReleaseJobID", "m_pmReleaseJobID", &missing);
        LookUpNoting(m_exports.pmGetCapabilityInfo, "pmGetCapabilityInfo", "m_pmGetCapabilityInfo", &missing);
        LookUpNoting(m_exports.pmReleaseCapabilityInfo, "pmReleaseCapabilityInfo",
                     "m_pmReleaseCapabilityInfo", &missing);
        LookUpNoting(m_exports.pmExecJobTestPrintS, "pmExecJobTestPrintS", "m_pmExecJobTestPrintS", &missing);
        LookUpNoting(m_exports.pmGetTestPrintSyncType, "pmGetTestPrintSyncType", "m_pmGetTestPrintSyncType",
                     &missing);
        return missing;
      });
}

unsigned CPipsMaintenanceWrapper::pmExecJobTestPrint(const tagPipsConfig* config,
                                                     const tag_JOB_TESTPRINT_PRAM_t* param, char** jobId,
                                                     unsigned* printerResult) {
  // The pointer is called unchecked, as in the operations below, so it must have been bound.
  return m_exports.pmExecJobTestPrint(config, param, jobId, printerResult);
}

unsigned CPipsMaintenanceWrapper::pmExecJobTestPrintS(const tagPipsConfig* config,
                                                      const tag_JOB_TESTPRINT_PRAM_t* param, char** jobId,
                                                      unsigned* printerResult,
                                                      tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  // Differs from pmExecJobTestPrint only in going to its own export and passing the progress
  // structure along.
  return m_exports.pmExecJobTestPrintS(config, param, jobId, printerResult, progress);
}

unsigned CPipsMaintenanceWrapper::pmCancelJob(const tagPipsConfig* config, const char* jobId,
                                              unsigned* printerResult) {
  return m_exports.pmCancelJob(config, jobId, printerResult);
}

unsigned CPipsMaintenanceWrapper::pmGetJobExecStatus(const tagPipsConfig* config, const char* jobId,
                                                     unsigned* state, unsigned* printerResult) {
  return m_exports.pmGetJobExecStatus(config, jobId, state, printerResult);
}

// Takes the ID string that an exec call stored through its jobId argument; the ID must not be used
// afterwards.
void CPipsMaintenanceWrapper::pmReleaseJobID(char* jobId) { m_exports.pmReleaseJobID(jobId); }

unsigned CPipsMaintenanceWrapper::pmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                                      unsigned* flags) {
  return m_exports.pmGetCapabilityInfo(config, info, flags);
}

void CPipsMaintenanceWrapper::pmReleaseCapabilityInfo(tagPMCapabilityInfo* info) {
  // Takes the pointer that pmGetCapabilityInfo stored in *info.
  m_exports.pmReleaseCapabilityInfo(info);
}

unsigned CPipsMaintenanceWrapper::pmGetTestPrintSyncType(const tagPipsConfig* config, unsigned* syncType) {
  return m_exports.pmGetTestPrintSyncType(config, syncType);
}
