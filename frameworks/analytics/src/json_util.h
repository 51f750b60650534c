#pragma once
// Text helpers of the measurement payload. A stored value is a JSON value text: a string
// wrapped in double quotes (not yet escaped), or a number or boolean text.

#include <optional>
#include <string>

class CGAJsonUtil {
 public:
  // The text without a surrounding pair of double quotes; any other text unchanged.
  static std::optional<std::string> removeDoubleQuotstion(const std::optional<std::string>& text);
  // A letter first, then only letters, digits and underscores (ASCII, either case). Quotes
  // around the text are ignored.
  static bool isValidName(const std::optional<std::string>& text);
  // JSON string escapes: quote, backslash, the named control characters, every other one below
  // U+0020 as \u00XX; bytes that are not UTF-8 become U+FFFD.
  static std::optional<std::string> addEscapesequence(const std::optional<std::string>& text);

  // The JSON text of a stored value: a quoted text as an escaped string, a number or boolean as
  // it stands, anything else as an escaped string, so the payload is always valid JSON.
  static std::string renderValue(const std::string& stored);
  // A member name: the text escaped and quoted.
  static std::string renderKey(const std::string& key);
};
