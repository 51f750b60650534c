// Keys and titles as the operator meets them: mnemonics, Tab and the title the desktop shows.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <map>

#include "platform/qt/widget_testing.h"

namespace velmora::platform::qt::testing {

// The appended form goes first, since the second step would turn "(&L)" into "(L)" and leave it in
// the title. "Datei(&L)" gives "Datei", "&File" gives "File" and "Save && Exit" gives "Save &
// Exit".
std::string withoutMnemonic(const QString& title) {
  QString text = title;
  text.remove(QRegularExpression(QStringLiteral("\\(&[A-Za-z]\\)$")));
  text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
  return text.toStdString();
}

std::vector<std::string> mnemonicFaults(QWidget& window) {
  std::vector<std::pair<std::string, QString>> titled;  // name, title
  if (auto* main = qobject_cast<QMainWindow*>(&window))
    for (QAction* menu : main->menuBar()->actions())
      if (!menu->isSeparator()) titled.emplace_back("menu " + withoutMnemonic(menu->text()), menu->text());
  for (QPushButton* button : window.findChildren<QPushButton*>())
    // A symbol's title (an icon in text) takes no mnemonic.
    if (button->window() == &window && button->text().contains(QRegularExpression(QStringLiteral("\\p{L}"))))
      titled.emplace_back(button->objectName().toStdString(), button->text());
  std::vector<std::string> faults;
  std::map<int, std::string> owner;
  for (const auto& [name, title] : titled) {
    // The key is Alt with the marked letter, Alt+F for "&File", so two different titles that mark
    // the same letter meet in owner.
    const QKeySequence mnemonic = QKeySequence::mnemonic(title);
    if (mnemonic.isEmpty()) {
      faults.push_back(name + ": no mnemonic");
      continue;
    }
    // emplace keeps the first owner of a key: of "&Save", "&Send" and "&Stop", the second and
    // third are each reported against the first.
    const auto [at, added] = owner.emplace(mnemonic[0].toCombined(), name);
    if (!added)
      faults.push_back(name + ": " + mnemonic.toString().toStdString() + " is also " + at->second + "'s");
  }
  return faults;
}

// Activation may take effect only with a later event, so the focus is set once the window is
// active; hasFocus() stays false in an inactive window.
bool giveKeyboardFocus(QWidget& widget) {
  widget.window()->activateWindow();
  if (!waitFor([&] { return widget.window()->isActiveWindow(); })) return false;
  widget.setFocus(Qt::TabFocusReason);
  return waitFor([&] { return widget.hasFocus(); });
}

// With nothing focused the key goes to the window itself. The 40 presses bound the walk when Tab
// never reaches the target, and a target that already has the focus gets none.
bool tabTo(QWidget& target) {
  for (int i = 0; i < 40 && QApplication::focusWidget() != &target; ++i) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : target.window();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
  }
  return QApplication::focusWidget() == &target;
}

std::vector<std::string> buttonsReturnPresses(QWidget& focus) {
  QWidget& window = *focus.window();
  window.show();
  // The window takes the focus first, so that the walk by Tab starts from there and not from a
  // widget focused earlier.
  if (!giveKeyboardFocus(window) || !tabTo(focus))
    return {"(" + focus.objectName().toStdString() + " not reached by Tab)"};
  std::vector<std::string> pressed;
  // Context of the connections below: it is destroyed before pressed, which cuts them before the
  // vector they write to goes. They are made after the walk by Tab, so only clicks that follow it
  // are recorded.
  QObject watch;
  for (QPushButton* button : window.findChildren<QPushButton*>())
    QObject::connect(button, &QPushButton::clicked, &watch,
                     [&pressed, button] { pressed.push_back(button->objectName().toStdString()); });
  QTest::keyClick(&focus, Qt::Key_Return);  // through the shortcuts, as a typed key goes
  processEvents(20);
  return pressed;
}

std::string shownTitle(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  processEvents(20);  // the title reaches the server when the connection is flushed
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowname"), QString::number(window.window()->winId())});
  // A tool that cannot start, fails or takes over ten seconds gives the empty title.
  if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0) return {};
  return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed().toStdString();
}

}  // namespace velmora::platform::qt::testing
