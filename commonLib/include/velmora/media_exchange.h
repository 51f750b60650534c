#pragma once
// Records and exports of the media plug-in "qelbclMedia.plugin" that talk to a printer: its
// calibration information and link group, the media information table, the data formats it
// supports, the file downloads and the media-quality parameter data. Shared by the plug-in and the
// console's device access. Records are byte-packed, little-endian, with 64-bit pointers; sizes and
// offsets are interface. What the plug-in returns is its own and goes back through the matching
// release export. Result codes are those of velmora/pips_config.h and velmora/media_minipop.h.

#include <cstddef>
#include <cstdint>

#include "velmora/media_minipop.h"
#include "velmora/media_mit.h"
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
// calloc / strdup.
typedef struct _tagOPERATION_FORMAT_CAP {
  char* name;     // the top-level answer element it was found in
  char** values;  // `count` texts, empty fields kept
  uint32_t count;
} tagOPERATION_FORMAT_CAP;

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

// File types of SearchFileInMediaQualityParamFiles.
enum : int {
  FILE_TYPE_HMI = 0,  // the first of HMI1.xml, HMI2.xml, HMI3.xml that exists
  FILE_TYPE_HMI1 = 1,
  FILE_TYPE_HMI2 = 2,
  FILE_TYPE_HMI3 = 3,
  FILE_TYPE_MIT = 10,
  FILE_TYPE_HMN = 20,
};

// The data format that delivers all media files of a printer in one download.
#define MEDIA_FORMAT_BLOCK_HEADER_ALL "media_block_header_all"

extern "C" {

MEDIA_API int ReceiveCalibrationInfo(const tagPipsConfig* config, calibrationInfo** info, uint32_t* count);
// 6 for a null array, else 0.
MEDIA_API int ReleaseCalibrationInfo(calibrationInfo* info, uint32_t count);
// 0 with the group number; 10 no group in the answer, 11 an empty one, 1 not a number.
MEDIA_API int ReceiveCalibrationLinkGroup(const tagPipsConfig* config, uint32_t* group);

MEDIA_API int ReceiveCapMediaInfo(const tagPipsConfig* config, capmediainfo** info, uint32_t* count);
MEDIA_API int ReleaseCapMediaInfo(capmediainfo* info, uint32_t count);
MEDIA_API int GetAvailableOperationFormat(const tagPipsConfig* config, tagOPERATION_FORMAT_CAP** formats,
                                          uint32_t* count);
MEDIA_API void ReleaseAvailableOperationFormat(tagOPERATION_FORMAT_CAP* formats, uint32_t count);

// File downloads into the caller's path (3009: the printer has no POP header).
MEDIA_API int ReceivePopHeader(const tagPipsConfig* config, const char* path, bool tempBuffer);
MEDIA_API int ReceiveHMNFile(const tagPipsConfig* config, const char* path, const char* paperType);
// fileNumber 0: the first HMI file of the numbers 1 to 4 that the printer has.
MEDIA_API int ReceiveHMIFile(const tagPipsConfig* config, const char* path, const char* paperType,
                             uint32_t fileNumber);
MEDIA_API int ReceiveMiniPOP(const tagPipsConfig* config, const char* path, const char* paperType);
MEDIA_API int ReceiveMitMapFile(const tagPipsConfig* config, const char* path);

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
