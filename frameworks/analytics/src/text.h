#pragma once
// Texts are UTF-8 here, but every length and limit of the analytics texts counts UTF-16 code
// units, as the collection service does. A byte that is not valid UTF-8 counts as one unit and
// is written as U+FFFD.

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::analytics {

// The code point at text[at] and the bytes it takes; an invalid byte gives U+FFFD and 1.
std::pair<char32_t, size_t> decodeUtf8(std::string_view text, size_t at);

size_t utf16Length(std::string_view text);

// The longest start of text of at most units UTF-16 code units that does not split a
// surrogate pair.
std::string utf16Prefix(std::string_view text, size_t units);

// printf formatting into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* format, va_list args);

// The text for a log line: "(null)" for none, as the platform prints an absent object.
inline const char* orNull(const std::optional<std::string>& text) { return text ? text->c_str() : "(null)"; }

}  // namespace velmora::analytics
