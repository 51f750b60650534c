/*
 * Turns three maps of one hit into a single JSON text, checking limits before any text is built.
 * The build step runs the creators for the common members, the user properties and the event in
 * that order, stops at the first that refuses, and joins their fragments inside one pair of
 * braces. Each creator assigns its output only after its own checks have passed, so a false result
 * leaves the caller's string as it was.
 */
#include "payload.h"

#include "cga_log.h"
#include "json_util.h"
#include "text.h"

using namespace velmora::analytics;

namespace {

// "key":value members joined by commas.
template <class Member>
std::string members(const CGAHitMap& map, Member member) {
  // An empty map gives an empty string. The comma goes in front of every member but the first, so
  // two entries give a,b with no trailing comma.
  std::string out;
  for (const auto& [key, value] : map) {
    if (!out.empty()) out += ',';
    out += member(key, value);
  }
  return out;
}

// Measures the text without its stored quotes, in UTF-16 units. A character outside the basic
// plane takes two units, so 18 such emoji just fill the 36 allowed for a user property value and a
// 19th breaks the limit.
size_t unquotedLength(const std::string& stored) {
  return utf16Length(*CGAJsonUtil::removeDoubleQuotstion(stored));
}

}  // namespace

bool JsonGA4::build(std::string& out, const CGAHitMap* common, const CGAHitMap* userProperties,
                    const CGAHitMap* events) {
  if (!common || !userProperties || !events) {
    CGA_LOG(CGALogLevelError, "[CGACGAJsonGA4::build] argument include nil.");
    return false;
  }
  std::string commonPart, userPart, eventPart;
  // The short circuit means that only the first refusing creator logs its reason; the later ones
  // do not run.
  if (!CommonCreater::create(commonPart, common) ||
      !UserPropertiesCreater::create(userPart, userProperties) || !EventsCreater::create(eventPart, events))
    return false;
  // The commas can be fixed here because no fragment is empty after a success: the creators refuse
  // empty maps.
  out = "{" + commonPart + "," + userPart + "," + eventPart + "}";
  return true;
}

bool CommonCreater::create(std::string& out, const CGAHitMap* common) {
  if (!common) {
    CGA_LOG(CGALogLevelError, "[CGACommonCreater::create] argument include nil.");
    return false;
  }
  // An empty map would render to nothing and leave build() with a comma straight after the opening
  // brace, which is not valid JSON.
  if (common->empty()) {
    CGA_LOG(CGALogLevelError, "[CGACommonCreater::create] common parameter is not set.");
    return false;
  }
  // Common members get no name or length check here; they are only rendered, and they land at the
  // top level of the object.
  out = members(*common, [](const std::string& key, const std::string& value) {
    return CGAJsonUtil::renderKey(key) + ":" + CGAJsonUtil::renderValue(value);
  });
  return true;
}

bool UserPropertiesCreater::create(std::string& out, const CGAHitMap* userProperties) {
  if (!userProperties) {
    CGA_LOG(CGALogLevelError, "[CGAUserPropertiesCreater::create] argument include nil.");
    return false;
  }
  if (userProperties->empty()) {
    CGA_LOG(CGALogLevelError, "[CGAUserPropertiesCreater::create] user_properties is not set.");
    return false;
  }
  // 25 properties pass and 26 are refused. Nothing is trimmed to fit.
  if (userProperties->size() > kMaxUserProperties) {
    CGA_LOG(CGALogLevelError,
            "[CGAUserPropertiesCreater::create] user_properties exceeds the maximum number:%d",
            static_cast<int>(userProperties->size()));
    return false;
  }
  for (const auto& [key, value] : *userProperties) {
    // The key is measured as it stands, while the value below is measured without its quotes. 24
    // units still pass.
    if (utf16Length(key) > kMaxUserPropertyKey) {
      CGA_LOG(CGALogLevelError,
              "[CGAUserPropertiesCreater::create] maximum number of characters in key exceeded.");
      CGA_LOG(CGALogLevelError, "[CGAUserPropertiesCreater::create] key:%s", key.c_str());
      return false;
    }
    if (unquotedLength(value) > kMaxUserPropertyValue) {
      CGA_LOG(CGALogLevelError,
              "[CGAUserPropertiesCreater::create] maximum number of characters in value exceeded.");
      CGA_LOG(CGALogLevelError, "[CGAUserPropertiesCreater::create] key:%s value:%s", key.c_str(),
              CGAJsonUtil::removeDoubleQuotstion(value)->c_str());
      return false;
    }
  }
  // Reached only when every entry has passed. Each value gets an object of its own, so key k with
  // rendered value V becomes "k":{"value":V}.
  out = "\"user_properties\":{" +
        members(*userProperties,
                [](const std::string& key, const std::string& value) {
                  return CGAJsonUtil::renderKey(key) + ":{\"value\":" + CGAJsonUtil::renderValue(value) + "}";
                }) +
        "}";
  return true;
}

bool EventsCreater::create(std::string& out, const CGAHitMap* events) {
  if (!events) {
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::create] argument include nil.");
    return false;
  }
  if (events->empty()) {
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::create] events is not set.");
    return false;
  }
  // Works on a copy because "name" is taken out below, and the caller's map must keep it.
  CGAHitMap parameters = *events;
  const auto name = parameters.find("name");
  if (name == parameters.end()) {
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::create] events name is not set.");
    return false;
  }
  // A string of its own, not a reference into the map, so it is still usable after the entry is
  // erased.
  const std::string unquoted = *CGAJsonUtil::removeDoubleQuotstion(name->second);
  // The format check gets the text as stored, while the length check below uses the unquoted text.
  if (!CGAJsonUtil::isValidName(name->second)) {
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::create] value format error.");
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::create] value:%s", unquoted.c_str());
    return false;
  }
  if (utf16Length(unquoted) > kMaxEventName) {
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::create] maximum number of characters in value exceeded.");
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::create] key:name value:%s", unquoted.c_str());
    return false;
  }
  // A valid name needs no escaping; it is quoted whether or not it was stored quoted.
  std::string event = "{\"name\":\"" + unquoted + "\"";
  // Removed so that the name is not repeated among the params or held to the parameter limits. The
  // iterator is invalid from here on.
  parameters.erase(name);
  // With only a name, such as login, the result is "events":[{"name":"login"}]. The event's
  // closing brace is added with the final bracket, so params can still be appended here.
  if (!parameters.empty()) {
    std::string params;
    if (!createParams(params, &parameters)) return false;
    event += "," + params;
  }
  out = "\"events\":[" + event + "}]";
  return true;
}

bool EventsCreater::createParams(std::string& out, const CGAHitMap* parameters) {
  if (!parameters) {
    CGA_LOG(CGALogLevelError, "[CGAEventsCreater::createParams] argument include nil.");
    return false;
  }
  // One bad entry refuses the whole set, and with it the event. Unlike user property keys,
  // parameter keys must also pass the name format check.
  for (const auto& [key, value] : *parameters) {
    if (!CGAJsonUtil::isValidName(key)) {
      CGA_LOG(CGALogLevelError, "[CGAEventsCreater::createParams] key format error.");
      CGA_LOG(CGALogLevelError, "[CGAEventsCreater::createParams] key:%s", key.c_str());
      return false;
    }
    if (utf16Length(key) > kMaxParameterKey) {
      CGA_LOG(CGALogLevelError,
              "[CGAEventsCreater::createParams] maximum number of characters in key exceeded.");
      CGA_LOG(CGALogLevelError, "[CGAEventsCreater::createParams] key:%s", key.c_str());
      return false;
    }
    // Exactly 100 units pass; 101 do not.
    if (unquotedLength(value) > kMaxParameterValue) {
      CGA_LOG(CGALogLevelError,
              "[CGAEventsCreater::createParams] maximum number of characters in value exceeded.");
      CGA_LOG(CGALogLevelError, "[CGAEventsCreater::createParams] key:%s value:%s", key.c_str(),
              CGAJsonUtil::removeDoubleQuotstion(value)->c_str());
      return false;
    }
  }
  out = "\"params\":{" +
        members(*parameters,
                [](const std::string& key, const std::string& value) {
                  return CGAJsonUtil::renderKey(key) + ":" + CGAJsonUtil::renderValue(value);
                }) +
        "}";
  return true;
}
