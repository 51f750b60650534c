#pragma once
// Lets a model stop its background work and wait, while the caller's event loop keeps running,
// until none of its worker or completion threads can call into it or into its caller's callbacks
// any more: after that the model and the objects its callbacks reach may be deleted.
//
// Every thread the model starts takes a Hold before it starts and keeps it (a copy in its job)
// until it has left model code; a worker asks Stopped() before each callback and skips the
// callbacks once the drain stopped. Cancel checks chained through Chain() answer "cancel" once the
// drain stopped, without calling the caller's own check again.
//
//   velmora::commonutil::CallbackDrain::Hold hold = m_drain.Enter();
//   if (!hold) return refused;                       // stopped: no new work
//   pass.Start([hold, ...] { work(); if (!hold.Stopped()) callback(); });
//   ...
//   m_drain.StopAndWait([] { QCoreApplication::processEvents(); }, std::chrono::seconds(30));

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace velmora::commonutil {

class CallbackDrain {
 public:
  using CancelCheck = int (*)(void*);
  struct State;

  // A thread's claim that it may still call into the owner; copies share one claim, which ends
  // when the last copy goes. An empty Hold (false) was refused: the drain had stopped.
  class Hold {
   public:
    Hold() = default;
    explicit operator bool() const { return static_cast<bool>(claim_); }
    // True once the drain stopped (also for an empty Hold).
    bool Stopped() const;
    // Ends this copy's share of the claim.
    void Release() { claim_.reset(); }

   private:
    friend class CallbackDrain;
    struct Claim;
    std::shared_ptr<Claim> claim_;
  };

  // The caller's cancel check behind the drain's stop; Check(this) answers 1 once the drain
  // stopped, else the caller's check (0 without one). Workers share-own it.
  class CancelChain {
   public:
    CancelChain(std::shared_ptr<State> state, CancelCheck check, void* arg);
    static int Check(void* chain);

   private:
    std::shared_ptr<State> state_;
    CancelCheck check_;
    void* arg_;
  };

  CallbackDrain();
  // Stops, but does not wait: a thread still holding a claim may outlive the owner.
  ~CallbackDrain();
  CallbackDrain(const CallbackDrain&) = delete;
  CallbackDrain& operator=(const CallbackDrain&) = delete;

  // An object the threads' callbacks reach that the owner would otherwise free with itself (the
  // state a callback's instance points to): kept until the owner and every claim are gone, so a
  // thread between its Stopped() check and its callback never reads freed memory.
  void KeepWhileClaimed(std::shared_ptr<const void> object);
  // A claim for a thread about to start; empty once the drain stopped.
  Hold Enter() const;
  std::shared_ptr<CancelChain> Chain(CancelCheck check, void* arg) const;
  bool Stopped() const;
  size_t Active() const;

  // Refuses new claims and makes chained cancel checks answer "cancel"; then, until no claim is
  // left or limit passed, calls pumpEvents (when set) over and over, waiting briefly for the
  // claims to end between calls. True when no claim is left. Stays stopped.
  bool StopAndWait(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit);
  void Stop();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmora::commonutil
