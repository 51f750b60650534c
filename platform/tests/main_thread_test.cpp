// The hop to the main thread and the notifications, with the manual main thread of presenter tests.
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/fake_ui.h"
#include "platform/notifications.h"
#include "waits.h"

namespace velmora::platform::test {
namespace {

using testing::FakeUi;

TEST(MainThreadHop, OnTheMainThreadRunsAtOnceEvenWhenWaiting) {
  FakeUi ui;
  int ran = 0;
  runOnMainThread([&] { ++ran; }, true);
  runOnMainThread([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(ui.mainThread->queued(), 0u);
}

TEST(MainThreadHop, CallsFromWorkersArriveInEachWorkersOrder) {
  FakeUi ui;
  constexpr int kWorkers = 32, kCalls = 50;
  std::vector<std::vector<int>> seen(kWorkers);  // touched on the main thread only
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kCalls; ++i) runOnMainThread([&seen, w, i] { seen[w].push_back(i); });
      ++finished;
    });
  ASSERT_TRUE(ui.mainThread->runUntil([&] {
    if (finished < kWorkers) return false;
    for (const auto& calls : seen)
      if (calls.size() < size_t(kCalls)) return false;
    return true;
  }));
  for (auto& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) {
    ASSERT_EQ(seen[w].size(), size_t(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[w][i], i) << "worker " << w;
  }
}

TEST(MainThreadHop, WaitingWorkerResumesOnceItsCallRan) {
  FakeUi ui;
  std::atomic<bool> ran{false}, resumed{false};
  std::thread worker([&] {
    runOnMainThread([&] { ran = true; }, true);
    resumed = ran.load();
  });
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return ran.load(); }));
  worker.join();
  EXPECT_TRUE(resumed);
}

TEST(MainThreadHop, CallForAnOwnerThatHasGoneIsDropped) {
  FakeUi ui;
  auto view = std::make_shared<int>(7);
  int ran = 0;
  std::thread worker([&, weak = std::weak_ptr<const void>(view)] { runOnMainThread(weak, [&] { ++ran; }); });
  worker.join();
  view.reset();
  ui.mainThread->runPending();
  EXPECT_EQ(ran, 0);
}

TEST(MainThreadHop, WaitingCallWhoseQueueIsDroppedDoesNotHang) {
  auto executor = std::make_shared<testing::ManualMainThread>();
  setMainThreadExecutor(executor);
  std::thread worker([] { runOnMainThread([] {}, true); });
  // The queue goes away unrun, as when the application's loop has ended.
  EXPECT_TRUE(velmora::test::waitUntil([&] { return executor->queued() != 0; }));
  setMainThreadExecutor(nullptr);
  executor.reset();
  worker.join();
  SUCCEED();
}

// A waiting hand-off that nothing will ever run must not hold its worker: each case has the worker
// wait while the test's main thread does not serve the queue, and the worker returns by itself.
// Otherwise the queue is run, to let the worker go, and the case fails.
class WaitingHandOff : public ::testing::Test {
 protected:
  // Starts a worker that hands `call` over and waits, as with `runOnMainThread(owner, call, true)`.
  void waitFromAWorker(std::weak_ptr<const void> callOwner) {
    worker_ = std::thread([this, callOwner] {
      runOnMainThread(
          callOwner, [this] { ran_ = true; }, true);
      returned_ = true;
    });
  }
  // True when the worker returned without its call being run; the worker is joined either way.
  bool returnedUnrun() {
    const bool returned = velmora::test::waitUntil([&] { return returned_.load(); }, std::chrono::seconds(3));
    if (!returned) ui.mainThread->runUntil([&] { return returned_.load(); });
    worker_.join();
    return returned && !ran_;
  }
  bool waiting() {
    return velmora::test::waitUntil([&] { return ui.mainThread->queued() != 0; });
  }

  FakeUi ui;
  std::shared_ptr<int> owner = std::make_shared<int>(1);

 private:
  std::thread worker_;
  std::atomic<bool> ran_{false}, returned_{false};
};

TEST_F(WaitingHandOff, ReturnsAtOnceWhenItsOwnerHasGone) {
  const std::weak_ptr<const void> weak = owner;
  owner.reset();
  waitFromAWorker(weak);
  EXPECT_TRUE(returnedUnrun());
}

TEST_F(WaitingHandOff, ReturnsWhenItsOwnerGoesWhileItWaits) {
  waitFromAWorker(owner);
  ASSERT_TRUE(waiting());
  owner.reset();
  EXPECT_TRUE(returnedUnrun());
  EXPECT_EQ(ui.mainThread->runPending(), 1u) << "the call queued is run, and does nothing";
}

TEST_F(WaitingHandOff, ReturnsOnceTheMainThreadServesItsQueueNoMore) {
  waitFromAWorker(owner);
  ASSERT_TRUE(waiting());
  ui.mainThread->setServed(false);
  EXPECT_TRUE(returnedUnrun());
  EXPECT_EQ(ui.mainThread->queued(), 0u) << "the call queued was dropped";
}

TEST_F(WaitingHandOff, HandedOverWhileTheQueueIsNotServedReturnsAtOnceAndIsNeverRun) {
  ui.mainThread->setServed(false);
  waitFromAWorker(owner);
  EXPECT_TRUE(returnedUnrun());
  int ran = 0;
  std::thread([&] { runOnMainThread([&] { ++ran; }); }).join();
  EXPECT_EQ(ui.mainThread->runPending(), 0u);
  EXPECT_EQ(ran, 0);
  // Served again (the next application of the process), it takes calls again.
  ui.mainThread->setServed(true);
  std::thread([&] { runOnMainThread([&] { ++ran; }); }).join();
  EXPECT_EQ(ui.mainThread->runPending(), 1u);
  EXPECT_EQ(ran, 1);
}

TEST(MainThreadHop, CoalescedRequestsRunOnceUntilTheCallHasRun) {
  FakeUi ui;
  auto owner = std::make_shared<int>(0);
  CoalescedMainThreadCall call;
  int ran = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) call.request(owner, [&] { ++ran; });
    });
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(ui.mainThread->queued(), 1u) << "800 requests from workers, one call queued";
  ui.mainThread->runPending();
  EXPECT_EQ(ran, 1);
  // Once it has run, the next request queues it again; a request made while it runs does too.
  call.request(owner, [&] {
    ++ran;
    call.request(owner, [&] { ++ran; });
  });
  ui.mainThread->runPending();
  ui.mainThread->runPending();
  EXPECT_EQ(ran, 3);
}

TEST(MainThreadHop, CoalescedCallForAnOwnerThatHasGoneIsDropped) {
  FakeUi ui;
  auto owner = std::make_shared<int>(0);
  CoalescedMainThreadCall call;
  int ran = 0;
  std::thread worker([&, weak = std::weak_ptr<const void>(owner)] { call.request(weak, [&] { ++ran; }); });
  worker.join();
  owner.reset();
  ui.mainThread->runPending();
  EXPECT_EQ(ran, 0);
}

TEST(Notifications, DeliveredOnThePostingThreadToMatchingObserversOnly) {
  NotificationCenter center;
  int object = 0, other = 0;
  std::vector<std::string> got;
  std::thread::id deliveredOn;
  auto any = center.addObserver("OV_UPDATE_CONTROL", [&](const void*) {
    got.push_back("any");
    deliveredOn = std::this_thread::get_id();
  });
  auto mine = center.addObserver(
      "OV_UPDATE_CALIBRATIONTAB", [&](const void*) { got.push_back("mine"); }, &object);
  std::thread poster([&] { center.post("OV_UPDATE_CONTROL"); });
  const std::thread::id posterId = poster.get_id();
  poster.join();
  center.post("OV_UPDATE_CALIBRATIONTAB", &other);
  center.post("OV_UPDATE_CALIBRATIONTAB", &object);
  EXPECT_EQ(got, (std::vector<std::string>{"any", "mine"}));
  EXPECT_EQ(deliveredOn, posterId);
}

TEST(Notifications, ReleasedTokenStopsDeliveryAndWaitsForOneUnderWay) {
  NotificationCenter center;
  std::atomic<bool> inside{false}, release{false};
  std::atomic<int> calls{0};
  auto token = center.addObserver("OV_UPDATE_PRINTERMANAGEMENT", [&](const void*) {
    inside = true;
    ++calls;
    velmora::test::waitUntil([&] { return release.load(); });
  });
  std::thread poster([&] { center.post("OV_UPDATE_PRINTERMANAGEMENT"); });
  EXPECT_TRUE(velmora::test::waitUntil([&] { return inside.load(); }));
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    token.reset();
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a reset that did not wait ends by now
  EXPECT_FALSE(removed) << "the token went while its observer still ran";
  release = true;
  poster.join();
  remover.join();
  center.post("OV_UPDATE_PRINTERMANAGEMENT");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmora::platform::test
