// Named cross-process locks over flock lock files.
//
// Threads of this process first queue, first come first served, for the path in memory, and only
// the thread at the front polls the lock file (against other processes). The unlocking thread
// hands the turn straight to the next one, which finds the file free at once: threads of one
// process never wait out a poll period behind each other, however briefly the lock is held.
// The opaque handle is a heap HeldLock.
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "admbase/admbase.h"
#include "platform/named_lock.h"

namespace admbase {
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

struct HeldLock {
  velmora::platform::FileLock file;
  PathQueue* queue = nullptr;
  std::string path;
};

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

int multi_thread_lock(const char* lockPath, void** handle, unsigned timeoutMs) {
  if (!lockPath || !handle) return 3;
  if (lockPath[0] == '\0') return 2;
  if (timeoutMs == 0) return 1;  // no attempt at all
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto* held = new (std::nothrow) HeldLock;
  if (!held) return 2;
  try {
    held->path = lockPath;
    held->queue = takeTurn(held->path, deadline);
    if (!held->queue) {
      delete held;
      return 1;
    }
  } catch (...) {
    delete held;
    return 2;
  }
  velmora::platform::LockResult result = velmora::platform::LockResult::Error;
  try {
    result = held->file.lock(held->path, millisecondsLeft(deadline), timeoutMs / 10);
  } catch (...) {
    result = velmora::platform::LockResult::Error;
  }
  if (result == velmora::platform::LockResult::Held) {
    *handle = held;
    return 0;
  }
  try {
    passTurn(held->path, *held->queue);
  } catch (...) {
  }
  delete held;
  return result == velmora::platform::LockResult::TimedOut ? 1 : 2;
}

bool multi_thread_unlock(void* const& handle) {
  auto* held = static_cast<HeldLock*>(handle);
  if (!held) return true;
  held->file.unlock();  // the file first, so that the next thread finds it free
  try {
    passTurn(held->path, *held->queue);
  } catch (...) {  // std::mutex::lock only throws when the system cannot lock at all
  }
  delete held;
  return true;
}

// Kept for callers of the original interface; nothing uses them.
void* create_multi_thread_mutex(const char*) { return nullptr; }
int delete_multi_thread_mutex(void*&) { return 0; }
int multi_process_lock(const char*, void**, unsigned) { return 0; }
bool multi_process_unlock(void* const&) { return true; }

}  // namespace admbase
