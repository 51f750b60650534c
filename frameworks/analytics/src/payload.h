#pragma once
// The compact JSON payload of one hit, and the collection service's limits on names, values and
// counts. Limits count UTF-16 code units of the unquoted, unescaped text. Every creator returns
// false with its Error lines on a breach, and the whole hit is dropped.

#include <string>

#include "statlyn4/builders.h"

namespace velmora::analytics {

inline constexpr size_t kMaxUserProperties = 25;
inline constexpr size_t kMaxUserPropertyKey = 24;
inline constexpr size_t kMaxUserPropertyValue = 36;
inline constexpr size_t kMaxEventName = 40;
inline constexpr size_t kMaxParameterKey = 40;
inline constexpr size_t kMaxParameterValue = 100;

}  // namespace velmora::analytics

// {common members,"user_properties":{...},"events":[{"name":...,"params":{...}}]}
class JsonGA4 {
 public:
  static bool build(std::string& out, const CGAHitMap* common, const CGAHitMap* userProperties,
                    const CGAHitMap* events);
};

// The common members, without braces.
class CommonCreater {
 public:
  static bool create(std::string& out, const CGAHitMap* common);
};

// "user_properties":{"key":{"value":...},...}
class UserPropertiesCreater {
 public:
  static bool create(std::string& out, const CGAHitMap* userProperties);
};

// "events":[{"name":...,"params":{...}}]; "params" only when the map holds more than "name".
class EventsCreater {
 public:
  static bool create(std::string& out, const CGAHitMap* events);
  static bool createParams(std::string& out, const CGAHitMap* parameters);
};
