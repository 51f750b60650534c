// Stopping a model's threads and waiting for them while the caller's events are handled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CommonUtil/CallbackDrain.h"
#include "CommonUtil/RunningJobs.h"
#include "waits.h"

namespace velmora::commonutil::test {
namespace {

using namespace std::chrono_literals;

// A callback that waits for the main thread to handle one event, as a queued blocking call does.
struct MainThreadEvent {
  std::atomic<bool> posted{false};
  std::atomic<bool> handled{false};
  void Pump() {
    if (posted) handled = true;
  }
  void PostAndWait() {
    posted = true;
    velmora::test::waitUntil([&] { return handled.load(); }, 5s, [] { std::this_thread::yield(); });
  }
};

TEST(CallbackDrain, WaitsWhileThePumpServesACallbackThatNeedsTheMainThread) {
  struct Case {
    const char* name;
    bool pump;
    bool drained;
  };
  for (const Case& c : {Case{"with the event loop running", true, true},
                        Case{"without the event loop the callback cannot end", false, false}}) {
    SCOPED_TRACE(c.name);
    CallbackDrain drain;
    MainThreadEvent event;
    CallbackDrain::Hold hold = drain.Enter();
    ASSERT_TRUE(hold);
    ASSERT_EQ(0, StartDetachedThread([hold, &event]() mutable {
                event.PostAndWait();
                hold.Release();
              }));
    hold.Release();
    const std::function<void()> pump = c.pump ? std::function<void()>([&] { event.Pump(); }) : nullptr;
    EXPECT_EQ(c.drained, drain.StopAndWait(pump, c.pump ? 5s : 200ms));
    EXPECT_EQ(c.pump, event.handled.load()) << "only the pump handles the event";
    if (!c.drained) event.handled = true;  // let the thread end before the locals go
    ASSERT_TRUE(drain.StopAndWait(nullptr, 5s));
    EXPECT_EQ(0u, drain.Active());
  }
}

TEST(CallbackDrain, StoppedDrainRefusesClaimsAndCancelsWithoutAskingTheCaller) {
  CallbackDrain drain;
  int asked = 0;
  auto check = [](void* arg) {
    ++*static_cast<int*>(arg);
    return 0;
  };
  const auto chain = drain.Chain(check, &asked);
  EXPECT_EQ(0, CallbackDrain::CancelChain::Check(chain.get()));
  EXPECT_EQ(1, asked);
  CallbackDrain::Hold before = drain.Enter();
  EXPECT_FALSE(before.Stopped());
  EXPECT_TRUE(drain.StopAndWait(nullptr, 0ms) == false);  // the claim above is still held
  EXPECT_TRUE(before.Stopped());
  EXPECT_FALSE(drain.Enter());
  EXPECT_EQ(1, CallbackDrain::CancelChain::Check(chain.get()));
  EXPECT_EQ(1, asked);
  before.Release();
  EXPECT_TRUE(drain.StopAndWait(nullptr, 0ms));
}

// What a callback's instance points to outlives the drain's owner while a thread still holds a
// claim, and goes with the last claim.
TEST(CallbackDrain, AKeptObjectLivesUntilTheOwnerAndTheLastClaimAreGone) {
  auto object = std::make_shared<int>(7);
  const std::weak_ptr<int> watch = object;
  CallbackDrain::Hold hold;
  {
    CallbackDrain drain;
    drain.KeepWhileClaimed(std::move(object));
    hold = drain.Enter();
    ASSERT_TRUE(hold);
  }
  EXPECT_FALSE(watch.expired()) << "a thread's claim keeps it past its owner";
  hold.Release();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace velmora::commonutil::test
