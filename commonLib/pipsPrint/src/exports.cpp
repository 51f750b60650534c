// The plug-in's exports: one-line forwarders that keep every exception inside the plug-in.

#include "local_api.h"
#include "qoltseq/export_guard.h"

// C linkage keeps the exported names unmangled, so a host can look them up by their plain names.
// It also rules out overloading among the exports.
#define PP_EXPORT extern "C" PP_API

using velmora::qoltseq::guardedExport;

// The pattern shared by all exports: __func__ is evaluated here, outside the lambda, so the guard
// gets the export's name and not that of the lambda's call operator. The lambda captures the
// parameters by reference, which works because the guard has to run it to have a result to return.
PP_EXPORT unsigned int PPGetStatusInfo(const tagPipsConfig* config, tagPPStatusInfo** info,
                                       unsigned int* flags) {
  return guardedExport(__func__, [&] { return localPPGetStatusInfo(config, info, flags); });
}

PP_EXPORT unsigned int PPReleaseStatusInfo(tagPPStatusInfo* info) {
  return guardedExport(__func__, [&] { return localPPReleaseStatusInfo(info); });
}

// On entry *flags holds the items wanted, and on success the items obtained, so a caller must set
// it again before each call. An exception reaches the guard after the local function has released
// the record and cleared both outputs.
PP_EXPORT unsigned int PPGetCapabilityInfo(const tagPipsConfig* config, tagPPCapabilityInfo** info,
                                           unsigned int* flags) {
  return guardedExport(__func__, [&] { return localPPGetCapabilityInfo(config, info, flags); });
}

// A record from PPGetCapabilityInfo must come back through here and not be freed by the host,
// since its lists and pair arrays are separate allocations made inside the plug-in. Null is
// accepted and gives 0.
PP_EXPORT unsigned int PPReleaseCapabilityInfo(tagPPCapabilityInfo* info) {
  return guardedExport(__func__, [&] { return localPPReleaseCapabilityInfo(info); });
}

PP_EXPORT unsigned int PPGetStatuses(const tagPipsConfig* config, unsigned long long* flags,
                                     tagPipsIString** list, unsigned int* count) {
  return guardedExport(__func__, [&] { return localPPGetStatuses(config, flags, list, count); });
}

PP_EXPORT unsigned int PPGetCapabilities(const tagPipsConfig* config, unsigned long long* flags,
                                         tagPipsIString** list, unsigned int* count) {
  return guardedExport(__func__, [&] { return localPPGetCapabilities(config, flags, list, count); });
}

PP_EXPORT void PPReleaseIString(tagPipsIString* list, unsigned int count) {
  // The guard works with a result code, so the lambda returns a dummy 0 after the void call. The
  // guard's own result is dropped, which means the caller of this export cannot learn of a
  // failure.
  guardedExport(__func__, [&] {
    localPPReleaseIString(list, count);
    return 0u;
  });
}

// ids points to rows of 32 bytes, so an id held as a C string has at most 31 characters plus the
// terminating zero. PPGetJobDetail takes rows of the same shape, so the array can be passed on to
// it directly.
PP_EXPORT unsigned int PPGetQueuedJobId(const tagPipsConfig* config, char (*ids)[32], unsigned long* count) {
  return guardedExport(__func__, [&] { return localPPGetQueuedJobId(config, ids, count); });
}

PP_EXPORT unsigned int PPGetJobDetail(const tagPipsConfig* config, unsigned long* count,
                                      const char (*ids)[32], tagPPJOB_DETAIL* details, unsigned int kinds) {
  return guardedExport(__func__, [&] { return localPPGetJobDetail(config, count, ids, details, kinds); });
}

PP_EXPORT unsigned int PPGetCurrentPapersizeInfo(const tagPipsConfig* config, const char* physicalInputbin,
                                                 tagPP_PAPERSIZE_INFO* info) {
  return guardedExport(__func__,
                       [&] { return localPPGetCurrentPapersizeInfo(config, physicalInputbin, info); });
}

PP_EXPORT unsigned int PPGetPapersizeCap(const tagPipsConfig* config, const char* papersize,
                                         tagPP_PAPERSIZE_CAP* cap) {
  return guardedExport(__func__, [&] { return localPPGetPapersizeCap(config, papersize, cap); });
}

PP_EXPORT unsigned int PPGetCustomPapersizeRange(const tagPipsConfig* config, const char* inputbin,
                                                 tagpipsSize* minimum, tagpipsSize* maximum) {
  return guardedExport(__func__,
                       [&] { return localPPGetCustomPapersizeRange(config, inputbin, minimum, maximum); });
}

PP_EXPORT unsigned int PPGetStatusRaw(const tagPipsConfig* config, const char* path) {
  // The last argument is the one difference between the two raw exports: 1 asks for the status
  // answer and 0 for the capability answer. PPGetCapabilityInfo generates its sequence with the
  // same 0.
  return guardedExport(__func__, [&] { return localPPGetRawResponse(config, path, 1); });
}

PP_EXPORT unsigned int PPGetCapabilityRaw(const tagPipsConfig* config, const char* path) {
  return guardedExport(__func__, [&] { return localPPGetRawResponse(config, path, 0); });
}

PP_EXPORT unsigned int PPUpdateFirmware(const tagPipsConfig* config, const char* filePath,
                                        tagPIPS_PROGRESS_CALLBACK_INFO* progress, const char* jobName,
                                        unsigned int maxMemory) {
  return guardedExport(__func__,
                       [&] { return localPPUpdateFirmware(config, filePath, progress, jobName, maxMemory); });
}
