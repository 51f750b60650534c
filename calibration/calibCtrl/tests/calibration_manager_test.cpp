// The manager with a recording delegate against the fake printer service: limits, one executing
// job per printer, the total trim, restored jobs, cancel and delete, and the runner's queries.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

using Kind = CCalibrationStatus::Kind;

class CalibrationManagerTest : public ManagerTest {
 protected:
  // The job as it was restored from a saved list: started `startedAgo` seconds ago.
  CCalibration* restored(const std::string& port, Kind kind, int64_t startedAgo,
                         const std::string& jobId = "J") {
    CCalibration* job = newJob(port, "00:00:5E:00:53:" + port.substr(port.size() - 2));
    job->getStatus().setKind(kind);
    job->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
    job->setStartDateTime(clock->nowSeconds() - startedAgo);
    job->setJobID(jobId);
    return job;
  }
  size_t listed() {
    std::vector<CCalibration*> jobs = manager->getRetainedCalibrationList();
    for (CCalibration* job : jobs) releaseCalibration(job);
    return jobs.size();
  }
};

TEST_F(CalibrationManagerTest, MaximaFromSettingsAreClamped) {
  EXPECT_EQ(manager->getNumMngCalibMax(), 1000u);
  EXPECT_EQ(manager->getNumTotalCalibMax(), 2000u);
  CCalibrationManager limited(4294967295u, 3);
  EXPECT_EQ(limited.getNumMngCalibMax(), CCalibrationManager::kMaxCalibrationLimit);
  EXPECT_EQ(limited.getNumTotalCalibMax(), 3u);
}

TEST_F(CalibrationManagerTest, ExecutingKinds) {
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 99}) {
    SCOPED_TRACE(kind);
    const bool executing = kind == 2 || kind == 5 || kind == 9 || kind == 10 || kind == 11;
    EXPECT_EQ(manager->IsCalibrationExecuting(static_cast<Kind>(kind)), executing);
  }
}

TEST_F(CalibrationManagerTest, ANullJobIsRefusedWithErrorOne) {
  manager->startCalibration(nullptr);
  ASSERT_TRUE(delegate.waitFor("failStarting", nullptr));
  EXPECT_EQ(delegate.events().front().value,
            ICalibrationManagerDelegate::kStartCalibrationErrorNullCalibration);
  EXPECT_TRUE(log.contains("calibration is null."));
}

TEST_F(CalibrationManagerTest, AJobBeyondTheLimitIsReportedThenDestroyed) {
  manager->setNumMngCalibMax(2);
  addPrinter("10.3.0.1", "00:00:5E:00:53:31");
  addPrinter("10.3.0.2", "00:00:5E:00:53:32");
  addPrinter("10.3.0.3", "00:00:5E:00:53:33");
  CCalibration* first = start("10.3.0.1", "00:00:5E:00:53:31");
  CCalibration* second = start("10.3.0.2", "00:00:5E:00:53:32");
  ASSERT_TRUE(reaches(first, CCalibrationStatus::kCalibrationStatusProcessing));
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusProcessing));
  const size_t live = CCalibration::liveCount();

  CCalibration* third = start("10.3.0.3", "00:00:5E:00:53:33");
  ASSERT_TRUE(delegate.waitFor("failStarting", third));
  const auto events = delegate.events();
  const auto refusal =
      std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.job == third; });
  EXPECT_EQ(refusal->value, ICalibrationManagerDelegate::kStartCalibrationErrorLimit);
  EXPECT_EQ(refusal->liveJobs, live + 1);  // alive while the report runs
  EXPECT_TRUE(waitUntil([&] { return CCalibration::liveCount() == live; }));
  EXPECT_EQ(listed(), 2u);
  EXPECT_EQ(fake.count(Op::ExecCalibration), 2u);
}

TEST_F(CalibrationManagerTest, AStartOfAJobUnderWayIsRefusedAndTheJobDropped) {
  const size_t live = CCalibration::liveCount();
  CCalibration* job = newJob("10.3.1.1", "00:00:5E:00:53:41");
  job->updateStatus(CCalibrationStatus::kCalibrationStatusProcessing);
  manager->startCalibration(job);
  ASSERT_TRUE(delegate.waitFor("status", job));
  EXPECT_TRUE(waitUntil([&] { return CCalibration::liveCount() == live; }));
  EXPECT_EQ(listed(), 0u);
}

TEST_F(CalibrationManagerTest, ASecondJobOfAPrinterWaitsAndStartsWhenTheFirstEnds) {
  addPrinter("10.3.2.1", "00:00:5E:00:53:51");
  CCalibration* first = start("10.3.2.1", "00:00:5E:00:53:51");
  ASSERT_TRUE(reaches(first, CCalibrationStatus::kCalibrationStatusProcessing));
  // The same printer at another address, its MAC address written in other letters.
  addPrinter("10.3.2.9", "00:00:5e:00:53:51");
  CCalibration* second = start("10.3.2.9", "00:00:5e:00:53:51");
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusReady));
  EXPECT_EQ(delegate.count("hasBeenStarted", second), 1u);
  EXPECT_TRUE(log.contains("ready calibration:"));
  EXPECT_EQ(fake.count(Op::ExecCalibration), 1u);

  // Reloads whose status query gets no answer (HTTP 500, time-out, NG) leave the printer busy.
  for (unsigned result : {kCalibInfoBadArgument, kCalibInfoCommunication, kCalibInfoPrinterError}) {
    SCOPED_TRACE(result);
    fake.failNext(Op::GetCalibrationExecStatus, {result}, "10.3.2.1");
    const size_t reports = delegate.count("status", first);
    manager->startUpdateCalibrationStatusAll();
    ASSERT_TRUE(delegate.waitFor("status", first, reports + 1));
    EXPECT_EQ(first->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
    EXPECT_TRUE(first->getStatus().isUnread());
    EXPECT_EQ(second->getKind(), CCalibrationStatus::kCalibrationStatusReady);
    EXPECT_EQ(fake.count(Op::ExecCalibration), 1u);
    ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  }

  fake.setJobStatuses("10.3.2.1", {kJobCompleted});
  manager->startUpdateCalibrationStatusAll();
  ASSERT_TRUE(reaches(first, CCalibrationStatus::kCalibrationStatusCompleted));
  EXPECT_FALSE(first->getStatus().isUnread());
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusProcessing));
  EXPECT_TRUE(log.contains("start ready calibration:"));
  EXPECT_EQ(fake.count(Op::ExecCalibration), 2u);
  EXPECT_EQ(listed(), 2u);
}

TEST_F(CalibrationManagerTest, AWaitingJobStartsWhenTheFirstFailsToStart) {
  addPrinter("10.3.3.1", "00:00:5E:00:53:61");
  fake.hold(Op::ExecCalibration);
  CCalibration* first = start("10.3.3.1", "00:00:5E:00:53:61");
  ASSERT_TRUE(fake.waitForCalls(Op::ExecCalibration, 1));
  CCalibration* second = start("10.3.3.1", "00:00:5E:00:53:61");
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusReady));
  fake.failNext(Op::ExecCalibration, {kCalibInfoDeviceResult9});  // keeps the kind at the job
  fake.release(Op::ExecCalibration);
  ASSERT_TRUE(reaches(first, CCalibrationStatus::kCalibrationStatusFailed));  // never left blocking
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusProcessing));
}

TEST_F(CalibrationManagerTest, AJobTheApplicationDoesNotKeepWaitingIsNeverListed) {
  delegate.keepWaitingJobs = false;
  addPrinter("10.3.4.1", "00:00:5E:00:53:71");
  CCalibration* first = start("10.3.4.1", "00:00:5E:00:53:71");
  ASSERT_TRUE(reaches(first, CCalibrationStatus::kCalibrationStatusProcessing));
  const size_t live = CCalibration::liveCount();
  CCalibration* second = start("10.3.4.1", "00:00:5E:00:53:71");
  ASSERT_TRUE(delegate.waitFor("hasBeenStarted", second));
  EXPECT_TRUE(waitUntil([&] { return CCalibration::liveCount() == live; }));
  EXPECT_TRUE(log.contains("calibration is already deleted."));
  EXPECT_EQ(listed(), 1u);
}

TEST_F(CalibrationManagerTest, TheSamePrinterTestRunsOutsideTheManagersLock) {
  addPrinter("10.3.5.1", "00:00:5E:00:53:81");
  CCalibration* first = start("10.3.5.1", "00:00:5E:00:53:81");
  ASSERT_TRUE(reaches(first, CCalibrationStatus::kCalibrationStatusProcessing));
  addPrinter("10.3.5.2", "00:00:5E:00:53:82");
  fake.hold(Op::GetMACAddressAndModel);
  CCalibration* second = start("10.3.5.2", "");  // no address yet: the test asks the printer
  ASSERT_TRUE(fake.waitForCalls(Op::GetMACAddressAndModel, 2));
  auto answer = std::async(std::launch::async, [&] {
    return manager->hasCalibrationOnStatus(CCalibrationStatus::kCalibrationStatusProcessing);
  });
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  fake.release(Op::GetMACAddressAndModel);
  EXPECT_TRUE(answer.get());
  ASSERT_TRUE(reaches(second, CCalibrationStatus::kCalibrationStatusProcessing));
}

TEST_F(CalibrationManagerTest, TheOldestFinishedJobMakesRoomBeyondTheTotal) {
  manager->setNumTotalCalibMax(3);
  std::vector<CCalibration*> finished;
  for (const char* port : {"10.3.6.11", "10.3.6.12", "10.3.6.13"}) {
    finished.push_back(restored(port, CCalibrationStatus::kCalibrationStatusCompleted, 60));
  }
  manager->awakeCalibrations(finished, 30);
  ASSERT_EQ(listed(), 3u);
  addPrinter("10.3.6.20", "00:00:5E:00:53:20");
  CCalibration* fresh = start("10.3.6.20", "00:00:5E:00:53:20");
  ASSERT_TRUE(delegate.waitFor("delete", finished[0]));
  EXPECT_EQ(delegate.count("delete"), 1u);
  ASSERT_TRUE(reaches(fresh, CCalibrationStatus::kCalibrationStatusProcessing));
  EXPECT_EQ(listed(), 3u);
}

// A restore lists no more jobs than the maximum of listed jobs: the newest of those it would
// list, the older ones dropped with one line.
TEST_F(CalibrationManagerTest, ARestoreListsNoMoreThanTheTotalAndKeepsTheNewest) {
  manager->setNumTotalCalibMax(3);
  const size_t live = CCalibration::liveCount();
  std::vector<CCalibration*> saved = {
      restored("10.3.6.30", CCalibrationStatus::kCalibrationStatusCompleted, 31 * 60)};
  int age = 300;
  for (const char* port : {"10.3.6.31", "10.3.6.32", "10.3.6.33", "10.3.6.34", "10.3.6.35"}) {
    saved.push_back(restored(port, CCalibrationStatus::kCalibrationStatusCompleted, age));
    age -= 60;
  }
  manager->awakeCalibrations(saved, 30);
  std::vector<std::string> ports;
  for (CCalibration* one : manager->getRetainedCalibrationList()) {
    ports.push_back(one->getConnectInfo().getPortName());
    releaseCalibration(one);
  }
  EXPECT_EQ(ports, (std::vector<std::string>{"10.3.6.33", "10.3.6.34", "10.3.6.35"}));
  EXPECT_EQ(log.count("restored calibrations beyond the maximum of listed jobs are dropped. count:2"), 1u);
  EXPECT_TRUE(waitUntil([&] { return CCalibration::liveCount() == live + 3; }));
}

// A restore and a reload of many jobs write their per-job lines at debug level only, and one
// line that sums them up.
TEST_F(CalibrationManagerTest, ARestoreAndAReloadSumUpTheirJobsInOneLine) {
  std::vector<CCalibration*> saved;
  for (int i = 0; i < 40; ++i) {
    const std::string port = "10.3.13." + std::to_string(10 + i);
    saved.push_back(restored(port, CCalibrationStatus::kCalibrationStatusCompleted, 60));
  }
  for (int i = 0; i < 5; ++i)
    saved.push_back(restored("10.3.13.1", CCalibrationStatus::kCalibrationStatusReady, 60));
  saved.push_back(restored("10.3.13.2", CCalibrationStatus::kCalibrationStatusCompleted, 31 * 60));
  auto aboveDebug = [&](size_t from) {
    std::vector<std::string> lines;
    const std::vector<CLogger::Record> records = log.records();
    for (size_t i = from; i < records.size(); ++i)
      if (records[i].letter != 'd') lines.push_back(records[i].text);
    return lines;
  };
  size_t from = log.records().size();
  manager->awakeCalibrations(saved, 30);
  EXPECT_EQ(aboveDebug(from), (std::vector<std::string>{"illegal calibration status kind. kind:3 count:5",
                                                        "restored calibrations. listed:40 dropped:6 "}));
  EXPECT_EQ(log.count("awake calibration:"), 40u) << "at debug level";
  ASSERT_TRUE(waitUntil([&] { return delegate.count("status") == 40; }));

  from = log.records().size();
  manager->startUpdateCalibrationStatusAll();
  EXPECT_EQ(aboveDebug(from), (std::vector<std::string>{"update calibration status. listed:40 asked:0 "}));
  EXPECT_EQ(log.count("update calibration:"), 40u) << "at debug level";
}

// Every restored job whose end is not known is listed and asked for at its printer, however old;
// ended jobs go by age. A check that gets no answer leaves the kind the printer last gave.
TEST_F(CalibrationManagerTest, RestoredJobsAreCheckedAgain) {
  FakePrinter printing;
  printing.macAddresses = {{"w", "00:00:5E:00:53:02"}};
  printing.jobStatuses = {kJobCompleted};
  fake.setPrinter("10.3.7.02", printing);
  FakePrinter printingForHours;
  printingForHours.jobStatuses = {kJobProcessing};
  addPrinter("10.3.7.08", "00:00:5E:00:53:08", printingForHours);
  const size_t live = CCalibration::liveCount();
  // Started when the monitor was killed; its printer does not answer yet.
  CCalibration* starting = restored("10.3.7.01", CCalibrationStatus::kCalibrationStatusStarting, 60);
  CCalibration* running = restored("10.3.7.02", CCalibrationStatus::kCalibrationStatusProcessing, 60);
  CCalibration* withoutJobId = restored("10.3.7.03", CCalibrationStatus::kCalibrationStatusStopped, 60, "");
  CCalibration* done = restored("10.3.7.04", CCalibrationStatus::kCalibrationStatusWarning, 60);
  CCalibration* longRunning =
      restored("10.3.7.08", CCalibrationStatus::kCalibrationStatusProcessing, 31 * 60);
  const std::vector<CCalibration*> dropped = {
      restored("10.3.7.05", CCalibrationStatus::kCalibrationStatusReady, 60),
      restored("10.3.7.06", CCalibrationStatus::kCalibrationStatusInit, 60),
      restored("10.3.7.07", CCalibrationStatus::kCalibrationStatusCompleted, 31 * 60)};
  std::vector<CCalibration*> all = {starting, running, withoutJobId, done, longRunning, nullptr};
  all.insert(all.end(), dropped.begin(), dropped.end());

  manager->awakeCalibrations(all, 30);
  EXPECT_EQ(CCalibration::liveCount(), live + 5);
  EXPECT_TRUE(log.contains("illegal calibration status kind. kind:3"));
  EXPECT_TRUE(log.contains("illegal calibration status kind. kind:99"));
  EXPECT_TRUE(log.contains("restored calibrations. listed:5 dropped:3"));
  EXPECT_EQ(listed(), 5u);
  ASSERT_TRUE(reaches(starting, CCalibrationStatus::kCalibrationStatusStarting));
  ASSERT_TRUE(reaches(running, CCalibrationStatus::kCalibrationStatusCompleted));
  ASSERT_TRUE(reaches(withoutJobId, CCalibrationStatus::kCalibrationStatusStopped));
  ASSERT_TRUE(reaches(done, CCalibrationStatus::kCalibrationStatusWarning));
  ASSERT_TRUE(reaches(longRunning, CCalibrationStatus::kCalibrationStatusProcessing));
  EXPECT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration(); }));
  EXPECT_TRUE(starting->getStatus().isUnread());
  EXPECT_TRUE(withoutJobId->getStatus().isUnread());
  EXPECT_FALSE(running->getStatus().isUnread());
  EXPECT_FALSE(longRunning->getStatus().isUnread());
  EXPECT_EQ(fake.count(Op::GetCalibrationExecStatus), 2u);

  // Once its printer answers, the start that was not confirmed is read at the next reload.
  printingForHours.macAddresses = {{"w", "00:00:5E:00:53:01"}};
  fake.setPrinter("10.3.7.01", printingForHours);
  manager->startUpdateCalibrationStatusAll();
  ASSERT_TRUE(waitUntil([&] {
    return starting->getKind() == CCalibrationStatus::kCalibrationStatusProcessing &&
           !starting->getStatus().isUnread() && !manager->hasUpdatingCalibration();
  }));
}

// A start the killed monitor never saw confirmed, without a job id to ask for: shown as such, its
// printer kept busy, until the operator cancels it; then the job waiting for that printer starts.
TEST_F(CalibrationManagerTest, ARestoredStartWithoutAJobIdKeepsItsPrinterUntilTheOperatorCancelsIt) {
  addPrinter("10.3.7.21", "00:00:5E:00:53:21");
  CCalibration* unconfirmed = restored("10.3.7.21", CCalibrationStatus::kCalibrationStatusStarting, 60, "");
  manager->awakeCalibrations({unconfirmed}, 30);
  ASSERT_TRUE(reaches(unconfirmed, CCalibrationStatus::kCalibrationStatusStarting));
  EXPECT_TRUE(unconfirmed->getStatus().isUnread());
  EXPECT_TRUE(unconfirmed->acceptsCancel());
  CCalibration* next = start("10.3.7.21", "00:00:5E:00:53:21");
  ASSERT_TRUE(reaches(next, CCalibrationStatus::kCalibrationStatusReady));
  manager->startUpdateCalibrationStatusAll();
  EXPECT_TRUE(log.contains("update calibration status. listed:2 asked:0"));
  EXPECT_EQ(fake.count(Op::ExecCalibration), 0u);

  manager->cancelCalibration(unconfirmed);
  ASSERT_TRUE(reaches(unconfirmed, CCalibrationStatus::kCalibrationStatusCanceled));
  ASSERT_TRUE(reaches(next, CCalibrationStatus::kCalibrationStatusProcessing));
  EXPECT_EQ(fake.count(Op::CancelCalibration), 0u) << "no printer knows it by an id";
  EXPECT_EQ(fake.count(Op::GetCalibrationExecStatus), 0u);
}

TEST_F(CalibrationManagerTest, CancelAndDeleteOfListedJobsOnly) {
  addPrinter("10.3.8.1", "00:00:5E:00:53:91");
  CCalibration* job = start("10.3.8.1", "00:00:5E:00:53:91");
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  manager->cancelCalibration(job);
  ASSERT_TRUE(fake.waitForCalls(Op::CancelCalibration, 1));
  ASSERT_TRUE(waitUntil([&] { return job->isCancellation(); }));

  std::vector<CCalibration*> held = manager->getRetainedCalibrationList();
  manager->deleteCalibration(job);
  ASSERT_TRUE(delegate.waitFor("delete", job));
  ASSERT_TRUE(waitUntil([&] { return job->isGohst(); }));
  manager->cancelCalibration(job);
  manager->deleteCalibration(job);
  EXPECT_EQ(log.count("calibration is already deleted."), 2u);
  EXPECT_EQ(fake.count(Op::CancelCalibration), 1u);
  EXPECT_TRUE(waitUntil([&] { return job->getRefCount() == 1; }));  // only ours is left
  for (CCalibration* one : held) releaseCalibration(one);
}

// A cancel the printer turns down is tried again 30 s apart; while it is, the job takes no second
// cancel, and once the tries are over the operator may ask again.
TEST_F(CalibrationManagerTest, AJobTakesOneCancelAtATime) {
  addPrinter("10.3.12.1", "00:00:5E:00:53:12");
  CCalibration* job = start("10.3.12.1", "00:00:5E:00:53:12", 3, 30);
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  fake.failNext(Op::CancelCalibration,
                {kCalibInfoRefused, kCalibInfoRefused, kCalibInfoRefused, kCalibInfoRefused});
  fake.hold(Op::CancelCalibration);
  const size_t reports = delegate.count("status", job);
  manager->cancelCalibration(job);
  EXPECT_FALSE(job->acceptsCancel()) << "from the request on";
  ASSERT_TRUE(fake.waitForCalls(Op::CancelCalibration, 1));
  manager->cancelCalibration(job);  // a second Yes while the first is tried
  EXPECT_EQ(log.count("calibration on cancellation."), 1u);
  EXPECT_FALSE(job->acceptsCancel());
  fake.release(Op::CancelCalibration);
  // The cancel's failure, then the printer's answer to the status query that follows it.
  ASSERT_TRUE(delegate.waitFor("status", job, reports + 2));
  ASSERT_TRUE(waitUntil([&] { return !manager->hasUpdatingCalibration() && !job->IsConnecting(); }));
  EXPECT_EQ(fake.count(Op::CancelCalibration), 4u) << "one loop of four tries";
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  EXPECT_TRUE(job->acceptsCancel()) << "the operator may ask again";
  manager->cancelCalibration(job);
  ASSERT_TRUE(waitUntil([&] { return job->isCancellation(); }));
  EXPECT_EQ(fake.count(Op::CancelCalibration), 5u);
}

// Each report a job makes, and what the manager's delegate hears after it, in order: the job's
// row, and the start of the job that waits for the same printer whenever the job's kind is final.
TEST_F(CalibrationManagerTest, EachJobReportIsFollowedByItsDelegateCallsInOrder) {
  using K = CCalibrationStatus;
  using Report = std::function<void(CCalibrationManager&, CCalibration*)>;
  const CError unknownJob(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, kJobUnknown, "",
                          nullptr);
  const struct {
    const char* name;
    Kind kind;  // the job's kind when it reports
    CConnectInfo::SyncType sync;
    Report report;
    std::vector<std::string> heard;
    bool unread = false;  // the job's state could not be read
  } cases[] = {
      {"start accepted",
       K::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationStartDidFinish(j); },
       {"status J 2"}},
      {"start failed",
       K::kCalibrationStatusFailed,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationStartDidFail(j); },
       {"status J 1", "status R 11"}},
      {"start failed, kind left starting",
       K::kCalibrationStatusStarting,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationStartDidFail(j); },
       {"status J 1", "status R 11"}},
      {"cancelled",
       K::kCalibrationStatusCanceled,
       CConnectInfo::kSyncTypeSync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationCancelDidFinish(j); },
       {"status J 4", "status R 11"}},
      {"cancel failed, still printing",
       K::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationCancelDidFail(j); },
       {"status J 2"}},
      {"cancel failed, interrupted",
       K::kCalibrationStatusInterrupted,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationCancelDidFail(j); },
       {"status J 6", "status R 11"}},
      {"status: completed",
       K::kCalibrationStatusCompleted,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFinish(j); },
       {"status J 0", "status R 11"}},
      {"status: another state",
       K::kCalibrationStatusOther,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFinish(j); },
       {"status J 7", "status R 11"}},
      {"status: printing",
       K::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFinish(j); },
       {"status J 2"}},
      // The printer no longer knows the job: it ended there, and its row stays.
      {"status: job unknown",
       K::kCalibrationStatusInterrupted,
       CConnectInfo::kSyncTypeAsync,
       [&](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFail(j, unknownJob); },
       {"status J 6", "status R 11"}},
      // Not read: the next reload asks again, and the waiting job waits.
      {"status query failed, printing",
       K::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFail(j, CError()); },
       {"status J 2"},
       true},
      {"status query failed, stopped",
       K::kCalibrationStatusStopped,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFail(j, CError()); },
       {"status J 5"},
       true},
      {"status query of a synchronous job failed",
       K::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeSync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFail(j, CError()); },
       {"status J 2"},
       true},
      // A synchronous call that followed its print ended without its end: the printer is free.
      {"synchronous call ended unresolved",
       K::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeSync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationUpdateStatusDidFail(j, CError()); },
       {"status J 1", "status R 11"}},
      {"restored: ended with a warning",
       K::kCalibrationStatusWarning,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationAwakeDidFinish(j); },
       {"status J 12", "status R 11"}},
      {"restore failed",
       K::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeAsync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationAwakeDidFail(j, CError()); },
       {"status J 2"},
       true},
      {"restore of a synchronous job found another printer",
       K::kCalibrationStatusDeviceMismatch,
       CConnectInfo::kSyncTypeSync,
       [](CCalibrationManager& m, CCalibration* j) { m.calibrationAwakeDidFail(j, CError()); },
       {"status J 8", "status R 11"}},
  };
  OwnedJob marker = own(newJob("10.3.10.250", "00:00:5E:00:54:FA"));  // never listed, kind 99
  int printer = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string port = "10.3.10." + std::to_string(++printer);
    const std::string mac = "00:00:5E:00:54:" + std::to_string(10 + printer);
    addPrinter(port, mac);
    // The job, listed as a restored one, then executing while a second job of its printer waits.
    CCalibration* job = newJob(port, mac);
    job->getStatus().setKind(K::kCalibrationStatusCompleted);
    job->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
    job->setStartDateTime(clock->nowSeconds() - 60);
    job->setJobID("J");
    manager->awakeCalibrations({job}, 30);
    ASSERT_TRUE(reaches(job, K::kCalibrationStatusCompleted));
    job->getStatus().setKind(K::kCalibrationStatusProcessing);
    CCalibration* waiting = start(port, mac);
    ASSERT_TRUE(reaches(waiting, K::kCalibrationStatusReady));
    const size_t before = delegate.events().size();

    job->getStatus().setKind(c.kind);
    job->getStatus().setUnread(c.unread);
    job->getConnectInfo().setSyncType(c.sync);
    fake.hold(Op::GetMACAddressAndModel);  // a waiting job that starts stays at its first device call
    c.report(*manager, job);
    // Everything the report queued has run once a marker queued behind it has; a start it asked
    // for has run once the start queue answered a null job, and its report once a second marker has.
    const size_t markers = delegate.count("status", marker.get());
    manager->calibrationCancelDidFinish(marker.get());
    ASSERT_TRUE(delegate.waitFor("status", marker.get(), markers + 1));
    const size_t nulls = delegate.count("failStarting", nullptr);
    manager->startCalibration(nullptr);
    ASSERT_TRUE(delegate.waitFor("failStarting", nullptr, nulls + 1));
    manager->calibrationCancelDidFinish(marker.get());
    ASSERT_TRUE(delegate.waitFor("status", marker.get(), markers + 2));

    std::vector<std::string> heard;
    const std::vector<RecordingManagerDelegate::Event> events = delegate.events();
    for (size_t i = before; i < events.size(); ++i) {
      const auto& event = events[i];
      if (event.job != job && event.job != waiting) continue;
      std::string line = event.what + (event.job == job ? " J" : " R");
      if (event.what == "status") line += " " + std::to_string(event.value);
      heard.push_back(line);
    }
    EXPECT_EQ(heard, c.heard);
    fake.release(Op::GetMACAddressAndModel);
  }
}

// The job's state after each answer the printer service gives to a start, a cancel, a reload's
// status query and a restored job's check, asynchronous and synchronous: what the application
// hears of the job, in order, its kind after it, whether its row says its state was not read and
// whether a cancel is pending. A query that gets no answer never ends the job.
TEST_F(CalibrationManagerTest, TheJobsStateAfterEveryAnswerToAStartACancelAndAStatusQuery) {
  using K = CCalibrationStatus;
  enum class Step { Start, Cancel, Reload, Restore, RestoreAddress };
  constexpr auto async = CConnectInfo::kSyncTypeAsync;
  constexpr auto sync = CConnectInfo::kSyncTypeSync;
  constexpr int kOk = -1;
  constexpr bool unread = true;
  const struct {
    const char* name;
    Step step;
    CConnectInfo::SyncType sync;
    int result;          // the service's answer to the step's call; kOk: it did what was asked
    unsigned jobStatus;  // what the printer says of the job when it is asked
    const char* heard;   // the application's reports of the job: "status <kind>", "delete"
    int after;           // the job's kind
    bool unread;         // its row says that its state could not be read
    bool cancelPending;
  } cases[] = {
      // results: the service's codes; job statuses: the printer's codes
      {"start accepted", Step::Start, async, kOk, 10, "status 11, status 2", 2, false, false},
      {"start: 1", Step::Start, async, 1, 0, "status 11, status 1", 1, false, false},
      {"start: 4", Step::Start, async, 4, 0, "status 11, status 6", 6, false, false},
      {"start: 5", Step::Start, async, 5, 0, "status 11, status 1", 1, false, false},
      {"start: 6", Step::Start, async, 6, 0, "status 11, status 1", 1, false, false},
      {"start: 8", Step::Start, async, 8, 0, "status 11, status 1", 1, false, false},
      {"start: 9", Step::Start, async, 9, 0, "status 11, status 1", 1, false, false},
      {"synchronous print ended", Step::Start, sync, kOk, 0, "status 11, status 0", 0, false, false},
      {"synchronous start: 1", Step::Start, sync, 1, 0, "status 11, status 1", 1, false, false},
      {"synchronous start: 4", Step::Start, sync, 4, 0, "status 11, status 6", 6, false, false},
      {"synchronous start: 5", Step::Start, sync, 5, 0, "status 11, status 1", 1, false, false},
      {"synchronous start: 6", Step::Start, sync, 6, 0, "status 11, status 1", 1, false, false},
      {"synchronous start: 8", Step::Start, sync, 8, 0, "status 11, status 4", 4, false, false},
      {"synchronous start: 9 before any report", Step::Start, sync, 9, 0, "status 11, status 1", 1, false,
       false},

      {"cancel taken", Step::Cancel, async, kOk, 0, "", 2, false, true},
      {"cancel: 1", Step::Cancel, async, 1, 10, "status 2, status 2", 2, false, false},
      // Whether a cancel that got no answer reached the printer is not known.
      {"cancel: 2", Step::Cancel, async, 2, 0, "status 2", 2, unread, false},
      {"cancel: 4", Step::Cancel, async, 4, 0, "status 2", 2, unread, false},
      // Turned down: the printer is asked at once how the print goes on.
      {"cancel: 5", Step::Cancel, async, 5, 10, "status 2, status 2", 2, false, false},
      {"cancel: 6", Step::Cancel, async, 6, 10, "status 2, status 2", 2, false, false},
      {"cancel: 8", Step::Cancel, async, 8, 10, "status 2, status 2", 2, false, false},
      {"cancel: 9", Step::Cancel, async, 9, 10, "status 2, status 2", 2, false, false},
      // A synchronous job whose call has ended is cancelled at the printer.
      {"cancel of a synchronous job taken", Step::Cancel, sync, kOk, 0, "", 2, false, true},
      {"cancel of a synchronous job: 5", Step::Cancel, sync, 5, 10, "status 2, status 2", 2, false, false},

      {"reload: completed", Step::Reload, async, kOk, 0, "status 0", 0, false, false},
      {"reload: completed with error", Step::Reload, async, kOk, 1, "status 1", 1, false, false},
      {"reload: cancelled", Step::Reload, async, kOk, 2, "status 4", 4, false, false},
      {"reload: completed with a warning", Step::Reload, async, kOk, 3, "status 12", 12, false, false},
      {"reload: processing", Step::Reload, async, kOk, 10, "status 2", 2, false, false},
      {"reload: cancelling", Step::Reload, async, kOk, 11, "status 9", 9, false, false},
      {"reload: stopped", Step::Reload, async, kOk, 12, "status 5", 5, false, false},
      {"reload: printer busy", Step::Reload, async, kOk, 13, "status 1", 1, false, false},
      // A printer switched off and on: the job ended there, and its row stays.
      {"reload: job unknown", Step::Reload, async, kOk, 14, "status 6", 6, false, false},
      {"reload: other state", Step::Reload, async, kOk, 99, "status 7", 7, false, false},
      // No answer (HTTP errors, NG, a malformed answer, time-out, refused or dropped): still
      // printing as far as anyone knows, and asked again at the next reload.
      {"reload: 1", Step::Reload, async, 1, 0, "status 2", 2, unread, false},
      {"reload: 2", Step::Reload, async, 2, 0, "status 2", 2, unread, false},
      {"reload: 4", Step::Reload, async, 4, 0, "status 2", 2, unread, false},
      {"reload: 5", Step::Reload, async, 5, 0, "status 2", 2, unread, false},
      {"reload: 6", Step::Reload, async, 6, 0, "status 2", 2, unread, false},
      {"reload: 8", Step::Reload, async, 8, 0, "status 2", 2, unread, false},
      {"reload: 9", Step::Reload, async, 9, 0, "status 2", 2, unread, false},
      // A synchronous job whose call has ended is read from its printer as any other.
      {"reload of a synchronous job: stopped", Step::Reload, sync, kOk, 12, "status 5", 5, false, false},
      {"reload of a synchronous job: job unknown", Step::Reload, sync, kOk, 14, "status 6", 6, false, false},
      {"reload of a synchronous job: 4", Step::Reload, sync, 4, 0, "status 2", 2, unread, false},
      {"reload of a synchronous job: 8", Step::Reload, sync, 8, 0, "status 2", 2, unread, false},
      {"reload of a synchronous job: 9", Step::Reload, sync, 9, 0, "status 2", 2, unread, false},

      {"restored: processing", Step::Restore, async, kOk, 10, "status 2", 2, false, false},
      {"restored: stopped", Step::Restore, async, kOk, 12, "status 5", 5, false, false},
      {"restored: job unknown", Step::Restore, async, kOk, 14, "status 6", 6, false, false},
      {"restored: 2", Step::Restore, async, 2, 0, "status 2", 2, unread, false},
      {"restored: 4", Step::Restore, async, 4, 0, "status 2", 2, unread, false},
      {"restored: 5", Step::Restore, async, 5, 0, "status 2", 2, unread, false},
      {"restored: 8", Step::Restore, async, 8, 0, "status 2", 2, unread, false},
      {"restored: 9", Step::Restore, async, 9, 0, "status 2", 2, unread, false},
      {"restored synchronous job: processing", Step::Restore, sync, kOk, 10, "status 2", 2, false, false},
      {"restored synchronous job: 4", Step::Restore, sync, 4, 0, "status 2", 2, unread, false},
      // The printer did not answer its address query at the restore.
      {"restored, its address not read: 4", Step::RestoreAddress, async, 4, 10, "status 2", 2, unread, false},
      {"restored, its address not read: 5", Step::RestoreAddress, async, 5, 10, "status 2", 2, unread, false},
  };
  const Op ops[] = {Op::ExecCalibration, Op::CancelCalibration, Op::GetCalibrationExecStatus,
                    Op::GetCalibrationExecStatus, Op::GetMACAddressAndModel};
  std::vector<OwnedJob> jobs;  // alive to the end: no two rows' events share a job's address
  OwnedJob marker = own(newJob("10.3.11.250"));
  int printer = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager.emplace();  // only this job is listed
    manager->setDelegate(&delegate);
    const std::string port = "10.3.11." + std::to_string(++printer);
    const std::string mac = "00:00:5E:00:55:" + std::to_string(10 + printer);
    FakePrinter device;
    device.syncType = c.sync == sync ? kExecSync : kExecAsync;
    device.jobStatuses = {c.jobStatus};
    addPrinter(port, mac, device);
    jobs.push_back(own(newJob(port, mac)));
    OwnedJob& job = jobs.back();
    const bool restore = c.step == Step::Restore || c.step == Step::RestoreAddress;
    if (c.step != Step::Start) {
      job->getStatus().setKind(restore ? K::kCalibrationStatusProcessing : K::kCalibrationStatusCompleted);
      job->getConnectInfo().setSyncType(restore ? c.sync : async);
      job->setStartDateTime(clock->nowSeconds() - 60);
      job->setJobID("J");
    }
    Op op = ops[static_cast<int>(c.step)];
    if (c.step == Step::Start && c.sync == sync) op = Op::ExecCalibrationS;
    if (c.result != kOk) fake.failNext(op, {static_cast<unsigned>(c.result)}, port);
    const size_t calls = fake.count(op);
    job->retain();  // the reference handed to the manager
    if (c.step == Step::Cancel || c.step == Step::Reload) {
      // Listed as its start left it.
      manager->awakeCalibrations({job.get()}, 30);
      ASSERT_TRUE(reaches(job.get(), K::kCalibrationStatusCompleted));
      job->getStatus().setKind(K::kCalibrationStatusProcessing);
      job->getConnectInfo().setSyncType(c.sync);
    }
    const size_t before = delegate.events().size();
    size_t reports = 0;
    auto heard = [&] {
      std::string lines;
      reports = 0;
      const std::vector<RecordingManagerDelegate::Event> events = delegate.events();
      for (size_t i = before; i < events.size(); ++i) {
        if (events[i].job != job.get()) continue;
        lines += (reports++ ? ", " : "") +
                 (events[i].what == "status" ? "status " + std::to_string(events[i].value) : events[i].what);
      }
      return lines;
    };
    switch (c.step) {
      case Step::Start:
        // Held at its first call until the application has seen it starting.
        fake.hold(Op::GetMACAddressAndModel);
        manager->startCalibration(job.get());
        EXPECT_TRUE(waitUntil([&] { return !heard().empty(); }));
        fake.release(Op::GetMACAddressAndModel);
        break;
      case Step::Cancel: manager->cancelCalibration(job.get()); break;
      case Step::Reload: manager->startUpdateCalibrationStatusAll(); break;
      case Step::Restore:
      case Step::RestoreAddress: manager->awakeCalibrations({job.get()}, 30); break;
    }
    const std::string expected = c.heard;
    const size_t expectedReports =
        expected.empty() ? 0 : static_cast<size_t>(std::count(expected.begin(), expected.end(), ',')) + 1;
    ASSERT_TRUE(waitUntil([&] {
      heard();
      return reports >= expectedReports && fake.count(op) > calls && !job->IsConnecting() &&
             !job->getStatus().isUpdating() && (!c.cancelPending || job->isCancellation());
    }));
    // Whatever the step queued has reached the application once a marker queued behind it has.
    const size_t markers = delegate.count("status", marker.get());
    manager->calibrationCancelDidFinish(marker.get());
    ASSERT_TRUE(delegate.waitFor("status", marker.get(), markers + 1));
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(job->getKind(), c.after);
    EXPECT_EQ(job->getStatus().isUnread(), c.unread);
    EXPECT_EQ(job->isCancellation(), c.cancelPending);
    EXPECT_EQ(listed(), 1u) << "no answer deletes a job";
    if (c.unread) {
      // The next reload asks again, and reads what the printer says now.
      fake.setJobStatuses(port, {kJobProcessing});
      const size_t asked = fake.count(Op::GetCalibrationExecStatus);
      manager->startUpdateCalibrationStatusAll();
      ASSERT_TRUE(waitUntil([&] {
        return fake.count(Op::GetCalibrationExecStatus) > asked && !job->getStatus().isUnread() &&
               !job->getStatus().isUpdating();
      }));
      EXPECT_EQ(job->getKind(), K::kCalibrationStatusProcessing);
    }
    manager.reset();
  }
}

TEST_F(CalibrationManagerTest, PrinterQueriesForTheRunner) {
  FakePrinter printer;
  printer.macAddresses = {{"wired", "00:00:5E:00:53:A1"}, {"wireless", "00:00:5E:00:53:A2"}};
  printer.model = "MODEL-X";
  printer.adjust = 7;
  fake.setPrinter("10.3.9.1", printer);
  CConnectInfo connection;
  connection.setPortType(CConnectInfo::kPortTypeIPv4);
  connection.setPortName("10.3.9.1");

  std::string model;
  std::vector<std::string> macs = {"stale"};
  EXPECT_EQ(CCalibrationManager::GetMACAddressAndModel(connection, model, macs, "id"), 1);
  EXPECT_EQ(macs, (std::vector<std::string>{"00:00:5E:00:53:A1", "00:00:5E:00:53:A2"}));
  EXPECT_EQ(model, "MODEL-X");
  EXPECT_EQ(CCalibrationManager::printerIsSupportedCalibrationExec(connection, "id"), 1);
  EXPECT_EQ(CCalibrationManager::getAdjustCalibration(connection, "id"), 1);

  printer.supported = false;
  printer.adjust = 0;
  fake.setPrinter("10.3.9.1", printer);
  EXPECT_EQ(CCalibrationManager::printerIsSupportedCalibrationExec(connection, "id"), 2);
  EXPECT_EQ(CCalibrationManager::getAdjustCalibration(connection, "id"), 2);

  const struct {
    unsigned result;
    int macs, supported, adjust;
  } failures[] = {{kCalibInfoCommunication, 2, 3, 3}, {kCalibInfoPrinterError, 3, 4, 4}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.result);
    fake.failNext(Op::GetMACAddressAndModel, {f.result});
    fake.failNext(Op::IsSupportedCalibrationExec, {f.result});
    fake.failNext(Op::GetAdjustCalibration, {f.result});
    EXPECT_EQ(CCalibrationManager::GetMACAddressAndModel(connection, model, macs, "id"), f.macs);
    EXPECT_TRUE(macs.empty());
    EXPECT_EQ(CCalibrationManager::printerIsSupportedCalibrationExec(connection, "id"), f.supported);
    EXPECT_EQ(CCalibrationManager::getAdjustCalibration(connection, "id"), f.adjust);
  }
  EXPECT_TRUE(log.contains("GetAdjustCalibration did fail. code:5"));
}

}  // namespace
}  // namespace velmora::calibctrl::test

namespace velmora::calibctrl::test {
namespace {

// A delegate whose deletion report waits for the main thread to handle one event, as a queued
// blocking call of the user interface does.
class MainThreadDelegate : public RecordingManagerDelegate {
 public:
  void calibrationDidDelete(CCalibrationManager* manager, CCalibration* job) override {
    posted = true;
    servedInTime = waitUntil([&] { return handled.load(); }, std::chrono::seconds(10),
                             [] { std::this_thread::yield(); });
    RecordingManagerDelegate::calibrationDidDelete(manager, job);
  }
  void pump() {
    if (posted) handled = true;
  }
  std::atomic<bool> posted{false};
  std::atomic<bool> handled{false};
  std::atomic<bool> servedInTime{false};
};

TEST_F(CalibrationManagerTest, ShutdownDrainsAReportThatWaitsForTheMainThreadThenDestructionDoesNotWait) {
  MainThreadDelegate waiting;
  manager->setDelegate(&waiting);
  addPrinter("10.3.9.1", "00:00:5E:00:53:92");
  CCalibration* job = start("10.3.9.1", "00:00:5E:00:53:92");
  ASSERT_TRUE(waitUntil([&] { return !waiting.events().empty(); }));
  const std::vector<CCalibration*> held = manager->getRetainedCalibrationList();
  ASSERT_EQ(held.size(), 1u);
  manager->deleteCalibration(job);
  ASSERT_TRUE(waitUntil([&] { return waiting.posted.load(); })) << "the report waits for the main thread";
  int pumped = 0;
  EXPECT_TRUE(manager->shutdown(
      [&] {
        ++pumped;
        waiting.pump();
      },
      std::chrono::seconds(20)));
  EXPECT_TRUE(waiting.servedInTime) << "the report ended because the pump served it";
  EXPECT_GT(pumped, 0);
  const size_t heard = waiting.events().size();
  manager->startCalibration(newJob("10.3.9.1", "00:00:5E:00:53:92"));
  const auto started = std::chrono::steady_clock::now();
  manager.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
      << "nothing left to wait for";
  EXPECT_EQ(waiting.events().size(), heard) << "the delegate hears nothing after the shutdown";
  for (CCalibration* one : held) releaseCalibration(one);
}

}  // namespace
}  // namespace velmora::calibctrl::test
