// The printer-management panel end to end under Xvfb: the simulated fleet found over SNMP through
// the real discovery plug-in, two printers ticked and registered (their checks through the real
// device plug-ins), a printer registered already marked and registered once, searches that find
// nothing or cannot run saying so, and a hand-written list file with a hostile printer name
// imported and exported again. Screenshots of the management, register and selection windows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/RunningJobs.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/presenters/PrinterListTransfer.h"
#include "console/testing/RecordingPrinterManagementViews.h"
#include "console/views/OVManagedPrinterListWindow.h"
#include "console/views/OVRegisterWindow.h"
#include "console/views/OVSelectionWindow.h"
#include "platform/fake_ui.h"
#include "platform/qt/widget_testing.h"
#include "platform/user_defaults.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "simulator/snmp_agent.h"
#include "test_env.h"

namespace velmora::console::test {
namespace {

using platform::qt::testing::child;
using platform::qt::testing::clickHeader;
using platform::qt::testing::processEvents;
using platform::qt::testing::ScriptedDialogRunner;
using platform::qt::testing::waitFor;
using platform::qt::testing::writeScreenshot;

// The application spec handed to the panel through settings.appSpec. The 1.0.0 it supports is also
// the version attribute of the hand-written list file that the import test reads.
class ListVersionSpec : public CAppSpec {
 public:
  std::string SupportPrinterListVersion() const override { return "1.0.0"; }
};

// The ports go into a set because printers are found and saved in no fixed order. Two printers at
// one port would collapse into one entry, so tests that care about duplicates compare the size of
// the printer list as well.
std::set<std::string> Ports(CPrinterList* list) {
  std::set<std::string> ports;
  for (const CBasePrinterInfo& printer : list->GetPrinterInfoList()) ports.insert(printer.PortName());
  return ports;
}

// Runs the whole panel against simulated printers on loopback addresses. Each test puts its script
// into runner.onShow, calls RunPrinterManagementPanel, and then compares the return code, the
// alerts, the log and the saved file. Members are destroyed in reverse order, so the settings go
// before the spec they point to and the agents before the fleet they were started on.
class ManagementPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zero means that no port was obtained. The whole fleet shares the one port filled in here, so
    // the printers are told apart by their loopback addresses alone.
    uint16_t port = 0;
    std::vector<simulator::PrinterProfile> profiles = simulator::sampleFleetOnOnePort(port);
    ASSERT_NE(port, 0);
    fleet.start(profiles);
    // The community has to be in the options before the agents start with them. The text is
    // unusual on purpose of the log check in the first test: a match there can only be this name.
    snmp.community = "panel-community-51c2";
    agents.start(fleet, snmp);
    // These variables point the plug-ins at the simulator and must be set before the panel runs.
    // The last argument, 1, overwrites a value left by an earlier test of the same process, whose
    // port may have been another one.
    setenv("VELMORA_PICOTT_DEFAULT_PORT", std::to_string(port).c_str(), 1);
    setenv("VELMORA_QELIDSD_PORT", std::to_string(agents.port()).c_str(), 1);
    setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("VELMORA_QELIDSD_MULTICAST_ADDRESS", "::1", 1);
    // The searches take the community from the operator's search option.
    ASSERT_TRUE(platform::UserDefaults(kDefaults).setString("SO_SnmpCommunity", snmp.community));
    // The model writes the managed list into the directory of the current test. The tests read
    // that file back with a second model, which shows what was really saved rather than what is
    // still in memory.
    model.SetMasterPrinterListFile(ManagedFile());
    // Long enough for the checks to finish in the ordinary tests. The test of the late check
    // lowers it to 2 after this SetUp has run.
    model.SetThreadTimeout(30);
    settings.hopCount = 1;
    settings.searchTimeOut = 1500;
    settings.cancelInterval = 1;  // seconds between cancel checks
    settings.appSpec = &spec;
    settings.defaultsIdentifier = kDefaults;
  }
  static std::string ManagedFile() { return (velmora::test::currentTestRoot() / "managed.xml").string(); }
  // Answers an alert with its first button, recording its text.
  bool AnswerAlert(QDialog& dialog) {
    // A dialog that is no message box gives false, and the script goes on to try its own windows.
    // For this reason each onShow calls this method first and returns at once when the alert has
    // been dealt with.
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (!box) return false;
    alerts.push_back(box->text().toStdString());
    if (QAbstractButton* first = box->findChild<QAbstractButton*>("alertButton0")) first->click();
    return true;
  }

  // SetUp stores the community under this identifier and the panel is given the same one, so both
  // sides work on the same stored search options.
  static constexpr const char* kDefaults = "velmora.management.panel";
  logger::test::ScopedTestLogger log;
  simulator::Fleet fleet;
  simulator::SnmpAgentOptions snmp;
  simulator::FleetSnmpAgents agents;
  ListVersionSpec spec;
  CMngPrinterListModel model{nullptr};
  views::PrinterManagementSettings settings;
  ScriptedDialogRunner runner;
  // Alert texts in the order shown. Tests compare the whole vector, so an alert nobody expected
  // fails them just as a missing one does.
  std::vector<std::string> alerts;
};

// The script is entered twice, one call inside the other: first for the management window, whose
// Register button opens the register window, and then for that window. The inner call searches,
// ticks and presses OK; the outer one then goes on after its click and waits for the merge.
TEST_F(ManagementPanel, TwoPrintersFoundOverSnmpAreRegisteredAndSaved) {
  std::set<std::string> ticked;
  size_t found = 0;
  runner.onShow = [&](QDialog& dialog) {
    if (AnswerAlert(dialog)) return;
    if (auto* registering = dynamic_cast<views::OVPrinterRegisterWindow*>(&dialog)) {
      // Entry 0 searches without an address, so the address field is left alone.
      child<QComboBox>(registering, "searchTypePopupButton")->setCurrentIndex(0);
      child<QPushButton>(registering, "searchButton")->click();
      // Both conditions are needed: five rows may be there while the search still runs, and a row
      // arriving later would shift the rows that are ticked below.
      ASSERT_TRUE(waitFor([&] { return !registering->searching() && registering->printers().size() >= 5; },
                          std::chrono::seconds(30)))
          << registering->printers().size() << " found, searching " << registering->searching();
      found = registering->printers().size();
      QTableWidget* table = child<QTableWidget>(registering, "tableView");
      clickHeader(*table, 1);  // found in arrival order, shown by port: a second click reverses
      clickHeader(*table, 1);
      // Neighbouring rows are compared, starting with row 1 against row 0. Strictly greater means
      // that the order is descending and also that no port is listed twice.
      for (int row = 1; row < table->rowCount(); ++row)
        EXPECT_GT(views::comparePort(table->item(row - 1, 1)->text().toStdString(),
                                     table->item(row, 1)->text().toStdString()),
                  0);
      // Rows 0 and 2 of the sorted table are ticked and their ports noted from the same rows. If a
      // tick were booked by arrival order instead, the saved ports would differ from this set at
      // the end of the test.
      for (int row : {0, 2}) {
        table->item(row, 0)->setCheckState(Qt::Checked);
        ticked.insert(table->item(row, 1)->text().toStdString());
      }
      writeScreenshot(*registering, "management/register_window");
      child<QPushButton>(registering, "okButton")->click();
      return;
    }
    // Whatever is neither an alert nor the register window has to be the management window. The
    // message names the dialog that came up otherwise.
    auto* panel = dynamic_cast<views::OVPrinterManagementWindow*>(&dialog);
    ASSERT_NE(panel, nullptr) << dialog.objectName().toStdString();
    child<QPushButton>(panel, "registerButton")->click();
    // The merge goes on after the register window has closed, so the size alone is not enough: the
    // buttons are enabled again and the list is complete only when processing has ended too.
    ASSERT_TRUE(waitFor([&] { return !panel->isProcessing() && panel->printers().size() == 2; },
                        std::chrono::seconds(60)));
    EXPECT_TRUE(child<QPushButton>(panel, "exportButton")->isEnabled()) << "enabled again after the merge";
    ASSERT_TRUE(platform::qt::testing::giveKeyboardFocus(*child<QTableWidget>(panel, "tableView")));
    writeScreenshot(*panel, "management/management_window");
    child<QPushButton>(panel, "okButton")->click();
  };
  testing::RecordingUsage usage;
  settings.usage = &usage;
  // The panel gives 1 when the list was saved and 2 when it was not. Here the merge of the two
  // printers has saved it.
  EXPECT_EQ(views::RunPrinterManagementPanel(&model, settings), 1);
  EXPECT_EQ(found, fleet.printers().size());
  ASSERT_EQ(usage.events.size(), 2u);
  for (const auto& [event, parameters] : usage.events) {
    EXPECT_EQ(event, "RegisterPrinter");
    // Code 2 stands for a printer connected over IPv4, as the test of the connect types in the
    // widget tests spells out.
    EXPECT_EQ(parameters.at("ConnectType"), "2");
    EXPECT_TRUE(parameters.at("ModelName") == "VZ-P7500" || parameters.at("ModelName") == "VZ-P9500");
  }
  for (const std::string& record : log.records())
    EXPECT_EQ(record.find(snmp.community), std::string::npos) << "the community name was logged: " << record;
  EXPECT_EQ(alerts, std::vector<std::string>{});
  // A fresh model knows nothing of the run above, so whatever it lists comes from the file.
  CMngPrinterListModel reread(nullptr);
  reread.SetMasterPrinterListFile(ManagedFile());
  ASSERT_EQ(reread.LoadPrinterList(), 0);
  EXPECT_EQ(Ports(reread.GetCurrentPrinterList()), ticked);
  for (const CBasePrinterInfo& printer : reread.GetCurrentPrinterList()->GetPrinterInfoList())
    EXPECT_FALSE(printer.MacAddress().empty()) << printer.PortName();
}

// A printer of the fleet is managed already: the register window marks it among the five found and
// says so under the list; ticked again with a new one, it is not registered a second time (its
// MAC address, read by the checks, is the managed one's), and the panel says why.
TEST_F(ManagementPanel, APrinterRegisteredAlreadyIsMarkedAndRegisteredOnce) {
  // The managed printer is built from the simulator's own profile of sim-lab-1. Serial number, MAC
  // address and port therefore agree with what the search and the checks will read from that
  // printer.
  const simulator::PrinterProfile known = fleet.printer("sim-lab-1").snapshot();
  CBasePrinterInfo managed;
  managed.SetDisplayName("Lab one");
  managed.SetModelName(known.model);
  managed.SetSerialNo(known.serial);
  managed.SetMacAddress(known.mac);
  managed.SetPortName(known.address);
  managed.SetPortType("ipv4");
  managed.SetCalibrationAvailable(true);
  CPrinterList list;
  list.Add(managed);
  // The list has to be in the model before the panel starts, because the register window compares
  // what it finds with the printers managed by then.
  model.ChangeCurrentPrinterList(list);
  runner.onShow = [&](QDialog& dialog) {
    if (AnswerAlert(dialog)) return;
    if (auto* registering = dynamic_cast<views::OVPrinterRegisterWindow*>(&dialog)) {
      child<QComboBox>(registering, "searchTypePopupButton")->setCurrentIndex(0);
      child<QPushButton>(registering, "searchButton")->click();
      QLabel* outcome = child<QLabel>(registering, "searchOutcomeText");
      // The outcome text stays empty until a search has ended, so a text together with an idle
      // window means that the final count is in place.
      ASSERT_TRUE(waitFor([&] { return !registering->searching() && !outcome->text().isEmpty(); },
                          std::chrono::seconds(30)));
      EXPECT_EQ(outcome->text().toStdString(), "Printers found: 5. Registered already: 1.");
      QTableWidget* table = child<QTableWidget>(registering, "tableView");
      clickHeader(*table, 1);  // by port: the managed printer first
      ASSERT_EQ(table->rowCount(), 5);
      EXPECT_EQ(table->item(0, 1)->text().toStdString(), known.address);
      EXPECT_EQ(table->item(0, 2)->text().toStdString(), console::localizedString("IDS_OV_REGISTERED"));
      // The other four rows keep an empty third column, which shows that the mark follows the
      // printer and is not put on the whole list.
      for (int row = 1; row < table->rowCount(); ++row) EXPECT_EQ(table->item(row, 2)->text(), "") << row;
      for (int row : {0, 1}) table->item(row, 0)->setCheckState(Qt::Checked);
      writeScreenshot(*registering, "management/register_window_registered_already");
      child<QPushButton>(registering, "okButton")->click();
      return;
    }
    auto* panel = dynamic_cast<views::OVPrinterManagementWindow*>(&dialog);
    ASSERT_NE(panel, nullptr);
    child<QPushButton>(panel, "registerButton")->click();
    // The wait is for the end of processing only and not for a size. A wrong merge then fails the
    // next line with the size it produced instead of running into the timeout.
    ASSERT_TRUE(waitFor([&] { return !panel->isProcessing(); }, std::chrono::seconds(60)));
    EXPECT_EQ(panel->printers().size(), 2u) << "the managed printer and the new one, each once";
    child<QPushButton>(panel, "okButton")->click();
  };
  EXPECT_EQ(views::RunPrinterManagementPanel(&model, settings), 1);
  EXPECT_EQ(alerts, std::vector<std::string>{console::localizedString("IDS_MSG_REGISTERED_ONCE")});
  EXPECT_TRUE(log.logged("printers registered already were not added again."));
  CMngPrinterListModel reread(nullptr);
  reread.SetMasterPrinterListFile(ManagedFile());
  ASSERT_EQ(reread.LoadPrinterList(), 0);
  EXPECT_EQ(Ports(reread.GetCurrentPrinterList()), (std::set<std::string>{"127.0.0.2", "127.0.0.3"}));
}

// A search that finds nothing says that no printer answered where it asked, and one that cannot
// run says why: here the community name in the search options holds a blank, and then, with the
// search options at their default, the installation's own community setting does.
TEST_F(ManagementPanel, SearchesThatFindNothingOrCannotRunSayWhy) {
  std::vector<std::string> outcomes;
  runner.onShow = [&](QDialog& dialog) {
    if (AnswerAlert(dialog)) return;
    if (auto* registering = dynamic_cast<views::OVPrinterRegisterWindow*>(&dialog)) {
      QLabel* outcome = child<QLabel>(registering, "searchOutcomeText");
      child<QComboBox>(registering, "searchTypePopupButton")->setCurrentIndex(1);
      const struct {
        const char* address;
        const char* community;
        const char* installation;  // the search stand-in's own community setting, or none
        const char* screenshot;
      } searches[] = {{"127.0.0.9", "panel-community-51c2", nullptr, "management/register_window_no_answer"},
                      {"127.0.0.2", "two words", nullptr, "management/register_window_cannot_run"},
                      {"127.0.0.2", "", "two words", "management/register_window_installation_community"}};
      for (const auto& search : searches) {
        // The option is written anew before each search, as it is read when the search runs. In
        // the third round it is empty, which lets the installation's own setting decide.
        ASSERT_TRUE(platform::UserDefaults(kDefaults).setString("SO_SnmpCommunity", search.community));
        // The variable is removed for the rounds that have no installation setting, so that a
        // value from the surrounding environment cannot change their outcome.
        if (search.installation)
          setenv("VELMORA_QELIDSD_COMMUNITY", search.installation, 1);
        else
          unsetenv("VELMORA_QELIDSD_COMMUNITY");
        child<QLineEdit>(registering, "ipAddressTextField")->setText(search.address);
        child<QPushButton>(registering, "searchButton")->click();
        ASSERT_TRUE(waitFor([&] { return !registering->searching() && !outcome->text().isEmpty(); },
                            std::chrono::seconds(30)));
        // Three different texts are expected, so a text left standing from the previous search
        // would be recorded twice and fail the comparison below.
        outcomes.push_back(outcome->text().toStdString());
        writeScreenshot(*registering, search.screenshot);
      }
      EXPECT_TRUE(registering->printers().empty());
      child<QPushButton>(registering, "cancelButton")->click();
      return;
    }
    auto* panel = dynamic_cast<views::OVPrinterManagementWindow*>(&dialog);
    ASSERT_NE(panel, nullptr);
    child<QPushButton>(panel, "registerButton")->click();
    // The click above returns only when the register window has been closed, so this cancels a
    // panel that is idle again. Nothing was registered, hence the 2 expected from the run.
    child<QPushButton>(panel, "cancelButton")->click();
  };
  EXPECT_EQ(views::RunPrinterManagementPanel(&model, settings), 2);
  EXPECT_EQ(outcomes,
            (std::vector<std::string>{"No printer answered at 127.0.0.9. Check the address and the SNMP "
                                      "community name (Search Options...).",
                                      console::localizedString("IDS_MSG_SEARCH_COMMUNITY"),
                                      console::localizedString("IDS_MSG_SEARCH_COMMUNITY_SETTING")}));
  EXPECT_EQ(alerts, std::vector<std::string>{});
  EXPECT_TRUE(log.logged("printer search ended without a full list: 0 found."));
}

// The search finds the printer in time, but its check runs past the deadline. The panel must then
// give up on the merge, show one alert and keep its list empty, while the check itself is still
// under way in the background.
TEST_F(ManagementPanel, APrinterCheckThatOutlivesItsDeadlineIsReportedAndMergesNothing) {
  model.SetThreadTimeout(2);
  // The injected delay of 8000 far exceeds the deadline of 2 set above. Only this printer is
  // slowed down; it is the one searched for at 127.0.0.4.
  fleet.printer("sim-lab-3").injectFault({simulator::FaultKind::Delay, "", "", 8000});
  runner.onShow = [&](QDialog& dialog) {
    if (AnswerAlert(dialog)) return;
    if (auto* registering = dynamic_cast<views::OVPrinterRegisterWindow*>(&dialog)) {
      child<QComboBox>(registering, "searchTypePopupButton")->setCurrentIndex(1);
      child<QLineEdit>(registering, "ipAddressTextField")->setText("127.0.0.4");
      child<QPushButton>(registering, "searchButton")->click();
      ASSERT_TRUE(waitFor([&] { return !registering->searching() && registering->printers().size() == 1; },
                          std::chrono::seconds(30)));
      child<QTableWidget>(registering, "tableView")->item(0, 0)->setCheckState(Qt::Checked);
      child<QPushButton>(registering, "okButton")->click();
      return;
    }
    auto* panel = dynamic_cast<views::OVPrinterManagementWindow*>(&dialog);
    ASSERT_NE(panel, nullptr);
    child<QPushButton>(panel, "registerButton")->click();
    // The click returns while the merge still runs in the background, so the busy state can be
    // seen here directly. These checks have to stay ahead of the wait below.
    EXPECT_TRUE(panel->isProcessing());
    EXPECT_FALSE(child<QPushButton>(panel, "okButton")->isEnabled())
        << "no OK while the merge writes the list";
    ASSERT_TRUE(waitFor([&] { return !panel->isProcessing(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(panel->printers().empty());
    child<QPushButton>(panel, "cancelButton")->click();
  };
  EXPECT_EQ(views::RunPrinterManagementPanel(&model, settings), 2);
  EXPECT_EQ(alerts, std::vector<std::string>{console::localizedString("IDS_MSG_OV060")});
  EXPECT_TRUE(log.logged("Faital Error in GetAddedPrinterList(WithCommunication). "));
  // The panel has returned but the late check may still use the printer. Waiting here keeps the
  // fixture from tearing down the fleet and the model under a running job.
  EXPECT_TRUE(commonutil::WaitForRunningJobs(30000)) << "the late check ends";
}

// Importing goes through the selection window, so the script is again entered a second time from
// within the click. Of the three printers in the file the panel takes all, while the export leaves
// the USB printer out.
TEST_F(ManagementPanel, AHandWrittenListWithAHostileNameIsImportedAndExportedAgain) {
  // The name joins markup, format directives, path parts and a character of three UTF-8 bytes. It
  // has to come through import, display and export byte for byte, without being interpreted
  // anywhere.
  const std::string hostile = "<b>Lab</b> %@ %n %1$@ ../../etc/passwd \xE2\x80\xAE";
  const std::string importFile = (velmora::test::currentTestRoot() / "hand.xml").string();
  // In the file the angle brackets of the name are XML entities, so the reader has to turn them
  // back for the name to equal the text above.
  velmora::test::writeFile(
      importFile,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mngprinter version=\"1.0.0\"><app_info key=\"OV\"/>"
      "<printer_list>"
      "<printer><name>&lt;b&gt;Lab&lt;/b&gt; %@ %n %1$@ ../../etc/passwd \xE2\x80\xAE</name>"
      "<model_name>VZ-P9500</model_name><serial_number>S-71</serial_number>"
      "<mac_address>02:00:5E:00:07:01</mac_address><port type=\"ipv4\" "
      "option=\"0\">127.0.0.2</port></printer>"
      "<printer><name>Plain</name><model_name>VZ-P7500</model_name><serial_number>S-72</serial_number>"
      "<mac_address>02:00:5E:00:07:02</mac_address><port type=\"ipv4\" "
      "option=\"0\">127.0.0.3</port></printer>"
      "<printer><name>Desk</name><model_name>VZ-P7500</model_name><serial_number>S-73</serial_number>"
      "<mac_address>02:00:5E:00:07:03</mac_address><port type=\"usb\" option=\"0\" "
      "location_id=\"3\">usb3</port>"
      "</printer></printer_list></mngprinter>\n");
  const std::string exportFile = (velmora::test::currentTestRoot() / "exported.xml").string();
  // While this object lives, the file panels answer with the two paths below, so the Import and
  // Export buttons run without a real file dialog.
  platform::testing::InstalledFilePanels files;
  files.panels.openAnswer = importFile;
  files.panels.saveAnswer = exportFile;

  std::vector<std::string> names;
  runner.onShow = [&](QDialog& dialog) {
    if (AnswerAlert(dialog)) return;
    if (auto* selection = dynamic_cast<views::OVPrinterSelectionWindow*>(&dialog)) {
      QTableWidget* table = child<QTableWidget>(selection, "tableView");
      ASSERT_EQ(table->rowCount(), 3);
      for (int row = 0; row < 3; ++row) table->item(row, 0)->setCheckState(Qt::Checked);
      writeScreenshot(*selection, "management/selection_window");
      child<QPushButton>(selection, "okButton")->click();
      return;
    }
    auto* panel = dynamic_cast<views::OVPrinterManagementWindow*>(&dialog);
    ASSERT_NE(panel, nullptr) << dialog.objectName().toStdString();
    child<QPushButton>(panel, "importButton")->click();
    // Read between import and export, when the selection window has closed and the panel already
    // shows the imported rows.
    for (const OVPrinterRow& row : panel->printers()) names.push_back(row.printerName);
    child<QPushButton>(panel, "exportButton")->click();
    child<QPushButton>(panel, "okButton")->click();
  };
  EXPECT_EQ(views::RunPrinterManagementPanel(&model, settings), 1) << "the export applied the list";

  EXPECT_EQ(names, (std::vector<std::string>{hostile, "Plain", "Desk"}));
  using console::localizedString;
  EXPECT_EQ(alerts,
            (std::vector<std::string>{localizedString("IDS_MSG_OV217"), localizedString("IDS_MSG_OV103"),
                                      localizedString("IDS_MSG_OV010")}));
  // Both files go through the same import, so the comparison is of printer records and does not
  // depend on how either file is laid out.
  CMngPrinterListModel imported(nullptr), exported(nullptr);
  ASSERT_EQ(imported.Import(importFile.c_str()), 0);
  ASSERT_EQ(exported.Import(exportFile.c_str()), 0);
  struct Record {
    std::string name, model, serial, mac, port, type;
    bool operator==(const Record&) const = default;
  };
  // With exportable set, USB and IPv6 printers are left out, just as the export leaves them out.
  // Of the three imported printers Desk, on usb3, drops out and two remain.
  auto records = [](CMngPrinterListModel& from, bool exportable) {
    std::vector<Record> out;
    for (const CBasePrinterInfo& p : from.GetSearchPrinterList()->GetPrinterInfoList())
      if (!exportable || (p.PortType() != "usb" && p.PortType() != "ipv6"))
        out.push_back(
            {p.DisplayName(), p.ModelName(), p.SerialNo(), p.MacAddress(), p.PortName(), p.PortType()});
    return out;
  };
  // The exported file is read without the filter. Had the USB printer been written as well, there
  // would be three records here against two and the comparison would fail.
  const std::vector<Record> written = records(exported, false);
  EXPECT_EQ(written, records(imported, true));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].name, hostile);
}

// An imported printer named with 250 characters: its name column keeps its width, the port stays
// in view.
TEST(SelectionWindow, APrinterNameOf250CharactersLeavesThePortInView) {
  logger::test::ScopedTestLogger log;
  CMngPrinterListModel model(nullptr);
  OVPrinterManagementPresenter presenter(model, 1, 3000, 1);
  std::string longName;
  // The phrase has 68 characters, so four rounds give 272 and the resize cuts them to exactly 250.
  while (longName.size() < 250)
    longName += "Proofing printer of the colour laboratory, east wing, second floor. ";
  longName.resize(250);
  const std::pair<std::string, const char*> printers[] = {
      {longName, "192.168.20.14"}, {"Plain", "192.168.20.3"}, {"Desk", "usb3"}};
  for (const auto& [name, port] : printers) {
    CBasePrinterInfo printer;
    printer.SetDisplayName(name);
    printer.SetPortName(port);
    // rfind with position 0 is a test of the prefix: usb3 becomes a USB printer, the two dotted
    // addresses become IPv4 ones.
    printer.SetPortType(std::string(port).rfind("usb", 0) == 0 ? "usb" : "ipv4");
    model.GetSearchPrinterList()->Add(printer);
  }
  // The window fills its table from the search list while it is constructed, so the printers have
  // to be added before this line.
  views::OVPrinterSelectionWindow window(&presenter);
  QTableWidget* table = child<QTableWidget>(&window, "tableView");
  ASSERT_EQ(table->rowCount(), 3);
  table->item(0, 0)->setCheckState(Qt::Checked);
  window.show();
  // The column positions are settled only after the window has been shown and its layout events
  // handled; measured earlier they could still be those of an unlaid window.
  processEvents(50);
  EXPECT_EQ(table->horizontalHeader()->sectionSize(0), 200);
  // The port column starts at this position of the viewport. At least 80 pixels of it have to lie
  // inside, enough to read the address.
  EXPECT_LT(table->horizontalHeader()->sectionViewportPosition(1) + 80, table->viewport()->width());
  writeScreenshot(window, "management/selection_window_long_name");
}

}  // namespace
}  // namespace velmora::console::test
