/*
 * Checks a hit's event parameters and user properties against fixed name lists and a parameter
 * count, and edits both maps in place. The event name is tested first, so a refused hit returns
 * before either map has changed. Reserved user properties and parameters are then erased, and the
 * surviving parameter keys are collected so that the surplus can be erased last. The name tests
 * join an exact, case-sensitive lookup with one prefix test common to events, parameters and user
 * properties.
 */
#include "collection_limits.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "cga_log.h"
#include "json_util.h"

namespace velmora::analytics {

namespace {

constexpr std::array<std::string_view, 3> kReservedPrefixes = {"google_", "ga_", "firebase_"};

constexpr std::array<std::string_view, 32> kReservedEventNames = {
    "ad_activeview",
    "ad_click",
    "ad_exposure",
    "ad_impression",
    "ad_query",
    "ad_reward",
    "adunit_exposure",
    "app_background",
    "app_clear_data",
    "app_exception",
    "app_remove",
    "app_store_refund",
    "app_store_subscription_cancel",
    "app_store_subscription_convert",
    "app_store_subscription_renew",
    "app_update",
    "app_upgrade",
    "dynamic_link_app_open",
    "dynamic_link_app_update",
    "dynamic_link_first_open",
    "error",
    "first_open",
    "first_visit",
    "in_app_purchase",
    "notification_dismiss",
    "notification_foreground",
    "notification_open",
    "notification_receive",
    "os_update",
    "session_start",
    "session_start_with_rollout",
    "user_engagement",
};

constexpr std::array<std::string_view, 1> kReservedParameterNames = {"firebase_conversion"};

constexpr std::array<std::string_view, 5> kReservedUserPropertyNames = {
    "first_open_time", "first_visit_time", "last_deep_link_referrer", "user_id", "first_open_after_install"};

// Parameters the tracker adds itself: kept ahead of the caller's when the count is cut.
constexpr std::array<std::string_view, 3> kTrackerParameters = {"session_id", "engagement_time_msec",
                                                                "debug_mode"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The underscore is part of the prefix: "ga_total" is reserved, "gallery" is not. A name shorter
// than a prefix compares unequal, because compare clamps the range to the name's length.
bool hasReservedPrefix(const std::string& name) {
  return std::any_of(kReservedPrefixes.begin(), kReservedPrefixes.end(),
                     [&](std::string_view prefix) { return name.compare(0, prefix.size(), prefix) == 0; });
}

}  // namespace

bool isReservedEventName(const std::string& name) {
  return listed(kReservedEventNames, name) || hasReservedPrefix(name);
}

bool isReservedParameterName(const std::string& name) {
  return listed(kReservedParameterNames, name) || hasReservedPrefix(name);
}

bool isReservedUserPropertyName(const std::string& name) {
  return listed(kReservedUserPropertyNames, name) || hasReservedPrefix(name);
}

bool enforceCollectionLimits(CGAHitMap& events, CGAHitMap& userProperties) {
  if (const auto name = events.find("name"); name != events.end()) {
    // The name is stored as a JSON value text, so its quotes must go before the lookup, or no
    // listed name would match. The result can be dereferenced because a present text gives a
    // present result.
    const std::string unquoted = *CGAJsonUtil::removeDoubleQuotstion(name->second);
    if (isReservedEventName(unquoted)) {
      CGA_LOG(CGALogLevelError, "[CGATracker::send] reserved event name, hit dropped. name:%s",
              unquoted.c_str());
      return false;
    }
  }
  for (auto it = userProperties.begin(); it != userProperties.end();) {
    if (isReservedUserPropertyName(it->first)) {
      CGA_LOG(CGALogLevelError, "[CGATracker::send] reserved user property dropped. key:%s",
              it->first.c_str());
      // erase returns the next valid iterator; incrementing the erased one would be undefined.
      it = userProperties.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<std::string> kept;
  for (auto it = events.begin(); it != events.end();) {
    if (it->first != "name" && isReservedParameterName(it->first)) {
      CGA_LOG(CGALogLevelError, "[CGATracker::send] reserved parameter dropped. key:%s", it->first.c_str());
      it = events.erase(it);
    } else {
      // The event name lives in the same map as the parameters, but it neither counts towards the
      // limit nor can be cut.
      if (it->first != "name") kept.push_back(it->first);
      ++it;
    }
  }
  if (kept.size() <= kMaxEventParameters) return true;
  // With 27 keys and session_id at index 26, the partition moves session_id to index 0 and keeps
  // the others in order; the two keys then at 25 and 26 are erased below.
  std::stable_partition(kept.begin(), kept.end(),
                        [](const std::string& key) { return listed(kTrackerParameters, key); });
  for (size_t i = kMaxEventParameters; i < kept.size(); ++i) {
    CGA_LOG(CGALogLevelError, "[CGATracker::send] parameter over the maximum number of %zu dropped. key:%s",
            kMaxEventParameters, kept[i].c_str());
    events.erase(kept[i]);
  }
  return true;
}

}  // namespace velmora::analytics
