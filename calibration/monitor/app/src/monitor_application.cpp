/*
 * Builds the monitor process and ties its window, controller, application delegate and request
 * channel together. Launch prepares settings, folders and the logger, then offers the start-up
 * request to a running monitor; a window is built only when this process serves the channel
 * itself. Later channel activity goes through processPending to the receiver the controller owns.
 * Quitting asks the delegate first, and the shutdown then relies on the objects the launch
 * created.
 */
#include "monitor/app/monitor_application.h"

#include <CalibInfoMng/CalibInfoMng.h>
#include <calibCommon/logger_proxy.h>
#include <calibCommon/process_servent.h>
#include <calibCommon/resources_folder.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/file_manager.h>
#include <calibCtrl/logger.h>
#include <calibCtrl/services.h>
#include <platform/bundle.h>
#include <platform/diagnostics.h>
#include <platform/qt/qt_ui.h>

#include <QAction>
#include <cstdio>

#include "monitor/views/drennik_main_window.h"

using velmora::calibctrl::CLogger;

namespace velmora::monitor::app {
namespace {

bool createFolder(const std::string& path) {
  CFileManagerMac files;
  bool isDirectory = false;
  if (files.fileExistsAtPath(path, isDirectory) && isDirectory) return true;
  return files.createDirectoryAtPath(path, true);
}

}  // namespace

MonitorApplication::MonitorApplication(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {}

MonitorApplication::~MonitorApplication() = default;

// The settings are loaded first because the folders, the log file and the log level are read from
// them. A false from the resources folder ends the start before the logger exists.
bool MonitorApplication::prepareProcess(const std::string& resourcesPath, const std::string& shortVersion) {
  CError::setApplicationModule(CError::kModuleMonitor);
  CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
  settings.loadFromFilePath(resourcesPath + "/system_setting.xml");
  if (!calibcommon::makeResourcesFolderOrSayWhy(CDrennikMainViewController::kAppName)) return false;
  createFolder(settings.log_path());
  createFolder(settings.monitor_printer_path());
  CLogger::sharedLogger().initOnce(settings.getMonLogFilePath(), CDrennikMainViewController::kAppName,
                                   shortVersion, CLogger::intToLogLevel(settings.mon_log_level()));
  // Installed after initOnce, since the callback writes to that logger. The text goes in as an
  // argument to %s, so a percent sign in it is not read as a format.
  platform::setDiagnosticLog([](const std::string& line) { CLP_ERROR_LINE("%s", line.c_str()); });
  return true;
}

// A returned value is the exit code of a process that gets no window: 0 when a running monitor
// took the request, 1 on failure.
std::optional<int> MonitorApplication::applicationDidFinishLaunching() {
  const platform::MainBundle& bundle = platform::mainBundle();
  if (!prepareProcess(bundle.resourcesPath, bundle.shortVersion)) return 1;
  // Every device call of a job goes through the calibration information.
  calibctrl::setCalibInfoMngFactory(std::make_shared<calibinfomng::CalibInfoMngFactory>());

  std::unique_ptr<CProcessServent> servent = CProcessServent::processServent();
  servent->setEndsWithoutChannel(true);
  const CProcessServent::LaunchState launch = servent->applicationWillFinishLaunching(arguments_);
  if (launch == CProcessServent::LaunchState::kHandedToRunningInstance)
    return 0;  // the running monitor has the request
  if (launch == CProcessServent::LaunchState::kChannelFailed) {
    // Running on without requests, it would be a second monitor on the saved list for every later
    // launch. The servent holds the channel's lock until the process ends.
    std::fprintf(stderr, "qelztkcm: the request channel cannot be served (%s); the monitor ends.\n",
                 servent->channelError().c_str());
    CLP_ERROR_LINE("the request channel cannot be served; the monitor ends.");
    return 1;
  }

  // The controller keeps a raw pointer to the window, so the window is made first and, as the
  // earlier member, destroyed later. awakeFromNib hands the receiver over, so the watch below can
  // take its descriptor only after that call.
  window_ = std::make_unique<views::CDrennikMainWindow>();
  controller_ = CDrennikMainViewController::create(window_.get());
  window_->setController(controller_.get());
  delegate_ = std::make_unique<CDrennikAppDelegate>(controller_);
  controller_->setApplication(this);
  delegate_->applicationWillFinishLaunching();
  controller_->awakeFromNib(std::move(servent));

  // Requests: on every activity of the channel, and the start-up request once the loop runs.
  requests_ = std::make_unique<platform::qt::RequestChannelWatch>(
      controller_->processServent()->fileDescriptor(), [this] { processPending(); });
  QObject::connect(window_->quitAction(), &QAction::triggered, [this] { requestTermination(); });
  window_->show();
  return std::nullopt;
}

void MonitorApplication::processPending() {
  if (CProcessServent* receiver = controller_->processServent()) receiver->processPending();
}

MonitorApplication::TerminateReply MonitorApplication::applicationShouldTerminate() {
  switch (delegate_->applicationShouldTerminate()) {
    case CDrennikAppDelegate::TerminateReply::kTerminateNow: return TerminateReply::Now;
    case CDrennikAppDelegate::TerminateReply::kTerminateCancel: return TerminateReply::Cancel;
    case CDrennikAppDelegate::TerminateReply::kTerminateLater: break;
  }
  return TerminateReply::Later;
}

// Until this point windowShouldClose has refused the close.
void MonitorApplication::applicationWillQuit() { window_->allowClose(); }

// The watch goes first, so no channel activity calls into the controller while it shuts down.
void MonitorApplication::applicationWillTerminate() {
  requests_.reset();
  delegate_->applicationWillTerminate();
}

}  // namespace velmora::monitor::app
