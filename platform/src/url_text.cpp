/*
 * Converts text to and from percent-encoding, and name-value pairs to and from a query string. The
 * query functions handle the separators and leave each name and value to the percent functions.
 * Since encoding escapes '&' and '=' inside the parts, decoding recovers the same pairs, given a
 * large enough limit.
 */
#include "platform/url_text.h"

namespace velmora::platform {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so that bytes from 0x80 up give valid indexes into kHex: 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// "%41" gives 4 * 16 + 1 = 65, 'A'. A '+' stays a plus sign.
std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: in "a%4", i is 1 and 1 + 2 reaches the size 3, so the whole text
    // is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string encodeQuery(const QueryItems& items) {
  std::string query;
  for (const auto& [name, value] : items) {
    if (!query.empty()) query += '&';
    query += percentEncode(name) + '=' + percentEncode(value);
  }
  return query;
}

std::optional<QueryItems> decodeQuery(std::string_view query, size_t maxBytes) {
  if (query.size() > maxBytes) return std::nullopt;
  QueryItems items;
  size_t begin = 0;
  // After the last item, begin is size + 1, which ends the loop.
  while (begin <= query.size()) {
    size_t end = query.find('&', begin);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view item = query.substr(begin, end - begin);
    begin = end + 1;
    if (item.empty()) continue;
    // Only the first '=' splits: "a=b=c" gives "a" and "b=c", while a bare "a" gets an empty
    // value.
    const size_t equals = item.find('=');
    std::optional<std::string> name = percentDecode(item.substr(0, equals));
    std::optional<std::string> value =
        percentDecode(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    items.emplace_back(std::move(*name), std::move(*value));
  }
  return items;
}

}  // namespace velmora::platform
