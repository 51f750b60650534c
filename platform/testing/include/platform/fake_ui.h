#pragma once
// Recording fakes of the user-interface services for presenter tests: the test thread plays the
// main thread, queued calls run when the test says so, alerts and panels answer from a script.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_thread.h"
#include "platform/ui_services.h"

namespace velmora::platform::testing {

// The constructing thread is the main thread; queued calls run in runPending() / runUntil().
class ManualMainThread : public MainThreadExecutor {
 public:
  ManualMainThread();
  bool isMainThread() const override;
  void enqueue(std::function<void()> call) override;
  void setServed(bool served) override;
  // Runs every call queued so far (and those they queue); answers how many ran.
  size_t runPending();
  // Runs queued calls until `done` answers true or `limit` has passed; answers `done()`.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
  size_t queued() const;

 private:
  std::thread::id mainId_;
  MainThreadQueue calls_;
};

struct RecordedAlert {
  std::string message;
  std::vector<std::string> buttons;
  AlertStyle style;
  std::string informativeText;
  int defaultButton = 0;
};

class RecordingAlerts : public AlertService {
 public:
  int showAlert(const std::string& message, const std::vector<std::string>& buttonTitles, AlertStyle style,
                const std::string& informativeText = {}, int defaultButton = 0) override;
  // Answers given in order; when none is left the first button (1000) is pressed.
  void answerWith(std::vector<int> answers);
  std::vector<RecordedAlert> alerts() const;
  // Runs while an alert is "shown", e.g. to observe state a modal alert would freeze.
  std::function<void(const RecordedAlert&)> onShow;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedAlert> alerts_;
  std::deque<int> answers_;
};

class FakeFilePanels : public FilePanelService {
 public:
  std::optional<std::string> chooseFileToOpen(const std::string& extension) override;
  std::optional<std::string> chooseFileToSave(const std::string& extension,
                                              const std::string& suggestedName) override;
  std::optional<std::string> openAnswer, saveAnswer;  // nullopt: the panel is cancelled
  std::vector<std::string> openExtensions, saveExtensions, suggestedNames;
};

// Runs the session by asking `keepRunning` and, in between, running the main thread's queue, up to
// `limit` (a test must not hang on a session that never ends).
class FakeModalSessions : public ModalSessionService {
 public:
  explicit FakeModalSessions(ManualMainThread* mainThread = nullptr,
                             std::chrono::milliseconds limit = std::chrono::seconds(30));
  void runWhile(const std::function<bool()>& keepRunning, std::chrono::milliseconds interval) override;
  int sessions = 0;
  bool timedOut = false;

 private:
  ManualMainThread* mainThread_;
  std::chrono::milliseconds limit_;
};

// Timers that fire only when the test fires them.
class ManualTimers : public TimerService {
 public:
  struct Timer {
    std::chrono::milliseconds interval;
    bool repeats;
    std::function<void()> fire;
    bool valid = true;
  };
  std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds interval, bool repeats,
                                        std::function<void()> fire) override;
  // Fires every valid timer once (a non-repeating one is then spent); answers how many fired.
  size_t fireAll();
  size_t activeCount() const;
  std::vector<std::shared_ptr<Timer>> timers;
};

class RecordingUrlLauncher : public UrlLauncher {
 public:
  bool openUrl(const std::string& url) override;
  bool answer = true;
  std::vector<std::string> urls;
};

// Installs `panels` as the process's file panels while it lives; the other services stay.
class InstalledFilePanels {
 public:
  InstalledFilePanels();
  ~InstalledFilePanels();
  InstalledFilePanels(const InstalledFilePanels&) = delete;
  InstalledFilePanels& operator=(const InstalledFilePanels&) = delete;
  FakeFilePanels panels;

 private:
  UiServices previous_;
};

// Installs a fresh set of fakes as the process's services and main thread for one test.
struct FakeUi {
  FakeUi();
  ~FakeUi();
  std::shared_ptr<ManualMainThread> mainThread;
  RecordingAlerts alerts;
  FakeFilePanels filePanels;
  FakeModalSessions modalSessions;
  ManualTimers timers;
  RecordingUrlLauncher urls;

 private:
  UiServices previous_;
  std::shared_ptr<MainThreadExecutor> previousExecutor_;
};

}  // namespace velmora::platform::testing
