#pragma once
// The Qt implementations of the platform's user-interface services. An application makes one
// QtUi after its QApplication and keeps it for the whole run; it installs itself as the process's
// services and main-thread executor.
#include <QDialog>
#include <memory>

#include "platform/main_thread.h"
#include "platform/ui_services.h"

namespace velmora::platform::qt {

// Calls from other threads wait in a queue of our own, under a standard mutex, and an event
// descriptor wakes the main thread's event loop to run them: no object made on the calling thread
// passes through Qt's event queue, whose locking the thread checker cannot see.
class QtMainThreadExecutor : public MainThreadExecutor {
 public:
  QtMainThreadExecutor();  // on the main thread, after the QApplication
  ~QtMainThreadExecutor() override;
  bool isMainThread() const override;
  void enqueue(std::function<void()> call) override;

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

class QtAlertService : public AlertService {
 public:
  int showAlert(const std::string& message, const std::vector<std::string>& buttonTitles, AlertStyle style,
                const std::string& informativeText = {}) override;
};

class QtFilePanels : public FilePanelService {
 public:
  std::optional<std::string> chooseFileToOpen(const std::string& extension) override;
  std::optional<std::string> chooseFileToSave(const std::string& extension, const std::string& suggestedName) override;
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
};

// Text from the system's code, shown as given: never read as markup.
QString plainText(const std::string& utf8);

}  // namespace velmora::platform::qt
