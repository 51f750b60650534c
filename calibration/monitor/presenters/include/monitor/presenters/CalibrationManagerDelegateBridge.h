#pragma once
// The calibration manager's delegate of the monitor: it carries the manager's reports from the
// manager's threads to the main view controller on the main thread.

#include <calibCtrl/calibration_manager.h>

#include <atomic>
#include <memory>

namespace velmora::monitor {

class CDrennikMainViewController;

// The manager's delegate: every report hops to the main thread (queued, never waited for) and
// reaches the controller only while it lives.
class CCalibrationManagerDelegateBridge : public ICalibrationManagerDelegate {
 public:
  explicit CCalibrationManagerDelegateBridge(std::weak_ptr<CDrennikMainViewController> controller)
      : controller_(std::move(controller)) {}
  void calibrationDidFailStarting(CCalibrationManager* manager, CCalibration* calibration,
                                  StartCalibrationError error) override;
  // Answers false at once: the monitor keeps no job waiting for its printer.
  bool calibrationHasBeenStarted(CCalibrationManager* manager, CCalibration* calibration) override;
  void calibrationStatusDidUpdate(CCalibrationManager* manager, CCalibration* calibration) override;
  void calibrationDidDelete(CCalibrationManager* manager, CCalibration* calibration) override;

 private:
  template <class Call>
  void onMainThread(Call call);
  std::weak_ptr<CDrennikMainViewController> controller_;
  std::shared_ptr<std::atomic<bool>> refreshQueued_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace velmora::monitor
