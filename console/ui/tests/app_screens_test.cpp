// Pictures of the main window on each tab and of the About box, for people to look at.
#include <gtest/gtest.h>

#include <QTabWidget>

#include "OVApplication.h"
#include "platform/qt/widget_testing.h"
#include "views/OVAboutPanel.h"
#include "views/OVMainWindowController.h"

namespace velmora::consoleui::test {
namespace {

using namespace velmora::platform::qt::testing;

TEST(ConsoleScreens, MainWindowOnEachTabAndTheAboutBox) {
  velmora::consoleapp::OVApplication app(OVAppDelegateOptions{}, [](int) { std::abort(); });
  app.launch();
  OVMainWindowController& window = *app.mainWindow();
  window.resize(1000, 640);
  processEvents(200);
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
