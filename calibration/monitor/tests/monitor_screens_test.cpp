// Pictures of the monitor under a real X server: the window with a running, a completed and a
// cancelled job and one whose printer does not answer, and the closing sheet while a job is still
// inside a printer call.

#include <CalibInfoMng/fake_calib_info_mng.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/services.h>
#include <gtest/gtest.h>
#include <test_env.h>

#include <QDialog>
#include <QProgressBar>
#include <QTableWidget>
#include <filesystem>

#include "monitor/views/drennik_main_window.h"
#include "platform/qt/widget_testing.h"

namespace velmora::monitor::test {
namespace {

namespace fs = std::filesystem;
using platform::qt::testing::child;
using platform::qt::testing::processEvents;
using platform::qt::testing::waitFor;
using platform::qt::testing::writeScreenshot;
using velmora::calibinfomng::test::FakeCalibInfo;
using velmora::calibinfomng::test::FakePrinter;
using velmora::calibinfomng::test::Op;

// Takes the controller's two calls to the application and does nothing with them, so the quit
// later in the test ends neither the process nor its event handling.
class NoApplication : public IDrennikApplication {
 public:
  void requestTermination() override {}
  void replyToApplicationShouldTerminate(bool) override {}
};

CCalibration* job(const std::string& name, const std::string& media, const std::string& address,
                  int64_t started, CCalibrationStatus::Kind kind) {
  CCalibration* made = CCalibration::calibration();
  made->getPrinterInfo().setName(name);
  made->getPrinterInfo().setMediaName(media);
  made->getPrinterInfo().setMacAddresses({"00:00:5E:00:53:0" + address.substr(address.size() - 1)});
  made->getConnectInfo().setPortType(CConnectInfo::kPortTypeIPv4);
  made->getConnectInfo().setPortName(address);
  made->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
  made->setJobID("JOB-" + name.substr(name.size() - 1));
  made->setStartDateTime(started);
  made->getStatus().setKind(kind);
  return made;
}

TEST(MonitorScreens, WindowWithFourJobsAndTheClosingSheet) {
  CError::setDefaultModule(CError::kModuleMonitor);
  FakeCalibInfo fake;
  FakePrinter printer;
  printer.macAddresses = {{"wired", "00:00:5E:00:53:01"}};
  fake.setPrinter("10.0.0.1", printer);
  velmora::calibctrl::setCalibInfoMngFactory(fake.factory());
  const fs::path folder = velmora::test::currentTestRoot() / "lists";
  fs::create_directories(folder);
  CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
  settings.setMonitor_printer_path(folder.string());
  settings.setCom_err_retry_cnt(0);
  // One clock reading serves all four jobs, which puts their starts 2, 15, 25 and 40 minutes back.
  const int64_t now = velmora::calibctrl::nowSeconds();
  std::vector<CCalibration*> jobs{
      job("Print room 1", "Photo Glossy A1", "10.0.0.1", now - 120,
          CCalibrationStatus::kCalibrationStatusProcessing),
      job("Studio 2", "Matte Proof B1", "10.0.0.2", now - 900,
          CCalibrationStatus::kCalibrationStatusCompleted),
      job("Lab 3", "Canvas C4", "10.0.0.3", now - 1500, CCalibrationStatus::kCalibrationStatusCanceled),
      // Its printer does not answer.
      job("Proof room 4", "Fine Art D2", "10.0.0.4", now - 2400,
          CCalibrationStatus::kCalibrationStatusProcessing)};
  // The jobs reach the monitor only through this file, so it has to be in the configured folder
  // before the controller wakes.
  velmora::test::writeFile(folder / "monitor_printer_list.xml",
                           CCalibrationDataConverter::calibrationsToXMLString(jobs));
  // The file holds the jobs as text by now, so these objects can go; the rows come from what the
  // controller loads itself.
  for (CCalibration* one : jobs) velmora::calibctrl::releaseCalibration(one);

  views::CDrennikMainWindow window;
  std::shared_ptr<CDrennikMainViewController> controller = CDrennikMainViewController::create(&window);
  NoApplication application;
  window.setController(controller.get());
  controller->setApplication(&application);
  controller->awakeFromNib(nullptr);
  window.show();
  QTableWidget* table = child<QTableWidget>(&window, "calibrationTableView");
  ASSERT_NE(table, nullptr);
  // The row count is tested first and each item before its text, because the table may still be
  // empty while this polls. The last condition waits until no job is being updated, so the picture
  // shows a settled window.
  ASSERT_TRUE(waitFor([&] {
    return table->rowCount() == 4 && table->item(0, 3) && table->item(0, 3)->text() == "Printing" &&
           table->item(3, 3) && table->item(3, 3)->text() == "Printing (state not read)" &&
           !controller->calibrationManager()->hasUpdatingCalibration();
  }));
  QProgressBar* indicator = child<QProgressBar>(&window, "updatingProgressView");
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(waitFor([&] { return !indicator->isVisible(); })) << "its timer stops it once nothing is read";
  EXPECT_EQ(table->item(1, 3)->text().toStdString(), "Completed");
  EXPECT_EQ(table->item(2, 3)->text().toStdString(), "Cancelled");
  table->selectRow(0);
  ASSERT_TRUE(platform::qt::testing::giveKeyboardFocus(*table)) << "the focus shows in the picture";
  processEvents(50);
  writeScreenshot(window, "monitor/window_four_jobs");

  // A status read the printer does not answer yet keeps the quit waiting behind its sheet.
  fake.hold(Op::GetCalibrationExecStatus);
  controller->reloadButtonDidClick();
  // The quit may start only once the held read is under way; with no job inside a printer call the
  // sheet would have nothing to wait for.
  ASSERT_TRUE(fake.waitForCalls(Op::GetCalibrationExecStatus, 2));
  controller->terminate();
  QDialog* sheet = child<QDialog>(&window, "endProcessingProgress");
  ASSERT_NE(sheet, nullptr);
  processEvents(600);  // past one poll of the quit
  EXPECT_TRUE(sheet->isVisible()) << "still connecting";
  writeScreenshot(*sheet, "monitor/closing_sheet");
  // Lets the held read return, after which the quit can finish and take its sheet down.
  fake.release(Op::GetCalibrationExecStatus);
  EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
  // The order matters: the controller ends while its window is still attached, the window then
  // drops its raw pointer, and only then is the controller destroyed. The factory goes last, while
  // the fake it came from is still alive.
  controller->applicationWillTerminate();
  window.setController(nullptr);
  controller.reset();
  velmora::calibctrl::setCalibInfoMngFactory(nullptr);
}

}  // namespace
}  // namespace velmora::monitor::test
