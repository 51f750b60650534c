#include "platform/qt/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>

#include "platform/main_thread.h"

namespace velmora::platform::qt {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT};

// One pipe for the process: the handler may only write.
int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  (void)!write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

// What is in the pipe: the first signal's number, 0 when it was empty.
int drainSignalPipe() {
  int first = 0;
  unsigned char bytes[16];
  ssize_t n;
  while ((n = read(gSignalPipe[0], bytes, sizeof bytes)) > 0)
    if (!first) first = bytes[0];
  return first;
}

}  // namespace

Application::Application(ApplicationDelegate& delegate) : delegate_(delegate) {
  // The delegate decides when the application ends, not the number of windows left.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) { commitData(m); });
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

Application::~Application() {
  // What the process runs after this application (the next test of a suite) has its queue.
  if (queueEnded_) setMainThreadQueueServed(true);
  if (!signalNotifier_) return;
  signalNotifier_.reset();
  for (size_t i = 0; i < previousActions_.size(); ++i)
    sigaction(kTerminationSignals[i], &previousActions_[i], nullptr);
}

int Application::run() {
  installSignalHandlers();
  if (const std::optional<int> status = delegate_.applicationDidFinishLaunching()) return *status;
  int status = 0;
  // Ended during the launch (a signal while an alert of the launch was up): no loop to run.
  if (!terminating_) status = QCoreApplication::exec();
  // No loop runs the main thread's queue any more: a worker's waiting hand-off must not wait.
  setMainThreadQueueServed(false);
  queueEnded_ = true;
  willTerminateOnce();
  return status;
}

bool Application::terminate() {
  if (terminating_ || asking_ || waitingForReply_) return terminating_;
  asking_ = true;
  const ApplicationDelegate::TerminateReply reply = delegate_.applicationShouldTerminate();
  asking_ = false;
  if (terminating_) return true;  // answered while it asked
  switch (reply) {
    case ApplicationDelegate::TerminateReply::Now: finishTermination(); break;
    case ApplicationDelegate::TerminateReply::Later: waitingForReply_ = true; break;
    case ApplicationDelegate::TerminateReply::Cancel: break;
  }
  return terminating_;
}

void Application::requestTermination() {
  QMetaObject::invokeMethod(
      this, [this] { terminate(); }, Qt::QueuedConnection);
}

void Application::replyToApplicationShouldTerminate(bool terminate) {
  waitingForReply_ = false;
  if (terminate) finishTermination();
}

void Application::finishTermination() {
  if (terminating_) return;
  terminating_ = true;
  delegate_.applicationWillQuit();
  QCoreApplication::quit();
}

void Application::willTerminateOnce() {
  if (terminated_) return;
  terminated_ = true;
  delegate_.applicationWillTerminate();
}

bool Application::installSignalHandlers() {
  if (signalNotifier_) return true;
  if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  drainSignalPipe();  // what an earlier application left unread is not for this one
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < previousActions_.size(); ++i)
    if (sigaction(kTerminationSignals[i], &action, &previousActions_[i]) != 0) return false;
  signalNotifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
  connect(signalNotifier_.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });
  return true;
}

void Application::readSignals() {
  const int number = drainSignalPipe();
  if (!number) return;
  delegate_.applicationDidReceiveTerminationSignal(number);
  requestTermination();
}

// The session's end (its Die) reaches the application as a Quit event, which by itself only closes
// the visible windows and ends the loops running: during the launch (a modal question up, the main
// window not shown yet) the application would run on after the logout. It asks for the termination
// as every way out does; the Quit that the termination itself sends passes.
bool Application::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || terminating_) return false;
  terminate();
  return true;
}

void Application::commitData(QSessionManager& manager) {
  if (terminating_) return;
  if (!delegate_.applicationShouldEndSession()) manager.cancel();
}

}  // namespace velmora::platform::qt
