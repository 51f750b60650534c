#pragma once
// Builders of the maps that describe one hit. A map goes from a key to a JSON value text: a
// string value wrapped in double quotes (not yet escaped), or a number or boolean text.
// Arguments the caller may leave out are optional; a builder missing a required one logs and
// keeps an empty map.

#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "statlyn4/export.h"

using CGAHitMap = std::map<std::string, std::string>;

// A number argument: its JSON text. Values that are not finite have no JSON text and count as
// absent.
class STATLYN4_EXPORT CGANumber {
 public:
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
      CGANumber(T value) {  // NOLINT: converts like the number it stands for
    if constexpr (std::is_integral_v<T>)
      text_ = std::to_string(value);
    else
      text_ = realText(static_cast<double>(value));
  }
  bool valid() const { return !text_.empty(); }
  const std::string& text() const { return text_; }

 private:
  static std::string realText(double value);
  std::string text_;
};

class STATLYN4_EXPORT CGADictionaryBuilder {
 public:
  CGADictionaryBuilder() = default;
  virtual ~CGADictionaryBuilder() = default;
  // The map itself, not a copy.
  const CGAHitMap& build() const { return dictionary_; }
  const CGAHitMap& dictionary() const { return dictionary_; }
  // Replaces the map.
  virtual void setDictionary(const CGAHitMap& map) { dictionary_ = map; }

 protected:
  CGAHitMap dictionary_;
};

// "page_view" with "page_title" and "page_location" (the title when no location is given).
class STATLYN4_EXPORT CGAScreenViewBuilder : public CGADictionaryBuilder {
 public:
  CGAScreenViewBuilder(const std::optional<std::string>& title, const std::optional<std::string>& location);
};

// "ua_event" with category, action and the optional label and value.
class STATLYN4_EXPORT CGAEventBuilder : public CGADictionaryBuilder {
 public:
  CGAEventBuilder(const std::optional<std::string>& category, const std::optional<std::string>& action,
                  const std::optional<std::string>& label, const std::optional<CGANumber>& value);
};

// "ua_timing" with category, value, name and the optional label.
class STATLYN4_EXPORT CGATimingBuilder : public CGADictionaryBuilder {
 public:
  CGATimingBuilder(const std::optional<std::string>& category, const std::optional<CGANumber>& value,
                   const std::optional<std::string>& name, const std::optional<std::string>& label);
};

// Free event parameters (and, with the key "name", the event name) or user properties.
class STATLYN4_EXPORT CGAParameterBuilder : public CGADictionaryBuilder {
 public:
  CGAParameterBuilder& setParamString(const std::optional<std::string>& value,
                                      const std::optional<std::string>& key);
  CGAParameterBuilder& setParamNumber(const std::optional<CGANumber>& value,
                                      const std::optional<std::string>& key);
  CGAParameterBuilder& setParamBoolean(bool value, const std::optional<std::string>& key);
};
