// One pass of workers under one deadline: the join budget, and late workers that outlive the pass
// on what they share-own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommonUtil/WorkerPass.h"
#include "waits.h"

using Clock = std::chrono::steady_clock;

namespace velmora::commonutil::test {
namespace {

long millisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A stalled worker waits at a gate until the test opens it.
using velmora::test::Gate;

TEST(WorkerPass, JoinsEveryWorkerThatEndsInTime) {
  auto done = std::make_shared<std::atomic<int>>(0);
  WorkerPass pass;
  for (int i = 0; i < 8; ++i) ASSERT_EQ(pass.Start([done] { ++*done; }), 0);
  EXPECT_EQ(pass.Started(), 8u);
  const WorkerPass::Outcome outcome = pass.Wait(5);
  EXPECT_TRUE(outcome.allEnded);
  EXPECT_EQ(outcome.waitResult, 0);
  EXPECT_EQ(done->load(), 8);

  WorkerPass none;
  EXPECT_TRUE(none.Wait(0).allEnded);
}

TEST(WorkerPass, OneDeadlineForThePassAndLateWorkersWriteOnlyWhatTheyOwn) {
  auto gate = std::make_shared<Gate>();
  std::vector<std::shared_ptr<std::string>> records;
  auto lateEnded = std::make_shared<std::atomic<int>>(0);
  const auto start = Clock::now();
  {
    WorkerPass pass;
    // Two slow workers in turn: the second gets only what the first left of the deadline.
    for (int i = 0; i < 2; ++i) {
      auto record = std::make_shared<std::string>("before");
      records.push_back(record);
      ASSERT_EQ(pass.Start([gate, record, lateEnded] {
        gate->pass();
        *record = "written late";
        ++*lateEnded;
      }),
                0);
    }
    const WorkerPass::Outcome outcome = pass.Wait(1);
    EXPECT_FALSE(outcome.allEnded);
    EXPECT_EQ(outcome.waitResult, 2);
  }  // the pass is gone; its late workers are detached
  const long waited = millisecondsSince(start);
  EXPECT_GE(waited, 1000);
  EXPECT_LE(waited, 3000) << "one deadline for the whole pass, not one per worker";
  std::vector<std::weak_ptr<std::string>> watched(records.begin(), records.end());
  records.clear();  // the caller drops its references: the late workers keep their records alive
  gate->open();
  auto allReleased = [&] {
    for (const auto& record : watched)
      if (!record.expired()) return false;
    return true;
  };
  velmora::test::waitUntil(allReleased, std::chrono::seconds(5), std::chrono::milliseconds(10));
  EXPECT_EQ(lateEnded->load(), 2);
  EXPECT_TRUE(allReleased()) << "each late worker released its record";
  EXPECT_TRUE(WorkerPass::WaitForRunningThreads(5000));
  EXPECT_EQ(WorkerPass::RunningThreads(), 0u);
}

TEST(WorkerPass, DetachedThreadRunsItsJob) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  ASSERT_EQ(StartDetachedThread([ran] { *ran = true; }), 0);
  EXPECT_TRUE(WorkerPass::WaitForRunningThreads(5000));
  EXPECT_TRUE(*ran);
}

}  // namespace
}  // namespace velmora::commonutil::test
