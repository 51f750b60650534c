/*
 * Hashes a text's bytes with CityHash64 and cuts an optional text to 36 UTF-16 units, passing none
 * through.
 */
#include "util.h"

#include "city_hash.h"
#include "text.h"

uint64_t CGAUtil::hashWithString(const std::string& text) {
  return velmora::analytics::cityHash64(text.data(), text.size());
}

std::optional<std::string> CGAUtil::asNecessaryCutString(const std::optional<std::string>& text) {
  if (!text || velmora::analytics::utf16Length(*text) < 37) return text;
  return velmora::analytics::utf16Prefix(*text, 36);
}
