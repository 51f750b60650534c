// The calibration monitor qelztkcm: settings, folders and the logger, the request receiver, the
// window and its controller, and the one way out: the Quit item, the window's close, SIGTERM and
// SIGINT and the session's end all ask the application delegate, whose quit protocol waits until
// no job talks to a printer and then saves the job list.
#include <CalibInfoMng/CalibInfoMng.h>
#include <calibCommon/localize.h>
#include <calibCommon/logger_proxy.h>
#include <calibCommon/process_servent.h>
#include <calibCommon/system_config.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/error.h>
#include <calibCtrl/file_manager.h>
#include <calibCtrl/logger.h>
#include <calibCtrl/services.h>
#include <fcntl.h>
#include <platform/bundle.h>
#include <platform/qt/qt_ui.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "monitor/DrennikMainViewController.h"
#include "monitor/DrennikMainWindow.h"

namespace {

using velmora::monitor::CDrennikAppDelegate;
using velmora::monitor::CDrennikMainViewController;
using velmora::monitor::CDrennikMainWindow;

int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

// The platform side of quitting: requests are queued behind what the main thread is doing, the
// delegate decides, and only its final answer ends the event loop.
class MonitorApplication : public velmora::monitor::IDrennikApplication {
 public:
  MonitorApplication(CDrennikAppDelegate& delegate, CDrennikMainWindow& window)
      : delegate_(delegate), window_(window) {}
  void requestTermination() override {
    QTimer::singleShot(0, qApp, [this] {
      if (ended_) return;
      if (delegate_.applicationShouldTerminate() == CDrennikAppDelegate::TerminateReply::kTerminateNow)
        replyToApplicationShouldTerminate(true);
    });
  }
  void replyToApplicationShouldTerminate(bool terminate) override {
    if (!terminate || ended_) return;
    ended_ = true;
    delegate_.applicationWillTerminate();
    window_.allowClose();
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
  }

 private:
  CDrennikAppDelegate& delegate_;
  CDrennikMainWindow& window_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  velmora::platform::qt::QtUi ui;

  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  if (!CDrennikAppDelegate::prepareProcess(bundle.resourcesPath, bundle.shortVersion)) return 1;
  // Every device call of a job goes through the calibration information.
  velmora::calibctrl::setCalibInfoMngFactory(std::make_shared<velmora::calibinfomng::CalibInfoMngFactory>());

  std::unique_ptr<CProcessServent> servent = CProcessServent::processServent();
  servent->setEndsWithoutChannel(true);
  const CProcessServent::LaunchState launch = servent->applicationWillFinishLaunching(arguments);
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

  CDrennikMainWindow window;
  std::shared_ptr<CDrennikMainViewController> controller = CDrennikMainViewController::create(&window);
  window.setController(controller.get());
  CDrennikAppDelegate delegate(controller);
  MonitorApplication monitor(delegate, window);
  controller->setApplication(&monitor);
  delegate.applicationWillFinishLaunching();
  controller->awakeFromNib(std::move(servent));

  // Requests: on every activity of the channel, and the start-up request once the loop runs.
  std::unique_ptr<QSocketNotifier> requests;
  if (controller->processServent()->fileDescriptor() >= 0) {
    requests = std::make_unique<QSocketNotifier>(controller->processServent()->fileDescriptor(),
                                                 QSocketNotifier::Read);
    QObject::connect(requests.get(), &QSocketNotifier::activated, [&controller] {
      if (CProcessServent* receiver = controller->processServent()) receiver->processPending();
    });
  }
  QTimer::singleShot(0, &application, [&controller] {
    if (CProcessServent* receiver = controller->processServent()) receiver->processPending();
  });

  // SIGTERM and SIGINT into the same quit path, through a pipe the event loop watches.
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&monitor] {
      char drained[16];
      while (::read(gSignalPipe[0], drained, sizeof drained) > 0) {
      }
      monitor.requestTermination();
    });
  }
  QObject::connect(window.quitAction(), &QAction::triggered, [&monitor] { monitor.requestTermination(); });
  // The session's end needs nothing of its own: the manager asks for data at a checkpoint as well,
  // and the list is already saved after every change. A logout goes on with the manager's Die,
  // whose quit closes the window, which runs the quit protocol as Quit does.

  window.show();
  const int code = application.exec();
  requests.reset();
  signalNotifier.reset();
  delegate.applicationWillTerminate();  // already done when the quit protocol ended the loop
  return code;
}
