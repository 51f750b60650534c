// The bounded worker pool: never more threads than its capacity, threads kept for the next pass,
// passes on it under one deadline whose late jobs outlive the pass on what they own, and the
// process-wide count of running jobs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommonUtil/WorkerPool.h"
#include "test_env.h"
#include "velmora/qolt_transport.h"
#include "waits.h"

using Clock = std::chrono::steady_clock;

namespace velmora::commonutil::test {
namespace {

using velmora::test::Gate;

long millisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// How many jobs run at once, at most.
struct Concurrency {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  void enter() {
    const int running = ++now;
    int seen = most.load();
    while (running > seen && !most.compare_exchange_weak(seen, running)) {
    }
  }
  void leave() {
    --now;
    ++done;
  }
};

// A job counted as running from its start until the gate opens.
WorkerPool::Job heldAtGate(std::shared_ptr<Gate> gate, std::shared_ptr<Concurrency> seen) {
  return [gate, seen] {
    seen->enter();
    gate->pass();
    seen->leave();
  };
}

TEST(WorkerPool, NeverMoreThreadsThanItsCapacityAndTheRestWaitTheirTurn) {
  WorkerPool pool(2);
  auto gate = std::make_shared<Gate>();
  auto seen = std::make_shared<Concurrency>();
  PooledPass first(pool);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(first.Start(heldAtGate(gate, seen)), 0);
  velmora::test::waitUntil([&] { return seen->now.load() >= 2; }, std::chrono::seconds(5));
  EXPECT_EQ(seen->now.load(), 2) << "both workers took a job";
  EXPECT_LE(pool.Threads(), 2u);
  gate->open();
  EXPECT_TRUE(first.Wait(10).allEnded);
  EXPECT_EQ(seen->done.load(), 6);
  EXPECT_EQ(seen->most.load(), 2) << "two workers, each job in its turn";

  // The next pass finds the threads kept.
  PooledPass second(pool);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(second.Start([seen] { seen->enter(), seen->leave(); }), 0);
  EXPECT_TRUE(second.Wait(10).allEnded);
  EXPECT_EQ(seen->done.load(), 12);
  EXPECT_LE(pool.Threads(), 2u);
  EXPECT_TRUE(WaitForRunningJobs(5000));
}

TEST(WorkerPool, CapacityAndWideStepsLeaveRoomBelowTheLimitOfOpenFiles) {
  struct Case {
    uint64_t softLimit;
    size_t capacity, wideSteps;
  };
  for (const Case& c :
       {Case{0, 16, 1}, Case{50, 16, 1}, Case{160, 24, 5}, Case{1024, 356, 72}, Case{2000, 732, 146},
        Case{5215, 1024, 1023}, Case{5216, 1024, 1024}, Case{524288, 1024, 1024}}) {
    EXPECT_EQ(WorkerPool::capacityForOpenFiles(c.softLimit), c.capacity) << c.softLimit;
    EXPECT_EQ(WorkerPool::wideStepsForOpenFiles(c.softLimit), c.wideSteps) << c.softLimit;
  }
  // What the transport says a query's connection and a kept one hold for each thread, and a
  // connection of several commands with a file besides in each wide step; what it holds for the
  // process and 32 of the application's own beside them.
  const uint64_t narrow = PICOTT_COMMAND_DESCRIPTORS + PICOTT_KEPT_DESCRIPTORS;
  const uint64_t wideMore = PICOTT_CONNECTION_DESCRIPTORS + 1 - narrow;
  for (uint64_t soft = 160; soft <= 6000; soft += 7) {
    const uint64_t peak =
        WorkerPool::capacityForOpenFiles(soft) * narrow + wideMore * WorkerPool::wideStepsForOpenFiles(soft);
    EXPECT_LE(peak + PICOTT_PROCESS_DESCRIPTORS + 32, soft) << soft;
  }
  EXPECT_GE(WorkerPool::shared().Capacity(), 16u);
}

// Jobs started whole in a wide step, and a narrow one that takes one inside: never more steps at
// once than the pool has, and a narrow job runs beside the wide ones until it takes its own.
TEST(WorkerPool, NoMoreWideStepsAtOnceThanThePoolHasAndNarrowJobsRunBesideThem) {
  WorkerPool pool(4, 60, 2);
  auto gate = std::make_shared<Gate>();
  auto inSteps = std::make_shared<Concurrency>();
  auto narrowRan = std::make_shared<std::atomic<bool>>(false);
  PooledPass pass(pool);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(pass.Start(heldAtGate(gate, inSteps)), 0);
  ASSERT_TRUE(velmora::test::waitUntil([&] { return inSteps->now.load() == 2; }, std::chrono::seconds(5)));
  ASSERT_EQ(pass.StartNarrow([&pool, inSteps, narrowRan] {
    *narrowRan = true;
    const WorkerPool::WideStep step(pool);
    inSteps->enter();
    inSteps->leave();
  }),
            0);
  ASSERT_EQ(pass.Start([inSteps] { inSteps->enter(), inSteps->leave(); }), 0);
  EXPECT_TRUE(velmora::test::waitUntil([&] { return pool.WideStepsWaiting() == 2; }, std::chrono::seconds(5)))
      << "the narrow job's step and the last wide job wait";
  EXPECT_TRUE(narrowRan->load()) << "the narrow job ran while both steps were taken";
  EXPECT_EQ(inSteps->done.load(), 0);
  gate->open();
  EXPECT_TRUE(pass.Wait(10).allEnded);
  EXPECT_EQ(inSteps->done.load(), 4);
  EXPECT_EQ(inSteps->most.load(), 2);
  EXPECT_EQ(pool.WideStepsWaiting(), 0u);
}

TEST(WorkerPool, SharedPoolLiftsTheSoftLimitOfOpenFilesToAFullPoolsNeedAsFarAsTheHardLimitAllows) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < 8000)
    GTEST_SKIP() << "the hard limit of open files is " << files.rlim_max;
  struct Case {
    const char* what;
    rlim_t soft, hard;
    uint64_t lifted;
    size_t capacity;
  };
  const std::vector<Case> cases = {
      {"the usual soft limit", 1024, files.rlim_max, 5216, 1024},
      {"a hard limit below a full pool's need", 1024, 2000, 2000, 732},
      {"a hard limit of the usual soft one", 1024, 1024, 1024, 356},
      {"a soft limit above the need, never lowered", 8000, 8000, 8000, 1024},
  };
  // Each case in a process of its own: a lowered hard limit cannot be raised again.
  EXPECT_TRUE(velmora::test::runInChildrenAtOnce(static_cast<int>(cases.size()), [&](int index) {
    const Case& c = cases[static_cast<size_t>(index)];
    rlimit set{c.soft, c.hard};
    if (setrlimit(RLIMIT_NOFILE, &set) != 0) return 2;
    // As the shared pool is sized, whatever the program did before (a second lift changes nothing).
    const size_t capacity = WorkerPool::sharedCapacity();
    const uint64_t lifted = WorkerPool::LiftOpenFilesLimit();
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    if (lifted == c.lifted && now.rlim_cur == c.lifted && now.rlim_max == c.hard && capacity == c.capacity)
      return 0;
    std::fprintf(stderr, "%s: lifted to %llu (soft %llu, hard %llu), a pool of %zu\n", c.what,
                 static_cast<unsigned long long>(lifted), static_cast<unsigned long long>(now.rlim_cur),
                 static_cast<unsigned long long>(now.rlim_max), capacity);
    return 1;
  }));
}

TEST(WorkerPool, WorkersRunAtTheLowestPriorityAllAlike) {
  // Four jobs at once grow the pool to four threads, each started by the one before.
  constexpr int kJobs = 4;
  WorkerPool pool(kJobs);
  auto gate = std::make_shared<Gate>();
  auto seen = std::make_shared<Concurrency>();
  auto niceness = std::make_shared<std::vector<std::atomic<int>>>(kJobs);
  PooledPass pass(pool);
  for (int i = 0; i < kJobs; ++i)
    ASSERT_EQ(pass.Start([gate, seen, niceness, i] {
      seen->enter();
      errno = 0;
      const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      (*niceness)[i].store(errno == 0 ? value : -100);
      gate->pass();
      seen->leave();
    }),
              0);
  velmora::test::waitUntil([&] { return seen->now.load() >= kJobs; }, std::chrono::seconds(5));
  gate->open();
  ASSERT_TRUE(pass.Wait(10).allEnded);
  EXPECT_EQ(seen->most.load(), kJobs) << "four threads at once";
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ((*niceness)[i].load(), 19) << "job " << i;
  EXPECT_TRUE(WaitForRunningJobs(5000));
}

TEST(PooledPass, EveryJobEndsInTimeOrNoneWasStarted) {
  WorkerPool pool(4);
  auto done = std::make_shared<std::atomic<int>>(0);
  PooledPass pass(pool);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(pass.Start([done] { ++*done; }), 0);
  EXPECT_EQ(pass.Started(), 8u);
  const PooledPass::Outcome outcome = pass.Wait(5);
  EXPECT_TRUE(outcome.allEnded);
  EXPECT_EQ(outcome.waitResult, 0);
  EXPECT_EQ(done->load(), 8);

  PooledPass none(pool);
  EXPECT_TRUE(none.Wait(0).allEnded);
}

TEST(PooledPass, OneDeadlineForThePassAndLateJobsWriteOnlyWhatTheyOwn) {
  WorkerPool pool(4);
  auto gate = std::make_shared<Gate>();
  std::vector<std::shared_ptr<std::string>> records;
  auto lateEnded = std::make_shared<std::atomic<int>>(0);
  const auto start = Clock::now();
  {
    PooledPass pass(pool);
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
    const PooledPass::Outcome outcome = pass.Wait(1);
    EXPECT_FALSE(outcome.allEnded);
    EXPECT_EQ(outcome.waitResult, 2);
  }  // the pass is gone; its late jobs go on
  const long waited = millisecondsSince(start);
  EXPECT_GE(waited, 1000);
  EXPECT_LE(waited, 3000) << "one deadline for the whole pass";
  EXPECT_GE(RunningJobs(), 2u) << "late jobs count as running";
  std::vector<std::weak_ptr<std::string>> watched(records.begin(), records.end());
  records.clear();
  gate->open();
  EXPECT_TRUE(WaitForRunningJobs(5000));
  EXPECT_EQ(lateEnded->load(), 2);
  EXPECT_TRUE(std::all_of(watched.begin(), watched.end(), [](const auto& r) { return r.expired(); }))
      << "each late job released its record before it counted as ended";
}

TEST(RunningJobs, ADetachedThreadRunsItsJobAndCountsUntilItEnds) {
  auto gate = std::make_shared<Gate>();
  auto ran = std::make_shared<std::atomic<bool>>(false);
  ASSERT_EQ(StartDetachedThread([gate, ran] {
              gate->pass();
              *ran = true;
            }),
            0);
  EXPECT_FALSE(WaitForRunningJobs(50)) << "the held thread counts as running";
  EXPECT_GE(RunningJobs(), 1u);
  gate->open();
  EXPECT_TRUE(WaitForRunningJobs(5000));
  EXPECT_TRUE(*ran);
}

}  // namespace
}  // namespace velmora::commonutil::test
