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
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "monitor/DrennikMainWindow.h"
#include "platform/qt/widget_testing.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::monitor::test {
namespace {

namespace fs = std::filesystem;
using platform::qt::testing::child;
using platform::qt::testing::processEvents;
using platform::qt::testing::ScriptedDialogRunner;

constexpr const char* kPrinter = "sim-lab-2";
constexpr const char* kPrinterMac = "02:00:5e:00:00:44";

class RecordingApplication : public IDrennikApplication {
 public:
  void requestTermination() override { ++requests; }
  void replyToApplicationShouldTerminate(bool terminate) override { replies.push_back(terminate); }
  int requests = 0;
  std::vector<bool> replies;
};

// The window's limit: the job runs against a printer of the simulated fleet.
bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  return velmora::platform::qt::testing::waitFor(done, limit);
}

class MonitorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    fleet.printer(kPrinter).update([](velmora::simulator::PrinterProfile& profile) {
      profile.services["device"]["mac_addresses"] = {{{"interface", "wired"}, {"address", kPrinterMac}}};
      profile.services["maintenance"]["job_duration_ms"] = 60000;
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

  velmora::simulator::Fleet fleet;
  CDrennikMainWindow window;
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
  ASSERT_TRUE(runUntil([&] { return table()->rowCount() == 1 && cell(0, 3) == "Printing"; })) << cell(0, 3);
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
    box->findChild<QAbstractButton*>("alertButton0")->click();
  };
  cancel->click();
  EXPECT_EQ(question, "Cancel the calibration on Studio <b>1</b>?");
  ASSERT_TRUE(
      runUntil([&] { return fleet.printer(kPrinter).receivedCount("maintenance", "CancelJob") >= 1; }));
  // The printer reports the cancelled print at the next status reads.
  ASSERT_TRUE(runUntil([&] {
    if (!controller->calibrationManager()->hasUpdatingCalibration()) reload->click();
    return cell(0, 3) == "Cancelled";
  })) << cell(0, 3);
  EXPECT_FALSE(cancel->isEnabled()) << "a cancelled job cannot be cancelled again";
  EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 1) << "the selection stays on its job";

  // Closing the window asks the application to quit; the window stays.
  window.close();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(application.requests, 1);
}

// Without the fleet: the transport's settings beside the test belong to the case above.
TEST(MonitorWindowAlone, AnIllegalStartShowsItsMessageThenAsksToQuit) {
  CError::setDefaultModule(CError::kModuleMonitor);
  CSystemSetting::sharedSystemSetting().setMonitor_printer_path(
      (velmora::test::currentTestRoot() / "lists").string());
  fs::create_directories(velmora::test::currentTestRoot() / "lists");
  CDrennikMainWindow window;
  std::shared_ptr<CDrennikMainViewController> controller = CDrennikMainViewController::create(&window);
  RecordingApplication application;
  window.setController(controller.get());
  controller->setApplication(&application);
  controller->awakeFromNib(nullptr);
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
  EXPECT_TRUE(runUntil([&] { return application.requests == 1; }));
  EXPECT_EQ(message, "The Calibration Monitor starts from the console. It will quit now.");
  controller->applicationWillTerminate();
  window.setController(nullptr);
}

}  // namespace
}  // namespace velmora::monitor::test
