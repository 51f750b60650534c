/*
 * Connects the delegate, which takes the decisions, with the main window, the menus and the
 * platform's event loop. runConsole first settles whether this process is the user's one console,
 * then builds the Qt application and an OVApplication and runs it. The launch is passed to the
 * delegate, which has this object as its view for making, placing and showing the window. A
 * termination request is put to the delegate, and applicationWillQuit then stores the frame and
 * closes what is still up. The window does not exist until createMainWindow, so the code that uses
 * it later tests for it.
 */
#include "console/app/OVApplication.h"

#include <QApplication>
#include <QDialog>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "CommonUtil/WorkerPool.h"
#include "Logger/LogEntry.h"
#include "console/app/OVSingleInstance.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/views/OVAboutPanel.h"
#include "console/views/OVAppMenuBar.h"
#include "console/views/OVMainWindowController.h"
#include "console/views/OVManagedPrinterListWindow.h"
#include "platform/notifications.h"
#include "platform/qt/qt_ui.h"
#include "platform/user_defaults.h"

namespace velmora::console::app {

OVApplication::OVApplication(OVAppDelegateOptions options, Exit exit, OVSingleInstance* instance)
    : exit_(std::move(exit)), instance_(instance) {
  delegate_ = std::make_unique<OVAppDelegate>(*this, std::move(options));
  // No watch is made without an instance or when its descriptor is -1, as there is then no channel
  // to read.
  if (instance_ && instance_->listenDescriptor() >= 0)
    instanceWatch_ = std::make_unique<velmora::platform::qt::RequestChannelWatch>(
        instance_->listenDescriptor(), [this] { serveSecondStarts(); });
}

OVApplication::~OVApplication() {
  // The menus and the window refer to the delegate's presenters: they go first.
  menuBar_ = nullptr;
  // menuBar_ is already null, so an update callback during the teardown skips the refresh. The
  // window goes before menuPresenter_, which its menu bar was built with.
  window_.reset();
  menuPresenter_.reset();
  delegate_.reset();
}

void OVApplication::launch() { delegate_->applicationDidFinishLaunching(); }

void OVApplication::serveSecondStarts() {
  // The request is taken from the channel even when there is no window yet; it then brings nothing
  // forward.
  if (!instance_->acceptRequest() || !window_) return;
  VELMORA_APPLOG_I(0, "brought forward by a second start.");
  window_->makeKeyAndOrderFront();
}

void OVApplication::endProcess(int status) {
  // _Exit runs no destructors or atexit handlers and need not write out buffered output, so all
  // open output streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(status);
}

// An exit that returned must not let the launch go on.
void OVApplication::exitProcess(int status) {
  exit_(status);
  endProcess(status);
}

std::optional<int> OVApplication::applicationDidFinishLaunching() {
  launch();
  return std::nullopt;
}

OVApplication::TerminateReply OVApplication::applicationShouldTerminate() {
  return delegate_->applicationShouldTerminate() == OVAppDelegate::TerminateReply::Now
             ? TerminateReply::Now
             : TerminateReply::Cancel;
}

void OVApplication::applicationWillQuit() {
  // Stored while the window is still up, before it is hidden.
  saveFrame();
  if (window_) window_->hide();
  // A modal window still up (an alert of the launch, a panel) would keep its own loop running: it
  // ends as its Cancel would, the innermost first.
  velmora::platform::NotificationCenter::defaultCenter().post(
      velmora::console::views::kApplicationWillTerminate);
  // reject() can be overridden to keep a dialog open, so hide() follows to let the next round find
  // the dialog beneath. The limit of 16 rounds keeps the quit from hanging if new dialogs keep
  // appearing. A modal widget that is not a QDialog ends the loop.
  for (int i = 0; i < 16; ++i) {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal) break;
    modal->reject();
    modal->hide();
  }
}

void OVApplication::applicationDidReceiveTerminationSignal(int) {
  VELMORA_APPLOG_I(0, "termination asked by a signal.");
}

// While printers communicate the logout is refused, as a power-off is; Qt asks the session
// manager for the interaction that a refusal needs.
bool OVApplication::applicationShouldEndSession() {
  // Before the builder or the main presenter exists nothing can be communicating, so the session
  // may end.
  OVMainPresenter* presenter =
      delegate_->presenterBuilder() ? delegate_->presenterBuilder()->mainPresenter() : nullptr;
  if (!presenter || !presenter->isCommunicating()) return true;
  VELMORA_APPLOG_I(0, "the session's end was refused: printers are communicating.");
  return false;
}

void OVApplication::createMainWindow(OVMainWindowPresenter& presenter) {
  window_ = std::make_unique<views::OVMainWindowController>(presenter);
  // A close is refused until the termination order is under way, so the window cannot vanish while
  // the console goes on running.
  window_->setCloseAllowed([this] { return terminating(); });
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  menuPresenter_ = std::make_unique<MenuPresenter>(presenter, bundle.name);
  menuBar_ = new views::OVAppMenuBar(
      *menuPresenter_, *window_, [this] { terminate(); },
      [this] { views::showAboutPanel(velmora::platform::mainBundle(), window_.get()); });
  window_->setWindowUpdated([this] {
    if (menuBar_) menuBar_->refresh();
  });
}

// Accepts four whole numbers and nothing after them. "10 20 800 600" is taken; "10 20 199 600"
// fails on the width and "10 20 800 600 5" on the extra text. The outputs are written only after
// every check, so they keep their values on false.
bool OVApplication::parseFrame(const std::string& text, int& x, int& y, int& width, int& height) {
  if (text.size() > 64) return false;
  std::istringstream in(text);
  long values[4];
  // A number too large for long makes the extraction fail, so it is refused like text that is no
  // number.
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
  // Kept even if nothing was saved yet, because saveFrame stores under this name. Without a
  // readable saved frame the window keeps the geometry it has.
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
  // Same order and separators as parseFrame reads. A frame under 200 by 150 can be written here
  // but is refused at the next launch.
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

int runConsole(int& argc, char** argv) {
  // Declared before the application and so destroyed after it, since the watch inside console uses
  // this object's descriptor. The role is settled before any Qt object is made, so a second start
  // ends without one.
  OVSingleInstance instance(velmora::platform::mainBundleIdentifierOrExecutableName());
  OVAppDelegateOptions options = consoleDelegateOptions();
  switch (instance.acquire()) {
    case OVSingleInstance::Role::First: break;
    // Does not end here: the reason travels to the delegate in the options.
    case OVSingleInstance::Role::Unguarded: options.channelFailure = instance.failure(); break;
    case OVSingleInstance::Role::Second: return 0;
    case OVSingleInstance::Role::Unavailable:
      std::fprintf(stderr, "qelzovc: another console of this user is running but did not answer.\n");
      return 1;
  }
  // Before the first refresh sizes the worker pool: at the usual soft limit a fleet of a thousand
  // would be refreshed a fifth at a time.
  velmora::commonutil::WorkerPool::LiftOpenFilesLimit();
  // Locals are destroyed in reverse order, so the console and its widgets are gone before the
  // QApplication they need.
  QApplication application(argc, argv);
  velmora::platform::qt::QtUi ui;
  OVApplication console(std::move(options), &OVApplication::endProcess, &instance);
  return console.run();
}

}  // namespace velmora::console::app
