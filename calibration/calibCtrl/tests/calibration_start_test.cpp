// Starting a job against the fake printer service and a fake clock: retries and waits, the
// checks before the first attempt, the asynchronous and the synchronous paths.

#include <atomic>
#include <optional>
#include <thread>

#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

// Runs a job's start() against scripted printer answers and checks it from three sides: the kind
// the job ends in, the reports its delegate recorded and the device calls the fake counted. The
// fixture registers a printer and hands over a job already in the starting state; a test then
// queues failures or holds a call before starting it. Where something must happen while a device
// call is under way, start() runs on a second thread and the test waits for the held call before
// acting. Table tests run several jobs on one fake and one clock, so many of their checks compare
// with counts taken just before the start.
constexpr const char* kPort = "10.1.0.1";
constexpr const char* kMac = "00:00:5E:00:53:01";

class CalibrationStartTest : public CalibTest {
 protected:
  // A job as the manager hands it to its start thread: kind 11, this fixture as its delegate.
  OwnedJob startingJob(unsigned syncType = kExecAsync, uint32_t retryCount = 0, uint32_t retryInterval = 0) {
    // The printer is registered before the job is made. Its sync type decides which of the two
    // print commands the start sends, ExecCalibration or ExecCalibrationS.
    FakePrinter printer;
    printer.syncType = syncType;
    addPrinter(kPort, kMac, printer);
    OwnedJob job = own(newJob(kPort, kMac, retryCount, retryInterval));
    job->updateStatus(CCalibrationStatus::kCalibrationStatusStarting);
    job->setDelegate(&delegate);
    return job;
  }
  // Shared by the jobs of a whole test, so its list grows from case to case: table tests look at
  // the last entry, cut off the earlier ones or attach a recorder of their own.
  RecordingJobDelegate delegate;
};

// Result 5 ends as failed and 4 as interrupted, while 8 leaves the job in the starting kind; in
// these three the last report is still startFail.
TEST_F(CalibrationStartTest, FailedAttemptsAreRetriedCountTimesWithAWaitBetween) {
  const struct {
    const char* name;
    uint32_t count, interval;
    // Answers to successive print commands. Once the list is used up the printer accepts, so {5,
    // 5} gives two failures and success at the third attempt.
    std::vector<unsigned> results;
    // With nothing but failures there are count + 1 attempts and count waits: count 3 at interval
    // 30 makes 4 attempts and 3 * 30 = 90 seconds. No wait follows the last attempt, so count 0
    // sleeps 0 seconds in spite of its interval.
    size_t attempts, sleptSeconds;
    int32_t kind;
  } cases[] = {
      {"count 3, interval 30", 3, 30, {5, 5, 5, 5}, 4, 90, CCalibrationStatus::kCalibrationStatusFailed},
      {"count 0", 0, 30, {5}, 1, 0, CCalibrationStatus::kCalibrationStatusFailed},
      {"communication stopped", 3, 1, {4, 4, 4, 4}, 4, 3, CCalibrationStatus::kCalibrationStatusInterrupted},
      {"result 8 keeps the kind", 1, 2, {8, 8}, 2, 2, CCalibrationStatus::kCalibrationStatusStarting},
      {"accepted at the third", 3, 30, {5, 5}, 3, 60, CCalibrationStatus::kCalibrationStatusProcessing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedJob job = startingJob(kExecAsync, c.count, c.interval);
    // The fake and the clock run on through the cases, so only the difference from here belongs to
    // this job.
    const size_t attemptsBefore = fake.count(Op::ExecCalibration);
    const size_t sleptBefore = clock->sleptSeconds();
    fake.failNext(Op::ExecCalibration, c.results);
    job->start();
    EXPECT_EQ(fake.count(Op::ExecCalibration) - attemptsBefore, c.attempts);
    EXPECT_EQ(clock->sleptSeconds() - sleptBefore, c.sleptSeconds);
    EXPECT_EQ(job->getKind(), c.kind);
    EXPECT_EQ(delegate.calls().back(),
              c.kind == CCalibrationStatus::kCalibrationStatusProcessing ? "startFinish" : "startFail");
  }
}

TEST_F(CalibrationStartTest, AnAcceptedStartStoresTheJobIdAndTheAddresses) {
  OwnedJob job = startingJob();
  // The addresses are emptied so that the ones found after the start can only come from the
  // printer's answer.
  job->getPrinterInfo().setMacAddresses({});
  job->start();
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  EXPECT_EQ(job->getJobID(), "JOB-1");
  // The fake clock has not slept in this test, so the start time is still its initial value.
  EXPECT_EQ(job->getStartDateTime(), FakeClock::kStart);
  EXPECT_EQ(job->getPrinterInfo().getMacAddresses(), std::vector<std::string>{kMac});
  EXPECT_EQ(job->getConnectInfo().getSyncType(), CConnectInfo::kSyncTypeAsync);
  EXPECT_EQ(delegate.calls(), std::vector<std::string>{"startFinish"});
  const std::vector<FakeCall> calls = fake.calls();
  // Two reads go before the print command, the addresses and then the sync type, which makes the
  // command the third and last call.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].op, Op::ExecCalibration);
  EXPECT_EQ(calls[2].mediaId, "MEDIA-1");
  EXPECT_EQ(calls[2].inputBin, "BIN-1");
  // The mark covers the time of the start only and is off again once start() has returned.
  EXPECT_FALSE(job->IsConnecting());
}

// The counter lives with the caller: the first poll raises it to 1 and answers 0, the second
// raises it to 2 and answers 1. This lets the start pass its first look at the host and stops it
// at a later one.
int closingFromTheSecondPoll(void* polls) { return ++*static_cast<int*>(polls) >= 2; }

// The checks differ in how far the start gets. An empty media id, a pending cancel and a ghost end
// it before any device call, while an address mismatch can only be seen after the printer was
// asked. A ghost also keeps its kind and reports nothing.
TEST_F(CalibrationStartTest, ChecksBeforeTheFirstAttemptEndTheStart) {
  const struct {
    const char* name;
    // Gets the job and the poll counter; only the closing host uses the counter.
    std::function<void(CCalibration*, int*)> prepare;
    int32_t kind;
    const char* report;  // null: none
    size_t deviceCalls;
  } cases[] = {
      {"host closing at the first attempt",
       [](CCalibration* job, int* polls) { job->setCommunicationCancel(&closingFromTheSecondPoll, polls); },
       CCalibrationStatus::kCalibrationStatusInterrupted, "startFail", 1},
      {"refused job", [](CCalibration* job, int*) { job->getPrinterInfo().setMediaID(""); },
       CCalibrationStatus::kCalibrationStatusFailed, "startFail", 0},
      {"cancel pending", [](CCalibration* job, int*) { job->setCancellation(true); },
       CCalibrationStatus::kCalibrationStatusCanceled, "cancelFinish", 0},
      {"another printer at the address",
       [](CCalibration* job, int*) { job->getPrinterInfo().setMacAddresses({"00:00:5E:00:53:99"}); },
       CCalibrationStatus::kCalibrationStatusDeviceMismatch, "startFail", 1},
      {"a ghost", [](CCalibration* job, int*) { job->toGohst(); },
       CCalibrationStatus::kCalibrationStatusStarting, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A recorder for each case lets the complete list of reports be compared, which also catches
    // one too many. It is declared before the job and so outlives it.
    RecordingJobDelegate recorder;
    OwnedJob job = startingJob();
    job->setDelegate(&recorder);
    int polls = 0;
    c.prepare(job.get(), &polls);
    const size_t before = fake.calls().size();
    job->start();
    EXPECT_EQ(job->getKind(), c.kind);
    EXPECT_EQ(recorder.calls(), c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
    EXPECT_EQ(fake.calls().size() - before, c.deviceCalls);  // at most the address query
    // An absolute count works here because no case may get as far as a print command; one that
    // slipped through would fail the later cases too.
    EXPECT_EQ(fake.count(Op::ExecCalibration), 0u);
  }
}

// The host's quit: set at once, or once the clock has slept past a point.
struct Quit {
  // Atomic because the test thread sets it while the start thread polls it.
  std::atomic<bool> now{false};
  // While this is null the clock plays no part and only the flag above can end the start.
  const FakeClock* clock = nullptr;
  size_t afterSlept = SIZE_MAX;
  // Static and taking void* so that it fits the job's cancel callback, with the Quit itself as the
  // parameter.
  static int poll(void* quit) {
    const auto* q = static_cast<const Quit*>(quit);
    // The comparison is strict: with afterSlept equal to the seconds slept before the start, the
    // poll still answers 0 when the wait begins and 1 after its first second.
    return q->now.load() || (q->clock && q->clock->sleptSeconds() > q->afterSlept) ? 1 : 0;
  }
};

// A quit during a start: once a print command went unanswered (cut by the quit itself, or lost
// before a retry's wait the quit ended) the printer may print it, so the start is left not
// confirmed, its printer kept; a read cut before any command leaves nothing printing.
TEST_F(CalibrationStartTest, AQuitAfterAnUnansweredPrintCommandLeavesTheStartNotConfirmed) {
  const struct {
    const char* name;
    std::optional<Op> cutAtTheQuit;  // none: the quit comes during the wait after a lost answer
    int32_t kind;
    bool unread;
    const char* report;
    // The job may retry 3 times at 30 seconds, so one command and at most one slept second show
    // that the quit ended the start and not the retry limit.
    size_t commands, slept;
  } cases[] = {
      {"the print command cut", Op::ExecCalibration, CCalibrationStatus::kCalibrationStatusStarting, true,
       "statusFail", 1, 0},
      {"the wait after a lost answer", std::nullopt, CCalibrationStatus::kCalibrationStatusStarting, true,
       "statusFail", 1, 1},
      {"the sync-type read cut", Op::GetExecCalibSyncType, CCalibrationStatus::kCalibrationStatusInterrupted,
       false, "startFail", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedJob job = startingJob(kExecAsync, 3, 30);
    Quit quit;
    job->setCommunicationCancel(&Quit::poll, &quit);
    const size_t commandsBefore = fake.count(Op::ExecCalibration);
    const size_t sleptBefore = clock->sleptSeconds();
    if (c.cutAtTheQuit) {
      // Counted before the hold so that the wait below is met by this job's call and not by one
      // from an earlier case.
      const size_t heldBefore = fake.count(*c.cutAtTheQuit);
      fake.hold(*c.cutAtTheQuit);
      std::thread starter([&] { job->start(); });
      // The quit may only come once the call has reached the fake. Set earlier, it could stop the
      // start at a check before the command was sent, which is a different case with a different
      // outcome.
      EXPECT_TRUE(fake.waitForCalls(*c.cutAtTheQuit, heldBefore + 1));
      quit.now.store(true);  // the call held ends on its cancel check
      fake.release(*c.cutAtTheQuit);
      starter.join();
    } else {
      quit.clock = clock.get();
      // Taken from the running clock, since earlier cases may already have slept on it.
      quit.afterSlept = sleptBefore;
      // One lost answer is enough: it leads into the retry wait, where the quit takes effect after
      // 1 of the 30 seconds.
      fake.failNext(Op::ExecCalibration, {kCalibInfoCommunication});
      job->start();
    }
    EXPECT_EQ(job->getKind(), c.kind);
    // The starting kind alone would look like a start still under way; the unread mark is what
    // tells the two apart.
    EXPECT_EQ(job->getStatus().isUnread(), c.unread);
    EXPECT_EQ(delegate.calls().back(), c.report);
    EXPECT_EQ(fake.count(Op::ExecCalibration) - commandsBefore, c.commands) << "no print sent twice";
    EXPECT_EQ(clock->sleptSeconds() - sleptBefore, c.slept);
    // The id comes with the printer's acceptance, and no case gets that far.
    EXPECT_TRUE(job->getJobID().empty());
  }
}

// Without the sync type the start can't choose between the two print commands, so it fails before
// sending either and uses none of its 3 retries.
TEST_F(CalibrationStartTest, AnUnknownSyncTypeEndsTheAttemptsAtOnce) {
  OwnedJob job = startingJob(kExecAsync, 3, 30);
  fake.failNext(Op::GetExecCalibSyncType, {kCalibInfoPrinterError});
  job->start();
  EXPECT_TRUE(log.contains("unknown sync type"));
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusFailed);
  EXPECT_EQ(fake.count(Op::ExecCalibration), 0u);
  EXPECT_EQ(clock->sleptSeconds(), 0u);
  EXPECT_EQ(delegate.calls(), std::vector<std::string>{"startFail"});
}

TEST_F(CalibrationStartTest, ACancelDuringTheStartIsCarriedOutOnceThePrinterAccepted) {
  OwnedJob job = startingJob();
  fake.hold(Op::ExecCalibration);
  // start() blocks in the held command, so it needs its own thread while the test cancels.
  std::thread starter([&] { job->start(); });
  ASSERT_TRUE(fake.waitForCalls(Op::ExecCalibration, 1));
  EXPECT_TRUE(job->IsConnecting());
  job->cancel();  // kind 11: only marks the job
  EXPECT_TRUE(job->isCancellation());
  // The printer has not accepted the job yet, so there is no job id a cancel could name.
  EXPECT_EQ(fake.count(Op::CancelCalibration), 0u);
  fake.release(Op::ExecCalibration);
  starter.join();
  // The start itself sends the cancel after the acceptance, using the mark left on the job and the
  // id just received.
  EXPECT_EQ(fake.count(Op::CancelCalibration), 1u);
  EXPECT_EQ(fake.calls().back().jobId, "JOB-1");
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  EXPECT_TRUE(job->isCancellation());  // the kind follows the printer's next report
}

TEST_F(CalibrationStartTest, ASynchronousPrintIsFollowedThroughItsReportsAndOneStatusQuery) {
  OwnedJob job = startingJob(kExecSync, 3, 30);
  // Registered on the same port as the printer from startingJob(), which it replaces with one that
  // has scripted progress reports and a job status.
  FakePrinter printer;
  printer.syncType = kExecSync;
  printer.macAddresses = {{"wired", kMac}};
  printer.progress = {{"printing", kJobProcessing}, {"printing", kJobProcessing}, {"done", kJobCompleted}};
  // Differs from the last progress report on purpose: a final kind of warning can only come from
  // the status query.
  printer.jobStatuses = {kJobCompletedWithWarning};
  fake.setPrinter(kPort, printer);
  // Holding the query stops the job between the end of its print command and the final status,
  // where the updating mark and the clock can be looked at.
  fake.hold(Op::GetCalibrationExecStatus);
  std::thread starter([&] { job->start(); });
  ASSERT_TRUE(fake.waitForCalls(Op::GetCalibrationExecStatus, 1));
  EXPECT_TRUE(job->getStatus().isUpdating());
  EXPECT_EQ(clock->sleptSeconds(), 0u);  // the printer's answer says the print has ended
  fake.release(Op::GetCalibrationExecStatus);
  starter.join();

  // An answer of 0 to each of the three reports: no cancel is pending and the host is not closing.
  EXPECT_EQ(fake.progressAnswers(), (std::vector<int>{0, 0, 0}));
  // The two equal printing reports lead to one processing entry, then come the completed report
  // and the warning from the status query.
  EXPECT_EQ(delegate.reportedKinds(), (std::vector<int32_t>{CCalibrationStatus::kCalibrationStatusProcessing,
                                                            CCalibrationStatus::kCalibrationStatusCompleted,
                                                            CCalibrationStatus::kCalibrationStatusWarning}));
  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusWarning);
  EXPECT_FALSE(job->getStatus().isUpdating());
  EXPECT_EQ(job->getJobID(), "JOB-1");
  EXPECT_EQ(fake.count(Op::ExecCalibrationS), 1u);
  // The synchronous command and the status query after it are both sent without a cancel check, so
  // a closing host does not cut them through one.
  for (const FakeCall& call : fake.calls()) {
    if (call.op == Op::ExecCalibrationS || call.op == Op::GetCalibrationExecStatus) {
      EXPECT_FALSE(call.withCancelCheck) << opName(call.op);
    }
  }
}

// After the end answer the status is asked once a second until it says the print ended, for five
// seconds at most; only the answer that ends the follow-up is reported.
TEST_F(CalibrationStartTest, ASynchronousPrintIsFollowedUntilItsStatusSaysItEnded) {
  const struct {
    const char* name;
    // The last status goes on answering once the list is used up, so a single entry covers all six
    // queries.
    std::vector<unsigned> statuses;
    // The first query comes at once and a further one after each second, so there is one more
    // query than seconds slept: 3 and 2 when the third answer ends it, 6 and 5 at the limit.
    size_t queries, slept;
    int32_t kind;
    const char* report;
  } cases[] = {
      {"ended at the third query",
       {kJobProcessing, kJobProcessing, kJobCompleted},
       3,
       2,
       CCalibrationStatus::kCalibrationStatusCompleted,
       "statusFinish"},
      {"still running after five seconds",
       {kJobProcessing},
       6,
       5,
       CCalibrationStatus::kCalibrationStatusProcessing,
       "statusFinish"},
      {"unknown until the end",
       {kJobUnknown},
       6,
       5,
       CCalibrationStatus::kCalibrationStatusFailed,
       "statusFail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedJob job = startingJob(kExecSync);
    FakePrinter printer;
    printer.syncType = kExecSync;
    printer.macAddresses = {{"wired", kMac}};
    // The command's own reports only ever say printing, so the end of the print has to be found by
    // the status queries.
    printer.progress = {{"printing", kJobProcessing}};
    printer.jobStatuses = c.statuses;
    fake.setPrinter(kPort, printer);
    const size_t queriesBefore = fake.count(Op::GetCalibrationExecStatus);
    const size_t sleptBefore = clock->sleptSeconds();
    const size_t callsBefore = delegate.calls().size();
    job->start();
    EXPECT_EQ(fake.count(Op::GetCalibrationExecStatus) - queriesBefore, c.queries);
    EXPECT_EQ(clock->sleptSeconds() - sleptBefore, c.slept);
    // At the limit the last answer decides: a job still printing stays processing, an unknown
    // status makes it failed.
    EXPECT_EQ(job->getKind(), c.kind);
    EXPECT_FALSE(job->getStatus().isUpdating());
    const std::vector<std::string> calls = delegate.calls();
    // the progress report, then the one report of the follow-up
    EXPECT_EQ(std::vector<std::string>(calls.begin() + long(callsBefore), calls.end()),
              (std::vector<std::string>{"statusFinish", c.report}));
  }
}

TEST_F(CalibrationStartTest, FailedSynchronousPrintsAreNotRetried) {
  const struct {
    // The kind depends on the result, but a canceled or interrupted start is reported as startFail
    // like a failed one.
    unsigned result;
    int32_t kind;
    bool reported;
  } cases[] = {{kCalibInfoCommunication, CCalibrationStatus::kCalibrationStatusInterrupted, true},
               {kCalibInfoDeviceResult9, CCalibrationStatus::kCalibrationStatusCanceled, true},
               {kCalibInfoPrinterError, CCalibrationStatus::kCalibrationStatusFailed, true},
               // The printer's service was not there and it reported no print: never left blocking.
               {kCalibInfoDeviceResult10, CCalibrationStatus::kCalibrationStatusFailed, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    RecordingJobDelegate recorder;
    // The retries and the interval are given to show that they have no effect here: one command is
    // sent and no second is slept.
    OwnedJob job = startingJob(kExecSync, 3, 30);
    job->setDelegate(&recorder);
    const size_t before = fake.count(Op::ExecCalibrationS);
    fake.failNext(Op::ExecCalibrationS, {c.result});
    job->start();
    EXPECT_EQ(fake.count(Op::ExecCalibrationS) - before, 1u);
    EXPECT_EQ(job->getKind(), c.kind);
    EXPECT_EQ(recorder.calls(),
              c.reported ? std::vector<std::string>{"startFail"} : std::vector<std::string>{});
  }
  EXPECT_EQ(clock->sleptSeconds(), 0u);
}

// While its call lasts a synchronous job is followed by the call's reports, and a cancel waits
// for the next one; once the call has ended without the print's end, a status query follows it
// and the printer cancels it, as for an asynchronous job.
TEST_F(CalibrationStartTest, ASynchronousJobIsPolledAndCancelledAtItsPrinterOnceItsCallEnded) {
  OwnedJob job = startingJob(kExecSync);
  fake.hold(Op::ExecCalibrationS);
  std::thread starter([&] { job->start(); });
  // The job must be inside its print command before the test plays the first report, or the checks
  // below would look at a job that has not got there.
  ASSERT_TRUE(fake.waitForCalls(Op::ExecCalibrationS, 1));
  job->updateStatus(CCalibrationStatus::kCalibrationStatusProcessing);  // as its first report does
  EXPECT_FALSE(job->isNeedUpdateStatus());
  // The cancel only leaves its mark here. While the command runs, the answer to a progress report
  // is what passes it on, so no cancel call goes out.
  job->cancel();
  EXPECT_TRUE(job->isCancellation());
  EXPECT_EQ(fake.count(Op::CancelCalibration), 0u);
  // Set while the command is held, so this very call ends with it. The same result fails a job
  // that had no print reported; here the job is already processing and stays so.
  fake.failNext(Op::ExecCalibrationS, {kCalibInfoDeviceResult10});
  // The mark is taken off so that the command ends without a pending cancel and the one below is
  // the only cancel the fake counts.
  job->setCancellation(false);
  fake.release(Op::ExecCalibrationS);
  starter.join();

  EXPECT_EQ(job->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  EXPECT_TRUE(job->isNeedUpdateStatus()) << "the next reload asks the printer";
  // Set by hand so that the cancel can be recognised by the id it carries.
  job->setJobID("JOB-S");
  job->cancel();
  ASSERT_EQ(fake.count(Op::CancelCalibration), 1u);
  EXPECT_EQ(fake.calls().back().jobId, "JOB-S");
  EXPECT_TRUE(job->isCancellation());
}

// Ignores its parameter, so it can be registered with a null one.
int hostClosing(void*) { return 1; }

// Calls the callback directly, in place of the device layer. In these cases it answers -1 when a
// cancel is pending and the printer still prints, 1 when a ghost or a closing host meets a
// printing job, and 0 otherwise. A printer already cancelling or cancelled gets 0 even from a
// ghost.
TEST_F(CalibrationStartTest, ProgressReportsAnswerTheDeviceLayer) {
  const struct {
    const char* name;
    bool cancellation, ghost, closing;
    unsigned state;
    int answer;
    int32_t kind;
    // The mark is cleared when the printer reports the job cancelled, for a ghost too; while the
    // printer is still cancelling it stays.
    bool cancellationAfter;
  } cases[] = {
      {"processing", false, false, false, kJobProcessing, 0, CCalibrationStatus::kCalibrationStatusProcessing,
       false},
      {"cancelling, not asked", false, false, false, kJobCancelling, 0,
       CCalibrationStatus::kCalibrationStatusStarting, false},
      {"cancel asked, printer cancelling", true, false, false, kJobCancelling, 0,
       CCalibrationStatus::kCalibrationStatusStarting, true},
      {"cancel asked, printer busy printing", true, false, false, kJobProcessing, -1,
       CCalibrationStatus::kCalibrationStatusStarting, true},
      {"cancel asked, printer cancelled", true, false, false, kJobCancelled, 0,
       CCalibrationStatus::kCalibrationStatusCanceled, false},
      {"ghost, processing", false, true, false, kJobProcessing, 1,
       CCalibrationStatus::kCalibrationStatusStarting, false},
      {"ghost, cancelling", false, true, false, kJobCancelling, 0,
       CCalibrationStatus::kCalibrationStatusStarting, false},
      {"ghost, cancelled", true, true, false, kJobCancelled, 0,
       CCalibrationStatus::kCalibrationStatusStarting, false},
      {"host closing", false, false, true, kJobProcessing, 1, CCalibrationStatus::kCalibrationStatusStarting,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The job begins in the starting kind, so a row that expects this kind says that the report
    // left it untouched.
    OwnedJob job = startingJob(kExecSync);
    job->setCancellation(c.cancellation);
    if (c.ghost) job->toGohst();
    if (c.closing) job->setCommunicationCancel(&hostClosing, nullptr);
    EXPECT_EQ(CCalibration::scheduledCallback("message", c.state, job.get()), c.answer);
    EXPECT_EQ(job->getKind(), c.kind);
    EXPECT_EQ(job->isCancellation(), c.cancellationAfter);
  }
  // Without a job there is nothing to update: the callback logs the null parameter and answers -1.
  EXPECT_EQ(CCalibration::scheduledCallback("message", kJobProcessing, nullptr), -1);
  EXPECT_TRUE(log.contains("pCallbackParam is null."));
}

}  // namespace
}  // namespace velmora::calibctrl::test
