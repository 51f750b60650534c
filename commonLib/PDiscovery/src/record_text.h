#pragma once
// Bounded copies of texts that come from a device or the outside plug-in into record fields.

#include <cstddef>
#include <cstring>
#include <string>

namespace velmora::pdiscovery {

// Copies the text of src (read up to its first NUL, never past sourceWidth bytes) into dst,
// keeping at most maxChars characters and a terminator (dst holds at least maxChars + 1 bytes).
// False when the text was cut.
inline bool copyBounded(char* dst, size_t maxChars, const char* src, size_t sourceWidth) {
  const size_t length = src ? strnlen(src, sourceWidth) : 0;
  const size_t kept = length < maxChars ? length : maxChars;
  if (kept) std::memcpy(dst, src, kept);
  dst[kept] = '\0';
  return kept == length;
}

inline bool copyBounded(char* dst, size_t maxChars, const std::string& src) {
  return copyBounded(dst, maxChars, src.c_str(), src.size());
}

}  // namespace velmora::pdiscovery
