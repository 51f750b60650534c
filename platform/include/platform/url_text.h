#pragma once
// Texts placed into URLs, and taken out of them again.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::platform {

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ (a space gives "%20"), so the text can
// stand anywhere in a URL without changing its meaning.
std::string percentEncode(std::string_view text);
// "%XX" with two hex digits of either case gives that byte; every other byte stands as it is ("+"
// stays "+"). None for an escape that is cut short or not hex.
std::optional<std::string> percentDecode(std::string_view text);

// A query's items in their order, names and values as they read unencoded.
using QueryItems = std::vector<std::pair<std::string, std::string>>;

// "name=value&name=value", every name and value percent-encoded.
std::string encodeQuery(const QueryItems& items);
// The items of a query (what follows the "?"): split at "&" and each at its first "=" (without
// one, the value is empty); empty items are skipped. None when the query is longer than maxBytes
// or any name or value has a broken escape.
std::optional<QueryItems> decodeQuery(std::string_view query, size_t maxBytes);

}  // namespace velmora::platform
