// The calibration tab's calibration command: the printer and its fed medium checked, then the
// launch through the root calibration application (CalibrationLaunch.h).
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Logger/LogEntry.h"
#include "OVCallbackContext.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "platform/ui_services.h"

namespace velmora::console {

using velmora::platform::AlertStyle;
using velmora::platform::uiServices;

void OVCalibrationTabPresenter::warn(const std::string& key, AlertStyle style) const {
  OVAlert::showAlert(localizedString(key), {localizedString("IDOK_M")}, static_cast<int>(style));
}

// Resolves on a separate thread while the progress window's session polls every 50 ms for the end.
// The result and the flag are shared pointers copied into the thread's function, and the answer is
// read only after the join, so it is complete by then.
OVCalibrationTabPresenter::ResolvedName OVCalibrationTabPresenter::resolveWithProgress(
    Delegate* view, const std::string& name) {
  // The name service may take seconds (a name server that does not answer): the window's thread
  // runs the progress window's session meanwhile. The thread shares nothing with the presenter.
  auto resolved = std::make_shared<ResolvedName>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread resolver([resolve = services_.resolveName, name, resolved, done] {
    resolved->result = resolve(name, resolved->address, resolved->family, resolved->scope);
    // Stored last: once the waiting side sees true, the result's fields are already written.
    done->store(true);
  });
  if (view) view->showMediaCheckProgress(*this, true);
  // With no modal session service the wait simply takes place in the join below, and the window's
  // thread stands still meanwhile.
  if (uiServices().modalSessions)
    uiServices().modalSessions->runWhile([done] { return !done->load(); }, std::chrono::milliseconds(50));
  resolver.join();  // at once, unless the session ended early (a quit): the resolution is bounded
  if (view) view->showMediaCheckProgress(*this, false);
  return *resolved;
}

// A non-zero answer from the cancel callback means the console is closing. The checks ask this
// after each wait, since the session that ran meanwhile may have let a quit through.
bool OVCalibrationTabPresenter::closingStopsTheLaunch() {
  if (CCommunicationCancel::cbCommunicationCancel(CCommunicationCancel::GetCancelCallbackParameter()) == 0)
    return false;
  VELMORA_APPLOG_I(0, "the console is closing: the calibration is not started.");
  return true;
}

// Every check that fails refuses the command with the same warning.
void OVCalibrationTabPresenter::refuseCalibration() const { warn("IDS_MSG_OV097", AlertStyle::Warning); }

// kRefuse warns the operator, while kStop ends the command without a further word: either the
// console is closing or the operator has already been told that the medium is not the fed one.
bool OVCalibrationTabPresenter::stepGoesOn(Step step) const {
  if (step == Step::kRefuse) refuseCalibration();
  return step == Step::kGoOn;
}

// Runs the command step by step: find the printer, turn a Bonjour name into an address, read the
// medium's row, check the fed medium, launch. Each step may end the command. The usage event is
// sent for a launch, whether it worked or not, and for a printer that was not found; the other
// refusals send none.
void OVCalibrationTabPresenter::executeCalibrationWithDelegate(Delegate* view, const Record* dispInfo) {
  if (!dispInfo || dispInfo->GetDispLinkType() == Record::DISP_GROUP_HEADER) return;
  // The record may be replaced by redraws during the check: keep what is needed.
  const uint32_t printerId = dispInfo->GetPrinterId();
  const std::string mediaId = dispInfo->GetMediaId();
  CBasePrinterInfo printer;
  if (!managedPrinter(printerId, printer)) {
    // Nothing to calibrate: the launch would carry an empty printer.
    VELMORA_APPLOG_E(0, "GetPrinterInfo() failed. printerId[%u]", printerId);
    refuseCalibration();
    sendEventCalibrationInfo("", mediaId, "", view ? view->getRecommendRate(*this) : 0, false);
    return;
  }
  if (!stepGoesOn(resolvePrinterAddress(view, printer))) return;
  // Read after the address step, so a Bonjour printer gives its resolved address here and not its
  // service name. A USB printer has no address; its location ID identifies it in the target.
  const std::string address = printer.PortType() == "usb" ? std::string{} : printer.PortName();
  MEDIALIST_DISPINFO row;
  const int read = model_.GetMediaListDispInfo(language_.c_str(), printerId, mediaId, &row);
  if (read != 0) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(read), "GetMediaListDispInfo() failed.");
    // A failed read does not stop the command. The row is wiped so that nothing half filled is
    // used, and the input bin starts empty.
    row = MEDIALIST_DISPINFO{};
  }
  std::string binId = row.feedingInputbinId;
  // May replace binId with the bin the printer reports as fed, which is why the target is filled
  // only afterwards.
  if (!stepGoesOn(checkFedMedium(view, printerId, mediaId, binId))) return;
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

// Printers that are not on a "bonjour" port pass straight through. For the others the caller's
// copy of the record is changed to the address, family and interface just found; the managed list
// is not written, so the next command resolves the name again.
OVCalibrationTabPresenter::Step OVCalibrationTabPresenter::resolvePrinterAddress(Delegate* view,
                                                                                 CBasePrinterInfo& printer) {
  if (printer.PortType() != "bonjour") return Step::kGoOn;
  const ResolvedName resolved = resolveWithProgress(view, printer.PortName());
  // Asked before the result is judged: a quit that cut the wait short must not bring up a warning.
  if (closingStopsTheLaunch()) return Step::kStop;
  if (resolved.result != 0 || (resolved.family != "ipv4" && resolved.family != "ipv6")) {
    if (resolved.result > 0)
      VELMORA_APPLOG_E(0, "fail resolveName. (hostName=%s)", printer.PortName().c_str());
    return Step::kRefuse;
  }
  printer.SetPortName(resolved.address);
  printer.SetPortType(resolved.family);
  printer.SetNicIndex(static_cast<int32_t>(resolved.scope));
  return Step::kGoOn;
}

// Makes sure the chosen medium is the one in the printer. A printer that cannot report its feeding
// media passes unchecked and keeps the bin from the media row. Otherwise the media are read
// afresh, and only then compared.
OVCalibrationTabPresenter::Step OVCalibrationTabPresenter::checkFedMedium(Delegate* view, uint32_t printerId,
                                                                          const std::string& mediaId,
                                                                          std::string& binId) {
  if (!model_.EnableGetFeedingMedia(printerId)) return Step::kGoOn;
  if (const Step collected = collectFeedingMedia(view, printerId); collected != Step::kGoOn) return collected;
  bool isFed = false, nothingFed = false;
  std::string fedBin;
  if (model_.IsCurrentMedia(printerId, mediaId, &isFed, &fedBin, &nothingFed) != 0) return Step::kRefuse;
  if (!isFed) {
    refreshNotFedPrinter(view, printerId, nothingFed);
    return Step::kStop;
  }
  binId = fedBin;
  return Step::kGoOn;
}

// The printer's feeding media read while the check's progress window shows.
OVCalibrationTabPresenter::Step OVCalibrationTabPresenter::collectFeedingMedia(Delegate* view,
                                                                               uint32_t printerId) {
  std::unique_ptr<FinishParam> param = newFinishParam(view);
  if (!param) return Step::kRefuse;
  // Set before the fetch starts, because the fetch may finish early: setting it afterwards could
  // overwrite that end and leave the session below waiting.
  collecting_ = true;
  if (!startFetch(std::move(param), [this, printerId](void* context) {
        return model_.UpdateByExecCalib(printerId, &notifyFinishCalibInfoGet, context, context_,
                                        &progressCompleted);
      })) {
    collecting_ = false;
    redrawCalibTabWithDelegate(view);
    return Step::kRefuse;
  }
  if (view) view->showMediaCheckProgress(*this, true);
  // Polls every 100 ms until collecting_ turns false. The session can also end before the fetch
  // does, which the code after it tells apart.
  if (uiServices().modalSessions)
    uiServices().modalSessions->runWhile([this] { return collecting_; }, std::chrono::milliseconds(100));
  if (view) view->showMediaCheckProgress(*this, false);
  // Remembered before the flag is cleared, as the test below still has to know whether the fetch
  // was unfinished.
  const bool stillCollecting = collecting_;
  collecting_ = false;
  if (closingStopsTheLaunch()) return Step::kStop;
  // An unfinished fetch and a failed one are refused alike, after the tab has been redrawn.
  // Closing was tested first and ends silently.
  if (stillCollecting || model_.GetPrinterGettingStatus(printerId) != 0) {
    redrawCalibTabWithDelegate(view);
    return Step::kRefuse;
  }
  return Step::kGoOn;
}

// The chosen medium is not the fed one: the printer's media are read again and the operator told.
void OVCalibrationTabPresenter::refreshNotFedPrinter(Delegate* view, uint32_t printerId, bool nothingFed) {
  std::unique_ptr<FinishParam> refresh = newFinishParam(view);
  if (!refresh) {
    refuseCalibration();
    return;
  }
  // Unlike the fetch in collectFeedingMedia, this one is not waited for: the tab is drawn as
  // updating and the operator is told at once.
  if (!startFetch(std::move(refresh), [this, printerId](void* context) {
        return model_.UpdateOnePrinterInfo(printerId, &notifyFinishCalibInfoGet, context, true);
      })) {
    VELMORA_APPLOG_E(0, "UpdateOnePrinterInfo() failed.");
    refuseCalibration();
  }
  drawUpdatingCalibTabWithDelegate(view);
  // Two different situations: no medium is fed at all, or another one than the chosen is. The
  // style is informational, in contrast to the warning of a refusal.
  warn(nothingFed ? "IDS_MSG_OV068" : "IDS_MSG_OV064", AlertStyle::Informational);
}

void OVCalibrationTabPresenter::launchCalibration(const velmora::console::CalibrationTarget& target,
                                                  int64_t recommendRate) {
  const bool launched = launchCalibrationWithParam(velmora::console::runnerRequest(target));
  if (!launched) showLaunchFailure();
  // Comes after the failure alert has been dealt with, and carries the outcome in either case.
  sendEventCalibrationInfo(target.displayName, target.mediaId, target.inputbinId, recommendRate, launched);
}

// Shows launchMissing_ as the alert's detail, so it must follow the failed launch directly, before
// another attempt clears the text.
void OVCalibrationTabPresenter::showLaunchFailure() {
  VELMORA_APPLOG_E(0, "launchCalibrationWithParam is failed.");
  OVAlert::showAlert(velmora::console::localizedFormat("IDS_MSG_OV073", {localizedString("IDR_MAINFRAME")}),
                     {localizedString("IDOK_M")}, static_cast<int>(AlertStyle::Critical), 0, launchMissing_);
}

void OVCalibrationTabPresenter::launchCalibrationMonitor() {
  if (!launchCalibrationWithParam(velmora::console::monitorRequest())) showLaunchFailure();
}

// Fails in two places: the application's path cannot be found, or the launcher cannot open the
// URL. Either may leave in launchMissing_ a text on what is missing, for the alert.
bool OVCalibrationTabPresenter::launchCalibrationWithParam(
    const velmora::console::CalibrationRequest& request) {
  // Cleared first, so that a reason left by an earlier attempt is not shown for this one.
  launchMissing_.clear();
  const std::optional<std::string> path =
      velmora::console::tessikApplicationPath(services_.tessikPlistPath, &launchMissing_);
  if (!path) return false;
  if (services_.launcher->openLaunchUrl(velmora::console::launchUrl(*path, request))) return true;
  const std::string application = services_.launcher->missingApplication();
  if (!application.empty())
    launchMissing_ = velmora::console::localizedFormat("IDS_MSG_CALIB_ROOT_APP_MISSING", {application});
  return false;
}

// Every value travels as text: a rate of 85 is sent as "85". Result is "0" for a launch that
// worked and "1" for one that did not.
void OVCalibrationTabPresenter::sendEventCalibrationInfo(const std::string& displayName,
                                                         const std::string& mediaId,
                                                         const std::string& inputbinId, int64_t recommendRate,
                                                         bool launched) {
  services_.events->sendEvent("CalibrationInfo", {{"ModelName", displayName},
                                                  {"MediaID", mediaId},
                                                  {"InputBinID", inputbinId},
                                                  {"IsScheduled", "FALSE"},
                                                  {"IsSynchronized", "TRUE"},
                                                  {"RecommendRate", std::to_string(recommendRate)},
                                                  {"Result", launched ? "0" : "1"}});
}

}  // namespace velmora::console
