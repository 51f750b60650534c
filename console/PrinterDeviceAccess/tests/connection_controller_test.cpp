// The connection controller: port keys, one operation per port at a time, first come first
// served, the stop cascade, the wait limit on a clock moved by hand, and a lock that fails.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Logger/test_logger.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "controller_test_support.h"

namespace velmora::printerdeviceaccess::test {
namespace {

using velmora::logger::test::ScopedTestLogger;

// A clock the test moves; waits last a few real milliseconds so that a move is seen soon.
class ManualClock : public ConnectionPrimitives {
 public:
  uint64_t NowMs() const override { return now; }
  int TimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadlineMs) override {
    {
      const std::lock_guard lock(m_mutex);
      m_waiting.insert(std::this_thread::get_id());
    }
    const int result = ConnectionPrimitives::TimedWait(condition, mutex, ConnectionPrimitives::NowMs() + 5);
    if (result != ETIMEDOUT) return result;
    return NowMs() >= deadlineMs ? ETIMEDOUT : 0;
  }
  // How many threads have waited since the last call.
  size_t waiters(bool reset = false) {
    const std::lock_guard lock(m_mutex);
    const size_t count = m_waiting.size();
    if (reset) m_waiting.clear();
    return count;
  }
  std::atomic<uint64_t> now{1000};

 private:
  std::mutex m_mutex;
  std::set<std::thread::id> m_waiting;
};

class FailingLock : public ConnectionPrimitives {
 public:
  int Lock(pthread_mutex_t*) override { return EINVAL; }
};

// One StartConnection on its own thread.
class Waiter {
 public:
  Waiter(CConnectionController& controller, std::string port, int location = 0)
      : m_thread([this, &controller, port, location] {
          result = controller.StartConnection(port.c_str(), location);
        }) {}
  ~Waiter() { join(); }
  void join() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::atomic<int> result{-1};

 private:
  std::thread m_thread;
};

TEST(ConnectionController, PortKeys) {
  struct Case {
    const char* port;
    int location;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"127.0.0.2", 9, "127.0.0.2"},
      {"fe80::1%en0", 0, "fe80::1%en0"},
      {"Printer._velmora-vrmp._tcp.local.", 0, "Printer._velmora-vrmp._tcp.local."},
      {"USB", 0x14200000, "USB337641472"},
      {"USB", int(0x80000001u), "USB-2147483647"},  // at or above 2^31: negative
      {"usb", 5, "usb"},                            // only the exact text is rewritten
      {"USB2", 5, "USB2"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPortNameForMac(c.port, c.location), c.key) << c.port;
}

TEST(ConnectionController, NullOrEmptyPortRegistersNothing) {
  ScopedTestLogger log;
  CConnectionController controller(nullptr);
  EXPECT_EQ(controller.StartConnection(nullptr, 0), 3);
  EXPECT_EQ(controller.StartConnection("", 0), 3);
  controller.EndConnection("", true, 0);
  EXPECT_TRUE(log.logged("Invalid Parameter."));
  // Ends without a record change nothing either.
  controller.EndConnection("127.0.0.2", true, 0);
  EXPECT_EQ(controller.StartConnection("127.0.0.2", 0), 0);
  EXPECT_EQ(controller.StartConnection("USB", 7), 0);  // another key
  controller.EndConnection("USB", false, 7);
  controller.EndConnection("127.0.0.2", false, 0);
}

TEST(ConnectionController, NeverTwoOperationsOnOnePortAtOnce) {
  CConnectionController controller(nullptr);
  constexpr int kThreads = 8;
  constexpr int kTurns = 25;
  const std::vector<std::pair<std::string, int>> ports = {
      {"127.0.0.2", 0}, {"127.0.0.3", 0}, {"USB", 1}, {"USB", 2}};
  std::vector<std::atomic<int>> holders(ports.size());
  std::atomic<int> overlaps{0}, failures{0}, parallelPorts{0};
  std::atomic<int> busyPorts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random{unsigned(t)};
      for (int turn = 0; turn < kTurns; ++turn) {
        const size_t p = random() % ports.size();
        if (controller.StartConnection(ports[p].first.c_str(), ports[p].second) != 0) ++failures;
        if (holders[p]++ != 0) ++overlaps;
        if (++busyPorts > 1) ++parallelPorts;
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 300));
        --busyPorts;
        --holders[p];
        controller.EndConnection(ports[p].first.c_str(), false, ports[p].second);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(overlaps, 0);
  EXPECT_GT(parallelPorts, 0) << "different ports, USB printers among them, never ran side by side";
  // Every turn was given back: each port is free at once.
  for (const auto& [port, location] : ports) {
    EXPECT_EQ(controller.StartConnection(port.c_str(), location), 0);
    controller.EndConnection(port.c_str(), false, location);
  }
}

TEST(ConnectionController, FirstComeFirstServedPerPort) {
  CountingPrimitives primitives;
  CConnectionController controller(nullptr, velmora::printerdeviceaccess::kConnectionWaitLimitMs, primitives);
  ASSERT_EQ(controller.StartConnection("127.0.0.2", 0), 0);

  constexpr int kWaiters = 5;
  std::mutex mutex;
  std::vector<int> admitted;
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      const int result = controller.StartConnection("127.0.0.2", 0);
      {
        const std::lock_guard lock(mutex);
        admitted.push_back(result == 0 ? i : -1);
      }
      controller.EndConnection("127.0.0.2", false, 0);
    });
    // The next one comes only after this one is queued.
    ASSERT_TRUE(waitUntil([&] { return primitives.waits >= i + 1; }));
  }
  // Another port is not held up meanwhile.
  EXPECT_EQ(controller.StartConnection("127.0.0.3", 0), 0);
  controller.EndConnection("127.0.0.3", false, 0);

  controller.EndConnection("127.0.0.2", false, 0);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(admitted, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ConnectionController, TransportFailureStopsTheQueueInOrder) {
  CountingPrimitives primitives;
  CConnectionController controller(nullptr, velmora::printerdeviceaccess::kConnectionWaitLimitMs, primitives);
  ASSERT_EQ(controller.StartConnection("USB", 3), 0);
  std::mutex mutex;
  std::vector<std::pair<int, int>> ended;  // (waiter, result) in the order they came out
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&, i] {
      const int result = controller.StartConnection("USB", 3);
      {
        const std::lock_guard lock(mutex);
        ended.emplace_back(i, result);
      }
      controller.EndConnection("USB", result == 4, 3);  // as the device access does: 4 is a transport failure
    });
    ASSERT_TRUE(waitUntil([&] { return primitives.waits >= i + 1; }));
  }
  controller.EndConnection("USB", true, 3);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(ended, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}}));
  // The queue emptied: the next operation starts afresh.
  EXPECT_EQ(controller.StartConnection("USB", 3), 0);
  controller.EndConnection("USB", false, 3);
}

// What a worker that outlives its owner does: it queues on a share, whose turns are the original's
// and stay when the original and its logging descriptor are deleted.
TEST(ConnectionController, ASharedControllerKeepsThePortTurnsAfterTheOriginalIsGone) {
  ScopedTestLogger log;
  CountingPrimitives primitives;
  auto info = std::make_unique<LoggingInfo>(LoggingInfo{"", "ewi", 0, 0, "OVC"});
  auto original = std::make_unique<CConnectionController>(
      info.get(), velmora::printerdeviceaccess::kConnectionWaitLimitMs, primitives);
  const std::shared_ptr<CConnectionController> worker = original->Share();
  ASSERT_EQ(original->StartConnection("127.0.0.2", 0), 0);
  Waiter queued(*worker, "127.0.0.2");
  ASSERT_TRUE(waitUntil([&] { return primitives.waits >= 1; })) << "one queue for both";
  original->EndConnection("127.0.0.2", false, 0);
  queued.join();
  EXPECT_EQ(queued.result, 0);

  original.reset();
  info.reset();
  const std::shared_ptr<CConnectionController> later = worker->Share();
  Waiter behind(*later, "127.0.0.2");
  ASSERT_TRUE(waitUntil([&] { return primitives.waits >= 2; })) << "the turn still held is still kept";
  worker->EndConnection("127.0.0.2", true, 0);
  behind.join();
  EXPECT_EQ(behind.result, 4) << "the transport failure still stops the queue";
  later->EndConnection("", false, 0);  // logs through the descriptor's copy
  EXPECT_TRUE(log.logged("Invalid Parameter."));
  later->EndConnection("127.0.0.2", false, 0);
  EXPECT_EQ(later->StartConnection("127.0.0.2", 0), 0);
  later->EndConnection("127.0.0.2", false, 0);
}

TEST(ConnectionController, WaitLimitOnAnInjectedClock) {
  ScopedTestLogger log;
  ManualClock clock;
  CConnectionController controller(nullptr, 1000, clock);
  ASSERT_EQ(controller.StartConnection("127.0.0.2", 0), 0);  // the holder: entry 0

  Waiter late(controller, "127.0.0.2");  // entry 1
  ASSERT_TRUE(waitUntil([&] { return clock.waiters() == 1; }));
  clock.now += 999;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a waiter giving up early does so by now
  EXPECT_EQ(late.result, -1) << "gave up before the limit";
  clock.now += 1;
  late.join();
  EXPECT_EQ(late.result, 2);
  EXPECT_TRUE(log.logged("WaitCond timeout"));

  // Its entry stays registered until its end; then the holder's end empties the queue.
  controller.EndConnection("127.0.0.2", false, 0);
  controller.EndConnection("127.0.0.2", false, 0);
  EXPECT_EQ(controller.StartConnection("127.0.0.2", 0), 0);

  // With the stop flag set when the limit passes, the answer is 4: the holder ends in failure,
  // which admits the next entry with 4; the one behind it then waits out the limit.
  clock.waiters(true);
  Waiter admitted(controller, "127.0.0.2");
  ASSERT_TRUE(waitUntil([&] { return clock.waiters() == 1; }));
  Waiter behind(controller, "127.0.0.2");
  ASSERT_TRUE(waitUntil([&] { return clock.waiters() == 2; }));
  controller.EndConnection("127.0.0.2", true, 0);
  admitted.join();
  EXPECT_EQ(admitted.result, 4);
  clock.now += 1000;
  behind.join();
  EXPECT_EQ(behind.result, 4);
  controller.EndConnection("127.0.0.2", true, 0);
  controller.EndConnection("127.0.0.2", true, 0);
  EXPECT_EQ(controller.StartConnection("127.0.0.2", 0), 0);
  controller.EndConnection("127.0.0.2", false, 0);
}

TEST(ConnectionController, AnEndBeforeTheWaiterBlocksStillAdmitsIt) {
  CConnectionController controller(nullptr);
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(controller.StartConnection("127.0.0.2", 0), 0);
    Waiter next(controller, "127.0.0.2");
    controller.EndConnection("127.0.0.2", false, 0);  // may come before or after it blocks
    const auto started = std::chrono::steady_clock::now();
    next.join();
    EXPECT_EQ(next.result, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    controller.EndConnection("127.0.0.2", false, 0);
  }
}

TEST(ConnectionController, ALockThatFailsFailsTheCall) {
  ScopedTestLogger log;
  FailingLock primitives;
  CConnectionController controller(nullptr, velmora::printerdeviceaccess::kConnectionWaitLimitMs, primitives);
  EXPECT_EQ(controller.StartConnection("127.0.0.2", 0), 1);
  controller.EndConnection("127.0.0.2", false, 0);
  bool logged = false;
  for (const std::string& record : log.records())
    logged = logged || (velmora::logger::test::messageOf(record) == "Failed to pthread_mutex_lock." &&
                        velmora::logger::test::fieldsOf(record)[7] == std::to_string(EINVAL));
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
