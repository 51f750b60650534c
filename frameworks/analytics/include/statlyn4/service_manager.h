#pragma once
// The entry object of the analytics framework, one per process: settings that the dispatch
// engine obeys (opt-out, consent, validation mode, dispatch interval), the app and platform user
// properties every hit carries, the session start and the registry of trackers.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "statlyn4/builders.h"
#include "statlyn4/export.h"
#include "statlyn4/tracker.h"

class CGADictionarySetter;

class STATLYN4_EXPORT CGAServiceManager {
 public:
  static CGAServiceManager& getInstance();
  CGAServiceManager(const CGAServiceManager&) = delete;
  CGAServiceManager& operator=(const CGAServiceManager&) = delete;

  // The folder under which the hit queue lives; only the first non-empty path counts.
  void setCustomCachesDir(const std::string& path);

  void setOptOut(bool on);                   // on: no hit is accepted, waiting and pending hits are discarded
  void setDryRun(bool on);                   // on: hits go to the validation endpoint
  void setAgreement(bool on);                // the user's consent; nothing is sent without it
  void setDispatchInterval(double seconds);  // 0 or less stops the dispatch timer
  bool optOut() const { return optOut_; }
  bool dryRun() const { return dryRun_; }
  bool agreement() const { return agreement_; }
  double dispatchInterval() const { return dispatchInterval_; }

  // App and platform user properties; absent name and version come from the main bundle.
  // Starts (or restarts) the analytics session.
  void initAppInfo(const std::optional<std::string>& appName, const std::optional<std::string>& appId,
                   const std::optional<std::string>& appVersion,
                   const std::optional<std::string>& installerId);

  // The tracker registered for the measurement id, made on first use; none without an API
  // secret or with a measurement id that does not start with "G-".
  std::shared_ptr<CGATracker> newTracker(const std::optional<std::string>& apiSecret,
                                         const std::optional<std::string>& measurementId,
                                         const std::optional<std::string>& userId, bool debugMode);
  void removeTracker(const std::optional<std::string>& measurementId);

  // Merges user properties (a builder's map) into the ones every hit carries.
  void setUserproperties(const std::optional<CGAHitMap>& properties);
  CGAHitMap getUserproperties() const;

  // Starts a send pass and waits for it: in steps of 0.1 seconds up to timeoutSeconds, or
  // without limit when it is 0 or less.
  void dispatch(double timeoutSeconds);

  // Deletes every stored hit and the analytics log file.
  void clean();

  // The hit-queue folder when it exists, else its parent when that exists, else none.
  std::optional<std::string> getSaveDir() const;

  // The current locale's country code into an empty region; false when it already holds one.
  bool getRegion(std::optional<std::string>& region) const;

  double startSessionTime() const;
  bool userDefaultsDebugMode() const { return userDefaultsDebugMode_; }

 private:
  CGAServiceManager();
  ~CGAServiceManager();

  std::atomic<bool> optOut_{true};
  std::atomic<bool> dryRun_{false};
  std::atomic<double> dispatchInterval_{120.0};
  std::atomic<bool> agreement_{false};
  std::mutex trackersMutex_;
  std::map<std::string, std::shared_ptr<CGATracker>> trackers_;
  mutable std::recursive_mutex userPropertiesMutex_;
  std::unique_ptr<CGADictionarySetter> userProperties_;
  std::atomic<double> startSessionTime_{0};
  bool userDefaultsDebugMode_ = false;
};
