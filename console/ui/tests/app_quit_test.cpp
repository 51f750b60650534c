// The console ended at each step of its launch and after it, by each way out, over what a user has
// on disk from earlier runs: the remembered media and status columns, the window frame, the SNMP
// community and the consent answer in the user defaults, and the managed list. Every file holds
// afterwards what it held, or what the operator changed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppSpec/AppSpec.h"
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "GAManagementLib/GaManagementLib.h"
#include "GAManagementLib/condition_server.h"
#include "app_fixture.h"
#include "console/presenters/Localized.h"
#include "console/views/OVAppMenuBar.h"
#include "console/views/OVCalibrationViewController.h"
#include "console/views/OVManagedPrinterListWindow.h"
#include "console/views/OVRegisterWindow.h"
#include "console/views/OVSelectionWindow.h"
#include "platform/fake_ui.h"
#include "platform/qt/widget_testing.h"
#include "platform/user_defaults.h"
#include "test_env.h"

namespace velmora::console::test {
namespace {

using platform::qt::testing::child;
using platform::qt::testing::WayOut;
using namespace velmora::gamanagementlib::test;

using velmora::test::readFile;
using velmora::test::writeFile;

// The launch step at which the console is ended.
enum class Step {
  ConsentQuestion,
  PartialListAlert,
  UnreadableListAlert,
  ManagementWindow,
  FirstRefresh,
  Launched
};

const char* stepName(Step step) {
  switch (step) {
    case Step::ConsentQuestion: return "ConsentQuestion";
    case Step::PartialListAlert: return "PartialListAlert";
    case Step::UnreadableListAlert: return "UnreadableListAlert";
    case Step::ManagementWindow: return "ManagementWindow";
    case Step::FirstRefresh: return "FirstRefresh";
    case Step::Launched: return "Launched";
  }
  return "?";
}

// The user's files before the launch, as earlier runs left them.
struct Seeded {
  std::map<std::string, std::string> media;
  CAppSpec::DispItems columns;
  std::string listPath, listText;
  std::string frame = "30 40 1000 700";
  std::string community = "lab-community";
  std::optional<bool> consent;  // none: never answered
  std::string consentVersion;
};

// Ends the console by the way given once the window shown first matches, or when asked.
class WayOutTaker : public QObject {
 public:
  WayOutTaker(WayOut way, app::OVApplication& app) : way_(way), app_(app) { qApp->installEventFilter(this); }
  ~WayOutTaker() override { qApp->removeEventFilter(this); }
  // A modal window whose object name is `dialog` (and, for an alert, whose text is `text`).
  void atDialog(std::string dialog, std::string text = {}) {
    dialog_ = std::move(dialog);
    text_ = std::move(text);
  }
  // Every other alert is answered with its first button, as an operator reading it would.
  void take() {
    if (taken) return;
    taken = true;
    QTimer::singleShot(50, &app_, [this] {
      QWidget* window = app_.mainWindow();
      platform::qt::testing::takeWayOut(
          way_, [this] { app_.menuBar()->action("quitMenuItem")->trigger(); },
          window ? *window : *QApplication::activeModalWidget());
    });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || !dialog->isModal()) return false;
    const std::string name = dialog->objectName().toStdString();
    auto* box = qobject_cast<QMessageBox*>(dialog);
    const std::string text = box ? box->text().toStdString() : std::string();
    if (name == dialog_ && (text_.empty() || text == text_)) {
      take();
    } else if (box) {
      QTimer::singleShot(0, box, [box] {
        if (auto* first = box->findChild<QPushButton*>("alertButton0")) first->click();
      });
    }
    return false;
  }
  bool taken = false;

 private:
  WayOut way_;
  app::OVApplication& app_;
  std::string dialog_, text_;
};

class SeededConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ =
        std::make_unique<platform::test::TestCertificateAuthority>(velmora::test::currentTestRoot() / "tls");
    conditions_ = std::make_unique<ConditionServer>(*ca_);
    conditions_->answer({200, conditionFile("0")});
    setTestEnvironment("JP");
    writeSettingsToUserDefaults(testSettings(conditions_->host(), "", ca_->caFile()));
  }

  // The sample fleet registered, every printer with a remembered medium, the columns as an
  // operator arranged them, and the user defaults of earlier runs.
  void seed(Step step) {
    fleet.start(simulator::sampleFleet());
    if (step == Step::FirstRefresh) {
      simulator::Fault slow;
      slow.service = "print";
      slow.operation = "GetStatus";
      slow.delayMs = 1500;
      fleet.printers().front()->injectFault(slow);
    }
    registerFleet(fleet);
    std::unique_ptr<CAppSpec> spec = loadedAppSpec();
    seeded.listPath = commonutil::joinPath(spec->MngPrinterPath(), spec->MngPrinterName());
    seeded.listText = readFile(seeded.listPath);
    if (step == Step::PartialListAlert) {
      // A USB printer without its location: the load leaves it out and says so.
      const std::string unreadable =
          "<printer><name><![CDATA[Old USB]]></name><model_name>VZ-P7500</model_name>"
          "<serial_number>1</serial_number><mac_address>02:00:5e:00:00:99</mac_address>"
          "<port type=\"usb\" nic_index=\"0\" "
          "option=\"\"></port><support_qolt_service></support_qolt_service>"
          "<calibration_support>0</calibration_support></printer>";
      const size_t end = seeded.listText.find("</printer_list>");
      ASSERT_NE(end, std::string::npos) << seeded.listText;
      seeded.listText.insert(end, unreadable);
    }
    if (step == Step::UnreadableListAlert || step == Step::ManagementWindow) {
      // A list a later version wrote: this console cannot read it.
      const std::string version = "version=\"" + spec->SupportPrinterListVersion() + "\"";
      const size_t root = seeded.listText.find("?>");
      const size_t at = seeded.listText.find(version, root == std::string::npos ? 0 : root);
      ASSERT_NE(at, std::string::npos) << seeded.listText;
      seeded.listText.replace(at, version.size(), "version=\"99.0.0\"");
    }
    writeFile(seeded.listPath, seeded.listText);

    // The first printer's is not the one it is fed: the calibration tab offers it another.
    const char* const media[] = {"custom-media-type-velmora-B2", "custom-media-type-velmora-B1",
                                 "custom-media-type-velmora-A1", "custom-media-type-velmora-A1",
                                 "custom-media-type-velmora-A2"};
    size_t next = 0;
    for (simulator::SimulatedPrinter* printer : fleet.printers())
      seeded.media[printer->snapshot().mac] = media[next++ % std::size(media)];
    seeded.columns = spec->GetDefaultPrinterStatusDispItems();
    for (_tagPrinterStatusDispItem& column : seeded.columns) {
      if (column.id == "port") column.width = 222;
      if (column.id == "serialNumber") column.display = true;
    }
    ASSERT_TRUE(spec->SaveAppSetting(false, 0, seeded.media, seeded.columns));

    platform::UserDefaults defaults;
    ASSERT_TRUE(defaults.setString("MainWindow", seeded.frame));
    ASSERT_TRUE(defaults.setString("SO_SnmpCommunity", seeded.community));
    if (step != Step::ConsentQuestion) {
      seeded.consent = false;
      seeded.consentVersion = spec->RegistryAppVer();
      ASSERT_TRUE(defaults.setBoolean(SETTING_KEY_LICENSE_AGREEMENT, false));
      ASSERT_TRUE(defaults.setString(SETTING_KEY_AGREEMENT_APP_VERSION, seeded.consentVersion));
    }
  }

  // What every file holds now against what it held (with the operator's changes in seeded).
  void expectNothingLost(bool windowShown) {
    std::unique_ptr<CAppSpec> spec = loadedAppSpec();
    EXPECT_EQ(spec->PrinterSelectedMediaList(), seeded.media) << readFile(spec->AppSettingFilePath());
    EXPECT_EQ(spec->PrinterStatusDispItems(), seeded.columns) << readFile(spec->AppSettingFilePath());
    EXPECT_EQ(readFile(seeded.listPath), seeded.listText) << "the managed list";
    platform::UserDefaults defaults;
    EXPECT_EQ(defaults.string("SO_SnmpCommunity"), seeded.community);
    EXPECT_EQ(defaults.boolean(SETTING_KEY_LICENSE_AGREEMENT), seeded.consent);
    EXPECT_EQ(defaults.string(SETTING_KEY_AGREEMENT_APP_VERSION),
              seeded.consent ? std::optional<std::string>(seeded.consentVersion) : std::nullopt);
    const std::optional<std::string> frame = defaults.string("MainWindow");
    ASSERT_TRUE(frame.has_value());
    if (!windowShown) {
      EXPECT_EQ(*frame, seeded.frame);
    } else {
      // The window took the frame; where the desktop put it is its own.
      int x, y, width, height;
      ASSERT_TRUE(app::OVApplication::parseFrame(*frame, x, y, width, height)) << *frame;
      EXPECT_EQ(width, 1000);
      EXPECT_EQ(height, 700);
    }
  }

  simulator::Fleet fleet;
  Seeded seeded;

 private:
  std::unique_ptr<platform::test::TestCertificateAuthority> ca_;
  std::unique_ptr<ConditionServer> conditions_;
};

class ConsoleEndedDuringItsLaunch : public SeededConsole,
                                    public ::testing::WithParamInterface<std::tuple<Step, WayOut>> {};

TEST_P(ConsoleEndedDuringItsLaunch, LosesNothingOnDisk) {
  // Named apart, not bound: the watch below captures the step, and clang 14 cannot capture a
  // structured binding.
  const Step step = std::get<0>(GetParam());
  const auto way = std::get<1>(GetParam());
  if (step == Step::ConsentQuestion && GaManagementLib::getInstance()->isEnableGAFunction())
    GTEST_SKIP() << "the analytics facade is the process's: a console asks for consent once per process";
  seed(step);
  if (HasFatalFailure()) return;
  app::OVApplication console(app::consoleDelegateOptions(), [](int status) { throw LaunchExit{status}; });
  WayOutTaker taker(way, console);
  switch (step) {
    case Step::ConsentQuestion: taker.atDialog("GALicenceAgreement"); break;
    case Step::PartialListAlert:
      taker.atDialog("alert", localizedString("IDS_MSG_OV110") + localizedString("IDS_MSG_OV013") +
                                  localizedFormat("IDS_MSG_LIST_KEPT_AS", {seeded.listPath + ".bad"}));
      break;
    case Step::UnreadableListAlert:
      taker.atDialog("alert", localizedString("IDS_MSG_OV104") +
                                  localizedFormat("IDS_MSG_LIST_KEPT_AS", {seeded.listPath + ".bad"}));
      break;
    case Step::ManagementWindow: taker.atDialog("OVPrinterManagementWindowController"); break;
    case Step::FirstRefresh:
    case Step::Launched: break;
  }
  bool windowShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    views::OVMainWindowController* window = console.mainWindow();
    windowShown = windowShown || (window && window->isVisible());
    if (taker.taken || !window || !window->isVisible()) return;
    OVMainPresenter* shell = console.delegate().presenterBuilder()->mainPresenter();
    if (step == Step::FirstRefresh && shell->isCommunicating()) taker.take();
    if (step == Step::Launched && !shell->isCommunicating()) taker.take();
  });
  watch.start(20);
  EXPECT_EQ(platform::qt::testing::runWithin([&] { return console.run(); }, std::chrono::seconds(60)), 0);
  EXPECT_TRUE(taker.taken) << "the step was not reached";
  EXPECT_TRUE(console.terminating());
  waitFor([] { return commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30));
  expectNothingLost(windowShown);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Step, WayOut>>& info) {
  return std::string(stepName(std::get<0>(info.param))) + "_" +
         platform::qt::testing::wayOutName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, ConsoleEndedDuringItsLaunch,
    ::testing::Combine(::testing::Values(Step::ConsentQuestion, Step::PartialListAlert,
                                         Step::UnreadableListAlert, Step::ManagementWindow,
                                         Step::FirstRefresh, Step::Launched),
                       ::testing::Values(WayOut::Sigterm, WayOut::Quit, WayOut::SessionEnd)),
    caseName);

// The calibration tab's row of a printer, found by its text.
QModelIndex printerRow(QAbstractItemModel& tree, const std::string& name, const QModelIndex& parent = {}) {
  for (int row = 0; row < tree.rowCount(parent); ++row) {
    const QModelIndex index = tree.index(row, 0, parent);
    if (tree.data(index).toString().toStdString().rfind(name + " ", 0) == 0) return index;
    if (const QModelIndex inside = printerRow(tree, name, index); inside.isValid()) return inside;
  }
  return {};
}

// In one run the operator picks another medium for a printer, then removes another printer in the
// printer management (which fetches the calibration information of the new list): the quit saves
// the pick and drops the removed printer's medium, and keeps the others.
TEST_F(SeededConsole, WhatTheOperatorChoseAndRemovedIsWhatTheQuitSaves) {
  seed(Step::Launched);
  app::OVApplication console(app::consoleDelegateOptions(), [](int status) { throw LaunchExit{status}; });
  console.launch();
  OVMainPresenter* shell = console.delegate().presenterBuilder()->mainPresenter();
  ASSERT_TRUE(waitFor([&] { return !shell->isCommunicating(); }, std::chrono::seconds(30)));
  auto* calibration =
      child<views::OVCalibrationViewController>(console.mainWindow(), "OVCalibrationViewController");
  ASSERT_NE(calibration, nullptr);
  child<QTabWidget>(console.mainWindow(), "tabView")->setCurrentIndex(1);
  QTreeView* tree = calibration->printerListView();
  simulator::SimulatedPrinter& picked = *fleet.printers()[0];
  simulator::SimulatedPrinter& removed = *fleet.printers()[4];
  ASSERT_TRUE(waitFor([&] { return printerRow(*tree->model(), picked.name()).isValid(); }));
  tree->selectionModel()->select(printerRow(*tree->model(), picked.name()),
                                 QItemSelectionModel::ClearAndSelect);
  auto* media = child<QComboBox>(calibration, "paperTypePopupButton");
  ASSERT_TRUE(waitFor([&] { return media->count() > 0; }));
  // The medium the printer is fed, which the pop-up offers, in place of the one remembered.
  media->setCurrentIndex(0);
  emit media->activated(0);
  OVPresenterBuilder& builder = *console.delegate().presenterBuilder();
  std::string chosen;
  for (uint32_t id : builder.mngPrinterListModel()->GetCurrentPrinterIds()) {
    CBasePrinterInfo printer;
    if (builder.mngPrinterListModel()->GetCurrentPrinterList()->GetPrinterInfo(id, printer) &&
        printer.MacAddress() == picked.snapshot().mac)
      builder.calibTabInfoMngModel()->GetSelectMedia(id, chosen);
  }
  ASSERT_FALSE(chosen.empty());
  ASSERT_NE(chosen, seeded.media[picked.snapshot().mac]);
  seeded.media[picked.snapshot().mac] = chosen;

  platform::qt::testing::ScriptedDialogRunner runner;
  runner.onShow = [&](QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {  // the removal's question: Yes
      box->findChild<QPushButton*>("alertButton0")->click();
      return;
    }
    auto* panel = dynamic_cast<views::OVPrinterManagementWindow*>(&dialog);
    if (!panel) return;
    for (size_t row = 0; row < panel->printers().size(); ++row)
      if (panel->printers()[row].printerName == removed.name()) panel->tableView()->selectRow(int(row));
    panel->pushRemoveButton();
    panel->pushOKButton();
  };
  console.mainWindow()->printerManagementItem()->trigger();
  ASSERT_TRUE(waitFor([&] { return !shell->isCommunicating(); }, std::chrono::seconds(30)));
  seeded.media.erase(removed.snapshot().mac);
  seeded.listText = readFile(seeded.listPath);  // the operator's new list
  ASSERT_EQ(seeded.listText.find(removed.name()), std::string::npos);

  EXPECT_TRUE(console.terminate());
  waitFor([] { return commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30));
  expectNothingLost(true);
}

// A list this console cannot read (cut short, as a full disk leaves it) is emptied at the start;
// the operator imports the fleet in the printer management the console opens and presses OK: the
// list is saved, and the file as it was stays beside it as "<list>.bad".
TEST_F(SeededConsole, AnUnreadableListSurvivesTheFirstSaveOfThePrinterManagement) {
  seed(Step::Launched);
  const std::string importFile = (velmora::test::currentTestRoot() / "fleet.xml").string();
  writeFile(importFile, seeded.listText);
  const std::string broken = seeded.listText.substr(0, seeded.listText.find("</printer_list>"));
  writeFile(seeded.listPath, broken);
  platform::testing::InstalledFilePanels files;
  files.panels.openAnswer = importFile;

  std::vector<std::string> alerts;
  bool saved = false;
  platform::qt::testing::ScriptedDialogRunner runner;
  runner.onShow = [&](QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      alerts.push_back(box->text().toStdString());
      box->findChild<QPushButton*>("alertButton0")->click();
    } else if (auto* registering = dynamic_cast<views::OVPrinterRegisterWindow*>(&dialog)) {
      child<QPushButton>(registering, "cancelButton")->click();
    } else if (auto* selection = dynamic_cast<views::OVPrinterSelectionWindow*>(&dialog)) {
      QTableWidget* table = child<QTableWidget>(selection, "tableView");
      for (int row = 0; row < table->rowCount(); ++row) table->item(row, 0)->setCheckState(Qt::Checked);
      child<QPushButton>(selection, "okButton")->click();
    } else if (auto* panel = dynamic_cast<views::OVPrinterManagementWindow*>(&dialog)) {
      child<QPushButton>(panel, "importButton")->click();
      child<QPushButton>(panel, "okButton")->click();
      saved = true;
    }
  };
  app::OVApplication console(app::consoleDelegateOptions(), [](int status) { throw LaunchExit{status}; });
  console.launch();
  OVMainPresenter* shell = console.delegate().presenterBuilder()->mainPresenter();
  ASSERT_TRUE(waitFor([&] { return saved && !shell->isCommunicating(); }, std::chrono::seconds(60)));

  const std::string kept = seeded.listPath + ".bad";
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts[0], localizedString("IDS_MSG_OV104") + localizedFormat("IDS_MSG_LIST_KEPT_AS", {kept}));
  EXPECT_EQ(readFile(kept), broken) << "the list as it was";
  CMngPrinterListModel reader(nullptr);
  reader.SetMasterPrinterListFile(seeded.listPath);
  ASSERT_EQ(reader.LoadPrinterList(), 0) << readFile(seeded.listPath);
  EXPECT_EQ(reader.GetCurrentPrinterIds().size(), fleet.printers().size()) << "the imported fleet is saved";
  EXPECT_TRUE(console.terminate());
  waitFor([] { return commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30));
}

}  // namespace
}  // namespace velmora::console::test
