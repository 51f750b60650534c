#pragma once
// The monitor's process around its window: settings, folders and the logger, the request
// receiver, the window and its controller, and the one way out: the Quit item, the window's
// close, SIGTERM and SIGINT and the session's end all ask the application delegate, whose quit
// protocol waits until no job talks to a printer and then saves the job list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/presenters/DrennikAppDelegate.h"
#include "monitor/presenters/DrennikMainViewController.h"
#include "platform/qt/application.h"
#include "platform/qt/request_channel_watch.h"

namespace velmora::monitor::views {
class CDrennikMainWindow;
}

namespace velmora::monitor::app {

class MonitorApplication : public platform::qt::ApplicationDelegate, public IDrennikApplication {
 public:
  // arguments: the process's, the start-up request's descriptor among them.
  explicit MonitorApplication(std::vector<std::string> arguments);
  ~MonitorApplication() override;

  // The process's start, before any window: the default error module, the settings from the
  // bundle's resources, the per-user resources folder (or a critical alert and false: the process
  // ends with 1), the log and list folders and the logger.
  static bool prepareProcess(const std::string& resourcesPath, const std::string& shortVersion);

  int run() { return application_.run(); }
  platform::qt::Application& application() { return application_; }
  views::CDrennikMainWindow* window() const { return window_.get(); }

  // platform::qt::ApplicationDelegate
  std::optional<int> applicationDidFinishLaunching() override;
  TerminateReply applicationShouldTerminate() override;
  void applicationWillQuit() override;
  void applicationWillTerminate() override;

  // IDrennikApplication
  void requestTermination() override { application_.requestTermination(); }
  void replyToApplicationShouldTerminate(bool terminate) override {
    application_.replyToApplicationShouldTerminate(terminate);
  }

 private:
  void processPending();

  std::vector<std::string> arguments_;
  std::unique_ptr<views::CDrennikMainWindow> window_;
  std::shared_ptr<CDrennikMainViewController> controller_;
  std::unique_ptr<CDrennikAppDelegate> delegate_;
  std::unique_ptr<platform::qt::RequestChannelWatch> requests_;
  platform::qt::Application application_{*this};
};

}  // namespace velmora::monitor::app
