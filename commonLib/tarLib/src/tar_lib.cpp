// The portable side of the tar library: header images, checksums, writing an archive and
// reading its headers back.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "tar_internal.h"
#include "tar_io.h"

namespace velmora::tarlib {

namespace {

// Besides letters and digits only blank ( ) - . / : and _ pass. Any byte of 128 or above is
// refused too, so a UTF-8 name with non-ASCII letters cannot be archived, although checkTarFormat
// accepts such headers from other writers.
constexpr std::string_view kPermittedCharacters =
    " ()-./:_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool onlyPermittedCharacters(const std::string& text) {
  return text.find_first_not_of(kPermittedCharacters) == std::string::npos;
}

// Looks at the header as raw bytes, which relies on HEADERINFO being exactly one block long with
// no padding of its own.
bool allZero(const HEADERINFO& header) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
  return std::all_of(bytes, bytes + kTarBlockSize, [](unsigned char b) { return b == 0; });
}

// Copies a formatted number so that its last digit lands on field[lastIndex].
bool placeDigits(const char* digits, char* field, size_t lastIndex) {
  // Bytes before the number are left alone, so the caller's leading zeros remain. With "17" and
  // lastIndex 6 the digits land on field[5] and field[6]; a number needing more than lastIndex + 1
  // digits is refused rather than cut.
  const size_t length = std::strlen(digits);
  if (length == 0 || length > lastIndex + 1) return false;
  std::memcpy(field + lastIndex + 1 - length, digits, length);
  return true;
}

}  // namespace

// An empty type passes both checks. The length is tested in bytes, and a type as long as the field
// itself is still accepted.
int checkMinipopType(const std::string& type) {
  if (type.size() > kTarMinipopTypeFieldSize) {
    COMLOG_E(kTarTypeTooLong, "MinipopType exceeded range. length of MinipopType[%u]",
             static_cast<unsigned>(type.size()));
    return kTarTypeTooLong;
  }
  if (!onlyPermittedCharacters(type)) {
    COMLOG_E(kTarBadTypeCharacter, "MinipopType has invalid characters for tarLib. MinipopType[%s]",
             type.c_str());
    return kTarBadTypeCharacter;
  }
  return kTarSuccess;
}

// Expects the path as it will stand in the header: a folder's trailing slash, added by makeItem,
// counts towards the length.
int checkPath(const std::string& pathForHeader) {
  if (pathForHeader.empty()) {
    COMLOG_E(kTarEmptyArgument, "parameter is empty.");
    return kTarEmptyArgument;
  }
  if (pathForHeader.size() > kTarMaxNameLength) {
    COMLOG_E(kTarNameTooLong, "filename exceeded range. Path[%s]", pathForHeader.c_str());
    return kTarNameTooLong;
  }
  if (!onlyPermittedCharacters(pathForHeader)) {
    COMLOG_E(kTarBadNameCharacter, "Path has invalid characters for tarLib. MinipopType[%s]",
             pathForHeader.c_str());
    return kTarBadNameCharacter;
  }
  return kTarSuccess;
}

// Adds to whatever *sum already holds, so the caller must set its starting value. The chksum bytes
// count as they stand here, whereas headerChecksum counts them as blanks.
int calcChksum(const HEADERINFO* header, int32_t* sum) {
  if (!header || !sum) return kTarFailure;
  const auto* bytes = reinterpret_cast<const signed char*>(header);
  int32_t total = *sum;
  for (size_t i = 0; i < kTarBlockSize; ++i) total += bytes[i];
  *sum = total;
  return kTarSuccess;
}

namespace {

// The unsigned sum of a header with its chksum field counted as eight blanks, eight bytes at a
// time and without a copy of the block: every header of an archive is summed.
uint32_t unsignedSum(const HEADERINFO& header) {
  // Keeps every second byte of a word, leaving a free byte above each. The other four bytes are
  // shifted down and masked the same way, so each 16-bit lane gains two bytes per word, at most
  // 510. After 64 words that is 32640, which cannot carry into the next lane. Byte order does not
  // matter, as all bytes are added in the end.
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
  uint64_t lanes = 0;  // four 16-bit sums; 64 words add at most 64 * 510 to each
  for (size_t at = 0; at < kTarBlockSize; at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    lanes += (word & kLowBytes) + ((word >> 8) & kLowBytes);
  }
  uint32_t sum = static_cast<uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) +
                                       ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
  // The field's real bytes were summed above, so they are taken out again and eight blanks of 32
  // put in. A block of zeros therefore sums to 256.
  for (const char c : header.chksum) sum -= static_cast<unsigned char>(c);
  return sum + 8 * ' ';
}

// The older signed sum: each byte of 128 and above counts 256 less.
int32_t signedSum(const HEADERINFO& header, uint32_t unsignedTotal) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
  uint32_t high = 0;
  // The top bit tells whether a byte is 128 or above: 0xE3 counts 227 unsigned but -29 signed, a
  // difference of 256. The chksum bytes are taken out of the count because the field stands for
  // blanks, which have no top bit.
  for (size_t i = 0; i < kTarBlockSize; ++i) high += bytes[i] >> 7;
  for (const char c : header.chksum) high -= static_cast<unsigned char>(c) >> 7;
  return static_cast<int32_t>(unsignedTotal - 256 * high);
}

}  // namespace

int32_t headerChecksum(const HEADERINFO& header) { return signedSum(header, unsignedSum(header)); }

// Must run after every other header field is set, since the sum covers the whole block. The zeros
// placed in chksum do not affect the result, as headerChecksum ignores what the field holds.
int setChkSum(TARGETFILEINFO* entry) {
  if (!entry) return kTarFailure;
  HEADERINFO& header = entry->headerInfo;
  std::memcpy(header.chksum, "000000\0\0", sizeof header.chksum);
  char digits[16];
  // The last digit goes to index 6 and the NUL at index 7 stays. A sum of 5000 is 11610 in octal,
  // so the field becomes "0011610" and a NUL. A negative sum would turn into eleven octal digits
  // and be refused by placeDigits.
  if (snprintfMac(digits, sizeof digits, "%o", static_cast<unsigned>(headerChecksum(header))) < 0 ||
      !placeDigits(digits, header.chksum, 6)) {
    COMLOG_E(kTarFailure, "sprintf_s() failed.");
    return kTarFailure;
  }
  return kTarSuccess;
}

// Parses a number that may have leading blanks. A field without digits gives 0 rather than an
// error if a NUL or blank ends it, or if terminated is false; a caller that must tell the two
// apart looks at end. *value is written only on success.
bool readOctalField(const char* field, size_t width, bool terminated, uint64_t* value, size_t* end) {
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  uint64_t result = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Three more bits are about to be shifted in, so a result whose top three bits are not free
    // would lose them.
    if (result > (UINT64_MAX >> 3)) return false;
    result = (result << 3) | static_cast<uint64_t>(field[i] - '0');
  }
  // Set before the terminator is checked, so that readPermissions can log the character that
  // stopped the digits even when this call fails.
  if (end) *end = i;
  // Writers end the digits with a NUL or, as POSIX also allows, a space.
  if (terminated && (i == width || (field[i] != '\0' && field[i] != ' '))) return false;
  *value = result;
  return true;
}

// Since a terminator is required, at most eleven digits fit, and the size is below 8 GiB. That
// bound also keeps the rounding in entrySpan from overflowing.
bool readSizeField(const HEADERINFO& header, uint64_t* size) {
  return readOctalField(header.size, sizeof header.size, true, size);
}

bool readTimeField(const HEADERINFO& header, int64_t* seconds) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.mtime);
  if (bytes[0] & 0x80) {
    // GNU tar's base 256 for times the octal digits cannot hold (before 1970, after 2242): a
    // big-endian two's complement number whose first byte is 0x80 (positive) or 0xFF (negative).
    if (bytes[0] != 0x80 && bytes[0] != 0xFF) return false;
    // Starting from -1 extends the sign: 0xFF followed by eleven 0xFF bytes stays -1, while 0x80
    // followed by zeros and a final 0x01 0x00 gives 256.
    int64_t value = bytes[0] == 0xFF ? -1 : 0;
    for (size_t i = 1; i < sizeof header.mtime; ++i) {
      // Eleven bytes are more than an int64_t holds. The test before each shift lets leading sign
      // bytes through and refuses a number whose significant bits would be pushed out.
      if (value > (INT64_MAX >> 8) || value < (INT64_MIN >> 8)) return false;
      value = static_cast<int64_t>(static_cast<uint64_t>(value) << 8 | bytes[i]);
    }
    *seconds = value;
    return true;
  }
  uint64_t value = 0;
  // No terminator is demanded here, so twelve digits filling the whole field are accepted.
  if (!readOctalField(header.mtime, sizeof header.mtime, false, &value) ||
      value > static_cast<uint64_t>(INT64_MAX))
    return false;
  *seconds = static_cast<int64_t>(value);
  return true;
}

uint32_t headerChecksumUnsigned(const HEADERINFO& header) { return unsignedSum(header); }

int checkTarFormat(const HEADERINFO& header) {
  uint64_t expected = 0;
  // The result is not checked because a failed read leaves expected at 0, which the next test
  // refuses. An unsigned sum is at least 256 thanks to the eight blanks.
  readOctalField(header.chksum, sizeof header.chksum, false, &expected);
  if (expected == 0) {
    COMLOG_E(kTarFailure, "strtoul() failed. returned 0");
    return kTarFailure;
  }
  // Other writers sum the bytes unsigned, the standard way; some older ones signed, as we do.
  // The two differ only for bytes of 128 and above (UTF-8 names), and either is accepted.
  const uint32_t sum = unsignedSum(header);
  if (sum == expected) return kTarSuccess;
  const int32_t actual = signedSum(header, sum);
  if (static_cast<uint64_t>(static_cast<uint32_t>(actual)) != expected) {
    COMLOG_E(kTarChecksumMismatch, "chksumActual[%lu] is not equal to chksumExpected[%lu]. ",
             static_cast<unsigned long>(static_cast<uint32_t>(actual)), static_cast<unsigned long>(expected));
    return kTarChecksumMismatch;
  }
  return kTarSuccess;
}

// The six bytes compared include the NUL after "ustar". Old GNU headers have a blank there, so
// their bytes at this position are not taken for a path prefix.
bool hasUstarPrefix(const HEADERINFO& header) {
  return std::memcmp(header.magic, "ustar", 6) == 0 && header.prefixStart != '\0';
}

// A prefix may fill its field without a closing NUL, hence the bounded length.
std::string ustarPrefix(const HEADERINFO& header) {
  const char* prefix = &header.prefixStart;
  return std::string(prefix, strnlen(prefix, kTarPrefixFieldSize));
}

// With prefix "a/b" and name "c.txt" the result is "a/b/c.txt". The name is used as stored, so a
// folder keeps its trailing slash.
std::string storedName(const HEADERINFO& header) {
  std::string name(header.name, strnlen(header.name, sizeof header.name));
  // A standard writer keeps the leading folders of a long path in the prefix field; ours leave
  // its first byte NUL, so the type string behind it is never taken for a path.
  if (hasUstarPrefix(header)) return ustarPrefix(header) + "/" + name;
  return name;
}

// A trailing slash decides, not typeflag: setTarHeader writes '0' for folders as well as files,
// and makeItem gives every folder path its slash.
bool namesFolder(const HEADERINFO& header) {
  // The stored name's last character without making the name: the name field's, or the prefix's
  // joining "/" when the field is empty.
  const size_t length = strnlen(header.name, sizeof header.name);
  if (length > 0) return header.name[length - 1] == '/';
  return hasUstarPrefix(header);
}

// The type shares its bytes with the prefix field, so a header that carries a prefix has no type
// and yields an empty string.
std::string typeText(const HEADERINFO& header) {
  if (hasUstarPrefix(header)) return {};
  return std::string(header.minipopType, strnlen(header.minipopType, sizeof header.minipopType));
}

// One header block plus the content rounded up to whole blocks. With 512-byte blocks a size of 0
// spans 512, sizes 1 to 512 span 1024, and 513 spans 1536.
uint64_t entrySpan(uint64_t size) {
  return kTarBlockSize + (size + kTarBlockSize - 1) / kTarBlockSize * kTarBlockSize;
}

int setMinipopType(const std::string& type, size_t bufferSize, char* buffer) {
  if (const int checked = checkMinipopType(type); checked != kTarSuccess) return checked;
  if (!buffer || type.size() > bufferSize) {
    COMLOG_E(kTarFailure,
             "size of minipopType is over minipopTypeBufferSize. size of minipopType[%u], "
             "minipopTypeBufferSize[%u]",
             static_cast<unsigned>(type.size()), static_cast<unsigned>(bufferSize));
    return kTarFailure;
  }
  // Clearing first leaves NULs behind a short type. One that fills the buffer exactly has no
  // terminator, so readers must bound the length as typeText does.
  std::memset(buffer, 0, bufferSize);
  std::memcpy(buffer, type.data(), type.size());
  return kTarSuccess;
}

// Builds the header from entry's archiveInfo, which must be filled first. On failure the header
// may be left partly written, so it is usable only after kTarSuccess.
int setTarHeader(const std::string& minipopType, TARGETFILEINFO* entry) {
  if (!entry) return kTarFailure;
  HEADERINFO& header = entry->headerInfo;
  std::memset(&header, 0, sizeof header);
  uint64_t size = 0;
  if (entry->archiveInfo.isDirectory) {
    std::memcpy(header.mode, "0040777", 8);
  } else {
    int status = kTarSuccess;
    // The walk has normally recorded the size already; a negative one means it is not known and
    // the file is asked for it.
    size = entry->archiveInfo.size >= 0 ? static_cast<uint64_t>(entry->archiveInfo.size)
                                        : GetTargetFileSize(entry->archiveInfo.fullpath, &status);
    if (status != kTarSuccess) {
      COMLOG_E(status, "GetTargetFileSize() failed. targetFileInfo->archiveInfo.fullpath[%s]",
               entry->archiveInfo.fullpath.c_str());
      return status;
    }
    if (size > kTarMaxFileSize) {
      COMLOG_E(kTarFileTooLarge, "targetFileSize is over maximum size.");
      return kTarFileTooLarge;
    }
    std::memcpy(header.mode, "0100666", 8);
  }
  char digits[32];
  // Eleven zeros and a NUL, with the digits then laid over the end. A size of 1500 is 2734 in
  // octal and is stored as "00000002734".
  std::memcpy(header.size, "00000000000", 12);
  if (snprintfMac(digits, sizeof digits, "%llo", static_cast<unsigned long long>(size)) < 0 ||
      !placeDigits(digits, header.size, 10)) {
    COMLOG_E(kTarFailure, "sprintf_s() failed.");
    return kTarFailure;
  }
  header.typeflag = '0';
  std::memcpy(header.magic, "ustar", 6);
  std::memcpy(header.version, "00", 2);

  const std::string& name = entry->archiveInfo.pathForHeader;
  // The name must be shorter than its field, so that the zeroed header always leaves a NUL behind
  // it.
  if (name.empty() || name.size() >= sizeof header.name) return kTarFailure;
  std::memcpy(header.name, name.data(), name.size());

  // Plain octal digits have no sign, so a file dated before 1970 cannot be given a header and is
  // refused.
  if (entry->archiveInfo.lastWriteTime < 0 ||
      snprintfMac(header.mtime, sizeof header.mtime, "%lo",
                  static_cast<unsigned long>(entry->archiveInfo.lastWriteTime)) < 0) {
    COMLOG_E(kTarFailure, "sprintf_s() failed.");
    return kTarFailure;
  }
  if (!minipopType.empty()) {
    if (const int set = setMinipopType(minipopType, sizeof header.minipopType, header.minipopType);
        set != kTarSuccess)
      return set;
  }
  return setChkSum(entry);
}

namespace {

// The folder whose files are being archived, kept open while they follow one another as the walk
// listed them: each file is then opened by its name in it, where its full path would be looked up
// again component by component.
class SourceFolder {
 public:
  // The file at path, opened without following a link that replaced it since the walk, and
  // without waiting for a writer should a FIFO have replaced it (the caller checks the type).
  int open(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ::open(path.c_str(), kFlags);
    // For a file directly under the root the parent is "/" itself, not an empty string.
    const std::string_view parent(path.data(), slash == 0 ? 1 : slash);
    // Files "/d/a" and "/d/b" in succession share one open folder; "/d/e/c" replaces it. A folder
    // that failed to open leaves the descriptor invalid, so the next call tries again even though
    // path_ already matches.
    if (!fd_.valid() || path_ != parent) {
      path_.assign(parent);
      fd_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd_.valid()) return -1;
    }
    return openat(fd_.get(), path.c_str() + slash + 1, kFlags);
  }

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace

// The entries must already have finished headers, as these are written out unchanged. The output
// goes to a temporary file, so each early return leaves an existing archive at tarFilePath as it
// was.
int createTarFile(const std::string& tarFilePath, const EntryList& entries) {
  if (tarFilePath.empty()) {
    COMLOG_E(kTarEmptyArgument, "parameter tarFilePath is empty.");
    return kTarEmptyArgument;
  }
  if (entries.empty()) {
    COMLOG_E(kTarFailure, "parameter targetFileInfoList is empty.");
    return kTarFailure;
  }
  TempFileBeside archive;
  if (!archive.create(AT_FDCWD, tarFilePath)) {
    COMLOG_E(kTarFailure, "_wfopen_s() failed. tarFilePath[%s]", tarFilePath.c_str());
    return kTarFailure;
  }
  BufferedWriter out(archive.fd());
  if (!out.ok()) return kTarFailure;
  SourceFolder folder;
  for (const TARGETFILEINFO& entry : entries) {
    if (!out.append(&entry.headerInfo, kTarBlockSize)) {
      COMLOG_E(kTarFailure, "fwrite() failed. returned %u", 0u);
      return kTarFailure;
    }
    if (entry.archiveInfo.isDirectory) continue;
    uint64_t size = 0;
    // The length comes from the header, not from the file's present size, so that content and
    // header agree. A file that has grown since is cut at that length; one that has shrunk ends in
    // a short read and fails the archive.
    readSizeField(entry.headerInfo, &size);
    UniqueFd source(folder.open(entry.archiveInfo.fullpath));
    struct stat st {};
    // The type is asked of the open descriptor, so it describes the very file about to be copied,
    // whatever its name now refers to.
    if (!source.valid() || fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      COMLOG_E(kTarUnreadable, "[%s] is not readable file.", entry.archiveInfo.fullpath.c_str());
      return kTarUnreadable;
    }
    bool shortRead = false;
    // For 1300 bytes of content 236 NUL bytes follow, up to 1536. If the padding fails, shortRead
    // stays false and the failure is logged as a write error.
    if (!out.appendFrom(source.get(), size, &shortRead) || !out.appendPadding(size)) {
      if (shortRead) {
        COMLOG_E(kTarFailure, "fread_s() failed. returned %u", 0u);
      } else {
        COMLOG_E(kTarFailure, "fwrite() failed. returned %u", 0u);
      }
      return kTarFailure;
    }
  }
  if (!finishArchive(out, archive)) {
    COMLOG_E(kTarFailure, "fwrite() failed. returned %u", 0u);
    return kTarFailure;
  }
  return kTarSuccess;
}

int scanEntries(ArchiveReader& reader, uint64_t archiveLength, bool headersOnly,
                const std::function<int(const TARGETFILEINFO&)>& visit) {
  uint64_t offset = 0;
  uint64_t totalSize = 0;
  size_t count = 0;
  int zeroBlocks = 0;
  uint64_t lastSpan = 0;
  // One object is reused for every entry, so visit must copy what it wants to keep after it
  // returns.
  TARGETFILEINFO entry;
  for (;;) {
    if (headersOnly)
      reader.setReadSize(lastSpan < kTarDenseEntrySpan ? kTarReadWindowSize : kTarHeaderWindowSize);
    const ssize_t got = reader.readAt(offset, &entry.headerInfo, kTarBlockSize);
    // The end of the file is no normal end here: an archive cut off before its second zero block
    // fails on this read.
    if (got != static_cast<ssize_t>(kTarBlockSize)) {
      COMLOG_E(kTarFailure, "fread_s() failed. returned %u", static_cast<unsigned>(got < 0 ? 0 : got));
      return kTarFailure;
    }
    // Must come before checkTarFormat, which would refuse a zero block for its checksum of 0.
    if (allZero(entry.headerInfo)) {
      if (++zeroBlocks == 2) break;
      offset += kTarBlockSize;
      continue;
    }
    if (zeroBlocks != 0) {
      // The end is two zero blocks in a row; a lone one before a header is damage.
      COMLOG_E(kTarFailure, "a header follows a single zero block at offset %llu.",
               static_cast<unsigned long long>(offset));
      return kTarFailure;
    }
    if (const int format = checkTarFormat(entry.headerInfo); format != kTarSuccess) {
      COMLOG_E(format, "checkTarFormat() failed.");
      return format;
    }
    entry.archiveInfo.isDirectory = namesFolder(entry.headerInfo);
    uint64_t size = 0;
    if (!readSizeField(entry.headerInfo, &size)) {
      COMLOG_E(kTarFailure, "strtoul() failed. returned %lu", 0ul);
      return kTarFailure;
    }
    if (entry.archiveInfo.isDirectory && size != 0) {
      COMLOG_E(kTarFailure, "folder entry [%s] has size %llu.", storedName(entry.headerInfo).c_str(),
               static_cast<unsigned long long>(size));
      return kTarFailure;
    }
    const uint64_t span = entrySpan(size);
    totalSize += size;
    // The offset is a sum of spans that each passed this test, so it never exceeds archiveLength
    // and the subtraction cannot wrap. With 1024 bytes left, an entry of 600 bytes is refused
    // because it spans 1536.
    if (span > archiveLength - offset || totalSize > kTarMaxTotalSize) {
      COMLOG_E(kTarFailure, "entry [%s] of size %llu runs past the end of the archive.",
               storedName(entry.headerInfo).c_str(), static_cast<unsigned long long>(size));
      return kTarFailure;
    }
    // Tested before the entry is counted, so an archive of exactly kTarMaxEntries entries is still
    // accepted.
    if (count == kTarMaxEntries) {
      COMLOG_E(kTarFailure, "archive holds more than %u entries.", static_cast<unsigned>(kTarMaxEntries));
      return kTarFailure;
    }
    ++count;
    // The position of the header; the entry's content starts one block further on.
    entry.sourceOffset = offset;
    if (const int visited = visit(entry); visited != kTarSuccess) return visited;
    offset += span;
    lastSpan = span;
  }
  return kTarSuccess;
}

// Collects into a local list and hands it over only after a complete scan, so *entries is
// unchanged on failure.
int getTarHeader(const std::string& tarFilePath, EntryList* entries) {
  if (!entries || tarFilePath.empty()) return kTarFailure;
  uint64_t archiveLength = 0;
  UniqueFd fd(openArchiveWithLength(tarFilePath, archiveLength));
  if (!fd.valid()) return kTarFailure;
  // Headers only: the content between them is not needed yet.
  ArchiveReader reader(fd.get(), kTarReadWindowSize);
  if (!reader.ok()) return kTarFailure;
  EntryList list;
  // Room for as many entries as the archive can hold, up to the limit: the list is not moved as
  // it grows, and the room no entry takes is never touched.
  list.reserve(static_cast<size_t>(std::min<uint64_t>(archiveLength / kTarBlockSize, kTarMaxEntries)));
  const int scanned = scanEntries(reader, archiveLength, true, [&list](const TARGETFILEINFO& entry) {
    list.push_back(entry);
    return static_cast<int>(kTarSuccess);
  });
  if (scanned != kTarSuccess) return scanned;
  *entries = std::move(list);
  return kTarSuccess;
}

// All targets are walked, all names checked and all headers built before createTarFile opens
// anything, so a bad name or an empty folder fails without a file being created.
int archiveTarFile(const std::vector<std::string>& targetPaths, const std::string& tarFilePath,
                   const std::string& minipopType) {
  COMLOG_D(0, "archiveTarFile() start.");
  if (targetPaths.empty()) {
    COMLOG_E(kTarEmptyArgument, "parameter targetPaths is empty.");
    return kTarEmptyArgument;
  }
  if (tarFilePath.empty()) {
    COMLOG_E(kTarEmptyArgument, "parameter tarFilePath is empty.");
    return kTarEmptyArgument;
  }
  if (!minipopType.empty()) {
    if (const int checked = checkMinipopType(minipopType); checked != kTarSuccess) return checked;
  }
  std::vector<ARCHIVEINFO> items;
  for (size_t i = 0; i < targetPaths.size(); ++i) {
    if (const int walked = createArchiveInfo(targetPaths[i], &items); walked != kTarSuccess) {
      COMLOG_E(walked, "createArchiveInfo() failed. targetPaths[%u]:[%s]", static_cast<unsigned>(i),
               targetPaths[i].c_str());
      return walked;
    }
  }
  for (const ARCHIVEINFO& item : items) {
    if (const int checked = checkPath(item.pathForHeader); checked != kTarSuccess) return checked;
  }
  EntryList entries(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    entries[i].archiveInfo = std::move(items[i]);
    // Only the first entry carries the type, which is where getMinipopType looks for it.
    if (const int set = setTarHeader(i == 0 ? minipopType : std::string(), &entries[i]); set != kTarSuccess)
      return set;
  }
  const int result = createTarFile(tarFilePath, entries);
  COMLOG_D(result, "archiveTarFile() end.");
  return result;
}

// The caller's list is cleared only once the archive has been read through; on an error it keeps
// its former content.
int getArchivedPathList(const std::string& tarFilePath, std::vector<std::string>* pArchivedPathList) {
  COMLOG_D(0, "getArchivedPathList() start.");
  if (!pArchivedPathList) {
    COMLOG_E(kTarEmptyArgument, "parameter pArchivedPathList is NULL.");
    return kTarEmptyArgument;
  }
  if (const int checked = checkTarFile(tarFilePath); checked != kTarSuccess) return checked;
  EntryList entries;
  if (const int read = getTarHeader(tarFilePath, &entries); read != kTarSuccess) return read;
  pArchivedPathList->clear();
  pArchivedPathList->reserve(entries.size());
  for (const TARGETFILEINFO& entry : entries) pArchivedPathList->push_back(storedName(entry.headerInfo));
  COMLOG_D(0, "getArchivedPathList() end.");
  return kTarSuccess;
}

// Reads just the first block, so success says nothing about the rest of the archive.
int getMinipopType(const std::string& tarFilePath, std::string* minipopType) {
  COMLOG_D(0, "getMinipopType() start.");
  if (tarFilePath.empty()) {
    COMLOG_E(kTarEmptyArgument, "parameter tarFilePath is empty.");
    return kTarEmptyArgument;
  }
  if (!minipopType) {
    COMLOG_E(kTarEmptyArgument, "parameter minipopType is NULL.");
    return kTarEmptyArgument;
  }
  if (const int checked = checkTarFile(tarFilePath); checked != kTarSuccess) return checked;
  UniqueFd fd(openArchiveForReading(tarFilePath));
  if (!fd.valid()) {
    COMLOG_E(kTarFailure, "_wfopen_s() failed. tarFilePath[%s]", tarFilePath.c_str());
    return kTarFailure;
  }
  HEADERINFO header{};
  size_t got = 0;
  if (!readFully(fd.get(), &header, sizeof header, &got)) {
    COMLOG_E(kTarFailure, "fread_s() failed. returned %u", static_cast<unsigned>(got));
    return kTarFailure;
  }
  // The checksum test keeps bytes of a file that does not begin with a tar header from being
  // returned as a type.
  if (const int format = checkTarFormat(header); format != kTarSuccess) return format;
  *minipopType = std::string(header.minipopType, strnlen(header.minipopType, kTarMinipopTypeFieldSize - 1));
  COMLOG_D(0, "getMinipopType() end.");
  return kTarSuccess;
}

}  // namespace velmora::tarlib
