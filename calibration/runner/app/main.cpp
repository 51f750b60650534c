// qelztk: the calibration runner. Started by the root calibration application with one request
// for one printer; ends when its window closes.
#include <CalibInfoMng/CalibInfoMng.h>
#include <calibCommon/localize.h>
#include <calibCommon/logger_proxy.h>
#include <calibCommon/process_servent.h>
#include <calibCommon/system_config.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/error.h>
#include <calibCtrl/logger.h>
#include <calibCtrl/services.h>
#include <fcntl.h>
#include <platform/bundle.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <platform/qt/qt_ui.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "runner/presenters/CalibAppDelegate.h"
#include "runner/presenters/CalibMainViewController.h"
#include "runner/views/runner_window.h"

using velmora::runner::CCalibAppDelegate;
using velmora::runner::CCalibMainViewController;
using velmora::runner::CServentHandoff;

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  (void)!write(g_signalPipe[1], &byte, 1);
}

std::string processName(const std::vector<std::string>& arguments) {
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  if (!bundle.executableName.empty()) return bundle.executableName;
  return arguments.empty() ? std::string("qelztk") : velmora::platform::lastPathComponent(arguments[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  CError::setApplicationModule(CError::kModuleRunner);
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
  settings.loadFromFilePath(
      velmora::platform::appendingPathComponent(bundle.resourcesPath, "system_setting.xml"));

  QApplication application(argc, argv);
  velmora::platform::qt::QtUi ui;

  if (!velmora::platform::createDirectories(CSystemConfig::createSystemResourcesPath())) {
    velmora::platform::uiServices().alerts->showAlert(CLocalize::localizedString("IDS_MSG_CSET007"),
                                                      {CLocalize::localizedString("IDS_BUTTON_OK_M")},
                                                      velmora::platform::AlertStyle::Critical);
    return 1;
  }
  velmora::platform::createDirectories(settings.log_path());
  velmora::platform::createDirectories(settings.monitor_printer_path());
  CLogger::sharedLogger().initOnce(settings.getDirectLogFilePath(), processName(arguments),
                                   bundle.shortVersion, CLogger::intToLogLevel(settings.direct_log_level()));
  // Without it every printer query fails.
  velmora::calibctrl::setCalibInfoMngFactory(std::make_shared<velmora::calibinfomng::CalibInfoMngFactory>());

  CCalibAppDelegate appDelegate;
  appDelegate.applicationWillFinishLaunching();

  std::unique_ptr<CProcessServent> servent = CProcessServent::processServent();
  servent->setAcceptsOnlyFirstRequest(true);
  CServentHandoff handoff(servent.get());
  velmora::runner::views::RunnerWindow window;
  std::shared_ptr<CCalibMainViewController> controller = CCalibMainViewController::create(&window, &handoff);
  window.setPresenter(controller);
  controller->awakeFromNib();
  servent->setDelegate(controller.get());
  if (servent->applicationWillFinishLaunching(arguments) ==
      CProcessServent::LaunchState::kHandedToRunningInstance) {
    servent->setDelegate(nullptr);
    window.setPresenter(nullptr);
    controller->applicationWillTerminate();
    return 0;
  }

  // Closing the window ends the runner; so do SIGTERM, SIGINT and the session's end. The session
  // manager asks for its data at a checkpoint too, so nothing ends there: a logout goes on with its
  // Die, whose quit closes the window.
  window.setOnClosed([] { QApplication::quit(); });
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
  }
  QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [] {
    char drained[16];
    while (read(g_signalPipe[0], drained, sizeof drained) > 0) {
    }
    QApplication::quit();
  });

  std::unique_ptr<QSocketNotifier> requests;
  if (servent->fileDescriptor() >= 0) {
    requests = std::make_unique<QSocketNotifier>(servent->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(requests.get(), &QSocketNotifier::activated, [&servent] { servent->processPending(); });
  }
  window.show();
  QTimer::singleShot(0, [&servent] { servent->processPending(); });
  appDelegate.applicationDidFinishLaunching();

  const int code = application.exec();
  requests.reset();
  servent->setDelegate(nullptr);
  window.setPresenter(nullptr);
  controller->applicationWillTerminate();
  appDelegate.applicationWillTerminate();
  controller.reset();
  return code;
}
