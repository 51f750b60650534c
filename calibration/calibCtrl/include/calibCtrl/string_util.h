#pragma once
// Text utilities of the calibration library, and the description forms every log line uses.
// Texts are UTF-8 byte strings; wide texts are strings of wchar_t.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace string_util {

// The signed 32-bit decimal number a text stream reads (leading blanks skipped, a sign allowed,
// reading stops at the first other character); 0 when none can be read.
int32_t ttoi(const std::string& text);
int32_t wtoi(const std::wstring& text);
// The same for a signed 64-bit number; `read` tells whether a number was read at all.
int64_t ttoll(const std::string& text, bool* read = nullptr);

std::string itot(long value);
std::wstring itow(long value);

// UTF-8 of a wide text whose characters are Unicode code points (a surrogate pair counts as the
// one character it encodes; a lone surrogate becomes U+FFFD).
std::string wtos(const std::wstring& text);
std::string wtot(const std::wstring& text);
// Wide text of a UTF-8 text, its characters being UTF-16 code units.
std::wstring stow(const std::string& text);
std::wstring ttow(const std::string& text);
std::string ttos(const std::string& text);
std::string stot(const std::string& text);

// "{" key ":" value ";" ... "}" in the map's key order; nothing escaped.
std::string mapToDescription(const std::map<std::string, std::string>& map);
// "{" element ";" ... "}".
std::string vectorToDescription(const std::vector<std::string>& elements);

// True when every character is a digit, '-', '.', ' ', 'E', 'e' or a tab; true for "".
bool isNumeric(const std::string& text);
bool isNumeric(const std::wstring& text);

// ASCII letters only; every other character unchanged.
std::string lowerCaseString(const std::string& text);
std::string upperCaseString(const std::string& text);
std::wstring lowerCaseString(const std::wstring& text);
std::wstring upperCaseString(const std::wstring& text);
bool caseInsensitiveEquals(const std::string& a, const std::string& b);
bool caseInsensitiveEquals(const std::wstring& a, const std::wstring& b);

size_t lengthOfBytes(const std::string& text);
size_t lengthOfBytes(const std::wstring& text);  // 4 bytes per character

// "0x" + the address in lower-case hexadecimal zero-padded to 14 digits, the separator and the
// text; a null address gives "NULL", the separator and the text.
std::string stringByPrependingObjectAddress(const void* object, const std::string& text, char separator);
std::wstring stringByPrependingObjectAddress(const void* object, const std::wstring& text, wchar_t separator);

}  // namespace string_util

namespace CalibCtrl {

// The platform's localized standard comparison (file-browser order: digits as numbers, letter
// case ignored) in the user's locale: -1, 0 or 1.
int localizedStandardCompare(const std::string& a, const std::string& b);

}  // namespace CalibCtrl
