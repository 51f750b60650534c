// Whole-file reads, atomic whole-file writes, and cutting UTF-8 texts on a character boundary.

#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "comlog/comlog.h"
#include "platform/property_list.h"
#include "platform/regular_file.h"

namespace {

// Lets a unique_ptr close the stream on every return path. Closing the stream also closes the
// descriptor under it, so the descriptor must not be closed again once fdopen has succeeded.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool CFileIO::ReadBinaryData(const char* path, unsigned char* buffer, unsigned int* size) {
  if (!path || !size) return false;
  // A FIFO or device at the path is refused rather than waited on.
  velmora::platform::FileOpenResult opened = velmora::platform::FileOpenResult::failed;
  // Filled by the opening call, so the size checked below belongs to the opened file itself and
  // not to whatever the path names later.
  struct stat st {};
  const int fd =
      velmora::platform::openRegularFile(path, O_RDONLY, velmora::platform::FinalLink::follow, &opened, &st);
  if (fd < 0) {
    COMLOG_E(0, "file [%s] %s.", path, velmora::platform::describe(opened));
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "rb"));
  // When fdopen fails, the descriptor still belongs to this function and has to be closed by hand.
  if (!file) {
    ::close(fd);
    return false;
  }
  if (st.st_size < 0) return false;
  // The size is handed out as an unsigned int; without this check the cast below would silently
  // cut off the high bits.
  if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    COMLOG_E(0, "file too large. size[%lld]", static_cast<long long>(st.st_size));
    return false;
  }
  const auto fileSize = static_cast<unsigned int>(st.st_size);
  if (!buffer) {
    *size = fileSize;
    return true;
  }
  if (*size < fileSize) return false;
  return std::fread(buffer, 1, *size, file.get()) == *size;
}

bool CFileIO::WriteBinaryData(const char* path, const unsigned char* data, unsigned long size) {
  return WriteBinaryData(path, data, size, 0);
}

bool CFileIO::WriteBinaryData(const char* path, const unsigned char* data, unsigned long size,
                              unsigned long zeroTail) {
  if (!path || !data) return false;
  // The replacement keeps the permissions of the file it replaces.
  unsigned mode = 0644;
  struct stat st {};
  // A target that is missing or is not a regular file leaves the mode at 0644.
  if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  try {
    // Must outlive the write, because the second piece is only a view into it.
    const std::string zeros(zeroTail, '\0');
    return velmora::platform::writeFileAtomically(
        path, {std::string_view(reinterpret_cast<const char*>(data), size), std::string_view(zeros)}, mode);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CFileIO::WriteBinaryData(const char* path, const std::vector<std::string_view>& pieces) {
  if (!path) return false;
  unsigned mode = 0644;
  struct stat st {};
  if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  return velmora::platform::writeFileAtomically(path, pieces, mode);
}

char* cutUtf8(char* text, unsigned long maxBytes) {
  if (!text || std::strlen(text) <= maxBytes) return text;
  // Steps back over continuation bytes (10xxxxxx) to the start of the character that would be
  // split. For the bytes 61 C3 A9 and maxBytes 2, end moves from 2 (A9) to 1 (C3), and the text
  // becomes the single byte 61.
  unsigned long end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text[end] = '\0';
  return text;
}
