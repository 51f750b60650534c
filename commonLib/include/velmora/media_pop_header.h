#pragma once
// Records and exports of the media plug-in "qelbclMedia.plugin" for the POP header file.
// Records are byte-packed, little-endian, with 64-bit pointers; offsets are interface.
// Everything an export returns belongs to the plug-in and goes back through the matching
// release export.

#include <cstddef>
#include <cstdint>

#include "velmora/media_api.h"

#pragma pack(push, 1)
// One paper type of the POP header.
typedef struct _paperData {
  char* id;  // new[]
  uint8_t visible;
  uint32_t checksum;
} paperData;

// The POP header file: the printer's media database summary.
typedef struct _popHeader {
  char* db_format_ver;  // new[]; null when the element is missing
  uint32_t product_id;
  uint32_t max_medium_num;
  int64_t pop_db_time;
  paperData* papertype_info;  // new[]; null exactly when papertype_num is 0
  uint32_t papertype_num;
} popHeader;

#pragma pack(pop)

static_assert(sizeof(paperData) == 13);
static_assert(offsetof(paperData, visible) == 8);
static_assert(offsetof(paperData, checksum) == 9);
static_assert(sizeof(popHeader) == 36);
static_assert(offsetof(popHeader, product_id) == 8);
static_assert(offsetof(popHeader, max_medium_num) == 12);
static_assert(offsetof(popHeader, pop_db_time) == 16);
static_assert(offsetof(popHeader, papertype_info) == 24);
static_assert(offsetof(popHeader, papertype_num) == 32);

// Exports, bound by name.
typedef int (*PFN_ReadPopHeaderFile)(const char* path, popHeader** header);
typedef int (*PFN_ReleasePopHeaderData)(popHeader* header);
typedef int (*PFN_WritePopHeaderFile)(const char* path, const popHeader* header);

extern "C" {
MEDIA_API int ReadPopHeaderFile(const char* path, popHeader** header);
MEDIA_API int ReleasePopHeaderData(popHeader* header);
MEDIA_API int WritePopHeaderFile(const char* path, const popHeader* header);
}  // extern "C"
