/*
 * Decodes UTF-8 one code point at a time to measure and cut text in UTF-16 units, and formats into
 * strings sized by a first dry pass.
 */
#include "text.h"

#include <cstdarg>
#include <cstdio>

#include "platform/utf8.h"

namespace velmora::analytics {

std::pair<char32_t, size_t> decodeUtf8(std::string_view text, size_t at) {
  const auto sequence = platform::decodeUtf8(text, at);
  if (!sequence) return {0xFFFD, 1};
  return {sequence->codePoint, sequence->length};
}

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t at = 0; at < text.size();) {
    const auto [cp, bytes] = decodeUtf8(text, at);
    units += cp >= 0x10000 ? 2 : 1;
    at += bytes;
  }
  return units;
}

std::string utf16Prefix(std::string_view text, size_t units) {
  size_t taken = 0, at = 0;
  while (at < text.size()) {
    const auto [cp, bytes] = decodeUtf8(text, at);
    const size_t width = cp >= 0x10000 ? 2 : 1;
    // Stops before a pair that would not fit: with a limit of 2, "a" followed by U+1F600 gives
    // "a", since 1 + 2 exceeds 2.
    if (taken + width > units) break;
    taken += width;
    at += bytes;
  }
  return std::string(text.substr(0, at));
}

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // real one.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One extra byte for the terminator, trimmed off below.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = vformat(fmt, args);
  va_end(args);
  return out;
}

}  // namespace velmora::analytics
