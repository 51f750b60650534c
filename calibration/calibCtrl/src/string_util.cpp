/*
 * Converts text between numbers, UTF-8 and wide strings, changes ASCII case, builds one-line
 * descriptions and compares strings in the user's sort order. Narrow text is taken as UTF-8;
 * beyond U+FFFF a wide string gets surrogate pairs, which stow writes and wtos joins, so the two
 * have to stay in step. Malformed text becomes U+FFFD instead of an error.
 * localizedStandardCompare shares one ICU collator and falls back to byte order.
 */
#include "calibCtrl/string_util.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "utf8.h"

namespace string_util {
namespace {

// Reads the number at the front and ignores what follows: "12ab" gives 12. Text without a number
// gives 0 with `read` false, which is how a caller tells it from a real "0". A value too large for
// int32_t gives 2147483647 and counts as read.
template <class Number, class Text>
Number streamRead(const Text& text, bool* read) {
  std::basic_istringstream<typename Text::value_type> stream(text);
  Number value = 0;
  stream >> value;
  const bool ok = !stream.fail() || value != 0;  // an overflow still reads the clamped value
  if (read) *read = ok;
  return ok ? value : 0;
}

// Writes one code point in one to four bytes: U+20AC becomes E2 82 AC. It does not test for
// surrogates or values beyond U+10FFFF; wtos replaces those before calling.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <class Text>
std::string joinedDescription(const Text& entries) {
  std::string out = "{";
  for (const auto& entry : entries) {
    // A length above 1 means something already follows the brace, so "a" and "b" give "{a;b}" and
    // no entries give "{}".
    if (out.size() > 1) out += ";";
    out += entry;
  }
  return out + "}";
}

// Only the ASCII letters change. Bytes of multi-byte UTF-8 sequences lie outside both ranges and
// pass through intact.
template <class Char>
std::basic_string<Char> changedCase(std::basic_string<Char> text, bool upper) {
  for (Char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<Char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
  }
  return text;
}

// Pads the address with zeros to at least 14 hex digits, so usual addresses line up at 16
// characters.
std::string addressForm(const void* object) {
  if (!object) return "NULL";
  char text[32];
  std::snprintf(text, sizeof text, "0x%014" PRIxPTR, reinterpret_cast<uintptr_t>(object));
  return text;
}

}  // namespace

int32_t ttoi(const std::string& text) { return streamRead<int32_t>(text, nullptr); }
int32_t wtoi(const std::wstring& text) { return streamRead<int32_t>(text, nullptr); }
int64_t ttoll(const std::string& text, bool* read) { return streamRead<int64_t>(text, read); }

std::string itot(long value) { return std::to_string(value); }
std::wstring itow(long value) { return std::to_wstring(value); }

std::string wtos(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    // A high and a low surrogate make one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600
    // (hex). The length test keeps a high surrogate at the end of the text from looking past it.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      // A surrogate without its partner has no UTF-8 form.
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}
std::string wtot(const std::wstring& text) { return wtos(text); }

std::wstring stow(const std::string& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const size_t length = velmora::calibctrl::decodeUtf8(text, i, &c);
    if (length == 0) {
      // One replacement per bad byte, then decoding tries again at the next one, so a damaged
      // sequence does not swallow the good text behind it.
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    // Split into two units whatever the width of wchar_t; for 1F600 (hex) the remainder F600 gives
    // D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
    i += length;
  }
  return out;
}
std::wstring ttow(const std::string& text) { return stow(text); }
std::string ttos(const std::string& text) { return text; }
std::string stot(const std::string& text) { return text; }

// Entries come out in key order, as the map is sorted: {a:1;b:2}.
std::string mapToDescription(const std::map<std::string, std::string>& map) {
  std::vector<std::string> entries;
  entries.reserve(map.size());
  for (const auto& [key, value] : map) entries.push_back(key + ":" + value);
  return joinedDescription(entries);
}

std::string vectorToDescription(const std::vector<std::string>& elements) {
  return joinedDescription(elements);
}

// Tests the characters only, not their order: "1-2" passes, "+5" does not, and empty text passes.
bool isNumeric(const std::string& text) {
  for (char c : text) {
    const bool allowed =
        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ' ' || c == 'E' || c == 'e' || c == '\t';
    if (!allowed) return false;
  }
  return true;
}
bool isNumeric(const std::wstring& text) { return isNumeric(wtos(text)); }

std::string lowerCaseString(const std::string& text) { return changedCase(text, false); }
std::string upperCaseString(const std::string& text) { return changedCase(text, true); }
std::wstring lowerCaseString(const std::wstring& text) { return changedCase(text, false); }
std::wstring upperCaseString(const std::wstring& text) { return changedCase(text, true); }
bool caseInsensitiveEquals(const std::string& a, const std::string& b) {
  return upperCaseString(a) == upperCaseString(b);
}
bool caseInsensitiveEquals(const std::wstring& a, const std::wstring& b) {
  return upperCaseString(a) == upperCaseString(b);
}

size_t lengthOfBytes(const std::string& text) { return text.size(); }
// Counts four bytes for each wide unit, so a surrogate pair from stow counts as eight.
size_t lengthOfBytes(const std::wstring& text) { return text.size() * 4; }

std::string stringByPrependingObjectAddress(const void* object, const std::string& text, char separator) {
  return addressForm(object) + separator + text;
}
std::wstring stringByPrependingObjectAddress(const void* object, const std::wstring& text,
                                             wchar_t separator) {
  return stow(addressForm(object)) + separator + text;
}

}  // namespace string_util

namespace CalibCtrl {
namespace {

// One collator for the process, made on first use. ICU allows concurrent comparisons on one
// collator once its attributes are set.
const icu::Collator* standardCollator() {
  // The static is set once even when threads race for it. A failure is kept as null as well, so
  // later calls go straight to the fallback.
  static const icu::Collator* const collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The C locale maps to ICU's POSIX variant, which orders by code point; the root order is
    // what a user without a language of their own expects.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) locale = icu::Locale::getRoot();
    icu::Collator* made = icu::Collator::createInstance(locale, status);
    if (U_FAILURE(status) || !made) {
      delete made;
      return static_cast<icu::Collator*>(nullptr);
    }
    // Digit runs compare by value, which puts "file2" before "file10".
    made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    made->setStrength(icu::Collator::SECONDARY);  // letter case ignored, accents kept
    return made;
  }();
  return collator;
}

}  // namespace

// Gives exactly -1, 0 or 1. Strings that differ only in letter case give 0 with the collator, but
// not in the byte-order fallback.
int localizedStandardCompare(const std::string& a, const std::string& b) {
  const icu::Collator* collator = standardCollator();
  if (collator) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), status);
    if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
  }
  const int plain = a.compare(b);
  return plain < 0 ? -1 : plain > 0 ? 1 : 0;
}

}  // namespace CalibCtrl
