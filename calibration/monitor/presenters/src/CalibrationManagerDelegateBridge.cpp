#include "monitor/presenters/CalibrationManagerDelegateBridge.h"

#include <platform/main_thread.h>

#include "monitor/presenters/DrennikMainViewController.h"

namespace velmora::monitor {

template <class Call>
void CCalibrationManagerDelegateBridge::onMainThread(Call call) {
  std::weak_ptr<CDrennikMainViewController> weak = controller_;
  platform::runOnMainThread(std::weak_ptr<const void>(weak), [weak, call]() {
    if (std::shared_ptr<CDrennikMainViewController> controller = weak.lock()) call(*controller);
  });
}

void CCalibrationManagerDelegateBridge::calibrationDidFailStarting(CCalibrationManager* manager,
                                                                   CCalibration*,
                                                                   StartCalibrationError error) {
  // The job is the manager's to dispose of once this returns: it never crosses threads.
  onMainThread([manager, error](CDrennikMainViewController& controller) {
    controller.calibrationDidFailStarting(manager, nullptr, error);
  });
}

bool CCalibrationManagerDelegateBridge::calibrationHasBeenStarted(CCalibrationManager*, CCalibration*) {
  onMainThread([](CDrennikMainViewController& controller) { controller.showBusyAlert(); });
  return false;
}

void CCalibrationManagerDelegateBridge::calibrationStatusDidUpdate(CCalibrationManager*, CCalibration*) {
  // A refresh already queued shows this report too: a burst of reports is one refresh.
  if (refreshQueued_->exchange(true)) return;
  onMainThread([queued = refreshQueued_](CDrennikMainViewController& controller) {
    queued->store(false);
    controller.refreshCalibrations();
  });
}

void CCalibrationManagerDelegateBridge::calibrationDidDelete(CCalibrationManager*, CCalibration*) {
  // Queued, not waited for: the main thread may be deleting the manager, which waits for us.
  onMainThread([](CDrennikMainViewController& controller) { controller.refreshCalibrations(); });
}

}  // namespace velmora::monitor
