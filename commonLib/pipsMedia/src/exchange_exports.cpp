// Exports of the media exchanges with the printer: one-line forwarders that keep every exception
// inside the plug-in (memory shortage gives 7, anything else 1).

#include "exchange_api.h"
#include "export_guard.h"
#include "qoltseq/export_guard.h"

// C linkage gives the exports plain, unmangled names, so two of them cannot share a name and
// differ only in their parameters.
#define MEDIA_EXPORT extern "C" MEDIA_API

using velmora::pipsmedia::guardedVoidExport;
using velmora::qoltseq::guardedExport;

// ---- Calibration information, single values, tables ----

MEDIA_EXPORT int ReceiveCalibrationInfo(const tagPipsConfig* config, calibrationInfo** info,
                                        uint32_t* count) {
  // `__func__` is named outside the lambda on purpose: here it is the export's name, while inside
  // the lambda it would be that of the call operator. The lambda captures by reference, so it must
  // run before the export returns. The arguments are not checked at this level, so handling a null
  // is left to the local function.
  return guardedExport(__func__, [&] { return localReceiveCalibrationInfo(config, info, count); });
}

// Release goes through the guard as well, so a C caller never has to deal with an exception from
// the cleanup.
MEDIA_EXPORT int ReleaseCalibrationInfo(calibrationInfo* info, uint32_t count) {
  return guardedExport(__func__, [&] { return localReleaseCalibrationInfo(info, count); });
}

MEDIA_EXPORT int ReceiveCalibrationLinkGroup(const tagPipsConfig* config, uint32_t* group) {
  return guardedExport(__func__, [&] { return localReceiveCalibrationLinkGroup(config, group); });
}

MEDIA_EXPORT int ReceiveConversionGroup(const tagPipsConfig* config, uint32_t* group) {
  return guardedExport(__func__, [&] { return localReceiveConversionGroup(config, group); });
}

// `size` points to a uint32_t, while pmdQueryCapability takes a size_t. A caller who casts one to
// the other gives the wrong width where size_t has 64 bits.
MEDIA_EXPORT int ReceiveMitFormatVersion(const tagPipsConfig* config, char* buffer, uint32_t* size) {
  return guardedExport(__func__, [&] { return localReceiveMitFormatVersion(config, buffer, size); });
}

// The exports with the pmd prefix forward to functions starting with localPmd, so the capital
// letter differs between the two names.
MEDIA_EXPORT int pmdQueryCapability(const tagPipsConfig* config, const char* name, char* buffer,
                                    size_t* size) {
  return guardedExport(__func__, [&] { return localPmdQueryCapability(config, name, buffer, size); });
}

MEDIA_EXPORT int ReceiveCapMediaInfo(const tagPipsConfig* config, capmediainfo** info, uint32_t* count) {
  return guardedExport(__func__, [&] { return localReceiveCapMediaInfo(config, info, count); });
}

MEDIA_EXPORT int ReleaseCapMediaInfo(capmediainfo* info, uint32_t count) {
  return guardedExport(__func__, [&] { return localReleaseCapMediaInfo(info, count); });
}

MEDIA_EXPORT int GetAvailableOperationFormat(const tagPipsConfig* config, tagOPERATION_FORMAT_CAP** formats,
                                             uint32_t* count) {
  return guardedExport(__func__, [&] { return localGetAvailableOperationFormat(config, formats, count); });
}

// With no return value there is no way to hand back 7 or 1, so the caller cannot tell from this
// call that the release failed.
MEDIA_EXPORT void ReleaseAvailableOperationFormat(tagOPERATION_FORMAT_CAP* formats, uint32_t count) {
  guardedVoidExport(__func__, [&] { localReleaseAvailableOperationFormat(formats, count); });
}

// ---- File downloads ----

MEDIA_EXPORT int ReceivePopHeader(const tagPipsConfig* config, const char* path, bool tempBuffer) {
  return guardedExport(__func__, [&] { return localReceivePopHeader(config, path, tempBuffer); });
}

// Path and paper type have the same C type, so the compiler does not notice when they are swapped.
// The path comes first here, as in the other downloads that take both.
MEDIA_EXPORT int ReceiveHMNFile(const tagPipsConfig* config, const char* path, const char* paperType) {
  return guardedExport(__func__, [&] { return localReceiveHMNFile(config, path, paperType); });
}

// `fileNumber` comes last and is passed on without a range check at this level.
MEDIA_EXPORT int ReceiveHMIFile(const tagPipsConfig* config, const char* path, const char* paperType,
                                uint32_t fileNumber) {
  return guardedExport(__func__, [&] { return localReceiveHMIFile(config, path, paperType, fileNumber); });
}

MEDIA_EXPORT int ReceiveMiniPOP(const tagPipsConfig* config, const char* path, const char* paperType) {
  return guardedExport(__func__, [&] { return localReceiveMiniPOP(config, path, paperType); });
}

MEDIA_EXPORT int ReceiveMitFile(const tagPipsConfig* config, const char* path, const char* paperType) {
  return guardedExport(__func__, [&] { return localReceiveMitFile(config, path, paperType); });
}

MEDIA_EXPORT int ReceiveMitMapFile(const tagPipsConfig* config, const char* path) {
  return guardedExport(__func__, [&] { return localReceiveMitMapFile(config, path); });
}

MEDIA_EXPORT int ReceiveLFAdjustResult(const tagPipsConfig* config, const char* path) {
  return guardedExport(__func__, [&] { return localReceiveLFAdjustResult(config, path); });
}

MEDIA_EXPORT int ReceiveBaseMediaDistinctionResult(const tagPipsConfig* config, const char* path) {
  return guardedExport(__func__, [&] { return localReceiveBaseMediaDistinctionResult(config, path); });
}

// One call takes two destinations, first the target and then the ink spectrum. Both are plain
// strings, so this order must stay the same in the export, the lambda and the local function; a
// swap would still compile.
MEDIA_EXPORT int ReceiveCreateCalibTargetResult(const tagPipsConfig* config, const char* targetPath,
                                                const char* inkSpectrumPath) {
  return guardedExport(
      __func__, [&] { return localReceiveCreateCalibTargetResult(config, targetPath, inkSpectrumPath); });
}

// Three strings in a row, with the path ahead of the paper type and the profile name; keep the
// order when changing the call.
MEDIA_EXPORT int ReceiveIccProfile(const tagPipsConfig* config, const char* path, const char* paperType,
                                   const char* iccName) {
  return guardedExport(__func__, [&] { return localReceiveIccProfile(config, path, paperType, iccName); });
}

// Unlike the downloads above, the path is the last argument here, after the format and the extra
// parameters with their count.
MEDIA_EXPORT int pmdReceiveData(const tagPipsConfig* config, const char* format,
                                const char* const* extraParameters, size_t extraCount, const char* path) {
  return guardedExport(
      __func__, [&] { return localPmdReceiveData(config, format, extraParameters, extraCount, path); });
}

// ---- Media jobs ----

MEDIA_EXPORT int SendMediaData(const tagPipsConfig* config, const char* miniPopPath,
                               const char* popHeaderPath, const char* paperType) {
  // The false marks the ordinary job. This flag and the name handed to the guard are the only
  // differences from SendTempMediaData, so a change to the shared job belongs in
  // SendMediaDataCore, where it reaches both.
  return guardedExport(
      __func__, [&] { return SendMediaDataCore(config, miniPopPath, popHeaderPath, paperType, false); });
}

// Same arguments and same core as SendMediaData, with the temporary flag set to true.
MEDIA_EXPORT int SendTempMediaData(const tagPipsConfig* config, const char* miniPopPath,
                                   const char* popHeaderPath, const char* paperType) {
  return guardedExport(
      __func__, [&] { return SendMediaDataCore(config, miniPopPath, popHeaderPath, paperType, true); });
}

MEDIA_EXPORT int SendPopHeader(const tagPipsConfig* config, const char* popHeaderPath) {
  return guardedExport(__func__, [&] { return localSendPopHeader(config, popHeaderPath); });
}

// `deleteType` travels as a plain number, and no value is refused at this level.
MEDIA_EXPORT int DeleteMedia(const tagPipsConfig* config, uint32_t deleteType, const char* paperType,
                             const char* popHeaderPath) {
  return guardedExport(__func__,
                       [&] { return localDeleteMedia(config, deleteType, paperType, popHeaderPath); });
}

// `entries` and `count` go on together as given; the array's real length cannot be checked here,
// so the caller's count has to be right.
MEDIA_EXPORT int SendMediaDataList(const tagPipsConfig* config, const mediaDataEntry* entries,
                                   uint32_t count) {
  return guardedExport(__func__, [&] { return localSendMediaDataList(config, entries, count); });
}

// Two pairs of pointer and length are passed here, `data` with `size` and `extraParameters` with
// `extraCount`. Both lengths are size_t, so mixing them up would compile without complaint.
MEDIA_EXPORT int pmdSendData(const tagPipsConfig* config, const char* format, const void* data, size_t size,
                             const char* const* extraParameters, size_t extraCount, uint32_t flags) {
  return guardedExport(__func__, [&] {
    return localPmdSendData(config, format, data, size, extraParameters, extraCount, flags);
  });
}

// ---- Media-quality parameter data ----

MEDIA_EXPORT int ReceiveMediaQualityParamFiles(const tagPipsConfig* config, const char* directory,
                                               MINIPOP_INFO_EX** list, int* count) {
  // The count is a signed int here, whereas the other list exports use uint32_t.
  return guardedExport(__func__,
                       [&] { return localReceiveMediaQualityParamFiles(config, directory, list, count); });
}

// Takes no configuration, so the directory is what tells the search where to look. It goes through
// the same guard as the exchanges, so memory shortage gives 7 here too.
MEDIA_EXPORT int SearchFileInMediaQualityParamFiles(const char* directory, const char* paperType,
                                                    int fileType, char* path, unsigned int* size) {
  return guardedExport(__func__, [&] {
    return localSearchFileInMediaQualityParamFiles(directory, paperType, fileType, path, size);
  });
}
