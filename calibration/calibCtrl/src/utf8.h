#pragma once
// UTF-8 decoding shared by the text utilities and the saved-list writer.

#include <cstddef>
#include <string>

namespace velmora::calibctrl {

// The length in bytes of the well-formed UTF-8 sequence at text[i], with its code point in *c;
// 0 for anything else (a stray or missing continuation byte, an overlong form, a surrogate, a
// value beyond U+10FFFF, the end of the text).
inline size_t decodeUtf8(const std::string& text, size_t i, char32_t* c) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  const size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
  if (length == 0 || i + length > text.size()) return 0;
  char32_t value = length == 1   ? lead
                   : length == 2 ? (lead & 0x1F)
                   : length == 3 ? (lead & 0x0F)
                                 : (lead & 0x07);
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *c = value;
  return length;
}

}  // namespace velmora::calibctrl
