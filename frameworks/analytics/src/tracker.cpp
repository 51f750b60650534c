/*
 * Turns an event into a JSON payload and hands it to the request service. send first passes the
 * token bucket and the sampling check, then gathers common values, event values and user
 * properties into separate dictionaries, applies the collection limits and builds the body. The
 * tracker's own parameters, such as the secret, user ID and session ID, live in gaParam_, which
 * CGATrackerSetter::set writes.
 */
#include "statlyn4/tracker.h"

#include <cmath>

#include "cga_log.h"
#include "collection_limits.h"
#include "dictionary_setter.h"
#include "ids.h"
#include "payload.h"
#include "platform/user_defaults.h"
#include "request_service.h"
#include "statlyn4/environment.h"
#include "statlyn4/service_manager.h"
#include "text.h"
#include "token_bucket.h"
#include "tracker_setter.h"
#include "util.h"

using namespace velmora::analytics;

namespace {

std::optional<std::string> parameter(const std::map<std::string, std::string>& parameters,
                                     const std::string& key) {
  auto it = parameters.find(key);
  if (it == parameters.end()) return std::nullopt;
  return it->second;
}

// Whole units of a non-negative time; a clock before the epoch or before the session gives 0.
uint64_t wholeUnits(double value) { return value > 0 ? static_cast<uint64_t>(std::floor(value)) : 0; }

}  // namespace

// The bucket starts with 60 tokens and gains one every two seconds. As consume needs strictly more
// than it takes, a burst with no time passing gets 59 sends through and the 60th is refused with
// one token left.
CGATracker::CGATracker(std::string tid)
    : tid_(std::move(tid)), tokenBucket_(std::make_unique<CGATokenBucket>(60.0, 0.5)) {}

CGATracker::~CGATracker() = default;

void CGATracker::setSampleRate(double percent) { sampleRate_ = percent; }

// True means the payload was handed over, not that it was delivered; each false means this event
// is dropped and not kept for later.
bool CGATracker::send(const std::optional<CGAHitMap>& event,
                      const std::optional<CGAHitMap>& addUserProperties) {
  // Taken before any other check, so an event rejected further down has still cost a token.
  if (!tokenBucket_->consume(1.0)) {
    CGA_LOG(CGALogLevelInfo, "drop send request by token bucket algorithm");
    return false;
  }
  if (!event) {
    CGA_LOG(CGALogLevelInfo, "[CGATracker::send] override is nil");
    return false;
  }
  // One clock reading serves both the timestamp and the engagement time, so the two agree within a
  // hit.
  const double now = environment()->now();
  CGADictionarySetter common;
  // Must come before the sampling check, which needs the client ID it puts in.
  setCommonDictionary(common, gaParam_, now);
  if (isSampleOut(gaParam_, common.getDictionary())) {
    CGA_LOG(CGALogLevelWarning, "SampleOut");
    return false;
  }
  CGADictionarySetter events;
  events.setDictionary(*event);
  setEventsDictionary(events, gaParam_, now, debugMode_, startSessionTime_);
  CGADictionarySetter userProperties;
  setUserPropertiesDictionary(userProperties, addUserProperties);
  CGAHitMap eventMap = events.getDictionary();
  CGAHitMap userPropertyMap = userProperties.getDictionary();
  if (!enforceCollectionLimits(eventMap, userPropertyMap)) return false;
  std::string payload;
  if (!JsonGA4::build(payload, &common.getDictionary(), &userPropertyMap, &eventMap)) {
    CGA_LOG(CGALogLevelInfo, "[CGATracker::send] json build failed");
    return false;
  }
  // The service's limit is on the body's bytes, not on its characters.
  if (payload.size() >= kMaxPayloadBytes) {
    CGA_LOG(CGALogLevelInfo, "makeJsonPayload size over :%zu", payload.size());
    return false;
  }
  CGA_LOG(CGALogLevelInfo, "[CGATracker::send] json build successful payload:%s", payload.c_str());
  CGARequestService::getInstance().sendPayload(payload, tid_, parameter(gaParam_, "api"));
  return true;
}

bool CGATracker::isSampleOut(const std::map<std::string, std::string>& parameters,
                             const CGAHitMap& common) const {
  // A rate of zero or less drops every event, and 100 or more drops none; neither needs a client
  // ID.
  if (sampleRate_ <= 0) return true;
  if (sampleRate_ >= 100) return false;
  std::optional<std::string> key = parameter(common, "client_id");
  if (!key) key = parameter(parameters, "client_id");
  // Without an ID there is nothing to hash, so the event is kept.
  if (!key) return false;
  const uint64_t hash = CGAUtil::hashWithString(*key);
  CGA_LOG(CGALogLevelInfo, "cid = %s, hash = %llu", key->c_str(), static_cast<unsigned long long>(hash));
  // The hash depends only on the client ID, so at a given rate a client is wholly in or wholly
  // out. The remainder counts hundredths of a percent: at 25 the bound is 2500, so 2499 is sent
  // and 2500 is dropped.
  return static_cast<double>(hash % 10000) >= sampleRate_ * 100;
}

void CGATracker::setCommonDictionary(CGADictionarySetter& common,
                                     const std::map<std::string, std::string>& parameters, double unixTime) {
  velmora::platform::UserDefaults defaults;
  std::optional<std::string> clientId = defaults.string("UserUUID");
  // The ID is kept in the user defaults so that it stays the same across runs. A missing or
  // malformed one is replaced and saved at once, which makes the installation count as a new
  // client and may change its sampling result.
  if (!isWellFormedClientId(clientId)) {
    clientId = newClientId();
    defaults.setString("UserUUID", *clientId);
  }
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setCommonDictionary] client_id:%s", clientId->c_str());
  common.setStringValue(clientId, "client_id");
  if (std::optional<std::string> userId = parameter(parameters, "user_id")) {
    CGA_LOG(CGALogLevelInfo, "[CGATracker::setCommonDictionary] user_id:%s", userId->c_str());
    common.setStringValue(userId, "user_id");
  }
  const unsigned long long micros = wholeUnits(unixTime * 1000000.0);
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setCommonDictionary] timestamp_micros:%llu", micros);
  common.setStringValue(std::to_string(micros), "timestamp_micros");
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setCommonDictionary] non_personalized_ads:true");
  common.setBoolValue(true, "non_personalized_ads");
}

void CGATracker::setEventsDictionary(CGADictionarySetter& events,
                                     const std::map<std::string, std::string>& parameters, double unixTime,
                                     bool debugMode, double startSessionTime) {
  const std::optional<std::string> sessionId = parameter(parameters, "session_id");
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setEventsDictionary] session_id:%s", orNull(sessionId));
  events.setStringValue(sessionId, "session_id");
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setEventsDictionary] debug_mode:%s", debugMode ? "true" : "false");
  if (debugMode) events.setBoolValue(true, "debug_mode");
  // Milliseconds since the session began: a start at 100.0 and a send at 102.5 give 2500.
  unsigned long long engagement = wholeUnits((unixTime - startSessionTime) * 1000.0);
  // Keeps the value at 1 or more, also for a send within the first millisecond or after the clock
  // was set back.
  if (engagement == 0) engagement = 1;
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setEventsDictionary] engagement_time_msec:%llu", engagement);
  events.setStringValue(std::to_string(engagement), "engagement_time_msec");
}

// Gathers the manager's app properties first, then language, screen and time zone read afresh for
// each event, and the caller's additions last.
void CGATracker::setUserPropertiesDictionary(CGADictionarySetter& userProperties,
                                             const std::optional<CGAHitMap>& addUserProperties) {
  const std::shared_ptr<const Environment> env = environment();
  userProperties.setDictionary(CGAServiceManager::getInstance().getUserproperties());
  const std::optional<std::string> language = CGAUtil::asNecessaryCutString(env->localeIdentifier());
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setUserPropertiesDictionary] language:%s", language->c_str());
  userProperties.setStringValue(language, "language");
  const ScreenSize screen = env->screenSize();
  const std::optional<std::string> resolution =
      CGAUtil::asNecessaryCutString(format("%.fx%.f", screen.width, screen.height));
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setUserPropertiesDictionary] display_resolution:%s",
          resolution->c_str());
  userProperties.setStringValue(resolution, "display_resolution");
  const std::optional<std::string> zone = CGAUtil::asNecessaryCutString(env->timeZoneName());
  CGA_LOG(CGALogLevelInfo, "[CGATracker::setUserPropertiesDictionary] os_timezone:%s", zone->c_str());
  userProperties.setStringValue(zone, "os_timezone");
  if (addUserProperties) {
    userProperties.setDictionary(*addUserProperties);
    CGA_LOG(CGALogLevelInfo, "[CGATracker::setUserPropertiesDictionary] merged adduserproperties");
  }
}

// No value removes the key, after which parameter() finds none and, for instance, user_id is left
// out of the next hits. An empty string is stored as a value, and a missing key changes nothing.
void CGATrackerSetter::set(const std::optional<std::string>& value, const std::optional<std::string>& key) {
  if (!key) return;
  if (!value)
    gaParam_.erase(*key);
  else
    gaParam_[*key] = *value;
}
