#pragma once
// The runner's process around its window: the settings, folders and logger of the start, the
// request receiver, the window and its controller, and the one way out (closing the window, which
// Cancel, the quit keys and the session's end do too, and SIGTERM and SIGINT), which asks the
// application whether to terminate and ends with the delegate's save of the chosen media.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/application.h"
#include "platform/qt/request_channel_watch.h"
#include "runner/presenters/CalibAppDelegate.h"
#include "runner/presenters/CalibMainViewController.h"

class CProcessServent;

namespace velmora::runner::views {
class RunnerWindow;
}

namespace velmora::runner::app {

class RunnerApplication : public platform::qt::ApplicationDelegate {
 public:
  // arguments: the process's, the start-up request's descriptor among them.
  explicit RunnerApplication(std::vector<std::string> arguments);
  ~RunnerApplication() override;

  int run() { return application_.run(); }
  platform::qt::Application& application() { return application_; }
  views::RunnerWindow* window() const { return window_.get(); }

  // platform::qt::ApplicationDelegate
  std::optional<int> applicationDidFinishLaunching() override;
  void applicationWillQuit() override;
  void applicationWillTerminate() override;

 private:
  bool prepareProcess();
  void endController();

  std::vector<std::string> arguments_;
  CCalibAppDelegate appDelegate_;
  std::unique_ptr<CProcessServent> servent_;
  std::unique_ptr<CServentHandoff> handoff_;
  std::unique_ptr<views::RunnerWindow> window_;
  std::shared_ptr<CCalibMainViewController> controller_;
  std::unique_ptr<platform::qt::RequestChannelWatch> requests_;
  platform::qt::Application application_{*this};
};

}  // namespace velmora::runner::app
