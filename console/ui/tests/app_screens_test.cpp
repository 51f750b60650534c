// Pictures of the console with its real pieces over the simulated sample fleet (one printer in
// error, one printing): the main window on each tab, and the About box, for people to look at.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <cstdlib>
#include <fstream>

#include "app_fixture.h"
#include "console/views/OVAboutPanel.h"
#include "console/views/OVCalibrationViewController.h"

namespace velmora::console::test {
namespace {

using namespace velmora::platform::qt::testing;

TEST(ConsoleScreens, MainWindowOnEachTabAndTheAboutBox) {
  FleetConsole console;
  console.app->launch();
  views::OVMainWindowController& window = console.window();
  window.resize(1100, 660);
  ASSERT_TRUE(console.refreshed());
  processEvents(200);  // the refresh's last redraws and status line, which nothing reports the end of
  ASSERT_EQ(console.rowNames(), console.fleetNames());
  EXPECT_LT(console.statusView()->rows().front().iconID, 6);
  // The simulated printers listen on ports of their own: their port texts are longer than an address.
  QTableView* table = console.statusView()->tableView();
  for (int column = 0; column < table->model()->columnCount(); ++column)
    if (table->model()->headerData(column, Qt::Horizontal).toString() == "Port")
      table->resizeColumnToContents(column);
  processEvents(100);
  writeScreenshot(window, "console/main_printer_status");
  child<QTabWidget>(&window, "tabView")->setCurrentIndex(1);
  auto* calibration = child<views::OVCalibrationViewController>(&window, "OVCalibrationViewController");
  ASSERT_NE(calibration, nullptr);
  ASSERT_TRUE(waitFor([&] { return calibration->printerListView()->model()->rowCount() > 0; }));
  processEvents(200);
  writeScreenshot(window, "console/main_calibration");
  views::OVAboutPanel about(velmora::platform::mainBundle(), &window);
  about.show();
  processEvents(100);
  writeScreenshot(about, "console/about");
}

// The alert of a start that cannot finish: the data folder is a plain file.
TEST(ConsoleScreens, AStartThatCannotFinishSaysWhy) {
  const std::string dataHome = std::getenv("XDG_DATA_HOME");
  const std::string blocked = dataHome + "-as-a-file";
  std::ofstream(blocked) << "not a folder";
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  ScriptedDialogRunner runner;
  std::string informative;
  runner.onShow = [&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    informative = box->informativeText().toStdString();
    writeScreenshot(dialog, "console/start_failure");
  };
  int status = -1;
  {
    OVApplication console(app::consoleDelegateOptions(), [](int code) { throw LaunchExit{code}; });
    ::testing::internal::CaptureStderr();
    try {
      console.launch();
    } catch (const LaunchExit& exit) {
      status = exit.status;
    }
    ::testing::internal::GetCapturedStderr();
  }
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(runner.shown.size(), 1u);
  EXPECT_NE(informative.find(blocked + ": Not a directory"), std::string::npos) << informative;
}

}  // namespace
}  // namespace velmora::console::test
