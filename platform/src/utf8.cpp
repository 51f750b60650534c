/*
 * Decodes UTF-8 strictly, one sequence at a time; isUtf8 steps through the text by the decoded
 * lengths and stops at the first refusal.
 */
#include "platform/utf8.h"

namespace velmora::platform {

// The caller keeps at below text.size(); it is not checked here. Bytes C3 A9 give (3 << 6) | 0x29
// = 0xE9, length 2.
std::optional<Utf8Sequence> decodeUtf8(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return Utf8Sequence{lead, 1};
  size_t extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + extra >= text.size()) return std::nullopt;
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(at + k) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, such as C0 80 for 0, as well as surrogates and values past the Unicode
  // range.
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Utf8Sequence{cp, extra + 1};
}

bool isUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto sequence = decodeUtf8(text, at);
    if (!sequence) return false;
    at += sequence->length;
  }
  return true;
}

}  // namespace velmora::platform
