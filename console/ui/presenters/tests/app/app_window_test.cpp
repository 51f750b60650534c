// The main window's and the menus' decisions over the main presenter and a recording window; the
// usage counters and analytics screens as the console's log has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "CommonUtil/Localizer.h"
#include "console/presenters/Localized.h"
#include "console/presenters/MenuPresenter.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVMainWindowPresenter.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/testing/MainPresenterRig.h"
#include "console/testing/RecordingPrinterManagementViews.h"
#include "console/testing/ShellFakes.h"
#include "platform/notifications.h"

namespace velmora::console::test {
namespace {

using namespace velmora::console::testing;

// The main presenter with its windows recorded: the printer information, preferences, management
// and consent windows and the online manual write their name into the journal.
struct Window : FakeUiFirst, MainPresenterRig {
  // make() has to run first, because the lines after it call through presenter. Each runner stands
  // in for a window and leaves one journal entry, so a test can check that a panel was opened and
  // where it falls among the usage lines. The recording view is attached before awakeFromNib(),
  // and the closing updateControl() means tests count and compare from a settled state.
  Window() {
    make();
    presenter->setDeviceInfoPanelRunner(
        [this](const DeviceInfoPanelValues&) { journal.push("information"); });
    presenter->setPreferencesPanelRunner(
        [this](CAppRunTimeInfo&, const CAppSpec::DispItems&, const std::map<std::string, std::string>&) {
          journal.push("preferences");
          return 0;
        });
    presenter->setLicenceAgreementRunner([this] { journal.push("consent"); });
    // Returns 1 after the entry; the help item's case further down expects a usage count and an
    // event to follow it.
    presenter->setWebManualStarter([this](void*, const char*, const char*, const char*, const char*,
                                          const char*, uint16_t, const char*, const char*) {
      journal.push("online manual");
      return 1;
    });
    auto windows = std::make_unique<ScriptedManagementWindows>();
    // The panel is handed a recording view, and whether it pushed its registration page tells the
    // two entries apart: "management add" when it did, plain "management" otherwise. The 0
    // returned is the cancelled panel that the command tests speak of.
    windows->management = [this](OVPrinterManagementPresenter* panel) {
      RecordingManagementView shown;
      panel->displayedPrinterManagementPanel(&shown);
      journal.push(shown.registerPushes ? "management add" : "management");
      return 0;
    };
    presenter->setManagementWindows(std::move(windows));
    window = std::make_unique<OVMainWindowPresenter>(*presenter);
    window->attachView(&view);
    window->awakeFromNib();
    // As the launch leaves it: the final progress text of the first (empty) refresh shown.
    window->updateControl();
  }
  // Drops the window presenter while the view, the journal and the main presenter it was given
  // still exist. Doing it here keeps that order even if the members are rearranged.
  ~Window() { window.reset(); }
  // One managed printer, selected.
  void selectOnePrinter() {
    // The list is filled in a local copy and handed to the model whole. The id to select is then
    // read back from the model, as its front entry, instead of being assumed. An ASSERT in this
    // helper leaves only the helper, so the calling test carries on after such a failure.
    CPrinterList list;
    CBasePrinterInfo printer;
    printer.SetDisplayName("Lab 1");
    printer.SetPortType("ipv4");
    printer.SetPortName("127.0.0.2:80");
    ASSERT_TRUE(list.Add(printer));
    listModel.ChangeCurrentPrinterList(list);
    ASSERT_TRUE(presenter->selectPrinter(listModel.GetCurrentPrinterIds().front()));
  }

  // Has to stay declared before view, which is constructed with it. Everything the tests compare
  // in order goes through this one journal, which is opened on the log's path.
  ShellJournal journal{log.path()};
  FakeMainWindow view{journal};
  std::unique_ptr<OVMainWindowPresenter> window;
};

// What the printer-management command counts after the panel: the managed printers by connection.
Journal registeredPrinters(int all, int ipv4) {
  // USB, IPv6 and Bonjour are fixed at 0 because the tests register at most one printer, an IPv4
  // one. For (1, 1) the result is five lines, with RegisterPrinter=1 and RegisterPrinterIPv4=1 and
  // the others 0.
  return {"count RegisterPrinter=" + std::to_string(all), "count RegisterPrinterUSB=0",
          "count RegisterPrinterIPv4=" + std::to_string(ipv4), "count RegisterPrinterIPv6=0",
          "count RegisterPrinterBonjour=0"};
}

// Flattens the parts in the order given. For the printer management command that is 1 panel line,
// 5 registration counts and 3 usage lines, so 9 entries compared one by one.
Journal joined(std::initializer_list<Journal> parts) {
  Journal all;
  for (const Journal& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The ten flags in expected are matched by position with the got array in the test, so a query
// added to one must go to the same index in the other.
struct AvailabilityCase {
  const char* name;
  int tab;
  bool modal, communicating, selected;
  // printer info, management, status refresh, web page, link refresh, calibration, media refresh,
  // media status, filter, monitor
  bool expected[10];
};

// Builds a new Window for each row, so no tab, modal flag or selection carries over from the row
// before.
TEST(MainWindowPresenter, AvailabilityFollowsTabModalAndCommunication) {
  // Rows differ from the idle status tab in as little as possible. Without a selection only
  // printer info goes off. Communication turns off printer info and management but leaves the
  // status refresh and the web page. The calibration tab swaps those two for the six calibration
  // queries, and a modal window turns off all ten on either tab.
  const AvailabilityCase cases[] = {
      {"status tab, idle, selected", 0, false, false, true, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"status tab, idle, nothing selected", 0, false, false, false, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"status tab, communicating", 0, false, true, true, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"status tab, modal window", 0, true, false, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"calibration tab, idle", 1, false, false, true, {1, 1, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"calibration tab, modal window", 1, true, false, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const AvailabilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.view.selectedTab = c.tab;
    w.view.modal = c.modal;
    *w.calib.fetching = c.communicating ? 1 : 0;
    if (c.selected) w.selectOnePrinter();
    // Comes after the tab, the modal flag, the fetching flag and the selection are set, so that
    // the queries are asked about a window that has been updated to this row's state.
    w.window->updateControl();
    const bool got[10] = {
        w.window->isAvailablePrinterStatus(),     w.window->isAvailablePrinterManagement(),
        w.window->isAvailableUpdatePrinterList(), w.window->isAvailableRemoteUI(),
        w.window->isAvailableUpdateCalibLink(),   w.window->isAvailableCalibration(),
        w.window->isAvailableUpdateMedia(),       w.window->isAvailableMediaStatus(),
        w.window->isAvailableMediaFilter(),       w.window->isAvailableCalibrationMonitor()};
    // EXPECT rather than ASSERT, so one run lists every query that is wrong in a row, by its
    // index.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], c.expected[i]) << "query " << i;
    using Item = OVMainWindowPresenter::ToolbarItem;
    // Toolbar items have no column of their own: management and add printer both follow index 1,
    // printer information follows index 0, and Other is expected to be off in every row.
    EXPECT_EQ(w.window->validateToolbarItem(Item::PrinterManagement), c.expected[1]);
    EXPECT_EQ(w.window->validateToolbarItem(Item::AddPrinter), c.expected[1]);
    EXPECT_EQ(w.window->validateToolbarItem(Item::PrinterInfo), c.expected[0]);
    EXPECT_FALSE(w.window->validateToolbarItem(Item::Other));
  }
}

// Switches on one service type at a time and expects just the query with the same number to answer
// true. With type 2, for example, only isAvailableUpdateMedia() may be true. A query that asked
// for its neighbour's type would fail in two passes.
TEST(MainWindowPresenter, CalibrationQueriesAskTheirServiceType) {
  Window w;
  w.view.selectedTab = 1;
  for (int type = 0; type < 4; ++type) {
    // Clears the service left on by the previous pass. updateControl() is not called in this test
    // after the services change, so the queries have to see the new values by themselves.
    std::fill(std::begin(w.view.services), std::end(w.view.services), false);
    w.view.services[type] = true;
    const bool got[4] = {w.window->isAvailableUpdateCalibLink(), w.window->isAvailableCalibration(),
                         w.window->isAvailableUpdateMedia(), w.window->isAvailableMediaStatus()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], i == type) << "type " << type << " query " << i;
  }
}

// With one printer managed and selected; the management panel is cancelled.
TEST(MainWindowPresenter, CommandsCallThePresenterThenCountAndReport) {
  struct Case {
    const char* name;
    // Decides whether a printer is added and selected before the command, which is what
    // showPrinterManagementPanelIfNeed() depends on.
    bool printerManaged;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must do
    // all their work through the window presenter passed in.
    void (*run)(OVMainWindowPresenter&);
    Journal journal;
  };
  // The order is part of the check: the panel's entry, then the registration counts if it was the
  // management panel, then the window brought to the front, then the usage count and the screen
  // name. The "if need" command opens the add panel without a printer and reports no usage of its
  // own; with a printer it just brings the window to the front.
  const Case cases[] = {
      {"printer information",
       true,
       [](OVMainWindowPresenter& w) { w.showDeviceInfoPanel(); },
       {"information", "front", "count DeviceInfoTB", "screen PrinterInfo"}},
      {"printer management", true, [](OVMainWindowPresenter& w) { w.showPrinterManagementPanel(false); },
       joined({{"management"},
               registeredPrinters(1, 1),
               {"front", "count PrinterManageTB", "screen PrinterMng"}})},
      {"add printer", true, [](OVMainWindowPresenter& w) { w.showPrinterManagementPanel(true); },
       joined({{"management add"},
               registeredPrinters(1, 1),
               {"front", "count PrinterAddTB", "screen PrinterAdd"}})},
      {"preferences",
       true,
       [](OVMainWindowPresenter& w) { w.showPreferencesPanel(); },
       {"preferences", "front", "count EnvSettingFM", "screen AppSet"}},
      {"management when unregistered", false,
       [](OVMainWindowPresenter& w) { w.showPrinterManagementPanelIfNeed(); },
       joined({{"management add"}, registeredPrinters(0, 0), {"front"}})},
      {"management when registered",
       true,
       [](OVMainWindowPresenter& w) { w.showPrinterManagementPanelIfNeed(); },
       {"front"}},
      {"consent", true, [](OVMainWindowPresenter& w) { w.showLicenceAgreement(); }, {"consent", "front"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    if (c.printerManaged) w.selectOnePrinter();
    // Removes what construction and the selection may have written, so the comparison below covers
    // the command alone.
    w.journal.clear();
    // Taken as a starting value because the constructor has already updated the view. The command
    // itself must add exactly one update, whichever panel it opened, or none.
    const int updates = w.view.updates;
    c.run(*w.window);
    EXPECT_EQ(w.journal.entries(), c.journal);
    EXPECT_EQ(w.view.updates, updates + 1);
  }
}

// Three reports give two entries: "count" and "screen" are passed on in call order, while "event"
// leaves nothing in the journal.
TEST(MainWindowPresenter, TabUsageGoesToTheCountersAndTheAnalytics) {
  Window w;
  w.journal.clear();
  w.window->reportUsage("count", "LaunchRemoteUI");
  w.window->reportUsage("screen", "Calibration");
  w.window->reportUsage("event", "Calibration");
  EXPECT_EQ(w.journal.entries(), (Journal{"count LaunchRemoteUI", "screen Calibration"}));
}

TEST(MainWindowPresenter, StatusBarToggleMovesTheMainViewAndBack) {
  Window w;
  // A copy, since the toggles change the view's own frame and the second toggle has to bring back
  // exactly this one.
  const OVFrame before = *w.view.mainFrame;
  w.window->toggleStatusBarShown();
  EXPECT_TRUE(w.view.statusBarHidden);
  // The hidden state is compared with fixed numbers and the shown state with the saved frame, so a
  // toggle that left the frame alone could not pass both.
  EXPECT_EQ(*w.view.mainFrame, (OVFrame{0, 0, 800, 524}));
  EXPECT_FALSE(w.window->visibleStatusBar());
  w.window->toggleStatusBarShown();
  EXPECT_FALSE(w.view.statusBarHidden);
  EXPECT_EQ(*w.view.mainFrame, before);
  EXPECT_TRUE(w.window->visibleStatusBar());
  // A missing status bar counts as an all-zero frame: nothing moves.
  w.view.statusFrame.reset();
  // This third toggle starts from a shown bar again and would otherwise resize the main view as
  // the first one did.
  w.window->toggleStatusBarShown();
  EXPECT_EQ(*w.view.mainFrame, before);
}

// Checks the view and the presenter's own answer after both toggles, so the two cannot drift apart
// unnoticed.
TEST(MainWindowPresenter, ToolBarToggleFlipsVisibilityAndItsFlag) {
  Window w;
  w.window->toggleToolBarShown();
  EXPECT_FALSE(w.view.toolBarVisible);
  EXPECT_FALSE(w.window->visibleToolBar());
  w.window->toggleToolBarShown();
  EXPECT_TRUE(w.view.toolBarVisible);
  EXPECT_TRUE(w.window->visibleToolBar());
}

TEST(MainWindowPresenter, TabSelectionTellsTheTabAndReportsItsScreen) {
  // The first two identifiers each notify their own tab and then report its screen. An unknown
  // identifier notifies no tab and reports no screen, but the tab change must still be ended.
  const struct {
    const char* identifier;
    std::vector<std::string> journal;
  } cases[] = {
      {"printerStatus", {"status onTabSelected", "screen Main_PrinterStatus", "tabChanging off"}},
      {"calibration", {"calibration onTabSelected", "screen Main_Calibration", "tabChanging off"}},
      {"somethingElse", {"tabChanging off"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    Window w;
    w.window->tabWillSelect();
    EXPECT_TRUE(w.view.tabChanging);
    // Clears the entry or entries of tabWillSelect(), leaving what tabDidSelect() writes. The flag
    // it set must be off again after that call, and the controls updated once, for the unknown
    // identifier too.
    w.journal.clear();
    const int updates = w.view.updates;
    w.window->tabDidSelect(c.identifier);
    EXPECT_EQ(w.journal.entries(), c.journal);
    EXPECT_FALSE(w.view.tabChanging);
    EXPECT_EQ(w.view.updates, updates + 1);
  }
}

// Once a progress is over the 100 % text is drawn at once and held for a moment, then the bar takes
// the next text; a second update draws nothing more.
TEST(MainWindowPresenter, UpdateControlDrawsTheFinalProgressTextAtOnce) {
  Window w;
  // Built from the string table, so the test does not depend on the wording of the message, only
  // on the " 100%" after it.
  const std::string finished = localizedString("IDS_MSG_OV105") + " 100%";
  w.presenter->startProgressWithType(kProgressStatusRefresh);
  // Firing the timers brings the progress to its end without real waiting. The journal is cleared
  // afterwards, so the single entry expected next comes from updateControl().
  w.ui.timers.fireAll();
  w.journal.clear();
  w.window->updateControl();
  EXPECT_EQ(w.journal.entries(), (Journal{"status bar drawn: " + finished}));
  EXPECT_FALSE(w.presenter->isDispFinishProgressMsg());
  EXPECT_EQ(w.view.statusBarText, finished);
  // Lets the time for holding the text run out. The journal is not cleared here, so finding the
  // same single entry shows that the second update drew nothing, while the empty bar text shows
  // that the message was let go.
  w.ui.timers.fireAll();
  w.window->updateControl();
  EXPECT_EQ(w.journal.entries(), (Journal{"status bar drawn: " + finished}));
  EXPECT_EQ(w.view.statusBarText, "");
}

TEST(MainWindowPresenter, UpdateControlNotificationFromAWorkerRunsOnTheMainThread) {
  auto w = std::make_unique<Window>();
  w->window->setupWindow();
  const int updates = w->view.updates;
  std::thread worker([] { platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL"); });
  // Joining first makes the next check certain: the post has returned, yet the main thread has not
  // run its queue, so an update counted by now could only have happened on the worker.
  worker.join();
  EXPECT_EQ(w->view.updates, updates);  // not on the worker
  // Runs the main thread's queue until the update arrives, for at most five seconds, so a lost
  // notification fails the test instead of hanging it.
  EXPECT_TRUE(
      w->ui.mainThread->runUntil([&] { return w->view.updates == updates + 1; }, std::chrono::seconds(5)));
  // A window presenter that has gone is not called.
  std::thread late([] { platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL"); });
  late.join();
  // The order matters: the notification is posted while the presenter still lives, the presenter
  // is destroyed, and only then is the queue run. There is no value to compare; the test holds if
  // the pending call does not reach the destroyed object.
  w->window.reset();
  w->ui.mainThread->runPending();
}

TEST(MainWindowPresenter, SetupWindowSetsUpBothTabsAndSelectsTheFirst) {
  Window w;
  // Starts on the second tab, so that finding 0 afterwards shows setupWindow() made the selection
  // itself.
  w.view.selectedTab = 1;
  w.journal.clear();
  w.window->setupWindow();
  EXPECT_EQ(w.journal.entries(), (Journal{"status setup", "calibration setup"}));
  EXPECT_EQ(w.view.selectedTab, 0);
  EXPECT_EQ(w.view.toolTips,
            (std::vector<std::string>{"Printer Management", "Printer Information", "Add Printer"}));
}

// ---- Menus ---------------------------------------------------------------------------------

const MenuItemSpec& item(const char* objectName) {
  // Searches all menus and returns the first item of that name. Some items have a null objectName,
  // so this is tested before a std::string is made of it. The result refers into the list from
  // menus(), which therefore has to outlive this call.
  for (const MenuSpec& menu : MenuPresenter::menus())
    for (const MenuItemSpec& i : menu.items)
      if (i.objectName && std::string(i.objectName) == objectName) return i;
  // A reference has to be returned even when nothing matches, so the failure is recorded and an
  // empty item stands in. The test then goes on and may report further failures caused by it.
  ADD_FAILURE() << "no item " << objectName;
  static MenuItemSpec none;
  return none;
}

// The Window base is complete before menus is built, so *window is valid there, and menus is
// destroyed before the base drops the window presenter. The name given here is the one filled into
// the application menu's titles.
struct Menus : Window {
  MenuPresenter menus{*window, "qelzovc"};
};

TEST(MenuPresenter, FiveMenusByTag) {
  // Compared as an ordered list, so a menu moved, repeated or left out fails as well as a changed
  // tag.
  std::vector<int> tags;
  for (const MenuSpec& menu : MenuPresenter::menus()) tags.push_back(menu.tag);
  EXPECT_EQ(tags, (std::vector<int>{100, 200, 300, 400, 500}));
}

TEST(MenuPresenter, CheckMarksFollowTabsFilterAndBars) {
  Menus m;
  // Sets the tab and the filter straight in the view, behind the menus' back, so the marks after
  // menuWillOpen() must have been taken from the view. Filter tag 2 is the custom list here, and
  // just one of the three filter items may be checked.
  m.view.selectedTab = 1;
  m.view.filterTag = 2;
  m.menus.menuWillOpen();
  EXPECT_FALSE(m.menus.state(item("printerStatusMenuItem")).checked);
  EXPECT_TRUE(m.menus.state(item("calibrationMenuItem")).checked);
  EXPECT_FALSE(m.menus.state(item("mediaFilterCalibratedMenuItem")).checked);
  EXPECT_FALSE(m.menus.state(item("mediaFilterAllMenuItem")).checked);
  EXPECT_TRUE(m.menus.state(item("mediaFilterCustomMenuItem")).checked);
  EXPECT_TRUE(m.menus.state(item("toolBarMenuItem")).checked);
  EXPECT_TRUE(m.menus.state(item("statusBarMenuItem")).checked);

  // Both bars start out shown, so performing each item once has to clear its mark. The tab item
  // must change the view's selected tab at once, whereas the marks are read after the next
  // menuWillOpen().
  m.menus.perform(item("toolBarMenuItem"));
  m.menus.perform(item("statusBarMenuItem"));
  m.menus.perform(item("printerStatusMenuItem"));
  EXPECT_EQ(m.view.selectedTab, 0);
  m.menus.perform(item("mediaFilterCalibratedMenuItem"));
  m.menus.menuWillOpen();
  EXPECT_FALSE(m.menus.state(item("toolBarMenuItem")).checked);
  EXPECT_FALSE(m.menus.state(item("statusBarMenuItem")).checked);
  EXPECT_TRUE(m.menus.state(item("printerStatusMenuItem")).checked);
  EXPECT_FALSE(m.menus.state(item("calibrationMenuItem")).checked);
  EXPECT_TRUE(m.menus.state(item("mediaFilterCalibratedMenuItem")).checked);
}

// Goes from modal to not modal on the same menu, so an answer kept from the first opening would
// fail the second check. No printer is selected, which does not matter for the management item.
TEST(MenuPresenter, OpeningAMenuReevaluatesAvailability) {
  Menus m;
  m.view.modal = true;
  m.menus.menuWillOpen();
  EXPECT_FALSE(m.menus.state(item("printerManagementMenuItem")).enabled);
  m.view.modal = false;
  m.menus.menuWillOpen();
  EXPECT_TRUE(m.menus.state(item("printerManagementMenuItem")).enabled);
}

TEST(MenuPresenter, ConsentItemShownOnlyWhenAnalyticsIsOn) {
  Menus m;
  // The item starts hidden, and it is setLicenceAgreementVisible() that brings it up.
  EXPECT_FALSE(m.menus.state(item("licenceAgreementMenuItem")).visible);
  m.menus.setLicenceAgreementVisible(true);
  EXPECT_TRUE(m.menus.state(item("licenceAgreementMenuItem")).visible);
}

// Writes the application-level actions into the same journal as the window's commands, so their
// order relative to usage lines can be checked, as with "about" before "screen VersionInfo".
class RecordingMenuView : public MenuView {
 public:
  explicit RecordingMenuView(ShellJournal& journal) : journal_(journal) {}
  void showAboutPanel() override { journal_.push("about"); }
  void hideApplication() override { journal_.push("hide"); }
  void requestTerminate() override { journal_.push("terminate"); }

 private:
  // Held by reference, so the journal must outlive the view; in the test below it belongs to the
  // Menus object declared before the view.
  ShellJournal& journal_;
};

// With one printer managed and selected; the management panel is cancelled.
TEST(MenuPresenter, EveryActionForwards) {
  // Items that open a panel must leave the same entries as the window's own command, usage lines
  // included. Tab items leave just the tab's call, and quitting and hiding just the request to the
  // menu view.
  const struct {
    const char* item;
    Journal journal;
  } cases[] = {
      {"aboutMenuItem", {"about", "screen VersionInfo"}},
      {"quitMenuItem", {"terminate"}},
      {"hideMenuItem", {"hide"}},
      {"deviceInfoMenuItem", {"information", "front", "count DeviceInfoTB", "screen PrinterInfo"}},
      {"printerManagementMenuItem", joined({{"management"},
                                            registeredPrinters(1, 1),
                                            {"front", "count PrinterManageTB", "screen PrinterMng"}})},
      {"preferencesMenuItem", {"preferences", "front", "count EnvSettingFM", "screen AppSet"}},
      {"updatePrinterListMenuItem", {"updatePrinterList"}},
      {"remoteUIMenuItem", {"executePrinterInfo"}},
      {"updateCalibrationLinkMenuItem", {"updateCalibrationLink"}},
      {"mediaFilterAllMenuItem", {"changeMediaListFilter 1"}},
      {"mediaStatusMenuItem", {"showMediaStatus"}},
      {"updateMediaListMenuItem", {"updateMediaList"}},
      {"calibrationExecuteMenuItem", {"executeCalibration"}},
      {"calibrationMonitorMenuItem", {"executeCalibrationMonitor"}},
      {"onlineHelpMenuItem", {"online manual", "count OpenWebManualFM", "event Help1Count"}},
      {"licenceAgreementMenuItem", {"consent", "front"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Menus m;
    m.selectOnePrinter();
    RecordingMenuView view(m.journal);
    m.menus.attachView(&view);
    // Follows the selection and the attaching of the view, so that only the performed item's
    // entries remain.
    m.journal.clear();
    m.menus.perform(item(c.item));
    EXPECT_EQ(m.journal.entries(), c.journal);
  }
}

// The English titles as the menus show them, the bundle's name filled into the application
// menu's formats (About and Hide).
TEST(MenuPresenter, TitlesOfEveryMenuAndItem) {
  Menus m;
  std::vector<std::vector<std::string>> shown;
  for (const MenuSpec& menu : MenuPresenter::menus()) {
    // Each row begins with the menu's own title, followed by its items in order. Separators are
    // left out because they show no title.
    std::vector<std::string> titles{m.menus.menuTitle(menu)};
    for (const MenuItemSpec& spec : menu.items)
      if (spec.command != MenuCommand::Separator) titles.push_back(m.menus.itemTitle(spec));
    shown.push_back(std::move(titles));
  }
  const std::vector<std::vector<std::string>> expected = {
      {"qelzovc", "About qelzovc", "Preferences...", "Hide qelzovc", "Quit"},
      {"File", "Printer Information...", "Printer Management..."},
      {"View", "Toolbar", "Status Bar", "Update Printer Status", "Update Calibration Links", "Printer Status",
       "Calibration", "Calibrated Media", "All Media", "Custom Media", "Media Status...",
       "Update Media List"},
      {"Execute", "Printer Web Page", "Calibration...", "Calibration Monitor"},
      {"Help", "Online Manual", "Usage Data..."},
  };
  EXPECT_EQ(shown, expected);
  // Checked apart because this submenu's title is not among the View menu's items collected above.
  EXPECT_EQ(m.menus.filterSubmenuTitle(), "Media List");
}

TEST(MenuPresenter, EveryTitleKeyIsInBothStringTables) {
  for (const char* language : {"en", "ja"}) {
    // A new table for each language, so a key present in the English table cannot hide its absence
    // from the Japanese one.
    commonutil::LocalizedStrings table;
    // Ends the test if the file does not load; otherwise every key would be reported as missing.
    ASSERT_TRUE(table.LoadFile(std::string(VELMORA_CONSOLE_RESOURCE_DIR) + "/" + language +
                               ".lproj/Localizable.strings"));
    const std::vector<std::string> keys = MenuPresenter::titleKeys();
    // The whole list is compared, in byte order, which puts the IDM_ keys before the ID_ ones
    // because M sorts before the underscore. A title key added to the menus must be entered here
    // at its sorted place and in both tables.
    const std::vector<std::string> expected = {"IDM_ABOUT_M",
                                               "IDM_CALIBRATION",
                                               "IDM_CALIBRATION_MONITOR",
                                               "IDM_DEVICEINFO",
                                               "IDM_HELP",
                                               "IDM_HELP_M",
                                               "IDM_HIDE_M",
                                               "IDM_MEDIA_ALL",
                                               "IDM_MEDIA_CALIBRATED",
                                               "IDM_MEDIA_CUSTOM",
                                               "IDM_MEDIA_STATUS",
                                               "IDM_MNG_PRINTER",
                                               "IDM_PREFERENCES_M",
                                               "IDM_PRIVACY_POLICY",
                                               "IDM_QUIT_M",
                                               "IDM_REMOTEUI",
                                               "IDM_TAB_CALIBRATION",
                                               "IDM_TAB_PRINTERSTATUS",
                                               "IDM_UPDATE_CALIBLINK",
                                               "IDM_UPDATE_MEDIA_LIST",
                                               "IDM_UPDATE_PRNSTATUS",
                                               "IDM_VIEW_M",
                                               "ID_VIEW_STATUS_BAR",
                                               "ID_VIEW_TOOLBAR",
                                               "POPUP0_POPUP_0",
                                               "POPUP0_POPUP_2",
                                               "POPUP1_POPUP_1"};
    EXPECT_EQ(keys, expected);
    for (const std::string& key : keys) EXPECT_TRUE(table.Find(key).has_value()) << language << ": " << key;
  }
}

}  // namespace
}  // namespace velmora::console::test
