// The launch of a calibration application: the request the runner or the monitor receives, its
// launch URL, where the root calibration application is, and handing it the URL.
#include "console/presenters/CalibrationLaunch.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Logger/LogEntry.h"
#include "console/presenters/Localized.h"
#include "platform/base64.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/property_list.h"
#include "platform/url_text.h"
#include "velmora/calibration_request.h"

namespace velmora::console {

namespace key = velmora::calibrationrequest;

// The port type decides which address fields join the common ones: "usb" adds only the location
// id, "ipv6" adds the IP address and the NIC index, and other types add the IP address alone. The
// comparisons are exact, so the port type must arrive in lower case.
CalibrationRequest runnerRequest(const CalibrationTarget& t) {
  CalibrationRequest request = {{key::kLaunchApp, key::kConsoleSender},
                                {key::kDisplayName, t.displayName},
                                {key::kTargetApp, key::kRunnerTarget},
                                {key::kPortType, t.portType},
                                {key::kMediaId, t.mediaId},
                                {key::kPrinterId, t.macAddress},
                                {key::kInputBin, t.inputbinId},
                                {key::kPortOption, t.portOption}};
  if (t.portType != "usb") request.emplace_back(key::kIpAddress, t.ipAddress);
  if (t.portType == "ipv6") request.emplace_back(key::kNicIndex, std::to_string(t.nicIndex));
  if (t.portType == "usb") request.emplace_back(key::kLocationId, std::to_string(t.locationId));
  return request;
}

CalibrationRequest monitorRequest() {
  return {{key::kLaunchApp, key::kConsoleSender}, {key::kTargetApp, key::kMonitorTarget}};
}

// The ordered object keeps the fields in the request's order; a repeated key would keep its first
// position and take the last value. The dump is compact, on one line, and the replace handler
// substitutes invalid UTF-8, for instance in a display name, where the default handler would
// throw.
std::string requestJson(const CalibrationRequest& request) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, value] : request) object[key] = value;
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Base64 text can contain '+', '/' and '=', which carry meaning in a query, so the encoded request
// goes through encodeQuery with the path instead of being appended as it is.
std::string launchUrl(const std::string& applicationPath, const CalibrationRequest& request) {
  return std::string(key::kLaunchUrlBase) + "?" +
         velmora::platform::encodeQuery(
             {{key::kPathItem, applicationPath},
              {key::kParamsItem, velmora::platform::base64Encode(requestJson(request))}});
}

std::string tessikPropertyListPath() {
  return velmora::platform::appendingPathComponent(velmora::platform::systemSupportDirectory(),
                                                   "Velmora/Tessik/Tessik.plist");
}

// Fails in two separate ways, each with its own log lines and operator message: the file cannot be
// read as a dictionary, or it lacks the path entry. The caller may pass null for missing; on
// success its text is left untouched. The path is returned as listed, without a check that an
// application exists there.
std::optional<std::string> tessikApplicationPath(const std::string& plistPath, std::string* missing) {
  velmora::platform::PlistPtr list = velmora::platform::readPropertyList(plistPath);
  if (!list || plist_get_node_type(list.get()) != PLIST_DICT) {
    VELMORA_APPLOG_E(0, "dictionaryWithContentsOfFile is failed.");
    VELMORA_APPLOG_E(0, "unreadable: %s", plistPath.c_str());
    if (missing) *missing = localizedFormat("IDS_MSG_CALIB_ROOT_LIST_MISSING", {plistPath});
    return std::nullopt;
  }
  std::optional<std::string> path = velmora::platform::plistString(list.get(), "AppInfo.Tessik.AppFullPath");
  if (!path) {
    VELMORA_APPLOG_E(0, "valueForKeyPath is failed.");
    VELMORA_APPLOG_E(0, "no AppInfo.Tessik.AppFullPath in %s", plistPath.c_str());
    if (missing) *missing = localizedFormat("IDS_MSG_CALIB_ROOT_PATH_MISSING", {plistPath});
    return std::nullopt;
  }
  return path;
}

RootApplicationLauncher::RootApplicationLauncher(std::string executable, std::chrono::milliseconds limit)
    : executable_(std::move(executable)), limit_(limit) {}

std::string RootApplicationLauncher::defaultExecutable() {
  return velmora::platform::appendingPathComponent(velmora::platform::localApplicationsDirectory(),
                                                   "Tessik.app/Contents/Linux/Tessik");
}

// X_OK tests execute permission, so a file that is present but not executable is reported like an
// absent one.
std::string RootApplicationLauncher::missingApplication() const {
  return executable_.empty() || access(executable_.c_str(), X_OK) != 0 ? executable_ : std::string{};
}

// Tests the executable before spawning, so an absent application gets its own log line and no
// process is started.
bool RootApplicationLauncher::openLaunchUrl(const std::string& url) {
  if (executable_.empty() || access(executable_.c_str(), X_OK) != 0) {
    VELMORA_APPLOG_E(0, "root application not found. [%s]", executable_.c_str());
    return false;
  }
  // Exit 0, or still running at the limit (it took the request), counts as taken.
  int spawnError = 0;
  // Waits for the program for at most limit_, so the calling thread can be held that long.
  // spawnError is meaningful only for NotStarted.
  const platform::ProgramOutcome outcome =
      platform::runProgram(executable_, {url}, limit_, false, &spawnError);
  if (outcome == platform::ProgramOutcome::NotStarted) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(spawnError), "posix_spawn() failed. [%s]", executable_.c_str());
    return false;
  }
  // Other outcomes, such as a failing exit code, return false without a log line here.
  return outcome == platform::ProgramOutcome::Succeeded || outcome == platform::ProgramOutcome::StillRunning;
}

}  // namespace velmora::console
