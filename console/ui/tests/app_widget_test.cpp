// The console application under offscreen with the real plug-ins: its window, menus and the one
// termination path every way out takes; with its real pieces, the status tab over the simulated
// fleet, the quit's wait, the refused power-off and the management panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "AppSpec/AppSpec.h"
#include "app_fixture.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/testing/RecordingPrinterManagementViews.h"
#include "console/testing/ShellFakes.h"
#include "console/views/OVAppMenuBar.h"
#include "console/views/OVCalibrationViewController.h"
#include "console/views/OVMainWindowController.h"
#include "console/views/OVManagedPrinterListWindow.h"
#include "console/views/OVPrinterStatusViewController.h"
#include "console/views/OVProgressWindowController.h"
#include "platform/qt/widget_testing.h"
#include "platform/user_defaults.h"

namespace velmora::console::test {

using testing::Journal;
using testing::ScriptedManagementWindows;
using testing::ShellJournal;

namespace {

using platform::qt::testing::child;
using platform::qt::testing::processEvents;

// The console of a first start, no printer managed yet: the management window its launch opens is
// cancelled (the console's own windows are the subject of ConsoleWithItsPieces).
struct Console {
  RecordedAlerts recorded;
  ShellJournal journal{consoleLogPath()};
  std::unique_ptr<app::OVApplication> app;

  explicit Console(platform::MainBundle bundle = platform::mainBundle()) {
    logDebugLines();
    OVAppDelegateOptions options = app::consoleDelegateOptions();
    options.bundle = std::move(bundle);
    const auto consolePieces = options.factories.mainPresenterMade;
    options.factories.mainPresenterMade = [this, consolePieces](OVMainPresenter& presenter,
                                                                const OVMainPresenterParts& parts) {
      consolePieces(presenter, parts);
      auto windows = std::make_unique<ScriptedManagementWindows>();
      windows->management = [this](OVPrinterManagementPresenter*) {
        journal.push("management");
        return 0;
      };
      presenter.setManagementWindows(std::move(windows));
    };
    app = std::make_unique<app::OVApplication>(std::move(options),
                                               [](int status) { throw LaunchExit{status}; });
  }
  views::OVMainWindowController& window() { return *app->mainWindow(); }
  OVMainPresenter* presenter() { return mainPresenterOf(app.get()); }
};

TEST(ConsoleApplication, LaunchReachesTheMainWindow) {
  Console console;
  console.app->launch();
  views::OVMainWindowController& window = console.window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Orvane");
  auto* tabs = child<QTabWidget>(&window, "tabView");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->widget(0)->objectName(), "printerInfoBaseView");
  EXPECT_EQ(tabs->widget(1)->objectName(), "calibrationBaseView");
  EXPECT_EQ(tabs->tabText(0), "Printer Status");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_NE(child<QToolBar>(&window, "toolBar"), nullptr);
  EXPECT_NE(child<QWidget>(&window, "statusBarView"), nullptr);
  EXPECT_NE(child<QWidget>(&window, "mainView"), nullptr);
  for (const char* item : {"printerManagementItem", "printerInfoItem", "addPrinterItem"})
    EXPECT_NE(child<QAction>(&window, item), nullptr) << item;
  EXPECT_EQ(window.printerManagementItem()->toolTip(), "Printer Management");
  // The first start opened the management window; with no printer management is offered once the
  // (empty) refresh has ended, printer information not.
  EXPECT_EQ(console.journal.count("management"), 1);
  EXPECT_TRUE(waitFor([&] { return window.printerManagementItem()->isEnabled(); }));
  EXPECT_FALSE(window.printerInfoItem()->isEnabled());
  for (int tag : {100, 200, 300, 400, 500})
    EXPECT_NE(console.app->menuBar()->menuWithTag(tag), nullptr) << tag;
  ASSERT_NE(console.app->menuBar()->mediaListFilterMenu(), nullptr);
  EXPECT_EQ(console.app->menuBar()->mediaListFilterMenu()->actions().size(), 3);
  EXPECT_FALSE(console.app->menuBar()->action("licenceAgreementMenuItem")->isVisible());
  EXPECT_TRUE(console.recorded.alerts.alerts().empty());
}

TEST(ConsoleApplication, OneLocalizationAbortsWithStatusOne) {
  platform::MainBundle bundle = platform::mainBundle();
  const fs::path copy = fs::path(std::getenv("XDG_DATA_HOME")).parent_path() / "resources-copy";
  fs::copy(bundle.resourcesPath, copy, fs::copy_options::recursive);
  fs::remove_all(copy / "ja.lproj");
  bundle.resourcesPath = copy.string();
  Console console(bundle);
  int status = -1;
  try {
    console.app->launch();
  } catch (const LaunchExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 1);
  ASSERT_EQ(console.recorded.alerts.alerts().size(), 1u);
  EXPECT_EQ(console.recorded.alerts.alerts()[0].message, "Internal Error. Failed to load resource.");
  EXPECT_EQ(console.app->mainWindow(), nullptr);
}

TEST(ConsoleApplication, MenuCheckMarksFollowTheBarToggles) {
  Console console;
  console.app->launch();
  views::OVAppMenuBar& menus = *console.app->menuBar();
  QMenu* view = menus.menuWithTag(300);
  QAction* toolBar = menus.action("toolBarMenuItem");
  QAction* statusBar = menus.action("statusBarMenuItem");
  ASSERT_TRUE(view && toolBar && statusBar);
  emit view->aboutToShow();
  EXPECT_TRUE(toolBar->isChecked());
  EXPECT_TRUE(statusBar->isChecked());

  auto* main = child<QWidget>(&console.window(), "mainView");
  const QRect before = main->geometry();
  toolBar->trigger();
  statusBar->trigger();
  emit view->aboutToShow();
  EXPECT_FALSE(toolBar->isChecked());
  EXPECT_FALSE(statusBar->isChecked());
  EXPECT_TRUE(child<QToolBar>(&console.window(), "toolBar")->isHidden());
  EXPECT_TRUE(child<QWidget>(&console.window(), "statusBarView")->isHidden());
  EXPECT_EQ(main->geometry().height(), before.height() + views::OVMainWindowController::kStatusBarHeight);

  statusBar->trigger();
  emit view->aboutToShow();
  EXPECT_TRUE(statusBar->isChecked());
  EXPECT_EQ(main->geometry(), before);

  // The tab items carry the selected tab.
  menus.action("calibrationMenuItem")->trigger();
  emit view->aboutToShow();
  EXPECT_TRUE(menus.action("calibrationMenuItem")->isChecked());
  EXPECT_FALSE(menus.action("printerStatusMenuItem")->isChecked());
  EXPECT_EQ(child<QTabWidget>(&console.window(), "tabView")->currentIndex(), 1);
}

// Every menu and item is reached by a mnemonic of its own within its menu, the desktop's key
// equivalents are on their commands, and the application menu carries the display name.
TEST(ConsoleApplication, MenusHaveMnemonicsAndTheDesktopsKeys) {
  Console console;
  console.app->launch();
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Orvane");
  const auto mnemonicsOf = [](const QList<QAction*>& actions) {
    std::vector<std::string> missing;
    std::set<int> seen;
    for (QAction* action : actions) {
      if (action->isSeparator()) continue;
      const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
      if (mnemonic.isEmpty() || !seen.insert(mnemonic[0].toCombined()).second)
        missing.push_back(action->text().toStdString());
    }
    return missing;
  };
  QMenuBar* bar = console.window().menuBar();
  EXPECT_EQ(mnemonicsOf(bar->actions()), std::vector<std::string>{}) << "menu titles";
  for (QAction* title : bar->actions()) {
    QMenu* menu = title->menu();
    if (!menu) continue;
    EXPECT_EQ(mnemonicsOf(menu->actions()), std::vector<std::string>{}) << title->text().toStdString();
    for (QAction* item : menu->actions()) {
      if (!item->menu()) continue;
      EXPECT_EQ(mnemonicsOf(item->menu()->actions()), std::vector<std::string>{})
          << item->text().toStdString();
    }
  }
  views::OVAppMenuBar& menus = *console.app->menuBar();
  EXPECT_EQ(menus.menuWithTag(100)->title(), "&Orvane");
  EXPECT_EQ(menus.action("aboutMenuItem")->text(), "&About Orvane");
  EXPECT_EQ(menus.action("hideMenuItem")->text(), "&Hide Orvane");
  const std::pair<const char*, QKeySequence> keys[] = {
      {"quitMenuItem", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"preferencesMenuItem", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {"onlineHelpMenuItem", QKeySequence(Qt::Key_F1)},
      {"updatePrinterListMenuItem", QKeySequence(Qt::Key_F5)},
  };
  for (const auto& [item, key] : keys) EXPECT_EQ(menus.action(item)->shortcut(), key) << item;
  bool closes = false;
  for (QShortcut* shortcut : console.window().findChildren<QShortcut*>())
    closes = closes || shortcut->keys().contains(QKeySequence(Qt::CTRL | Qt::Key_W));
  EXPECT_TRUE(closes) << "Ctrl+W closes the window";
}

// A runner or monitor took the focus while the toolbar was evaluated: when the window is active
// again its commands are offered again, without a tab switch.
TEST(ConsoleApplication, ToolbarIsReevaluatedWhenTheWindowIsActiveAgain) {
  Console console;
  console.app->launch();
  views::OVMainWindowController& window = console.window();
  window.activateWindow();
  processEvents(50);
  ASSERT_TRUE(window.printerManagementItem()->isEnabled());
  {
    QDialog other;  // modal while the window resigns its focus, as the calibration launch is
    other.setModal(true);
    other.show();
    other.activateWindow();
    processEvents(50);
    ASSERT_FALSE(window.printerManagementItem()->isEnabled());
  }
  processEvents(50);
  window.activateWindow();
  processEvents(50);
  EXPECT_TRUE(window.printerManagementItem()->isEnabled());
}

TEST(ConsoleApplication, ClosingTheWindowTerminatesAndSavesSettingsAndFrame) {
  Console console;
  console.app->launch();
  console.window().setGeometry(40, 50, 900, 640);
  const QRect frame = console.window().geometry();
  console.journal.clear();
  console.window().close();
  EXPECT_TRUE(console.app->terminating());
  EXPECT_FALSE(console.window().isVisible());
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting() && spec.LoadSystemSetting());
  spec.LoadAppSetting();
  EXPECT_TRUE(fs::is_regular_file(spec.AppSettingFilePath()));
  const auto saved = platform::UserDefaults().string("MainWindow");
  ASSERT_TRUE(saved.has_value());
  int x, y, w, h;
  ASSERT_TRUE(app::OVApplication::parseFrame(*saved, x, y, w, h));
  EXPECT_EQ(QRect(x, y, w, h), frame);
  ShellJournal& j = console.journal;
  EXPECT_LT(j.at("event AppSetting"), j.at("Dispatch 1000"));
  EXPECT_LT(j.at("Dispatch 1000"), j.at("analytics Terminate"));
  EXPECT_EQ(j.at("analytics Terminate"), static_cast<long>(j.entries().size()) - 1);
}

TEST(ConsoleApplication, SavedFrameIsRestored) {
  ASSERT_TRUE(platform::UserDefaults().setString("MainWindow", "30 40 1000 700"));
  Console console;
  console.app->launch();
  EXPECT_EQ(console.window().geometry().size(), QSize(1000, 700));
}

TEST(ConsoleApplication, FrameTextIsReadStrictly) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"10 20 800 600", true},
               {"-10 -20 800 600", true},
               {"10 20 800", false},
               {"10 20 800 600 7", false},
               {"a b c d", false},
               {"10 20 100 600", false},
               {"10 20 99999999999 600", false},
               {"", false}};
  for (const auto& c : cases) {
    int x, y, w, h;
    EXPECT_EQ(app::OVApplication::parseFrame(c.text, x, y, w, h), c.valid) << c.text;
  }
}

TEST(ConsoleApplication, PowerOffDuringCommunicationIsRefusedAndTheWindowStays) {
  FleetConsole console(800);
  console.app->launch();
  ASSERT_TRUE(console.presenter()->isCommunicating());
  console.app->delegate().workspaceWillPowerOffNotification();
  EXPECT_FALSE(console.app->terminating());
  EXPECT_TRUE(console.window().isVisible());
  EXPECT_FALSE(console.app->delegate().powerOff()) << "refused once: the next quit is the user's";
  EXPECT_EQ(console.journal.count("Dispatch"), 0);
  // The next quit, without the power-off, waits and goes through.
  console.window().close();
  EXPECT_TRUE(console.app->terminating());
  EXPECT_EQ(console.journal.count("Dispatch 1000"), 1);
}

TEST(ConsoleApplication, SigtermEndsTheConsoleThroughTheTerminationOrder) {
  Console console;
  console.app->launch();
  ASSERT_TRUE(console.app->installSignalHandlers());
  console.journal.clear();
  std::raise(SIGTERM);
  EXPECT_TRUE(waitFor([&] { return console.app->terminating(); }));
  EXPECT_EQ(console.journal.count("Dispatch 1000"), 1);
  CAppSpec spec;
  ASSERT_TRUE(spec.LoadBasicSetting() && spec.LoadSystemSetting());
  spec.LoadAppSetting();
  EXPECT_TRUE(fs::is_regular_file(spec.AppSettingFilePath()));
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

// The close step records the bars' counters once: "string StatusBarDisplay=" counts its runs.
TEST(ConsoleApplication, QuitWaitsForCommunicationAndIgnoresFurtherRequests) {
  FleetConsole console(1500);
  console.app->launch();
  ASSERT_TRUE(console.app->installSignalHandlers());
  ASSERT_TRUE(console.presenter()->isCommunicating());
  // The wait keeps events flowing: a signal and a second Quit arrive while it runs.
  bool signalled = false;
  QTimer::singleShot(50, [&] {
    std::raise(SIGTERM);
    signalled = true;
  });
  QTimer::singleShot(100, [&] { console.app->menuBar()->action("quitMenuItem")->trigger(); });
  console.journal.clear();
  EXPECT_TRUE(console.app->terminate());
  EXPECT_TRUE(signalled);
  EXPECT_FALSE(console.presenter()->isCommunicating());
  EXPECT_EQ(console.journal.count("string StatusBarDisplay="), 1);
  EXPECT_EQ(console.journal.count("Dispatch 1000"), 1);
  platform::qt::testing::processEvents(50);  // the pending signal finds the console terminating
  EXPECT_EQ(console.journal.count("Dispatch 1000"), 1);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

// Every way out of the running console asks its delegate once and ends the run through the
// termination order.
class ConsoleWayOut : public ::testing::TestWithParam<platform::qt::testing::WayOut> {};

TEST_P(ConsoleWayOut, AsksTheDelegateAndEndsTheRun) {
  Console console;
  QTimer::singleShot(50, console.app.get(), [&] {
    ASSERT_TRUE(console.window().isVisible());
    console.journal.clear();
    platform::qt::testing::takeWayOut(
        GetParam(), [&] { console.app->menuBar()->action("quitMenuItem")->trigger(); }, console.window());
  });
  EXPECT_EQ(platform::qt::testing::runWithin([&] { return console.app->run(); }, std::chrono::seconds(30)),
            0);
  EXPECT_TRUE(console.app->terminating());
  EXPECT_EQ(console.journal.count("string StatusBarDisplay="), 1) << "one close step";
  EXPECT_EQ(console.journal.count("Dispatch 1000"), 1);
  EXPECT_FALSE(console.window().isVisible());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ConsoleWayOut, ::testing::ValuesIn(platform::qt::testing::kEveryWayOut),
                         platform::qt::testing::wayOutTestName);

TEST(ConsoleWithItsPieces, LaunchFillsTheStatusTabWithEveryPrinter) {
  FleetConsole console;
  console.app->launch();
  ASSERT_NE(console.presenter(), nullptr) << "the console's own main presenter is the default";
  ASSERT_NE(console.statusView(), nullptr) << "the printer-status view fills the tab";
  ASSERT_TRUE(console.refreshed());
  processEvents(50);
  EXPECT_EQ(console.rowNames(), console.fleetNames());
  for (simulator::SimulatedPrinter* printer : console.fleet.printers())
    EXPECT_GE(printer->receivedCount("print", "GetStatus"), 1u) << printer->name();
  EXPECT_LT(console.statusView()->rows().front().iconID, 6) << "the printer in error first";
  // The calibration tab is the console's own, over the printers with calibration links.
  auto* calibration =
      child<views::OVCalibrationViewController>(&console.window(), "OVCalibrationViewController");
  ASSERT_NE(calibration, nullptr);
  ASSERT_TRUE(waitFor([&] { return calibration->printerListView()->model()->rowCount() > 0; }));
  EXPECT_EQ(console.window().windowTitle(), "Orvane");
  EXPECT_TRUE(console.recorded.alerts.alerts().empty());
  // Every column of the shipped settings is one the table knows: its cells log nothing.
  const std::unique_ptr<CAppSpec> spec = loadedAppSpec();
  std::ifstream log(commonutil::joinPath(spec->AppLogPath(), spec->AppLogName()));
  size_t records = 0, unknownColumns = 0;
  for (std::string line; std::getline(log, line); ++records)
    if (line.find("illegal column identifier received.") != std::string::npos) ++unknownColumns;
  EXPECT_GT(records, 0u) << "the launch logged";
  EXPECT_EQ(unknownColumns, 0u);
}

// Records the text of every progress window as it is shown, and whether communication ran then.
class ShowWatcher : public QObject {
 public:
  explicit ShowWatcher(std::function<bool()> communicating) : communicating_(std::move(communicating)) {
    qApp->installEventFilter(this);
  }
  ~ShowWatcher() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* progress = dynamic_cast<views::OVProgressWindowController*>(watched)) {
        texts.push_back(progress->windowText().toStdString());
        communicatingAtShow = communicatingAtShow || communicating_();
      }
    return false;
  }
  std::vector<std::string> texts;
  bool communicatingAtShow = false;

 private:
  std::function<bool()> communicating_;
};

TEST(ConsoleWithItsPieces, QuitDuringARefreshWaitsBehindTheProgressWindow) {
  FleetConsole console(1500);
  console.app->launch();
  ASSERT_TRUE(console.presenter()->isCommunicating());
  ShowWatcher watcher([&] { return console.presenter()->isCommunicating(); });
  EXPECT_TRUE(console.app->terminate());
  const std::vector<std::string>& seen = watcher.texts;
  const bool communicatingWhileShown = watcher.communicatingAtShow;
  ASSERT_FALSE(seen.empty()) << "the wait shows the progress window";
  EXPECT_EQ(seen.front(), console::localizedString("IDS_MSG_OV070"));
  EXPECT_NE(seen.front(), "IDS_MSG_OV070");
  EXPECT_TRUE(communicatingWhileShown);
  EXPECT_FALSE(console.presenter()->isCommunicating()) << "the quit goes on once the refresh has ended";
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* progress = dynamic_cast<views::OVProgressWindowController*>(top)) {
      EXPECT_FALSE(progress->isVisible());
    }
  }
}

// The way out as the program takes it: a quit while printers that never answer are asked, and the
// application deleted at once after it, as at the end of runConsole. Every worker and hand-off
// still under way ends without reaching what went (the address sanitizer's run checks that).
TEST(ConsoleWithItsPieces, QuitDuringARefreshOfSilentPrintersEndsCleanly) {
  FleetConsole console;
  for (simulator::SimulatedPrinter* printer : console.fleet.printers())
    printer->injectFault({simulator::FaultKind::NoAnswer, "", "", 0});
  console.app->launch();
  ASSERT_TRUE(console.presenter()->isCommunicating());
  // Each printer's first request holds its port, the others queue behind it.
  ASSERT_TRUE(waitFor([&] {
    const std::vector<simulator::SimulatedPrinter*> printers = console.fleet.printers();
    return std::all_of(printers.begin(), printers.end(), [](auto* p) { return !p->received().empty(); });
  })) << "every printer is being asked";
  EXPECT_TRUE(console.app->terminate());
  console.app.reset();
  EXPECT_TRUE(commonutil::WorkerPass::WaitForRunningThreads(30000)) << "the cancelled requests end";
}

TEST(ConsoleWithItsPieces, PowerOffDuringARefreshIsRefusedAndTheNextRefreshReachesThePrinters) {
  FleetConsole console(800);
  console.app->launch();
  ASSERT_TRUE(console.presenter()->isCommunicating());
  console.app->delegate().workspaceWillPowerOffNotification();
  EXPECT_FALSE(console.app->terminating());
  EXPECT_TRUE(console.window().isVisible());
  ASSERT_TRUE(console.refreshed());
  // The cancel the refused close left is lifted once communication (the same-printer check too)
  // has ended; under ThreadSanitizer that takes a while.
  ASSERT_TRUE(waitFor([&] { return !console.presenter()->needCancel(); }, std::chrono::seconds(40)));
  for (simulator::SimulatedPrinter* printer : console.fleet.printers()) printer->clearReceived();
  console.statusView()->updatePrinterList();
  ASSERT_TRUE(console.refreshed());
  processEvents(50);
  for (simulator::SimulatedPrinter* printer : console.fleet.printers())
    EXPECT_GE(printer->receivedCount("print", "GetStatus"), 1u) << printer->name();
  EXPECT_LT(console.statusView()->rows().front().iconID, 6) << "the printer in error answered again";
}

TEST(ConsoleWithItsPieces, SigtermSavesTheSettingsAndReportsInOrder) {
  FleetConsole console;
  console.app->launch();
  ASSERT_TRUE(console.refreshed());
  ASSERT_TRUE(console.app->installSignalHandlers());
  console.app->menuBar()->action("toolBarMenuItem")->trigger();
  console.journal.clear();
  std::raise(SIGTERM);
  EXPECT_TRUE(waitFor([&] { return console.app->terminating(); }));
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  EXPECT_TRUE(fs::is_regular_file(loadedAppSpec()->AppSettingFilePath()));
  ShellJournal& j = console.journal;
  EXPECT_LT(j.at("string StatusBarDisplay=ON"), j.at("string ToolBarDisplay=OFF"));
  EXPECT_LT(j.at("string ToolBarDisplay=OFF"), j.at("event AppSetting"));
  EXPECT_LT(j.at("event AppSetting"), j.at("Dispatch 1000"));
  EXPECT_LT(j.at("Dispatch 1000"), j.at("analytics Terminate"));
  EXPECT_EQ(j.at("analytics Terminate"), static_cast<long>(j.entries().size()) - 1);
}

// Raises SIGTERM once a dialog of the given name has been shown; on the way down it may first act
// inside a window that comes before (to open the one asked for).
class TerminateInDialog : public QObject {
 public:
  TerminateInDialog(std::string name, std::function<void(QDialog&)> onOther)
      : target_(std::move(name)), onOther_(std::move(onOther)) {
    qApp->installEventFilter(this);
  }
  ~TerminateInDialog() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || !dialog->isModal()) return false;
    shown.push_back(dialog->objectName().toStdString());
    if (dialog->objectName().toStdString() == target_) {
      target = dialog;
      // Once: a window shown twice within the delay would raise a second signal, which could land
      // after the case has put the default action back and end the whole suite.
      if (!scheduled_) {
        scheduled_ = true;
        QTimer::singleShot(50, this, [this] { raised = true, std::raise(SIGTERM); });
      }
    } else if (onOther_) {
      QTimer::singleShot(0, dialog, [this, dialog] { onOther_(*dialog); });
    }
    return false;
  }
  std::vector<std::string> shown;
  QPointer<QDialog> target;
  bool raised = false;

 private:
  std::string target_;
  std::function<void(QDialog&)> onOther_;
  bool scheduled_ = false;
};

// A termination asked while a modal window runs ends that window as its Cancel would, then the
// console quits: nothing is saved by the window, and nothing follows the termination's reports.
TEST(ConsoleWithItsPieces, SigtermInEveryModalWindowEndsItAndQuits) {
  using velmora::console::views::OVPrinterManagementWindow;
  const auto push = [](const char* button) {
    return [button](QDialog& dialog) {
      if (auto* b = child<QPushButton>(&dialog, button)) b->click();
    };
  };
  const struct Case {
    const char* dialog;
    std::function<void(FleetConsole&)> open;
    std::function<void(QDialog&)> onTheWay;
  } cases[] = {
      {"OVPrinterManagementWindowController",
       [](FleetConsole& c) { c.window().printerManagementItem()->trigger(); }, nullptr},
      // With a change not applied: its Cancel would ask whether to discard it.
      {"OVPrinterManagementWindowController-changed",
       [](FleetConsole& c) { c.window().printerManagementItem()->trigger(); }, nullptr},
      {"OVPrinterRegisterWindowController", [](FleetConsole& c) { c.window().addPrinterItem()->trigger(); },
       nullptr},
      {"SearchOption", [](FleetConsole& c) { c.window().addPrinterItem()->trigger(); },
       push("searchOptionButton")},
      {"OVPrinterSettingWindowController",
       [](FleetConsole& c) { c.window().printerManagementItem()->trigger(); },
       [](QDialog& dialog) {
         auto* panel = dynamic_cast<OVPrinterManagementWindow*>(&dialog);
         if (!panel) return;
         panel->tableView()->selectRow(0);
         auto* button = child<QPushButton>(panel, "detailSettingButton");
         ASSERT_TRUE(waitFor([&] { return button->isEnabled(); }));
         button->click();
       }},
      {"deviceInfoWindow",
       [](FleetConsole& c) {
         c.statusView()->tableView()->selectRow(0);
         ASSERT_TRUE(waitFor([&] { return c.window().printerInfoItem()->isEnabled(); }));
         c.window().printerInfoItem()->trigger();
       },
       nullptr},
      {"preferencesWindow",
       [](FleetConsole& c) { c.app->menuBar()->action("preferencesMenuItem")->trigger(); }, nullptr},
      {"aboutPanel", [](FleetConsole& c) { c.app->menuBar()->action("aboutMenuItem")->trigger(); }, nullptr},
      {"GALicenceAgreement", [](FleetConsole& c) { c.window().presenter().showLicenceAgreement(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    FleetConsole console;
    console.app->launch();
    ASSERT_TRUE(console.refreshed());
    ASSERT_TRUE(waitFor([&] { return console.window().printerManagementItem()->isEnabled(); }));
    ASSERT_TRUE(console.app->installSignalHandlers());
    std::string target = c.dialog;
    const bool changed = target.ends_with("-changed");
    if (changed) target.resize(target.size() - 8);
    std::function<void(QDialog&)> onTheWay = c.onTheWay;
    if (changed) onTheWay = [](QDialog&) {};
    TerminateInDialog watcher(target, onTheWay);
    if (changed) {
      // The change is made once the panel is up, then the signal comes.
      QTimer::singleShot(20, [] {
        auto* panel = dynamic_cast<OVPrinterManagementWindow*>(QApplication::activeModalWidget());
        if (!panel) return;
        panel->tableView()->selectRow(0);
        panel->pushRemoveButton();  // its question is answered with the first button, Yes
      });
    }
    console.journal.clear();
    const size_t alertsBefore = console.recorded.alerts.alerts().size();
    const auto started = std::chrono::steady_clock::now();
    c.open(console);
    EXPECT_TRUE(waitFor([&] { return console.app->terminating(); }, std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(watcher.raised) << ::testing::PrintToString(watcher.shown);
    EXPECT_TRUE(watcher.target.isNull() || !watcher.target->isVisible()) << "the window was ended";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_FALSE(console.journal.entries().empty());
    EXPECT_EQ(console.journal.entries().back(), "analytics Terminate") << "nothing follows the termination";
    // Only the removal's question: the window's Cancel asks nothing once the console quits.
    EXPECT_EQ(console.recorded.alerts.alerts().size(), alertsBefore + (changed ? 1 : 0));
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
  }
}

TEST(ConsoleWithItsPieces, ManagementCommandOpensThePanelAndASavedListRefreshesTheStatusTab) {
  FleetConsole console;
  console.app->launch();
  ASSERT_TRUE(console.refreshed());
  platform::qt::testing::ScriptedDialogRunner runner;
  std::string removed;
  runner.onShow = [&](QDialog& dialog) {
    auto* panel = dynamic_cast<velmora::console::views::OVPrinterManagementWindow*>(&dialog);
    if (!panel) return;
    ASSERT_EQ(panel->printers().size(), console.fleet.printers().size());
    removed = panel->printers().front().printerName;
    panel->tableView()->selectRow(0);
    panel->pushRemoveButton();  // the confirmation is answered with its first button, Yes
    panel->pushOKButton();
  };
  // Offered again once the window has taken the end of the refresh.
  ASSERT_TRUE(waitFor([&] { return console.window().printerManagementItem()->isEnabled(); }));
  const size_t before = statusRequests(console.fleet);
  console.window().printerManagementItem()->trigger();
  ASSERT_EQ(runner.shown.size(), 1u);
  ASSERT_FALSE(removed.empty());
  ASSERT_TRUE(console.refreshed());
  processEvents(50);
  std::set<std::string> expected = console.fleetNames();
  expected.erase(removed);
  EXPECT_EQ(console.rowNames(), expected);
  EXPECT_GT(statusRequests(console.fleet), before) << "the new list was refreshed";
  EXPECT_EQ(console.journal.count("count PrinterManageTB"), 1);
}

}  // namespace
}  // namespace velmora::console::test
