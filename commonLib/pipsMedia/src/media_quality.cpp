// The media-quality parameter data: downloaded in one transfer, checked against the size stamps,
// saved as one tar archive, expanded into one folder per medium, listed; and the search of a
// medium's file among the expanded folders.

#include "media_quality.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "admbase/admbase.h"
#include "exchange_api.h"
#include "file_io.h"
#include "media_filters.h"
#include "media_request.h"
#include "minipop.h"
#include "tarLib/tar_lib.h"

using velmora::pipsmedia::addParams;
using velmora::pipsmedia::MediaExchange;

namespace {

// Headers take one block and contents are padded to whole blocks, so every valid length and
// position in the data is a multiple of this.
constexpr uint64_t kBlock = 512;
// appendComponent and copyPath take this size for granted and cannot check it, so every buffer
// handed to them must be this large.
constexpr size_t kPathBufferSize = 1024;
// Applied after the prefix has been replaced, so it limits the name of the folder and not the
// paper type as received.
constexpr size_t kMaxFolderNameBytes = 255;
constexpr const char kArchiveName[] = "mediaQualityParamData.tar";
constexpr const char kPaperTypePrefix[] = "custom-media-type-velmora-";
constexpr const char kFolderPrefix[] = "miniPOP_";
// Header fields: stored name, content size (octal), size stamp digits (reversed), stamp version.
constexpr size_t kNameField = 100;
constexpr size_t kSizeOffset = 124, kSizeField = 12;
// The eight digits from 358 end right where the two version characters begin, at 366. Both fields
// lie inside the first block, so one check for kBlock available bytes covers reading them.
constexpr size_t kStampDigitsOffset = 358, kStampDigitsField = 8;
constexpr size_t kStampVersionOffset = 366;

// Gives 0 for 0, 512 for 1 and for 512, and 1024 for 513. Done in 64 bits because adding kBlock -
// 1 to a length near the 32-bit limit would wrap.
uint64_t paddedLength(uint64_t n) { return (n + kBlock - 1) / kBlock * kBlock; }

// Leading decimal digits of text (as strtoul reads them); false without any, or past 32 bits.
bool leadingDecimal(const std::string& text, uint64_t* value) {
  size_t i = 0;
  uint64_t number = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number = number * 10 + uint64_t(text[i] - '0');
    // Tested after each digit: number is then at most 32 bits wide before the next multiplication,
    // so the 64-bit arithmetic cannot overflow however long the text is.
    if (number > UINT32_MAX) return false;
    ++i;
  }
  // Text that starts with anything but a digit fails here, a blank included, while "12ab" gives
  // 12.
  if (i == 0) return false;
  *value = number;
  return true;
}

// The octal content size of a header (leading blanks allowed); false without digits.
bool octalSize(const unsigned char* header, uint64_t* size) {
  size_t i = kSizeOffset;
  const size_t end = kSizeOffset + kSizeField;
  while (i < end && header[i] == ' ') ++i;
  // Remembering the first digit's place tells a field without digits, which is refused, from a
  // real size of 0.
  const size_t first = i;
  // Twelve octal digits make at most 36 bits, so the value cannot overflow. As an example,
  // "00000001000" gives 512.
  uint64_t value = 0;
  while (i < end && header[i] >= '0' && header[i] <= '7') value = value * 8 + uint64_t(header[i++] - '0');
  if (i == first) return false;
  *size = value;
  return true;
}

// Joins component to the path held in a kPathBufferSize buffer; false (logged) when it does not fit.
bool appendComponent(char* path, const char* component) {
  if (!CpipsMediaObjcUtil().PathAppend(path, kPathBufferSize, component)) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail PathAppend");
    return false;
  }
  return true;
}

bool copyPath(char* buffer, const char* path) {
  if (admbase::widecharcpy(buffer, kPathBufferSize, path) != 0) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail file path copy");
    return false;
  }
  return true;
}

// The file names searched for a file type, in order; empty for an unknown type.
std::vector<const char*> fileNamesOfType(int fileType) {
  // The order matters for FILE_TYPE_HMI: the search takes the first file that exists. The empty
  // list of the default case is what the search reports as a parameter error.
  switch (fileType) {
    case FILE_TYPE_HMI: return {"HMI1.xml", "HMI2.xml", "HMI3.xml"};
    case FILE_TYPE_HMI1: return {"HMI1.xml"};
    case FILE_TYPE_HMI2: return {"HMI2.xml"};
    case FILE_TYPE_HMI3: return {"HMI3.xml"};
    case FILE_TYPE_MIT: return {"MIT.bin"};
    case FILE_TYPE_HMN: return {"HMN.xml"};
    default: return {};
  }
}

// The list of the expanded mini-POP folders: one record per entry that carries a type text.
int makeMiniPopList(const std::vector<std::pair<std::string, std::string>>& types, MINIPOP_INFO_EX** list,
                    int* count) {
  // The entries are filtered first, so that the number of records is known before they are
  // allocated.
  std::vector<std::pair<std::string, std::string>> folders;
  for (const auto& [name, type] : types) {
    if (type.empty()) continue;
    std::string folder = name;
    // An entry name such as "miniPOP_plain/" loses its closing slash, so the record holds the
    // plain folder path.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    folders.emplace_back(std::move(folder), type);
  }
  // calloc may return null for zero records, which would look like a lack of memory. Asking for at
  // least one makes an empty list a success, with a count of 0 and a pointer that the caller still
  // has to release.
  auto* records =
      static_cast<MINIPOP_INFO_EX*>(calloc(folders.empty() ? 1 : folders.size(), sizeof(MINIPOP_INFO_EX)));
  if (!records) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation MINIPOP_INFO_EX");
    return PIPS_ERR_NO_MEMORY;
  }
  for (size_t i = 0; i < folders.size(); ++i) {
    MINIPOP_INFO_EX& record = records[i];
    // The record owns this copy. Records not yet reached have null paths from calloc, which is why
    // the failure branches can pass the full number of records to the release.
    record.folderPath = strdup(folders[i].first.c_str());
    if (!record.folderPath) {
      COMLOG_E(PIPS_ERR_NO_MEMORY, "_ustrdup() failed. [%s]", folders[i].first.c_str());
      localReleaseMiniPopInfoEx(records, static_cast<unsigned>(folders.size()));
      return PIPS_ERR_NO_MEMORY;
    }
    miniPOPInfo info{};
    if (const int code = ConvertPrefixToMiniPopInfo(folders[i].second, &info); code != 0) {
      COMLOG_E(static_cast<unsigned>(code), "ConvertPrefixToMiniPopInfo() failed. prefix[%s]",
               folders[i].second.c_str());
      localReleaseMiniPopInfoEx(records, static_cast<unsigned>(folders.size()));
      return code;
    }
    record.info = info;
  }
  *list = records;
  *count = static_cast<int>(folders.size());
  return 0;
}

}  // namespace

// Gives 511 for 1, 424 for 600 and 0 for 512. The result is below 512 for every n, so the cast
// loses nothing.
unsigned int GetPaddingSize(unsigned int n) { return static_cast<unsigned int>(paddedLength(n) - n); }

// Any successful stat counts, so a folder of that name is found as well. Every stat failure, a
// denied access included, is reported as a file not found.
int SearchFile(const char* path) {
  if (!path) {
    COMLOG_E(PIPS_ERR_GENERAL, "parameter error");
    return PIPS_ERR_GENERAL;
  }
  struct stat st {};
  return ::stat(path, &st) == 0 ? 0 : MEDIA_ERR_FILE_NOT_FOUND;
}

// 0 can serve as the failure value because a valid entry is at least one block long. *hasHmn is
// left alone when the arguments are refused, but is already set when the size turns out
// unreadable, so use it only with a non-zero length.
unsigned int GetOneFileInfomation(const unsigned char* entry, unsigned int remaining, bool* hasHmn) {
  if (!entry || !hasHmn || remaining < kBlock) return 0;
  // A stored name that fills all 100 bytes has no terminating zero, so the length is bounded by
  // the field.
  const std::string name(reinterpret_cast<const char*>(entry),
                         strnlen(reinterpret_cast<const char*>(entry), kNameField));
  *hasHmn = name.find("HMN") != std::string::npos;
  uint64_t size = 0;
  if (!octalSize(entry, &size)) {
    COMLOG_E(0, "fail strtoul file size data");
    return 0;
  }
  // In 64 bits and against what remains: a huge size field must not wrap to a short entry.
  const uint64_t length = kBlock + paddedLength(size);
  // A content of 600 bytes makes 512 + 1024 = 1536; with only 1024 bytes remaining the entry is
  // refused.
  return length <= remaining ? static_cast<unsigned int>(length) : 0;
}

bool VerifyMediaQualityParamDataSize(const unsigned char* data, unsigned int size) {
  if (!data || size < kBlock) return false;
  // The walk starts behind the first block, the one with the stamp, so that block's own name and
  // size field are not examined. Data of just this block fails, since no HMN entry was seen.
  uint64_t position = kBlock;
  bool sawHmn = false;
  while (position < size) {
    bool hasHmn = false;
    const unsigned int length =
        GetOneFileInfomation(data + position, static_cast<unsigned int>(size - position), &hasHmn);
    // Also keeps the loop finite: an accepted length is at least 512 and never more than what
    // remains, so position grows each round and cannot pass size.
    if (length == 0) return false;
    position += length;
    sawHmn = sawHmn || hasHmn;
  }
  return position == size && sawHmn;
}

// *size is written as soon as the stamp is read, before the version and the entries are checked,
// so it means something only when the result is true.
bool VerifyMediaQualityParamData(const unsigned char* data, unsigned int remaining, unsigned int* size) {
  if (!data || !size || remaining < kBlock) {
    COMLOG_E(0, "parameter error");
    return false;
  }
  const char* digitsField = reinterpret_cast<const char*>(data + kStampDigitsOffset);
  std::string digits(digitsField, strnlen(digitsField, kStampDigitsField));
  // The digits are stored last one first: "63510000" turns into "00001536", a stamped length of
  // 1536 bytes or three blocks.
  digits.assign(digits.rbegin(), digits.rend());
  uint64_t stamped = 0;
  if (!leadingDecimal(digits, &stamped) || stamped == 0) {
    COMLOG_E(0, "fail strtoul tarFile Data Size ");
    return false;
  }
  *size = static_cast<unsigned int>(stamped);
  const std::string versionText(reinterpret_cast<const char*>(data + kStampVersionOffset), 2);
  uint64_t version = 0;
  if (!leadingDecimal(versionText, &version)) {
    COMLOG_E(0, "fail strtoul MiniPOPtarVersion");
    return false;
  }
  // Any version other than zero is accepted and its value is not passed on: "01" goes through,
  // "00" does not.
  if (version == 0) {
    COMLOG_E(0, "fail MiniPOPTarFile MiniPOPtarVersion");
    return false;
  }
  // The stamp may be shorter than what remains, because further mini-POPs can follow. It has to
  // hold at least the first block and must not reach past the data before the entries are walked.
  if (stamped < kBlock || stamped > remaining) return false;
  return VerifyMediaQualityParamDataSize(data, static_cast<unsigned int>(stamped));
}

bool VerifyMediaQualityParamFilesData(const unsigned char* data, unsigned int length) {
  if (!data) {
    COMLOG_E(0, "parameter error");
    return false;
  }
  uint64_t position = 0;
  // Each stamp leads to the next mini-POP: with lengths 1536 and 2048 in 3584 bytes the positions
  // are 0, 1536 and 3584. An accepted size is at least 512 and at most what remains, so the loop
  // ends exactly at length.
  while (position < length) {
    unsigned int size = 0;
    if (!VerifyMediaQualityParamData(data + position, static_cast<unsigned int>(length - position), &size))
      return false;
    position += size;
  }
  return true;
}

namespace velmora::pipsmedia {

// *folder is written only on success. The result names a single folder, which the search appends
// to its base directory, hence the strict check of the characters below.
int mediaQualityFolderName(const char* paperType, std::string* folder) {
  if (!paperType || !folder) return PIPS_ERR_PARAMETER;
  std::string name = paperType;
  const size_t prefixLength = sizeof kPaperTypePrefix - 1;
  // Every occurrence is replaced, not only one at the start. The search resumes behind the
  // inserted text, so a replacement is not scanned again.
  for (size_t at = name.find(kPaperTypePrefix); at != std::string::npos;
       at = name.find(kPaperTypePrefix, at)) {
    name.replace(at, prefixLength, kFolderPrefix);
    at += sizeof kFolderPrefix - 1;
  }
  // A printer names its media: the name must stay one component inside the received folder.
  bool unsafe = name.empty() || name.size() > kMaxFolderNameBytes || name == "." || name == "..";
  // Reading the bytes as unsigned lets those from 0x80 up pass, such as parts of UTF-8 characters.
  // As signed values they would be negative and count as control characters.
  for (unsigned char c : name) unsafe = unsafe || c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
  if (unsafe) {
    COMLOG_E(PIPS_ERR_PARAMETER, "unusable paper type for a folder name [%s]", paperType);
    return PIPS_ERR_PARAMETER;
  }
  *folder = std::move(name);
  return 0;
}

}  // namespace velmora::pipsmedia

// *size is the capacity of path on entry. Once a file is found it becomes the needed size with the
// terminator, also when the buffer was too small, so the caller can retry with it. If no file is
// found it keeps its value.
int localSearchFileInMediaQualityParamFiles(const char* directory, const char* paperType, int fileType,
                                            char* path, unsigned int* size) {
  if (!directory || !paperType || !path || !size) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  std::string folderName;
  if (const int code = velmora::pipsmedia::mediaQualityFolderName(paperType, &folderName); code != 0)
    return code;
  char folder[kPathBufferSize] = {};
  if (!copyPath(folder, directory) || !appendComponent(folder, folderName.c_str())) return PIPS_ERR_GENERAL;
  const std::vector<const char*> names = fileNamesOfType(fileType);
  if (names.empty()) {
    COMLOG_E(PIPS_ERR_PARAMETER, "fail mismatch fileType. (%u)", static_cast<unsigned>(fileType));
    return PIPS_ERR_PARAMETER;
  }
  int result = MEDIA_ERR_FILE_NOT_FOUND;
  for (const char* name : names) {
    char candidate[kPathBufferSize] = {};
    if (!copyPath(candidate, folder) || !appendComponent(candidate, name)) {
      result = PIPS_ERR_GENERAL;
      break;
    }
    // The next name is tried only when this one does not exist: for FILE_TYPE_HMI, "HMI2.xml"
    // counts only without "HMI1.xml".
    if (SearchFile(candidate) != 0) continue;
    const size_t length = std::strlen(candidate);
    // Strictly less, to leave room for the terminator: a path of 20 characters needs a size of 21.
    if (length < *size) {
      result = admbase::widecharcpy(path, *size, candidate) == 0 ? 0 : int{PIPS_ERR_GENERAL};
      if (result != 0) COMLOG_E(PIPS_ERR_GENERAL, "fail file path copy");
    } else {
      COMLOG_I(PIPS_ERR_BUFFER_TOO_SMALL, "fail too small buffer size. buffersize=%u, filepath size=%u",
               *size, static_cast<unsigned>(length));
      result = PIPS_ERR_BUFFER_TOO_SMALL;
    }
    *size = static_cast<unsigned int>(length + 1);
    break;
  }
  COMLOG_D(0, "SearchFileInMediaQualityParamFiles end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

namespace {

// Checks, saves, expands and lists the joined data; the archive is removed afterwards.
int storeMediaQualityData(const unsigned char* data, unsigned long size, const char* directory,
                          const char* archivePath, MINIPOP_INFO_EX** list, int* count) {
  // The check reads 32-bit lengths: longer data could never be valid.
  if (size > UINT32_MAX || !VerifyMediaQualityParamFilesData(data, static_cast<unsigned int>(size))) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "fail Invaild MediaQualityParamFileData");
    return PIPS_ERR_INVALID_RESPONSE;
  }
  // The data followed by the two end blocks make the archive, written from the data as it is.
  if (!CFileIO::WriteBinaryData(archivePath, data, size, 2 * kBlock)) {
    COMLOG_E(MEDIA_ERR_WRITE_FILE, "fail write MediaQualityParamFile");
    return MEDIA_ERR_WRITE_FILE;
  }
  std::vector<std::pair<std::string, std::string>> types;
  const int expanded = velmora::tarlib::expandTarFile(archivePath, directory, 0, &types);
  // Done before the result is looked at, so that the archive goes away after a failed expansion
  // too.
  std::remove(archivePath);
  if (expanded != 0) {
    COMLOG_E(MEDIA_ERR_SPREAD_MINIPOP, "fail expand tar file");
    return MEDIA_ERR_SPREAD_MINIPOP;
  }
  // Without a list the work ends with the expanded folders. If making the list fails, the folders
  // stay on disk.
  return list ? makeMiniPopList(types, list, count) : 0;
}

}  // namespace

// The directory receives both the temporary archive and the expanded folders. list may be null
// when only the files are wanted, but a list needs a count as well.
int localReceiveMediaQualityParamFiles(const tagPipsConfig* config, const char* directory,
                                       MINIPOP_INFO_EX** list, int* count) {
  if (!config || !directory || (list && !count)) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "ReceiveMediaQualityParamFiles sequence start success (pDirPath = %s)", directory);
  int result = 0;
  {
    // The inner scope destroys the exchange and the filter before the end line is logged.
    MediaExchange exchange;
    CMediaApplicationDataFilter filter;
    // Stays null on every path that fails before filter.get sets it, so the single free below
    // serves all branches.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    char archivePath[kPathBufferSize] = {};
    if (!exchange.make(QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_BODY) ||
        !addParams(*exchange.request, {{"qolt:format", MEDIA_FORMAT_BLOCK_HEADER_ALL}})) {
      result = PIPS_ERR_GENERAL;
    } else if (const unsigned run = exchange.run(config, &filter); run != 0) {
      COMLOG_E(run, "fail sequence start");
      result = static_cast<int>(run);
    } else if (admbase::widecharcpy(archivePath, sizeof archivePath, directory) != 0 ||
               !CpipsMediaObjcUtil().PathAppend(archivePath, sizeof archivePath, kArchiveName)) {
      result = PIPS_ERR_GENERAL;
    } else if ((result = filter.get(&data, &size)) != 0) {
      COMLOG_E(static_cast<unsigned>(result), "fail filter MediaQualityParamFile");
    } else {
      result = storeMediaQualityData(data, size, directory, archivePath, list, count);
    }
    std::free(data);
  }
  COMLOG_D(0, "ReceiveMediaQualityParamFiles end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}
