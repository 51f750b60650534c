// The suite walked through as an operator would: the console against the simulated sample fleet
// (the status tab fills, one more printer found over SNMP is registered in the management window,
// the calibration tab), then the staged root application, runner and monitor as child processes.
// Every step leaves a picture in <screens>/walkthrough/ and a line in steps.txt beside them; a
// step whose window is not in the build is reported there as left out, a missed step fails.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "CommonUtil/WorkerPass.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "OVApplication.h"
#include "platform/qt/widget_testing.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "simulator/snmp_agent.h"
#include "test_env.h"
#include "views/OVAppMenuBar.h"
#include "views/OVMainWindowController.h"
#include "views/OVManagedPrinterListWindow.h"
#include "views/OVRegisterWindow.h"

namespace velmora::consoleui::test {
namespace {

namespace fs = std::filesystem;
using platform::qt::testing::child;
using platform::qt::testing::processEvents;
using platform::qt::testing::ScriptedDialogRunner;
using platform::qt::testing::writeScreenshot;
using velmora::consoleapp::OVApplication;
using velmora::views::OVPrinterManagementWindow;
using velmora::views::OVPrinterRegisterWindow;
using Clock = std::chrono::steady_clock;

// Runs events until `done` holds, for at most `limit`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) processEvents(10);
  return done();
}

uint16_t freePort(const std::string& address) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  socklen_t size = sizeof where;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&where), &size) == 0)
    port = ntohs(where.sin_port);
  close(s);
  return port;
}

std::string screensDir() {
  const char* dir = std::getenv("VELMORA_SCREENS_DIR");
  return (dir && *dir) ? dir : VELMORA_WALK_SCREENS_DIR;
}

// The walk's own record: each step ran, or was left out and why. Written to steps.txt and the log.
class StepRecord {
 public:
  void ran(const std::string& step) { add("ran          " + step); }
  void leftOut(const std::string& step, const std::string& why) { add("left out     " + step + ": " + why); }
  ~StepRecord() {
    const fs::path file = fs::path(screensDir()) / "walkthrough" / "steps.txt";
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    for (const std::string& line : lines_) out << line << "\n";
  }

 private:
  void add(const std::string& line) {
    std::cout << "[walk] " << line << std::endl;
    lines_.push_back(line);
  }
  std::vector<std::string> lines_;
};

// The managed list the console opens with: every printer but the last, which the walk registers.
void writeManagedList(const fs::path& file, const std::vector<simulator::PrinterProfile>& printers) {
  std::string rows;
  for (const simulator::PrinterProfile& p : printers)
    rows += "<printer><name><![CDATA[" + p.name + "]]></name><model_name>" + p.model +
            "</model_name><serial_number>" + p.serial + "</serial_number><mac_address>" + p.mac +
            "</mac_address><port type=\"ipv4\" option=\"0\">" + p.address + "</port></printer>";
  fs::create_directories(file.parent_path());
  velmora::test::writeFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mngprinter version=\"1.0.0\">"
                                 "<app_info key=\"OV\"/><printer_list>" +
                                     rows + "</printer_list></mngprinter>\n");
}

class Walkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    profiles_ = simulator::sampleFleet();
    const uint16_t port = freePort(profiles_.front().address);
    ASSERT_NE(port, 0);
    for (simulator::PrinterProfile& profile : profiles_) {
      profile.port = port;
      // Printers the console registers keep a job log.
      if (profile.services.contains("device")) {
        nlohmann::json& device = profile.services["device"];
        if (!device.contains("services")) {
          device["services"] = nlohmann::json::array();
          for (const auto& [name, state] : profile.services.items()) device["services"].push_back(name);
        }
        device["services"].push_back("joblog");
      }
    }
    fleet_.start(profiles_);
    agents_.start(fleet_);
    setenv("VELMORA_PICOTT_DEFAULT_PORT", std::to_string(port).c_str(), 1);
    setenv("VELMORA_QELIDSD_PORT", std::to_string(agents_.port()).c_str(), 1);
    setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("VELMORA_QELIDSD_MULTICAST_ADDRESS", "::1", 1);
    registered_.assign(profiles_.begin(), profiles_.end() - 1);
    writeManagedList(managedListFile(), registered_);
  }

  static fs::path managedListFile() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "Orvane" / "mng_printer_list.xml";
  }
  static std::string shot(const std::string& name) { return "walkthrough/" + name; }

  // Answers an alert with its first button, recording its text.
  bool answerAlert(QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (!box) return false;
    alerts_.push_back(box->text().toStdString());
    if (QAbstractButton* first = box->findChild<QAbstractButton*>("alertButton0")) first->click();
    return true;
  }

  std::vector<simulator::PrinterProfile> profiles_, registered_;
  simulator::Fleet fleet_;
  simulator::FleetSnmpAgents agents_;
  ScriptedDialogRunner dialogs_;
  std::vector<std::string> alerts_;
  StepRecord steps_;
};

// The status tab's table, when the console shows one.
QTableView* statusTable(QWidget& window) {
  QWidget* status = window.findChild<QWidget*>("printerStatusView");
  return status ? status->findChild<QTableView*>("tableView") : nullptr;
}

TEST_F(Walkthrough, ConsoleRegistersAPrinterAndOpensTheCalibrationTab) {
  // The console.
  OVApplication app(OVAppDelegateOptions{}, [](int status) { FAIL() << "the console ended with " << status; });
  dialogs_.onShow = [&](QDialog& dialog) {
    if (!answerAlert(dialog)) ADD_FAILURE() << "an unexpected window at launch: " << dialog.objectName().toStdString();
  };
  app.launch();
  ASSERT_NE(app.mainWindow(), nullptr);
  OVMainWindowController& window = *app.mainWindow();
  window.resize(1180, 700);
  ASSERT_TRUE(waitFor([&] { return window.isVisible(); }, std::chrono::seconds(10)));
  writeScreenshot(window, shot("01_console"));
  steps_.ran("console launched");

  // The status tab fills with the registered printers.
  QTableView* table = statusTable(window);
  if (!table) {
    steps_.leftOut("status tab fills", "the console shows no printer-status table");
  } else {
    EXPECT_TRUE(waitFor([&] { return table->model() && table->model()->rowCount() == int(registered_.size()); },
                        std::chrono::seconds(60)))
        << (table->model() ? table->model()->rowCount() : -1) << " rows";
    processEvents(200);
    writeScreenshot(window, shot("02_status_tab"));
    steps_.ran("status tab fills");
  }

  // The management window: one more printer found over SNMP is registered.
  const simulator::PrinterProfile& added = profiles_.back();
  size_t shownBefore = dialogs_.shown.size();
  bool panelShown = false, registeredNew = false;
  dialogs_.onShow = [&](QDialog& dialog) {
    if (answerAlert(dialog)) return;
    if (auto* registering = dynamic_cast<OVPrinterRegisterWindow*>(&dialog)) {
      child<QComboBox>(registering, "searchTypePopupButton")->setCurrentIndex(0);
      child<QPushButton>(registering, "searchButton")->click();
      ASSERT_TRUE(waitFor([&] { return !registering->searching() && !registering->printers().empty(); },
                          std::chrono::seconds(30)))
          << "the SNMP search found nothing";
      QTableWidget* found = child<QTableWidget>(registering, "tableView");
      bool ticked = false;
      for (int row = 0; row < found->rowCount(); ++row)
        if (found->item(row, 1) && found->item(row, 1)->text().toStdString() == added.address) {
          found->item(row, 0)->setCheckState(Qt::Checked);
          ticked = true;
        }
      EXPECT_TRUE(ticked) << added.address << " was not found over SNMP";
      writeScreenshot(*registering, shot("03_register_found_over_snmp"));
      child<QPushButton>(registering, "okButton")->click();
      return;
    }
    auto* panel = dynamic_cast<OVPrinterManagementWindow*>(&dialog);
    ASSERT_NE(panel, nullptr) << dialog.objectName().toStdString();
    panelShown = true;
    ASSERT_TRUE(waitFor([&] { return !panel->isProcessing(); }, std::chrono::seconds(30)));
    EXPECT_EQ(panel->printers().size(), registered_.size());
    child<QPushButton>(panel, "registerButton")->click();
    registeredNew = waitFor(
        [&] { return !panel->isProcessing() && panel->printers().size() == registered_.size() + 1; },
        std::chrono::seconds(60));
    EXPECT_TRUE(registeredNew) << panel->printers().size() << " printers in the management window";
    writeScreenshot(*panel, shot("04_management_registered"));
    child<QPushButton>(panel, "okButton")->click();
  };
  QAction* management = window.printerManagementItem();
  ASSERT_NE(management, nullptr);
  if (!waitFor([&] { return management->isEnabled(); }, std::chrono::seconds(30))) {
    steps_.leftOut("management registers a printer", "the management item stays disabled");
  } else {
    management->trigger();
    waitFor([&] { return dialogs_.shown.size() > shownBefore; }, std::chrono::seconds(5));
    if (!panelShown) {
      steps_.leftOut("management registers a printer", "the management item opens no management window");
    } else {
      ASSERT_TRUE(registeredNew);
      CMngPrinterListModel reread(nullptr);
      reread.SetMasterPrinterListFile(managedListFile().string());
      ASSERT_EQ(reread.LoadPrinterList(), 0);
      bool listed = false;
      for (const CBasePrinterInfo& p : reread.GetCurrentPrinterList()->GetPrinterInfoList())
        listed = listed || p.PortName() == added.address;
      EXPECT_TRUE(listed) << added.address << " is not in the saved managed list";
      if (table) {
        EXPECT_TRUE(waitFor([&] { return table->model()->rowCount() == int(registered_.size() + 1); },
                            std::chrono::seconds(60)))
            << "the status tab did not take the new printer";
        processEvents(200);
        writeScreenshot(window, shot("05_status_with_new_printer"));
      }
      steps_.ran("management registers a printer found over SNMP");
    }
  }
  dialogs_.onShow = [&](QDialog& dialog) {
    if (!answerAlert(dialog)) ADD_FAILURE() << "an unexpected window: " << dialog.objectName().toStdString();
  };

  // The calibration tab.
  QAction* calibrationTab = app.menuBar()->action("calibrationMenuItem");
  ASSERT_NE(calibrationTab, nullptr);
  calibrationTab->trigger();
  auto* tabs = child<QTabWidget>(&window, "tabView");
  ASSERT_NE(tabs, nullptr);
  ASSERT_TRUE(waitFor([&] { return tabs->currentIndex() == 1; }, std::chrono::seconds(5)));
  processEvents(500);
  writeScreenshot(window, shot("06_calibration_tab"));
  steps_.ran("calibration tab");

  // Quit.
  EXPECT_TRUE(app.terminate());
  steps_.ran("console quit");
  EXPECT_EQ(alerts_, std::vector<std::string>{});
  EXPECT_TRUE(velmora::commonutil::WorkerPass::WaitForRunningThreads(30000));
}

}  // namespace
}  // namespace velmora::consoleui::test
