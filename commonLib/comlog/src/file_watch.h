#pragma once
// Tells whether one file may have changed, from an inotify watch on its folder instead of a stat of
// its path. The kernel queues a change to the file's folder entry (written, replaced, removed, its
// times or mode set) in the same call that makes it, so a change is seen by the very next question.
// When the folder cannot be watched every question answers "changed", and the caller looks at the
// file itself.
//
// quiet() may be asked by any thread at any time; the others only under the owner's lock.

#include <atomic>
#include <chrono>
#include <string>

namespace velmora::comlog {

class FileWatch {
 public:
  FileWatch() = default;
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches path from now on (a new path drops the old watch).
  void watch(const std::string& path);
  // Whether the file may have changed since the last question (or since watch()). True when there
  // is no working watch, and once after a fork: the child must not read its parent's queue.
  bool changed();
  // Whether changes are being watched (else changed() is always true).
  bool active() const { return fd_.load(std::memory_order_relaxed) >= 0; }
  // True when the watch works and nothing at all has come in since the last changed(): one ioctl,
  // which leaves the queue alone. False says nothing; changed() then tells.
  bool quiet() const;

 private:
  void drop();

  std::string path_, name_;
  std::atomic<int> fd_{-1};
  int watch_ = -1;
  std::atomic<unsigned> forkGeneration_{0};
  std::chrono::steady_clock::time_point lastAttempt_;
};

}  // namespace velmora::comlog
