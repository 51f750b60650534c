#pragma once
// The text and dictionary helpers both calibration applications use. Texts are UTF-8 byte
// strings; a character is a UTF-16 code unit, as the platform's texts count them. Safe from any
// thread.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace velmora::calibcommon {

using TextDictionary = std::map<std::string, std::string>;

// ---- string_t ----
// The text of the bytes when they are UTF-8; none otherwise.
std::optional<std::string> stringByStringT(const std::string& bytes);
// The text's UTF-8 bytes; the empty string for a text that is not UTF-8.
std::string stringTValue(const std::string& text);

// ---- tcp_ip ----
bool isIPv4(const std::string& text);  // inet_pton AF_INET
bool isIPv6(const std::string& text);  // inet_pton AF_INET6
bool isIPAddress(const std::string& text);

// ---- generic ----
bool isEmpty(const std::string& text);
// One floating-point number with optional white space around it: "12", " -3.5 ", "1e3", ".5"
// are; "", "12a", "0x10", "inf" are not.
bool isNumeric(const std::string& text);
// The `length` characters that end `location` characters before the end; empty when location +
// length exceeds the length of the text.
std::string substringWithReverseRange(const std::string& text, size_t location, size_t length);

// ---- map ----
// Every key and value through stringTValue.
TextDictionary mapValue(const TextDictionary& dictionary);

}  // namespace velmora::calibcommon
