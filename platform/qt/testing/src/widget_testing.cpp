/*
 * Drives widgets without a person: it answers dialogs, sends clicks and quit requests, bounds
 * event loops and saves pictures. Almost all of it rests on processEvents(), which gives Qt time
 * to act between a step and the look at its outcome. A ScriptedDialogRunner registers itself when
 * made and clears the registration when destroyed, so one should be alive at a time.
 */
#include "platform/qt/widget_testing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <csignal>

#include "waits.h"

namespace velmora::platform::qt::testing {

ScriptedDialogRunner::ScriptedDialogRunner() { setDialogRunner(this); }
ScriptedDialogRunner::~ScriptedDialogRunner() { setDialogRunner(nullptr); }

int ScriptedDialogRunner::exec(QDialog& dialog) {
  shown.push_back(dialog.objectName().toStdString());
  dialog.show();
  processEvents();
  if (onShow) onShow(dialog);
  // Read after onShow, whose button press may already have ended the dialog. A scripted code
  // overrides that result: with codes {1, 0} the first dialog ends with 1, the second with 0, and
  // later ones with their own.
  int code = dialog.result();
  if (!codes.empty()) {
    code = codes.front();
    codes.pop_front();
    dialog.done(code);
  }
  dialog.hide();
  return code;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return velmora::test::waitUntil(done, limit, [] { processEvents(10); });
}

const char* wayOutName(WayOut way) {
  switch (way) {
    case WayOut::Sigterm: return "Sigterm";
    case WayOut::Sigint: return "Sigint";
    case WayOut::Quit: return "Quit";
    case WayOut::WindowClose: return "WindowClose";
    case WayOut::SessionEnd: return "SessionEnd";
  }
  return "Unknown";
}

void takeWayOut(WayOut way, const std::function<void()>& quit, QWidget& window) {
  switch (way) {
    case WayOut::Sigterm: std::raise(SIGTERM); break;
    case WayOut::Sigint: std::raise(SIGINT); break;
    case WayOut::Quit: quit(); break;
    case WayOut::WindowClose: window.close(); break;
    case WayOut::SessionEnd: {
      // Sent directly rather than posted, so it has been handled when this returns.
      QEvent quitEvent(QEvent::Quit);
      QCoreApplication::sendEvent(QCoreApplication::instance(), &quitEvent);
      break;
    }
  }
}

// The timer fires only while run() processes events, so work that blocks the loop is not cut
// short. Being local, it is gone when run() returns and cannot end a later loop.
int runWithin(const std::function<int()>& run, std::chrono::milliseconds limit) {
  QTimer overrun;
  overrun.setSingleShot(true);
  QObject::connect(&overrun, &QTimer::timeout, [] { QCoreApplication::exit(kRunOverran); });
  overrun.start(static_cast<int>(limit.count()));
  return run();
}

void processEvents(int ms) {
  QElapsedTimer timer;
  timer.start();
  // Makes one pass even for 0 ms.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (timer.elapsed() < ms);
}

void clickHeader(QTableView& table, int column) {
  QHeaderView* header = table.horizontalHeader();
  // The position is relative to the viewport, scrolling included: a section at 100 that is 80 wide
  // is clicked at 140. The events go to the viewport, where the header receives its mouse input.
  const QPointF at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2.0,
                   header->height() / 2.0);
  const QPointF global = header->viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(header->viewport(), &press);
  QApplication::sendEvent(header->viewport(), &release);
}

std::string screensDirectory() {
  const QString dir = qEnvironmentVariable("VELMORA_SCREENS_DIR");
  return dir.isEmpty() ? std::string(VELMORA_DEFAULT_SCREENS_DIR) : dir.toStdString();
}

std::string writeScreenshot(QWidget& widget, const std::string& name) {
  const QString dir = QString::fromStdString(screensDirectory());
  const QString path = dir + "/" + QString::fromStdString(name) + ".png";
  // Made from the full path, so a name with a folder in it, such as "main/list", gets that folder
  // too.
  QDir().mkpath(QFileInfo(path).absolutePath());
  widget.show();
  widget.raise();
  processEvents(200);
  const QImage image = widget.grab().toImage();
  bool varied = false;
  // Samples every third pixel each way against the top left one and stops at the first difference.
  // An empty image has none and counts as blank.
  for (int y = 0; y < image.height() && !varied; y += 3)
    for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != image.pixel(0, 0);
  EXPECT_TRUE(varied) << name << ": the picture is blank";
  EXPECT_TRUE(image.save(path)) << "cannot write " << path.toStdString();
  return path.toStdString();
}

}  // namespace velmora::platform::qt::testing
