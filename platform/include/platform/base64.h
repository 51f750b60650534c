#pragma once
// Base64 (RFC 4648, the standard alphabet with padding, no line breaks), both directions.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

std::string base64Encode(std::string_view data);
// Strict: a length that is a multiple of 4, the alphabet only, "=" only as the last one or two
// characters, and the bits a padded group leaves unused zero, so that one text has one encoding.
// None for anything else (a blank or a line break included).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace velmora::platform
