#pragma once
// A hit map whose values are set as JSON value texts; merging instead of replacing. Used for the
// user properties, common fields and event fields.

#include <optional>
#include <string>

#include "statlyn4/builders.h"

class CGADictionarySetter : public CGADictionaryBuilder {
 public:
  // Each writes only with a value and a key that is not empty; otherwise nothing changes.
  void setStringValue(const std::optional<std::string>& value, const std::optional<std::string>& key);
  void setNumberValue(const std::optional<CGANumber>& value, const std::optional<std::string>& key);
  void setBoolValue(bool value, const std::optional<std::string>& key);
  // Adds every entry; a given key replaces the stored value.
  void setDictionary(const CGAHitMap& map) override;
  const CGAHitMap& getDictionary() const { return dictionary_; }

  // The JSON value text of a string.
  static std::string quoted(const std::string& text) { return "\"" + text + "\""; }
};
