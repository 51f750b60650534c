/*
 * Text checks and conversions for strings that may hold arbitrary bytes: UTF-8 validation, IP
 * address and number tests, and cutting text by UTF-16 positions. The functions keep no state, and
 * bad input gives an empty or false result.
 */
#include "calibCommon/string_categories.h"

#include <arpa/inet.h>
#include <platform/utf8.h>

#include <cctype>
#include <vector>

namespace velmora::calibcommon {

std::optional<std::string> stringByStringT(const std::string& bytes) {
  if (!platform::isUtf8(bytes)) return std::nullopt;
  return bytes;
}

std::string stringTValue(const std::string& text) { return platform::isUtf8(text) ? text : std::string(); }

// inet_pton stops at the first NUL, so without the find an address followed by NUL and more bytes
// would pass.
bool isIPv4(const std::string& text) {
  in_addr address{};
  return text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isIPv6(const std::string& text) {
  in6_addr address{};
  return text.find('\0') == std::string::npos && inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool isIPAddress(const std::string& text) { return isIPv4(text) || isIPv6(text); }

bool isEmpty(const std::string& text) { return text.empty(); }

// Accepts blanks around an optional sign, digits with an optional point, and an optional exponent.
// " -1.5e3 " and "5." pass; "." fails because it has no digit.
bool isNumeric(const std::string& text) {
  size_t at = 0;
  const size_t end = text.size();
  auto blank = [&](size_t i) { return std::isspace(static_cast<unsigned char>(text[i])) != 0; };
  auto digit = [&](size_t i) { return i < end && text[i] >= '0' && text[i] <= '9'; };
  while (at < end && blank(at)) ++at;
  if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
  size_t digits = 0;
  while (digit(at)) ++at, ++digits;
  if (at < end && text[at] == '.') {
    ++at;
    while (digit(at)) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < end && (text[at] == 'e' || text[at] == 'E')) {
    size_t exponent = at + 1;
    if (exponent < end && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    // The position moves past the e only when a digit follows. For "1e" it stays on the e, so the
    // final end check fails.
    if (digit(exponent)) {
      at = exponent;
      while (digit(at)) ++at;
    }
  }
  while (at < end && blank(at)) ++at;
  return at == end;
}

// Counts location and length in UTF-16 units from the end of the text: for "abcd", location 1 and
// length 2 give units 1 to 3, "bc". A range outside the text gives an empty string, and a range
// that cuts a surrogate pair is widened to the whole character.
std::string substringWithReverseRange(const std::string& text, size_t location, size_t length) {
  // UTF-16 units with the byte offset where each starts (a pair's second unit has none of its own).
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size();) {
    const std::optional<platform::Utf8Sequence> sequence = platform::decodeUtf8(text, at);
    // A byte that does not decode counts as one unit, so the loop always advances.
    const size_t bytes = sequence ? sequence->length : 1;
    starts.push_back(at);
    if (sequence && sequence->codePoint > 0xFFFF) starts.push_back(std::string::npos);
    at += bytes;
  }
  const size_t units = starts.size();
  // Subtracting after the first test keeps a huge length from overflowing a sum.
  if (location > units || length > units - location) return {};
  const size_t first = units - location - length;
  const size_t last = units - location;  // one past
  auto byteAt = [&](size_t unit) {
    if (unit >= units) return text.size();
    size_t i = unit;
    while (starts[i] == std::string::npos) --i;  // inside a pair: its start
    return starts[i];
  };
  const size_t from = byteAt(first);
  const size_t to =
      last >= units ? text.size() : (starts[last] == std::string::npos ? byteAt(last + 1) : starts[last]);
  return to > from ? text.substr(from, to - from) : std::string();
}

// Keys that are not UTF-8 all become the empty key, so the last of them in the map's order wins.
TextDictionary mapValue(const TextDictionary& dictionary) {
  TextDictionary out;
  for (const auto& [key, value] : dictionary) out[stringTValue(key)] = stringTValue(value);
  return out;
}

}  // namespace velmora::calibcommon
