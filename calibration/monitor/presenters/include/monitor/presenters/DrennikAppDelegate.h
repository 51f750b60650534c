#pragma once
// The monitor's application delegate, Qt-free: the process's start before any window, and its
// part in quitting.

#include <memory>
#include <string>

namespace velmora::monitor {

class CDrennikMainViewController;

// The application delegate's decisions: the Ready-job question, then the controller's terminate.
class CDrennikAppDelegate {
 public:
  enum class TerminateReply { kTerminateNow, kTerminateCancel, kTerminateLater };

  // The process's start, before any window: the default error module, the settings from the
  // bundle's resources, the per-user resources folder (or a critical alert and false: the process
  // ends with 1), the log and list folders and the logger.
  static bool prepareProcess(const std::string& resourcesPath, const std::string& shortVersion);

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
