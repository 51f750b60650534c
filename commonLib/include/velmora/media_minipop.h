#pragma once
// Records and exports of the media plug-in "qelbclMedia.plugin" for mini-POP archives.
// Records are byte-packed, little-endian, with 64-bit pointers; offsets are interface.
// Everything an export returns belongs to the plug-in and goes back through the matching
// release export.

#include <cstddef>
#include <cstdint>

#include "velmora/media_api.h"

#pragma pack(push, 1)
// The decoded mini-POP prefix (the first 12 characters of an archive's type string).
typedef struct _miniPOPInfo {
  uint8_t type;
  uint8_t minipopVersion;
  uint16_t usbId;
  uint16_t minipopFormatVersion;  // 0 when the type text has fewer than 10 characters
  char* prefix;                   // the whole type text (new[]), owned by the record
  uint8_t calibLinkGroup;         // 0 when the type text has fewer than 12 characters
} miniPOPInfo;

// One mini-POP folder of the media-quality parameter data.
typedef struct _MINIPOP_INFO_EX {
  miniPOPInfo info;
  char* folderPath;  // the folder's stored name without its trailing "/" (strdup)
} MINIPOP_INFO_EX;

// One stored name of an archive.
typedef struct _archivedPathInfo {
  char* path;      // strdup
  uint64_t index;  // position of the entry in the archive, from 0
} archivedPathInfo;

#pragma pack(pop)

static_assert(sizeof(miniPOPInfo) == 15);
static_assert(offsetof(miniPOPInfo, usbId) == 2);
static_assert(offsetof(miniPOPInfo, minipopFormatVersion) == 4);
static_assert(offsetof(miniPOPInfo, prefix) == 6);
static_assert(offsetof(miniPOPInfo, calibLinkGroup) == 14);
static_assert(sizeof(MINIPOP_INFO_EX) == 23);
static_assert(offsetof(MINIPOP_INFO_EX, folderPath) == 15);
static_assert(sizeof(archivedPathInfo) == 16);
static_assert(offsetof(archivedPathInfo, index) == 8);

// Result codes of these exports beyond the common ones (0, 1, 6, 7, 10).
#define MEDIA_ERR_ARCHIVE_NOT_FOUND 31
#define MEDIA_ERR_ARCHIVE_MINIPOP 3005
#define MEDIA_ERR_SPREAD_MINIPOP 3006
#define MEDIA_ERR_SORT_MINIPOP 3010

// Exports, bound by name.
typedef int (*PFN_ReadMiniPOPInfo)(const char* tarFilePath, miniPOPInfo** info);
typedef int (*PFN_ReleaseMiniPopInfo)(miniPOPInfo* info);
typedef int (*PFN_SpreadMiniPOP)(const char* tarFilePath, const char* directoryPath);
typedef int (*PFN_ArchiveMiniPOP)(const char* sourceDirectory, const char* tarFilePath,
                                  const char* paperType);
typedef int (*PFN_SortFileOrderOnMiniPOP)(const char* sourcePath, char* destPath, int tarVersion);
typedef int (*PFN_ReadArchivedPaths)(const char* tarFilePath, archivedPathInfo** paths, unsigned int* count);
typedef void (*PFN_ReleaseArchivedPaths)(archivedPathInfo* paths, unsigned int count);
typedef void (*PFN_ReleaseMiniPopInfoEx)(MINIPOP_INFO_EX* list, unsigned int count);

extern "C" {
MEDIA_API int ReadMiniPOPInfo(const char* tarFilePath, miniPOPInfo** info);
MEDIA_API int ReleaseMiniPopInfo(miniPOPInfo* info);
MEDIA_API int SpreadMiniPOP(const char* tarFilePath, const char* directoryPath);
MEDIA_API int ArchiveMiniPOP(const char* sourceDirectory, const char* tarFilePath, const char* paperType);
MEDIA_API int SortFileOrderOnMiniPOP(const char* sourcePath, char* destPath, int tarVersion);
MEDIA_API int ReadArchivedPaths(const char* tarFilePath, archivedPathInfo** paths, unsigned int* count);
MEDIA_API void ReleaseArchivedPaths(archivedPathInfo* paths, unsigned int count);
MEDIA_API void ReleaseMiniPopInfoEx(MINIPOP_INFO_EX* list, unsigned int count);
}  // extern "C"
