#pragma once
// Hash for sampling and the 36-unit cut of user-property texts.

#include <cstdint>
#include <optional>
#include <string>

class CGAUtil {
 public:
  // CityHash64 (release 1.0 form) of the text's UTF-8 bytes.
  static uint64_t hashWithString(const std::string& text);
  // The first 36 UTF-16 code units of a longer text; a shorter text, or none, unchanged.
  static std::optional<std::string> asNecessaryCutString(const std::optional<std::string>& text);
};
