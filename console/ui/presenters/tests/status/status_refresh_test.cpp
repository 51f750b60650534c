// The status refresh against the simulated fleet: rows filled in answer order on the main thread,
// a stalled printer, a fleet's last rows drawn in slices, a second press during a refresh, a
// mismatched printer, the close step, and the printer-management panel run from the main window.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/RunningJobs.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/StatusText.h"
#include "console/testing/RecordingPrinterManagementViews.h"
#include "console/testing/ShellFakes.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "status_fixture.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::console::test {
namespace {

using velmora::simulator::Fault;
using velmora::simulator::FaultKind;

class MainPresenterRefresh : public PresenterTest {
 protected:
  void SetUp() override {
    PresenterTest::SetUp();
    fleet.start(velmora::simulator::sampleFleet());
  }
  void TearDown() override {
    // Late workers of a stalled refresh end before the fleet and the models go; their hand-offs
    // to the main thread still run meanwhile.
    EXPECT_TRUE(ui.mainThread->runUntil([] { return velmora::commonutil::WaitForRunningJobs(10); },
                                        std::chrono::seconds(30)));
  }
  // Registers the printers in this order (ids 1..n); `mismatched` is marked as another device.
  void Register(const std::vector<std::string>& names, const std::string& mismatched = "") {
    RegisterFrom(fleet, names, mismatched);
  }
  void RegisterFrom(velmora::simulator::Fleet& from, const std::vector<std::string>& names,
                    const std::string& mismatched = "") {
    CPrinterList list;
    for (const std::string& name : names) {
      CBasePrinterInfo printer;
      printer.SetDisplayName(name);
      printer.SetPortName(from.printer(name).endpoint());
      printer.SetPortType("ipv4");
      printer.SetModelName(from.printer(name).snapshot().model);
      printer.SetMacAddress(from.printer(name).snapshot().mac);
      printer.SetMismatch(name == mismatched);
      list.Add(printer);
    }
    listModel.ChangeCurrentPrinterList(list);
  }
  bool RunUntilRefreshEnds() {
    return ui.mainThread->runUntil(
        [&] { return !statusModel.Updating() && (view.count("redraw") + view.count("messageDialog")) > 0; });
  }
  // Every request of the printer answers late, so its answer order does not hang on how long
  // the other requests of its refresh take.
  void Delay(const std::string& name, unsigned ms) { DelayIn(fleet, name, ms); }
  static void DelayIn(velmora::simulator::Fleet& from, const std::string& name, unsigned ms) {
    from.printer(name).injectFault(Fault{FaultKind::Delay, "", "", ms});
  }
  // Printers alike, at addresses of their own; their answer delays are injected afterwards.
  static std::string CloneName(size_t number) { return "clone-" + std::to_string(number); }
  void StartClones(size_t count) {
    std::vector<velmora::simulator::PrinterProfile> profiles;
    const velmora::simulator::PrinterProfile model = velmora::simulator::sampleFleet().front();
    for (size_t i = 0; i < count; ++i) {
      velmora::simulator::PrinterProfile profile = model;
      profile.name = CloneName(i + 1);
      profile.address = "127.0.3." + std::to_string(i + 2);
      profile.port = 0;
      profiles.push_back(profile);
    }
    clones.start(profiles);
  }

  velmora::simulator::Fleet fleet;
  velmora::simulator::Fleet clones;
};

const std::vector<std::string> kFive = {"sim-lab-1", "sim-lab-2", "sim-lab-3", "sim-lab-4", "sim-lab-5"};

TEST_F(MainPresenterRefresh, FirstRefreshOfFivePrintersFillsEveryRow) {
  Register(kFive);
  presenter->setupPrinterStatuTabWithDelegate(&view);
  ASSERT_EQ(view.rows.size(), 5u);
  EXPECT_EQ(view.count("header"), 1u);
  EXPECT_EQ(view.calls.front(), "header");
  EXPECT_TRUE(presenter->isPrinterStatusUpdating());
  EXPECT_EQ(presenter->summaryMessage(), "") << "no summary while the refresh runs";
  for (const PrinterStatusRow& row : view.rows) {
    SCOPED_TRACE(row.printerName);
    EXPECT_EQ(row.iconID, ovc_status::ReadingIcon) << "no answer drawn yet: every row is being read";
    EXPECT_EQ(row.status, velmora::console::localizedString("IDS_MSG_OV037"));
    EXPECT_EQ(row.occurredNum, std::nullopt);
  }
  ASSERT_TRUE(RunUntilRefreshEnds());

  std::vector<uint32_t> answered = view.updateOrder;
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(answered, (std::vector<uint32_t>{1, 2, 3, 4, 5})) << "each printer once";
  EXPECT_EQ(view.count("messageDialog"), 0u);
  EXPECT_EQ(presenter->updatedPrinterStatusCount(), 5);
  for (const PrinterStatusRow& row : view.rows) {
    SCOPED_TRACE(row.printerName);
    EXPECT_FALSE(row.firmVersion.empty()) << "every row got its answer";
    EXPECT_EQ(row.firmVersion, fleet.printer(row.printerName).snapshot().firmware);
  }
  const PrinterStatusRow* inError = view.row(4);
  ASSERT_NE(inError, nullptr);
  EXPECT_LT(inError->iconID, 6) << "sim-lab-4 reports an error";
  EXPECT_GT(inError->occurredNum, 0u);
  EXPECT_FALSE(inError->status.empty());
  EXPECT_NE(view.summaryAtRedraw, "");
  EXPECT_EQ(view.summaryAtRedraw.find("\r\n\r\n") != std::string::npos,
            view.summaryAtRedraw.find("\r\n") != std::string::npos);
  EXPECT_FALSE(presenter->progressTimerRunning()) << "the completion stops the progress timer";
}

TEST_F(MainPresenterRefresh, StalledPrinterEndsInItsErrorRowAndTheRestArriveInAnswerOrder) {
  // Under a sanitizer the four answers' requests take seconds of their own on a loaded machine.
  constexpr uint32_t kDeadlineSeconds =
      velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer ? 12 : 5;
  statusModel.Initialize(nullptr, 0, 0, kDeadlineSeconds, "");
  StartClones(5);
  RegisterFrom(clones, {"clone-1", "clone-2", "clone-3", "clone-4", "clone-5"});
  // A first refresh binds the plug-ins: the first binding of each holds up every request that
  // needs it, by more than a second under a sanitizer on a loaded machine, which the deadline
  // below would count.
  presenter->setupPrinterStatuTabWithDelegate(&view);
  ASSERT_TRUE(RunUntilRefreshEnds());
  ASSERT_EQ(view.count("redraw"), 1u);

  // Five printers alike; each holds its answers until the test lets them go, one printer once the
  // one before it was drawn: 5, 4, 3 and 1. The second one's status poll stays held past the
  // deadline and then fails.
  for (size_t id = 1; id <= 5; ++id) clones.printer(CloneName(id)).holdAnswers();
  clones.printer("clone-2").injectFault(Fault{FaultKind::NoAnswer, "print", "GetStatus", 1});
  view.calls.clear();
  view.updateOrder.clear();
  presenter->updatePrinterStatusWithDelegate(&view);
  const PrinterStatusRow* stalled = view.row(2);
  ASSERT_NE(stalled, nullptr);
  EXPECT_EQ(stalled->iconID, ovc_status::ReadingIcon);
  for (uint32_t id : {5u, 4u, 3u, 1u}) {
    clones.printer(CloneName(id)).releaseAnswers();
    ASSERT_TRUE(ui.mainThread->runUntil([&] { return std::ranges::count(view.updateOrder, id) != 0; })) << id;
  }
  ASSERT_TRUE(RunUntilRefreshEnds());
  EXPECT_EQ(view.count("messageDialog"), 1u) << "the deadline passed";
  EXPECT_EQ(view.updateOrder, (std::vector<uint32_t>{5, 4, 3, 1, 2}))
      << "in answer order, then the printer without an answer";
  // The printer that did not answer is not shown as idle: its row and the summary say it was not read.
  EXPECT_EQ(stalled->iconID, ovc_status::NotReadIcon);
  EXPECT_EQ(stalled->status, velmora::console::localizedString("IDS_MSG_OV097"));
  EXPECT_EQ(stalled->occurredNum, std::nullopt);
  EXPECT_EQ(view.calls.back(), "messageDialog") << "after the rows and the summary";
  EXPECT_EQ(view.count("redraw"), 1u);
  const std::string unread = "1 printer(s) whose status could not be read";
  EXPECT_EQ(view.summaryAtRedraw, unread);

  // The stalled worker still answers after the deadline: its row ends with its error, and the
  // summary is counted again.
  view.calls.clear();
  view.summary.clear();
  clones.printer("clone-2").releaseAnswers();
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return view.updateOrder.size() == 6; }));
  EXPECT_EQ(view.updateOrder.back(), 2u);
  EXPECT_EQ(stalled->status, velmora::console::localizedString("IDS_MSG_OV060"));
  EXPECT_EQ(stalled->iconID, ovc_status::NotReadIcon);
  EXPECT_EQ(view.count("updateSummary"), 1u);
  EXPECT_EQ(view.summary, unread);
}

TEST_F(MainPresenterRefresh, RowsStillWaitingAtTheRefreshsEndAreDrawnASliceAtATimeBeforeItEnds) {
  // More printers than two slices draw: all have answered and the refresh has ended before the
  // main thread turns, as when a fleet answers faster than its rows are drawn.
  constexpr size_t kPrinters = 150;
  StartClones(kPrinters);
  std::vector<std::string> names;
  for (size_t i = 0; i < kPrinters; ++i) names.push_back(CloneName(i + 1));
  RegisterFrom(clones, names);
  presenter->setupPrinterStatuTabWithDelegate(&view);
  ASSERT_TRUE(velmora::test::waitUntil([&] { return !statusModel.Updating(); }, std::chrono::seconds(60)));

  ui.mainThread->runPending();  // the answers' slice, then the refresh's end
  EXPECT_LT(view.updateOrder.size(), kPrinters) << "one turn of the loop draws no more than its slices";
  EXPECT_EQ(view.count("redraw"), 0u) << "the end waits for the rows";
  EXPECT_TRUE(presenter->isPrinterStatusUpdating());
  // A slice is a frame's time: on a slow machine it holds a few rows, or none.
  velmora::test::waitUntil([&] { return view.count("redraw") != 0; }, std::chrono::seconds(60),
                           [&] {
                             ui.timers.fireAll();
                             ui.mainThread->runPending();
                           });
  EXPECT_EQ(view.count("redraw"), 1u);
  std::vector<uint32_t> drawn = view.updateOrder;
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn.size(), kPrinters);
  EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end()) << "each printer once";
  EXPECT_FALSE(presenter->isPrinterStatusUpdating());
  EXPECT_FALSE(presenter->progressTimerRunning());
}

TEST_F(MainPresenterRefresh, RefreshPressedTwiceRestartsTheProgressButStartsNoSecondRefresh) {
  Register({"sim-lab-1", "sim-lab-3"});
  Delay("sim-lab-1", 400);
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);
  presenter->updatePrinterStatusWithDelegate(&view);
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return view.updateOrder.size() == 1; }));
  EXPECT_EQ(presenter->updatedPrinterStatusCount(), 1);
  ASSERT_EQ(ui.timers.activeCount(), 1u);
  const auto firstTimer = ui.timers.timers.back();

  presenter->updatePrinterStatusWithDelegate(&view);
  EXPECT_EQ(presenter->updatedPrinterStatusCount(), 0) << "the progress starts again";
  EXPECT_FALSE(firstTimer->valid) << "the old timer is replaced";
  EXPECT_EQ(ui.timers.activeCount(), 1u);
  EXPECT_EQ(view.count("clearItems"), 1u) << "no second refresh";
  ASSERT_TRUE(RunUntilRefreshEnds());
  EXPECT_EQ(view.updateOrder.size(), 2u);
  EXPECT_EQ(fleet.printer("sim-lab-3").receivedCount("print", "GetStatus"), 1u);
}

TEST_F(MainPresenterRefresh, MismatchedPrinterShowsItsTextWithIcon6) {
  Register({"sim-lab-4", "sim-lab-1"}, "sim-lab-4");
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);
  presenter->updatePrinterStatusWithDelegate(&view);
  ASSERT_TRUE(RunUntilRefreshEnds());
  const PrinterStatusRow* mismatched = view.row(1);
  ASSERT_NE(mismatched, nullptr);
  EXPECT_EQ(mismatched->status, velmora::console::localizedString("IDS_MSG_OV108"));
  EXPECT_NE(mismatched->status, "IDS_MSG_OV108") << "the table has the text";
  EXPECT_EQ(mismatched->iconID, 6);
  EXPECT_EQ(mismatched->occurredNum, 0u);
  EXPECT_EQ(mismatched->deviceLocation, "");
  EXPECT_EQ(mismatched->firmVersion, "");
}

TEST_F(MainPresenterRefresh, CloseDuringARefreshWaitsBehindTheProgressWindow) {
  Register({"sim-lab-1"});
  Delay("sim-lab-1", 300);
  std::vector<std::pair<bool, std::string>> window;
  bool closingSeen = false;
  presenter->setCloseWaitWindow([&](bool shown, const std::string& text) {
    window.emplace_back(shown, text);
    closingSeen = closingSeen || presenter->isApplicationClosing();
  });
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);
  presenter->updatePrinterStatusWithDelegate(&view);
  EXPECT_TRUE(presenter->closeAppWithMode(false, true, true));
  EXPECT_FALSE(presenter->isCommunicating());
  EXPECT_FALSE(ui.modalSessions.timedOut);
  EXPECT_EQ(ui.modalSessions.sessions, 1);
  ASSERT_EQ(window.size(), 2u);
  EXPECT_EQ(window[0], std::make_pair(true, velmora::console::localizedString("IDS_MSG_OV070")));
  EXPECT_FALSE(window[1].first);
  EXPECT_TRUE(closingSeen);
  EXPECT_FALSE(presenter->isApplicationClosing());
  EXPECT_EQ(appSpec.saves, 1);
  EXPECT_TRUE(presenter->needCancel()) << "a real close keeps every request cancelled";
}

// The refresh reads a fed custom medium's names into the printer's working folder; the close step
// takes that folder away with the calibration tab's.
TEST_F(MainPresenterRefresh, CloseRemovesTheWorkingFoldersOfTheStatusRefresh) {
  Register({"sim-lab-1"});
  char folder[1025] = {};
  ASSERT_TRUE(CommonUtil::getWorkingPath(true, 1, sizeof folder, folder));
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);
  presenter->updatePrinterStatusWithDelegate(&view);
  ASSERT_TRUE(RunUntilRefreshEnds());
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "the fleet's first printer feeds a custom medium";
  EXPECT_TRUE(presenter->closeAppWithMode(false, true, true));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(MainPresenterRefresh, RefusedPowerOffCloseLiftsTheCancelOnceTheRefreshHasEnded) {
  Register({"sim-lab-1", "sim-lab-3"});
  Delay("sim-lab-1", 300);
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);
  presenter->updatePrinterStatusWithDelegate(&view);
  EXPECT_FALSE(presenter->closeAppWithMode(true, true, true));
  EXPECT_TRUE(presenter->needCancel());
  EXPECT_EQ(ui.modalSessions.sessions, 0);
  ASSERT_TRUE(RunUntilRefreshEnds());
  EXPECT_FALSE(presenter->needCancel()) << "the console goes on talking to printers";

  view.calls.clear();
  view.updateOrder.clear();
  fleet.printer("sim-lab-1").clearFaults();
  presenter->updatePrinterStatusWithDelegate(&view);
  ASSERT_TRUE(RunUntilRefreshEnds());
  for (const PrinterStatusRow& row : view.rows) EXPECT_FALSE(row.firmVersion.empty()) << row.printerName;
}

TEST_F(MainPresenterRefresh, AnEmptyListRedrawsAndStartsNoValidation) {
  presenter->setupPrinterStatuTabWithDelegate(&view);
  ASSERT_TRUE(RunUntilRefreshEnds());
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.count("redraw"), 1u);
  EXPECT_FALSE(listModel.IsValidating());
  EXPECT_FALSE(log.logged("called validateSamePrinterWithDelegate"));
  EXPECT_TRUE(log.logged("mng printer nothing."));
}

TEST_F(MainPresenterRefresh, ALateAnswerAfterThePresenterHasGoneIsDropped) {
  statusModel.Initialize(nullptr, 0, 0, 1, "");
  Register({"sim-lab-1"});
  fleet.printer("sim-lab-1").injectFault(Fault{FaultKind::Delay, "print", "GetStatus", 1500});
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);
  presenter->updatePrinterStatusWithDelegate(&view);
  ASSERT_TRUE(RunUntilRefreshEnds());
  view.updateOrder.clear();  // the row marked as not read at the deadline
  presenter.reset();
  // The late worker's hand-off is dropped, not run against freed memory.
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return velmora::commonutil::WaitForRunningJobs(10); }));
  EXPECT_TRUE(view.updateOrder.empty());
}

// The transport asks the cancel check many times a second while a printer is silent: its answer is
// logged when it changes, not at every call.
TEST_F(MainPresenterRefresh, ARefreshOfASilentPrinterLogsTheCancelCheckOnlyWhenItsAnswerChanges) {
  const auto lines = [&](const std::string& message) {
    size_t count = 0;
    for (const std::string& record : log.records())
      if (velmora::logger::test::messageOf(record) == message) ++count;
    return count;
  };
  Register({"sim-lab-1"});
  fleet.printer("sim-lab-1").injectFault(Fault{FaultKind::NoAnswer, "print", "GetStatus", 3000});
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);
  presenter->updatePrinterStatusWithDelegate(&view);
  ASSERT_TRUE(RunUntilRefreshEnds());
  EXPECT_EQ(lines("Communication Cancel not Done."), 1u) << "three seconds of checks";
  EXPECT_EQ(lines("Communication Cancel Done."), 0u);

  presenter->cancelCommunication();
  EXPECT_EQ(CCommunicationCancel::cbCommunicationCancel(CCommunicationCancel::GetCancelCallbackParameter()),
            1);
  EXPECT_EQ(CCommunicationCancel::cbCommunicationCancel(CCommunicationCancel::GetCancelCallbackParameter()),
            1);
  EXPECT_EQ(lines("Communication Cancel Done."), 1u) << "the new answer, once";
}

// The settings first, then the bars' usage counters, before the wait for communication to end.
TEST_F(MainPresenterRefresh, CloseSavesTheSettingsThenTheBarCounters) {
  velmora::console::testing::ShellJournal journal(log.path());
  appSpec.onSave = [&] { journal.push("save"); };
  EXPECT_TRUE(presenter->closeAppWithMode(false, false, true));
  EXPECT_EQ(journal.entries(), (velmora::console::testing::Journal{"save", "string StatusBarDisplay=ON",
                                                                   "string ToolBarDisplay=OFF"}));
  EXPECT_EQ(appSpec.saves, 1);
}

class MainPresenterManagement : public MainPresenterRefresh {
 protected:
  void SetUp() override {
    MainPresenterRefresh::SetUp();
    auto windows = std::make_unique<velmora::console::testing::ScriptedManagementWindows>();
    windows->management = [this](OVPrinterManagementPresenter*) {
      ++panelRuns;
      if (duringPanel) duringPanel();
      return panelAnswer;
    };
    presenter->setManagementWindows(std::move(windows));
  }
  int panelRuns = 0;
  int panelAnswer = 1;  // the panel saved the managed list
  std::function<void()> duringPanel;
};

// After a save the status tab shows the new list; a cancel, or a termination while the panel
// ran, leaves the tab as it was.
TEST_F(MainPresenterManagement, OnlyASaveRedrawsTheStatusTab) {
  Register({"sim-lab-1"});
  presenter->showPrinterManagementPanelWithPrinterStatusDelegate(&view, nullptr, false);
  EXPECT_EQ(panelRuns, 1);
  EXPECT_TRUE(RunUntilRefreshEnds());
  EXPECT_GT(view.count("redraw"), 0);

  view.calls.clear();
  panelAnswer = 0;
  presenter->showPrinterManagementPanelWithPrinterStatusDelegate(&view, nullptr, false);
  EXPECT_EQ(panelRuns, 2);
  EXPECT_TRUE(view.calls.empty());

  panelAnswer = 1;
  duringPanel = [&] { EXPECT_TRUE(presenter->closeAppWithMode(false, true, true)); };
  presenter->showPrinterManagementPanelWithPrinterStatusDelegate(&view, nullptr, false);
  EXPECT_EQ(panelRuns, 3);
  EXPECT_TRUE(view.calls.empty());
}

TEST_F(MainPresenterManagement, TheUnregisteredCheckOpensThePanelOnlyForAnEmptyList) {
  panelAnswer = 0;
  presenter->showPrinterManagementPanelIfPrinterUnregistered(&view, nullptr);
  EXPECT_EQ(panelRuns, 1);
  Register({"sim-lab-1"});
  presenter->showPrinterManagementPanelIfPrinterUnregistered(&view, nullptr);
  EXPECT_EQ(panelRuns, 1);
}

}  // namespace
}  // namespace velmora::console::test
