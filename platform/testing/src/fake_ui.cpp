/*
 * Stands in for the main thread and the user-interface services, so that a test decides when
 * queued calls and timers run and what alerts and panels answer. The fakes record what they are
 * asked and reply from preset values. Modal sessions drain the manual main thread's queue between
 * checks, so work queued there can end a session. The installers put the fakes in the process-wide
 * slots and restore the earlier contents on destruction.
 */
#include "platform/fake_ui.h"

#include "waits.h"

namespace velmora::platform::testing {

ManualMainThread::ManualMainThread() : mainId_(std::this_thread::get_id()) {}

bool ManualMainThread::isMainThread() const { return std::this_thread::get_id() == mainId_; }

void ManualMainThread::enqueue(std::function<void()> call) { calls_.push(std::move(call)); }

void ManualMainThread::setServed(bool served) { calls_.setServed(served); }

// The loop ends at the first empty function that pop() gives.
size_t ManualMainThread::runPending() {
  size_t ran = 0;
  while (std::function<void()> call = calls_.pop()) {
    call();
    ++ran;
  }
  return ran;
}

bool ManualMainThread::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return velmora::test::waitUntil(done, limit, [this] {
    // Sleeps only when nothing ran, so a busy queue is drained without delay.
    if (runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
}

size_t ManualMainThread::queued() const { return calls_.size(); }

int RecordingAlerts::showAlert(const std::string& message, const std::vector<std::string>& buttonTitles,
                               AlertStyle style, const std::string& informativeText, int defaultButton) {
  RecordedAlert alert{message, buttonTitles, style, informativeText, defaultButton};
  int answer = kAlertFirstButtonReturn;
  {
    // The lock covers the record and the choice of answer but is released before onShow, so the
    // hook can call alerts() or answerWith() without deadlock. Answers set by the hook apply from
    // the next alert on.
    std::lock_guard lock(mutex_);
    alerts_.push_back(alert);
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
  }
  if (onShow) onShow(alert);
  return answer;
}

void RecordingAlerts::answerWith(std::vector<int> answers) {
  std::lock_guard lock(mutex_);
  // Replaces any answers still left over from an earlier script.
  answers_.assign(answers.begin(), answers.end());
}

std::vector<RecordedAlert> RecordingAlerts::alerts() const {
  std::lock_guard lock(mutex_);
  return alerts_;
}

std::optional<std::string> FakeFilePanels::chooseFileToOpen(const std::string& extension) {
  openExtensions.push_back(extension);
  return openAnswer;
}

std::optional<std::string> FakeFilePanels::chooseFileToSave(const std::string& extension,
                                                            const std::string& suggestedName) {
  saveExtensions.push_back(extension);
  suggestedNames.push_back(suggestedName);
  return saveAnswer;
}

FakeModalSessions::FakeModalSessions(ManualMainThread* mainThread, std::chrono::milliseconds limit)
    : mainThread_(mainThread), limit_(limit) {}

void FakeModalSessions::runWhile(const std::function<bool()>& keepRunning,
                                 std::chrono::milliseconds interval) {
  ++sessions;
  // A long interval is cut to 5 ms, so a test does not wait out the real pace: 100 ms becomes 5,
  // while 2 ms stays 2.
  const auto pause = std::min(interval, std::chrono::milliseconds(5));
  if (!velmora::test::waitUntil([&] { return !keepRunning(); }, limit_,
                                [&] {
                                  if (mainThread_) mainThread_->runPending();
                                  std::this_thread::sleep_for(pause);
                                }))
    timedOut = true;
}

namespace {
// Shares its Timer with the list in ManualTimers. Destroying the handle cancels the timer, but its
// entry stays in the list as invalid.
class ManualTimerHandle : public TimerHandle {
 public:
  explicit ManualTimerHandle(std::shared_ptr<ManualTimers::Timer> timer) : timer_(std::move(timer)) {}
  ~ManualTimerHandle() override { invalidate(); }
  void invalidate() override { timer_->valid = false; }

 private:
  std::shared_ptr<ManualTimers::Timer> timer_;
};
}  // namespace

std::unique_ptr<TimerHandle> ManualTimers::schedule(std::chrono::milliseconds interval, bool repeats,
                                                    std::function<void()> fire) {
  auto timer = std::make_shared<Timer>(Timer{interval, repeats, std::move(fire)});
  timers.push_back(timer);
  return std::make_unique<ManualTimerHandle>(timer);
}

size_t ManualTimers::fireAll() {
  size_t fired = 0;
  // A callback may schedule timers and so grow the list; iterating over a copy keeps the loop
  // valid and leaves new timers for the next call.
  const auto snapshot = timers;
  for (const auto& timer : snapshot) {
    // Read at each timer's turn, so one cancelled by an earlier callback in this pass is skipped.
    if (!timer->valid) continue;
    // Spent before its callback runs, so a nested fireAll() does not fire it again.
    if (!timer->repeats) timer->valid = false;
    ++fired;
    timer->fire();
  }
  return fired;
}

size_t ManualTimers::activeCount() const {
  size_t count = 0;
  for (const auto& timer : timers) count += timer->valid ? 1 : 0;
  return count;
}

bool RecordingUrlLauncher::openUrl(const std::string& url) {
  urls.push_back(url);
  return answer;
}

// Starts from a copy of the current services and changes only the file panels. Nested installers
// must end in reverse order, as each restores what it found.
InstalledFilePanels::InstalledFilePanels() : previous_(uiServices()) {
  UiServices services = previous_;
  services.filePanels = &panels;
  setUiServices(services);
}

InstalledFilePanels::~InstalledFilePanels() { setUiServices(previous_); }

// Members are initialised in declaration order, so mainThread exists before modalSessions takes
// its pointer, and the previous services and executor are saved before the body replaces them.
FakeUi::FakeUi()
    : mainThread(std::make_shared<ManualMainThread>()),
      modalSessions(mainThread.get()),
      previous_(uiServices()),
      previousExecutor_(mainThreadExecutor()) {
  setMainThreadExecutor(mainThread);
  setUiServices(UiServices{&alerts, &filePanels, &modalSessions, &timers, &urls});
}

// This body runs before the members are destroyed, so the process-wide services stop pointing at
// the fakes while those still exist.
FakeUi::~FakeUi() {
  setUiServices(previous_);
  setMainThreadExecutor(previousExecutor_);
}

}  // namespace velmora::platform::testing
