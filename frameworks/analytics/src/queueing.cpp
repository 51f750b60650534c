/*
 * Admits one hit to the waiting queue while holding the guards of the pending and waiting queues.
 * If the id has no hit in memory, its stored ones are loaded first; then the cap is applied, a
 * free key is chosen, the file is written and the hit is queued. The completion callback runs
 * last, with the guards released.
 */
#include "queueing.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "archive.h"
#include "cga_log.h"
#include "text.h"

using velmora::analytics::kMaxHitsPerTid;

namespace {

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

CGAQueueing::CGAQueueing(std::string tid, std::string payload, CGASet& runQueue, CGAQueue& waitQueue,
                         CGAQueue& pendingQueue)
    : runQueue_(runQueue),
      waitQueue_(waitQueue),
      pendingQueue_(pendingQueue),
      tid_(std::move(tid)),
      payload_(std::move(payload)) {}

bool CGAQueueing::isExistTid(const std::string& tid) const {
  return waitQueue_.contains(tid) || runQueue_.contains(tid) || pendingQueue_.contains(tid);
}

size_t CGAQueueing::countItemsOfTid(const std::string& tid) const {
  // This guard covers the in-flight set as well, so the three counts belong together. main()
  // already holds it on the same thread, so it must stay re-entrant.
  std::lock_guard guard(waitQueue_.guard());
  const size_t wait = waitQueue_.countItemsOfTid(tid);
  const size_t run = runQueue_.countItemsOfTid(tid);
  const size_t pending = pendingQueue_.countItemsOfTid(tid);
  CGA_LOG(CGALogLevelVerbose, "total[%zu] (wait[%zu] run[%zu] pending[%zu])", wait + run + pending, wait, run,
          pending);
  return wait + run + pending;
}

void CGAQueueing::reloadStoredHits() {
  std::vector<CGAQueuedHit> stored;
  // A failed read is treated like an empty store: the new hit is still admitted.
  if (!CGAArchive::readAllData(stored, tid_, kMaxHitsPerTid) || stored.empty()) {
    CGA_LOG(CGALogLevelVerbose, "no pending data");
    return;
  }
  for (const CGAQueuedHit& hit : stored) {
    CGA_LOG(CGALogLevelInfo, "add queue pending data[key:%s tid:%s]", hit.key.c_str(), hit.tid.c_str());
    waitQueue_.enqueue(hit);
  }
}

// At the cap the oldest pending hit of the id and its file go first; true when the new hit fits.
bool CGAQueueing::makeRoom() {
  size_t count = countItemsOfTid(tid_);
  // Only pending hits are given up. With 50 held and one of them pending, that one goes, the count
  // drops to 49 and the new hit fits; with none pending the new hit is refused.
  while (count >= kMaxHitsPerTid) {
    std::optional<CGAQueuedHit> oldest = pendingQueue_.dequeueOldestOfTid(tid_);
    if (!oldest) break;
    CGA_LOG(CGALogLevelInfo, "over max, discard pending data key[%s]", oldest->key.c_str());
    // Without this a later reload would bring the discarded hit back from its file.
    CGAArchive::deleteStoredHit(*oldest);
    --count;
  }
  if (count < kMaxHitsPerTid) return true;
  CGA_LOG(CGALogLevelError, "over max, current[%zu] max[%zu]", count, kMaxHitsPerTid);
  return false;
}

// The clock is read again until the name is free. A clock that does not move (or moves back)
// would hold the queue, so after a bounded wait the next free number is taken instead.
std::string CGAQueueing::freeKey() const {
  std::string key = CGAArchive::getKey();
  for (int attempt = 0; attempt < 50 && fileExists(CGAArchive::hitPath(tid_, key)); ++attempt) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    key = CGAArchive::getKey();
  }
  for (int attempt = 0; attempt < 10000 && fileExists(CGAArchive::hitPath(tid_, key)); ++attempt) {
    // Counts up from the last key tried, so 1700000000000 is followed by 1700000000001.
    const long long next = std::strtoll(key.c_str(), nullptr, 10) + 1;
    key = velmora::analytics::format("%13lld", next);
  }
  return key;
}

void CGAQueueing::main() {
  {
    // Pending before waiting, the order the request service also uses; taking them the other way
    // round could deadlock.
    std::lock_guard pendingGuard(pendingQueue_.guard());
    std::lock_guard waitGuard(waitQueue_.guard());
    if (admissionCheck_ && !admissionCheck_()) {
      CGA_LOG(CGALogLevelInfo, "no queueing reason optOut, tid[%s]", tid_.c_str());
      return;
    }
    // Loading while hits of the id are still held would queue the same files twice.
    if (!isExistTid(tid_)) reloadStoredHits();
    if (makeRoom()) {
      CGAQueuedHit hit{freeKey(), tid_, payload_, {}};
      CGA_LOG(CGALogLevelInfo, "add queue new data tid[%s] key[%s]", tid_.c_str(), hit.key.c_str());
      // Written before the guards are released, so no sender can take the hit and finish with it
      // before its file exists.
      CGAArchive::writeData(hit, tid_, hit.key);
      waitQueue_.enqueue(hit);
    }
    CGA_LOG(CGALogLevelInfo, "queue count[%zu]", waitQueue_.count());
  }
  // Must stay outside the guards: the service's callback takes the service lock, which an opt-out
  // holds while it waits for these guards. A refusal by the admission check returns earlier and
  // skips this call.
  if (queueingDoneCallback_) queueingDoneCallback_();
}
