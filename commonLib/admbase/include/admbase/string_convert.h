#pragma once
// Text helpers shared by the plug-ins and the console (target admbase_strings): strict
// text-to-number parsing, trimming, splitting, case-blind search and the web-address check. C
// library only.

#include <cstdint>
#include <string>
#include <vector>

// A newly allocated copy of text without leading and trailing white space (free() it), or null
// when text is null or has nothing to trim.
char* trim(const char* text);

// Converts text (trimmed first) in radix 10 or 16 into the unsigned slot when given, else the
// signed one; true only when the whole trimmed text was a number in range.
bool string_to_any64(const char* text, int radix, uint64_t* unsignedOut, int64_t* signedOut);

// 32-bit twin of string_to_any64: trimmed text, whole text consumed, range checked.
bool string_to_any32(const char* text, int radix, uint32_t* unsignedOut, int32_t* signedOut);

namespace admbase {

// Removes leading and trailing white space in place; returns text.
char* trim(char* text);
// Appends the fields of text between separators (empty ones too; always at least one).
void split(const std::string& text, const char& separator, std::vector<std::string>& fields);
// The first place of needle in haystack, letters compared in upper case; null when none.
const char* findStringIgnoreCase(const char* haystack, const char* needle);
// True for what may be handed to a browser: an http or https URL (scheme in any case) with a host
// and no user information before it, and no white space or control character anywhere. A
// printer's texts may hold anything.
bool isWebAddress(const std::string& url);

}  // namespace admbase
