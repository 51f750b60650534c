/*
 * Holds hits in memory in a double-ended queue and in a duplicate-free collection searched
 * linearly. Each public operation takes the container's own mutex once around its whole search and
 * change, so a hit is handed to one caller only. Queue hits leave from the front or as the oldest
 * of one measurement id; set hits leave by key and id. Sequences of several calls are not atomic
 * by themselves.
 */
#include "hit_queue.h"

#include <algorithm>

#include "cga_log.h"

namespace {

template <class Container>
size_t countOfTid(const Container& hits, const std::string& tid) {
  return static_cast<size_t>(
      std::count_if(hits.begin(), hits.end(), [&](const CGAQueuedHit& hit) { return hit.tid == tid; }));
}

}  // namespace

void CGAQueue::enqueue(const CGAQueuedHit& hit) {
  std::lock_guard lock(mutex_);
  queue_.push_back(hit);
}

std::optional<CGAQueuedHit> CGAQueue::dequeue() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  CGAQueuedHit hit = std::move(queue_.front());
  queue_.pop_front();
  return hit;
}

std::optional<CGAQueuedHit> CGAQueue::dequeueOldestOfTid(const std::string& tid) {
  std::lock_guard lock(mutex_);
  // Keys are decimal times: the shorter, then the smaller text, is the older.
  const auto older = [](const CGAQueuedHit& a, const CGAQueuedHit& b) {
    // Length decides first because plain text order would put "1000" before "999". This holds for
    // keys without leading zeros.
    return a.key.size() != b.key.size() ? a.key.size() < b.key.size() : a.key < b.key;
  };
  auto it = queue_.end();
  // Scans the whole queue, since insertion order need not follow key order. The comparison is
  // strict, so of two equal keys the one nearer the front wins.
  for (auto candidate = queue_.begin(); candidate != queue_.end(); ++candidate)
    if (candidate->tid == tid && (it == queue_.end() || older(*candidate, *it))) it = candidate;
  if (it == queue_.end()) return std::nullopt;
  CGAQueuedHit hit = std::move(*it);
  queue_.erase(it);
  return hit;
}

size_t CGAQueue::count() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

size_t CGAQueue::countItemsOfTid(const std::string& tid) const {
  std::lock_guard lock(mutex_);
  return countOfTid(queue_, tid);
}

bool CGAQueue::contains(const std::string& tid) const { return countItemsOfTid(tid) > 0; }

void CGASet::add(const CGAQueuedHit& hit) {
  CGA_LOG(CGALogLevelVerbose, "key[%s]", hit.key.c_str());
  std::lock_guard lock(mutex_);
  // Equality leaves out the path: a hit that differs only there is not added, and the path held
  // first stays.
  if (std::find(set_.begin(), set_.end(), hit) == set_.end()) set_.push_back(hit);
}

bool CGASet::remove(const std::string& key, const std::string& tid, CGAQueuedHit* removed) {
  std::lock_guard lock(mutex_);
  // Only logs; the search below then finds nothing and returns false.
  if (set_.empty()) CGA_LOG(CGALogLevelError, "no contents");
  auto it = std::find_if(set_.begin(), set_.end(),
                         [&](const CGAQueuedHit& hit) { return hit.key == key && hit.tid == tid; });
  if (it == set_.end()) return false;
  // Copied before the erase, which would invalidate the iterator.
  if (removed) *removed = *it;
  set_.erase(it);
  return true;
}

size_t CGASet::count() const {
  std::lock_guard lock(mutex_);
  return set_.size();
}

size_t CGASet::countItemsOfTid(const std::string& tid) const {
  std::lock_guard lock(mutex_);
  return countOfTid(set_, tid);
}

bool CGASet::contains(const std::string& tid) const { return countItemsOfTid(tid) > 0; }

std::set<std::string> CGASet::paths() const {
  std::lock_guard lock(mutex_);
  std::set<std::string> paths;
  for (const CGAQueuedHit& hit : set_)
    if (!hit.path.empty()) paths.insert(hit.path);
  return paths;
}
