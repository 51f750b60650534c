// Tables of the status side: progress arithmetic, the status-bar text, column moves and resizes,
// the preferences reorder, the web-interface command and the start-up list load.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

#include "AlmCounter/AdmUtilLib.h"
#include "console/presenters/ColumnWidth.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/PreferencesPresenter.h"
#include "console/presenters/StatusText.h"
#include "platform/notifications.h"
#include "status_fixture.h"
#include "test_env.h"

namespace velmora::console::test {
namespace {

using Clock = std::chrono::steady_clock;

// Shared ground of the tables below, on top of PresenterTest: a printer list to work on, a clock
// moved by hand and answers counted without any communication. A test runs its whole table against
// one presenter, so a row has to overwrite, clear or stop what the row before it left.
class MainPresenterTables : public PresenterTest {
 protected:
  // The first withMac printers get a MAC address (a saved record without one is dropped on load).
  // `firstPort`, when given, is the first printer's port name.
  void RegisterPrinters(int n, const std::string& portType = "ipv4", int withMac = 99,
                        const std::string& firstPort = "") {
    CPrinterList list;
    for (int i = 0; i < n; ++i) {
      CBasePrinterInfo printer;
      printer.SetDisplayName("printer " + std::to_string(i + 1));
      printer.SetPortName(i == 0 && !firstPort.empty() ? firstPort
                                                       : "127.0.0." + std::to_string(i + 2) + ":8080");
      printer.SetPortType(portType);
      printer.SetModelName("VZ-P7500");
      // One digit is appended, which gives distinct, well-formed addresses for up to 9 printers; a
      // tenth would end in "010".
      if (i < withMac) printer.SetMacAddress("00:26:ab:00:00:0" + std::to_string(i + 1));
      list.Add(printer);
    }
    // Replaces the whole list, so a table may register anew in each row and still select its
    // printer by id 1.
    listModel.ChangeCurrentPrinterList(list);
  }
  void FreezeClock() {
    // The lambda reads the member at each call, so adding to now moves the presenter's time
    // without installing the clock again.
    presenter->setClock([this] { return now; });
  }
  // An answer as the refresh's per-printer callback counts it (id 0 has no row).
  void CountAnswers(int n) {
    // The static callback is called directly with the presenter's own refresh context, so just the
    // count goes up and no network is involved.
    for (int i = 0; i < n; ++i)
      OVMainPresenter::MainPresenterNotifyFunc(0, presenter->statusRefreshContext());
  }
  // Pairs are given in the stored sequence, so comparing two results checks the position in the
  // list as well as the order number.
  std::vector<std::pair<std::string, uint32_t>> Orders() const {
    std::vector<std::pair<std::string, uint32_t>> orders;
    for (const auto& item : runTimeInfo.GetPrinterStatusDispItems()) orders.emplace_back(item.id, item.order);
    return orders;
  }
  // The time the frozen clock reports. It stands still until a test adds to it.
  Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
};

// ---- Progress ----

TEST_F(MainPresenterTables, ProgressArithmetic) {
  // A percentage is a time half plus a count half, each at most 50. With 2 of 4 printers answered
  // after 10 s at 5 s per percent, that is 10 / 5 = 2 and 50 * 2 / 4 = 25, together 27. perPercent
  // is the number of seconds the time half needs for one percent.
  struct Case {
    const char* baseTime;
    // fetching is the number of calibration fetches still open, so the finished ones are printers
    // minus fetching: with 4 printers and 1 open, 50 * 3 / 4 = 37.5 is cut to 37.
    int kind, printers, answered, fetching, seconds;
    bool statusRunning, calibRunning;
    double perPercent;
    long percent;
    // Whether a timer is expected after the start. Only the negative base time leaves it out.
    bool timer;
  } cases[] = {
      {"5", 1, 4, 2, 0, 10, true, false, 5.0, 27, true},     // 2 + 25
      {"0", 1, 4, 2, 0, 10, true, false, 5.0, 27, true},     // 0 means 5 s
      {"abc", 1, 4, 2, 0, 10, true, false, 5.0, 27, true},   // so does an unreadable text
      {"2.5", 1, 4, 4, 0, 10, true, false, 2.5, 54, true},   // a fraction
      {"-1", 1, 4, 2, 0, 10, true, false, -1.0, 25, false},  // negative: no timer, no time half
      {"5", 1, 4, 2, 0, 400, true, false, 5.0, 75, true},    // the time half stops at 50
      {"1", 1, 4, 9, 0, 300, true, false, 1.0, 100, true},   // more answers than printers
      {"5", 4, 4, 2, 3, 0, true, true, 5.0, 12, true},       // min(25, 12.5 toward zero)
      {"5", 2, 4, 0, 1, 0, false, true, 5.0, 37, true},      // only the calibration fetch
      {"5", 1, 0, 3, 0, 0, true, false, 5.0, 0, true},       // no printer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.baseTime << " kind " << c.kind << " " << c.answered << "/" << c.printers);
    // Set before the start, because the timer made there takes its interval from this text.
    appSpec.progressBaseTime = c.baseTime;
    RegisterPrinters(c.printers);
    FreezeClock();
    // Kinds 1 and 4 set the answer count back to 0 here, so the row's answers must be counted
    // afterwards. Kind 2 keeps the 2 answers of the row before; they have no effect there, as
    // statusRunning is false.
    presenter->startProgressWithType(c.kind);
    EXPECT_EQ(presenter->progressTimerRunning(), c.timer);
    EXPECT_DOUBLE_EQ(presenter->onePercentTime(), c.perPercent);
    if (c.timer) {
      // The timer ticks once per percent of the time half: 5.0 s gives 5000 ms and 2.5 s gives
      // 2500 ms. The timer made last is the one of this row.
      EXPECT_EQ(ui.timers.timers.back()->interval, std::chrono::milliseconds(long(c.perPercent * 1000)));
    }
    CountAnswers(c.answered);
    *calib.fetching = uint32_t(c.fetching);
    // Time moves after the start, since the elapsed time counts from there. 400 s at 5 s per
    // percent would be 80 and is cut to 50.
    now += std::chrono::seconds(c.seconds);
    EXPECT_EQ(presenter->progressPercent(c.statusRunning, c.calibRunning), c.percent);
    *calib.fetching = 0;
    // Stopped so that the next row's check of the running timer speaks of its own start, which
    // matters for the row that expects none.
    presenter->stopProgressTimer();
  }
}

TEST_F(MainPresenterTables, ProgressKindsResetWhatTheirRowSays) {
  // Kinds 0, 1 and 4 begin a new count of answers, while 2, 3 and 5 leave it alone. calibAllBefore
  // and calibAllAfter are the values of updateCalibAll around the start.
  struct Case {
    int kind;
    bool countReset;
    bool calibAllBefore, calibAllAfter;
  } cases[] = {
      {0, true, false, true},  {1, true, true, true},  {2, false, false, true},
      {3, false, true, false}, {4, true, false, true}, {5, false, true, true},
  };
  RegisterPrinters(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Kind 2 turns updateCalibAll on and kind 3 turns it off, as their own rows show, and neither
    // touches the count. That makes them fit to set up the state a row begins with.
    presenter->startProgressWithType(c.calibAllBefore ? 2 : 3);
    CountAnswers(1);
    // Read rather than assumed, because the count carries over from rows that do not reset it. The
    // answer counted just before makes it at least 1, so a reset to 0 can be told from no change.
    const int64_t before = presenter->updatedPrinterStatusCount();
    presenter->setDispFinishMsg(true);
    presenter->startProgressWithType(c.kind);
    EXPECT_EQ(presenter->updatedPrinterStatusCount(), c.countReset ? 0 : before);
    EXPECT_EQ(presenter->updateCalibAll(), c.calibAllAfter);
    EXPECT_TRUE(presenter->isDispFinishProgressMsg()) << "every start clears the finished mark";
  }
}

TEST_F(MainPresenterTables, TimerTickStopsWhenNothingCommunicatesAndPostsEveryTime) {
  RegisterPrinters(2);
  int posts = 0;
  auto token = velmora::platform::NotificationCenter::defaultCenter().addObserver(
      "OV_UPDATE_CONTROL", [&](const void*) { ++posts; });
  *calib.fetching = 1;
  presenter->startProgressWithType(2);
  // fireAll returns how many timers it fired, so 1 also shows that the start made a single running
  // timer.
  EXPECT_EQ(ui.timers.fireAll(), 1u);
  EXPECT_TRUE(presenter->progressTimerRunning()) << "the fetch still runs";
  *calib.fetching = 0;
  EXPECT_EQ(ui.timers.fireAll(), 1u);
  EXPECT_FALSE(presenter->progressTimerRunning());
  // Two ticks, two posts: the tick that finds nothing left to fetch stops the timer and still
  // posts.
  EXPECT_EQ(posts, 2);
}

// Walks the bar through its four texts: nothing to say, a running progress, a mismatched printer
// in the list, and the finished progress. The window records each call, and the whole sequence is
// compared at the end.
TEST_F(MainPresenterTables, StatusBarText) {
  velmora::console::testing::RecordingMainWindow window;
  RegisterPrinters(4);
  presenter->statusBarMessage(&window);
  *calib.fetching = 2;
  FreezeClock();
  // With 2 of 4 fetches open the count half is 50 * 2 / 4 = 25. The frozen clock keeps the time
  // half at 0, so the text is exactly 25%.
  presenter->startProgressWithType(2);
  presenter->statusBarMessage(&window);
  *calib.fetching = 0;
  CPrinterList mismatched;
  CBasePrinterInfo printer;
  printer.SetDisplayName("other");
  printer.SetMismatch(true);
  mismatched.Add(printer);
  // The fetch count is already back at 0 here. The mismatch text is expected once nothing
  // communicates any more, even though the progress timer was not stopped.
  listModel.ChangeCurrentPrinterList(mismatched);
  presenter->statusBarMessage(&window);
  presenter->dispFinishProgressMsg(&window);
  // The flag is true only for the text put up by dispFinishProgressMsg; the three from
  // statusBarMessage carry false.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"", false},
      {localizedString("IDS_MSG_OV105") + " 25%", false},
      {localizedString("IDS_MSG_OV107"), false},
      {localizedString("IDS_MSG_OV105") + " 100%", true},
  };
  EXPECT_EQ(window.messages, expected);
  // Guards the comparison above, which builds its expected texts with localizedString too and
  // would also hold if the bare id came back on both sides.
  EXPECT_NE(localizedString("IDS_MSG_OV107"), "IDS_MSG_OV107");
}

TEST_F(MainPresenterTables, TheFinishedTextStaysHalfASecondOnATimerThenTheBarFollows) {
  velmora::console::testing::RecordingMainWindow window;
  RegisterPrinters(2);
  int posts = 0;
  auto token = velmora::platform::NotificationCenter::defaultCenter().addObserver(
      "OV_UPDATE_CONTROL", [&](const void*) { ++posts; });
  const std::string finished = localizedString("IDS_MSG_OV105") + " 100%";
  presenter->dispFinishProgressMsg(&window);
  presenter->statusBarMessage(&window);  // the window asks for the bar's text at once after it
  ASSERT_FALSE(ui.timers.timers.empty());
  // A reference into the recorded timers, so it is used only up to the second
  // dispFinishProgressMsg, which adds another one.
  const auto& hold = ui.timers.timers.back();
  EXPECT_EQ(hold->interval, std::chrono::milliseconds(500));
  EXPECT_FALSE(hold->repeats);
  // While the text is held, statusBarMessage repeats the finished text, now with the flag false,
  // instead of clearing the bar.
  EXPECT_EQ(window.messages,
            (std::vector<std::pair<std::string, bool>>{{finished, true}, {finished, false}}));
  EXPECT_EQ(posts, 0);
  // The half second is not waited for: the timer is marked as run out and its action is called by
  // hand.
  hold->valid = false;
  hold->fire();
  EXPECT_EQ(posts, 1) << "the window is told to take the bar's next text";
  presenter->statusBarMessage(&window);
  // With the hold over, nothing communicating and no mismatch, the bar goes back to the empty
  // text.
  EXPECT_EQ(window.messages.back(), (std::pair<std::string, bool>{"", false}));

  // A progress started while the text is held ends the hold.
  presenter->dispFinishProgressMsg(&window);
  *calib.fetching = 1;
  // One of two fetches is open, so the bar shows a progress well under 100%. The clock is not
  // frozen in this test, hence the check that the text differs rather than an exact percentage.
  presenter->startProgressWithType(2);
  presenter->statusBarMessage(&window);
  EXPECT_NE(window.messages.back().first, finished);
  *calib.fetching = 0;
}

// ---- Columns ----

TEST_F(MainPresenterTables, ColumnHeadersFollowTheShownItemsInOrder) {
  const std::vector<ColumnHeaderInfo> columns = presenter->createColumnHeaderInfo();
  std::vector<std::string> ids;
  for (const ColumnHeaderInfo& column : columns) ids.push_back(column.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"icon", "printerName", "port", "occurredNum", "status"}));
  EXPECT_EQ(columns[0].name, "");
  EXPECT_EQ(columns[1].name, localizedString("IDS_OV001"));
  EXPECT_NE(columns[1].name, "IDS_OV001");
  EXPECT_EQ(columns[4].size, 500);
  // An unknown id is not refused: it serves as its own title and is logged.
  EXPECT_EQ(presenter->getColumnTitle("bogus"), "bogus");
  EXPECT_TRUE(log.logged("illegal column id. [bogus]"));
  const auto names = presenter->getDispItemNameDictionary();
  // Nine items less the icon, which has no name to offer. Hidden items such as serialNumber are
  // included, since the preferences list them too.
  EXPECT_EQ(names.size(), 8u);
  EXPECT_EQ(names.count("icon"), 0u);
  EXPECT_EQ(names.at("serialNumber"), localizedString("IDS_OV047"));
}

// A moved column takes its neighbour's order and those in between close the gap by one. Moving
// "port" from 2 to 5 shifts occurredNum to 2, status to 3 and productName to 4.
TEST_F(MainPresenterTables, ColumnMoveRenumbersAndMovingBackRestores) {
  const auto original = Orders();
  // "port" has order 2, "productName" order 5 (hidden columns keep their orders too).
  ASSERT_TRUE(presenter->statusListColumnOrderDidChange("port", "productName", &view));
  // The stored list is sorted by the new orders as well, not just renumbered.
  const std::vector<std::pair<std::string, uint32_t>> moved = {
      {"icon", 0}, {"printerName", 1},    {"occurredNum", 2}, {"status", 3},      {"productName", 4},
      {"port", 5}, {"deviceLocation", 6}, {"firmVersion", 7}, {"serialNumber", 8}};
  EXPECT_EQ(Orders(), moved);
  // One move sends the header to the view once.
  ASSERT_EQ(view.count("header"), 1u);
  std::vector<std::string> ids;
  for (const ColumnHeaderInfo& column : view.columns) ids.push_back(column.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"icon", "printerName", "occurredNum", "status", "port"}))
      << "the hidden product column got no column";
  // The way back names the column now at order 2. "port" goes from 5 to 2, and occurredNum, status
  // and productName each move up by one to 3, 4 and 5.
  ASSERT_TRUE(presenter->statusListColumnOrderDidChange("port", "occurredNum", &view));
  EXPECT_EQ(Orders(), original);
}

TEST_F(MainPresenterTables, FixedAndUnknownColumnsAreRefused) {
  // The four refusals: the fixed column as the one moved, the fixed column as the target, an
  // unknown target and an unknown source.
  struct Case {
    const char* moved;
    const char* neighbour;
  } cases[] = {{"icon", "port"}, {"port", "icon"}, {"port", "nothing"}, {"nothing", "port"}};
  const auto original = Orders();
  EXPECT_FALSE(presenter->shouldReorderColumn("icon"));
  EXPECT_TRUE(presenter->shouldReorderColumn("printerName"));
  EXPECT_FALSE(presenter->shouldReorderColumn("nothing"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moved) + "->" + c.neighbour);
    EXPECT_FALSE(presenter->statusListColumnOrderDidChange(c.moved, c.neighbour, &view));
    EXPECT_EQ(Orders(), original);
  }
  // A refused move must not rebuild the header, so the view heard nothing during the whole table.
  EXPECT_EQ(view.count("header"), 0u);
  EXPECT_TRUE(log.logged(
      "does not exist target PRINTER_STATUS_DISPITEM. source itemKey[port] dest itemKey[nothing]"));
}

TEST_F(MainPresenterTables, ResizeStoresTheWidthTowardZero) {
  // The fraction is cut, not rounded, so 120.7 is stored as 120 and 0.4 as 0. A negative width
  // ends as 0 and still counts as a successful resize.
  struct Case {
    double width;
    int32_t stored;
  } cases[] = {{120.7, 120}, {80.0, 80}, {0.4, 0}, {-3.0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(presenter->statusListColumnDidResize("status", c.width));
    EXPECT_EQ(OVMainPresenter::findDispItem("status", runTimeInfo.GetPrinterStatusDispItems())->width,
              c.stored)
        << c.width;
  }
  EXPECT_FALSE(presenter->statusListColumnDidResize("nothing", 10));
}

// ---- Preferences ----

class ColumnPreferences : public MainPresenterTables {
 protected:
  // The window keeps the presenter's address. Returning the temporary builds it straight in the
  // caller's variable (C++17), so that address stays right; a named local returned here could be
  // moved and leave the window with the old one.
  CPreferencesPresenter Make() {
    return CPreferencesPresenter(&window, &runTimeInfo, appSpec.GetDefaultPrinterStatusDispItems(),
                                 presenter->getDispItemNameDictionary());
  }
  // Part of the fixture, so it outlives the presenters that the tests create on it.
  velmora::console::testing::RecordingPreferencesView window;
};

TEST_F(ColumnPreferences, ReversedRowsWithEveryBoxOffStoreFixedThenReversed) {
  std::vector<_tagPrinterStatusDispItem> before = runTimeInfo.GetPrinterStatusDispItems();
  CPreferencesPresenter prefs = Make();
  EXPECT_EQ(window.presenter, &prefs);
  // Fills the window's rows from the run-time list; the rows are empty to work with until this has
  // run.
  prefs.NeedInitialize();
  ASSERT_EQ(window.rows.size(), 8u) << "the fixed icon column is not offered";
  EXPECT_FALSE(window.rows[0].enabled) << "the name column's box cannot change";
  std::reverse(window.rows.begin(), window.rows.end());
  // The name row is switched off as well, although its box is disabled: OK takes the state of each
  // row as it finds it.
  for (auto& row : window.rows) row.state = false;
  prefs.OnBnClickedOk();
  const auto after = runTimeInfo.GetPrinterStatusDispItems();
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after[0].id, "icon");
  // The fixed icon keeps order 0, and the rows are numbered from 1 in the window's sequence, so
  // row 0 (serialNumber) gets order 1 and row 7 (printerName) order 8.
  EXPECT_EQ(after[0].order, 0u);
  const std::vector<std::string> reversed = {"serialNumber", "firmVersion", "deviceLocation", "productName",
                                             "status",       "occurredNum", "port",           "printerName"};
  for (size_t i = 0; i < reversed.size(); ++i) {
    SCOPED_TRACE(reversed[i]);
    EXPECT_EQ(after[i + 1].id, reversed[i]);
    EXPECT_EQ(after[i + 1].order, i + 1);
    EXPECT_FALSE(after[i + 1].display);
    // The window's rows are reordered, yet each width stays with its id.
    EXPECT_EQ(after[i + 1].width, OVMainPresenter::findDispItem(reversed[i], before)->width);
  }
}

TEST_F(ColumnPreferences, DefaultThenCancelChangesNothingDefaultThenOkStoresTheDefaults) {
  auto changed = runTimeInfo.GetPrinterStatusDispItems();
  // Item 2 is "port", shown by default, and item 5 is "productName", hidden by default. Both are
  // turned round so that the defaults differ from what is stored.
  changed[2].display = false;
  changed[5].display = true;
  runTimeInfo.SetPrinterStatusDispItems(changed);
  {
    CPreferencesPresenter prefs = Make();
    prefs.NeedInitialize();
    prefs.SetDefaultDispItems();
    // The icon is not offered, so row 1 is item 2, the "port" column hidden above.
    EXPECT_TRUE(window.rows[1].state) << "the list shows the defaults";
  }  // Cancel: the window ends without OK
  // SetDefaultDispItems changes what the window shows; the run-time list is written by OK alone.
  EXPECT_EQ(runTimeInfo.GetPrinterStatusDispItems(), changed);
  CPreferencesPresenter prefs = Make();
  prefs.NeedInitialize();
  prefs.SetDefaultDispItems();
  prefs.OnBnClickedOk();
  EXPECT_EQ(runTimeInfo.GetPrinterStatusDispItems(), appSpec.GetDefaultPrinterStatusDispItems());
}

TEST_F(ColumnPreferences, AnEmptyRunTimeListWorksOnTheDefaults) {
  runTimeInfo.SetPrinterStatusDispItems({});
  CPreferencesPresenter prefs = Make();
  prefs.NeedInitialize();
  EXPECT_EQ(window.rows.size(), 8u);
  prefs.OnBnClickedOk();
  EXPECT_EQ(runTimeInfo.GetPrinterStatusDispItems(), appSpec.GetDefaultPrinterStatusDispItems())
      << "OK never stores an empty list";
}

TEST_F(ColumnPreferences, UnnamedItemIsListedUnderItsIdAndAMissingRowGoesLast) {
  auto items = appSpec.GetDefaultPrinterStatusDispItems();
  // Only "port" gets a name, so the other rows have to fall back to their ids.
  CPreferencesPresenter prefs(&window, &runTimeInfo, items, {{"port", "Port"}});
  prefs.NeedInitialize();
  EXPECT_EQ(window.rows[0].name, "printerName");
  EXPECT_EQ(window.rows[1].name, "Port");
  EXPECT_TRUE(log.logged("failed to get item name. id[printerName]"));
  window.rows.erase(window.rows.begin() + 1);  // the list lost "port"
  prefs.OnBnClickedOk();
  const auto after = runTimeInfo.GetPrinterStatusDispItems();
  EXPECT_EQ(after.back().id, "port");
  // The item is not lost with its row: nine items remain, and "port" follows the others with the
  // last order, 8.
  EXPECT_EQ(after.back().order, 8u);
  EXPECT_TRUE(after.back().display) << "its shown state is unchanged";
}

TEST_F(MainPresenterTables, PreferencesPanelOkRebuildsTheColumns) {
  int runs = 0;
  presenter->setPreferencesPanelRunner([&](CAppRunTimeInfo&, const CAppSpec::DispItems& defaults,
                                           const std::map<std::string, std::string>& names) {
    ++runs;
    EXPECT_EQ(defaults.size(), 9u);
    EXPECT_EQ(names.size(), 8u);
    // The runner stands for the panel and answers 0 for Cancel on its first run and 1 for OK on
    // its second.
    return runs == 1 ? 0 : 1;
  });
  presenter->showPreferencesPanelWithPrinterStatusDelegate(&view);
  EXPECT_EQ(view.count("header"), 0u) << "Cancel";
  presenter->showPreferencesPanelWithPrinterStatusDelegate(&view);
  EXPECT_EQ(view.count("header"), 1u) << "OK";
}

// ---- Column widths ----

TEST(ColumnWidth, FittedWidthAndLimits) {
  // The column is made as wide as the text plus 10, but at least 276, and its maximum is 500 or
  // that same sum if larger. A text of 600 gives 610 for both, 266 still fits 276 and 267 gives
  // 277. Of the limits passed in, the minimum 20 stays, while 900 and 50 are replaced.
  struct Case {
    double text;
    velmora::console::ColumnWidthLimits expected;
  } cases[] = {{0, {20, 500, 276}},
               {600, {20, 610, 610}},
               {100, {20, 500, 276}},
               {266, {20, 500, 276}},
               {267, {20, 500, 277}}};
  for (const Case& c : cases) {
    EXPECT_EQ(velmora::console::adjustColumnWidth({20, 900, 50}, c.text, 276, 500), c.expected) << c.text;
    EXPECT_EQ(velmora::console::adjustMaxColumnWidth(c.text, 276, 500), c.expected.maxWidth) << c.text;
  }
  const auto measure = [](const std::string& text) { return double(text.size()) * 7; };
  EXPECT_EQ(velmora::console::maxWidthForTexts({}, measure), 0.0);
  // At 7 per character, "abcd" without the break gives 28 and wins over "abc" with 21. Counting
  // the break would give 35.
  EXPECT_EQ(velmora::console::maxWidthForTexts({"ab\ncd", "abc"}, measure), 28.0) << "line breaks removed";
}

// ---- Web interface ----

// A Bonjour printer's page is the address its TXT record publishes: it is opened when its host is
// the address the service instance resolves to (as the calibration launch resolves it), or a name
// of that address. Whatever is not opened is said.
TEST_F(MainPresenterTables, WebInterfaceOpensOnlyThePrintersOwnPage) {
  const std::string labA = "Lab Printer A._printer._tcp.local.";
  const std::string labB = "Lab Printer B._printer._tcp.local.";  // on IPv6
  const std::string gone = "Gone._printer._tcp.local.";
  struct Case {
    const char* portType;
    std::string portName;  // empty: 127.0.0.2:8080
    // What the address resolver returns: 0 means an address was found, while -1 and 1 both count
    // as failures.
    int answer;
    const char* address;
    // A USB port is answered with 0 and an IPv6 port type with 1, both even though an address
    // could be had. 2 covers a failed lookup as well as an address that is refused.
    int messageType;  // -1: none
    bool opened;
  } cases[] = {
      {"usb", "", 0, "http://127.0.0.2/", 0, false},
      {"IPv6", "", 0, "http://127.0.0.2/", 1, false},
      {"ipv4", "", -1, "", 2, false},
      {"ipv4", "", 1, "", 2, false},
      {"ipv4", "", 0, "http://127.0.0.2/", -1, true},
      {"ipv4", "", 0, "https://127.0.0.2:443/ui", -1, true},
      {"ipv4", "", 0, "http://127.0.0.9/", 2, false},               // another host
      {"ipv4", "", 0, "file:///etc/passwd", 2, false},              // not a web address
      {"ipv4", "", 0, "http://127.0.0.2@evil.example/", 2, false},  // user information
      {"ipv4", "", 0, "javascript:alert(1)", 2, false},
      {"bonjour", labA, 0, "http://127.0.0.7/", -1, true},
      {"Bonjour", labA, 0, "http://LAB-A.local:80/admin", -1, true},  // a name of its address
      {"bonjour", labB, 0, "http://[fe80::1%254]/", -1, true},
      {"bonjour", labA, 0, "http://elsewhere.local/", 2, false},  // a name of another address
      {"bonjour", labA, 0, "http://unknown.local/", 2, false},
      {"bonjour", labA, 0, "http://127.0.0.9/", 2, false},
      {"bonjour", labA, -1, "", 2, false},
      {"bonjour", labA, 1, "", 2, false},
      {"bonjour", gone, 0, "http://127.0.0.7/", 2, false},  // the instance does not resolve
  };
  presenter->setRemoteUiNameResolvers(
      [&](const std::string& name, std::string& address, std::string& family, uint32_t& scope) {
        const std::map<std::string, std::pair<std::string, std::string>> instances = {
            {labA, {"127.0.0.7", "ipv4"}}, {labB, {"fe80::1", "ipv6"}}};
        const auto found = instances.find(name);
        // Any instance but the two listed fails, which is how the "Gone" row comes to have no
        // address to compare with.
        if (found == instances.end()) return -1;
        std::tie(address, family) = found->second;
        // The page of labB names its zone as "%254": "%25" is the encoded percent sign and 4 the
        // zone, which has to agree with the scope given here.
        scope = family == "ipv6" ? 4 : 0;
        return 0;
      },
      [](const std::string& host) {
        // The keys are lower case and the map compares exactly, so "LAB-A.local" is found only if
        // the host is put in lower case before the lookup. That host has two addresses, and one
        // equal to the instance's is enough.
        const std::map<std::string, std::vector<std::string>> hosts = {
            {"lab-a.local", {"fe80::7", "127.0.0.7"}}, {"elsewhere.local", {"127.0.0.9"}}};
        const auto found = hosts.find(host);
        return found == hosts.end() ? std::vector<std::string>{} : found->second;
      });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.portType) + " " + c.portName + " " + c.address);
    RegisterPrinters(1, c.portType, 99, c.portName);
    ui.urls.urls.clear();
    view.messageTypes.clear();
    // The answer belongs to the row, so the resolver is installed anew each time. It also checks
    // that the port name, a service instance name included, arrives unchanged.
    presenter->setRemoteUiAddressResolver([&](std::string& address, const std::string& portName, int32_t) {
      EXPECT_EQ(portName, c.portName.empty() ? "127.0.0.2:8080" : c.portName);
      address = c.address;
      return c.answer;
    });
    ASSERT_TRUE(presenter->selectPrinter(1));
    presenter->launchRemoteUIWithDelegate(&view);
    // The address is opened exactly as it was published, with its letter case, port and path,
    // although the host is compared in lower case.
    EXPECT_EQ(ui.urls.urls, c.opened ? std::vector<std::string>{c.address} : std::vector<std::string>{});
    EXPECT_EQ(view.messageTypes, c.messageType < 0 ? std::vector<int>{} : std::vector<int>{c.messageType});
  }
  EXPECT_TRUE(log.logged("refused web-interface address. (url=http://127.0.0.9/)"));
  EXPECT_TRUE(log.logged("fail resolveName. (hostName=" + gone + ")"));
  presenter->deselectPrinter();
  // With no printer selected the launch ends at the log entry, before any address is asked for.
  presenter->launchRemoteUIWithDelegate(&view);
  EXPECT_TRUE(log.logged("selected printers nothing."));
}

// A page named by a host name is looked up as the platform knows the name (here from the hosts
// file, on loopback).
TEST_F(MainPresenterTables, ABonjourPrintersPageNamedByItsHostIsLookedUp) {
  RegisterPrinters(1, "bonjour", 99, "Local._printer._tcp.local.");
  // Captured by reference, so changing it later moves the instance to another address without
  // installing the resolver again.
  std::string instanceAddress = "127.0.0.1";
  presenter->setRemoteUiNameResolvers(
      [&](const std::string&, std::string& address, std::string& family, uint32_t&) {
        address = instanceAddress;
        family = "ipv4";
        return 0;
      });
  presenter->setRemoteUiAddressResolver([](std::string& address, const std::string&, int32_t) {
    address = "http://localhost/";
    return 0;
  });
  ASSERT_TRUE(presenter->selectPrinter(1));
  presenter->launchRemoteUIWithDelegate(&view);
  EXPECT_EQ(ui.urls.urls, std::vector<std::string>{"http://localhost/"});
  instanceAddress = "127.0.0.2";  // localhost is another host now
  presenter->launchRemoteUIWithDelegate(&view);
  // The recorded addresses are not cleared between the launches, so a size of 1 means the second
  // one opened nothing.
  EXPECT_EQ(ui.urls.urls.size(), 1u);
  EXPECT_EQ(view.messageTypes, std::vector<int>{kRemoteUiNoPage});
}

TEST_F(MainPresenterTables, WebManualPiecesInOrder) {
  std::vector<std::string> pieces;
  presenter->setWebManualHost("manual.test");
  presenter->setWebManualStarter([&](void* reserved, const char* base, const char* separator,
                                     const char* query, const char* model, const char* version, uint16_t,
                                     const char* content, const char* page) {
    EXPECT_EQ(reserved, nullptr);
    EXPECT_EQ(model, nullptr);
    // The null arguments are checked above and left out here, since a std::string must not be
    // built from a null pointer.
    pieces = {base, separator, query, version, content, page};
    return 0;
  });
  presenter->launchWebManual();
  EXPECT_EQ(pieces, (std::vector<std::string>{"https://manual.test/rd2.cgi?", "&", "FNC=OVC", "SFV=1.2.3",
                                              "CTV=CO", "CTN=OVC%2FTop.html"}));
  // The starter returned 0, which the presenter takes as a failure.
  EXPECT_TRUE(log.logged("Failed to StartWebManual."));
}

// Without a browser the operator is told, with the very address that was handed to the opener:
// the web interface's through the launcher, the online manual's through the shipped plug-in's
// StartWebManual, whose opener finds an xdg-open of the test that records its argument and then
// fails as one that finds no browser does.
TEST_F(MainPresenterTables, APageThatCouldNotBeOpenedIsSaidWithTheAddressThatWasTried) {
  const std::filesystem::path bin = velmora::test::currentTestRoot() / "bin";
  const std::filesystem::path tried = velmora::test::currentTestRoot() / "tried.txt";
  // printf without a line end makes the file hold exactly the argument, so it can be compared with
  // the alert's text. The exit status other than 0 is what reports the failure.
  velmora::test::writeFile(bin / "xdg-open",
                           "#!/bin/sh\nprintf '%s' \"$1\" > '" + tried.string() + "'\nexit 3\n");
  ASSERT_EQ(chmod((bin / "xdg-open").c_str(), 0755), 0);
  // The test's folder goes in front, so its xdg-open is found before an installed one, and the
  // rest of the search path stays usable.
  setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);
  // The starter used below is a function pointer taken from this object, which therefore stays in
  // scope until the manual has been launched.
  CAdmUtilLib admUtil;
  ASSERT_TRUE(admUtil.Initialize("/opt/orvane/qelzovc.app"));

  RegisterPrinters(1, "ipv4");
  presenter->setRemoteUiAddressResolver([](std::string& address, const std::string&, int32_t) {
    address = "http://127.0.0.2/";
    return 0;
  });
  // The recording opener still notes the address but reports that it could not be opened.
  ui.urls.answer = false;
  ASSERT_TRUE(presenter->selectPrinter(1));
  presenter->launchRemoteUIWithDelegate(&view);
  presenter->setWebManualHost("manual.test");
  presenter->setWebManualStarter(admUtil.m_pStartWebManual);
  presenter->launchWebManual();

  const std::string text = "The page could not be opened in a web browser. Its address:\n";
  const auto alerts = ui.alerts.alerts();
  ASSERT_EQ(alerts.size(), 2u);
  ASSERT_EQ(ui.urls.urls.size(), 1u);
  EXPECT_EQ(alerts[0].message, text + ui.urls.urls[0]);
  const std::string manual = velmora::test::readFile(tried);
  // A test for the beginning only: what follows LNG= is left open, and the alert is then compared
  // with the whole recorded address.
  EXPECT_EQ(manual.rfind("https://manual.test/rd2.cgi?FNC=OVC&OSV=M&SFV=1.2.3&LNG=", 0), 0u) << manual;
  EXPECT_EQ(alerts[1].message, text + manual);
  for (const auto& alert : alerts) EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
}

// ---- Selection and device information ----

TEST_F(MainPresenterTables, SelectionAndDeviceInformation) {
  RegisterPrinters(2);
  std::vector<DeviceInfoPanelValues> shown;
  presenter->setDeviceInfoPanelRunner([&](const DeviceInfoPanelValues& values) { shown.push_back(values); });
  // Starts at a value other than 0, so the check below shows that a failed call sets it to 0.
  uint32_t id = 7;
  EXPECT_FALSE(presenter->getSelectedPrinterId(&id));
  EXPECT_EQ(id, 0u);
  presenter->showDeviceInfoPanel();
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(presenter->selectPrinter(9));
  EXPECT_TRUE(log.logged("fail SelectPrinter (id = 9)"));
  ASSERT_TRUE(presenter->selectPrinter(2));
  EXPECT_TRUE(presenter->getSelectedPrinterId(&id));
  EXPECT_EQ(id, 2u);
  std::string model;
  EXPECT_TRUE(presenter->getSelectedPrinterModelName(model));
  EXPECT_EQ(model, "VZ-P7500");
  presenter->showDeviceInfoPanel();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].printerName, "printer 2");
  // The second registered printer, hence 127.0.0.3.
  EXPECT_EQ(shown[0].port, "127.0.0.3:8080");
  // No status read yet: the panel says so instead of showing a printer without fault.
  EXPECT_EQ(shown[0].details,
            (std::vector<DeviceInfoDetail>{{ovc_status::NotReadIcon, localizedString("IDS_MSG_OV097")}}));
}

// ---- Start-up list load ----

TEST_F(MainPresenterTables, StartUpListLoad) {
  // withMac smaller than printers makes a saved list with a record that is dropped on load: of 2
  // printers, 1 remains and the operator is still alerted. An older version such as 0.9 loads
  // without a word.
  struct Case {
    const char* fileVersion;  // nullptr: no file; "broken": no XML document
    int printers, withMac;
    std::string alert;  // empty: none
    size_t listed;
  } cases[] = {
      {nullptr, 0, 0, "", 0},
      {"1.0.0", 2, 2, "", 2},
      {"0.9", 2, 2, "", 2},
      {"1.0.0", 2, 1, localizedString("IDS_MSG_OV110") + localizedString("IDS_MSG_OV013"),
       1},                                                   // a record dropped
      {"2.0.0", 2, 2, localizedString("IDS_MSG_OV104"), 0},  // newer than supported
      {"x", 2, 2, localizedString("IDS_MSG_OV104"), 0},      // unreadable version
      {"broken", 2, 2, localizedString("IDS_MSG_OV104"), 0},
  };
  const std::string path = appSpec.folder + "/printer_list.xml";
  const std::string kept = path + ".bad";
  const auto contentOf = [](const std::string& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.fileVersion ? c.fileVersion : "none") << " " << c.withMac);
    // Both files go first, so that a kept copy found later can only come from this row.
    std::remove(path.c_str());
    std::remove(kept.c_str());
    if (c.fileVersion) {
      RegisterPrinters(c.printers, "ipv4", c.withMac);
      ASSERT_TRUE(listModel.SaveCurrentPrinterList(path.c_str(), true));
      std::ifstream in(path);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The XML declaration has a version attribute too, so the search starts behind its "?>".
      const size_t at = text.find("version=\"", text.find("?>"));  // the list's, not the declaration's
      ASSERT_NE(at, std::string::npos) << text;
      // The broken file loses its closing tag and all after it. Otherwise the value is replaced:
      // version=" is 9 characters long, so the value begins at at + 9 and runs to the next quote.
      if (std::string(c.fileVersion) == "broken")
        text.resize(text.find("</printer_list>"));
      else
        text.replace(at + 9, text.find('"', at + 9) - at - 9, c.fileVersion);
      // The temporary stream is closed at the end of this statement, so the text is on file before
      // the load reads it.
      std::ofstream(path) << text;
    }
    // The printers registered for saving must go, or the count of listed ones would not tell what
    // the load brought in.
    listModel.ClearCurrentPrinterList();
    const std::string before = contentOf(path);
    const size_t alertsBefore = ui.alerts.alerts().size();
    presenter->setupPrinterList();
    // What the load left out or could not read is kept beside the list, and the alert says where.
    const bool keeps = !c.alert.empty();
    EXPECT_EQ(std::ifstream(kept).good(), keeps);
    ASSERT_EQ(ui.alerts.alerts().size() - alertsBefore, keeps ? 1u : 0u);
    if (keeps) {
      EXPECT_EQ(contentOf(kept), before);
      EXPECT_EQ(ui.alerts.alerts().back().message, c.alert + localizedFormat("IDS_MSG_LIST_KEPT_AS", {kept}));
      EXPECT_TRUE(log.logged("the printer list as read is kept as " + kept + "."));
    }
    EXPECT_EQ(listModel.GetCurrentPrinterIds().size(), c.listed);
    std::string version;
    listModel.GetLoadedPrinterListVersion(version);
    // Covers the missing file as well as the refused ones: a version that was not accepted must
    // not remain as the loaded one.
    if (c.listed == 0) {
      EXPECT_EQ(version, "1.0.0") << "the supported version";
    }
    // The printer management's OK: a printer registered, the list saved over the file.
    RegisterPrinters(1, "ipv4", 1);
    ASSERT_TRUE(listModel.SaveCurrentPrinterList(true));
    if (keeps) {
      EXPECT_EQ(contentOf(kept), before) << "kept as it was read";
    }
  }
}

// A FIFO where the list goes is no missing list: it is said once, on standard error and in the log.
TEST_F(MainPresenterTables, AFifoAtTheListPathIsSaidOnce) {
  const std::string path = appSpec.folder + "/printer_list.xml";
  std::remove(path.c_str());
  // Opening a FIFO for reading normally waits for a writer, so the load has to recognise it
  // beforehand or this test would hang.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  presenter->setupPrinterList();
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string line = "the managed printer list " + path + " is unusable: it is a FIFO";
  // First and last occurrence being equal means at most one; the next check rules out none at all.
  EXPECT_EQ(said.find(line), said.rfind(line)) << said;
  EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_TRUE(log.logged(line + "; the console starts with an empty list."));
  EXPECT_FALSE(log.logged("printer list not exist."));
  EXPECT_EQ(listModel.GetCurrentPrinterIds().size(), 0u);
}

// ---- Summary and cancel ----

TEST(MainPresenterCancel, CheckerAnswersTheFlag) {
  // Without a parameter there is no owner to ask, and the answer is 0, not cancelled.
  EXPECT_EQ(OVMainPresenter::CommunicationCancelRequired(nullptr), 0);
}

// Requests hand the cancel check the parameter installed when they started. Once its owner has
// gone (uninstalled, or replaced by the next one's) they are cancelled, and the checker is never
// asked with the parameter of an owner that went.
TEST(MainPresenterCancel, RequestsOfAnOwnerThatWentAreCancelledWithoutAskingTheChecker) {
  // Static so that the checker can use it without a capture, and cleared because a static keeps
  // its content when the test is repeated in one process.
  static std::vector<void*> asked;
  asked.clear();
  const CCommunicationCancel::Checker checker = [](void* parameter) {
    asked.push_back(parameter);
    return 0;
  };
  // Only the addresses of the two matter: they serve as the parameters that tell one owner from
  // the next.
  int first = 0;
  int second = 0;
  CCommunicationCancel::SetCancelStatusChecker(checker, &first);
  EXPECT_EQ(CCommunicationCancel::cbCommunicationCancel(&first), 0) << "its owner is there";
  CCommunicationCancel::SetCancelStatusChecker(checker, &second);
  EXPECT_EQ(CCommunicationCancel::cbCommunicationCancel(&first), 1) << "replaced by the next owner";
  EXPECT_EQ(CCommunicationCancel::cbCommunicationCancel(&second), 0);
  CCommunicationCancel::SetCancelStatusChecker(nullptr, nullptr);
  EXPECT_EQ(CCommunicationCancel::cbCommunicationCancel(&second), 1) << "uninstalled";
  EXPECT_EQ(CCommunicationCancel::cbCommunicationCancel(nullptr), 0) << "a check of no owner";
  // Each owner was asked about once, while it was installed. The two cancelled requests and the
  // null one never reached the checker.
  EXPECT_EQ(asked, (std::vector<void*>{&first, &second}));
}

}  // namespace
}  // namespace velmora::console::test
