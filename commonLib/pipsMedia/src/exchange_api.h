/*
 * Declares the functions that carry out the media exchanges, one layer below the exported C
 * functions. An export passes its arguments on unchanged, and the function here does the work and
 * gives the result code. Exceptions may leave these functions, because the guard around each
 * export call turns them into a code; code that calls them directly gets no such protection.
 * Results come back through pointer arguments or in files at the paths given.
 */
#pragma once
// The media exchanges inside the plug-in: the entry points the exports forward to (same arguments
// and results as the exports of velmora/media_exchange.h).

#include <cstddef>
#include <cstdint>

#include "velmora/media_exchange.h"

// The list comes back as a pointer and a count, and the release function below takes both again.
int localReceiveCalibrationInfo(const tagPipsConfig* config, calibrationInfo** info, uint32_t* count);
int localReleaseCalibrationInfo(calibrationInfo* info, uint32_t count);

int localReceiveCalibrationLinkGroup(const tagPipsConfig* config, uint32_t* group);
int localReceiveConversionGroup(const tagPipsConfig* config, uint32_t* group);
// The size is a uint32_t here but a size_t in the next function, so one variable cannot serve both
// where the widths differ.
int localReceiveMitFormatVersion(const tagPipsConfig* config, char* buffer, uint32_t* size);
int localPmdQueryCapability(const tagPipsConfig* config, const char* name, char* buffer, size_t* size);

int localReceiveCapMediaInfo(const tagPipsConfig* config, capmediainfo** info, uint32_t* count);
int localReleaseCapMediaInfo(capmediainfo* info, uint32_t count);
int localGetAvailableOperationFormat(const tagPipsConfig* config, tagOPERATION_FORMAT_CAP** formats,
                                     uint32_t* count);
// Has no result, unlike the other two release functions, so its export needs the guard for void
// functions.
void localReleaseAvailableOperationFormat(tagOPERATION_FORMAT_CAP* formats, uint32_t count);

int localReceivePopHeader(const tagPipsConfig* config, const char* path, bool tempBuffer);
int localReceiveHMNFile(const tagPipsConfig* config, const char* path, const char* paperType);
int localReceiveHMIFile(const tagPipsConfig* config, const char* path, const char* paperType,
                        uint32_t fileNumber);
int localReceiveMiniPOP(const tagPipsConfig* config, const char* path, const char* paperType);
int localReceiveMitFile(const tagPipsConfig* config, const char* path, const char* paperType);
int localReceiveMitMapFile(const tagPipsConfig* config, const char* path);
int localReceiveLFAdjustResult(const tagPipsConfig* config, const char* path);
int localReceiveBaseMediaDistinctionResult(const tagPipsConfig* config, const char* path);
int localReceiveCreateCalibTargetResult(const tagPipsConfig* config, const char* targetPath,
                                        const char* inkSpectrumPath);
int localReceiveIccProfile(const tagPipsConfig* config, const char* path, const char* paperType,
                           const char* iccName);
// `extraParameters` is an array of strings whose length is passed separately in `extraCount`.
int localPmdReceiveData(const tagPipsConfig* config, const char* format, const char* const* extraParameters,
                        size_t extraCount, const char* path);

// Serves two exports: SendMediaData passes false for `temporary` and SendTempMediaData passes
// true.
int SendMediaDataCore(const tagPipsConfig* config, const char* miniPopPath, const char* popHeaderPath,
                      const char* paperType, bool temporary);
int localSendPopHeader(const tagPipsConfig* config, const char* popHeaderPath);
int localDeleteMedia(const tagPipsConfig* config, uint32_t deleteType, const char* paperType,
                     const char* popHeaderPath);
int localSendMediaDataList(const tagPipsConfig* config, const mediaDataEntry* entries, uint32_t count);
int localPmdSendData(const tagPipsConfig* config, const char* format, const void* data, size_t size,
                     const char* const* extraParameters, size_t extraCount, uint32_t flags);

int localReceiveMediaQualityParamFiles(const tagPipsConfig* config, const char* directory,
                                       MINIPOP_INFO_EX** list, int* count);
// Takes a directory and no printer configuration, unlike the function above.
int localSearchFileInMediaQualityParamFiles(const char* directory, const char* paperType, int fileType,
                                            char* path, unsigned int* size);
