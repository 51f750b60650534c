// Rewriting an archive in word order with the size stamp in its first header. Content is found
// by each entry's own position in the source, so entries sharing a name keep their own bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "tar_internal.h"
#include "tar_io.h"

namespace velmora::tarlib {

namespace {

// The stamp is 12 type characters, then 8 size digits, then 2 version digits. These widths fix
// where the later parts start, so changing one moves the size or version for whatever reads the
// stamp.
constexpr size_t kStampTypeWidth = 12;
constexpr size_t kStampSizeWidth = 8;
// The most that eight decimal digits can hold. A larger size is not written, and its part of the
// stamp stays NUL.
constexpr uint64_t kStampLargestSize = 99999999;
constexpr unsigned kStampLargestVersion = 99;

// Moves every remaining entry that `matches` to the end of sorted, keeping their order.
template <class Match>
void moveMatching(EntryList* remaining, EntryList* sorted, Match matches) {
  // Matches go behind the kept entries and both groups stay in archive order. With a, MIT1, b,
  // MIT2 and a match on MIT, remaining ends as a, b and sorted gains MIT1, MIT2.
  auto kept = std::stable_partition(remaining->begin(), remaining->end(),
                                    [&](const TARGETFILEINFO& entry) { return !matches(entry); });
  std::move(kept, remaining->end(), std::back_inserter(*sorted));
  remaining->erase(kept, remaining->end());
}

}  // namespace

// Drops one trailing slash first, so that a folder yields its own name: a/MIT/ gives MIT, a/MIT/f
// gives f, and top.txt comes back whole.
std::string GetLastDirectoryName(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each word takes its matches out of a working copy, so an entry that fits several words is placed
// once, under the earliest. Entries that no word takes follow in their old order and are not
// counted in pNumSortedItem. An empty entry list is an error; an empty order keeps the list as it
// was and counts 0.
int sortArchivedFileInfoList(const EntryList& archivedFileInfoList, const std::vector<std::string>& order,
                             EntryList* pSortedArchivedFileInfoList, size_t* pNumSortedItem) {
  if (!pSortedArchivedFileInfoList || !pNumSortedItem || archivedFileInfoList.empty()) {
    COMLOG_E(kTarFailure,
             "parameter is empty or NULL. size of archivedFileInfoList[%u], pSortedArchivedFileInfoList[%p], "
             "pNumSortedItem[%p]",
             static_cast<unsigned>(archivedFileInfoList.size()),
             static_cast<void*>(pSortedArchivedFileInfoList), static_cast<void*>(pNumSortedItem));
    return kTarFailure;
  }
  EntryList remaining = archivedFileInfoList;
  EntryList sorted;
  sorted.reserve(remaining.size());
  for (const std::string& word : order) {
    // A folder matches on its whole stored path, so MIT takes both MIT/ and MIT/sub/, ahead of
    // files that match by name.
    moveMatching(&remaining, &sorted, [&](const TARGETFILEINFO& entry) {
      return entry.archiveInfo.isDirectory && storedName(entry.headerInfo).find(word) != std::string::npos;
    });
    // Here only the last path part counts: x/MIT.bin is taken for MIT, but MIT/readme.txt stays
    // for a later word or the uncounted rest.
    moveMatching(&remaining, &sorted, [&](const TARGETFILEINFO& entry) {
      return GetLastDirectoryName(storedName(entry.headerInfo)).find(word) != std::string::npos;
    });
  }
  *pNumSortedItem = sorted.size();
  std::move(remaining.begin(), remaining.end(), std::back_inserter(sorted));
  *pSortedArchivedFileInfoList = std::move(sorted);
  return kTarSuccess;
}

// Adds up the space of the entries before index, which is where that entry's header will lie once
// the list is written in this order. Index 0 gives 0, and an index past the end gives the end of
// the last entry.
int getTargetOffsetInTar(const EntryList& archivedFileInfoList, size_t index, uint64_t* pOffset) {
  if (!pOffset) {
    COMLOG_E(kTarFailure, "parameter pOffset is NULL.");
    return kTarFailure;
  }
  if (archivedFileInfoList.empty()) {
    COMLOG_E(kTarFailure, "parameter archivedFileInfoList is empty.");
    return kTarFailure;
  }
  uint64_t offset = 0;
  const size_t end = std::min(index, archivedFileInfoList.size());
  for (size_t i = 0; i < end; ++i) {
    uint64_t size = 0;
    if (!readSizeField(archivedFileInfoList[i].headerInfo, &size)) {
      COMLOG_E(kTarFailure, "strtoul() failed. returned %lu", 0ul);
      return kTarFailure;
    }
    offset += entrySpan(size);
  }
  *pOffset = offset;
  return kTarSuccess;
}

// Changes only the first header, and only in memory; copySortedTarFile writes it out later. Call
// it after sorting, with a sortedSize measured on that same list.
int setRemakeInfo(const std::string& sourcePath, uint64_t sortedSize, unsigned int tarFormatVer,
                  EntryList* pArchivedFileInfoList) {
  if (sourcePath.empty() || !pArchivedFileInfoList || pArchivedFileInfoList->empty()) {
    COMLOG_E(kTarFailure, "parameter is empty or NULL. sourcePath[%s], pArchivedFileInfoList[%p]",
             sourcePath.c_str(), static_cast<void*>(pArchivedFileInfoList));
    return kTarFailure;
  }
  TARGETFILEINFO& first = pArchivedFileInfoList->front();
  // The stamp lies where a standard writer keeps a long path's leading folders.
  if (hasUstarPrefix(first.headerInfo)) {
    COMLOG_E(kTarFailure, "first entry [%s] keeps its path in the prefix field, where the size stamp goes.",
             storedName(first.headerInfo).c_str());
    return kTarFailure;
  }
  // The stamp's type part holds 12 characters: the mini-POP prefix. A longer type text is cut
  // there rather than pushed into the size digits.
  const std::string type = typeText(first.headerInfo).substr(0, kStampTypeWidth);
  char digits[24] = {};
  if (sortedSize <= kStampLargestSize &&
      snprintfMac(digits, sizeof digits, "%llu", static_cast<unsigned long long>(sortedSize)) < 0) {
    COMLOG_E(kTarFailure, "sprintf_s() failed.");
    return kTarFailure;
  }
  // Digits are stored lowest first: 1536 becomes 6351, followed by four NUL bytes.
  std::reverse(digits, digits + std::strlen(digits));

  char stamp[kStampTypeWidth + kStampSizeWidth + 2] = {};
  std::memcpy(stamp, type.data(), type.size());
  std::memcpy(stamp + kStampTypeWidth, digits, std::strlen(digits));
  size_t stampLength = kStampTypeWidth + kStampSizeWidth;
  // Version 1 is written as 01. Above 99 the stamp stays 20 bytes long, and the two header bytes
  // after it keep what they held.
  if (tarFormatVer <= kStampLargestVersion) {
    stamp[stampLength++] = static_cast<char>('0' + tarFormatVer / 10);
    stamp[stampLength++] = static_cast<char>('0' + tarFormatVer % 10);
  }
  std::memcpy(first.headerInfo.minipopType, stamp, stampLength);
  // The checksum covers the stamped bytes, so it must be set after they are copied in.
  if (setChkSum(&first) != kTarSuccess) {
    COMLOG_E(kTarFailure, "setChkSum() failed.");
    return kTarFailure;
  }
  return kTarSuccess;
}

// Headers come from the sorted list, content from the source at each entry's sourceOffset, so
// sorting must leave that offset untouched. A failure on the way returns before finishArchive, and
// destPath is not replaced.
int copySortedTarFile(const std::string& sourcePath, const EntryList& sortedArchivedFileInfoList,
                      const std::string& destPath) {
  if (sourcePath.empty() || sortedArchivedFileInfoList.empty()) {
    COMLOG_E(kTarFailure, "parameter is empty. sourcePath[%s], size of sortedArchivedFileInfoList[%u]",
             sourcePath.c_str(), static_cast<unsigned>(sortedArchivedFileInfoList.size()));
    return kTarFailure;
  }
  UniqueFd source(openArchiveForReading(sourcePath));
  if (!source.valid()) {
    COMLOG_E(kTarFailure, "_wfopen_s() failed. sourcePath[%s]", sourcePath.c_str());
    return kTarFailure;
  }
  // Always a new file beside the destination, renamed over it once complete: the source (which
  // may be the destination under any name) is only read until then.
  TempFileBeside dest;
  if (destPath.empty() || !dest.create(AT_FDCWD, destPath)) {
    COMLOG_E(kTarFailure, "_wfopen_s() failed. destPath[%s]", destPath.c_str());
    return kTarFailure;
  }
  ArchiveReader reader(source.get());
  BufferedWriter out(dest.fd());
  if (!reader.ok() || !out.ok()) return kTarFailure;
  for (const TARGETFILEINFO& entry : sortedArchivedFileInfoList) {
    uint64_t size = 0;
    if (!readSizeField(entry.headerInfo, &size)) {
      COMLOG_E(kTarFailure, "strtoul() failed. returned %lu", 0ul);
      return kTarFailure;
    }
    bool shortRead = false;
    // A folder is written as its header alone. A file's content starts one block after its header
    // in the source, and padding fills its last block: 513 bytes are followed by 511.
    if (!out.append(&entry.headerInfo, kTarBlockSize) ||
        (!entry.archiveInfo.isDirectory &&
         (!out.appendFrom(reader, entry.sourceOffset + kTarBlockSize, size, &shortRead) ||
          !out.appendPadding(size)))) {
      COMLOG_E(kTarFailure, "%s() failed.", shortRead ? "fread_s" : "fwrite");
      return kTarFailure;
    }
  }
  if (!finishArchive(out, dest)) {
    COMLOG_E(kTarFailure, "fwrite() failed. destPath[%s]", destPath.c_str());
    return kTarFailure;
  }
  return kTarSuccess;
}

// The order of steps matters: the stamp needs the size measured on the sorted list, and the copy
// writes the stamped header. Codes from checking, listing and copying are passed on unchanged,
// while a failure in the steps between them becomes kTarFailure.
int remakeTarFile(const std::string& sourcePath, const std::string& destPath,
                  const std::vector<std::string>& order, unsigned int tarFormatVer) {
  COMLOG_D(0, "remakeTarFile() start.");
  if (const int checked = checkTarFile(sourcePath); checked != kTarSuccess) {
    COMLOG_E(checked, "checkTarFile() failed. sourcePath[%s]", sourcePath.c_str());
    return checked;
  }
  EntryList entries;
  if (const int read = getTarHeader(sourcePath, &entries); read != kTarSuccess) {
    COMLOG_E(read, "getTarHeader() failed. sourcePath[%s]", sourcePath.c_str());
    return read;
  }
  EntryList sorted;
  size_t placed = 0;
  if (sortArchivedFileInfoList(entries, order, &sorted, &placed) != kTarSuccess) {
    COMLOG_E(kTarFailure, "sortArchivedFileInfoList() failed.");
    return kTarFailure;
  }
  uint64_t sortedSize = 0;
  if (getTargetOffsetInTar(sorted, placed, &sortedSize) != kTarSuccess) {
    COMLOG_E(kTarFailure, "getTargetOffsetInTar() failed.");
    return kTarFailure;
  }
  if (setRemakeInfo(sourcePath, sortedSize, tarFormatVer, &sorted) != kTarSuccess) {
    COMLOG_E(kTarFailure, "setRemakeInfo() failed. sortedSize[%llu] tarFormatVer[%u]",
             static_cast<unsigned long long>(sortedSize), tarFormatVer);
    return kTarFailure;
  }
  if (const int copied = copySortedTarFile(sourcePath, sorted, destPath); copied != kTarSuccess) {
    COMLOG_E(copied, "copySortedTarFile() failed. destPath[%s]", destPath.c_str());
    return copied;
  }
  COMLOG_D(0, "remakeTarFile() end.");
  return kTarSuccess;
}

}  // namespace velmora::tarlib
