#pragma once
// The tar library's record layout and the helpers behind its operations; private to the module
// (and its tests).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarLib/tar_lib.h"

namespace velmora::tarlib {

constexpr size_t kTarBlockSize = 512;
constexpr uint64_t kTarMaxFileSize = 8589934591ull;  // the largest 11-digit octal size
constexpr size_t kTarMaxNameLength = 99;
constexpr size_t kTarMinipopTypeFieldSize = 154;
constexpr size_t kTarMinipopTypeOffset = 346;
constexpr size_t kTarPrefixFieldSize = 155;  // the ustar prefix: offset 345 up to the padding
// Limits of what expansion and listing accept from an archive.
constexpr size_t kTarMaxEntries = 100000;
constexpr uint64_t kTarMaxTotalSize = 64ull << 30;
// One buffer per operation for writing an archive, large so that small entries cost few system
// calls. Reading goes through a smaller window that stays in the processor's cache, where the
// system's copies into it and out of it into the expanded files are fastest.
constexpr size_t kTarCopyBufferSize = 1u << 20;
constexpr size_t kTarReadWindowSize = 1u << 16;
// Reading only the headers: where entries are small, one read of the whole window brings in many
// headers; past a large entry only the next header and what little follows it is read.
constexpr size_t kTarHeaderWindowSize = 8 * kTarBlockSize;
constexpr uint64_t kTarDenseEntrySpan = 16 * 1024;

#pragma pack(push, 1)
struct HEADERINFO {
  char name[100];
  char mode[8];
  char uid[8];
  char gid[8];
  char size[12];
  char mtime[12];
  char chksum[8];
  char typeflag;
  char linkname[100];
  char magic[6];
  char version[2];
  char uname[32];
  char gname[32];
  char devmajor[8];
  char devminor[8];
  char prefixStart;
  char minipopType[kTarMinipopTypeFieldSize];
  char padding[12];
};
#pragma pack(pop)
static_assert(sizeof(HEADERINFO) == kTarBlockSize);
static_assert(offsetof(HEADERINFO, mode) == 100);
static_assert(offsetof(HEADERINFO, size) == 124);
static_assert(offsetof(HEADERINFO, mtime) == 136);
static_assert(offsetof(HEADERINFO, chksum) == 148);
static_assert(offsetof(HEADERINFO, typeflag) == 156);
static_assert(offsetof(HEADERINFO, linkname) == 157);
static_assert(offsetof(HEADERINFO, magic) == 257);
static_assert(offsetof(HEADERINFO, version) == 263);
static_assert(offsetof(HEADERINFO, uname) == 265);
static_assert(offsetof(HEADERINFO, devmajor) == 329);
static_assert(offsetof(HEADERINFO, prefixStart) == 345);
static_assert(offsetof(HEADERINFO, minipopType) == kTarMinipopTypeOffset);
static_assert(offsetof(HEADERINFO, padding) == 500);

// One item on disk to be archived.
struct ARCHIVEINFO {
  std::string fullpath;       // normalised path on disk
  std::string pathForHeader;  // stored name; a folder's ends with "/"
  int64_t lastWriteTime = 0;  // seconds since 1970-01-01 00:00 UTC
  bool isDirectory = false;
  int64_t size = -1;  // a file's size as the walk found it; -1: not known, looked up for the header
};

// One archive entry. Entries read back from an archive fill headerInfo, archiveInfo.isDirectory
// and sourceOffset only.
struct TARGETFILEINFO {
  ARCHIVEINFO archiveInfo;
  HEADERINFO headerInfo{};
  uint64_t sourceOffset = 0;  // offset of the header in the archive it was read from
};

using EntryList = std::vector<TARGETFILEINFO>;

// Character and length checks (codes 8, 9 and 1, 2, 3).
int checkMinipopType(const std::string& type);
int checkPath(const std::string& pathForHeader);

// Header images.
int setTarHeader(const std::string& minipopType, TARGETFILEINFO* entry);
int setMinipopType(const std::string& type, size_t bufferSize, char* buffer);
int setChkSum(TARGETFILEINFO* entry);
int checkTarFormat(const HEADERINFO& header);
int calcChksum(const HEADERINFO* header, int32_t* sum);
int32_t headerChecksum(const HEADERINFO& header);
uint32_t headerChecksumUnsigned(const HEADERINFO& header);

// Numeric fields: octal digits after optional blanks, when terminated ended by a NUL or a blank
// inside the field; end receives the position after the digits.
bool readSizeField(const HEADERINFO& header, uint64_t* size);
bool readOctalField(const char* field, size_t width, bool terminated, uint64_t* value, size_t* end = nullptr);
// The modification time in seconds since 1970: octal, or GNU tar's base 256 beyond the octal range.
bool readTimeField(const HEADERINFO& header, int64_t* seconds);
// Stored name (up to the first NUL, at most 100 characters; behind a ustar prefix when the
// header carries one) and the text at offset 346 (empty behind a prefix).
bool hasUstarPrefix(const HEADERINFO& header);
std::string storedName(const HEADERINFO& header);
bool namesFolder(const HEADERINFO& header);  // the stored name ends with "/"
std::string typeText(const HEADERINFO& header);
// 512 plus the content rounded up to whole blocks.
uint64_t entrySpan(uint64_t size);

// Archive files.
int createTarFile(const std::string& tarFilePath, const EntryList& entries);
int getTarHeader(const std::string& tarFilePath, EntryList* entries);

// Reordering and the size stamp.
int sortArchivedFileInfoList(const EntryList& archivedFileInfoList, const std::vector<std::string>& order,
                             EntryList* pSortedArchivedFileInfoList, size_t* pNumSortedItem);
int getTargetOffsetInTar(const EntryList& archivedFileInfoList, size_t index, uint64_t* pOffset);
int setRemakeInfo(const std::string& sourcePath, uint64_t sortedSize, unsigned int tarFormatVer,
                  EntryList* pArchivedFileInfoList);
int copySortedTarFile(const std::string& sourcePath, const EntryList& sortedArchivedFileInfoList,
                      const std::string& destPath);
std::string GetLastDirectoryName(std::string path);

// Platform side: paths (standardised: "~" expanded, "." and empty components and a trailing "/"
// dropped), attributes, the folder walk, times and permissions.
bool normalizePath(const std::string& path, std::string* normalised);
int checkTarFile(const std::string& path);
int checkDirectoryPath(const std::string& path);
uint64_t GetTargetFileSize(const std::string& path, int* status);
int createArchiveInfo(const std::string& targetPath, std::vector<ARCHIVEINFO>* list);
int SearchPath(const std::string& path, const std::string& headerPath, std::vector<ARCHIVEINFO>* list);
// kTarBadTime, logged, when the entry's modification time is not a date.
int checkEntryTime(const TARGETFILEINFO& entry);
// Times and permissions of an expanded item open as fd.
int SetLastWriteTime(int fd, const TARGETFILEINFO& entry);
// The same for the item leaf in the folder dirFd, a link there getting the time rather than its target.
int SetLastWriteTimeAt(int dirFd, const std::string& leaf, const TARGETFILEINFO& entry);
int SetAccessRight(int fd, const TARGETFILEINFO& entry);
int setFileConfig(int fd, const TARGETFILEINFO& entry, unsigned int option);
// The permission bits of the mode field (octal, ended by a NUL or a blank); kTarBadMode when it is
// not such a number.
int readPermissions(const HEADERINFO& header, unsigned* permissions);

}  // namespace velmora::tarlib
