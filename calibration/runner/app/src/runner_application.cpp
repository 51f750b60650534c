#include "runner/app/runner_application.h"

#include <CalibInfoMng/CalibInfoMng.h>
#include <calibCommon/localize.h>
#include <calibCommon/logger_proxy.h>
#include <calibCommon/process_servent.h>
#include <calibCommon/resources_folder.h>
#include <calibCommon/system_config.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/error.h>
#include <calibCtrl/logger.h>
#include <calibCtrl/services.h>
#include <platform/bundle.h>
#include <platform/diagnostics.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <platform/qt/qt_ui.h>

#include "runner/views/runner_window.h"

namespace velmora::runner::app {

using velmora::calibctrl::CLogger;

namespace {

std::string processName(const std::vector<std::string>& arguments) {
  const platform::MainBundle& bundle = platform::mainBundle();
  if (!bundle.executableName.empty()) return bundle.executableName;
  return arguments.empty() ? std::string("qelztk") : platform::lastPathComponent(arguments[0]);
}

}  // namespace

RunnerApplication::RunnerApplication(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

RunnerApplication::~RunnerApplication() = default;

// The settings, the per-user folders and the logger; false (after the alert) when the resources
// folder cannot be made.
bool RunnerApplication::prepareProcess() {
  CError::setApplicationModule(CError::kModuleRunner);
  const platform::MainBundle& bundle = platform::mainBundle();
  CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
  settings.loadFromFilePath(platform::appendingPathComponent(bundle.resourcesPath, "system_setting.xml"));
  if (!calibcommon::makeResourcesFolderOrSayWhy(processName(arguments_))) return false;
  platform::createDirectories(settings.log_path());
  platform::createDirectories(settings.monitor_printer_path());
  CLogger::sharedLogger().initOnce(settings.getDirectLogFilePath(), processName(arguments_),
                                   bundle.shortVersion, CLogger::intToLogLevel(settings.direct_log_level()));
  platform::setDiagnosticLog([](const std::string& line) { CLP_ERROR_LINE("%s", line.c_str()); });
  // Without it every printer query fails.
  calibctrl::setCalibInfoMngFactory(std::make_shared<calibinfomng::CalibInfoMngFactory>());
  return true;
}

std::optional<int> RunnerApplication::applicationDidFinishLaunching() {
  if (!prepareProcess()) return 1;
  appDelegate_.applicationWillFinishLaunching();

  servent_ = CProcessServent::processServent();
  servent_->setAcceptsOnlyFirstRequest(true);
  handoff_ = std::make_unique<CServentHandoff>(servent_.get());
  window_ = std::make_unique<views::RunnerWindow>();
  controller_ = CCalibMainViewController::create(window_.get(), handoff_.get());
  window_->setPresenter(controller_);
  controller_->awakeFromNib();
  servent_->setDelegate(controller_.get());
  if (servent_->applicationWillFinishLaunching(arguments_) ==
      CProcessServent::LaunchState::kHandedToRunningInstance) {
    endController();  // the running runner has the request: this one ends without its delegate's end
    return 0;
  }

  // Every way out closes the window: Cancel, the quit keys, the end of an alert, the session's end.
  window_->setOnClosed([this] { application_.terminate(); });
  window_->show();
  requests_ = std::make_unique<platform::qt::RequestChannelWatch>(servent_->fileDescriptor(),
                                                                  [this] { servent_->processPending(); });
  appDelegate_.applicationDidFinishLaunching();
  return std::nullopt;
}

// A request that comes once the quit has begun is refused, so that its sender does not take it as
// served; the printer check in flight ends.
void RunnerApplication::applicationWillQuit() {
  if (servent_) servent_->stopTakingRequests();
  if (controller_) controller_->applicationWillQuit();
  // The progress sheet refuses a close: left up, it would cancel the quit's closing of the windows.
  if (window_) window_->progressView()->hide();
}

// Nothing reaches the controller any more; then it learns that the application ends.
void RunnerApplication::endController() {
  servent_->setDelegate(nullptr);
  window_->setPresenter(nullptr);
  controller_->applicationWillTerminate();
}

void RunnerApplication::applicationWillTerminate() {
  requests_.reset();
  endController();
  appDelegate_.applicationWillTerminate();
  controller_.reset();
}

}  // namespace velmora::runner::app
