// Pictures of the console with its real pieces over the simulated sample fleet (one printer in
// error, one printing): the main window on each tab, and the About box, for people to look at.
#include <gtest/gtest.h>

#include <QTabWidget>

#include "app_fixture.h"
#include "views/OVAboutPanel.h"

namespace velmora::consoleui::test {
namespace {

using namespace velmora::platform::qt::testing;

TEST(ConsoleScreens, MainWindowOnEachTabAndTheAboutBox) {
  FleetConsole console;
  console.app->launch();
  OVMainWindowController& window = console.window();
  window.resize(1100, 660);
  ASSERT_TRUE(console.refreshed());
  processEvents(200);
  ASSERT_EQ(console.rowNames(), console.fleetNames());
  EXPECT_LT(console.statusView()->rows().front().iconID, 6);
  writeScreenshot(window, "console/main_printer_status");
  child<QTabWidget>(&window, "tabView")->setCurrentIndex(1);
  processEvents(100);
  writeScreenshot(window, "console/main_calibration");
  OVAboutPanel about(velmora::platform::mainBundle(), &window);
  about.show();
  processEvents(100);
  writeScreenshot(about, "console/about");
}

}  // namespace
}  // namespace velmora::consoleui::test
