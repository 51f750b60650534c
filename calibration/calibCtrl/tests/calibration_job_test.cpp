// The job: creation and references, status kinds, identity, checks, waiting and sort orders.

#include <algorithm>

#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

using Kind = CCalibrationStatus::Kind;

// Drives single calibration jobs directly, with no manager in between, and checks what each call
// returns, stores and logs. Jobs come from newJob or the class's own factory and are mostly handed
// to own(), then moved through kinds with updateStatus and the setters before the question under
// test is put to them. The fixture's log, clock and fake printer service are shared by all steps
// of a test, so log searches and counters cover everything since it began and the order of the
// steps matters. Table-driven tests mostly reuse one job and set the fields that matter again for
// each row.
class CalibrationJobTest : public CalibTest {};

TEST_F(CalibrationJobTest, AFreshJobAndItsReferences) {
  // Live jobs are compared with this starting count, so the test does not depend on how many jobs
  // exist already.
  const size_t before = CCalibration::liveCount();
  // Held as a plain pointer because the test itself takes the count down to zero and then deletes
  // the job.
  CCalibration* job = CCalibration::calibration();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(CCalibration::liveCount(), before + 1);
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusInit);
  EXPECT_EQ(job->getRefCount(), 1u);
  EXPECT_EQ(job->getConnectInfo().getSyncType(), CConnectInfo::kSyncTypeUnknown);
  EXPECT_EQ(job->getJobID(), "");
  EXPECT_EQ(job->getRequestDateTime(), 0);
  EXPECT_EQ(job->getStartDateTime(), 0);
  EXPECT_EQ(job->getId().size(), 36u);
  OwnedJob other = own(CCalibration::calibration());
  EXPECT_FALSE(job->isSame(other.get()));
  EXPECT_TRUE(job->isSame(job));

  // The count goes 1 to 2 here, and each release returns what is left: 1, then 0.
  job->retain();
  EXPECT_EQ(job->release(), 1u);
  EXPECT_EQ(job->release(), 0u);  // never destroys: the caller does
  // Two jobs still live: this one, although its count is 0, and the other one. Only the delete
  // brings the number down to before + 1.
  EXPECT_EQ(CCalibration::liveCount(), before + 2);
  delete job;
  EXPECT_EQ(CCalibration::liveCount(), before + 1);
}

TEST_F(CalibrationJobTest, StatusChangesAndTheirLogLines) {
  OwnedJob job = own(newJob("10.0.0.1"));
  // Setting the kind a job already has succeeds but logs no change. This has to come first, since
  // the next lines look for text anywhere in the log.
  EXPECT_TRUE(job->updateStatus(CCalibrationStatus::kCalibrationStatusInit));
  EXPECT_FALSE(log.contains("calibration new status"));

  // A number the job does not know is still stored as its kind; the log line is the only sign of
  // it.
  EXPECT_TRUE(job->updateStatus(static_cast<Kind>(13)));
  EXPECT_EQ(job->getKind(), 13);
  EXPECT_TRUE(log.contains("unknown status:13"));

  job->setCancellation(true);
  // Reaching Canceled also clears the pending cancellation flag set just above, so a finished
  // cancel does not stay pending. Canceled is the 4 in the log line.
  job->updateStatus(CCalibrationStatus::kCalibrationStatusCanceled);
  EXPECT_FALSE(job->isCancellation());
  EXPECT_TRUE(log.contains("calibration new status:4"));

  EXPECT_FALSE(job->ready());  // only a new job can wait
  EXPECT_TRUE(log.contains("status is not Init"));
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusCanceled);
  // A new job is needed here because ready() refused the cancelled one and left its kind alone;
  // from Init it moves the job to Ready.
  OwnedJob fresh = own(newJob("10.0.0.1"));
  EXPECT_TRUE(fresh->ready());
  EXPECT_EQ(fresh->getKind(), CCalibrationStatus::kCalibrationStatusReady);
}

TEST_F(CalibrationJobTest, FailedServiceResultsLeaveTheirKind) {
  OwnedJob job = own(newJob("10.0.0.1"));
  // Processing is 2, so a result that leaves the kind as it is gives 2 in the table, distinct from
  // 6 (Interrupted) and 1 (Failed).
  job->updateStatus(CCalibrationStatus::kCalibrationStatusProcessing);
  const struct {
    unsigned code;
    int32_t kind;
  } cases[] = {{0, 2}, {8, 2}, {9, 2}, {4, 6}, {1, 1}, {5, 1}, {CCalibration::kNoAttemptResult, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(job->apiResultToStatusKind(c.code), c.kind);
  }
}

TEST_F(CalibrationJobTest, GhostsAndDelegates) {
  OwnedJob job = own(newJob("10.0.0.1"));
  RecordingJobDelegate delegate;
  EXPECT_FALSE(job->canDelegate(nullptr));
  EXPECT_TRUE(job->canDelegate(&delegate));
  job->setDelegate(&delegate);
  job->changeStatusToCanceled();
  EXPECT_EQ(delegate.calls(), (std::vector<std::string>{"cancelFinish"}));

  // With zero seconds to sleep the call succeeds even though the stop function would say yes. It
  // is checked before the job becomes a ghost, after which sleeping fails.
  EXPECT_TRUE(job->sleepFor(0, [] { return true; }));
  job->toGohst();
  EXPECT_FALSE(job->canDelegate(&delegate));
  EXPECT_FALSE(job->isNeedExecJobTestPrint());
  EXPECT_FALSE(job->isNeedCancelJob());
  // A ghost gives up at once: false is returned and none of the 30 seconds pass on the clock.
  EXPECT_FALSE(job->sleepFor(30, nullptr));
  EXPECT_EQ(clock->sleptSeconds(), 0u);
  // The delegate is still set, but canDelegate now refuses it, so the number of calls stays at the
  // one made before toGohst.
  job->changeStatusToCanceled();
  EXPECT_TRUE(log.contains("canDelegate() return false."));
  EXPECT_EQ(delegate.calls().size(), 1u);
}

TEST_F(CalibrationJobTest, SleepStepsOneSecondUntilStopped) {
  OwnedJob job = own(newJob("10.0.0.1"));
  // Without a stop function the whole time is slept.
  EXPECT_TRUE(job->sleepFor(3, nullptr));
  EXPECT_EQ(clock->sleptSeconds(), 3u);
  int asked = 0;
  // The stop function is asked before each second: no, sleep, no, sleep, yes. Two seconds are
  // added to the earlier 3, which gives the total of 5 below.
  EXPECT_FALSE(job->sleepFor(10, [&] { return ++asked == 3; }));
  EXPECT_EQ(clock->sleptSeconds(), 5u);
  EXPECT_TRUE(log.contains("sleep for 10[sec]"));
}

TEST_F(CalibrationJobTest, SameDeviceIgnoresCaseWhereSamePrinterFetchesAddresses) {
  // One matching entry anywhere in the list is enough; an empty list matches nothing.
  EXPECT_TRUE(CCalibration::isSameDevice("AA:BB:CC:00:11:22", {"x", "aa:bb:cc:00:11:22"}));
  EXPECT_FALSE(CCalibration::isSameDevice("AA:BB:CC:00:11:22", {}));

  OwnedJob upper = own(newJob("10.0.0.1", "AA:BB:CC:00:11:22"));
  // Another port name, other letter case and dashes for colons: the two still count as one
  // printer, because the MAC address decides and not the network address.
  OwnedJob lower = own(newJob("10.0.0.9", "aa-bb-cc-00-11-22"));
  EXPECT_TRUE(upper->isEqualPrinter(lower.get()));
  EXPECT_FALSE(upper->isEqualPrinter(nullptr));

  addPrinter("10.0.0.3", "00:00:00:00:00:03");
  OwnedJob unknown = own(newJob("10.0.0.3"));
  EXPECT_FALSE(upper->isEqualPrinter(unknown.get()));
  // Exactly one query: the jobs that already had an address were compared without asking. The
  // answer is also stored in the job.
  EXPECT_EQ(fake.count(Op::GetMACAddressAndModel), 1u);
  EXPECT_EQ(unknown->getPrinterInfo().getPrimaryMacAddress(), "00:00:00:00:00:03");

  OwnedJob unreachable = own(newJob("10.0.0.4"));
  // No printer was added at this address, so the lookup fails. The comparison then does more than
  // return false: it leaves the job Interrupted.
  EXPECT_FALSE(upper->isEqualPrinter(unreachable.get()));
  EXPECT_EQ(unreachable->getKind(), CCalibrationStatus::kCalibrationStatusInterrupted);
}

TEST_F(CalibrationJobTest, AwakeOnlyWithinTheTimeLimitAndNeverForSynchronousJobs) {
  OwnedJob job = own(newJob("10.0.0.1"));
  // The limit passed below is 30 minutes, or 1800 seconds: 1799 is within it and 1800 is not. A
  // start time in the future (-5) counts as within, and a synchronous job is turned down even at
  // 10 seconds.
  const struct {
    int64_t startedAgo;
    CConnectInfo::SyncType sync;
    bool needsAwake;
  } cases[] = {{1799, CConnectInfo::kSyncTypeAsync, true},
               {1800, CConnectInfo::kSyncTypeAsync, false},
               {0, CConnectInfo::kSyncTypeUnknown, true},
               {-5, CConnectInfo::kSyncTypeAsync, true},
               {10, CConnectInfo::kSyncTypeSync, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startedAgo);
    job->setStartDateTime(clock->nowSeconds() - c.startedAgo);
    job->getConnectInfo().setSyncType(c.sync);
    EXPECT_EQ(job->isNeedsAwake(30), c.needsAwake);
  }
}

TEST_F(CalibrationJobTest, StartChecksPortMediaAndInputBin) {
  // Port names may have up to 256 bytes and media ids 1 to 512, so rows sit on both sides of each
  // limit. A USB port may have an empty name if it has a location id.
  const struct {
    const char* name;
    CConnectInfo::PortType type;
    uint32_t location;
    std::string portName, mediaId, inputBin;
    const char* refusal;  // null: accepted
  } cases[] = {
      {"usb with a location id", CConnectInfo::kPortTypeUSB, 7, "", "M", "B", nullptr},
      {"usb without one", CConnectInfo::kPortTypeUSB, 0, "", "M", "B", "portName is empty."},
      {"port name of 256 bytes", CConnectInfo::kPortTypeIPv4, 0, std::string(256, 'p'), "M", "B", nullptr},
      {"port name of 257 bytes", CConnectInfo::kPortTypeIPv4, 0, std::string(257, 'p'), "M", "B",
       "portName is max size over. portName size:257"},
      {"media id of 512 bytes", CConnectInfo::kPortTypeIPv4, 0, "h", std::string(512, 'm'), "B", nullptr},
      {"media id of 513 bytes", CConnectInfo::kPortTypeIPv4, 0, "h", std::string(513, 'm'), "B",
       "mediaID size is out of range. mediaID size:513"},
      {"no media id", CConnectInfo::kPortTypeIPv4, 0, "h", "", "B",
       "mediaID size is out of range. mediaID size:0"},
      {"no input bin", CConnectInfo::kPortTypeIPv6, 0, "h", "M", "",
       "inputBin size is out of range. inputBin size:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedJob job = own(newJob(c.portName));
    job->getConnectInfo().setPortType(c.type);
    job->getConnectInfo().setLocationID(c.location);
    job->getPrinterInfo().setMediaID(c.mediaId);
    job->getPrinterInfo().setInputBin(c.inputBin);
    // Starts with a module and category that differ from the expected ones, which shows that the
    // check sets both itself, also when it accepts the job.
    CError error(CError::kModuleRunner, CError::kCategoryOperationFailed);
    EXPECT_EQ(job->canExecJobTestPrint(error), c.refusal == nullptr);
    EXPECT_EQ(error.getModule(), CError::kModuleCalibCtrl);
    EXPECT_EQ(error.getCategory(), CError::kCategoryDefault);
    if (c.refusal) {
      EXPECT_NE(error.getMessage().find(c.refusal), std::string::npos) << error.getMessage();
    }
  }
}

TEST_F(CalibrationJobTest, CancelAndStatusQueryChecks) {
  OwnedJob job = own(newJob("10.0.0.1"));
  job->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeSync);
  job->updateStatus(CCalibrationStatus::kCalibrationStatusProcessing);
  // Outside its call a synchronous job is cancelled at the printer, by its job id (inside it, by
  // its next progress report: the start's tests).
  EXPECT_FALSE(job->canCancelJob());
  job->setJobID("S1");
  EXPECT_TRUE(job->canCancelJob());
  // The job id is still there, so this refusal comes from the kind: a job already being cancelled
  // takes no second cancel.
  job->updateStatus(CCalibrationStatus::kCalibrationStatusCanceling);
  EXPECT_FALSE(job->canCancelJob());
  EXPECT_TRUE(log.contains("calibration is processing."));
  job->setJobID("");
  job->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
  // Stopped can be cancelled, as the check with J1 further down shows, so here the empty job id
  // alone causes the refusal.
  job->updateStatus(CCalibrationStatus::kCalibrationStatusStopped);
  EXPECT_FALSE(job->canCancelJob());
  EXPECT_TRUE(log.contains("jobID length is out of range. jobID length:0"));

  CError error;
  EXPECT_FALSE(job->canGetJobExecStatus(error));
  EXPECT_NE(error.getMessage().find("jobID size is out of range. jobID size:0"), std::string::npos);
  job->setJobID("J1");
  EXPECT_TRUE(job->canCancelJob());
  EXPECT_TRUE(job->canGetJobExecStatus(error));
  // A status query needs a job id and a way to reach the printer. Without a port name it is
  // refused until a location id takes its place.
  job->getConnectInfo().setPortName("");
  EXPECT_FALSE(job->canGetJobExecStatus(error));
  EXPECT_NE(error.getMessage().find("portName or locationID is empty"), std::string::npos);
  job->getConnectInfo().setLocationID(3);
  EXPECT_TRUE(job->canGetJobExecStatus(error));

  // A pending cancellation is enough for isNeedCancelJob to say no, so the same cancel is not sent
  // twice.
  job->setCancellation(true);
  EXPECT_FALSE(job->isNeedCancelJob());
  EXPECT_TRUE(log.contains("calibration on cancellation."));
}

// A synchronous job is polled too once its call has ended (inside it: the start's tests).
TEST_F(CalibrationJobTest, StatusIsPolledForPrinterActiveJobsOnly) {
  OwnedJob job = own(newJob("10.0.0.1"));
  const struct {
    Kind kind;
    CConnectInfo::SyncType sync;
    bool polled;
  } cases[] = {{CCalibrationStatus::kCalibrationStatusProcessing, CConnectInfo::kSyncTypeAsync, true},
               {CCalibrationStatus::kCalibrationStatusStopped, CConnectInfo::kSyncTypeUnknown, true},
               {CCalibrationStatus::kCalibrationStatusCanceling, CConnectInfo::kSyncTypeAsync, true},
               {CCalibrationStatus::kCalibrationStatusProcessing, CConnectInfo::kSyncTypeSync, true},
               {CCalibrationStatus::kCalibrationStatusUpdating, CConnectInfo::kSyncTypeAsync, false},
               {CCalibrationStatus::kCalibrationStatusCompleted, CConnectInfo::kSyncTypeAsync, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Kind and sync type are both set for every row because the job carries over from the row
    // before. Processing is polled with either sync type, while Updating and Completed are not
    // polled.
    job->updateStatus(c.kind);
    job->getConnectInfo().setSyncType(c.sync);
    EXPECT_EQ(job->isNeedUpdateStatus(), c.polled);
  }
}

TEST_F(CalibrationJobTest, SortOrders) {
  struct Spec {
    const char* name;
    const char* media;
    int64_t requested, started;
    Kind kind;
  };
  // The lower-case "printer 2" and the number 10 tell the name order apart from a plain byte
  // comparison, which would put 10 before 3 and the lower-case name last.
  const Spec specs[] = {{"Printer 10", "b", 300, 30, CCalibrationStatus::kCalibrationStatusCompleted},
                        {"printer 2", "A", 100, 10, CCalibrationStatus::kCalibrationStatusReady},
                        {"Printer 3", "c", 200, 20, CCalibrationStatus::kCalibrationStatusStarting},
                        {"Printer 1", "d", 400, 40, CCalibrationStatus::kCalibrationStatusProcessing}};
  std::vector<OwnedJob> owned;
  // The owned list keeps the jobs alive, while these plain pointers are what the comparators take
  // and what each sort copies.
  std::vector<CCalibration*> jobs;
  for (const Spec& spec : specs) {
    owned.push_back(own(newJob("h")));
    CCalibration* job = owned.back().get();
    job->getPrinterInfo().setName(spec.name);
    job->getPrinterInfo().setMediaName(spec.media);
    job->setRequestDateTime(spec.requested);
    job->setStartDateTime(spec.started);
    job->updateStatus(spec.kind);
    jobs.push_back(job);
  }
  auto namesAfter = [&](CCalibration::Predicate predicate) {
    // Each sort works on a copy, so every comparator starts from the order of the specs.
    std::vector<CCalibration*> sorted = jobs;
    std::stable_sort(sorted.begin(), sorted.end(), predicate);
    std::string names;
    for (CCalibration* job : sorted) names += job->getPrinterInfo().getName() + "|";
    return names;
  };
  EXPECT_EQ(namesAfter(CCalibration::comparePrinterNameASC), "Printer 1|printer 2|Printer 3|Printer 10|");
  EXPECT_EQ(namesAfter(CCalibration::comparePaperTypeDESC), "Printer 1|Printer 3|Printer 10|printer 2|");
  EXPECT_EQ(namesAfter(CCalibration::compareRequestDateASC), "printer 2|Printer 3|Printer 10|Printer 1|");
  EXPECT_EQ(namesAfter(CCalibration::compareStartDateDESC), "Printer 1|Printer 10|Printer 3|printer 2|");
  // Sorted by the number of the kind: Completed 0, Processing 2, Ready 3, Starting 11.
  EXPECT_EQ(namesAfter(CCalibration::compareStatusASC), "Printer 10|Printer 1|printer 2|Printer 3|");
  // Waiting jobs (Ready, Starting) first, newest request first; then the others by start time.
  EXPECT_EQ(namesAfter(CCalibration::compareStartDateExDESC), "Printer 3|printer 2|Printer 1|Printer 10|");
  // The waiting pair leads here too, now with the oldest request first (100, 200), followed by the
  // others by start time (30, 40).
  EXPECT_EQ(namesAfter(CCalibration::compareStartDateExASC), "printer 2|Printer 3|Printer 10|Printer 1|");

  // A null job sorts before a real one in ascending order and after it in descending order.
  EXPECT_TRUE(CCalibration::compareStatusASC(nullptr, jobs[0]));
  EXPECT_FALSE(CCalibration::compareStatusASC(jobs[0], nullptr));
  EXPECT_FALSE(CCalibration::compareStatusDESC(nullptr, jobs[0]));
  EXPECT_TRUE(CCalibration::compareStatusDESC(jobs[0], nullptr));
  // Two nulls must compare as false, since a sort needs a comparator that never puts an element
  // before its equal.
  EXPECT_FALSE(CCalibration::comparePrinterNameASC(nullptr, nullptr));
  EXPECT_TRUE(log.contains("all arguments is nullptr"));
}

}  // namespace
}  // namespace velmora::calibctrl::test
