#pragma once
// The Qt implementations of the platform's user-interface services. An application makes one
// QtUi after its QApplication and keeps it for the whole run; it installs itself as the process's
// services and main-thread executor.
#include <QDialog>
#include <QSocketNotifier>
#include <memory>

#include "platform/main_thread.h"
#include "platform/qt/desktop_keys.h"
#include "platform/ui_services.h"

namespace velmora::platform::qt {

// Calls wait in a queue of our own and an eventfd wakes the event loop to run them, so every hand-off
// between threads goes through a lock the sanitizers see. Made on the main thread.
class QtMainThreadExecutor : public MainThreadExecutor {
 public:
  QtMainThreadExecutor();
  ~QtMainThreadExecutor() override;
  bool isMainThread() const override;
  void enqueue(std::function<void()> call) override;
  void setServed(bool served) override;

 private:
  void runQueued();
  void wake();

  int wakeFd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  MainThreadQueue calls_;
};

class QtAlertService : public AlertService {
 public:
  int showAlert(const std::string& message, const std::vector<std::string>& buttonTitles, AlertStyle style,
                const std::string& informativeText = {}, int defaultButton = 0) override;
};

class QtFilePanels : public FilePanelService {
 public:
  std::optional<std::string> chooseFileToOpen(const std::string& extension) override;
  std::optional<std::string> chooseFileToSave(const std::string& extension,
                                              const std::string& suggestedName) override;
};

class QtModalSessions : public ModalSessionService {
 public:
  void runWhile(const std::function<bool()>& keepRunning, std::chrono::milliseconds interval) override;
};

class QtTimers : public TimerService {
 public:
  std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds interval, bool repeats,
                                        std::function<void()> fire) override;
};

// Runs a dialog modally and answers its end code (QDialog::exec). Views go through it so a
// headless test can answer a dialog with a scripted code instead of a person.
class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  virtual int exec(QDialog& dialog) = 0;
};
void setDialogRunner(DialogRunner* runner);  // null restores the real one
DialogRunner& dialogRunner();

class QtUi {
 public:
  QtUi();
  ~QtUi();
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

 private:
  std::shared_ptr<QtMainThreadExecutor> executor_;
  QtAlertService alerts_;
  QtFilePanels filePanels_;
  QtModalSessions modalSessions_;
  QtTimers timers_;
  XdgOpenLauncher urls_;
  FocusedButtonTakesReturn returnKeys_;
};

// A sheet that stands while work runs (a printer check, a quit's wait): Escape does not take it
// away, only its owner ends it.
class WaitSheet : public QDialog {
 public:
  using QDialog::QDialog;
  void reject() override {}
};

// Text from the system's code, shown as given: never read as markup.
QString plainText(const std::string& utf8);

// A menu or button title with its mnemonic: "&" before `letter` where it starts a word, else where it
// first stands (either case), else "(&L)" appended as in titles written without Latin letters. An "&" of
// the title itself is kept as text.
QString withMnemonic(const QString& title, char letter);

}  // namespace velmora::platform::qt
