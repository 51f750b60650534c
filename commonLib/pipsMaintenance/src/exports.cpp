// The plug-in's exports: one-line forwarders that keep every exception inside the plug-in.

#include "local_api.h"
#include "qoltseq/export_guard.h"

// C linkage keeps the exported names unmangled and rules out overloading, so the variant with
// progress reporting needs its own name, pmExecJobTestPrintS.
#define PM_EXPORT extern "C" PM_API

using velmora::qoltseq::guardedExport;

// Passes a null progress record, so localPmTestPrint registers no end-of-sequence callback for the
// job.
PM_EXPORT unsigned int pmExecJobTestPrint(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                          char** jobId, unsigned int* printerResult) {
  // __func__ is evaluated here, outside the lambda, so the guard receives the export's name;
  // inside the lambda it would name the call operator instead.
  return guardedExport(__func__,
                       [&] { return localPmExecJobTestPrint(config, param, jobId, printerResult, nullptr); });
}

// Same job as pmExecJobTestPrint, but the caller's progress record is passed on and attached to
// the sequence before it starts.
PM_EXPORT unsigned int pmExecJobTestPrintS(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                           char** jobId, unsigned int* printerResult,
                                           tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  return guardedExport(
      __func__, [&] { return localPmExecJobTestPrint(config, param, jobId, printerResult, progress); });
}

// The string stored in *jobId is allocated by the plug-in and must go back through pmReleaseJobID,
// not through the caller's own deallocator.
PM_EXPORT unsigned int pmTestPrint(const tagPipsConfig* config, const tagPMJobParam* job, char** jobId,
                                   unsigned int* printerResult, tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  return guardedExport(__func__,
                       [&] { return localPmTestPrint(config, job, jobId, printerResult, progress); });
}

PM_EXPORT void pmReleaseJobID(char* jobId) {
  // The release returns nothing, so the lambda ends with a constant 0u to give the guard a result
  // like that of the other exports; that result is dropped.
  guardedExport(__func__, [&] {
    localPmReleaseJobID(jobId);
    return 0u;
  });
}

PM_EXPORT unsigned int pmGetJobExecStatus(const tagPipsConfig* config, const char* jobId,
                                          unsigned int* status, unsigned int* printerResult) {
  return guardedExport(__func__,
                       [&] { return localPmGetJobExecStatus(config, jobId, status, printerResult); });
}

PM_EXPORT unsigned int pmCancelJob(const tagPipsConfig* config, const char* jobId,
                                   unsigned int* printerResult) {
  return guardedExport(__func__, [&] { return localPmCancelJob(config, jobId, printerResult); });
}

PM_EXPORT unsigned int pmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                           unsigned int* flags) {
  return guardedExport(__func__, [&] { return localPmGetCapabilityInfo(config, info, flags); });
}

// Counterpart of pmGetCapabilityInfo: the record it hands out is given back here.
PM_EXPORT void pmReleaseCapabilityInfo(tagPMCapabilityInfo* info) {
  guardedExport(__func__, [&] {
    localPmReleaseCapabilityInfo(info);
    return 0u;
  });
}

PM_EXPORT unsigned int pmGetTestPrintSyncType(const tagPipsConfig* config, unsigned int* syncType) {
  return guardedExport(__func__, [&] { return localPmGetTestPrintSyncType(config, syncType); });
}
