/*
 * Fills maps from parameter names to value texts: strings pass through quoted, while numbers and
 * booleans go in as bare text. The CGADictionarySetter methods skip unusable input silently,
 * whereas the builders log it. The event constructors check what they require before their first
 * entry, so a refused event adds nothing rather than half of itself. Writing a key again replaces
 * its value.
 */
#include "statlyn4/builders.h"

#include <charconv>
#include <cmath>

#include "cga_log.h"
#include "dictionary_setter.h"

// Infinity and NaN have no number text and give an empty one.
std::string CGANumber::realText(double value) {
  if (!std::isfinite(value)) return {};
  // Whole numbers print without a fraction, as the platform describes them ("2", not "2.0").
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
    return std::to_string(static_cast<long long>(value));
  // The shortest text that reads back as the same double takes at most 24 characters, so the
  // buffer suffices. to_chars writes no terminating zero, hence the length from result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Only an absent value is skipped; an empty text is stored, in quoted form. An empty key is
// refused.
void CGADictionarySetter::setStringValue(const std::optional<std::string>& value,
                                         const std::optional<std::string>& key) {
  if (value && key && !key->empty()) dictionary_[*key] = quoted(*value);
}

void CGADictionarySetter::setNumberValue(const std::optional<CGANumber>& value,
                                         const std::optional<std::string>& key) {
  if (value && value->valid() && key && !key->empty()) dictionary_[*key] = value->text();
}

// A bool cannot be absent, so the key alone decides.
void CGADictionarySetter::setBoolValue(bool value, const std::optional<std::string>& key) {
  if (key && !key->empty()) dictionary_[*key] = value ? "true" : "false";
}

void CGADictionarySetter::setDictionary(const CGAHitMap& map) {
  // Values are taken over as they stand, without quoting, so the map must already hold finished
  // value texts. Its entries win over those with the same key.
  for (const auto& [key, value] : map) dictionary_[key] = value;
}

CGAScreenViewBuilder::CGAScreenViewBuilder(const std::optional<std::string>& title,
                                           const std::optional<std::string>& location) {
  if (!title) {
    CGA_LOG(CGALogLevelError, "[CGAScreenViewBuilder::initWithParams] parameter screen is nil");
    return;
  }
  dictionary_["name"] = CGADictionarySetter::quoted("page_view");
  dictionary_["page_title"] = CGADictionarySetter::quoted(*title);
  // Without a location the title stands in: title "Home" alone gives "Home" for both page_title
  // and page_location.
  dictionary_["page_location"] = CGADictionarySetter::quoted(location ? *location : *title);
}

CGAEventBuilder::CGAEventBuilder(const std::optional<std::string>& category,
                                 const std::optional<std::string>& action,
                                 const std::optional<std::string>& label,
                                 const std::optional<CGANumber>& value) {
  if (!category) {
    CGA_LOG(CGALogLevelError, "[CGAEventBuilder::initWithParams] parameter category is nil");
    return;
  }
  if (!action) {
    CGA_LOG(CGALogLevelError, "[CGAEventBuilder::initWithParams] parameter action is nil");
    return;
  }
  dictionary_["name"] = CGADictionarySetter::quoted("ua_event");
  dictionary_["ua_ev_category"] = CGADictionarySetter::quoted(*category);
  dictionary_["ua_ev_action"] = CGADictionarySetter::quoted(*action);
  if (label) dictionary_["ua_ev_label"] = CGADictionarySetter::quoted(*label);
  // Label and value are optional: an invalid number leaves out this entry and the event remains.
  if (value && value->valid()) dictionary_["ua_ev_value"] = value->text();
}

CGATimingBuilder::CGATimingBuilder(const std::optional<std::string>& category,
                                   const std::optional<CGANumber>& value,
                                   const std::optional<std::string>& name,
                                   const std::optional<std::string>& label) {
  if (!category) {
    CGA_LOG(CGALogLevelError, "[CGATimingBuilder::initWithParams] parameter category is nil");
    return;
  }
  // Here the number is required, so an invalid one refuses the whole event, unlike in
  // CGAEventBuilder.
  if (!value || !value->valid()) {
    CGA_LOG(CGALogLevelError, "[CGATimingBuilder::initWithParams] parameter value is nil");
    return;
  }
  if (!name) {
    CGA_LOG(CGALogLevelError, "[CGATimingBuilder::initWithParams] parameter name is nil");
    return;
  }
  dictionary_["name"] = CGADictionarySetter::quoted("ua_timing");
  dictionary_["ua_ti_category"] = CGADictionarySetter::quoted(*category);
  dictionary_["ua_ti_value"] = value->text();
  dictionary_["ua_ti_name"] = CGADictionarySetter::quoted(*name);
  if (label) dictionary_["ua_ti_label"] = CGADictionarySetter::quoted(*label);
}

CGAParameterBuilder& CGAParameterBuilder::setParamString(const std::optional<std::string>& value,
                                                         const std::optional<std::string>& key) {
  if (!value || !key)
    CGA_LOG(CGALogLevelError, "[CGAParameterBuilder::setParamString] parameter is nil");
  else
    dictionary_[*key] = CGADictionarySetter::quoted(*value);
  // Returned after a refusal too, so the rest of a call chain still sets its parameters.
  return *this;
}

CGAParameterBuilder& CGAParameterBuilder::setParamNumber(const std::optional<CGANumber>& value,
                                                         const std::optional<std::string>& key) {
  // A number that is present but not valid is treated like an absent one, so its empty or unusable
  // text never reaches the map.
  if (!value || !value->valid() || !key)
    CGA_LOG(CGALogLevelError, "[CGAParameterBuilder::setParamNumber] parameter is nil");
  else
    dictionary_[*key] = value->text();
  return *this;
}

CGAParameterBuilder& CGAParameterBuilder::setParamBoolean(bool value, const std::optional<std::string>& key) {
  if (!key)
    CGA_LOG(CGALogLevelError, "[CGAParameterBuilder::setParamBoolean] parameter is nil");
  else
    dictionary_[*key] = value ? "true" : "false";
  return *this;
}
