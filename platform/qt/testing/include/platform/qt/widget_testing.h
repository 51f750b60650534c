#pragma once
// Support for widget tests (QT_QPA_PLATFORM=offscreen) and screenshots (under Xvfb): the tests'
// main makes the QApplication and a QtUi; child() finds a named widget or fails the test.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTableView>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_ui.h"

namespace velmora::platform::qt::testing {

template <typename T>
T* child(QObject* root, const char* objectName) {
  T* found = root ? root->findChild<T*>(QString::fromLatin1(objectName)) : nullptr;
  EXPECT_NE(found, nullptr) << "no " << objectName << " under "
                            << (root ? qPrintable(root->objectName()) : "null");
  return found;
}

// Runs the event loop until done() holds, at most limit; whether it holds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Answers dialogs from a script instead of a person: each exec() shows the dialog, lets `onShow`
// act on it (press buttons, fill fields), then ends it with the next scripted code.
class ScriptedDialogRunner : public DialogRunner {
 public:
  ScriptedDialogRunner();
  ~ScriptedDialogRunner() override;
  int exec(QDialog& dialog) override;
  std::deque<int> codes;                 // when empty, dialogs end with their own result
  std::function<void(QDialog&)> onShow;  // e.g. click a QMessageBox button
  std::vector<std::string> shown;        // objectNames of the dialogs run
};

// Lets pending events run (layouts, queued calls) for up to `ms` milliseconds.
void processEvents(int ms = 0);

// A mouse click in the middle of a column's header, as the operator gives it.
void clickHeader(QTableView& table, int column);

// Writes the widget's picture to <screens>/<name>.png (VELMORA_SCREENS_DIR, else build/screens) and
// answers the path; the test fails when the picture is blank (a single colour).
std::string writeScreenshot(QWidget& widget, const std::string& name);

// A title as the operator reads it, without its mnemonic mark ("&", or an appended "(&L)").
std::string withoutMnemonic(const QString& title);

// What keeps the push buttons of a window that have a word for a title, and its menu bar's menus,
// from each being reached by Alt and a letter of its own: a line for each one without a mnemonic or
// with a letter another has.
std::vector<std::string> mnemonicFaults(QWidget& window);

// Gives `widget` the keyboard focus as Tab would, its window made active first; whether it has it.
bool giveKeyboardFocus(QWidget& widget);

// Presses Tab, as the operator does, until `target` has the focus (a bounded number of times);
// whether it has.
bool tabTo(QWidget& target);

// The push buttons of its window (by object name) that Return presses, typed with the focus on
// `focus` (reached by Tab, the window shown and active first).
std::vector<std::string> buttonsReturnPresses(QWidget& focus);

// The title the desktop shows for a shown window, as the X server has it (empty on another
// platform).
std::string shownTitle(QWidget& window);

// The ways an application is ended: by signal, by its Quit command, by closing its window and by
// the session's end. Every one of them must ask the application delegate.
enum class WayOut { Sigterm, Sigint, Quit, WindowClose, SessionEnd };
inline constexpr WayOut kEveryWayOut[] = {WayOut::Sigterm, WayOut::Sigint, WayOut::Quit, WayOut::WindowClose,
                                          WayOut::SessionEnd};
const char* wayOutName(WayOut way);
inline std::string wayOutTestName(const ::testing::TestParamInfo<WayOut>& info) {
  return wayOutName(info.param);
}
inline void PrintTo(WayOut way, std::ostream* out) { *out << wayOutName(way); }
// Takes the way out: raises the signal; runs quit; closes the window; or does what the session
// manager's Die does to a Qt application, a Quit event, which closes its windows.
void takeWayOut(WayOut way, const std::function<void()>& quit, QWidget& window);
// An application's run() (its event loop) with a limit: past it the loop is ended and run()
// answers kRunOverran.
inline constexpr int kRunOverran = 99;
int runWithin(const std::function<int()>& run, std::chrono::milliseconds limit);

// The folder the pictures go to: $VELMORA_SCREENS_DIR, else build/screens (the plain build) or
// build/<sanitizer>/screens.
std::string screensDirectory();

}  // namespace velmora::platform::qt::testing
