#pragma once
// The monitor's application delegate, Qt-free: its part in launching and quitting.

#include <memory>

namespace velmora::monitor {

class CDrennikMainViewController;

// The application delegate's decisions: the Ready-job question, then the controller's terminate.
class CDrennikAppDelegate {
 public:
  enum class TerminateReply { kTerminateNow, kTerminateCancel, kTerminateLater };

  explicit CDrennikAppDelegate(std::shared_ptr<CDrennikMainViewController> controller)
      : mainViewController_(std::move(controller)) {}
  void applicationWillFinishLaunching();
  // Always postpones; starts the quit protocol (or answers cancel after a refused question).
  TerminateReply applicationShouldTerminate();
  void applicationWillTerminate();
  const std::shared_ptr<CDrennikMainViewController>& mainViewController() const {
    return mainViewController_;
  }

 private:
  std::shared_ptr<CDrennikMainViewController> mainViewController_;
  bool asking_ = false;
  bool terminated_ = false;
};

}  // namespace velmora::monitor
