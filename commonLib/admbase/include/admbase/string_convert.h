#pragma once
// Strict text-to-number parsing shared by the plug-ins and the console.

#include <cstdint>

// A newly allocated copy of text without leading and trailing white space (free() it), or null
// when text is null or has nothing to trim.
char* trim(const char* text);

// Converts text (trimmed first) in radix 10 or 16 into the unsigned slot when given, else the
// signed one; true only when the whole trimmed text was a number in range.
bool string_to_any64(const char* text, int radix, uint64_t* unsignedOut, int64_t* signedOut);
