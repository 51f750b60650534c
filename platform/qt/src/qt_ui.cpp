#include "platform/qt/qt_ui.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QStyleFactory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <chrono>

#include "platform/bundle.h"
#include "platform/qt/focus_style.h"

namespace velmora::platform::qt {

namespace {

// How long one wake of the event loop runs queued calls at most (a call that takes longer ends the
// slice when it returns).
constexpr std::chrono::milliseconds kRunSlice{5};

}  // namespace

QString plainText(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

QString withMnemonic(const QString& title, char letter) {
  QString text = title;
  text.replace('&', QStringLiteral("&&"));
  if (!letter) return text;
  const QChar wanted = QChar::fromLatin1(letter).toLower();
  qsizetype at = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].toLower() != wanted || (i > 0 && text[i - 1] == '&')) continue;
    const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
    if (wordStart) {
      at = i;
      break;
    }
    if (at < 0) at = i;
  }
  if (at < 0) return text + QStringLiteral("(&%1)").arg(QChar::fromLatin1(letter).toUpper());
  return text.insert(at, '&');
}

QtMainThreadExecutor::QtMainThreadExecutor() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { runQueued(); });
}

QtMainThreadExecutor::~QtMainThreadExecutor() {
  notifier_.reset();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool QtMainThreadExecutor::isMainThread() const {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtMainThreadExecutor::enqueue(std::function<void()> call) {
  if (calls_.push(std::move(call))) wake();
}

void QtMainThreadExecutor::setServed(bool served) { calls_.setServed(served); }

void QtMainThreadExecutor::wake() {
  const uint64_t one = 1;
  if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

void QtMainThreadExecutor::runQueued() {
  uint64_t count = 0;
  (void)!read(wakeFd_, &count, sizeof count);
  // Calls keep coming while these run (a fleet's answers, one callback each): after a slice the
  // event loop turns, for input, painting and timers, and the rest run at the next wake.
  const auto sliceEnd = std::chrono::steady_clock::now() + kRunSlice;
  // One at a time: a call that runs a nested event loop (a modal dialog) leaves the rest to that
  // loop, in order.
  while (std::chrono::steady_clock::now() < sliceEnd) {
    const std::function<void()> call = calls_.pop();
    if (!call) return;
    call();
  }
  wake();
}

int QtAlertService::showAlert(const std::string& message, const std::vector<std::string>& buttonTitles,
                              AlertStyle style, const std::string& informativeText, int defaultButton) {
  QMessageBox box;
  box.setObjectName("alert");
  box.setWindowTitle(QGuiApplication::applicationDisplayName());
  box.setTextFormat(Qt::PlainText);
  box.setText(plainText(message));
  if (!informativeText.empty()) box.setInformativeText(plainText(informativeText));
  box.setIcon(style == AlertStyle::Critical        ? QMessageBox::Critical
              : style == AlertStyle::Informational ? QMessageBox::Information
                                                   : QMessageBox::Warning);
  std::vector<QString> titles;
  for (const std::string& title : buttonTitles) titles.push_back(plainText(title));
  std::vector<QPushButton*> buttons;
  for (const QString& title : withDistinctMnemonics(titles)) {
    QPushButton* button = box.addButton(title, QMessageBox::AcceptRole);
    button->setObjectName(QString("alertButton%1").arg(buttons.size()));
    buttons.push_back(button);
  }
  if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
  box.setDefaultButton(
      buttons[defaultButton >= 0 && size_t(defaultButton) < buttons.size() ? defaultButton : 0]);
  // All buttons share one role, so the box would leave Escape unanswered: it answers No or Cancel.
  box.setEscapeButton(buttons.back());
  dialogRunner().exec(box);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return kAlertFirstButtonReturn + int(i);
  return kAlertFirstButtonReturn + int(buttons.size()) - 1;  // closed without a button: as Escape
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
  QString path =
      QFileDialog::getSaveFileName(nullptr, QString(), plainText(suggestedName), filterFor(extension));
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

namespace {

// The drawing engine fills large areas on the shared thread pool, which makes its threads on first
// use and lets them go after half a minute. Made later, while a thousand workers map their stacks,
// one fill held the window up for a quarter of a second: they are made now and kept.
void keepDrawingThreadsReady() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  const int count = pool->maxThreadCount();
  QSemaphore started, go, ended;
  for (int i = 0; i < count; ++i)
    pool->start([&] {
      started.release();
      go.acquire();
      ended.release();
    });
  // Each task holds its thread until all have one (or two seconds have passed: the pool is busy).
  started.tryAcquire(count, 2000);
  go.release(count);
  ended.acquire(count);  // none may outlive the semaphores
}

}  // namespace

QtUi::QtUi() : executor_(std::make_shared<QtMainThreadExecutor>()) {
  // Windows and alerts carry the product's name (the bundle's), never the executable's.
  QGuiApplication::setApplicationDisplayName(plainText(mainBundle().name));
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setStyle(new FocusStyle(QStyleFactory::create(QApplication::style()->name())));
    qApp->installEventFilter(&returnKeys_);
  }
  keepDrawingThreadsReady();
  setMainThreadExecutor(executor_);
  setUiServices(UiServices{&alerts_, &filePanels_, &modalSessions_, &timers_, &urls_});
}

QtUi::~QtUi() {
  setUiServices(UiServices{});
  setMainThreadExecutor(nullptr);
}

}  // namespace velmora::platform::qt
