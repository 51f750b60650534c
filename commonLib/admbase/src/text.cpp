// Text helpers: in-place trim, splitting, bounded copies and formatting, GUID and time texts.
#include <platform/uuid.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "admbase/admbase.h"

namespace {

// Same white-space class as the shared trim: POSIX space bytes only.
bool isPosixSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char kZeroGuid[] = "00000000-0000-0000-0000-000000000000";
constexpr size_t kGuidLength = 36;

}  // namespace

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

char* trim(char* text) {
  if (!text) return nullptr;
  size_t end = std::strlen(text);
  while (end > 0 && isPosixSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  text[end] = '\0';
  size_t begin = 0;
  while (begin < end && isPosixSpace(static_cast<unsigned char>(text[begin]))) ++begin;
  if (begin != 0) std::memmove(text, text + begin, end - begin + 1);
  return text;
}

void split(const std::string& text, const char& separator, std::vector<std::string>& fields) {
  try {
    size_t position = 0;
    for (size_t found = text.find(separator); found != std::string::npos;
         found = text.find(separator, position)) {
      fields.emplace_back(text, position, found - position);
      position = found + 1;
    }
    fields.emplace_back(text.c_str() + position);  // the last field ends at the first NUL
  } catch (...) {
    // Out of memory: the fields appended so far stay.
  }
}

int widecharcpy(char* dst, size_t size, const char* src) {
  if (!dst || !src) return -1;
  return velmora_strlcpy(dst, src, size) < size ? 0 : -1;
}

bool generateGUID(char* dst, size_t size) {
  if (!dst || size <= kGuidLength) return false;
  const std::string text = velmora::platform::newUuidString();
  if (text.size() != kGuidLength) {
    velmora_strlcpy(dst, kZeroGuid, size);
    return false;
  }
  return velmora_strlcpy(dst, text.c_str(), size) < size;
}

const char* findStringIgnoreCase(const char* haystack, const char* needle) {
  if (!haystack || !needle) return nullptr;
  const size_t needleLength = std::strlen(needle);
  for (const char* start = haystack;; ++start) {
    size_t i = 0;
    while (i < needleLength && start[i] != '\0' &&
           std::toupper(static_cast<unsigned char>(start[i])) ==
               std::toupper(static_cast<unsigned char>(needle[i])))
      ++i;
    if (i == needleLength) return start;
    if (start[i] == '\0') return nullptr;  // what is left is shorter than the needle
  }
}

char* getQoltLocalTimeString(char* buf, size_t size) {
  if (!buf || size == 0) return buf;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local) || std::strftime(buf, size, "%Y%m%d%H%M%S", &local) == 0) buf[0] = '\0';
  return buf;
}

}  // namespace admbase
