#pragma once
// Admission of one hit: brings back the stored hits of its measurement id, applies the cap,
// chooses the key, stores the file and appends the hit to the waiting queue. Runs on the
// dispatch engine's serial queueing queue, so two admissions never overlap.

#include <functional>
#include <string>

#include "hit_queue.h"

namespace velmora::analytics {
// Hits of one measurement id held at once: waiting, in flight and pending together.
inline constexpr size_t kMaxHitsPerTid = 50;
}  // namespace velmora::analytics

class CGAQueueing {
 public:
  CGAQueueing(std::string tid, std::string payload, CGASet& runQueue, CGAQueue& waitQueue,
              CGAQueue& pendingQueue);

  void setQueueingCallback(std::function<void()> callback) { queueingDoneCallback_ = std::move(callback); }
  // Asked under the queue guards when the admission runs: false drops the hit (the user opted
  // out after handing it over).
  void setAdmissionCheck(std::function<bool()> check) { admissionCheck_ = std::move(check); }
  // True when a hit of the id is waiting, in flight or pending.
  bool isExistTid(const std::string& tid) const;
  // Hits of the id waiting, in flight or pending: all of them count toward the cap, so a
  // collector that keeps failing cannot grow memory or files without bound.
  size_t countItemsOfTid(const std::string& tid) const;
  void main();

 private:
  void reloadStoredHits();
  bool makeRoom();
  std::string freeKey() const;

  CGASet& runQueue_;
  CGAQueue& waitQueue_;
  CGAQueue& pendingQueue_;
  std::string tid_;
  std::string payload_;
  std::function<void()> queueingDoneCallback_;
  std::function<bool()> admissionCheck_;
};
