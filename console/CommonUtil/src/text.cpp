// Bounded formatting, versions and MAC address texts.
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CommonUtil/CommonUtil.h"

// Formats into bounded buffers, reads and compares versions, checks MAC addresses, and cuts,
// cleans and joins texts. cmpVersion() builds on calcVersion(), while cutToUtf16Units() and
// xmlSafeText() both step through a text with utf8Character() and go on by one byte where it finds
// no character. Here and in joinPath() a result that is too long is refused, whereas
// cutToUtf16Units() shortens its text between characters. Formatting goes to separate memory
// first, so the destination may also be one of the arguments.
int snprintfMac(char* destination, size_t size, const char* format, ...) {
  if (!destination || !format) {
    errno = EINVAL;
    return -1;
  }
  va_list args;
  va_start(args, format);
  char* text = nullptr;
  const int length = vasprintf(&text, format, args);
  va_end(args);
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  const bool fits = static_cast<size_t>(length) < size;
  if (fits) std::memcpy(destination, text, static_cast<size_t>(length) + 1);
  std::free(text);
  if (fits) return length;
  if (size != 0) destination[0] = '\0';  // never a cut text
  errno = ERANGE;
  return -1;
}

namespace CommonUtil {

bool calcVersion(const char* version, uint64_t* packed, uint64_t* fourth) {
  constexpr size_t kBufferSize = 1024;
  if (!version || !packed || !fourth || std::strlen(version) >= kBufferSize) return false;
  std::vector<std::string> parts;
  std::vector<std::string> pieces;
  split(version, '.', pieces);
  for (auto& piece : pieces)
    if (!piece.empty()) parts.push_back(std::move(piece));  // two dots in a row count as one
  if (parts.empty()) return false;
  auto part = [&](size_t i) -> const char* { return i < parts.size() ? parts[i].c_str() : "0"; };
  const uint64_t major = static_cast<uint64_t>(std::atoi(part(0))) & 0xFF;
  const uint64_t minor = static_cast<uint64_t>(std::atoi(part(1))) & 0xFF;
  const uint64_t patch = static_cast<uint64_t>(std::atol(part(2))) & 0xFFFF;
  *packed = (major << 24) | (minor << 16) | patch;
  *fourth = static_cast<uint64_t>(std::atol(part(3)));
  return true;
}

bool cmpVersion(const char* a, const char* b, bool compareFourth, int32_t* order) {
  auto digitsAndDots = [](const char* text) {
    // Refuses "1.2b", which calcVersion() alone would read as 1.2. An empty text passes here and
    // fails there for want of parts.
    return text && std::strspn(text, "0123456789.") == std::strlen(text);
  };
  if (!order || !digitsAndDots(a) || !digitsAndDots(b)) return false;
  uint64_t packedA = 0, fourthA = 0, packedB = 0, fourthB = 0;
  if (!calcVersion(a, &packedA, &fourthA) || !calcVersion(b, &packedB, &fourthB)) return false;
  auto compare = [](uint64_t x, uint64_t y) { return x > y ? 1 : (x < y ? -1 : 0); };
  *order = compare(packedA, packedB);
  if (*order == 0 && compareFourth) *order = compare(fourthA, fourthB);
  return true;
}

bool validateMacAddress(const char* text) {
  if (!text || std::strlen(text) != 17) return false;
  for (size_t i = 0; i < 17; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Indexes 2, 5, 8, 11 and 14 hold the separators, which need not be alike.
    if (i % 3 == 2) {
      if (c != ' ' && !std::ispunct(c)) return false;
    } else if (!std::isxdigit(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace CommonUtil

namespace velmora::commonutil {
namespace {

// The length of the UTF-8 character at text[at] and its code point; 0 when the bytes there are
// not one (malformed, overlong, a surrogate, beyond U+10FFFF, cut short).
size_t utf8Character(const std::string& text, size_t at, uint32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Must precede the loop, which reads the following bytes without looking at the end of the text.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  // The minimum catches overlong forms: C1 81 decodes to 0x41, which one byte can hold.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Surrogates need no test here, as utf8Character() has already refused them.
bool isXmlCharacter(uint32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

std::string cutToUtf16Units(const std::string& text, size_t maxUnits) {
  size_t units = 0;
  size_t at = 0;
  while (at < text.size()) {
    uint32_t cp = 0;
    size_t length = utf8Character(text, at, cp);
    // Characters above U+FFFF take two units and are never split: with a limit of 3, "ab" and an
    // emoji are cut to "ab".
    const size_t needed = length != 0 && cp > 0xFFFF ? 2 : 1;
    if (length == 0) length = 1;
    if (units + needed > maxUnits) break;
    units += needed;
    at += length;
  }
  return text.substr(0, at);
}

std::string xmlSafeText(const std::string& text) {
  static const std::string kReplacement = "\xEF\xBF\xBD";
  std::string safe;
  safe.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t cp = 0;
    const size_t length = utf8Character(text, at, cp);
    if (length != 0 && isXmlCharacter(cp)) {
      safe.append(text, at, length);
      at += length;
    } else {
      safe += kReplacement;
      // A forbidden character is replaced as a whole, malformed bytes one by one.
      at += length != 0 ? length : 1;
    }
  }
  return safe;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  constexpr size_t kMaxPath = 1024;
  // Without a folder the name is returned as it is, with any leading slashes. The limit counts
  // bytes.
  if (folder.empty()) return name.size() <= kMaxPath ? name : std::string();
  const size_t folderEnd = folder.find_last_not_of('/');
  const size_t nameStart = name.find_first_not_of('/');
  // A folder of slashes only is the root, which keeps its one "/".
  std::string joined = folderEnd == std::string::npos ? std::string() : folder.substr(0, folderEnd + 1);
  // The slashes on both sides were left out above, so "/a//" and "//b" give "/a/b", and "/" and
  // "b" give "/b".
  joined += '/';
  if (nameStart != std::string::npos) joined.append(name, nameStart, std::string::npos);
  return joined.size() <= kMaxPath ? joined : std::string();
}

}  // namespace velmora::commonutil
