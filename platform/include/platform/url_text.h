#pragma once
// Texts placed into URLs.

#include <string>
#include <string_view>

namespace velmora::platform {

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ (a space gives "%20"), so the text can
// stand anywhere in a URL without changing its meaning.
std::string percentEncode(std::string_view text);

}  // namespace velmora::platform
