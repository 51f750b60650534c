// The hop to the main thread through the Qt event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/main_thread.h"
#include "platform/qt/widget_testing.h"

namespace velmora::platform::qt::test {
namespace {

using velmora::platform::qt::testing::processEvents;
using velmora::platform::qt::testing::waitFor;

// The second argument asks to wait for the call. Queueing here and then waiting would never end,
// since the waiting thread is the one that serves the queue.
TEST(QtMainThreadHop, FromTheMainThreadRunsAtOnceWithoutDeadlock) {
  int ran = 0;
  runOnMainThread([&] { ++ran; }, true);
  EXPECT_EQ(ran, 1);
}

TEST(QtMainThreadHop, ThirtyTwoWorkersAreDeliveredInOrderWhileSomeWait) {
  constexpr int kWorkers = 32, kCalls = 40;
  // Each inner list is changed only by calls on the main thread, so it needs no lock.
  std::vector<std::vector<int>> seen(kWorkers);
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      // Calls 0, 10, 20 and 30 of each worker wait until they have run; the others are only
      // queued.
      for (int i = 0; i < kCalls; ++i) runOnMainThread([&seen, w, i] { seen[w].push_back(i); }, i % 10 == 0);
      ++finished;
    });
  // The loop has to turn before the joins: a worker waiting for its call would otherwise never
  // finish.
  EXPECT_TRUE(waitFor(
      [&] {
        // A finished worker may still have calls 31 to 39 in the queue, so the lists are checked
        // as well.
        if (finished < kWorkers) return false;
        for (const auto& calls : seen)
          if (calls.size() < size_t(kCalls)) return false;
        return true;
      },
      std::chrono::seconds(20)));
  for (auto& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) {
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i) expected[i] = i;
    EXPECT_EQ(seen[w], expected) << "worker " << w;
  }
}

TEST(QtMainThreadHop, AFloodOfQueuedCallsLetsTheEventLoopTurnBetweenThem) {
  // Each call busy for a millisecond: forty of them in one pass of the loop would hold it 40 ms.
  constexpr int kCalls = 40;
  // -1 means the timer has not fired yet.
  int ran = 0, ranWhenTimerFired = -1;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { ranWhenTimerFired = ran; });
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i)
      runOnMainThread([&] {
        if (ran++ == 0) timer.start(0);  // armed only once the queue is being run
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
      });
  });
  // These calls don't wait, so the worker can end without the loop, and all forty are queued
  // before the first runs.
  worker.join();
  EXPECT_TRUE(waitFor([&] { return ran == kCalls && ranWhenTimerFired >= 0; }, std::chrono::seconds(20)));
  EXPECT_GE(ranWhenTimerFired, 1);
  EXPECT_LT(ranWhenTimerFired, kCalls) << "the timer waited for the whole queue";
}

TEST(QtMainThreadHop, CallQueuedToADestroyedViewIsDropped) {
  auto view = std::make_shared<QWidget>();
  std::atomic<bool> queued{false};
  int touched = 0;
  std::thread worker([&, weak = std::weak_ptr<const void>(view)] {
    runOnMainThread(weak, [&] { ++touched; });
    queued = true;
  });
  worker.join();
  // The view has to go after the call was queued and before the loop turns, hence join, reset and
  // processEvents in this order.
  view.reset();
  processEvents(20);  // the queued call, had it not been dropped, runs now
  EXPECT_TRUE(queued);
  EXPECT_EQ(touched, 0);
}

}  // namespace
}  // namespace velmora::platform::qt::test
