#include "app/OVApplication.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Logger/LogEntry.h"
#include "app/OVSingleInstance.h"
#include "platform/notifications.h"
#include "platform/user_defaults.h"
#include "views/OVAboutPanel.h"
#include "views/OVAppMenuBar.h"
#include "views/OVMainWindowController.h"
#include "views/OVManagedPrinterListWindow.h"

namespace velmora::consoleapp {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

OVApplication::OVApplication(OVAppDelegateOptions options, Exit exit, OVSingleInstance* instance)
    : exit_(std::move(exit)), instance_(instance) {
  delegate_ = std::make_unique<OVAppDelegate>(*this, std::move(options));
  QApplication::setQuitOnLastWindowClosed(false);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) { commitData(m); });
  }
  if (instance_ && instance_->listenDescriptor() >= 0) {
    instanceNotifier_ = new QSocketNotifier(instance_->listenDescriptor(), QSocketNotifier::Read, this);
    connect(instanceNotifier_, &QSocketNotifier::activated, this, [this] { serveSecondStarts(); });
    // A peer that connected but has not spoken yet is looked at again, never waited for.
    instancePoll_ = new QTimer(this);
    instancePoll_->setInterval(20);
    connect(instancePoll_, &QTimer::timeout, this, [this] { serveSecondStarts(); });
  }
}

OVApplication::~OVApplication() {
  // The menus and the window refer to the delegate's presenters: they go first.
  menuBar_ = nullptr;
  window_.reset();
  menuPresenter_.reset();
  delegate_.reset();
}

void OVApplication::launch() { delegate_->applicationDidFinishLaunching(); }

void OVApplication::serveSecondStarts() {
  const bool asked = instance_->acceptRequest();
  if (instance_->hasWaitingConnections())
    instancePoll_->start();
  else
    instancePoll_->stop();
  if (!asked || !window_) return;
  VELMORA_APPLOG_I(0, "brought forward by a second start.");
  window_->makeKeyAndOrderFront();
}

void OVApplication::exitProcess(int status) {
  if (exit_) exit_(status);
  std::fflush(nullptr);
  std::_Exit(status);
}

bool OVApplication::installSignalHandlers() {
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGTERM, &action, nullptr) != 0 || sigaction(SIGINT, &action, nullptr) != 0) return false;
  signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    VELMORA_APPLOG_I(0, "termination asked by a signal.");
    terminate();
  });
  return true;
}

bool OVApplication::terminate() {
  // A second request while the order runs (its progress wait keeps events flowing) adds nothing.
  if (terminating_ || inTermination_) return terminating_;
  inTermination_ = true;
  const OVAppDelegate::TerminateReply reply = delegate_->applicationShouldTerminate();
  inTermination_ = false;
  if (reply != OVAppDelegate::TerminateReply::Now) return false;
  terminating_ = true;
  saveFrame();
  if (window_) window_->hide();
  // A modal window still up (an alert of the launch, a panel) would keep its own loop running: it
  // ends as its Cancel would, the innermost first.
  velmora::platform::NotificationCenter::defaultCenter().post(velmora::views::kApplicationWillTerminate);
  for (int i = 0; i < 16; ++i) {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal) break;
    modal->reject();
    modal->hide();
  }
  QCoreApplication::quit();
  return true;
}

// Asked at a logout and at a checkpoint alike, which Qt does not tell apart: nothing ends here. A
// logout goes on with the session manager's Die, which closes the main window and so runs the
// termination order. While printers communicate the logout is refused, as a power-off is; Qt
// asks the session manager for the interaction that a refusal needs.
void OVApplication::commitData(QSessionManager& manager) {
  if (terminating_) return;
  IOVMainPresenter* presenter =
      delegate_->presenterBuilder() ? delegate_->presenterBuilder()->mainPresenter() : nullptr;
  if (!presenter || !presenter->isCommunicating()) return;
  VELMORA_APPLOG_I(0, "the session's end was refused: printers are communicating.");
  manager.cancel();
}

void OVApplication::createMainWindow(OVMainWindowPresenter& presenter) {
  window_ = std::make_unique<OVMainWindowController>(presenter);
  window_->setCloseAllowed([this] { return terminating_; });
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  menuPresenter_ = std::make_unique<MenuPresenter>(presenter, delegate_->usageCounter(),
                                                   delegate_->analytics(), bundle.name);
  menuBar_ = new OVAppMenuBar(
      *menuPresenter_, *window_, [this] { terminate(); },
      [this] { showAboutPanel(velmora::platform::mainBundle(), window_.get()); });
  window_->setWindowUpdated([this] {
    if (menuBar_) menuBar_->refresh();
  });
}

bool OVApplication::parseFrame(const std::string& text, int& x, int& y, int& width, int& height) {
  if (text.size() > 64) return false;
  std::istringstream in(text);
  long values[4];
  for (long& value : values)
    if (!(in >> value) || value < -32768 || value > 32768) return false;
  std::string rest;
  if (in >> rest) return false;
  if (values[2] < 200 || values[3] < 150) return false;
  x = int(values[0]);
  y = int(values[1]);
  width = int(values[2]);
  height = int(values[3]);
  return true;
}

void OVApplication::loadMainWindow(const std::string& frameAutosaveName) {
  frameName_ = frameAutosaveName;
  if (!window_) return;
  int x = 0, y = 0, width = 0, height = 0;
  const auto saved = velmora::platform::UserDefaults().string(frameName_);
  if (saved && parseFrame(*saved, x, y, width, height)) window_->setGeometry(x, y, width, height);
}

void OVApplication::saveFrame() {
  if (!window_ || frameName_.empty()) return;
  const QRect r = window_->geometry();
  std::ostringstream text;
  text << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height();
  velmora::platform::UserDefaults().setString(frameName_, text.str());
}

void OVApplication::showMainWindow() {
  if (window_) {
    window_->show();
    window_->makeKeyAndOrderFront();
  }
}

void OVApplication::setLicenceAgreementMenuVisible(bool visible) {
  if (menuPresenter_) menuPresenter_->setLicenceAgreementVisible(visible);
  if (menuBar_) menuBar_->refresh();
}

}  // namespace velmora::consoleapp
