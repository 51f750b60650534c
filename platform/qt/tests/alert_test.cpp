/*
 * Answers modal alerts from inside the call that shows them and checks what comes back, then
 * checks the helpers that mark Alt letters in titles. In most alert tests an onShow callback on a
 * ScriptedDialogRunner inspects or presses the dialog while showAlert is still running, so it has
 * to be set before that call; one test uses a timer instead. Buttons are found by the object names
 * alertButton0, alertButton1 and so on, and an answer is kAlertFirstButtonReturn plus that index.
 * The mnemonic tests compare plain strings, in which & marks a letter and && is a literal
 * ampersand.
 */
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
      // An ASSERT inside the callback returns from the callback only; showAlert and the checks
      // after it still run.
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
    // An index into buttons, as is answer below, which is added to kAlertFirstButtonReturn for the
    // comparison.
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
  // Checked before the name is replaced, so that a failure here leaves nothing to restore.
  ASSERT_EQ(QGuiApplication::applicationDisplayName(), bundleName);
  QGuiApplication::setApplicationDisplayName("Orvane Test");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttons.front() + " default " + std::to_string(c.defaultButton) + " key " +
                 std::to_string(int(c.key)));
    ScriptedDialogRunner runner;
    QString title;
    runner.onShow = [&](QDialog& dialog) {
      // Copied while the dialog is up, because the comparison runs after showAlert has returned.
      title = dialog.windowTitle();
      // The key goes to the dialog itself and not to a button, so the dialog's own handling of
      // Return and Escape decides the answer.
      QTest::keyClick(&dialog, c.key);
    };
    EXPECT_EQ(
        uiServices().alerts->showAlert("Discard them?", c.buttons, AlertStyle::Warning, {}, c.defaultButton),
        kAlertFirstButtonReturn + c.answer);
    EXPECT_EQ(title.toStdString(), "Orvane Test");
  }
  // The display name belongs to the whole process, so later tests would see the changed one. The
  // EXPECTs in the loop don't leave the test, so this line is reached after a mismatch too.
  QGuiApplication::setApplicationDisplayName(bundleName);
}

// Return presses the focused button, not the default one: Tab moves the focus off the default.
TEST(QtAlerts, ReturnAnswersTheFocusedButton) {
  for (int defaultButton = 0; defaultButton < 2; ++defaultButton) {
    SCOPED_TRACE(defaultButton);
    ScriptedDialogRunner runner;
    // The button that is not the default: with default 0 it is 1, and the expected answer is
    // kAlertFirstButtonReturn + 1.
    const int other = 1 - defaultButton;
    runner.onShow = [&](QDialog& dialog) {
      dialog.activateWindow();
      // A widget gets the keyboard focus only in the active window, and activation may arrive some
      // time after the request, so wait for it before tabbing.
      ASSERT_TRUE(velmora::platform::qt::testing::waitFor([&] { return dialog.isActiveWindow(); }));
      auto* target = dialog.findChild<QPushButton*>(QString("alertButton%1").arg(other));
      ASSERT_TRUE(velmora::platform::qt::testing::tabTo(*target));
      QTest::keyClick(target, Qt::Key_Return);
    };
    EXPECT_EQ(uiServices().alerts->showAlert("Cancel the print?", {"Yes", "No"}, AlertStyle::Warning, {},
                                             defaultButton),
              kAlertFirstButtonReturn + other);
  }
}

// Each button is reached by Alt and a letter of its own, the title otherwise as given.
TEST(QtAlerts, ButtonsHaveMnemonicsOfTheirOwn) {
  // Close and Cancel compete for C, Print & Scan and Pause for P, and one title holds an ampersand
  // that must not be taken for a mark.
  const std::vector<std::vector<std::string>> alerts = {
      {"Yes", "No"}, {"OK"}, {"Quit", "Later", "Cancel"}, {"Close", "Cancel"}, {"Print & Scan", "Pause"}};
  for (const std::vector<std::string>& titles : alerts) {
    SCOPED_TRACE(titles.front());
    ScriptedDialogRunner runner;
    std::vector<std::string> faults, shown;
    runner.onShow = [&](QDialog& dialog) {
      faults = velmora::platform::qt::testing::mnemonicFaults(dialog);
      for (size_t i = 0; i < titles.size(); ++i)
        shown.push_back(velmora::platform::qt::testing::withoutMnemonic(
            dialog.findChild<QPushButton*>(QString("alertButton%1").arg(i))->text()));
    };
    uiServices().alerts->showAlert("Question", titles, AlertStyle::Warning);
    // Compared with an empty list rather than tested with empty(), so that a failure prints the
    // faults.
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(shown, titles);
  }
}

}  // namespace
}  // namespace velmora::platform::qt::test

namespace velmora::platform::qt::test {
namespace {

// The letter matches in either case. A word start wins: b marks Bar in "Status Bar". Failing that,
// the first occurrence is marked, as the d in "Up&date Media List", and a title without the letter
// gets it appended in capitals, as (&F). Letter 0 leaves a title without a mark.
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
      // Reads the mark back as Qt does. Qt's key codes for Latin letters are those of the
      // capitals, hence toUpper: b is expected as Alt+B.
      EXPECT_EQ(QKeySequence::mnemonic(shown),
                QKeySequence(Qt::ALT | Qt::Key(QChar(c.letter).toUpper().unicode())));
    }
  }
}

// Earlier titles choose first: Close takes C, so Cancel falls back to its a. In "Cancel
// Calibration" both words start with the C already taken, so it gets the a as well. The second of
// "A" and "a" has no letter left and stays unmarked.
TEST(QtMnemonics, DistinctLettersWordStartsFirst) {
  const struct {
    std::vector<const char*> titles;
    std::vector<const char*> shown;
  } cases[] = {
      {{"Yes", "No"}, {"&Yes", "&No"}},
      {{"Close", "Cancel"}, {"&Close", "C&ancel"}},
      {{"Cancel", "Cancel Calibration"}, {"&Cancel", "C&ancel Calibration"}},
      {{"Print & Scan", "Pause"}, {"&Print && Scan", "P&ause"}},
      {{"\u306f\u3044", "OK"}, {"\u306f\u3044", "&OK"}},  // no Latin letter: none
      {{"A", "a"}, {"&A", "a"}},
  };
  for (const auto& c : cases) {
    std::vector<QString> titles;
    for (const char* title : c.titles) titles.push_back(QString::fromUtf8(title));
    std::vector<std::string> shown;
    for (const QString& title : withDistinctMnemonics(titles)) shown.push_back(title.toStdString());
    // The expected literals become std::string so that the text is compared, not the pointers.
    EXPECT_EQ(shown, std::vector<std::string>(c.shown.begin(), c.shown.end())) << c.titles.front();
  }
}

TEST(QtAlerts, RealModalMessageBoxAnsweredFromATimer) {
  // Armed before showAlert, which blocks; the alert's own event loop is what fires the timer.
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // No default was passed to showAlert, so the first button has to be it.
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
  // Starts as the wrong value, so the check below fails if the callback never ran.
  Qt::TextFormat format = Qt::RichText;
  runner.onShow = [&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    shown = box->text();
    format = box->textFormat();
  };
  uiServices().alerts->showAlert(hostile, {"OK"}, AlertStyle::Warning);
  EXPECT_EQ(shown.toStdString(), hostile);
  // text() gives back the string as it was set, even when it is drawn as rich text, so the format
  // needs a check of its own.
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
}  // namespace velmora::platform::qt::test
