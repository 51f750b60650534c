#pragma once
// Queued hits in memory: the first-in first-out queue of waiting and of pending hits, and the
// set of hits in flight. Each guards its collection with its own lock for single operations;
// compound steps hold the queue's guard (distinct from that lock), the pending queue's before the
// waiting queue's.

#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CGAQueuedHit {
  std::string key;      // time key, unique within its measurement id
  std::string tid;      // measurement id
  std::string payload;  // JSON text
  std::string path;     // the file that stores it; not part of its identity

  bool operator==(const CGAQueuedHit& other) const {
    return key == other.key && tid == other.tid && payload == other.payload;
  }
};

class CGAQueue {
 public:
  void enqueue(const CGAQueuedHit& hit);
  std::optional<CGAQueuedHit> dequeue();
  // The oldest hit of the measurement id (by key), taken out; none when it holds none.
  std::optional<CGAQueuedHit> dequeueOldestOfTid(const std::string& tid);
  size_t count() const;
  size_t countItemsOfTid(const std::string& tid) const;
  bool contains(const std::string& tid) const;  // by measurement id, not by key
  std::recursive_mutex& guard() { return guard_; }

 private:
  mutable std::recursive_mutex mutex_;
  std::recursive_mutex guard_;
  std::deque<CGAQueuedHit> queue_;
};

class CGASet {
 public:
  void add(const CGAQueuedHit& hit);  // an equal hit is held once
  // Takes out the hit with that key and measurement id (keys are unique only within one id);
  // a copy goes to removed when given.
  bool remove(const std::string& key, const std::string& tid, CGAQueuedHit* removed);
  size_t count() const;
  size_t countItemsOfTid(const std::string& tid) const;
  bool contains(const std::string& tid) const;
  std::set<std::string> paths() const;  // the files of the hits held

 private:
  mutable std::recursive_mutex mutex_;
  std::vector<CGAQueuedHit> set_;
};
