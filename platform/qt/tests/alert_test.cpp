#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "platform/bundle.h"
#include "platform/qt/widget_testing.h"

namespace velmora::platform::qt::test {
namespace {

using velmora::platform::qt::testing::ScriptedDialogRunner;

TEST(QtAlerts, AnswerIsFirstButtonPlusPressedIndex) {
  for (int pressed = 0; pressed < 3; ++pressed) {
    ScriptedDialogRunner runner;
    runner.onShow = [pressed](QDialog& dialog) {
      auto* button = dialog.findChild<QPushButton*>(QString("alertButton%1").arg(pressed));
      ASSERT_NE(button, nullptr);
      button->click();
    };
    const int answer =
        uiServices().alerts->showAlert("Delete?", {"OK", "Cancel", "Later"}, AlertStyle::Warning);
    EXPECT_EQ(answer, kAlertFirstButtonReturn + pressed);
  }
}

// Return answers the default button, Escape the last one (No or Cancel), and the alert carries the
// application's display name.
TEST(QtAlerts, ReturnAnswersTheDefaultAndEscapeTheLastButton) {
  const struct {
    std::vector<std::string> buttons;
    int defaultButton;
    Qt::Key key;
    int answer;
  } cases[] = {
      {{"Yes", "No"}, 0, Qt::Key_Return, 0},
      {{"Yes", "No"}, 0, Qt::Key_Escape, 1},
      {{"Yes", "No"}, 1, Qt::Key_Return, 1},
      {{"OK", "Cancel"}, 0, Qt::Key_Escape, 1},
      {{"Quit", "Later", "Cancel"}, 0, Qt::Key_Escape, 2},
      {{"OK"}, 0, Qt::Key_Escape, 0},
      {{"Yes", "No"}, 7, Qt::Key_Return, 0},  // no such button: the first
  };
  // The process's QtUi names the application after its bundle.
  const QString bundleName = plainText(mainBundle().name);
  ASSERT_EQ(QGuiApplication::applicationDisplayName(), bundleName);
  QGuiApplication::setApplicationDisplayName("Orvane Test");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttons.front() + " default " + std::to_string(c.defaultButton) + " key " +
                 std::to_string(int(c.key)));
    ScriptedDialogRunner runner;
    QString title;
    runner.onShow = [&](QDialog& dialog) {
      title = dialog.windowTitle();
      QTest::keyClick(&dialog, c.key);
    };
    EXPECT_EQ(
        uiServices().alerts->showAlert("Discard them?", c.buttons, AlertStyle::Warning, {}, c.defaultButton),
        kAlertFirstButtonReturn + c.answer);
    EXPECT_EQ(title.toStdString(), "Orvane Test");
  }
  QGuiApplication::setApplicationDisplayName(bundleName);
}

}  // namespace
}  // namespace velmora::platform::qt::test

namespace velmora::platform::qt::test {
namespace {

TEST(QtMnemonics, LetterMarkedAtAWordStartElseAppended) {
  const struct {
    const char* title;
    char letter;
    const char* shown;
  } cases[] = {
      {"File", 'F', "&File"},
      {"Status Bar", 'b', "Status &Bar"},
      {"Update Media List", 'd', "Up&date Media List"},
      {"Custom Media", 'u', "C&ustom Media"},
      {"Print & Scan", 's', "Print && &Scan"},
      {"\u30d5\u30a1\u30a4\u30eb", 'f', "\u30d5\u30a1\u30a4\u30eb(&F)"},
      {"Quit", 0, "Quit"},
  };
  for (const auto& c : cases) {
    const QString shown = withMnemonic(QString::fromUtf8(c.title), c.letter);
    EXPECT_EQ(shown.toStdString(), c.shown) << c.title;
    if (c.letter) {
      EXPECT_EQ(QKeySequence::mnemonic(shown),
                QKeySequence(Qt::ALT | Qt::Key(QChar(c.letter).toUpper().unicode())));
    }
  }
}

TEST(QtAlerts, RealModalMessageBoxAnsweredFromATimer) {
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>("alertButton0"));
    box->findChild<QPushButton*>("alertButton1")->click();
  });
  EXPECT_EQ(uiServices().alerts->showAlert("Quit now?", {"Quit", "Cancel"}, AlertStyle::Critical),
            kAlertFirstButtonReturn + 1);
}

TEST(QtAlerts, MarkupAndPlaceholdersInTheMessageShowLiterally) {
  const std::string hostile = "<img src=x> %2 <b>bold</b>";
  velmora::platform::qt::testing::ScriptedDialogRunner runner;
  QString shown;
  Qt::TextFormat format = Qt::RichText;
  runner.onShow = [&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    shown = box->text();
    format = box->textFormat();
  };
  uiServices().alerts->showAlert(hostile, {"OK"}, AlertStyle::Warning);
  EXPECT_EQ(shown.toStdString(), hostile);
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
}  // namespace velmora::platform::qt::test
