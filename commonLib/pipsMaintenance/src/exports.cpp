// The plug-in's exports: one-line forwarders that keep every exception inside the plug-in.

#include <new>

#include "local_api.h"

#define PM_EXPORT extern "C" PM_API

namespace {

// Runs body; an exception becomes 7 (memory) or 1 (anything else) with a log line.
template <class Body>
unsigned int guarded(const char* name, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "%s: memory shortage", name);
    return PIPS_ERR_NO_MEMORY;
  } catch (...) {
    COMLOG_E(PIPS_ERR_GENERAL, "%s: unexpected exception", name);
    return PIPS_ERR_GENERAL;
  }
}

}  // namespace

PM_EXPORT unsigned int pmExecJobTestPrint(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                          char** jobId, unsigned int* printerResult) {
  return guarded(__func__, [&] { return localPmExecJobTestPrint(config, param, jobId, printerResult, nullptr); });
}

PM_EXPORT unsigned int pmExecJobTestPrintS(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                           char** jobId, unsigned int* printerResult,
                                           tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  return guarded(__func__, [&] { return localPmExecJobTestPrint(config, param, jobId, printerResult, progress); });
}

PM_EXPORT unsigned int pmTestPrint(const tagPipsConfig* config, const tagPMJobParam* job, char** jobId,
                                   unsigned int* printerResult, tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  return guarded(__func__, [&] { return localPmTestPrint(config, job, jobId, printerResult, progress); });
}

PM_EXPORT void pmReleaseJobID(char* jobId) { localPmReleaseJobID(jobId); }

PM_EXPORT unsigned int pmGetJobExecStatus(const tagPipsConfig* config, const char* jobId, unsigned int* status,
                                          unsigned int* printerResult) {
  return guarded(__func__, [&] { return localPmGetJobExecStatus(config, jobId, status, printerResult); });
}

PM_EXPORT unsigned int pmCancelJob(const tagPipsConfig* config, const char* jobId, unsigned int* printerResult) {
  return guarded(__func__, [&] { return localPmCancelJob(config, jobId, printerResult); });
}

PM_EXPORT unsigned int pmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                           unsigned int* flags) {
  return guarded(__func__, [&] { return localPmGetCapabilityInfo(config, info, flags); });
}

PM_EXPORT void pmReleaseCapabilityInfo(tagPMCapabilityInfo* info) {
  guarded(__func__, [&] {
    localPmReleaseCapabilityInfo(info);
    return 0u;
  });
}

PM_EXPORT unsigned int pmGetTestPrintSyncType(const tagPipsConfig* config, unsigned int* syncType) {
  return guarded(__func__, [&] { return localPmGetTestPrintSyncType(config, syncType); });
}
