#pragma once
// Starting a calibration: the request the calibration runner or monitor receives, its launch URL
// (velmora/calibration_request.h: the path and the request as compact JSON in Base64), and the
// services that open the URL and report the launch.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::console {

// Keys and values in the order they are written.
using CalibrationRequest = std::vector<std::pair<std::string, std::string>>;

struct CalibrationTarget {
  std::string displayName;
  std::string portType;  // "ipv4", "ipv6" or "usb" (a Bonjour name already resolved)
  std::string ipAddress;
  uint32_t locationId = 0;
  int32_t nicIndex = 0;
  std::string mediaId;
  std::string macAddress;
  std::string inputbinId;
  std::string portOption;
};

// The runner's request: the address except for USB, the interface index only for IPv6, the
// location id only for USB (keys: velmora/calibration_request.h).
CalibrationRequest runnerRequest(const CalibrationTarget& target);
CalibrationRequest monitorRequest();

// Compact JSON of the request; bytes that are not UTF-8 become U+FFFD, so no name can fail it.
std::string requestJson(const CalibrationRequest& request);
// The launch URL of the request for the root application at applicationPath: the two query items,
// the path and the Base64 of the JSON, percent-encoded.
std::string launchUrl(const std::string& applicationPath, const CalibrationRequest& request);

// <system support folder>/Velmora/Tessik/Tessik.plist (VELMORA_SYSTEM_SUPPORT moves the folder).
std::string tessikPropertyListPath();
// "AppInfo.Tessik.AppFullPath" of the list; none (logged) when the list or the value is missing,
// and then `missing`, when given, says which, in the operator's words.
std::optional<std::string> tessikApplicationPath(const std::string& plistPath,
                                                 std::string* missing = nullptr);

// Hands a launch URL to the root calibration application.
class CalibrationLauncher {
 public:
  virtual ~CalibrationLauncher() = default;
  // True when the root application took the URL.
  virtual bool openLaunchUrl(const std::string& url) = 0;
  // After a refused URL: the root application's executable when it is not installed, else empty.
  virtual std::string missingApplication() const { return {}; }
};

// Runs the root application's executable with the URL as its one argument (no shell) and answers
// its exit status: 0 took it; still running after `limit` counts as taken.
class RootApplicationLauncher : public CalibrationLauncher {
 public:
  explicit RootApplicationLauncher(std::string executable = defaultExecutable(),
                                   std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool openLaunchUrl(const std::string& url) override;
  std::string missingApplication() const override;
  // Tessik.app beside the running application's bundle.
  static std::string defaultExecutable();

 private:
  std::string executable_;
  std::chrono::milliseconds limit_;
};

// Where the launch is reported (the analytics facade, wired by the application).
class CalibrationEventReporter {
 public:
  virtual ~CalibrationEventReporter() = default;
  virtual void sendEvent(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& parameters) = 0;
};

}  // namespace velmora::console
