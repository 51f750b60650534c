// The monitor's main view controller over a recording view, the fake user-interface services and
// the scripted printer service: the table, sorting, cancel, the saved list, the request intake, the
// manager's callbacks and the quit protocol.

#include <CalibInfoMng/fake_calib_info_mng.h>
#include <CommonUtil/CommonUtil.h>
#include <calibCommon/localize.h>
#include <calibCommon/system_setting.h>
#include <calibCtrl/logger.h>
#include <calibCtrl/services.h>
#include <gtest/gtest.h>
#include <platform/fake_ui.h>
#include <test_env.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "monitor/presenters/CalibrationManagerDelegateBridge.h"
#include "monitor/presenters/DrennikAppDelegate.h"
#include "monitor/presenters/DrennikMainViewController.h"
#include "monitor/testing/recording_monitor_view.h"
#include "waits.h"

namespace velmora::monitor::test {
namespace {

namespace fs = std::filesystem;
using Kind = CCalibrationStatus::Kind;
using velmora::calibctrl::CLogger;
using velmora::calibinfomng::test::FakeCalibInfo;
using velmora::calibinfomng::test::FakePrinter;
using velmora::calibinfomng::test::Op;

// The monitor's own table is beside the test: texts as the operator reads them.
std::string T(const char* key) { return CLocalize::localizedString(key); }

// Collects the text of what is logged during its lifetime by observing the shared logger. The
// observer captures this object's address, so the destructor must clear it; otherwise the logger
// would call into a dead object at the next record.
class LogLines {
 public:
  LogLines() {
    CLogger::sharedLogger().setRecordObserver([this](const CLogger::Record& record) {
      // The manager works on threads of its own, so records can arrive while a test is counting;
      // the same mutex guards both sides, and it is mutable so that count can stay const.
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(record.text);
    });
  }
  ~LogLines() { CLogger::sharedLogger().setRecordObserver(nullptr); }
  // Gives the number of records that contain the fragment, not the number of occurrences: a record
  // holding it twice counts once. The lines are never cleared, so a test that repeats a step
  // compares with an earlier count.
  size_t count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const std::string& line : lines_) n += line.find(fragment) != std::string::npos;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

using velmora::test::waitUntil;

// Builds a job with a fixed name, media, start time in seconds and kind, but sets no job id. The
// caller owns it and gives it back with releaseCalibration, or passes it on to writeList. Its
// address is not the fake printer's, so a test that wants that printer to answer for the job must
// set the port name and MAC address itself.
CCalibration* job(const std::string& name, const std::string& media, int64_t started, Kind kind) {
  CCalibration* made = CCalibration::calibration();
  made->getPrinterInfo().setName(name);
  made->getPrinterInfo().setMediaName(media);
  made->getPrinterInfo().setMacAddresses({"00:00:5E:00:53:01"});
  made->getConnectInfo().setPortType(CConnectInfo::kPortTypeIPv4);
  made->getConnectInfo().setPortName("192.0.2.1");
  made->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
  made->setStartDateTime(started);
  made->getStatus().setKind(kind);
  return made;
}

// The address and MAC address under which the fixture registers its fake printer. The default
// request names the same pair, so an unchanged request reaches that printer.
const char* kPrinterAddress = "10.0.0.2";
const char* kPrinterMac = "00:00:5E:00:53:77";

CProcessInfo request(const std::map<std::string, std::string>& change = {}) {
  std::map<std::string, std::string> fields{{"displayname", "Studio 1"},
                                            {"porttype", "ipv4"},
                                            {"ipaddress", kPrinterAddress},
                                            {"m", "M1"},
                                            {"b", "roll_1"},
                                            {"printerid", kPrinterMac},
                                            {"n", "Glossy"}};
  // Changes go in before the filter runs, so they can replace a default, add a key the defaults
  // lack, such as "nicindex", or mark a default for removal.
  for (const auto& [key, value] : change) fields[key] = value;
  std::map<std::string, std::string> present;
  for (const auto& [key, value] : fields)
    if (value != "<none>") present[key] = value;
  return CProcessInfo::processInfoWithDictionary(present);
}

// Runs a real controller and manager over the recording view, the fake services and a scripted
// printer. A test either calls start, which leaves the restore finished, or creates the controller
// itself to look at the steps in between. The main thread is a queue that moves when the test runs
// it, and timers go off when the test fires them.
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CError::setDefaultModule(CError::kModuleMonitor);
    folder = velmora::test::currentTestRoot() / "monitor-lists";
    fs::create_directories(folder);
    // The settings are one shared object that outlives the test, so each value is set again here;
    // a test that lowers the limit of managed jobs to 1 does not pass that on to the next one.
    CSystemSetting& settings = CSystemSetting::sharedSystemSetting();
    settings.setMonitor_printer_path(folder.string());
    settings.setMonitor_printer_name("monitor_printer_list.xml");
    // With no retries and no pause between them, a single scripted failure is enough to settle how
    // a device call ends.
    settings.setCom_err_retry_cnt(0);
    settings.setCom_err_retry_interval(0);
    settings.setMng_calib_max(50);
    settings.setTotal_calib_max(100);
    settings.setMonitor_time_limit(30);
    // The factory comes from this fixture's fake and has to be in place before a controller is
    // made, so that the manager talks to the scripted printer.
    velmora::calibctrl::setCalibInfoMngFactory(fake.factory());
    FakePrinter printer;
    printer.macAddresses = {{"wired", kPrinterMac}};
    fake.setPrinter(kPrinterAddress, printer);
  }
  // The order matters: the controller ends its work first, then its two owners let go, and then
  // the tasks still queued for the main thread run while the view and the fakes they may touch are
  // alive. The factory goes last, before the fake behind it is destroyed.
  void TearDown() override {
    // The controller is null when a test has already dropped it. A test that has sent
    // applicationWillTerminate through the delegate gets here a second time, so the call must
    // stand being repeated.
    if (controller) controller->applicationWillTerminate();
    delegate.reset();
    controller.reset();
    ui.mainThread->runPending();
    velmora::calibctrl::setCalibInfoMngFactory(nullptr);
  }
  fs::path listPath() const { return folder / "monitor_printer_list.xml"; }
  // Writes the jobs as the saved list of an earlier run and releases them, so the caller must not
  // use the pointers afterwards. It has to be called before awakeFromNib, which starts the
  // reading.
  void writeList(const std::vector<CCalibration*>& jobs) {
    velmora::test::writeFile(listPath(), CCalibrationDataConverter::calibrationsToXMLString(jobs));
    for (CCalibration* one : jobs) velmora::calibctrl::releaseCalibration(one);
  }
  // Reads the printer names through the same cell call the table uses, so the result is the order
  // the operator sees.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (size_t row = 0; row < controller->numberOfRows(); ++row)
      out.push_back(controller->objectValue("printer_name", static_cast<int>(row)));
    return out;
  }
  // Made and woken as the window's loading does; the manager's first reports are run.
  void start() {
    controller = CDrennikMainViewController::create(&view);
    controller->setApplication(&application);
    delegate = std::make_unique<CDrennikAppDelegate>(controller);
    controller->awakeFromNib(nullptr);
    // The restore finishes in a task on the main thread, so the queue has to be run while waiting;
    // sleeping alone would leave isRestoring true. The second condition also waits for the status
    // checks of the restored jobs.
    ui.mainThread->runUntil(
        [&] {
          return !controller->isRestoring() && !controller->calibrationManager()->hasUpdatingCalibration();
        },
        std::chrono::seconds(5));
    ui.mainThread->runPending();
  }
  // Runs the main thread's queue until the saved list holds `count` jobs.
  std::vector<CCalibration*> saved() {
    // Read from the file afresh at each call and not through the controller, so it shows what a
    // newly started monitor would find. The caller owns the returned jobs and releases them.
    std::vector<CCalibration*> jobs = velmora::calibctrl::SavedCalibrationList(listPath().string()).load();
    return jobs;
  }
  // Started, with the job of one request printing for ever.
  void startWithAPrintingJob() {
    // Scripted before the request is sent, because the job starts on the manager's threads and may
    // ask for its status at once.
    fake.setJobStatuses(kPrinterAddress, {});
    start();
    controller->processServerConnectionDidReceive(nullptr, request());
    // A fatal assertion in a helper returns from the helper but does not stop the test, which is
    // why callers wrap this one in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ui.mainThread->runUntil([&] {
      return controller->numberOfRows() == 1 &&
             controller->calibrations()[0]->getKind() == CCalibrationStatus::kCalibrationStatusProcessing;
    }));
  }
  // Counts the jobs in the file and releases the loaded copies, for tests that need nothing else
  // from them.
  size_t savedCount() {
    std::vector<CCalibration*> jobs = saved();
    for (CCalibration* one : jobs) velmora::calibctrl::releaseCalibration(one);
    return jobs.size();
  }

  // Members are destroyed from the last to the first, so the delegate and the controller go before
  // the view, application, log and fakes they use. Keep the two at the end and the user-interface
  // fake at the front.
  velmora::platform::testing::FakeUi ui;
  FakeCalibInfo fake;
  LogLines log;
  testing::RecordingMonitorView view;
  testing::RecordingMonitorApplication application;
  fs::path folder;
  std::shared_ptr<CDrennikMainViewController> controller;
  std::unique_ptr<CDrennikAppDelegate> delegate;
};

// ---- The table ----

TEST(MonitorTableTest, StatusTextsAndCancelRulesByKind) {
  // Each row gives a kind, its text and whether Cancel is offered. Starting and Init share the
  // text "Starting", but just the first can be cancelled. The cast value 42 stands for a kind with
  // no text of its own and expects an empty cell and no cancel.
  const struct {
    Kind kind;
    const char* text;
    bool cancellable;
  } cases[] = {
      {CCalibrationStatus::kCalibrationStatusCompleted, "Completed", false},
      {CCalibrationStatus::kCalibrationStatusFailed, "Failed", false},
      {CCalibrationStatus::kCalibrationStatusProcessing, "Printing", true},
      {CCalibrationStatus::kCalibrationStatusReady, "Waiting", false},
      {CCalibrationStatus::kCalibrationStatusCanceled, "Cancelled", false},
      {CCalibrationStatus::kCalibrationStatusStopped, "Stopped", true},
      {CCalibrationStatus::kCalibrationStatusInterrupted, "Interrupted", false},
      {CCalibrationStatus::kCalibrationStatusOther, "Other", false},
      {CCalibrationStatus::kCalibrationStatusDeviceMismatch, "Another printer answers at this address",
       false},
      {CCalibrationStatus::kCalibrationStatusCanceling, "Cancelling", false},
      {CCalibrationStatus::kCalibrationStatusUpdating, "", false},
      {CCalibrationStatus::kCalibrationStatusStarting, "Starting", true},
      {CCalibrationStatus::kCalibrationStatusWarning, "Completed with a warning", false},
      {CCalibrationStatus::kCalibrationStatusInit, "Starting", false},
      {static_cast<Kind>(42), "", false},
  };
  for (const auto& c : cases) {
    // The kind's number labels a failure, as the text would not tell the two "Starting" rows or
    // the two empty ones apart.
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(CDrennikMainViewController::statusText(c.kind), c.text);
    CCalibration* one = job("P", "M", 100, c.kind);
    EXPECT_EQ(CDrennikMainViewController::canCancelCalibration(one), c.cancellable);
    velmora::calibctrl::releaseCalibration(one);
  }
  EXPECT_FALSE(CDrennikMainViewController::canCancelCalibration(nullptr));
  // A job whose state could not be read says so; one its printer cannot be asked about at all
  // (no job id) can be let go by the operator.
  const struct {
    // The job id decides the outcome for the updating kind: with "J" the job cannot be cancelled,
    // with an empty id it can. A starting job can be cancelled either way, and a cancelling one
    // that has an id cannot.
    Kind kind;
    const char* jobId;
    const char* text;
    bool cancellable;
  } unread[] = {
      {CCalibrationStatus::kCalibrationStatusProcessing, "J", "Printing (state not read)", true},
      {CCalibrationStatus::kCalibrationStatusCanceling, "J", "Cancelling (state not read)", false},
      {CCalibrationStatus::kCalibrationStatusUpdating, "J", "State not read", false},
      {CCalibrationStatus::kCalibrationStatusUpdating, "", "State not read", true},
      {CCalibrationStatus::kCalibrationStatusStarting, "J", "Start not confirmed", true},
      {CCalibrationStatus::kCalibrationStatusStarting, "", "Start not confirmed", true},
  };
  for (const auto& c : unread) {
    SCOPED_TRACE(c.text);
    CCalibration* one = job("P", "M", 100, c.kind);
    one->setJobID(c.jobId);
    // Checked before the flag is set, to show that the longer text comes from the unread flag and
    // not from the kind or the job id.
    EXPECT_EQ(CDrennikMainViewController::statusCellText(one),
              CDrennikMainViewController::statusText(c.kind));
    one->getStatus().setUnread(true);
    EXPECT_EQ(CDrennikMainViewController::statusCellText(one), c.text);
    EXPECT_EQ(CDrennikMainViewController::canCancelCalibration(one), c.cancellable);
    velmora::calibctrl::releaseCalibration(one);
  }
  // A job whose cancel is already under way, or that the manager gave up, takes no second one.
  CCalibration* pending = job("P", "M", 100, CCalibrationStatus::kCalibrationStatusProcessing);
  // A processing job can normally be cancelled, so the refusal here comes from the cancellation
  // flag alone.
  pending->setCancellation(true);
  EXPECT_FALSE(CDrennikMainViewController::canCancelCalibration(pending));
  velmora::calibctrl::releaseCalibration(pending);
  CCalibration* ghost = job("P", "M", 100, CCalibrationStatus::kCalibrationStatusStarting);
  // The starting kind is also one that allows a cancel, so it is the call to toGohst that takes
  // the permission away.
  ghost->toGohst();
  EXPECT_FALSE(CDrennikMainViewController::canCancelCalibration(ghost));
  velmora::calibctrl::releaseCalibration(ghost);
}

// Jobs with ties in every key: each predicate sorts them stably, ties keeping their order.
TEST(MonitorSortTest, EveryPredicateSortsStablyWithTiesInTheirOrder) {
  // name, media, request time, start time, kind
  const struct {
    // The number after each row is its index, and the expected orders below are lists of these
    // indices. Every column repeats some value, so an unstable sort or a predicate that reverses
    // ties would show.
    const char* name;
    const char* media;
    int64_t requested, started;
    Kind kind;
  } rows[] = {
      {"b", "y", 20, 300, CCalibrationStatus::kCalibrationStatusCompleted},   // 0
      {"a", "x", 10, 100, CCalibrationStatus::kCalibrationStatusCanceled},    // 1
      {"b", "x", 20, 200, CCalibrationStatus::kCalibrationStatusCompleted},   // 2
      {"a", "y", 30, 100, CCalibrationStatus::kCalibrationStatusStarting},    // 3
      {"c", "x", 10, 300, CCalibrationStatus::kCalibrationStatusCanceled},    // 4
      {"a", "x", 30, 200, CCalibrationStatus::kCalibrationStatusProcessing},  // 5
  };
  std::vector<CCalibration*> jobs;
  for (const auto& r : rows) {
    jobs.push_back(job(r.name, r.media, r.started, r.kind));
    jobs.back()->setRequestDateTime(r.requested);
  }
  const struct {
    const char* label;
    CCalibration::Predicate predicate;
    // Taking "name asc": the names are b, a, b, a, c, a, so the a rows 1, 3, 5 come first, then
    // the b rows 0, 2, then row 4. Descending gives 4, 0, 2, 1, 3, 5: the groups change places,
    // while the rows inside a group keep their order. In both "start ex" cases row 3, the starting
    // job, stays in front and just the rest turns round.
    std::vector<int> order;
  } cases[] = {
      {"name asc", &CCalibration::comparePrinterNameASC, {1, 3, 5, 0, 2, 4}},
      {"name desc", &CCalibration::comparePrinterNameDESC, {4, 0, 2, 1, 3, 5}},
      {"media asc", &CCalibration::comparePaperTypeASC, {1, 2, 4, 5, 0, 3}},
      {"media desc", &CCalibration::comparePaperTypeDESC, {0, 3, 1, 2, 4, 5}},
      {"request asc", &CCalibration::compareRequestDateASC, {1, 4, 0, 2, 3, 5}},
      {"request desc", &CCalibration::compareRequestDateDESC, {3, 5, 0, 2, 1, 4}},
      {"start asc", &CCalibration::compareStartDateASC, {1, 3, 2, 5, 0, 4}},
      {"start desc", &CCalibration::compareStartDateDESC, {0, 4, 2, 5, 1, 3}},
      {"status asc", &CCalibration::compareStatusASC, {0, 2, 5, 1, 4, 3}},
      {"status desc", &CCalibration::compareStatusDESC, {3, 1, 4, 5, 0, 2}},
      // The waiting job (starting) first, then by start time.
      {"start ex asc", &CCalibration::compareStartDateExASC, {3, 1, 2, 5, 0, 4}},
      {"start ex desc", &CCalibration::compareStartDateExDESC, {3, 0, 4, 2, 5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case sorts a new copy of the original order. Sorting the previous result would change
    // how ties fall and make the expected indices depend on the order of the cases.
    std::vector<CCalibration*> sorted = jobs;
    // The standard sort needs a strict ordering, so a predicate must answer false for equal keys;
    // that answer is also what leaves ties where they were.
    std::stable_sort(sorted.begin(), sorted.end(), c.predicate);
    std::vector<int> order;
    for (CCalibration* one : sorted)
      order.push_back(static_cast<int>(std::find(jobs.begin(), jobs.end(), one) - jobs.begin()));
    EXPECT_EQ(order, c.order);
  }
  // The window's columns choose among them; an unknown column leaves the order as it was.
  const struct {
    // The date column follows the "start ex" orders and not the plain start time, so row 3 leads
    // in both directions. The column "colour" does not exist and expects the untouched order 0 to
    // 5.
    const char* column;
    bool ascending;
    std::vector<int> order;
  } columns[] = {
      {"printer_name", true, {1, 3, 5, 0, 2, 4}}, {"printer_name", false, {4, 0, 2, 1, 3, 5}},
      {"paper_type", true, {1, 2, 4, 5, 0, 3}},   {"paper_type", false, {0, 3, 1, 2, 4, 5}},
      {"date", true, {3, 1, 2, 5, 0, 4}},         {"date", false, {3, 0, 4, 2, 5, 1}},
      {"status", true, {0, 2, 5, 1, 4, 3}},       {"status", false, {3, 1, 4, 5, 0, 2}},
      {"colour", true, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : columns) {
    SCOPED_TRACE(std::string(c.column) + (c.ascending ? " asc" : " desc"));
    std::vector<CCalibration*> sorted = jobs;
    // The return value tells whether the column was known. The name is wrapped in a std::string so
    // that the text is compared and not two pointers.
    EXPECT_EQ(CDrennikMainViewController::sortCalibrations(sorted, c.column, c.ascending),
              std::string(c.column) != "colour");
    std::vector<int> order;
    for (CCalibration* one : sorted)
      order.push_back(static_cast<int>(std::find(jobs.begin(), jobs.end(), one) - jobs.begin()));
    EXPECT_EQ(order, c.order);
  }
  // Released after both loops, since the sorted copies hold the same pointers and not jobs of
  // their own.
  for (CCalibration* one : jobs) velmora::calibctrl::releaseCalibration(one);
}

TEST_F(MonitorTest, RestoredJobsShowNewestFirstWithTheirCellsAndTheSelectionFollowsItsJob) {
  // Start times are counted back from the present because a finished restore drops jobs past the
  // age limit; fixed dates would vanish from the table sooner or later.
  const int64_t now = velmora::calibctrl::nowSeconds();
  // The file order, Older, Newer, Oldest, is neither of the two date orders, so the order seen
  // after the restore must come from the controller's own sort.
  writeList({job("Older", "Matte", now - 120, CCalibrationStatus::kCalibrationStatusCompleted),
             job("Newer", "Glossy", now - 60, CCalibrationStatus::kCalibrationStatusCanceled),
             job("Oldest", "Film", now - 180, CCalibrationStatus::kCalibrationStatusFailed)});
  start();
  EXPECT_EQ(view.texts.columnTitles, (std::vector<std::string>{"Printer", "Media", "Date", "Status"}));
  EXPECT_EQ(view.texts.windowTitle, "Calibration Monitor");
  ASSERT_EQ(names(), (std::vector<std::string>{"Newer", "Older", "Oldest"})) << "by date, newest first";
  EXPECT_EQ(controller->objectValue("paper_type", 0), "Glossy");
  EXPECT_EQ(controller->objectValue("status", 0), "Cancelled");
  std::tm local{};
  // Builds the expected cell from the start time of "Newer", the job in row 0: seconds to local
  // time, then to fourteen digits from year to second, then through the shared display conversion.
  // This keeps the test independent of the machine's time zone.
  const std::time_t started = static_cast<std::time_t>(now - 60);
  localtime_r(&started, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  EXPECT_EQ(controller->objectValue("date", 0), CommonUtil::ConvertDateTimeIntoDisplayFormat(stamp));
  // Guards the comparison above, which would also hold if the conversion gave an empty text on
  // both sides.
  EXPECT_FALSE(controller->objectValue("date", 0).empty());
  // Three jobs fill rows 0 to 2, so 3 is the first index past the end; it gives an empty cell, as
  // the unknown column does on the next line.
  EXPECT_EQ(controller->objectValue("status", 3), "") << "a row outside the list";
  EXPECT_EQ(controller->objectValue("colour", 0), "");

  controller->tableViewSelectionDidChange(1);  // "Older"
  EXPECT_FALSE(view.cancelEnabled) << "a completed job cannot be cancelled";
  // Ascending names give the same order as newest first, because "Older" comes before "Oldest" at
  // the fifth letter, r before s. The descending click is the one that visibly moves rows.
  controller->tableViewDidClickTableColumn("printer_name", true);
  EXPECT_EQ(names(), (std::vector<std::string>{"Newer", "Older", "Oldest"}));
  controller->tableViewDidClickTableColumn("printer_name", false);
  ASSERT_EQ(names(), (std::vector<std::string>{"Oldest", "Older", "Newer"}));
  // The recording view starts with -2 as its selection, so a 1 proves that the controller told the
  // view to select the row. "Older" sits in the middle in both name orders.
  EXPECT_EQ(view.selected, 1);
  // Here the selected job itself moves, from row 1 to row 0, so the selection has to follow the
  // job and not the row number.
  controller->tableViewDidClickTableColumn("status", true);  // completed 0, failed 1, canceled 4
  ASSERT_EQ(names(), (std::vector<std::string>{"Older", "Oldest", "Newer"}));
  EXPECT_EQ(controller->selectedRow(), 0);
  EXPECT_EQ(view.selected, 0);
  // A refresh fills the table from the manager again and must apply the column chosen last; going
  // back to the date order would put "Newer" on top.
  controller->refreshCalibrations();
  EXPECT_EQ(names(), (std::vector<std::string>{"Older", "Oldest", "Newer"})) << "the chosen order stays";
  EXPECT_EQ(view.selected, 0);
}

// The saved list is read off the main thread, and the file is not replaced before its jobs are
// with the manager; a burst of status reports is one refresh on the main thread.
TEST_F(MonitorTest, TheRestoreLeavesTheMainThreadFreeAndABurstOfReportsIsOneRefresh) {
  const int64_t now = velmora::calibctrl::nowSeconds();
  writeList({job("Older", "Matte", now - 120, CCalibrationStatus::kCalibrationStatusCompleted),
             job("Newer", "Glossy", now - 60, CCalibrationStatus::kCalibrationStatusCanceled)});
  // Kept to show that the file is byte for byte the same while its jobs are still on their way to
  // the manager.
  const std::string before = velmora::test::readFile(listPath());
  controller = CDrennikMainViewController::create(&view);
  controller->setApplication(&application);
  // Taken before awakeFromNib, so the wait below ends on a task that was queued by the loading
  // itself.
  const size_t queued = ui.mainThread->queued();
  controller->awakeFromNib(nullptr);
  EXPECT_TRUE(controller->isRestoring());
  // Saving an empty list now would wipe the jobs that are just being read, so the controller must
  // refuse and return false.
  EXPECT_FALSE(controller->saveCalibrations({})) << "nothing replaces the list while it is read";
  // This wait does not run the main thread's queue. The reading therefore ends on another thread
  // while its result stays queued, which is the moment at which the file must still be unchanged.
  ASSERT_TRUE(waitUntil([&] { return ui.mainThread->queued() > queued; }));
  EXPECT_EQ(velmora::test::readFile(listPath()), before);
  ui.mainThread->runUntil(
      [&] {
        return !controller->isRestoring() && !controller->calibrationManager()->hasUpdatingCalibration();
      },
      std::chrono::seconds(5));
  ui.mainThread->runPending();
  EXPECT_EQ(names(), (std::vector<std::string>{"Newer", "Older"}));

  // The delegate the manager itself reports to, so the burst takes the same way as real status
  // reports.
  ICalibrationManagerDelegate* bridge = controller->calibrationManager()->getDelegate();
  ASSERT_NE(bridge, nullptr);
  // Reports come on the manager's callback thread.
  auto report = [&](int times) {
    std::thread reporter([&] {
      for (int i = 0; i < times; ++i)
        bridge->calibrationStatusDidUpdate(controller->calibrationManager(), nullptr);
    });
    // Joining before returning means that each report has been delivered by the time the queue is
    // measured.
    reporter.join();
  };
  // Measured straight after runPending, so nothing is left from the start. The same number can
  // then serve again after the next runPending.
  const size_t idle = ui.mainThread->queued();
  // One hundred reports may add one task, not a hundred: while a refresh is waiting, further
  // reports join it. Once it has run, the next report must queue a new one, or the table would
  // stop following the manager.
  report(100);
  EXPECT_EQ(ui.mainThread->queued(), idle + 1);
  ui.mainThread->runPending();
  report(1);
  EXPECT_EQ(ui.mainThread->queued(), idle + 1) << "a report after the refresh ran queues the next";
}

// ---- The saved list ----

TEST_F(MonitorTest, SavedListKeepsOutReadyAndNewJobsAndAnUnreadableFileIsKeptAside) {
  // The controller is created but not woken, so no restore is running and the file can be loaded
  // and saved directly.
  controller = CDrennikMainViewController::create(&view);
  const struct {
    const char* label;
    const char* content;  // null: no file
    // Tells whether the load adds the read failure line. The empty file does; a missing file,
    // which is normal on a first run, and the broken document do not. All three give an empty
    // list.
    bool logged;
  } loads[] = {
      {"no file", nullptr, false},
      {"empty file", "", true},
      {"not a document", "<monitorprinter><monitor>", false},
  };
  for (const auto& c : loads) {
    SCOPED_TRACE(c.label);
    // Removes what the previous case left, so that the case without a file really has none.
    fs::remove(listPath());
    if (c.content) velmora::test::writeFile(listPath(), c.content);
    const size_t before = log.count("read monitor printer list did fail.");
    EXPECT_TRUE(controller->loadCalibrationsWithFilePath(listPath().string()).empty());
    EXPECT_EQ(log.count("read monitor printer list did fail.") - before, c.logged ? 1u : 0u);
  }
  // The last load case left a broken document in place, so this save meets an unreadable list and
  // must move it to the ".bad" name before writing. Of the four jobs, the ready and the new one
  // have not started and are left out.
  std::vector<CCalibration*> jobs{job("done", "M", 300, CCalibrationStatus::kCalibrationStatusCompleted),
                                  job("ready", "M", 0, CCalibrationStatus::kCalibrationStatusReady),
                                  job("new", "M", 0, CCalibrationStatus::kCalibrationStatusInit),
                                  job("running", "M", 200, CCalibrationStatus::kCalibrationStatusProcessing)};
  ASSERT_TRUE(controller->saveCalibrations(jobs));
  EXPECT_TRUE(fs::exists(fs::path(listPath().string() + ".bad"))) << "the unreadable list is kept aside";
  std::vector<CCalibration*> back = controller->loadCalibrationsWithFilePath(listPath().string());
  ASSERT_EQ(back.size(), 2u);
  std::vector<std::string> kept{back[0]->getPrinterInfo().getName(), back[1]->getPrinterInfo().getName()};
  // The jobs were passed with "done" first but come back by start time, 200 before 300.
  EXPECT_EQ(kept, (std::vector<std::string>{"running", "done"}));
  // The loaded jobs are objects of their own, so both lists have to be released.
  for (CCalibration* one : back) velmora::calibctrl::releaseCalibration(one);
  for (CCalibration* one : jobs) velmora::calibctrl::releaseCalibration(one);
}

// ---- Requests ----

TEST(MonitorRequestTest, RequestsBecomeJobsByPortTypeOrAreRefusedWithTheirReason) {
  LogLines log;
  CError::setDefaultModule(CError::kModuleMonitor);
  const struct {
    const char* label;
    std::map<std::string, std::string> change;
    // Each reason belongs to one case, so a count of exactly 1 over the whole log is enough, with
    // no earlier count to subtract.
    const char* refusal;  // null: a job
  } cases[] = {
      {"ipv4", {}, nullptr},
      {"ipv6", {{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "3"}}, nullptr},
      {"usb", {{"porttype", "usb"}, {"ipaddress", "<none>"}, {"locationid", "4294967298"}}, nullptr},
      {"bad address", {{"ipaddress", "printer.local"}}, "in_processInfo is not valid."},
      {"no media", {{"m", "<none>"}}, "mediaID is empty."},
      {"no bin", {{"b", "<none>"}}, "inputBin is empty."},
      {"no printer id", {{"printerid", "<none>"}}, "printerId is empty."},
  };
  // The job is given this flag's address and polls it later, so the flag must outlive the jobs. It
  // is atomic because in the running monitor other threads poll it while the main thread sets it.
  std::atomic<bool> closing{false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CError error;
    CCalibration* made =
        CDrennikMainViewController::calibrationWithProcessInfo(request(c.change), error, &closing);
    if (c.refusal) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(log.count(c.refusal), 1u);
      continue;
    }
    ASSERT_NE(made, nullptr);
    const CConnectInfo& connection = made->getConnectInfo();
    EXPECT_EQ(made->getPrinterInfo().getName(), "Studio 1");
    EXPECT_EQ(made->getPrinterInfo().getMediaID(), "M1");
    EXPECT_EQ(made->getPrinterInfo().getMediaName(), "Glossy");
    EXPECT_EQ(made->getPrinterInfo().getInputBin(), "roll_1");
    EXPECT_EQ(made->getPrinterInfo().getMacAddresses(), std::vector<std::string>{kPrinterMac});
    EXPECT_EQ(made->getKind(), CCalibrationStatus::kCalibrationStatusInit);
    if (std::string(c.label) == "ipv6") {
      EXPECT_EQ(connection.getPortName(), "fe80::1");
      EXPECT_EQ(connection.getNicIndex(), 3);
    } else if (std::string(c.label) == "usb") {
      EXPECT_EQ(connection.getPortName(), "USB");
      // The request carries 4294967298, which is 2 to the power of 32 plus 2. Cutting it to 32
      // bits leaves 2, whereas a parser limited to 32 bits would fail or give another number.
      EXPECT_EQ(connection.getLocationID(), 2u) << "read as 64 bits, kept as 32";
    } else {
      EXPECT_EQ(connection.getPortName(), kPrinterAddress);
    }
    EXPECT_FALSE(made->IsClosingParent());
    // Changed after the job was made, to show that the job looks at the live flag and did not copy
    // its value. It is put back for the next case.
    closing.store(true);
    EXPECT_TRUE(made->IsClosingParent()) << "the cancel poll reads the quitting flag";
    closing.store(false);
    velmora::calibctrl::releaseCalibration(made);
  }
}

TEST_F(MonitorTest, IntakeIgnoresABareRequestAndLogsARefusedOne) {
  start();
  // Starting already reloads the table, so later reloads are measured against this number.
  const int reloads = view.reloads;
  controller->processServerConnectionDidReceive(nullptr, request({{"porttype", "<none>"}}));
  EXPECT_EQ(view.reloads, reloads) << "a request without a port only brings the monitor up";
  EXPECT_EQ(log.count("failed."), 0u);
  controller->processServerConnectionDidReceive(nullptr, request({{"m", "<none>"}}));
  EXPECT_EQ(log.count("mediaID is empty."), 1u);
  EXPECT_EQ(log.count("controlConnectingProcess:error: failed."), 1u);
  // A refused request still reloads the table once, though it adds no row; the bare request above
  // did not get that far.
  EXPECT_EQ(view.reloads, reloads + 1);
  EXPECT_EQ(controller->numberOfRows(), 0u);
}

TEST_F(MonitorTest, ARequestRunsAJobThatIsSavedAndCancelledFromTheSheet) {
  ASSERT_NO_FATAL_FAILURE(startWithAPrintingJob());
  EXPECT_EQ(controller->objectValue("status", 0), "Printing");
  ASSERT_EQ(savedCount(), 1u) << "saved as soon as it changed";

  controller->tableViewSelectionDidChange(0);
  EXPECT_TRUE(view.cancelEnabled);
  // The answer has to be scripted before the click, because the alert is answered inside
  // cancelButtonDidClick. 1001 picks the second button, No, and 1000 the first, Yes.
  ui.alerts.answerWith({1001});
  controller->cancelButtonDidClick();
  ASSERT_EQ(ui.alerts.alerts().size(), 1u);
  EXPECT_EQ(ui.alerts.alerts()[0].message, "Cancel the calibration on Studio 1?");
  EXPECT_EQ(ui.alerts.alerts()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(log.count("default in case."), 1u);
  // After a No the job stays remembered, and no call goes to the printer. The Yes below clears it
  // and sends the cancel.
  EXPECT_EQ(controller->cancelingCalibration(), controller->calibrations()[0]) << "kept for the next request";
  EXPECT_EQ(fake.count(Op::CancelCalibration), 0u);

  ui.alerts.answerWith({1000});
  controller->cancelButtonDidClick();
  EXPECT_EQ(controller->cancelingCalibration(), nullptr);
  // The printer is asked on one of the manager's threads, so the test waits for the call and does
  // not read the counter straight away.
  EXPECT_TRUE(fake.waitForCalls(Op::CancelCalibration, 1));
}

// While the printer is asked to cancel, Cancel is off and a second click asks nothing; a cancel
// the printer turned down leaves the job printing and Cancel on again.
TEST_F(MonitorTest, CancelIsOffWhileTheJobsCancelIsUnderWay) {
  ASSERT_NO_FATAL_FAILURE(startWithAPrintingJob());
  controller->tableViewSelectionDidChange(0);
  ASSERT_TRUE(view.cancelEnabled);
  // Scripts the printer's refusal first and then holds the call. Both must be in place before the
  // click; without the hold the cancel could be over before the test can look at the button.
  fake.failNext(Op::CancelCalibration, {velmora::calibinfomng::kCalibInfoRefused});
  fake.hold(Op::CancelCalibration);
  ui.alerts.answerWith({1000});
  controller->cancelButtonDidClick();
  EXPECT_FALSE(view.cancelEnabled) << "off from the Yes on";
  ASSERT_TRUE(fake.waitForCalls(Op::CancelCalibration, 1));
  // A refresh works out the button's state again while the job still counts as printing, so it
  // must take the cancel under way into account.
  controller->refreshCalibrations();
  EXPECT_FALSE(view.cancelEnabled) << "off while the printer is asked";
  // The click goes straight to the controller, past the disabled button, so the controller has to
  // ignore it by itself.
  controller->cancelButtonDidClick();
  EXPECT_EQ(ui.alerts.alerts().size(), 1u) << "no second question";
  fake.release(Op::CancelCalibration);
  // Waits for the button and for the manager to finish updating, so that the row's text below is
  // settled.
  ASSERT_TRUE(ui.mainThread->runUntil([&] {
    return view.cancelEnabled && !controller->calibrationManager()->hasUpdatingCalibration();
  })) << "on again once the printer turned the cancel down";
  EXPECT_EQ(controller->objectValue("status", 0), "Printing");
  EXPECT_EQ(fake.count(Op::CancelCalibration), 1u);
}

TEST_F(MonitorTest, BusyPrinterAndLimitsShowTheBusyMessage) {
  start();
  // A second bridge over the same controller, so the test can make the calls itself and leave the
  // manager's own delegate alone.
  CCalibrationManagerDelegateBridge bridge(controller);
  // As the manager's queue thread calls it.
  std::thread([&] {
    // The false answer tells the manager not to keep the job until the printer is free; it is what
    // turns a busy printer into a dropped request.
    EXPECT_FALSE(bridge.calibrationHasBeenStarted(nullptr, nullptr)) << "the monitor keeps no waiting job";
    bridge.calibrationDidFailStarting(nullptr, nullptr,
                                      ICalibrationManagerDelegate::kStartCalibrationErrorNullCalibration);
    // A missing job and the limit are different errors, but the operator gets the same message for
    // both.
    bridge.calibrationDidFailStarting(nullptr, nullptr,
                                      ICalibrationManagerDelegate::kStartCalibrationErrorLimit);
  }).join();
  EXPECT_TRUE(ui.alerts.alerts().empty()) << "from the manager's threads only queued";
  ui.mainThread->runPending();
  ASSERT_EQ(ui.alerts.alerts().size(), 2u);
  for (const auto& alert : ui.alerts.alerts()) {
    EXPECT_EQ(alert.message, T("IDS_MSG_DRNK011"));
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  }
  // A second request for the printer while its job runs is dropped with the same message.
  fake.setJobStatuses(kPrinterAddress, {});
  controller->processServerConnectionDidReceive(nullptr, request());
  ASSERT_TRUE(ui.mainThread->runUntil([&] {
    return controller->numberOfRows() == 1 &&
           controller->calibrations()[0]->getKind() == CCalibrationStatus::kCalibrationStatusProcessing;
  }));
  controller->processServerConnectionDidReceive(nullptr, request());
  // Two alerts came from the calls made by hand above, so the refused request brings the third.
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return ui.alerts.alerts().size() == 3; }));
  EXPECT_EQ(ui.alerts.alerts()[2].message, T("IDS_MSG_DRNK011"));
  // Runs what is still queued, so a row added late by the refused request would be there to be
  // counted.
  ui.mainThread->runPending();
  EXPECT_EQ(controller->numberOfRows(), 1u);
}

TEST_F(MonitorTest, AJobBeyondTheLimitOfManagedJobsShowsTheBusyMessageAndIsNotListed) {
  // Set before the first job starts. That job then uses up the whole limit of one.
  CSystemSetting::sharedSystemSetting().setMng_calib_max(1);
  // The second printer has its own address and MAC address, so the refusal comes from the limit
  // and not from a busy printer.
  FakePrinter other;
  other.macAddresses = {{"wired", "00:00:5E:00:53:78"}};
  fake.setPrinter("10.0.0.3", other);
  ASSERT_NO_FATAL_FAILURE(startWithAPrintingJob());
  controller->processServerConnectionDidReceive(
      nullptr,
      request({{"ipaddress", "10.0.0.3"}, {"printerid", "00:00:5E:00:53:78"}, {"displayname", "Other"}}));
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return ui.alerts.alerts().size() == 1; }));
  EXPECT_EQ(ui.alerts.alerts()[0].message, T("IDS_MSG_DRNK011"));
  ui.mainThread->runPending();
  ASSERT_EQ(controller->numberOfRows(), 1u);
  EXPECT_EQ(controller->objectValue("printer_name", 0), "Studio 1");
  EXPECT_EQ(fake.count(Op::ExecCalibration), 1u) << "the refused job never reached a printer";
}

TEST_F(MonitorTest, AnIllegalStartShowsItsMessageAndAsksToQuit) {
  start();
  // The message is queued and not shown inside the call: no alert exists until the main thread
  // runs. The quit request follows it in the same run.
  controller->processServerIllegalConnectionDidReceive(nullptr);
  EXPECT_TRUE(ui.alerts.alerts().empty());
  ui.mainThread->runPending();
  ASSERT_EQ(ui.alerts.alerts().size(), 1u);
  EXPECT_EQ(ui.alerts.alerts()[0].message, T("IDS_MSG_DRNK017"));
  EXPECT_EQ(ui.alerts.alerts()[0].style, velmora::platform::AlertStyle::Informational);
  EXPECT_EQ(application.requests, 1);
}

// ---- Quitting ----

TEST_F(MonitorTest, QuitWithoutJobsEndsAfterOnePollAndTheWindowRefusesToClose) {
  start();
  // Closing the window is turned into a request to quit. The recording application just counts it,
  // so the test then asks the delegate itself, as the platform would.
  EXPECT_FALSE(controller->windowShouldClose());
  EXPECT_EQ(application.requests, 1);
  EXPECT_EQ(delegate->applicationShouldTerminate(), CDrennikAppDelegate::TerminateReply::kTerminateLater);
  EXPECT_TRUE(controller->appClosing.load());
  EXPECT_TRUE(view.sheetShown);
  EXPECT_EQ(view.sheet, "Calibration Monitor|Finishing communication with the printers...");
  EXPECT_FALSE(view.progress);
  EXPECT_TRUE(ui.alerts.alerts().empty());
  // The quit is already running, so the second call must give the same answer and start no second
  // one; a single true is all that is replied later.
  EXPECT_EQ(delegate->applicationShouldTerminate(), CDrennikAppDelegate::TerminateReply::kTerminateLater)
      << "a second request joins the first";
  EXPECT_TRUE(application.replies.empty());
  // One round of timers is one poll. No printer call is open, so the first poll takes the sheet
  // down and sends the reply.
  ui.timers.fireAll();
  EXPECT_FALSE(view.sheetShown);
  EXPECT_EQ(application.replies, std::vector<bool>{true});
  // The reply just allows the quit; the list is written and the manager let go in this later call.
  delegate->applicationWillTerminate();
  EXPECT_EQ(controller->calibrationManager(), nullptr);
  EXPECT_TRUE(fs::exists(listPath()));
}

TEST_F(MonitorTest, QuitWaitsWhileADeviceCallIsOpenThenSaves) {
  // Held before the request is sent, so the job's first device call stays open for as long as the
  // test wants.
  fake.hold(Op::ExecCalibration);
  start();
  controller->processServerConnectionDidReceive(nullptr, request());
  ASSERT_TRUE(fake.waitForCalls(Op::ExecCalibration, 1));
  ASSERT_TRUE(controller->calibrationManager()->IsConnecting());
  EXPECT_EQ(delegate->applicationShouldTerminate(), CDrennikAppDelegate::TerminateReply::kTerminateLater);
  // Each poll finds the call open and must leave the sheet up. Three rounds show that the poll
  // carries on and does not give up after the first.
  for (int poll = 0; poll < 3; ++poll) ui.timers.fireAll();
  EXPECT_TRUE(view.sheetShown) << "the quit waits for the printer call";
  EXPECT_TRUE(application.replies.empty());
  fake.release(Op::ExecCalibration);
  // The call ends on the manager's thread, so this waits for it without running the main queue;
  // the poll that follows is then certain to find nothing open.
  ASSERT_TRUE(waitUntil([&] { return !controller->calibrationManager()->IsConnecting(); }));
  ui.timers.fireAll();
  EXPECT_FALSE(view.sheetShown);
  EXPECT_EQ(application.replies, std::vector<bool>{true});
  delegate->applicationWillTerminate();
  EXPECT_EQ(savedCount(), 1u) << "the job is in the saved list";
}

// A quit while the saved list is being restored: the file keeps every job it held (also one past
// the age limit, which a finished restore would drop) and gains the job a request started meanwhile.
TEST_F(MonitorTest, AQuitDuringTheRestoreKeepsTheSavedJobsAndAddsTheNewOne) {
  const int64_t now = velmora::calibctrl::nowSeconds();
  CCalibration* running = job("Running", "Matte", now - 60, CCalibrationStatus::kCalibrationStatusProcessing);
  // A job id makes this a job the monitor would ask its printer about after a restore, which gives
  // the last check of this test its meaning.
  running->setJobID("J-1");
  writeList({running, job("Last month", "Film", now - 30 * 24 * 3600,
                          CCalibrationStatus::kCalibrationStatusCompleted)});
  // The quit may write the list at its very end, so the file is compared with this copy until
  // then.
  const std::string seeded = velmora::test::readFile(listPath());
  fake.setJobStatuses(kPrinterAddress, {});  // the new job prints for ever
  controller = CDrennikMainViewController::create(&view);
  controller->setApplication(&application);
  delegate = std::make_unique<CDrennikAppDelegate>(controller);
  controller->awakeFromNib(nullptr);
  controller->processServerConnectionDidReceive(nullptr, request());
  // The main queue is deliberately not run here: the restore's result stays queued while the new
  // job gets to printing on the manager's threads.
  ASSERT_TRUE(waitUntil([&] {
    return controller->calibrationManager()->hasCalibrationOnStatus(
        CCalibrationStatus::kCalibrationStatusProcessing);
  }));
  EXPECT_EQ(delegate->applicationShouldTerminate(), CDrennikAppDelegate::TerminateReply::kTerminateLater);
  ui.mainThread->runPending();  // the restore ends during the quit
  // Every pass runs the queue and then fires the poll timers, because the quit needs both to move
  // on and the number of polls is not fixed.
  ASSERT_TRUE(ui.mainThread->runUntil([&] {
    ui.timers.fireAll();
    return !application.replies.empty();
  }));
  EXPECT_EQ(velmora::test::readFile(listPath()), seeded) << "nothing replaced it while the quit ran";
  delegate->applicationWillTerminate();
  std::vector<std::string> kept;
  for (CCalibration* one : saved()) {
    kept.push_back(one->getPrinterInfo().getName());
    velmora::calibctrl::releaseCalibration(one);
  }
  // The list is in order of start time: a month ago, a minute ago, and the job that has just
  // started.
  EXPECT_EQ(kept, (std::vector<std::string>{"Last month", "Running", "Studio 1"}));
  EXPECT_EQ(fake.count(Op::GetCalibrationExecStatus), 0u) << "no restored job was checked while quitting";
}

TEST_F(MonitorTest, AReadyJobAsksFirstAndTheSecondButtonKeepsRunning) {
  // A waiting job, as a manager that keeps them would list it.
  start();
  // Given the fake printer's address and MAC address below, so that it meets a printer that is
  // already busy with the first job.
  CCalibration* waiting = job("Waiting", "M", 0, CCalibrationStatus::kCalibrationStatusInit);
  waiting->getConnectInfo().setPortName(kPrinterAddress);
  waiting->getPrinterInfo().setMacAddresses({kPrinterMac});
  fake.setJobStatuses(kPrinterAddress, {});
  controller->processServerConnectionDidReceive(nullptr, request());
  ASSERT_TRUE(ui.mainThread->runUntil([&] {
    return controller->numberOfRows() == 1 &&
           controller->calibrations()[0]->getKind() == CCalibrationStatus::kCalibrationStatusProcessing;
  }));
  controller->calibrationManager()->setDelegate(nullptr);  // no delegate: a busy printer's job waits
  // The job is handed to the manager here, and the test does not release it afterwards.
  controller->calibrationManager()->startCalibration(waiting);
  ASSERT_TRUE(waitUntil([&] {
    return controller->calibrationManager()->hasCalibrationOnStatus(
        CCalibrationStatus::kCalibrationStatusReady);
  }));
  // With the delegate taken away no report reaches the window, so the table has to be refreshed by
  // hand.
  controller->refreshCalibrations();
  ASSERT_EQ(controller->numberOfRows(), 2u);
  EXPECT_EQ(controller->objectValue("printer_name", 0), "Waiting") << "waiting jobs first";
  // The waiting job has the start time 0, which gives an empty cell and not a date in 1970.
  EXPECT_EQ(controller->objectValue("date", 0), "") << "a waiting job has no date yet";
  EXPECT_EQ(controller->objectValue("status", 0), "Waiting");
  EXPECT_NE(controller->objectValue("date", 1), "");

  // The second button answers that the monitor should go on. The quit is cancelled before anything
  // changes: no closing flag, no sheet, and both jobs stay listed.
  ui.alerts.answerWith({1001});
  EXPECT_EQ(delegate->applicationShouldTerminate(), CDrennikAppDelegate::TerminateReply::kTerminateCancel);
  ASSERT_EQ(ui.alerts.alerts().size(), 1u);
  EXPECT_EQ(ui.alerts.alerts()[0].message, T("IDS_MSG_DRNK009"));
  EXPECT_FALSE(controller->appClosing.load());
  EXPECT_FALSE(view.sheetShown);
  EXPECT_EQ(controller->numberOfRows(), 2u);

  ui.alerts.answerWith({1000});
  EXPECT_EQ(delegate->applicationShouldTerminate(), CDrennikAppDelegate::TerminateReply::kTerminateLater);
  EXPECT_TRUE(controller->appClosing.load());
  EXPECT_TRUE(view.sheetShown);
  // Once no device call is open, a single round of the timers is enough to finish the quit.
  ASSERT_TRUE(waitUntil([&] { return !controller->calibrationManager()->IsConnecting(); }));
  ui.timers.fireAll();
  EXPECT_EQ(application.replies, std::vector<bool>{true});
  delegate->applicationWillTerminate();
  EXPECT_EQ(savedCount(), 1u) << "the Ready job is not saved";
}

// A printing job restored from the saved list, then a reload answered in each way a printer
// answers or fails: the row shows what the printer said, or that its state was not read, and the
// saved list, which is what a kill leaves at any moment, keeps the job as its row stands.
TEST_F(MonitorTest, EveryAnswerToAReloadShowsInTheRowAndTheSavedListKeepsTheJob) {
  using namespace velmora::calibinfomng;
  // Marks the rows in which the status call succeeds. The result is kept as a signed number so
  // that this value cannot be mixed up with a failure code, and it is turned into unsigned when a
  // failure is scripted.
  constexpr int kOk = -1;
  const struct {
    const char* name;
    int result;
    // Used when the call succeeds; the failure rows put 0 here, and it is never read for them.
    unsigned jobStatus;
    const char* row;
    Kind saved;
  } cases[] = {
      {"printing", kOk, kJobProcessing, "Printing", CCalibrationStatus::kCalibrationStatusProcessing},
      {"completed", kOk, kJobCompleted, "Completed", CCalibrationStatus::kCalibrationStatusCompleted},
      {"the printer forgot the job", kOk, kJobUnknown, "Interrupted",
       CCalibrationStatus::kCalibrationStatusInterrupted},
      {"HTTP 500", kCalibInfoBadArgument, 0, "Printing (state not read)",
       CCalibrationStatus::kCalibrationStatusProcessing},
      {"time-out", kCalibInfoCommunication, 0, "Printing (state not read)",
       CCalibrationStatus::kCalibrationStatusProcessing},
      {"NG or malformed", kCalibInfoPrinterError, 0, "Printing (state not read)",
       CCalibrationStatus::kCalibrationStatusProcessing},
      {"HTTP 503", kCalibInfoDeviceResult10, 0, "Printing (state not read)",
       CCalibrationStatus::kCalibrationStatusProcessing},
  };
  const int64_t now = velmora::calibctrl::nowSeconds();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCalibration* running =
        job("Studio 1", "Glossy", now - 3600, CCalibrationStatus::kCalibrationStatusProcessing);
    // The saved job has to point at the fake printer, or the scripted answers would never reach
    // it.
    running->getConnectInfo().setPortName(kPrinterAddress);
    running->getPrinterInfo().setMacAddresses({kPrinterMac});
    running->setJobID("J-1");
    writeList({running});
    fake.setJobStatuses(kPrinterAddress, {kJobProcessing});
    // A kill while the restored job is being checked leaves it saved as it was.
    fake.hold(Op::GetCalibrationExecStatus);
    controller = CDrennikMainViewController::create(&view);
    controller->setApplication(&application);
    delegate = std::make_unique<CDrennikAppDelegate>(controller);
    controller->awakeFromNib(nullptr);
    // The fake's counter runs on through the cases, so the wait looks for one call more than
    // before. The restored job is not checked until the main queue runs, so reading the counter
    // here comes early enough.
    const size_t asked = fake.count(Op::GetCalibrationExecStatus);
    ASSERT_TRUE(ui.mainThread->runUntil([&] { return fake.count(Op::GetCalibrationExecStatus) > asked; }));
    // The check is still held, so the manager has the job marked as being updated. The refresh
    // must not let that passing state get into the saved list.
    controller->refreshCalibrations();
    std::vector<CCalibration*> kept = saved();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
    for (CCalibration* one : kept) velmora::calibctrl::releaseCalibration(one);
    fake.release(Op::GetCalibrationExecStatus);
    ASSERT_TRUE(ui.mainThread->runUntil([&] {
      return !controller->calibrationManager()->hasUpdatingCalibration() && controller->numberOfRows() == 1 &&
             controller->objectValue("status", 0) == "Printing";
    }));

    // The answer for the reload is scripted after the restore's check has ended; set earlier, that
    // first check would use it up.
    if (c.result == kOk) {
      fake.setJobStatuses(kPrinterAddress, {c.jobStatus});
    } else {
      fake.failNext(Op::GetCalibrationExecStatus, {static_cast<unsigned>(c.result)}, kPrinterAddress);
    }
    // The saved jobs, as (kind, job id).
    auto savedJobs = [&] {
      std::vector<std::pair<Kind, std::string>> jobs;
      for (CCalibration* one : saved()) {
        jobs.emplace_back(one->getKind(), one->getJobID());
        velmora::calibctrl::releaseCalibration(one);
      }
      return jobs;
    };
    const std::vector<std::pair<Kind, std::string>> expected{{c.saved, "J-1"}};
    // Starts a new check of the job, which meets the answer or failure scripted above.
    controller->reloadButtonDidClick();
    // The row reads the job as it stands; the list is written once the report has reached the
    // window, and a kill from then on keeps the job.
    ASSERT_TRUE(ui.mainThread->runUntil([&] {
      return !controller->calibrationManager()->hasUpdatingCalibration() && controller->numberOfRows() == 1 &&
             controller->objectValue("status", 0) == c.row && savedJobs() == expected;
    })) << controller->objectValue("status", 0);
    // Ends the monitor without the quit protocol, to show that the final save keeps the same kind
    // and job id.
    controller->applicationWillTerminate();
    EXPECT_EQ(savedJobs(), expected) << "and so does a quit";
    // Takes the monitor down in the same order as TearDown, so the next case starts with an empty
    // queue and TearDown finds no controller after the last one.
    delegate.reset();
    controller.reset();
    ui.mainThread->runPending();
  }
}

TEST_F(MonitorTest, ReloadRunsTheProgressUntilNoStatusIsBeingRead) {
  start();
  EXPECT_TRUE(view.progress) << "from start-up until the restored jobs are read";
  // The progress ends in a timer poll that finds no status being read, so it stays visible until
  // the timers fire, even with no jobs at all.
  ui.timers.fireAll();
  EXPECT_FALSE(view.progress);
  controller->reloadButtonDidClick();
  EXPECT_TRUE(view.progress);
  EXPECT_TRUE(controller->isUpdatingProgress());
  // One start came from the start-up and one from the button.
  EXPECT_EQ(log.count("updating progress did start."), 2u);
  ui.timers.fireAll();
  EXPECT_FALSE(view.progress);
  EXPECT_FALSE(controller->isUpdatingProgress());
  // The progress timer must be gone once the display is off, or it would go on polling for
  // nothing.
  EXPECT_EQ(ui.timers.activeCount(), 0u);
}

}  // namespace
}  // namespace velmora::monitor::test
