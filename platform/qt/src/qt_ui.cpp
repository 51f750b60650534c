#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>

namespace velmora::platform::qt {

QString plainText(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

bool QtMainThreadExecutor::isMainThread() const {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct QtMainThreadExecutor::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> calls;
  int wakeFd = -1;  // guarded by mutex once the executor is in use
  bool closed = false;
  std::unique_ptr<QSocketNotifier> notifier;

  void drain() {
    uint64_t count = 0;
    while (::read(wakeFd, &count, sizeof count) > 0) {
    }
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (calls.empty()) return;
        call = std::move(calls.front());
        calls.pop_front();
      }
      call();
    }
  }
};

QtMainThreadExecutor::QtMainThreadExecutor() : queue_(std::make_shared<Queue>()) {
  queue_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (queue_->wakeFd < 0) return;  // calls then go through Qt's event queue
  queue_->notifier = std::make_unique<QSocketNotifier>(queue_->wakeFd, QSocketNotifier::Read);
  Queue* queue = queue_.get();
  QObject::connect(queue_->notifier.get(), &QSocketNotifier::activated, queue_->notifier.get(),
                   [queue] { queue->drain(); });
}

QtMainThreadExecutor::~QtMainThreadExecutor() {
  queue_->notifier.reset();
  std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->closed = true;  // a late call from a worker that still holds the executor is dropped
  queue_->calls.clear();
  if (queue_->wakeFd >= 0) ::close(queue_->wakeFd);
}

void QtMainThreadExecutor::enqueue(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // no event loop left: the call is dropped
  if (queue_->wakeFd < 0) {
    auto shared = std::make_shared<std::function<void()>>(std::move(call));
    QMetaObject::invokeMethod(app, [shared] { (*shared)(); }, Qt::QueuedConnection);
    return;
  }
  std::lock_guard<std::mutex> lock(queue_->mutex);
  if (queue_->closed) return;
  queue_->calls.push_back(std::move(call));
  const uint64_t one = 1;
  if (::write(queue_->wakeFd, &one, sizeof one) < 0) {
    // The counter is full: wake-ups are pending and the main thread drains the queue anyway.
  }
}

int QtAlertService::showAlert(const std::string& message, const std::vector<std::string>& buttonTitles,
                              AlertStyle style, const std::string& informativeText) {
  QMessageBox box;
  box.setObjectName("alert");
  box.setTextFormat(Qt::PlainText);
  box.setText(plainText(message));
  if (!informativeText.empty()) box.setInformativeText(plainText(informativeText));
  box.setIcon(style == AlertStyle::Critical        ? QMessageBox::Critical
              : style == AlertStyle::Informational ? QMessageBox::Information
                                                   : QMessageBox::Warning);
  std::vector<QPushButton*> buttons;
  for (const std::string& title : buttonTitles) {
    QPushButton* button = box.addButton(plainText(title), QMessageBox::AcceptRole);
    button->setObjectName(QString("alertButton%1").arg(buttons.size()));
    buttons.push_back(button);
  }
  if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
  box.setDefaultButton(buttons.front());
  dialogRunner().exec(box);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return kAlertFirstButtonReturn + int(i);
  return kAlertFirstButtonReturn;  // closed without a button: the default answer
}

namespace {
QString filterFor(const std::string& extension) { return QString("*.%1").arg(plainText(extension)); }
bool hasExtension(const QString& path, const std::string& extension) {
  return path.endsWith("." + plainText(extension), Qt::CaseInsensitive);
}
}  // namespace

std::optional<std::string> QtFilePanels::chooseFileToOpen(const std::string& extension) {
  const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), filterFor(extension));
  if (path.isEmpty() || !hasExtension(path, extension)) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtFilePanels::chooseFileToSave(const std::string& extension,
                                                          const std::string& suggestedName) {
  QString path = QFileDialog::getSaveFileName(nullptr, QString(), plainText(suggestedName), filterFor(extension));
  if (path.isEmpty()) return std::nullopt;
  if (!hasExtension(path, extension)) path += "." + plainText(extension);
  return path.toStdString();
}

void QtModalSessions::runWhile(const std::function<bool()>& keepRunning, std::chrono::milliseconds interval) {
  if (!keepRunning()) return;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!keepRunning()) loop.quit();
  });
  poll.start(int(std::max<long long>(1, interval.count())));
  loop.exec();
}

namespace {
class QtTimerHandle : public TimerHandle {
 public:
  explicit QtTimerHandle(QTimer* timer) : timer_(timer) {}
  ~QtTimerHandle() override { invalidate(); }
  void invalidate() override {
    if (timer_) {
      timer_->stop();
      timer_->deleteLater();
      timer_ = nullptr;
    }
  }

 private:
  QTimer* timer_;
};
}  // namespace

std::unique_ptr<TimerHandle> QtTimers::schedule(std::chrono::milliseconds interval, bool repeats,
                                                std::function<void()> fire) {
  auto* timer = new QTimer();
  timer->setSingleShot(!repeats);
  timer->setInterval(int(std::max<long long>(0, interval.count())));
  QObject::connect(timer, &QTimer::timeout, timer, [fire = std::move(fire)] { fire(); });
  timer->start();
  return std::make_unique<QtTimerHandle>(timer);
}

namespace {
class ExecDialogRunner : public DialogRunner {
 public:
  int exec(QDialog& dialog) override { return dialog.exec(); }
};
ExecDialogRunner gExecRunner;
DialogRunner* gRunner = nullptr;
}  // namespace

void setDialogRunner(DialogRunner* runner) { gRunner = runner; }
DialogRunner& dialogRunner() { return gRunner ? *gRunner : gExecRunner; }

QtUi::QtUi() : executor_(std::make_shared<QtMainThreadExecutor>()) {
  setMainThreadExecutor(executor_);
  setUiServices(UiServices{&alerts_, &filePanels_, &modalSessions_, &timers_, &urls_});
}

QtUi::~QtUi() {
  setUiServices(UiServices{});
  setMainThreadExecutor(nullptr);
}

}  // namespace velmora::platform::qt
