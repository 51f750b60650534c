// The plug-in's exports: one-line forwarders that keep every exception inside the plug-in.

#include "local_api.h"
#include "qoltseq/export_guard.h"

// C linkage keeps the exported names unmangled, so a host can look them up by their plain names.
#define PD_EXPORT extern "C" PD_API

using velmora::qoltseq::guardedExport;

namespace {

// guardedExport works with a body that returns a result code, so a release is wrapped to return 0.
// The code that comes back is dropped, since a void export has no way to report it.
template <class Body>
void guardedVoidExport(const char* name, Body body) {
  guardedExport(name, [&] {
    body();
    return 0u;
  });
}

}  // namespace

// __func__ is evaluated outside the lambda, so the guard receives the export's name; inside, it
// would name the lambda's call operator. The same holds for the exports below. Capturing by
// reference is enough because the body's result is returned from this very call.
PD_EXPORT unsigned int PDGetTimeZone(const tagPipsConfig* config, int* minutesEast) {
  return guardedExport(__func__, [&] { return localPDGetTimeZone(config, minutesEast); });
}

// *length carries the buffer's capacity in and the size with terminator out, as in the other text
// exports.
PD_EXPORT unsigned int PDGetFirmVersion(const tagPipsConfig* config, char* buffer, unsigned int* length) {
  return guardedExport(__func__, [&] { return localPDGetFirmVersion(config, buffer, length); });
}

PD_EXPORT unsigned int PDGetDeviceLocation(const tagPipsConfig* config, char* buffer, unsigned int* length) {
  return guardedExport(__func__, [&] { return localPDGetDeviceLocation(config, buffer, length); });
}

// kind must be PD_CAPABILITY_MODEL_NAME; anything else returns a parameter error.
PD_EXPORT unsigned int PDGetCapabilityInfo(const tagPipsConfig* config, unsigned int kind, char* buffer,
                                           unsigned int* length) {
  return guardedExport(__func__, [&] { return localPDGetCapabilityInfo(config, kind, buffer, length); });
}

// On success the caller owns the names and must return them through PDReleaseSupportService.
// Freeing them directly could use a different C runtime's heap than the one they were allocated
// from.
PD_EXPORT unsigned int PDQuerySupportService(const tagPipsConfig* config, SUPPORT_SERVICE* services) {
  return guardedExport(__func__, [&] { return localPDQuerySupportService(config, services); });
}

PD_EXPORT void PDReleaseSupportService(SUPPORT_SERVICE* services) {
  guardedVoidExport(__func__, [&] { localPDReleaseSupportService(services); });
}

// The list belongs to the caller afterwards and goes back through PDReleaseMacAddress with the
// same count.
PD_EXPORT unsigned int PDGetMacAddress(const tagPipsConfig* config, tagPDMacAddressInfo** list,
                                       unsigned int* count) {
  return guardedExport(__func__, [&] { return localPDGetMacAddress(config, list, count); });
}

// A null list is accepted and ignored, so the call may follow a failed PDGetMacAddress.
PD_EXPORT void PDReleaseMacAddress(tagPDMacAddressInfo* list, unsigned int count) {
  guardedVoidExport(__func__, [&] { localPDReleaseMacAddress(list, count); });
}

PD_EXPORT unsigned int PDGetAdjustCalibration(const tagPipsConfig* config, unsigned int* value) {
  return guardedExport(__func__, [&] { return localPDGetAdjustCalibration(config, value); });
}

// size is a plain value here, not a pointer as in the text exports, so the caller cannot learn the
// size needed from it. flags is passed on but changes nothing.
PD_EXPORT unsigned int PDGetDeviceId(const tagPipsConfig* config, char* buffer, unsigned int size,
                                     unsigned int flags) {
  return guardedExport(__func__, [&] { return localPDGetDeviceId(config, buffer, size, flags); });
}

// All six arguments are passed on unchanged, with no check at this level.
PD_EXPORT unsigned int PDSimpleCommunication(const tagPipsConfig* config, const char* service,
                                             const char* operation, unsigned int kind, const char* paramName,
                                             const char* paramValue) {
  return guardedExport(__func__, [&] {
    return localPDSimpleCommunication(config, service, operation, kind, paramName, paramValue);
  });
}

PD_EXPORT unsigned int PDGetStatuses(const tagPipsConfig* config, unsigned long long* flags,
                                     tagPipsIString** list, unsigned int* count) {
  return guardedExport(__func__, [&] { return localPDGetStatuses(config, flags, list, count); });
}

// Takes the pointer by value, so the caller's copy keeps its old value after the call.
PD_EXPORT void PDReleaseIString(tagPipsIString* list, unsigned int count) {
  guardedVoidExport(__func__, [&] { localPDReleaseIString(list, count); });
}

// length comes before kind here, whereas PDGetCapabilityInfo takes kind first.
PD_EXPORT unsigned int PDReceiveData(const tagPipsConfig* config, const char* name, unsigned char* buffer,
                                     unsigned int* length, unsigned int kind) {
  return guardedExport(__func__, [&] { return localPDReceiveData(config, name, buffer, length, kind); });
}
