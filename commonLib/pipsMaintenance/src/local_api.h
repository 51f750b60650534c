#pragma once
// The plug-in's internal entry points (the exports forward to these one to one) and the helpers
// the exports share.

#include "maintenance_common.h"

unsigned int localPmExecJobTestPrint(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                     char** jobId, unsigned int* printerResult,
                                     tagPIPS_PROGRESS_CALLBACK_INFO* progress);
unsigned int localPmTestPrint(const tagPipsConfig* config, const tagPMJobParam* job, char** jobId,
                              unsigned int* printerResult, tagPIPS_PROGRESS_CALLBACK_INFO* progress);
void localPmReleaseJobID(char* jobId);

unsigned int localPmGetJobExecStatus(const tagPipsConfig* config, const char* jobId, unsigned int* status,
                                     unsigned int* printerResult);
unsigned int localPmCancelJob(const tagPipsConfig* config, const char* jobId, unsigned int* printerResult);

unsigned int localPmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                      unsigned int* flags);
void localPmReleaseCapabilityInfo(tagPMCapabilityInfo* info);
unsigned int localPmGetTestPrintSyncType(const tagPipsConfig* config, unsigned int* syncType);

// One GetCapability exchange on service "maintenance" read into filter; result code.
unsigned int GetMaintenanceCapabilityResponse(const tagPipsConfig* config, CResponseFilter* filter);
// True when the printer lists the mismatch mode "none" (an exchange of its own).
bool mismatch_mode_none_is_supported(const tagPipsConfig* config);
// Gives the sequence the job configuration of a test print.
void SetJobConfiguration(CSequence* sequence);
