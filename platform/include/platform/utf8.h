#pragma once
// UTF-8 checked strictly: overlong forms, surrogates, code points beyond U+10FFFF and sequences
// cut short are malformed.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora::platform {

struct Utf8Sequence {
  char32_t codePoint;
  size_t length;  // in bytes
};

// The sequence that starts at text[at] (at < text.size()); none when it is malformed.
std::optional<Utf8Sequence> decodeUtf8(std::string_view text, size_t at);

bool isUtf8(std::string_view text);

}  // namespace velmora::platform
