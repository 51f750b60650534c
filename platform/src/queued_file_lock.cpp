// Lock files whose takers of one process queue in memory per path (see named_lock.h).
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/named_lock.h"

namespace velmora::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Waiter {
  std::condition_variable turn;
  bool granted = false;
};

// The threads of this process on one lock path.
struct PathQueue {
  bool taken = false;          // a thread holds the lock or is polling the file for it
  std::list<Waiter*> waiters;  // in order of arrival
  unsigned users = 0;          // the taker and the waiters; the entry goes at 0
};

struct PathQueues {
  std::mutex mutex;
  std::unordered_map<std::string, PathQueue> byPath;  // nodes are stable: PathQueue& may be kept
};

// Made on first use and never destroyed: a lock may be taken from a static initialiser, and
// while the process exits (a log line from an exit handler or a static destructor) after the
// statics of this library are gone.
PathQueues& pathQueues() {
  static PathQueues* const queues = new PathQueues;
  return *queues;
}

void dropUser(const std::string& path, PathQueue& queue) {
  if (--queue.users == 0) pathQueues().byPath.erase(path);
}

// Waits until deadline for this thread's turn on path. May throw std::bad_alloc.
PathQueue* takeTurn(const std::string& path, Clock::time_point deadline) {
  std::unique_lock lock(pathQueues().mutex);
  PathQueue& queue = pathQueues().byPath[path];
  ++queue.users;
  if (!queue.taken && queue.waiters.empty()) {
    queue.taken = true;
    return &queue;
  }
  Waiter me;
  std::list<Waiter*>::iterator place;
  try {
    place = queue.waiters.insert(queue.waiters.end(), &me);
  } catch (...) {
    dropUser(path, queue);
    throw;
  }
  if (me.turn.wait_until(lock, deadline, [&] { return me.granted; })) return &queue;
  queue.waiters.erase(place);
  dropUser(path, queue);
  return nullptr;
}

// Gives the turn to the next waiting thread, or frees the path.
void passTurn(const std::string& path, PathQueue& queue) {
  std::lock_guard lock(pathQueues().mutex);
  if (!queue.waiters.empty()) {
    Waiter* next = queue.waiters.front();
    queue.waiters.pop_front();
    next->granted = true;
    next->turn.notify_one();
  } else {
    queue.taken = false;
  }
  dropUser(path, queue);
}

// Milliseconds left until deadline, at least 1 so that a thread given its turn right at the
// deadline still tries the file once.
unsigned millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 1 ? 1u : static_cast<unsigned>(left);
}

}  // namespace

QueuedFileLock::~QueuedFileLock() { unlock(); }

LockResult QueuedFileLock::lock(const std::string& path, unsigned timeoutMs, unsigned pollMs) {
  unlock();
  if (path.empty()) return LockResult::Error;
  if (timeoutMs == 0) return LockResult::TimedOut;  // no attempt at all
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  PathQueue* queue = nullptr;
  try {
    path_ = path;
    queue = takeTurn(path_, deadline);
  } catch (...) {
    return LockResult::Error;
  }
  if (!queue) return LockResult::TimedOut;
  LockResult result = LockResult::Error;
  try {
    result = file_.lock(path_, millisecondsLeft(deadline), pollMs);
  } catch (...) {
    result = LockResult::Error;
  }
  if (result == LockResult::Held) {
    queue_ = queue;
    return result;
  }
  try {
    passTurn(path_, *queue);
  } catch (...) {
  }
  return result;
}

void QueuedFileLock::unlock() {
  if (!queue_) return;
  file_.unlock();  // the file first, so that the next thread finds it free
  try {
    passTurn(path_, *static_cast<PathQueue*>(queue_));
  } catch (...) {  // std::mutex::lock only throws when the system cannot lock at all
  }
  queue_ = nullptr;
}

}  // namespace velmora::platform
