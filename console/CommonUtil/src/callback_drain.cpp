// Stopping a model's threads and waiting for them with the caller's event loop running.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "CommonUtil/CallbackDrain.h"

namespace velmora::commonutil {

// Lets an owner turn new callbacks away and wait for those already inside while its own events
// keep being handled. Enter() counts a claim under the mutex, the claim's destructor takes it off
// again and wakes the waiter, and StopAndWait() returns once the count is zero or the time is up.
// Claims and cancel chains share this state, so it outlives the drain object for as long as one of
// them is left. Nothing here clears the stop flag once it is set.
struct CallbackDrain::State {
  std::mutex mutex;
  std::condition_variable ended;
  size_t active = 0;
  std::atomic<bool> stopped{false};
  // Freed with the state or replaced by the next KeepWhileClaimed(), so an outstanding claim keeps
  // it alive.
  std::shared_ptr<const void> kept;
};

struct CallbackDrain::Hold::Claim {
  explicit Claim(std::shared_ptr<State> s) : state(std::move(s)) {}
  ~Claim() {
    std::lock_guard<std::mutex> lock(state->mutex);
    --state->active;
    state->ended.notify_all();
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  std::shared_ptr<State> state;
};

bool CallbackDrain::Hold::Stopped() const { return !claim_ || claim_->state->stopped.load(); }

CallbackDrain::CancelChain::CancelChain(std::shared_ptr<State> state, CancelCheck check, void* arg)
    : state_(std::move(state)), check_(check), arg_(arg) {}

int CallbackDrain::CancelChain::Check(void* chain) {
  const auto* self = static_cast<const CancelChain*>(chain);
  if (!self) return 0;
  if (self->state_ && self->state_->stopped) return 1;
  return self->check_ ? self->check_(self->arg_) : 0;
}

CallbackDrain::CallbackDrain() : state_(std::make_shared<State>()) {}

CallbackDrain::~CallbackDrain() { Stop(); }

void CallbackDrain::KeepWhileClaimed(std::shared_ptr<const void> object) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->kept = std::move(object);
}

CallbackDrain::Hold CallbackDrain::Enter() const {
  // Declared before the lock so that the lock goes first if the function is left by an exception:
  // the claim's destructor takes the same mutex.
  Hold hold;
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Stop() sets the flag under this mutex, so a caller is either counted before the stop or gets
  // an empty Hold, which reads as stopped.
  if (state_->stopped) return hold;
  hold.claim_.reset(new (std::nothrow) Hold::Claim(state_));
  if (hold.claim_) ++state_->active;
  return hold;
}

std::shared_ptr<CallbackDrain::CancelChain> CallbackDrain::Chain(CancelCheck check, void* arg) const {
  return std::make_shared<CancelChain>(state_, check, arg);
}

bool CallbackDrain::Stopped() const { return state_->stopped; }

size_t CallbackDrain::Active() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->active;
}

void CallbackDrain::Stop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stopped = true;
}

bool CallbackDrain::StopAndWait(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit) {
  Stop();
  // Short slices: the events a callback waits for are handled between them.
  constexpr std::chrono::milliseconds kSlice(5);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      if (state_->active == 0) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      // With a limit of 12 ms the waits end near 5, 10 and 12 ms; with 0 the count is looked at
      // once and no events are pumped.
      const auto until = std::min(deadline, now + kSlice);
      if (state_->ended.wait_until(lock, until, [this] { return state_->active == 0; })) return true;
    }
    // Runs without the mutex, which ending callbacks need to take themselves off the count.
    if (pumpEvents) pumpEvents();
  }
}

}  // namespace velmora::commonutil
