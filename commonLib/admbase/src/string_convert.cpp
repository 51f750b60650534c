// Shared with the console: depends on the C library only.
#include "admbase/string_convert.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

// Works on the trimmed span in place rather than on a trimmed copy: the same result without an
// allocation. The conversion must stop exactly at the end of the span.
bool string_to_any64(const char* text, int radix, uint64_t* unsignedOut, int64_t* signedOut) {
  if (!text || (!unsignedOut && !signedOut)) return false;
  const Span kept = trimmedSpan(text);
  // Nothing may be left for strto* to skip on its own (its white space follows the locale).
  if (kept.begin == kept.end || static_cast<unsigned char>(*kept.begin) >= 0x80) return false;

  const int savedErrno = errno;
  errno = 0;
  char* stop = nullptr;
  bool ok = false;
  if (unsignedOut) {
    if (*kept.begin != '-') {
      const unsigned long long value = std::strtoull(kept.begin, &stop, radix);
      ok = errno == 0 && stop != kept.begin && stop == kept.end;
      if (ok) *unsignedOut = value;
    }
  } else {
    const long long value = std::strtoll(kept.begin, &stop, radix);
    ok = errno == 0 && stop != kept.begin && stop == kept.end;
    if (ok) *signedOut = value;
  }
  errno = savedErrno;
  return ok;
}
