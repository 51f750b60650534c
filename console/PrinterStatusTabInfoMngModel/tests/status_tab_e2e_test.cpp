// The printer-status tab's model over the managed list and the simulated fleet: callbacks and
// completion codes passed on, rows, priorities, icons and the summary (a mismatched printer
// counts as idle), with the console's English texts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommonUtil/RunningJobs.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "waits.h"

namespace velmora::printerstatustabinfomngmodel::test {
namespace {

// What the user interface was told.
struct Screen {
  // Guards rows and code: the callbacks run on the model's threads while the test waits on its
  // own.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> rows;
  // The value -1 means that no completion has arrived. Nothing sets it back, so each refresh needs
  // a Screen of its own; with a used one WaitCode would return the old code at once.
  long code = -1;
  // The model hands back the user pointer given to UpdatePrinterStatus, which must therefore be
  // the address of a Screen that outlives the refresh and its late workers.
  static void OnPrinter(uint32_t id, void* user) {
    auto* self = static_cast<Screen*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->rows.push_back(id);
    self->changed.notify_all();
  }
  // The user pointer comes first here, the other way round from OnPrinter.
  static void OnComplete(void* user, uint32_t code) {
    auto* self = static_cast<Screen*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->code = code;
    self->changed.notify_all();
  }
  // Returns -1 when no completion comes within 30 seconds, so a hung refresh fails the caller's
  // comparison instead of blocking the run.
  long WaitCode() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return code != -1; });
    return code;
  }
  // Whether count rows arrived within 30 seconds.
  bool WaitRows(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    // More rows than asked for also satisfy the wait, so a test that needs an exact number
    // compares the size itself.
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return rows.size() >= count; });
  }
};

// Each test gets a running simulated fleet and a model that starts with an empty printer list;
// Register fills the list and Refresh runs one update to its end. A test that needs a deadline to
// pass calls Initialize again with a shorter one before it refreshes.
class StatusTab : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "en", 1);  // before the application's table is first read
    fleet.start(velmora::simulator::sampleFleet());
    tab.Initialize(nullptr, 0, 0, 30, "");
  }
  // `extra`, when given, is registered after the fleet's printers.
  void Register(const std::vector<const char*>& names, const char* mismatched = "",
                CBasePrinterInfo* extra = nullptr) {
    CPrinterList list;
    // The model's printer ids follow the order of registration and start at 1: after
    // Register({"sim-lab-1", "sim-lab-5", "sim-lab-3"}) the id 2 means sim-lab-5. An extra printer
    // takes the id after the last name.
    for (const char* name : names) {
      CBasePrinterInfo printer;
      printer.SetDisplayName(name);
      // The endpoint is asked of the running printer, so the fleet must have been started before,
      // as SetUp does.
      printer.SetPortName(fleet.printer(name).endpoint());
      printer.SetPortType("ipv4");
      printer.SetMacAddress(fleet.printer(name).snapshot().mac);
      // Building a std::string makes this a comparison of characters; two const char pointers
      // would be compared by address.
      printer.SetMismatch(std::string(name) == mismatched);
      list.Add(printer);
    }
    if (extra) list.Add(*extra);
    listModel.ChangeCurrentPrinterList(list);
  }
  // Blocks until the completion callback and returns its code. The tests below meet 0 for an empty
  // list, 1 for a refresh that ran to its end and 2 for one cut off by its deadline or refused
  // after a stop.
  long Refresh(Screen& screen) {
    tab.UpdatePrinterStatus(Screen::OnPrinter, Screen::OnComplete, &screen, nullptr, nullptr);
    return screen.WaitCode();
  }
  ovc_status::E_Status_Icon_Id Icon(uint32_t id, uint32_t priority) {
    // Starts from an icon that no test here expects, so a call that answers true without setting
    // the icon still fails the caller's comparison.
    ovc_status::E_Status_Icon_Id icon = ovc_status::ServiceCallIcon;
    // An ASSERT would not compile here, because it returns without a value from a function that
    // must give one.
    EXPECT_TRUE(tab.GetStatusIconId(id, priority, icon));
    return icon;
  }

  // Members are destroyed in reverse order: the model goes first, then the list model and the
  // controller it points to, then the fleet, and the log last, so it is present for as long as the
  // others. Keep this order when adding a member.
  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  CConnectionController controller{nullptr};
  CMngPrinterListModel listModel{&controller};
  CPrinterStatusTabInfoMngModel tab{&listModel, &controller, nullptr};
};

// A model deleted as soon as its refresh says it is over, or while the refresh still runs: the
// threads that end the refresh never read the deleted model (the sanitizer builds see it).
TEST_F(StatusTab, AModelDeletedAtOrBeforeItsRefreshsEndIsNotReadAfterwards) {
  for (const bool waitForTheEnd : {true, false}) {
    SCOPED_TRACE(waitForTheEnd ? "deleted once the flag cleared" : "deleted while the refresh runs");
    // The moment at which the threads finish differs from run to run, so each case is repeated to
    // meet more of the possible interleavings.
    for (int round = 0; round < 20; ++round) {
      // The test deletes this model itself, which the fixture's own member would not allow. No
      // printer is registered, so the refresh has nobody to ask and ends quickly, close to the
      // deletion.
      auto model = std::make_unique<CPrinterStatusTabInfoMngModel>(&listModel, &controller, nullptr);
      model->Initialize(nullptr, 0, 0, 30, "");
      Screen screen;
      model->UpdatePrinterStatus(Screen::OnPrinter, Screen::OnComplete, &screen, nullptr, nullptr);
      if (waitForTheEnd) {
        // Watches the flag rather than the completion callback, since the flag is what tells an
        // owner that the refresh is over. Yielding instead of sleeping keeps the gap between the
        // flag clearing and the deletion short.
        velmora::test::waitUntil([&] { return !model->Updating(); }, std::chrono::seconds(10),
                                 [] { std::this_thread::yield(); });
        ASSERT_FALSE(model->Updating());
      }
      // In the second pass nothing was waited for, so the destructor can meet a refresh that is
      // still running.
      model.reset();
      // The screen outlives the model's threads: only the model is under test.
      ASSERT_TRUE(velmora::commonutil::WaitForRunningJobs(10000));
    }
  }
}

TEST_F(StatusTab, RowsPrioritiesIconsAndSummaryOfARefresh) {
  // Three details in the bands that the icons below tell apart: severity 20 reads as an error, 30
  // as a warning and 40 as busy. They take the priorities 1, 2 and 3 in that order.
  fleet.printer("sim-lab-5").update([](velmora::simulator::PrinterProfile& profile) {
    profile.services["print"]["status_details"] = {{{"id", 1}, {"severity", "20"}, {"summary", "PaperJam"}},
                                                   {{"id", 2}, {"severity", "30"}, {"summary", "PaperEmpty"}},
                                                   {{"id", 3}, {"severity", "40"}, {"summary", "Busy"}}};
  });
  Register({"sim-lab-1", "sim-lab-5", "sim-lab-3"}, "sim-lab-3");
  Screen screen;
  EXPECT_EQ(Refresh(screen), 1);
  EXPECT_FALSE(tab.Updating());
  // The mismatched printer is reported to the screen like the others, although the summary treats
  // it as idle.
  EXPECT_EQ(screen.rows.size(), 3u);

  // A marker that shows the call answering true while it leaves the text alone.
  std::string text = "untouched";
  EXPECT_TRUE(tab.GetPrinterStatusMessage(1, 1, text));
  EXPECT_EQ(text, "untouched") << "an idle printer has no row text";
  std::vector<uint32_t> errorsAndWarnings{7};
  ASSERT_TRUE(tab.GetErrWarnPriorityList(2, errorsAndWarnings));
  EXPECT_EQ(errorsAndWarnings, (std::vector<uint32_t>{7, 1, 2})) << "appended";
  std::vector<uint32_t> countable;
  ASSERT_TRUE(tab.GetCountablePriorityList(2, countable));
  // The busy detail, priority 3, is countable but is missing from the error and warning list
  // above.
  EXPECT_EQ(countable, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Icon(2, 1), ovc_status::OperatorCallIcon);
  EXPECT_EQ(Icon(2, 2), ovc_status::WarningIcon);
  EXPECT_EQ(Icon(2, 3), ovc_status::BusyIcon);
  EXPECT_EQ(Icon(99, 1), ovc_status::NotReadIcon) << "a printer the refresh did not ask was not read";
  // The not-read icon stands at priority 1 only; a further priority of the same printer has none.
  EXPECT_EQ(Icon(99, 2), ovc_status::NoIcon);
  EXPECT_FALSE(tab.StatusWasRead(99));
  ASSERT_TRUE(tab.GetPrinterStatusMessage(2, 2, text));
  EXPECT_EQ(text, "Warning. Check the printer's control panel.") << "the row form composes no paper text";

  EXPECT_FALSE(log.logged("fail pIpTrackerAdaptor is NULL.")) << "the model's own tracker is set";
  EXPECT_FALSE(log.logged("IpTrackerAdaptor is NULL."));

  std::string firmware;
  ASSERT_TRUE(tab.GetFirmVersion(1, &firmware));
  EXPECT_EQ(firmware, fleet.printer("sim-lab-1").snapshot().firmware);
  std::vector<std::string> lines;
  ASSERT_TRUE(tab.GetSummaryMessage(lines));
  // The summary counts printers per kind, not faults: sim-lab-5 has both an error and a warning
  // and so appears in both lines.
  EXPECT_EQ(lines, (std::vector<std::string>{"1 printer(s) with an error", "1 printer(s) with a warning"}))
      << "the mismatched printer counts as idle";
}

// The sample fleet's printers in error are read as the console's operator reads them: each fault
// by its summary keyword and in the band of its severity.
TEST_F(StatusTab, TheSampleFleetsFaultsReadByTheirKeywordsAndBands) {
  Register({"sim-lab-1", "sim-lab-2", "sim-lab-3", "sim-lab-4", "sim-lab-5"});
  Screen screen;
  ASSERT_EQ(Refresh(screen), 1);
  // All five printers are registered in order, so each id equals the number in the printer's name.
  const uint32_t emptyCartridge = 4, outOfPaper = 5;
  std::vector<uint32_t> countable;
  ASSERT_TRUE(tab.GetCountablePriorityList(emptyCartridge, countable));
  EXPECT_EQ(countable, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Icon(emptyCartridge, 1), ovc_status::OperatorCallIcon);
  EXPECT_EQ(Icon(emptyCartridge, 2), ovc_status::WarningIcon);
  EXPECT_EQ(Icon(emptyCartridge, 3), ovc_status::WarningIcon);
  std::string text;
  ASSERT_TRUE(tab.GetPrinterStatusMessage(emptyCartridge, 1, text));
  EXPECT_EQ(text, "Ink cartridge is empty: cyan/light_cyan");
  EXPECT_EQ(Icon(outOfPaper, 1), ovc_status::OperatorCallIcon);
  std::vector<std::string> lines;
  ASSERT_TRUE(tab.GetSummaryMessage(lines));
  // Both faulty printers have an error. The cartridge printer's two warnings count once, because a
  // printer adds at most one to each line.
  EXPECT_EQ(lines, (std::vector<std::string>{"2 printer(s) with an error", "1 printer(s) with a warning"}));
}

TEST_F(StatusTab, CompletionCodesReachTheScreenAndTheFlagClears) {
  Screen empty;
  EXPECT_EQ(Refresh(empty), 0);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_FALSE(tab.Updating());
  std::vector<std::string> lines;
  ASSERT_TRUE(tab.GetSummaryMessage(lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"There is no printer in the printer list."}));

  // The answer is held back well past the deadline of 1 set below, so the refresh must end without
  // it.
  fleet.printer("sim-lab-1")
      .injectFault({velmora::simulator::FaultKind::NoAnswer, "print", "GetStatus", 3000});
  Register({"sim-lab-1"});
  tab.Initialize(nullptr, 0, 0, 1, "");
  Screen stalled;
  EXPECT_EQ(Refresh(stalled), 2);
  EXPECT_FALSE(tab.Updating());
  EXPECT_TRUE(log.logged("FatalError. CPrinterStatusTabInfoMngModel::notifyComplete"));
  // The late worker still reports its printer's row after the completion.
  EXPECT_TRUE(stalled.WaitRows(1)) << "the late row";
  {
    // The completion does not mean that the workers have ended here, so the rows are still read
    // under the lock.
    std::lock_guard<std::mutex> lock(stalled.mutex);
    EXPECT_EQ(stalled.rows.size(), 1u);
  }
  // The late workers hold the address of the local Screen, so the test may not return before they
  // have ended.
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late workers end";
}

// A printer whose status was not read never looks idle: while it is read it says so, and once
// it could not be read (refused, unreadable, asleep, unreachable, no answer by the deadline) its
// row says so with an icon of its own, and the summary counts it.
TEST_F(StatusTab, PrintersWhoseStatusWasNotReadSaySoAndAreCounted) {
  using velmora::simulator::Fault;
  using velmora::simulator::FaultKind;
  // Each printer from here on fails in its own way, and sim-lab-1 stays healthy as the comparison.
  fleet.printer("sim-lab-2").injectFault(Fault{FaultKind::Ng, "print", "GetStatus"});
  fleet.printer("sim-lab-3").injectFault(Fault{FaultKind::Malformed, "print", "GetStatus"});
  Fault unavailable{FaultKind::HttpStatus, "print", "GetStatus"};
  // HTTP 503 is Service Unavailable: the printer's server answers but does not serve the request.
  unavailable.status = 503;
  fleet.printer("sim-lab-4").injectFault(unavailable);
  fleet.printer("sim-lab-5").injectFault(Fault{FaultKind::NoAnswer, "print", "GetStatus", 4000});
  // This one has no counterpart in the fleet, so it is built by hand. Registered last, it gets the
  // id 6.
  CBasePrinterInfo unreachable;
  unreachable.SetDisplayName("switched off");
  unreachable.SetPortName("127.0.0.1:9");
  unreachable.SetPortType("ipv4");
  Register({"sim-lab-1", "sim-lab-2", "sim-lab-3", "sim-lab-4", "sim-lab-5"}, "", &unreachable);
  tab.Initialize(nullptr, 0, 0, 2, "");

  Screen screen;
  // Called directly, because Refresh would return only after the completion and the state during
  // the reading is checked first.
  tab.UpdatePrinterStatus(Screen::OnPrinter, Screen::OnComplete, &screen, nullptr, nullptr);
  const uint32_t silent = 5;
  std::string text;
  // The checks that follow hold only while the refresh runs, so the test stops here if it is
  // already over.
  ASSERT_TRUE(tab.Updating()) << "sim-lab-5 holds the refresh for its deadline";
  EXPECT_EQ(Icon(silent, 1), ovc_status::ReadingIcon);
  EXPECT_FALSE(tab.StatusWasRead(silent));
  ASSERT_TRUE(tab.GetPrinterStatusMessage(silent, 1, text));
  EXPECT_EQ(text, "Communicating...");
  ovc_status::E_Status_Icon_Id icon = ovc_status::NoIcon;
  tab.GetReadingStatus(text, icon);
  EXPECT_EQ(text, "Communicating...");
  EXPECT_EQ(icon, ovc_status::ReadingIcon);

  ASSERT_EQ(screen.WaitCode(), 2) << "the deadline passed with sim-lab-5 silent";
  EXPECT_TRUE(tab.StatusWasRead(1));
  EXPECT_EQ(Icon(1, 1), ovc_status::NoIcon) << "idle";
  const std::string notRead = "The information could not be read from the printer.";
  const struct {
    uint32_t id;
    std::string text;
  } unread[] = {{2, notRead},
                {3, notRead},
                {4, notRead},
                {silent, notRead},
                {6, "Communication error. Check the printer's power and its connection."}};
  // Only the printer that could not be connected to, id 6, gets the communication error; refused,
  // unreadable, unavailable and silent ones share the general text.
  for (const auto& c : unread) {
    SCOPED_TRACE(c.id);
    EXPECT_FALSE(tab.StatusWasRead(c.id));
    EXPECT_EQ(Icon(c.id, 1), ovc_status::NotReadIcon);
    ASSERT_TRUE(tab.GetPrinterStatusMessage(c.id, 1, text));
    EXPECT_EQ(text, c.text);
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(tab.GetSummaryMessage(lines));
  // The five are the ids 2 to 6; the idle sim-lab-1 adds no line.
  EXPECT_EQ(lines, (std::vector<std::string>{"5 printer(s) whose status could not be read"}));
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late worker ends";
}

// The quit and the import delete the model and what its callbacks reach once a refresh is over;
// a worker that outlived the deadline must not call into either afterwards.
TEST_F(StatusTab, ModelAndScreenMayGoOnceStopAndWaitAnsweredAfterADeadline) {
  fleet.printer("sim-lab-1")
      .injectFault({velmora::simulator::FaultKind::NoAnswer, "print", "GetStatus", 4000});
  Register({"sim-lab-1", "sim-lab-2"});
  // Model and screen are both on the heap so that the test can free them while a worker may still
  // be waiting for its printer.
  auto model = std::make_unique<CPrinterStatusTabInfoMngModel>(&listModel, &controller, nullptr);
  model->Initialize(nullptr, 0, 0, 1, "");
  auto screen = std::make_unique<Screen>();
  model->UpdatePrinterStatus(Screen::OnPrinter, Screen::OnComplete, screen.get(), nullptr, nullptr);
  ASSERT_EQ(screen->WaitCode(), 2) << "the deadline passed with sim-lab-1 still silent";
  // The count is remembered rather than fixed, since what matters is only that the stop lets no
  // further row through.
  size_t rowsAtStop = 0;
  {
    std::lock_guard<std::mutex> lock(screen->mutex);
    rowsAtStop = screen->rows.size();
  }
  // True means that the refresh was over within the limit; only after that answer may the model
  // and the screen be freed.
  EXPECT_TRUE(model->StopAndWait([] {}, std::chrono::seconds(20)));
  EXPECT_FALSE(model->Updating());
  {
    std::lock_guard<std::mutex> lock(screen->mutex);
    EXPECT_EQ(screen->rows.size(), rowsAtStop) << "no row after the stop";
  }
  model.reset();
  screen.reset();  // a late callback would now touch freed memory
  // Lets whatever is left of the late worker run out after both are gone, which is when a wrong
  // access would show.
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000));

  // A stop is lasting: this model has never run, yet after StopAndWait it turns down the next
  // refresh with code 2 and no rows.
  CPrinterStatusTabInfoMngModel stopped{&listModel, &controller, nullptr};
  ASSERT_TRUE(stopped.StopAndWait(nullptr, std::chrono::milliseconds(0))) << "nothing ran";
  Screen refused;
  stopped.UpdatePrinterStatus(Screen::OnPrinter, Screen::OnComplete, &refused, nullptr, nullptr);
  EXPECT_EQ(refused.WaitCode(), 2) << "a stopped model refuses at once";
  EXPECT_TRUE(refused.rows.empty());
}

}  // namespace
}  // namespace velmora::printerstatustabinfomngmodel::test
