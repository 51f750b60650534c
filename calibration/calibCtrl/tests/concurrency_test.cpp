// Jobs and the manager across threads (run under ThreadSanitizer and AddressSanitizer too): a job
// outlives its deletion while a thread uses it, and destroying the manager while its threads
// wait between retries touches nothing freed.

#include <thread>

#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

// Drives the manager and its worker threads against the fake printer and judges object lifetimes
// by CCalibration::liveCount(). Held calls and a slowed clock stop a thread at a known point while
// the test deletes a job or destroys the manager. The count is then compared with a baseline taken
// earlier in the test, so a job freed too early or kept too long shows up. startOn() registers the
// printer before it starts the job, because the job's thread may call on it at once.
class ConcurrencyTest : public ManagerTest {
 protected:
  CCalibration* startOn(const std::string& port, const std::string& mac, uint32_t retryCount = 0,
                        uint32_t retryInterval = 0) {
    addPrinter(port, mac);
    return start(port, mac, retryCount, retryInterval);
  }
};

TEST_F(ConcurrencyTest, AJobDeletedDuringItsStatusQueryLivesUntilTheThreadLetsGo) {
  CCalibration* job = startOn("10.5.0.1", "00:00:5E:00:53:D1");
  ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  fake.hold(Op::GetCalibrationExecStatus);
  manager->startUpdateCalibrationStatusAll();
  ASSERT_TRUE(fake.waitForCalls(Op::GetCalibrationExecStatus, 1));
  EXPECT_TRUE(manager->hasUpdatingCalibration());
  EXPECT_TRUE(manager->IsConnecting());
  // Taken while the status thread sits in the held query, so a drop before the release means the
  // job was freed under it.
  const size_t live = CCalibration::liveCount();

  manager->deleteCalibration(job);
  ASSERT_TRUE(delegate.waitFor("delete", job));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a job freed too early is gone by now
  EXPECT_EQ(CCalibration::liveCount(), live);                  // the status thread still holds it

  // Counted after the delete report, so a report from the released query would raise it.
  const size_t reports = delegate.events().size();
  fake.release(Op::GetCalibrationExecStatus);
  ASSERT_TRUE(waitUntil([&] { return CCalibration::liveCount() == live - 1; }));
  EXPECT_EQ(delegate.events().size(), reports);  // a ghost reports nothing
  EXPECT_FALSE(manager->IsConnecting());
}

TEST_F(ConcurrencyTest, DestroyingTheManagerEndsThreadsWaitingBetweenRetries) {
  // Each fake second now takes a real millisecond. A retry wait of 1000 seconds therefore lasts
  // about a real second, long enough to destroy the manager in the middle of it.
  clock->setRealPausePerSecond(std::chrono::milliseconds(1));
  const size_t live = CCalibration::liveCount();
  fake.failNext(Op::ExecCalibration, std::vector<unsigned>(100, kCalibInfoPrinterError));
  CCalibration* first = startOn("10.5.1.1", "00:00:5E:00:53:E1", 50, 1000);
  CCalibration* second = startOn("10.5.1.2", "00:00:5E:00:53:E2", 50, 1000);
  ASSERT_TRUE(fake.waitForCalls(Op::ExecCalibration, 2));
  // Both threads sleep on the one clock, and a retry needs 1000 seconds, so a little over 20 means
  // waiting and not retrying.
  ASSERT_TRUE(waitUntil([&] { return clock->sleptSeconds() > 20; }));
  EXPECT_EQ(CCalibration::liveCount(), live + 2);
  EXPECT_TRUE(first->getStatus().getKind() == CCalibrationStatus::kCalibrationStatusStarting);
  EXPECT_TRUE(second->getStatus().getKind() == CCalibrationStatus::kCalibrationStatusStarting);

  const auto began = std::chrono::steady_clock::now();
  manager.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, CCalibrationManager::kWorkerShutdownWait);
  EXPECT_EQ(CCalibration::liveCount(), live);
  // Still the two first attempts: the waits were ended, not run to their end and followed by
  // another try.
  EXPECT_EQ(fake.count(Op::ExecCalibration), 2u);
}

TEST_F(ConcurrencyTest, StartsCancelsDeletesAndReadsFromSeveralThreads) {
  const size_t live = CCalibration::liveCount();
  std::vector<CCalibration*> jobs;
  for (int i = 0; i < 8; ++i) {
    jobs.push_back(startOn("10.5.2." + std::to_string(i + 1), "00:00:5E:00:53:F" + std::to_string(i)));
  }
  for (CCalibration* job : jobs) ASSERT_TRUE(reaches(job, CCalibrationStatus::kCalibrationStatusProcessing));
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      // The list comes with its jobs retained, so they stay alive even if deleted meanwhile. Each
      // has to be released again, or the live count at the end would not return to its baseline.
      for (CCalibration* job : manager->getRetainedCalibrationList()) {
        (void)job->getDescription();
        releaseCalibration(job);
      }
      (void)manager->IsConnecting();
      (void)manager->hasUpdatingCalibration();
    }
  });
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (i % 2) {
      manager->cancelCalibration(jobs[i]);
    } else {
      manager->startUpdateCalibrationStatusAll();
    }
  }
  // The jobs with even index are deleted and the odd ones cancelled, which gives the 4 delete
  // reports awaited next out of 8 jobs.
  for (size_t i = 0; i < jobs.size(); i += 2) manager->deleteCalibration(jobs[i]);
  ASSERT_TRUE(delegate.waitFor("delete", nullptr, 4));
  stop = true;
  // The reader uses the manager, so it has to end before the manager is destroyed.
  reader.join();
  manager.reset();
  EXPECT_EQ(CCalibration::liveCount(), live);
}

}  // namespace
}  // namespace velmora::calibctrl::test
