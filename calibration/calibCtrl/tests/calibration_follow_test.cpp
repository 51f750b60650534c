// Following a job: the MAC address check, the re-check of a restored job, status queries with
// retries and the cancel.

#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

constexpr const char* kPort = "10.2.0.1";
constexpr const char* kMac = "00:00:5E:00:53:21";

// Gives the tests a job that is already running on a known printer.
class CalibrationFollowTest : public CalibTest {
 protected:
  // Builds an asynchronous job in the processing state with a job ID, so a test can go straight to
  // following or cancelling it. By default there are no retries and no waiting; tests of the retry
  // pass their own numbers.
  OwnedJob runningJob(uint32_t retryCount = 0, uint32_t retryInterval = 0) {
    addPrinter(kPort, kMac);
    OwnedJob job = own(newJob(kPort, kMac, retryCount, retryInterval));
    job->updateStatus(CCalibrationStatus::kCalibrationStatusProcessing);
    job->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
    job->setJobID("J-7");
    job->setDelegate(&delegate);
    return job;
  }
  // Used where a test needs no separate record per case; the others replace it with a recorder of
  // their own.
  RecordingJobDelegate delegate;
};

// A job without addresses and a job sharing one address both end up with the printer's full list,
// in the printer's spelling. A job from another printer keeps its own address, so the mismatch can
// be found again.
TEST_F(CalibrationFollowTest, TheAddressCheckKeepsTheJobOnItsPrinter) {
  FakePrinter twoAddresses;
  twoAddresses.macAddresses = {{"wired", "00:00:5e:00:53:21"}, {"wireless", "00:00:5E:00:53:22"}};
  const struct {
    const char* name;
    std::vector<std::string> jobAddresses;
    bool same;
    std::vector<std::string> after;
    int32_t kind;
  } cases[] = {
      {"a job without addresses takes the printer's",
       {},
       true,
       {"00:00:5e:00:53:21", "00:00:5E:00:53:22"},
       99},
      {"the same address in other letters", {kMac}, true, {"00:00:5e:00:53:21", "00:00:5E:00:53:22"}, 99},
      {"another printer", {"00:00:5E:00:53:99"}, false, {"00:00:5E:00:53:99"}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.setPrinter(kPort, twoAddresses);
    OwnedJob job = own(newJob(kPort));
    // Replaces whatever addresses newJob gave the job, so each case starts from its own list.
    job->getPrinterInfo().setMacAddresses(c.jobAddresses);
    EXPECT_EQ(job->updateMacAddress(), c.same);
    EXPECT_EQ(job->getPrinterInfo().getMacAddresses(), c.after);
    EXPECT_EQ(job->getKind(), c.kind);
  }
  EXPECT_TRUE(log.contains("Device Mismatch"));

  OwnedJob job = own(newJob(kPort));
  fake.setPrinter(kPort, FakePrinter{});  // answers, but with no address
  EXPECT_FALSE(job->updateMacAddress());
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusInit);
  // A cut-off query and an answer without addresses both return false, but only the cut-off
  // changes the kind to interrupted.
  fake.failNext(Op::GetMACAddressAndModel, {kCalibInfoCommunication});
  EXPECT_FALSE(job->updateMacAddress());
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusInterrupted);
  EXPECT_TRUE(log.contains("GetMACAddressAndModel was fail"));
}

// Goes through the ways a reload can end. The status is asked only once the address check lets the
// job through, and a USB printer that cannot give an address is let through as well.
TEST_F(CalibrationFollowTest, ARestoredJobIsCheckedThenAskedForItsStatus) {
  const struct {
    const char* name;
    CConnectInfo::PortType portType;
    // Results queued for the address query; when empty, the printer answers with
    // `printerAddresses`.
    std::vector<unsigned> macResults;
    TextPairs printerAddresses;
    unsigned jobStatus;
    std::vector<std::string> calls;
    int32_t kind;
    const char* message;
  } cases[] = {
      {"same printer, still printing",
       CConnectInfo::kPortTypeIPv4,
       {},
       {{"w", kMac}},
       kJobProcessing,
       {"awakeFinish"},
       CCalibrationStatus::kCalibrationStatusProcessing,
       nullptr},
      {"usb printer without an address",
       CConnectInfo::kPortTypeUSB,
       {kCalibInfoPrinterError},
       {},
       kJobCompleted,
       {"awakeFinish"},
       CCalibrationStatus::kCalibrationStatusCompleted,
       nullptr},
      {"no address at all",
       CConnectInfo::kPortTypeIPv4,
       {},
       {},
       kJobProcessing,
       {"awakeFail"},
       CCalibrationStatus::kCalibrationStatusDeviceMismatch,
       "mac address unmatched"},
      // Not read: the kind before the check, asked again at the next reload.
      {"address query cut off",
       CConnectInfo::kPortTypeIPv4,
       {kCalibInfoCommunication},
       {{"w", kMac}},
       kJobProcessing,
       {"awakeFail"},
       CCalibrationStatus::kCalibrationStatusProcessing,
       "GetMACAddressAndModel did fail "},
      {"printer forgot the job",
       CConnectInfo::kPortTypeIPv4,
       {},
       {{"w", kMac}},
       kJobUnknown,
       {"awakeFail"},
       CCalibrationStatus::kCalibrationStatusInterrupted,
       "unknown job id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the job, so it is destroyed after it and the job's delegate pointer stays
    // valid to the end.
    RecordingJobDelegate recorder;
    OwnedJob job = runningJob();
    job->setDelegate(&recorder);
    job->getConnectInfo().setPortType(c.portType);
    job->beginCheck();
    FakePrinter printer;
    printer.macAddresses = c.printerAddresses;
    printer.jobStatuses = {c.jobStatus};
    fake.setPrinter(kPort, printer);
    // Queued before awake, so that its address query is the one to take the result.
    fake.failNext(Op::GetMACAddressAndModel, c.macResults);
    job->awake();
    EXPECT_EQ(recorder.calls(), c.calls);
    EXPECT_EQ(job->getKind(), c.kind);
    // The case is recognized by its name, so renaming it in the table means changing this line
    // too.
    EXPECT_EQ(job->getStatus().isUnread(), std::string(c.name) == "address query cut off");
    if (c.message) {
      EXPECT_NE(recorder.lastError().getMessage().find(c.message), std::string::npos);
    }
  }
  // Looks at the last call of the last case, which therefore has to be one that gets as far as the
  // status query.
  EXPECT_EQ(fake.calls().back().jobId, "J-7");
}

// With two retries 10 seconds apart, three attempts fit with two waits between them, hence 3 and
// 20 in the table. An unknown job is an answer and not a failed query, so it is reported after one
// attempt.
TEST_F(CalibrationFollowTest, StatusQueriesAreRetriedAndAGhostStopsWaiting) {
  const struct {
    const char* name;
    // Failures queued for the status query, one used up by each attempt; two of them leave the
    // third attempt to be answered.
    std::vector<unsigned> results;
    unsigned jobStatus;
    size_t attempts, slept;
    int32_t kind;
    const char* report;
    uint32_t code;
  } cases[] = {
      {"answered",
       {},
       kJobCancelled,
       1,
       0,
       CCalibrationStatus::kCalibrationStatusCanceled,
       "statusFinish",
       0},
      {"cut off every time",
       {4, 4, 4},
       kJobProcessing,
       3,
       20,
       CCalibrationStatus::kCalibrationStatusProcessing,
       "statusFail",
       0},
      {"answered at the last attempt",
       {5, 5},
       kJobStopped,
       3,
       20,
       CCalibrationStatus::kCalibrationStatusStopped,
       "statusFinish",
       0},
      {"unknown job",
       {},
       kJobUnknown,
       1,
       0,
       CCalibrationStatus::kCalibrationStatusInterrupted,
       "statusFail",
       14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingJobDelegate recorder;
    OwnedJob job = runningJob(2, 10);
    job->setDelegate(&recorder);
    fake.setJobStatuses(kPort, {c.jobStatus});
    fake.failNext(Op::GetCalibrationExecStatus, c.results);
    // The counters run on from case to case, so each case compares against its own starting
    // values.
    const size_t attempts = fake.count(Op::GetCalibrationExecStatus);
    const size_t slept = clock->sleptSeconds();
    job->updateExecStatus();
    EXPECT_EQ(fake.count(Op::GetCalibrationExecStatus) - attempts, c.attempts);
    EXPECT_EQ(clock->sleptSeconds() - slept, c.slept);
    EXPECT_EQ(job->getKind(), c.kind);
    // The status is unread exactly when every attempt met a queued failure: 3 of 3 when cut off
    // every time, but 2 of 3 when the last attempt is answered.
    EXPECT_EQ(job->getStatus().isUnread(), c.results.size() == c.attempts);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{c.report});
    EXPECT_EQ(recorder.lastError().getCode(), c.code);
  }
  EXPECT_TRUE(log.contains("job calib not found"));

  // One queued failure with a 10 second interval would cost an ordinary job 10 seconds before its
  // second attempt. The ghost must give up without sleeping, and its kind stays as it was.
  OwnedJob ghost = runningJob(2, 10);
  ghost->toGohst();
  fake.failNext(Op::GetCalibrationExecStatus, {4});
  const size_t slept = clock->sleptSeconds();
  ghost->updateExecStatus();
  EXPECT_EQ(clock->sleptSeconds(), slept);
  EXPECT_EQ(ghost->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
}

// Two effects are checked apart: whether the printer is called and whether the job is marked as
// cancelled. A job being started is only marked, a waiting one gets neither, and a pending cancel
// is not sent a second time.
TEST_F(CalibrationFollowTest, CancelAsksThePrinterOnlyForARunningAsynchronousJob) {
  const struct {
    const char* name;
    CCalibrationStatus::Kind kind;
    CConnectInfo::SyncType sync;
    bool cancellationBefore;
    size_t printerCalls;
    bool cancellationAfter;
  } cases[] = {
      {"running", CCalibrationStatus::kCalibrationStatusProcessing, CConnectInfo::kSyncTypeAsync, false, 1,
       true},
      {"waiting for its printer", CCalibrationStatus::kCalibrationStatusReady, CConnectInfo::kSyncTypeAsync,
       false, 0, false},
      // Its call is over (it ended without the print's end): only the printer can cancel it.
      {"synchronous, not followed any more", CCalibrationStatus::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeSync, false, 1, true},
      {"being started", CCalibrationStatus::kCalibrationStatusStarting, CConnectInfo::kSyncTypeAsync, false,
       0, true},
      {"cancel already pending", CCalibrationStatus::kCalibrationStatusProcessing,
       CConnectInfo::kSyncTypeAsync, true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedJob job = runningJob();
    // The kind, sync type and flag are set over what runningJob chose, so they have to follow it.
    job->updateStatus(c.kind);
    job->getConnectInfo().setSyncType(c.sync);
    job->setCancellation(c.cancellationBefore);
    const size_t before = fake.count(Op::CancelCalibration);
    job->cancel();
    EXPECT_EQ(fake.count(Op::CancelCalibration) - before, c.printerCalls);
    EXPECT_EQ(job->isCancellation(), c.cancellationAfter);
    // Cancelling does not itself change the kind, even when the printer accepts it.
    EXPECT_EQ(job->getKind(), c.kind);
  }
  // All the cases share this delegate, so one check shows that neither an accepted cancel nor one
  // that was not sent is reported.
  EXPECT_TRUE(delegate.calls().empty());
}

// A cancel whose attempts all fail is reported. When the printer turned it down (it does so for
// a job that has ended) the job keeps its kind and the printer is asked what became of it.
TEST_F(CalibrationFollowTest, ACancelThatNeverGetsThroughIsReported) {
  const struct {
    const char* name;
    unsigned result;
    int32_t kind;
    std::vector<std::string> calls;
    // One query is expected when the printer turned the cancel down, and none when the outcome is
    // unknown.
    size_t statusQueries;
  } cases[] = {
      {"refused",
       kCalibInfoRefused,
       CCalibrationStatus::kCalibrationStatusCompleted,
       {"cancelFail", "statusFinish"},
       1},
      {"an NG answer",
       kCalibInfoFailed,
       CCalibrationStatus::kCalibrationStatusCompleted,
       {"cancelFail", "statusFinish"},
       1},
      {"a printer error",
       kCalibInfoPrinterError,
       CCalibrationStatus::kCalibrationStatusCompleted,
       {"cancelFail", "statusFinish"},
       1},
      {"turned down by the printer's server",
       kCalibInfoDeviceResult9,
       CCalibrationStatus::kCalibrationStatusCompleted,
       {"cancelFail", "statusFinish"},
       1},
      // Whether it reached the printer is not known: still printing, its state not read.
      {"cut off",
       kCalibInfoCommunication,
       CCalibrationStatus::kCalibrationStatusProcessing,
       {"cancelFail"},
       0},
      {"no memory", kCalibInfoNoMemory, CCalibrationStatus::kCalibrationStatusProcessing, {"cancelFail"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingJobDelegate recorder;
    OwnedJob job = runningJob(1, 5);
    job->setDelegate(&recorder);
    // The printer would answer completed, so a job still processing afterwards shows that its
    // status was not asked.
    fake.setJobStatuses(kPort, {kJobCompleted});
    // One retry makes two attempts, so two failures are needed for the cancel to fail for good;
    // the single wait between them is the 5 seconds expected below.
    fake.failNext(Op::CancelCalibration, {c.result, c.result});
    const size_t cancels = fake.count(Op::CancelCalibration);
    const size_t queries = fake.count(Op::GetCalibrationExecStatus);
    const size_t slept = clock->sleptSeconds();
    job->cancel();
    EXPECT_EQ(fake.count(Op::CancelCalibration) - cancels, 2u);
    EXPECT_EQ(clock->sleptSeconds() - slept, 5u);
    EXPECT_EQ(fake.count(Op::GetCalibrationExecStatus) - queries, c.statusQueries);
    EXPECT_EQ(job->getKind(), c.kind);
    // Without a status query the job's state is not known, so it has to be marked unread.
    EXPECT_EQ(job->getStatus().isUnread(), c.statusQueries == 0);
    // The mark has to be cleared after a failed cancel, since a job with a cancel pending does not
    // ask the printer again.
    EXPECT_FALSE(job->isCancellation());
    EXPECT_FALSE(job->getStatus().isUpdating());
    // The order counts: the failed cancel is reported before the status that the follow-up query
    // brought.
    EXPECT_EQ(recorder.calls(), c.calls);
  }
}

}  // namespace
}  // namespace velmora::calibctrl::test
