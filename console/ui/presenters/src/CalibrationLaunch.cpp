// Starting a calibration from the calibration tab: the checks of the printer and its fed medium,
// the request, its launch URL and the hand-off to the root calibration application.
#include "console/presenters/CalibrationLaunch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/CalibrationTabTexts.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "platform/base64.h"
#include "platform/folders.h"
#include "platform/main_thread.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/property_list.h"
#include "platform/ui_services.h"
#include "platform/url_text.h"
#include "velmora/calibration_request.h"

extern char** environ;

namespace velmora::console {

std::string localized(const std::string& key) { return velmora::console::localizedString(key); }

namespace key = velmora::calibrationrequest;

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

std::string requestJson(const CalibrationRequest& request) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, value] : request) object[key] = value;
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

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

std::string RootApplicationLauncher::missingApplication() const {
  return executable_.empty() || access(executable_.c_str(), X_OK) != 0 ? executable_ : std::string{};
}

bool RootApplicationLauncher::openLaunchUrl(const std::string& url) {
  if (executable_.empty() || access(executable_.c_str(), X_OK) != 0) {
    VELMORA_APPLOG_E(0, "root application not found. [%s]", executable_.c_str());
    return false;
  }
  // Exit 0, or still running at the limit (it took the request), counts as taken.
  int spawnError = 0;
  const platform::ProgramOutcome outcome =
      platform::runProgram(executable_, {url}, limit_, false, &spawnError);
  if (outcome == platform::ProgramOutcome::NotStarted) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(spawnError), "posix_spawn() failed. [%s]", executable_.c_str());
    return false;
  }
  return outcome == platform::ProgramOutcome::Succeeded || outcome == platform::ProgramOutcome::StillRunning;
}

using velmora::platform::AlertStyle;
using velmora::platform::uiServices;

void OVCalibrationTabPresenter::warn(const std::string& key, AlertStyle style) const {
  OVAlert::showAlert(localized(key), {localized("IDOK_M")}, static_cast<int>(style));
}

OVCalibrationTabPresenter::ResolvedName OVCalibrationTabPresenter::resolveWithProgress(
    Delegate* view, const std::string& name) {
  // The name service may take seconds (a name server that does not answer): the window's thread
  // runs the progress window's session meanwhile. The thread shares nothing with the presenter.
  auto resolved = std::make_shared<ResolvedName>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread resolver([resolve = services_.resolveName, name, resolved, done] {
    resolved->result = resolve(name, resolved->address, resolved->family, resolved->scope);
    done->store(true);
  });
  if (view) view->showMediaCheckProgress(*this, true);
  if (uiServices().modalSessions)
    uiServices().modalSessions->runWhile([done] { return !done->load(); }, std::chrono::milliseconds(50));
  resolver.join();  // at once, unless the session ended early (a quit): the resolution is bounded
  if (view) view->showMediaCheckProgress(*this, false);
  return *resolved;
}

bool OVCalibrationTabPresenter::closingStopsTheLaunch() {
  if (CCommunicationCancel::cbCommunicationCancel(CCommunicationCancel::GetCancelCallbackParameter()) == 0)
    return false;
  VELMORA_APPLOG_I(0, "the console is closing: the calibration is not started.");
  return true;
}

void OVCalibrationTabPresenter::executeCalibrationWithDelegate(Delegate* view, const Record* dispInfo) {
  if (!dispInfo || dispInfo->GetDispLinkType() == Record::DISP_GROUP_HEADER) return;
  // The record may be replaced by redraws during the check: keep what is needed.
  const uint32_t printerId = dispInfo->GetPrinterId();
  const std::string mediaId = dispInfo->GetMediaId();
  CBasePrinterInfo printer;
  if (!managedPrinter(printerId, printer)) {
    // Nothing to calibrate: the launch would carry an empty printer.
    VELMORA_APPLOG_E(0, "GetPrinterInfo() failed. printerId[%u]", printerId);
    warn("IDS_MSG_OV097", AlertStyle::Warning);
    sendEventCalibrationInfo("", mediaId, "", view ? view->getRecommendRate(*this) : 0, false);
    return;
  }
  if (printer.PortType() == "bonjour") {
    const ResolvedName resolved = resolveWithProgress(view, printer.PortName());
    if (closingStopsTheLaunch()) return;
    if (resolved.result != 0 || (resolved.family != "ipv4" && resolved.family != "ipv6")) {
      if (resolved.result > 0)
        VELMORA_APPLOG_E(0, "fail resolveName. (hostName=%s)", printer.PortName().c_str());
      warn("IDS_MSG_OV097", AlertStyle::Warning);
      return;
    }
    printer.SetPortName(resolved.address);
    printer.SetPortType(resolved.family);
    printer.SetNicIndex(static_cast<int32_t>(resolved.scope));
  }
  const std::string address = printer.PortType() == "usb" ? std::string{} : printer.PortName();
  MEDIALIST_DISPINFO row;
  const int read = model_.GetMediaListDispInfo(language_.c_str(), printerId, mediaId, &row);
  if (read != 0) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(read), "GetMediaListDispInfo() failed.");
    row = MEDIALIST_DISPINFO{};
  }
  std::string binId = row.feedingInputbinId;

  if (model_.EnableGetFeedingMedia(printerId)) {
    FinishParam* param = newFinishParam(view);
    if (!param) {
      warn("IDS_MSG_OV097", AlertStyle::Warning);
      return;
    }
    collecting_ = true;
    if (!model_.UpdateByExecCalib(printerId, &notifyFinishCalibInfoGet, param, this, &progressCompleted)) {
      collecting_ = false;
      delete param;
      redrawCalibTabWithDelegate(view);
      warn("IDS_MSG_OV097", AlertStyle::Warning);
      return;
    }
    if (view) view->showMediaCheckProgress(*this, true);
    if (uiServices().modalSessions)
      uiServices().modalSessions->runWhile([this] { return collecting_; }, std::chrono::milliseconds(100));
    if (view) view->showMediaCheckProgress(*this, false);
    const bool stillCollecting = collecting_;
    collecting_ = false;
    if (closingStopsTheLaunch()) return;
    if (stillCollecting || model_.GetPrinterGettingStatus(printerId) != 0) {
      redrawCalibTabWithDelegate(view);
      warn("IDS_MSG_OV097", AlertStyle::Warning);
      return;
    }
    bool isFed = false, nothingFed = false;
    std::string fedBin;
    if (model_.IsCurrentMedia(printerId, mediaId, &isFed, &fedBin, &nothingFed) != 0) {
      warn("IDS_MSG_OV097", AlertStyle::Warning);
      return;
    }
    if (!isFed) {
      FinishParam* refresh = newFinishParam(view);
      if (!refresh) {
        warn("IDS_MSG_OV097", AlertStyle::Warning);
        return;
      }
      if (!model_.UpdateOnePrinterInfo(printerId, &notifyFinishCalibInfoGet, refresh, true)) {
        VELMORA_APPLOG_E(0, "UpdateOnePrinterInfo() failed.");
        delete refresh;
        warn("IDS_MSG_OV097", AlertStyle::Warning);
      }
      drawUpdatingCalibTabWithDelegate(view);
      warn(nothingFed ? "IDS_MSG_OV068" : "IDS_MSG_OV064", AlertStyle::Informational);
      return;
    }
    binId = fedBin;
  }
  const int64_t level = view ? view->getRecommendRate(*this) : 0;
  velmora::console::CalibrationTarget target;
  target.displayName = printer.DisplayName();
  target.portType = printer.PortType();
  target.ipAddress = address;
  target.locationId = printer.LocationId();
  target.nicIndex = printer.NicIndex();
  target.mediaId = mediaId;
  target.macAddress = printer.MacAddress();
  target.inputbinId = binId;
  target.portOption = printer.PortOption();
  launchCalibration(target, level);
}

void OVCalibrationTabPresenter::launchCalibration(const velmora::console::CalibrationTarget& target,
                                                  int64_t recommendRate) {
  const bool launched = launchCalibrationWithParam(velmora::console::runnerRequest(target));
  if (!launched) showLaunchFailure();
  sendEventCalibrationInfo(target.displayName, target.mediaId, target.inputbinId, recommendRate, launched);
}

void OVCalibrationTabPresenter::showLaunchFailure() {
  VELMORA_APPLOG_E(0, "launchCalibrationWithParam is failed.");
  OVAlert::showAlert(velmora::console::localizedFormat("IDS_MSG_OV073", {localized("IDR_MAINFRAME")}),
                     {localized("IDOK_M")}, static_cast<int>(AlertStyle::Critical), 0, launchMissing_);
}

void OVCalibrationTabPresenter::launchCalibrationMonitor() {
  if (!launchCalibrationWithParam(velmora::console::monitorRequest())) showLaunchFailure();
}

bool OVCalibrationTabPresenter::launchCalibrationWithParam(
    const velmora::console::CalibrationRequest& request) {
  launchMissing_.clear();
  const std::optional<std::string> path =
      velmora::console::tessikApplicationPath(services_.tessikPlistPath, &launchMissing_);
  if (!path) return false;
  if (!services_.launcher) return false;
  if (services_.launcher->openLaunchUrl(velmora::console::launchUrl(*path, request))) return true;
  const std::string application = services_.launcher->missingApplication();
  if (!application.empty())
    launchMissing_ = velmora::console::localizedFormat("IDS_MSG_CALIB_ROOT_APP_MISSING", {application});
  return false;
}

void OVCalibrationTabPresenter::sendEventCalibrationInfo(const std::string& displayName,
                                                         const std::string& mediaId,
                                                         const std::string& inputbinId, int64_t recommendRate,
                                                         bool launched) {
  if (!services_.events) return;
  services_.events->sendEvent("CalibrationInfo", {{"ModelName", displayName},
                                                  {"MediaID", mediaId},
                                                  {"InputBinID", inputbinId},
                                                  {"IsScheduled", "FALSE"},
                                                  {"IsSynchronized", "TRUE"},
                                                  {"RecommendRate", std::to_string(recommendRate)},
                                                  {"Result", launched ? "0" : "1"}});
}

}  // namespace velmora::console
