#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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

}  // namespace
}  // namespace velmora::platform::qt::test

namespace velmora::platform::qt::test {
namespace {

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
