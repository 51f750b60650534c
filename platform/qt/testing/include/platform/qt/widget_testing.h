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

// The folder the pictures go to: $VELMORA_SCREENS_DIR, else build/screens (the plain build) or
// build/<sanitizer>/screens.
std::string screensDirectory();

}  // namespace velmora::platform::qt::testing
