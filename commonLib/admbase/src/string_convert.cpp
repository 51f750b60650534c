// Shared with the console (admbase_strings): depends on the C library only.
#include "admbase/string_convert.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// White space of the POSIX locale; bytes of 128 and above never count, whatever the locale.
bool isPosixSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct Span {
  const char* begin;
  const char* end;  // one past the last kept byte
};

Span trimmedSpan(const char* text) {
  const char* begin = text;
  while (isPosixSpace(static_cast<unsigned char>(*begin))) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && isPosixSpace(static_cast<unsigned char>(end[-1]))) --end;
  return {begin, end};
}

}  // namespace

char* trim(const char* text) {
  if (!text) return nullptr;
  const Span kept = trimmedSpan(text);
  if (kept.begin == text && *kept.end == '\0') return nullptr;
  const size_t length = static_cast<size_t>(kept.end - kept.begin);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, kept.begin, length);
  copy[length] = '\0';
  return copy;
}

// Works on the trimmed span in place, with std::from_chars rather than strto*: no locale, no errno
// and no allocation. It takes what strto* took in the C locale: one optional sign ("-" only for the
// signed slot), in radix 16 an optional "0x" or "0X" before the first digit, then digits to the end
// of the span.
bool string_to_any64(const char* text, int radix, uint64_t* unsignedOut, int64_t* signedOut) {
  if (!text || (!unsignedOut && !signedOut) || radix < 2 || radix > 36) return false;
  const Span kept = trimmedSpan(text);
  const char* digits = kept.begin;
  const bool negative = digits != kept.end && *digits == '-';
  if (negative && unsignedOut) return false;
  if (digits != kept.end && (*digits == '-' || *digits == '+')) ++digits;
  if (radix == 16 && kept.end - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(digits[2])))
    digits += 2;
  // from_chars of an unsigned type takes no sign of its own, so a second sign is refused here.
  uint64_t magnitude = 0;
  const auto [stop, error] = std::from_chars(digits, kept.end, magnitude, radix);
  if (error != std::errc() || stop != kept.end) return false;
  if (unsignedOut) {
    *unsignedOut = magnitude;
    return true;
  }
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
  // Negated in unsigned arithmetic: the magnitude of the smallest value has no positive twin.
  *signedOut = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool string_to_any32(const char* text, int radix, uint32_t* unsignedOut, int32_t* signedOut) {
  if (!text) return false;
  if (unsignedOut) {
    uint64_t value = 0;
    if (!string_to_any64(text, radix, &value, nullptr) || value > std::numeric_limits<uint32_t>::max())
      return false;
    *unsignedOut = static_cast<uint32_t>(value);
    return true;
  }
  if (signedOut) {
    int64_t value = 0;
    if (!string_to_any64(text, radix, nullptr, &value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
      return false;
    *signedOut = static_cast<int32_t>(value);
    return true;
  }
  return false;
}

namespace admbase {

char* trim(char* text) {
  if (!text) return nullptr;
  size_t end = std::strlen(text);
  while (end > 0 && isPosixSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  text[end] = '\0';
  size_t begin = 0;
  while (begin < end && isPosixSpace(static_cast<unsigned char>(text[begin]))) ++begin;
  if (begin != 0) std::memmove(text, text + begin, end - begin + 1);
  return text;
}

void split(const std::string& text, const char& separator, std::vector<std::string>& fields) {
  try {
    size_t position = 0;
    for (size_t found = text.find(separator); found != std::string::npos;
         found = text.find(separator, position)) {
      fields.emplace_back(text, position, found - position);
      position = found + 1;
    }
    fields.emplace_back(text.c_str() + position);  // the last field ends at the first NUL
  } catch (...) {
    // Out of memory: the fields appended so far stay.
  }
}

const char* findStringIgnoreCase(const char* haystack, const char* needle) {
  if (!haystack || !needle) return nullptr;
  const size_t needleLength = std::strlen(needle);
  for (const char* start = haystack;; ++start) {
    size_t i = 0;
    while (i < needleLength && start[i] != '\0' &&
           std::toupper(static_cast<unsigned char>(start[i])) ==
               std::toupper(static_cast<unsigned char>(needle[i])))
      ++i;
    if (i == needleLength) return start;
    if (start[i] == '\0') return nullptr;  // what is left is shorter than the needle
  }
}

bool isWebAddress(const std::string& url) {
  for (const unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  size_t start = 0;
  for (const char* scheme : {"http://", "https://"})
    if (strncasecmp(url.c_str(), scheme, std::strlen(scheme)) == 0) start = std::strlen(scheme);
  if (start == 0) return false;
  const size_t end = url.find_first_of("/?#", start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // User information in front of the host ("http://name@host/") is refused: a printer's text
  // could make a browser show one host while it opens another, or send a name along.
  if (host.find('@') != std::string::npos) return false;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    return close != std::string::npos && close > 1;
  }
  return !host.empty() && host[0] != ':';
}

}  // namespace admbase
