#pragma once
// Records and exports of the media plug-in "qelbclMedia.plugin" that talk to a printer: its
// calibration information and link group, single capability values, the media information table,
// the data formats it supports, the file downloads, the media jobs and the media-quality parameter
// data. Shared by the plug-in and the console's device access. Records are byte-packed,
// little-endian, with 64-bit pointers; sizes and offsets are interface. What the plug-in returns is
// its own and goes back through the matching release export. Result codes are those of
// velmora/pips_config.h and velmora/media_minipop.h, and the ones below.

#include <cstddef>
#include <cstdint>

#include "velmora/media_api.h"
#include "velmora/media_minipop.h"
#include "velmora/pips_config.h"

#define MEDIA_BUNDLE_NAME "qelbclMedia.plugin"

#pragma pack(push, 1)

// One calibration entry of a printer ("qolt:calibration_info"). Every text is set (new[]); a
// value the answer lacks, or that the entry's type does not carry, is the empty text.
typedef struct _calibrationInfo {
  uint32_t type;           // 0 "common", 1 any other type
  uint32_t level;          // "qolt:level", the printer's recommendation level
  char* custom_papertype;  // type 1 only
  char* executed_media;    // type 0 only
  char* applied_media;     // type 1 only
  char* latest_datetime;
} calibrationInfo;

// One medium of the printer's media information ("qolt:media_info"); texts new[], never null.
typedef struct _capmediainfo {
  char* papertype;
  char* custom_papertype;
  char* calibration_support;
  char* target_datetime;
  char* ink_rank;
} capmediainfo;

// The data formats one answer element supports ("qolt:support_data_format"), split at commas;
// calloc / strdup. Entries behind the filled ones may be zeroed (count 0).
typedef struct _tagOPERATION_FORMAT_CAP {
  char* name;     // the top-level answer element it was found in
  char** values;  // `count` texts, empty fields kept
  uint32_t count;
} tagOPERATION_FORMAT_CAP;

// One medium of SendMediaDataList; the caller's texts.
typedef struct _mediaDataEntry {
  const char* paperType;      // sent as "qolt:custom_papertype"
  const char* popHeaderPath;  // its POP header file
  const char* miniPopPath;    // its mini-POP file
} mediaDataEntry;

#pragma pack(pop)

static_assert(sizeof(calibrationInfo) == 40);
static_assert(offsetof(calibrationInfo, type) == 0);
static_assert(offsetof(calibrationInfo, level) == 4);
static_assert(offsetof(calibrationInfo, custom_papertype) == 8);
static_assert(offsetof(calibrationInfo, executed_media) == 16);
static_assert(offsetof(calibrationInfo, applied_media) == 24);
static_assert(offsetof(calibrationInfo, latest_datetime) == 32);

static_assert(sizeof(capmediainfo) == 40);
static_assert(offsetof(capmediainfo, papertype) == 0);
static_assert(offsetof(capmediainfo, custom_papertype) == 8);
static_assert(offsetof(capmediainfo, calibration_support) == 16);
static_assert(offsetof(capmediainfo, target_datetime) == 24);
static_assert(offsetof(capmediainfo, ink_rank) == 32);

static_assert(sizeof(tagOPERATION_FORMAT_CAP) == 20);
static_assert(offsetof(tagOPERATION_FORMAT_CAP, name) == 0);
static_assert(offsetof(tagOPERATION_FORMAT_CAP, values) == 8);
static_assert(offsetof(tagOPERATION_FORMAT_CAP, count) == 16);

static_assert(sizeof(mediaDataEntry) == 24);
static_assert(offsetof(mediaDataEntry, paperType) == 0);
static_assert(offsetof(mediaDataEntry, popHeaderPath) == 8);
static_assert(offsetof(mediaDataEntry, miniPopPath) == 16);

// File types of SearchFileInMediaQualityParamFiles.
enum : int {
  FILE_TYPE_HMI = 0,  // the first of HMI1.xml, HMI2.xml, HMI3.xml that exists
  FILE_TYPE_HMI1 = 1,
  FILE_TYPE_HMI2 = 2,
  FILE_TYPE_HMI3 = 3,
  FILE_TYPE_MIT = 10,
  FILE_TYPE_HMN = 20,
};

// Result codes of the media exchanges beyond the common ones.
#define MEDIA_ERR_WRITE_FILE 3001     // a received file could not be written
#define MEDIA_ERR_WRITE_TARGET 3003   // a calibration-target file could not be written
#define MEDIA_ERR_NO_POP_HEADER 3009  // the printer has no POP header
#define MEDIA_ERR_FILE_NOT_FOUND 31   // SearchFileInMediaQualityParamFiles: no file of the type

// The data format that delivers all media files of a printer in one download.
#define MEDIA_FORMAT_BLOCK_HEADER_ALL "media_block_header_all"

// pmdSendData flag: return once the printer took the job, without waiting for its completion.
#define MEDIA_SEND_NO_WAIT 0x1000000u

extern "C" {

// Calibration information; the array goes back through ReleaseCalibrationInfo (6 for a null array).
MEDIA_API int ReceiveCalibrationInfo(const tagPipsConfig* config, calibrationInfo** info, uint32_t* count);
MEDIA_API int ReleaseCalibrationInfo(calibrationInfo* info, uint32_t count);

// Single capability values. Link and conversion group: 0 with the number; 10 no element, 11 an
// empty one, 1 not a number. The version and pmdQueryCapability copy into the caller's buffer of
// *size bytes; 9 (with *size the size needed) when it is too small.
MEDIA_API int ReceiveCalibrationLinkGroup(const tagPipsConfig* config, uint32_t* group);
MEDIA_API int ReceiveConversionGroup(const tagPipsConfig* config, uint32_t* group);
MEDIA_API int ReceiveMitFormatVersion(const tagPipsConfig* config, char* buffer, uint32_t* size);
MEDIA_API int pmdQueryCapability(const tagPipsConfig* config, const char* name, char* buffer, size_t* size);

// The media information table and the supported data formats.
MEDIA_API int ReceiveCapMediaInfo(const tagPipsConfig* config, capmediainfo** info, uint32_t* count);
MEDIA_API int ReleaseCapMediaInfo(capmediainfo* info, uint32_t count);
MEDIA_API int GetAvailableOperationFormat(const tagPipsConfig* config, tagOPERATION_FORMAT_CAP** formats,
                                          uint32_t* count);
MEDIA_API void ReleaseAvailableOperationFormat(tagOPERATION_FORMAT_CAP* formats, uint32_t count);

// File downloads into the caller's path; a file there is replaced (ReceiveIccProfile and
// pmdReceiveData never replace one: 33). paperType is the medium's own identifier.
MEDIA_API int ReceivePopHeader(const tagPipsConfig* config, const char* path, bool tempBuffer);
MEDIA_API int ReceiveHMNFile(const tagPipsConfig* config, const char* path, const char* paperType);
// fileNumber 0: the first HMI file of the numbers 1 to 4 that the printer has.
MEDIA_API int ReceiveHMIFile(const tagPipsConfig* config, const char* path, const char* paperType,
                             uint32_t fileNumber);
MEDIA_API int ReceiveMiniPOP(const tagPipsConfig* config, const char* path, const char* paperType);
MEDIA_API int ReceiveMitFile(const tagPipsConfig* config, const char* path, const char* paperType);
MEDIA_API int ReceiveMitMapFile(const tagPipsConfig* config, const char* path);
MEDIA_API int ReceiveLFAdjustResult(const tagPipsConfig* config, const char* path);
MEDIA_API int ReceiveBaseMediaDistinctionResult(const tagPipsConfig* config, const char* path);
MEDIA_API int ReceiveCreateCalibTargetResult(const tagPipsConfig* config, const char* targetPath,
                                             const char* inkSpectrumPath);
MEDIA_API int ReceiveIccProfile(const tagPipsConfig* config, const char* path, const char* paperType,
                                const char* iccName);
// extraParameters: extraCount pairs (name, value); may be null when extraCount is 0.
MEDIA_API int pmdReceiveData(const tagPipsConfig* config, const char* format,
                             const char* const* extraParameters, size_t extraCount, const char* path);

// Media jobs, each waiting for the printer to report the job complete.
MEDIA_API int SendMediaData(const tagPipsConfig* config, const char* miniPopPath, const char* popHeaderPath,
                            const char* paperType);
MEDIA_API int SendTempMediaData(const tagPipsConfig* config, const char* miniPopPath,
                                const char* popHeaderPath, const char* paperType);
MEDIA_API int SendPopHeader(const tagPipsConfig* config, const char* popHeaderPath);
// deleteType 0 a normal, 1 a forced deletion.
MEDIA_API int DeleteMedia(const tagPipsConfig* config, uint32_t deleteType, const char* paperType,
                          const char* popHeaderPath);
// 0, or 40 error, 41 cancelled, 42 timed out, 43 abandoned, 1 unknown completion.
MEDIA_API int SendMediaDataList(const tagPipsConfig* config, const mediaDataEntry* entries, uint32_t count);
MEDIA_API int pmdSendData(const tagPipsConfig* config, const char* format, const void* data, size_t size,
                          const char* const* extraParameters, size_t extraCount, uint32_t flags);

// All media files of the printer in one download ("media_block_header_all"), expanded into one
// folder "miniPOP_<paper type less custom-media-type-velmora->" per medium below directory. list
// and count are optional; a list without a count gives 6.
MEDIA_API int ReceiveMediaQualityParamFiles(const tagPipsConfig* config, const char* directory,
                                            MINIPOP_INFO_EX** list, int* count);
// The path of the first existing file of fileType in the paper type's folder below directory;
// *size is the buffer's size in and the size needed out: 0 copied, 9 too small, 31 no such file.
MEDIA_API int SearchFileInMediaQualityParamFiles(const char* directory, const char* paperType, int fileType,
                                                 char* path, unsigned int* size);

}  // extern "C"

// Types of the exports, for callers that bind them by name.
using PFN_ReceiveCalibrationInfo = decltype(&ReceiveCalibrationInfo);
using PFN_ReleaseCalibrationInfo = decltype(&ReleaseCalibrationInfo);
using PFN_ReceiveCalibrationLinkGroup = decltype(&ReceiveCalibrationLinkGroup);
using PFN_ReceiveCapMediaInfo = decltype(&ReceiveCapMediaInfo);
using PFN_ReleaseCapMediaInfo = decltype(&ReleaseCapMediaInfo);
using PFN_GetAvailableOperationFormat = decltype(&GetAvailableOperationFormat);
using PFN_ReleaseAvailableOperationFormat = decltype(&ReleaseAvailableOperationFormat);
using PFN_ReceivePopHeader = decltype(&ReceivePopHeader);
using PFN_ReceiveHMNFile = decltype(&ReceiveHMNFile);
using PFN_ReceiveHMIFile = decltype(&ReceiveHMIFile);
using PFN_ReceiveMiniPOP = decltype(&ReceiveMiniPOP);
using PFN_ReceiveMitMapFile = decltype(&ReceiveMitMapFile);
using PFN_ReceiveMediaQualityParamFiles = decltype(&ReceiveMediaQualityParamFiles);
using PFN_SearchFileInMediaQualityParamFiles = decltype(&SearchFileInMediaQualityParamFiles);
