// The monitor's window with its controller against a simulated printer through the real
// calibration information and plug-ins: a request shows its job, the cancel button's question
// cancels it at the printer and the row ends as cancelled; closing the window starts the quit.

#include <CalibInfoMng/CalibInfoMng.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/services.h>
#include <gtest/gtest.h>
#include <test_env.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "monitor/testing/recording_monitor_view.h"
#include "monitor/views/drennik_main_window.h"
#include "platform/qt/widget_testing.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::monitor::test {
namespace {

namespace fs = std::filesystem;
using platform::qt::testing::child;
using platform::qt::testing::processEvents;
using platform::qt::testing::ScriptedDialogRunner;
using platform::qt::testing::waitFor;

constexpr const char* kPrinter = "sim-lab-2";
constexpr const char* kPrinterMac = "02:00:5e:00:00:44";

using RecordingApplication = velmora::monitor::testing::RecordingMonitorApplication;

// The window's limit: the job runs against a printer of the simulated fleet.
constexpr std::chrono::seconds kJobLimit{30};

class MonitorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    fleet.printer(kPrinter).update([](velmora::simulator::PrinterProfile& profile) {
      profile.services["device"]["mac_addresses"] = {{{"interface", "wired"}, {"address", kPrinterMac}}};
      profile.services["maintenance"]["job_duration_ms"] = 60000;
      profile.services["maintenance"]["cancel_duration_ms"] = 0;  // cancelled once the cancel is taken
    });
    // The transport beside the test reaches the simulated printer's port.
    velmora::test::writeFile(fs::path(VELMORA_TEST_PLUGINS_DIR) / "qelbclpicott.conf",
                             "default_port = " + std::to_string(fleet.printer(kPrinter).port()) + "\n");
    CError::setDefaultModule(CError::kModuleMonitor);
    CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
    const fs::path folder = velmora::test::currentTestRoot() / "lists";
    fs::create_directories(folder);
    settings.setMonitor_printer_path(folder.string());
    settings.setCom_err_retry_cnt(0);
    settings.setCom_err_retry_interval(0);
    velmora::calibctrl::setCalibInfoMngFactory(
        std::make_shared<velmora::calibinfomng::CalibInfoMngFactory>());
    controller = CDrennikMainViewController::create(&window);
    window.setController(controller.get());
    controller->setApplication(&application);
    controller->awakeFromNib(nullptr);
    window.show();
  }
  void TearDown() override {
    controller->applicationWillTerminate();
    window.setController(nullptr);
    controller.reset();
    velmora::calibctrl::setCalibInfoMngFactory(nullptr);
    fleet.stop();
  }
  static CProcessInfo request() {
    return CProcessInfo::processInfoWithDictionary({{"displayname", "Studio <b>1</b>"},
                                                    {"porttype", "ipv4"},
                                                    {"ipaddress", "127.0.0.3"},
                                                    {"m", "custom-media-type-velmora-A1"},
                                                    {"b", "roll1"},
                                                    {"printerid", kPrinterMac},
                                                    {"n", "Glossy A1"}});
  }
  std::string cell(int row, int column) {
    QTableWidgetItem* item = table()->item(row, column);
    return item ? item->text().toStdString() : std::string("(none)");
  }
  QTableWidget* table() { return child<QTableWidget>(&window, "calibrationTableView"); }
  // The printer answered the cancel: the job waits for the printer's next report.
  bool cancelTakenByThePrinter() {
    bool taken = false;
    for (CCalibration* job : controller->calibrationManager()->getRetainedCalibrationList()) {
      taken = taken || job->isCancellation();
      velmora::calibctrl::releaseCalibration(job);
    }
    return taken;
  }

  velmora::simulator::Fleet fleet;
  views::CDrennikMainWindow window;
  RecordingApplication application;
  std::shared_ptr<CDrennikMainViewController> controller;
};

TEST_F(MonitorWindow, ACancelFromTheQuestionEndsTheRunningJobAsCancelled) {
  ASSERT_NE(table(), nullptr);
  QPushButton* cancel = child<QPushButton>(&window, "cancelButton");
  QPushButton* reload = child<QPushButton>(&window, "reloadButton");
  ASSERT_TRUE(cancel && reload);
  EXPECT_EQ(window.windowTitle().toStdString(), "Calibration Monitor");
  EXPECT_EQ(table()->horizontalHeaderItem(0)->text().toStdString(), "Printer");
  EXPECT_EQ(table()->horizontalHeader()->maximumSectionSize(), 8192);

  controller->processServerConnectionDidReceive(nullptr, request());
  ASSERT_TRUE(waitFor([&] { return table()->rowCount() == 1 && cell(0, 3) == "Printing"; }, kJobLimit))
      << cell(0, 3);
  EXPECT_EQ(cell(0, 0), "Studio <b>1</b>") << "a printer's name is shown as it is";
  EXPECT_EQ(cell(0, 1), "Glossy A1");
  EXPECT_FALSE(cell(0, 2).empty());
  EXPECT_FALSE(cancel->isEnabled());

  table()->selectRow(0);
  EXPECT_TRUE(cancel->isEnabled());
  ScriptedDialogRunner runner;
  std::string question;
  runner.onShow = [&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    question = box->text().toStdString();
    // A cancelled print is lost: Return and Escape keep it.
    EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>("alertButton1"));
    EXPECT_EQ(box->escapeButton(), box->findChild<QAbstractButton*>("alertButton1"));
    box->findChild<QAbstractButton*>("alertButton0")->click();
  };
  cancel->click();
  EXPECT_EQ(question, "Cancel the calibration on Studio <b>1</b>?");
  ASSERT_TRUE(waitFor([&] { return cancelTakenByThePrinter(); }, kJobLimit));
  EXPECT_EQ(fleet.printer(kPrinter).receivedCount("maintenance", "CancelJob"), 1u);
  EXPECT_EQ(cell(0, 3), "Printing") << "until the next reload";
  // The printer reports the cancelled print at the next status read.
  reload->click();
  ASSERT_TRUE(waitFor([&] { return cell(0, 3) == "Cancelled"; }, kJobLimit)) << cell(0, 3);
  EXPECT_FALSE(cancel->isEnabled()) << "a cancelled job cannot be cancelled again";
  EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 1) << "the selection stays on its job";

  // Closing the window asks the application to quit; the window stays.
  window.close();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(application.requests, 1);
}

// A Reload whose printer accepts the status query and never answers, then the quit: the query
// is cancelled, as the console's quit cancels its requests, the quit ends in its usual time and
// the job keeps the kind its printer last told.
TEST_F(MonitorWindow, AQuitDuringAReloadOfAPrinterThatNeverAnswersEndsAndKeepsTheJob) {
  controller->processServerConnectionDidReceive(nullptr, request());
  ASSERT_TRUE(waitFor([&] { return table()->rowCount() == 1 && cell(0, 3) == "Printing"; }, kJobLimit))
      << cell(0, 3);
  velmora::simulator::SimulatedPrinter& printer = fleet.printer(kPrinter);
  const size_t asked = printer.receivedCount("maintenance", "GetStatus");
  printer.injectFault({velmora::simulator::FaultKind::NoAnswer, "maintenance", "GetStatus", 0});
  child<QPushButton>(&window, "reloadButton")->click();
  ASSERT_TRUE(waitFor([&] { return printer.receivedCount("maintenance", "GetStatus") > asked; }, kJobLimit));
  controller->terminate();
  EXPECT_TRUE(waitFor([&] { return !application.replies.empty(); }, std::chrono::seconds(15)))
      << "the quit is held by the printer";
  EXPECT_EQ(application.replies, std::vector<bool>{true});
  std::vector<CCalibrationStatus::Kind> kinds;
  for (CCalibration* job : controller->calibrationManager()->getRetainedCalibrationList()) {
    kinds.push_back(job->getKind());
    velmora::calibctrl::releaseCalibration(job);
  }
  EXPECT_EQ(kinds, std::vector<CCalibrationStatus::Kind>{CCalibrationStatus::kCalibrationStatusProcessing});
}

// Without the fleet: the transport's settings beside the test belong to the case above.
class MonitorWindowAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    CError::setDefaultModule(CError::kModuleMonitor);
    CSystemSetting::sharedSystemSetting().setMonitor_printer_path(
        (velmora::test::currentTestRoot() / "lists").string());
    fs::create_directories(velmora::test::currentTestRoot() / "lists");
    controller = CDrennikMainViewController::create(&window);
    window.setController(controller.get());
    controller->setApplication(&application);
    controller->awakeFromNib(nullptr);
  }
  void TearDown() override {
    controller->applicationWillTerminate();
    window.setController(nullptr);
  }

  views::CDrennikMainWindow window;
  std::shared_ptr<CDrennikMainViewController> controller;
  RecordingApplication application;
};

TEST_F(MonitorWindowAlone, AnIllegalStartShowsItsMessageThenAsksToQuit) {
  window.show();
  ScriptedDialogRunner runner;
  std::string message;
  runner.onShow = [&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    message = box->text().toStdString();
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    box->findChild<QAbstractButton*>("alertButton0")->click();
  };
  controller->processServerIllegalConnectionDidReceive(nullptr);
  EXPECT_TRUE(message.empty()) << "shown from the event loop, not inside the receiver";
  EXPECT_TRUE(waitFor([&] { return application.requests == 1; }, kJobLimit));
  EXPECT_EQ(message, "The Calibration Monitor starts from the console. It will quit now.");
}

// The menu is the application's, reached by mnemonics and the desktop's keys; the icon-only reload
// button and the small busy indicator say what they do; Tab leaves the job table.
TEST_F(MonitorWindowAlone, MenuKeysAndWhatTheSmallControlsSay) {
  auto* menu = child<QMenu>(&window, "applicationMenu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title().toStdString(), "&Calibration Monitor");
  QAction* about = menu->findChild<QAction*>("aboutItem");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text().toStdString(), "&About Calibration Monitor");
  EXPECT_EQ(window.quitAction()->text().toStdString(), "&Quit Calibration Monitor");
  EXPECT_EQ(window.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  std::vector<QKeySequence> keys;
  for (QShortcut* shortcut : window.findChildren<QShortcut*>())
    for (const QKeySequence& key : shortcut->keys()) keys.push_back(key);
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_F5)})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key.toString().toStdString();

  auto* reload = child<QPushButton>(&window, "reloadButton");
  auto* updating = child<QProgressBar>(&window, "updatingProgressView");
  ASSERT_TRUE(reload && updating);
  EXPECT_EQ(reload->toolTip().toStdString(), "Read the calibrations' states again");
  EXPECT_EQ(reload->accessibleName(), reload->toolTip());
  EXPECT_EQ(updating->toolTip().toStdString(), "Reading the calibrations' states...");
  EXPECT_EQ(updating->accessibleName(), updating->toolTip());
  EXPECT_FALSE(child<QTableWidget>(&window, "calibrationTableView")->tabKeyNavigation());
  EXPECT_EQ(platform::qt::testing::mnemonicFaults(window), std::vector<std::string>{});

  // The quit's closing sheet stays until the jobs have let go of their printers.
  window.show();
  window.showClosingSheet(*controller, "Calibration Monitor", "Waiting");
  auto* sheet = child<QDialog>(&window, "endProcessingProgress");
  processEvents(20);
  QTest::keyClick(sheet, Qt::Key_Escape);
  processEvents(20);
  EXPECT_TRUE(sheet->isVisible());
  window.endClosingSheet(*controller);
  EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
}  // namespace velmora::monitor::test
