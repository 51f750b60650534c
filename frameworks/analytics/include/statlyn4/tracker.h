#pragma once
// The tracker of one measurement id: turns one event map into one hit (rate limit, common
// fields, sampling, event fields, user properties, payload) and hands it to the dispatch engine.
// Trackers are made by CGAServiceManager::newTracker; one thread uses a tracker at a time.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "statlyn4/builders.h"
#include "statlyn4/export.h"

class CGATokenBucket;
class CGADictionarySetter;

class STATLYN4_EXPORT CGATracker {
 public:
  explicit CGATracker(std::string tid);
  CGATracker(const CGATracker&) = delete;
  CGATracker& operator=(const CGATracker&) = delete;
  virtual ~CGATracker();

  // True when the hit was handed to the dispatch engine (which may still refuse or drop it).
  bool send(const std::optional<CGAHitMap>& event, const std::optional<CGAHitMap>& addUserProperties);

  void setSampleRate(double percent);
  double sampleRate() const { return sampleRate_; }
  const std::string& tid() const { return tid_; }
  // "tid", "api", "session_id" and, when given, "user_id" (plain texts).
  const std::map<std::string, std::string>& gaParam() const { return gaParam_; }
  double startSessionTime() const { return startSessionTime_; }
  bool debugMode() const { return debugMode_; }
  CGATokenBucket& tokenBucket() { return *tokenBucket_; }

  // True when the hit is sampled out: by the hash of the client id against the sample rate.
  bool isSampleOut(const std::map<std::string, std::string>& parameters, const CGAHitMap& common) const;

  static void setCommonDictionary(CGADictionarySetter& common,
                                  const std::map<std::string, std::string>& parameters, double unixTime);
  static void setEventsDictionary(CGADictionarySetter& events,
                                  const std::map<std::string, std::string>& parameters, double unixTime,
                                  bool debugMode, double startSessionTime);
  static void setUserPropertiesDictionary(CGADictionarySetter& userProperties,
                                          const std::optional<CGAHitMap>& addUserProperties);

 protected:
  std::string tid_;
  std::map<std::string, std::string> gaParam_;
  std::unique_ptr<CGATokenBucket> tokenBucket_;
  double sampleRate_ = 100.0;
  double startSessionTime_ = 0;
  bool debugMode_ = false;
};
