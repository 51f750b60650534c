#pragma once
// What the analytics framework takes from its host: the collection service's installation
// settings, and the clock, sleeping, reachability, random seed, timers and system facts it would
// otherwise read from the system. The host (and a test) replaces any of them before it reports
// the first hit; every member left empty keeps its system default.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "statlyn4/export.h"

namespace velmora::analytics {

// Timers of a run loop. The default runs its timers on a thread of its own, since a Linux
// process has no main run loop of its own; an application with one hands it in instead.
class STATLYN4_EXPORT RunLoop {
 public:
  using TimerId = uint64_t;
  virtual ~RunLoop() = default;
  // Calls action every periodSeconds until the timer is cancelled.
  virtual TimerId addRepeatingTimer(double periodSeconds, std::function<void()> action) = 0;
  // Ends a timer; an action already running at that moment completes. Never waits for it.
  virtual void cancelTimer(TimerId id) = 0;
};

// A run loop whose timers fire on one thread it owns.
STATLYN4_EXPORT std::shared_ptr<RunLoop> makeThreadRunLoop();

struct OsVersion {
  long major = 0, minor = 0, patch = 0;
};

struct ScreenSize {
  double width = 0, height = 0;
};

// Where and how hits are posted. Without a host nothing is sent: the hits stay queued.
struct CollectionSettings {
  std::string host;    // host name or address with an optional ":port"; HTTPS only
  std::string caFile;  // certificates to trust; empty: the system's store. Verification stays on.
  double connectTimeoutSeconds = 30;
  double requestTimeoutSeconds = 30;
};

struct Environment {
  CollectionSettings collection;
  std::function<double()> now;                              // seconds since 1970, with fraction
  std::function<void(double seconds)> sleep;                // the waiting steps of a dispatch
  std::function<bool()> networkReachable;                   // default: a default route is up
  std::function<uint64_t()> randomSeed;                     // seeds the client and session ids
  std::shared_ptr<RunLoop> runLoop;                         // the dispatch timer's run loop
  std::function<std::string()> localeIdentifier;            // "en_US"
  std::function<std::optional<std::string>()> countryCode;  // "US", none when the locale has none
  std::function<std::string()> timeZoneName;                // "Asia/Tokyo"
  std::function<ScreenSize()> screenSize;                   // default 0x0 (no screen)
  std::function<OsVersion()> osVersion;
  std::function<std::optional<std::string>()> machine;  // "x86_64"; none when unknown
};

// Installs the environment for the whole process; empty members take the system defaults.
STATLYN4_EXPORT void setEnvironment(Environment environment);

// The environment in force, every member filled.
STATLYN4_EXPORT std::shared_ptr<const Environment> environment();

}  // namespace velmora::analytics
