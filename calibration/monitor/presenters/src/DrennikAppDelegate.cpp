/*
 * Decides whether the monitor may quit and logs the start and end of its run. A quit request looks
 * for Ready jobs, asks the operator if there are any, then hands over to the controller's
 * terminate, which answers the postponed quit later through the application. The final shutdown
 * reaches the controller once, however often it is called.
 */
#include "monitor/presenters/DrennikAppDelegate.h"

#include <calibCommon/localize.h>
#include <calibCommon/logger_proxy.h>
#include <platform/ui_services.h>

#include <algorithm>

#include "monitor/presenters/DrennikMainViewController.h"

namespace velmora::monitor {

using velmora::calibctrl::CLogger;

namespace {

std::string localized(const char* key) { return CLocalize::localizedString(key); }

}  // namespace

void CDrennikAppDelegate::applicationWillFinishLaunching() {
  CLoggerProxy::infoStartUIWithFile(__FILE__, __LINE__, "----Drennik will finish launching----");
}

CDrennikAppDelegate::TerminateReply CDrennikAppDelegate::applicationShouldTerminate() {
  CDrennikMainViewController& controller = *mainViewController_;
  // Another quit request can arrive while the question is open or the quit is running: asking_
  // prevents a second question, and isClosing a second start of the quit.
  if (controller.isClosing() || asking_) return TerminateReply::kTerminateLater;
  const std::vector<CCalibration*> calibrations = controller.calibrations();
  const bool hasReady = std::any_of(calibrations.begin(), calibrations.end(), [](CCalibration* calibration) {
    return calibration->getKind() == CCalibrationStatus::kCalibrationStatusReady;
  });
  if (hasReady) {
    asking_ = true;
    // Quitting drops the waiting job: Return keeps the monitor running.
    const int answer = platform::uiServices().alerts->showAlert(
        localized("IDS_MSG_DRNK009"), {localized("IDS_BUTTON_YES_M"), localized("IDS_BUTTON_NO_M")},
        platform::AlertStyle::Warning, {}, 1);
    asking_ = false;
    if (answer != platform::kAlertFirstButtonReturn) return TerminateReply::kTerminateCancel;
  }
  controller.terminate();
  return TerminateReply::kTerminateLater;
}

void CDrennikAppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  mainViewController_->applicationWillTerminate();
  CLoggerProxy::infoStopUIWithFile(__FILE__, __LINE__, "----Drennik will terminate----");
}

}  // namespace velmora::monitor
