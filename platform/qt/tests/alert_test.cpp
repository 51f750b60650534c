#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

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
    const int answer = uiServices().alerts->showAlert("Delete?", {"OK", "Cancel", "Later"}, AlertStyle::Warning);
    EXPECT_EQ(answer, kAlertFirstButtonReturn + pressed);
  }
}

}  // namespace
}  // namespace velmora::platform::qt::test
