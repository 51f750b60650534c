/*
 * Keeps the process-wide settings, the app's user properties and one tracker per measurement ID.
 * Each setting is stored here and passed on to the request service, which does the sending.
 * initAppInfo fills the user properties and starts the session time; newTracker calls it first
 * when no app name is there, then hands the session time to the tracker it makes. Trackers read
 * the properties back through getUserproperties when they send. Properties and trackers have
 * separate mutexes, and no method here holds both.
 */
#include "statlyn4/service_manager.h"

#include <atomic>
#include <filesystem>

#include "archive.h"
#include "cga_log.h"
#include "dictionary_setter.h"
#include "ids.h"
#include "platform/bundle.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "platform/user_defaults.h"
#include "process_object.h"
#include "request_service.h"
#include "statlyn4/environment.h"
#include "statlyn4/log.h"
#include "text.h"
#include "tracker_setter.h"
#include "util.h"

using namespace velmora::analytics;

namespace {

const char* yesNo(bool on) { return on ? "YES" : "NO"; }

// A value of the main bundle's Info.plist; none for a bare executable or a missing key.
std::optional<std::string> bundleValue(const char* key) {
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  if (!bundle.isBundle) return std::nullopt;
  velmora::platform::PlistPtr info =
      velmora::platform::readPropertyList(bundle.bundlePath + "/Contents/Info.plist");
  if (!info) return std::nullopt;
  return velmora::platform::plistString(info.get(), key);
}

// "^G-.*$": "G-" then anything but a line break, which may end the text once.
bool isMeasurementId(const std::string& id) {
  // Traced: "G-" alone passes, "G-A1\n" passes because its final line break is left out of the
  // scan, and "G-A\nB" fails at the inner break. An ID shorter than two characters fails this
  // comparison.
  if (id.compare(0, 2, "G-") != 0) return false;
  const size_t end = id.size() > 2 && id.back() == '\n' ? id.size() - 1 : id.size();
  for (size_t i = 2; i < end; ++i)
    if (id[i] == '\n' || id[i] == '\r') return false;
  return true;
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  // With the error code, a path that is missing or can't be read gives false instead of throwing.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

namespace velmora::analytics {
ProcessObject<CGAServiceManager>& serviceManagerObject() {
  // Deliberately not deleted, so code that runs during static destruction can still reach the
  // manager.
  static auto* object = new ProcessObject<CGAServiceManager>;
  return *object;
}
}  // namespace velmora::analytics

CGAServiceManager& CGAServiceManager::getInstance() {
  // Lives to the end of the process.
  return serviceManagerObject().get([] { return new CGAServiceManager; });
}

CGAServiceManager::CGAServiceManager() : userProperties_(std::make_unique<CGADictionarySetter>()) {
  // Read once, when the manager is made. A true value here wins over the debugMode argument of
  // newTracker.
  userDefaultsDebugMode_ = velmora::platform::UserDefaults().boolean("GADebugMode").value_or(false);
}

CGAServiceManager::~CGAServiceManager() = default;

void CGAServiceManager::setCustomCachesDir(const std::string& path) { CGAArchive::setCustomCachesDir(path); }

void CGAServiceManager::setOptOut(bool on) {
  // exchange returns the old value, so only a real change is logged. The request service keeps its
  // own flag, which starts as opted out, so the value is passed on even when nothing changed here.
  if (optOut_.exchange(on) != on)
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::setOptOut] : change optout : %s", yesNo(on));
  CGARequestService::getInstance().setOptOut(on);
}

void CGAServiceManager::setDryRun(bool on) {
  if (dryRun_.exchange(on) != on)
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::setDryRun] : change dryrun : %s", yesNo(on));
  CGARequestService::getInstance().setDryRun(on);
}

void CGAServiceManager::setAgreement(bool on) {
  if (agreement_.exchange(on) != on)
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::setAgreement] : change agreement : %s", yesNo(on));
  CGARequestService::getInstance().setAgreement(on);
}

void CGAServiceManager::setDispatchInterval(double seconds) {
  if (dispatchInterval_.exchange(seconds) != seconds)
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::setDispatchInterval] : change dispatchInterval : %f",
            seconds);
  CGARequestService::getInstance().setDispatchInterval(seconds);
}

// A given name or version is used as it stands; only a missing one is looked up in the bundle and
// cut. The app ID and installer ID have no such fallback. A second call writes the properties
// again and restarts the session time.
void CGAServiceManager::initAppInfo(const std::optional<std::string>& appName,
                                    const std::optional<std::string>& appId,
                                    const std::optional<std::string>& appVersion,
                                    const std::optional<std::string>& installerId) {
  const std::shared_ptr<const Environment> env = environment();
  const std::optional<std::string> name =
      appName ? appName : CGAUtil::asNecessaryCutString(bundleValue("CFBundleName"));
  const std::optional<std::string> version =
      appVersion ? appVersion : CGAUtil::asNecessaryCutString(bundleValue("CFBundleShortVersionString"));
  const OsVersion os = env->osVersion();
  // The name keeps two parts of the version and the version keeps three: 14.2.1 gives "14.2" and
  // "14.2.1".
  const std::optional<std::string> osName =
      CGAUtil::asNecessaryCutString(format("%ld.%ld", os.major, os.minor));
  const std::optional<std::string> osVersion =
      CGAUtil::asNecessaryCutString(format("%ld.%ld.%ld", os.major, os.minor, os.patch));
  std::optional<std::string> machine = CGAUtil::asNecessaryCutString(env->machine());
  if (!machine) {
    CGA_LOG(CGALogLevelInfo, "The OS architecture could not get, so unknown was set.");
    machine = "unknown";
  }
  {
    // Held over all the writes, so getUserproperties on another thread sees either none of this
    // call's values or the whole set.
    std::lock_guard lock(userPropertiesMutex_);
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] App name:%s", orNull(name));
    userProperties_->setStringValue(name, "app_name");
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] id:%s", orNull(appId));
    userProperties_->setStringValue(appId, "app_id");
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] version:%s", orNull(version));
    userProperties_->setStringValue(version, "app_version");
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] installer id:%s", orNull(installerId));
    userProperties_->setStringValue(installerId, "app_installer_id");
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] opreating_system_name:%s", osName->c_str());
    userProperties_->setStringValue(osName, "operating_system_name");
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] operating_system_version:%s",
            osVersion->c_str());
    userProperties_->setStringValue(osVersion, "operating_system_version");
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] os_architecture:%s", machine->c_str());
    userProperties_->setStringValue(machine, "os_architecture");
  }
  // newTracker copies this into each tracker as it makes it, so set the app info before creating
  // trackers whose engagement time should count from here.
  startSessionTime_ = env->now();
  CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::initAppInfo] sesion time:%lf", startSessionTime_.load());
}

// Returns the tracker for the measurement ID, making it on first request, or null when the secret
// or ID is missing or the ID is malformed.
std::shared_ptr<CGATracker> CGAServiceManager::newTracker(const std::optional<std::string>& apiSecret,
                                                          const std::optional<std::string>& measurementId,
                                                          const std::optional<std::string>& userId,
                                                          bool debugMode) {
  // An empty secret is a missing installation setting, as good as none.
  if (!apiSecret || apiSecret->empty() || !measurementId) {
    CGA_LOG(CGALogLevelError, "[CGAServiceManager::newTracker] parameter error");
    return nullptr;
  }
  // Done before trackersMutex_ is taken, as both calls lock the properties mutex. It also comes
  // before the format check, so a call with a malformed ID can still initialise the app info.
  if (!getUserproperties().count("app_name")) {
    CGA_LOG(CGALogLevelError, "[CGAServiceManager::newTracker] call ServiceManager::initAppInfo");
    initAppInfo(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  }
  if (!isMeasurementId(*measurementId)) {
    CGA_LOG(CGALogLevelError, "[CGAServiceManager::newTracker] format error tid:%s", measurementId->c_str());
    return nullptr;
  }
  // Held from the lookup until the new tracker is stored, so two threads asking for the same ID
  // get the same tracker.
  std::lock_guard lock(trackersMutex_);
  // A known ID gives back its tracker unchanged: the secret, user ID and debug mode of this call
  // are ignored. To apply new ones through newTracker, call removeTracker first.
  if (auto found = trackers_.find(*measurementId); found != trackers_.end()) {
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::newTracker] found tracker for tid:%s",
            measurementId->c_str());
    return found->second;
  }
  CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::newTracker] create new tracker for tid:%s",
          measurementId->c_str());
  auto tracker = std::make_shared<CGATrackerSetter>(*measurementId);
  CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::newTracker] tid:%s", measurementId->c_str());
  tracker->set(measurementId, "tid");
  // CGATracker::send looks the secret up under this same key when it hands over a payload, so the
  // two must stay in step.
  tracker->set(apiSecret, "api");
  CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::newTracker] api secret is set");
  if (userId) tracker->set(userId, "user_id");
  // One session ID per tracker, made here, so it is shared by the events sent through that
  // tracker.
  const std::string sessionId = newSessionId();
  CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::newTracker] sessionId:%s", sessionId.c_str());
  tracker->set(sessionId, "session_id");
  tracker->setStartSessionTime(startSessionTime_);
  if (userDefaultsDebugMode_) {
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::newTracker] DebugMode from UserDefaults");
    tracker->setDebugMode(true);
  } else {
    CGA_LOG(CGALogLevelInfo, "[CGAServiceManager::newTracker] DebugMode from parameter");
    tracker->setDebugMode(debugMode);
  }
  trackers_[*measurementId] = tracker;
  return tracker;
}

void CGAServiceManager::removeTracker(const std::optional<std::string>& measurementId) {
  if (!measurementId) {
    CGA_LOG(CGALogLevelError, "[CGAServiceManager::removeTracker] mesaurementid is nil");
    return;
  }
  std::lock_guard lock(trackersMutex_);
  // Drops only the map's reference: callers holding the tracker can go on using it. The next
  // newTracker for the ID makes a fresh one with a new session ID and a full token bucket. An
  // unknown ID changes nothing.
  trackers_.erase(*measurementId);
}

void CGAServiceManager::setUserproperties(const std::optional<CGAHitMap>& properties) {
  if (!properties) return;
  std::lock_guard lock(userPropertiesMutex_);
  userProperties_->setDictionary(*properties);
}

CGAHitMap CGAServiceManager::getUserproperties() const {
  std::lock_guard lock(userPropertiesMutex_);
  // Returned by value, so the caller's map is independent of later changes made under the lock.
  return userProperties_->getDictionary();
}

// Blocks until the pass has reported or the timeout is used up; a timeout of zero or less waits
// without limit. Running out of time cancels nothing, the requests simply go on.
void CGAServiceManager::dispatch(double timeoutSeconds) {
  // Shared with the completion, which may run after a timeout has ended this call and its locals.
  auto done = std::make_shared<std::atomic<bool>>(false);
  CGARequestService::getInstance().dispatch([done] { *done = true; });
  const std::shared_ptr<const Environment> env = environment();
  // Counts the steps slept, not the time on the clock.
  double slept = 0;
  while (!*done) {
    const double left = timeoutSeconds - slept;
    // The tolerance absorbs rounding: ten steps of 0.1 add up to slightly less than 1.0, and
    // without it a timeout of 1.0 would sleep once more for the tiny rest.
    if (timeoutSeconds > 0 && left <= 1e-9) return;
    // The last step is shortened to fit: a timeout of 0.25 sleeps 0.1, 0.1 and then about 0.05.
    const double step = timeoutSeconds > 0 && left < 0.1 ? left : 0.1;
    env->sleep(step);
    slept += step;
  }
}

void CGAServiceManager::clean() {
  CGARequestService::getInstance().cleanAllCaches();
  CGALog::getInstance().clearLogFile();
}

std::optional<std::string> CGAServiceManager::getSaveDir() const {
  // The save directory may not exist yet, so its parent is the second choice. With neither present
  // the result is none, and nothing is created.
  const std::string dir = CGAArchive::getSaveDir();
  if (isDirectory(dir)) return dir;
  const std::string parent = velmora::platform::deletingLastPathComponent(dir);
  if (isDirectory(parent)) return parent;
  return std::nullopt;
}

bool CGAServiceManager::getRegion(std::optional<std::string>& region) const {
  // The argument is output only and must come in empty; a region already set is refused and left
  // untouched.
  if (region) {
    CGA_LOG(CGALogLevelError, "[CGAServiceManager::getRegion] parameter error");
    return false;
  }
  region = environment()->countryCode();
  CGA_LOG(CGALogLevelError, "[CGAServiceManager::getRegion] region:%s", orNull(region));
  return true;
}

double CGAServiceManager::startSessionTime() const { return startSessionTime_; }
