// Pictures of the shared pieces under a real X server.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/qt/widget_testing.h"
#include "presenters/Localized.h"
#include "presenters/OVAlert.h"
#include "views/OVProgressWindowController.h"
#include "views/ViewSupport.h"

namespace velmora::ui::test {
namespace {

using platform::qt::testing::ScriptedDialogRunner;
using platform::qt::testing::writeScreenshot;

TEST(FoundationScreens, ProgressWindow) {
  OVProgressWindowController window;
  window.setWindowText(qtLocalized("IDS_MSG_OV070"));
  writeScreenshot(window, "foundation/progress_window");
}

TEST(FoundationScreens, Alert) {
  ScriptedDialogRunner runner;
  runner.onShow = [](QDialog& dialog) { writeScreenshot(dialog, "foundation/alert"); };
  OVAlert::showAlert(localizedString("IDS_MSG_OV070"), {"OK", "Cancel"}, 0);
}

}  // namespace
}  // namespace velmora::ui::test
