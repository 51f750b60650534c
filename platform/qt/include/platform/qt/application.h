#pragma once
// The one way an application ends. The Quit command, the close of the window that ends it, SIGTERM
// and SIGINT and the session's end all come to terminate(), which asks the application delegate
// whether to terminate now, not at all, or later (the delegate then answers through
// replyToApplicationShouldTerminate). Once the answer is yes, the event loop ends and the delegate's
// applicationWillTerminate runs after it, whatever nested loop (an alert, a modal window) was
// running when the answer came.
//
// Made on the main thread after the QApplication, one at a time.
#include <QApplication>
#include <QObject>
#include <array>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_ui.h"

class QSessionManager;
class QSocketNotifier;

namespace velmora::platform::qt {

class ApplicationDelegate {
 public:
  enum class TerminateReply { Now, Cancel, Later };

  virtual ~ApplicationDelegate() = default;
  // The launch, before the event loop runs: an exit status ends the process there.
  virtual std::optional<int> applicationDidFinishLaunching() = 0;
  // Asked on every way out; Later leaves the answer to replyToApplicationShouldTerminate.
  virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
  // The answer was yes: the event loop ends next, and windows that refuse to close must let it.
  virtual void applicationWillQuit() {}
  // Once, after the event loop has ended (or after a launch that was ended by a termination).
  virtual void applicationWillTerminate() {}
  // Before a logout, and at a checkpoint as well (Qt does not tell them apart): false refuses the
  // logout. Nothing ends here: a logout goes on with the session manager's Die, which closes the
  // windows, and so asks for termination as their close does.
  virtual bool applicationShouldEndSession() { return true; }
  // SIGTERM or SIGINT arrived; the termination request follows.
  virtual void applicationDidReceiveTerminationSignal(int signal) { (void)signal; }
};

class Application : public QObject {
 public:
  explicit Application(ApplicationDelegate& delegate);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Installs the signal hand-off, launches, runs the event loop unless the launch ended it, then
  // the delegate's applicationWillTerminate; the process's exit status.
  int run();

  // Asks the delegate now; true once the application is terminating. A request while the delegate
  // is being asked (its wait keeps events flowing) or after the answer adds nothing.
  bool terminate();
  // The same, queued behind what the main thread is doing now.
  void requestTermination();
  // The delegate's answer to Later: true ends the application, false keeps it running.
  void replyToApplicationShouldTerminate(bool terminate);
  bool terminating() const { return terminating_; }

  // SIGTERM and SIGINT: the handler writes to a pipe the event loop watches, which queues a
  // termination request. The previous handlers come back when this application goes.
  bool installSignalHandlers();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finishTermination();
  void readSignals();
  void commitData(QSessionManager& manager);
  void willTerminateOnce();

  ApplicationDelegate& delegate_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  std::array<struct sigaction, 2> previousActions_{};
  bool asking_ = false;
  bool waitingForReply_ = false;
  bool terminating_ = false;
  bool terminated_ = false;
  bool queueEnded_ = false;  // its loop ended, and with it the serving of the main thread's queue
};

// The process of an application whose delegate is made from the process's arguments and runs it
// (`int run()`): the QApplication, the Qt services, the delegate's run; the exit status.
template <class RunningDelegate>
int runApplication(int& argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  QApplication application(argc, argv);
  QtUi ui;
  RunningDelegate delegate(arguments);
  return delegate.run();
}

}  // namespace velmora::platform::qt
