#include "text.h"

#include <cstdarg>
#include <cstdio>

namespace velmora::analytics {

std::pair<char32_t, size_t> decodeUtf8(std::string_view text, size_t at) {
  constexpr std::pair<char32_t, size_t> kInvalid{0xFFFD, 1};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07;
  } else {
    return kInvalid;
  }
  if (at + extra >= text.size()) return kInvalid;
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (byte(at + k) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return {cp, extra + 1};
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
    if (taken + width > units) break;
    taken += width;
    at += bytes;
  }
  return std::string(text.substr(0, at));
}

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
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
