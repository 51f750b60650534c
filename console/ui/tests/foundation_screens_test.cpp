// Pictures of the shared pieces under a real X server.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/views/OVProgressWindowController.h"
#include "console/views/ViewSupport.h"
#include "platform/qt/widget_testing.h"

namespace velmora::console::test {
namespace {

using platform::qt::testing::ScriptedDialogRunner;
using platform::qt::testing::writeScreenshot;

// Writes one picture of the progress window and one of the alert. The progress window goes
// straight to writeScreenshot(), while showAlert() makes its own dialog, so that picture is taken
// in the runner's onShow callback.
TEST(FoundationScreens, ProgressWindow) {
  views::OVProgressWindowController window;
  window.setWindowText(views::qtLocalized("IDS_MSG_OV070"));
  writeScreenshot(window, "foundation/progress_window");
}

TEST(FoundationScreens, Alert) {
  ScriptedDialogRunner runner;
  // The callback only takes the picture and presses no button.
  runner.onShow = [](QDialog& dialog) { writeScreenshot(dialog, "foundation/alert"); };
  OVAlert::showAlert(localizedString("IDS_MSG_OV070"), {"OK", "Cancel"}, 0);
}

}  // namespace
}  // namespace velmora::console::test
