// Text helpers: bounded copies and formatting, GUID and time texts.
#include <platform/uuid.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "admbase/admbase.h"

namespace {

constexpr char kZeroGuid[] = "00000000-0000-0000-0000-000000000000";
constexpr size_t kGuidLength = 36;

}  // namespace

// Returns the full length of src however little was copied, so a result of size or more tells the
// caller that the text was cut. A null src counts as empty, and memmove lets the two buffers
// overlap.
size_t velmora_strlcpy(char* dst, const char* src, size_t size) {
  if (!src) src = "";
  const size_t length = std::strlen(src);
  if (dst && size != 0) {
    const size_t n = length < size ? length : size - 1;
    std::memmove(dst, src, n);
    dst[n] = '\0';
  }
  return length;
}

// A text that does not fit also gives -1, though the buffer keeps the part that fitted: with size
// 4, "abcd" leaves "abc". The caller's errno is put back after formatting.
int snprintfMac(char* buffer, unsigned long size, const char* format, ...) {
  if (!format || (!buffer && size != 0)) return -1;
  const int savedErrno = errno;
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  errno = savedErrno;
  if (length < 0) {
    if (size != 0) buffer[0] = '\0';
    return -1;
  }
  return static_cast<unsigned long>(length) < size ? length : -1;
}

namespace admbase {

int widecharcpy(char* dst, size_t size, const char* src) {
  if (!dst || !src) return -1;
  return velmora_strlcpy(dst, src, size) < size ? 0 : -1;
}

// Needs 37 bytes, 36 characters and the NUL; a smaller buffer is refused untouched.
bool generateGUID(char* dst, size_t size) {
  if (!dst || size <= kGuidLength) return false;
  const std::string text = velmora::platform::newUuidString();
  if (text.size() != kGuidLength) {
    velmora_strlcpy(dst, kZeroGuid, size);
    return false;
  }
  return velmora_strlcpy(dst, text.c_str(), size) < size;
}

char* getQoltLocalTimeString(char* buf, size_t size) {
  if (!buf || size == 0) return buf;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fourteen digits and the NUL take 15 bytes. In a smaller buffer strftime returns 0 and leaves
  // the contents unspecified, hence the empty string.
  if (!localtime_r(&now, &local) || std::strftime(buf, size, "%Y%m%d%H%M%S", &local) == 0) buf[0] = '\0';
  return buf;
}

}  // namespace admbase
