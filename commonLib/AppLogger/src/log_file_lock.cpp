#include "log_file_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "admbase/admbase.h"
#include "applogger_internal.h"
#include "platform/diagnostics.h"
#include "platform/folders.h"
#include "platform/named_lock.h"
#include "platform/paths.h"

namespace velmora::applogger {

using Clock = std::chrono::steady_clock;

namespace {

// A thread waiting for an entry: with a record to be written, or for the turn itself (a rotation
// or an extraction). It lives on the waiting thread's stack; others touch it only under the
// entry's mutex, while the thread still waits.
struct Waiter {
  const char* data = nullptr;  // null: waits for the turn
  size_t length = 0;
  const tagAPPLOGGER_INFO_t* info = nullptr;
  // Until the record is given up. A writer whose turn comes at once sets it only once it has to
  // wait for another process (fixDeadline), so that the common record reads no clock.
  Clock::time_point deadline{};
  Clock::duration timeout{};
  std::thread::id thread = std::this_thread::get_id();
  bool interactive = false;  // a record of the process's first thread, which runs an application's window
  bool handedOver = false;   // a HandedOverRecord: nobody waits for it, whoever settles it frees it
  std::condition_variable wake;
  int result = -1;       // the record's result, once it is written or given up
  bool granted = false;  // handed the turn
  // Set last, once result or granted is: from then on nobody else touches the waiter, so its
  // thread may go without taking the mutex again.
  std::atomic<bool> settled{false};
};

// A record of the first thread left to the thread writing at the time, with copies of everything
// the write reads: the caller has returned by then.
struct HandedOverRecord : Waiter {
  tagAPPLOGGER_INFO_t infoCopy{};
  std::unique_ptr<char[]> copy;
};

// Under the entry's mutex, after result or granted was set.
void settle(Waiter& waiter) {
  if (waiter.handedOver) {
    delete static_cast<HandedOverRecord*>(&waiter);
    return;
  }
  waiter.wake.notify_one();
  waiter.settled.store(true, std::memory_order_release);
}

void fixDeadline(Waiter& waiter, Clock::time_point now) {
  if (waiter.deadline == Clock::time_point{}) waiter.deadline = now + waiter.timeout;
}

// The monotonic clock at the resolution of the scheduler's tick, for checks made once a second:
// reading it takes no time-stamp counter read.
Clock::duration coarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

struct LockEntry {
  std::string logPath;
  size_t slot = 0;

  std::mutex mutex;
  bool taken = false;             // a thread has the turn
  bool ownerTakesHanded = false;  // it is a worker writing records, which takes handed-over ones
  std::thread::id owner;          // that thread
  std::deque<Waiter*> queue;      // the others, in order of arrival

  // The first thread's records handed to the worker writing (see handOver), behind a mutex of their
  // own: the entry's is fought over by every worker, and a worker holding it may be off the
  // processor for long while a thousand others run.
  std::mutex handedMutex;
  std::atomic<bool> writerTakesHanded{false};  // changed under handedMutex
  std::vector<Waiter*> handed;

  // Used by the thread whose turn it is.
  std::string lockPath;  // found once (again only when the lock file went)
  int fd = -1;
  Clock::duration linkCheckedAt{};  // coarseNow()
  KeptLog log;
};

namespace {

constexpr size_t kKeptLocks = 16;  // log paths whose lock file and log a process keeps open
constexpr size_t kLockPathSize = 1024;
constexpr auto kFirstPollPause = std::chrono::microseconds(20);
// A lock file removed by a cleaner of temporary folders would leave this process locking a file
// nobody else sees; whether it is still there is looked at this often.
constexpr auto kLinkCheckPeriod = std::chrono::seconds(1);

struct LockCache {
  std::mutex mutex;
  LockEntry* entries[kKeptLocks] = {};
  size_t count = 0;
};

std::atomic<LockCache*> g_cache{nullptr};
// The kept descriptors plus one (0: none), lock file and log per entry, for the child of a fork:
// it shares the parent's open files, and a flock taken or released through them would be the
// parent's.
std::atomic<int> g_keptFds[kKeptLocks][2];

void forgetInheritedFiles() {
  for (auto& pair : g_keptFds)
    for (std::atomic<int>& kept : pair)
      if (const int fd = kept.exchange(0) - 1; fd >= 0) close(fd);
  // The old entries' turns may be held by threads that did not come along; they are left be.
  g_cache.store(new (std::nothrow) LockCache, std::memory_order_release);
}

// Made on first use and never destroyed: records are written from exit handlers too.
LockCache* lockCache() {
  LockCache* cache = g_cache.load(std::memory_order_acquire);
  if (cache) return cache;
  static const bool registered = pthread_atfork(nullptr, nullptr, &forgetInheritedFiles) == 0;
  if (!registered) return nullptr;  // without it a child would share the parent's locks
  auto* fresh = new (std::nothrow) LockCache;
  if (!fresh) return nullptr;
  if (g_cache.compare_exchange_strong(cache, fresh, std::memory_order_acq_rel)) return fresh;
  delete fresh;
  return cache;
}

LockEntry* findEntry(LockCache* cache, const char* logPath);

// The process's entry for logPath; null when it keeps too many or memory is short.
LockEntry* entryFor(const char* logPath) {
  LockCache* cache = lockCache();
  if (!cache) return nullptr;
  // The entry this thread wrote through last: entries are never removed and their path never
  // changes, so it needs no lock (a fork makes a new cache, which the check sees).
  thread_local LockCache* lastCache = nullptr;
  thread_local LockEntry* lastEntry = nullptr;
  if (lastCache == cache && lastEntry->logPath == logPath) return lastEntry;
  std::lock_guard lock(cache->mutex);
  LockEntry* found = findEntry(cache, logPath);
  if (found) {
    lastCache = cache;
    lastEntry = found;
  }
  return found;
}

// Under the cache's mutex.
LockEntry* findEntry(LockCache* cache, const char* logPath) {
  for (size_t i = 0; i < cache->count; ++i)
    if (cache->entries[i]->logPath == logPath) return cache->entries[i];
  if (cache->count == kKeptLocks) return nullptr;
  auto* entry = new (std::nothrow) LockEntry;
  if (!entry) return nullptr;
  try {
    entry->logPath = logPath;
    entry->log.mirror = &g_keptFds[cache->count][1];
  } catch (...) {
    delete entry;
    return nullptr;
  }
  entry->slot = cache->count;
  cache->entries[cache->count++] = entry;
  return entry;
}

// A regular lock file at path, made (with its folder, 0700) when missing; -1 on failure.
// What is not a regular file at the path is replaced: it would refuse every later write. Both are
// said once, as the log cannot say them.
int openLockFile(const std::string& path) {
  std::string replaced;
  int fd = velmora::platform::openLockFile(path, &replaced);
  if (fd < 0 && errno == ENOENT) {
    const std::string folder = velmora::platform::deletingLastPathComponent(path);
    if (!folder.empty() && velmora::platform::createDirectories(folder, 0700))
      fd = velmora::platform::openLockFile(path, &replaced);
  }
  if (fd < 0) velmora::platform::sayOnce(velmora::platform::unusableLockFileLine(path, "nothing is logged"));
  if (!replaced.empty())
    velmora::platform::sayOnce("the lock file " + path + " was " + replaced +
                               "; it is replaced by a lock file");
  return fd;
}

bool openKeptLockFile(LockEntry& entry) {
  if (entry.lockPath.empty()) {
    char path[kLockPathSize];
    if (!lockFilePath(entry.logPath.c_str(), path, sizeof path)) return false;
    entry.lockPath = path;
  }
  entry.fd = openLockFile(entry.lockPath);
  if (entry.fd < 0) return false;
  g_keptFds[entry.slot][0].store(entry.fd + 1);
  entry.linkCheckedAt = coarseNow();
  return true;
}

void closeKeptLockFile(LockEntry& entry) {
  g_keptFds[entry.slot][0].store(0);
  close(entry.fd);
  entry.fd = -1;
  entry.lockPath.clear();  // found afresh: the temporary folder may have changed too
}

// One attempt at fd's flock: 0 held, 1 busy, 2 failure.
int tryFlock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK || errno == EINTR ? 1 : 2;
}

// About five hundred attempts within the time-out: a waiting process must not lose the lock for
// long to one that writes record after record (there is no queue of processes to wait in).
Clock::duration longestPauseFor(unsigned timeoutMs) {
  return std::clamp<Clock::duration>(std::chrono::milliseconds(timeoutMs) / 500,
                                     std::chrono::microseconds(50), std::chrono::milliseconds(2));
}

// Polls fd's flock until it is held (0), fails (2) or keepTrying says no more (1). The pause
// between attempts grows from a few microseconds, so that a lock held for one record is taken
// almost at once.
template <class KeepTrying>
int pollFlock(int fd, Clock::duration longestPause, KeepTrying keepTrying) {
  Clock::duration pause = kFirstPollPause;
  for (;;) {
    if (const int result = tryFlock(fd); result != 1) return result;
    const Clock::time_point now = Clock::now();
    const Clock::time_point until = keepTrying(now);
    if (until <= now) return 1;
    std::this_thread::sleep_for(std::min(pause, until - now));
    pause = std::min(pause * 2, longestPause);
  }
}

// The file's flock for the thread whose turn it is: 0, 1 or 2 as pollFlock.
template <class KeepTrying>
int takeKeptFile(LockEntry& entry, Clock::duration longestPause, KeepTrying keepTrying) {
  for (bool reopened = false;; reopened = true) {
    if (entry.fd < 0 && !openKeptLockFile(entry)) return 2;
    if (const int result = pollFlock(entry.fd, longestPause, keepTrying); result != 0) return result;
    const Clock::duration now = coarseNow();
    if (now - entry.linkCheckedAt < kLinkCheckPeriod) return 0;
    struct stat st {};
    if (fstat(entry.fd, &st) == 0 && st.st_nlink > 0) {
      entry.linkCheckedAt = now;
      return 0;
    }
    // The lock file was removed or replaced: the other writers now lock another one.
    flock(entry.fd, LOCK_UN);
    closeKeptLockFile(entry);
    if (reopened) return 2;
  }
}

// The records one writer writes in one go, on its stack: a record must not cost an allocation.
// Records queued behind a full batch go with the next one.
class Batch {
 public:
  static constexpr size_t kCapacity = 64;

  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == kCapacity; }
  size_t size() const { return size_; }
  Waiter* front() const { return items_[0]; }
  Waiter* const* begin() const { return items_; }
  Waiter* const* end() const { return items_ + size_; }
  void push(Waiter* waiter) { items_[size_++] = waiter; }
  void clear() { size_ = 0; }
  // Keeps, in order, the waiters for which keep says true.
  template <class Keep>
  void retain(Keep keep) {
    size_t kept = 0;
    for (size_t i = 0; i < size_; ++i)
      if (keep(items_[i])) items_[kept++] = items_[i];
    size_ = kept;
  }

 private:
  Waiter* items_[kCapacity];
  size_t size_ = 0;
};

constexpr int kMaxRounds = 8;  // batches one writer writes before it hands the turn on
// A queued record is usually written within microseconds: its thread watches for that a while
// before it sleeps, as waking a thread costs more than the write.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(50);

// Gives the turn to the thread that waited longest, or frees it. Under the entry's mutex.
void passTurn(LockEntry& entry) {
  if (entry.queue.empty()) {
    entry.taken = false;
    entry.owner = std::thread::id();
    return;
  }
  Waiter* next = entry.queue.front();
  entry.queue.pop_front();
  next->granted = true;
  entry.owner = next->thread;
  entry.ownerTakesHanded = next->data && !next->interactive;
  settle(*next);
}

enum class Waited { Finished, Granted };

// Whether the calling thread is the process's first one. An application's window runs there: its
// records go ahead of those of the workers queued before them (the order between threads is the
// scheduler's anyway), so that a thousand workers logging at once do not hold the window up.
bool onFirstThread() {
  thread_local const bool first = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
  return first;
}

// Beyond it the first thread waits its turn: a window drawing rows may log a few hundred records
// while the worker writing is off the processor.
constexpr size_t kMostHandedOver = 32 * Batch::kCapacity;

// The first thread does not wait for a worker writing records, lest the window stand still: its
// record is copied and left to that writer, which writes it with its next batch, ahead of the
// queued workers' (or drops it after the time-out, as its own). False when no worker is writing or
// memory is short.
bool handOver(LockEntry& entry, const Waiter& me) {
  if (!entry.writerTakesHanded.load(std::memory_order_relaxed)) return false;
  auto* record = new (std::nothrow) HandedOverRecord;
  if (!record) return false;
  record->copy.reset(new (std::nothrow) char[me.length]);
  if (!record->copy) {
    delete record;
    return false;
  }
  std::memcpy(record->copy.get(), me.data, me.length);
  std::memcpy(&record->infoCopy, me.info, sizeof record->infoCopy);
  record->data = record->copy.get();
  record->length = me.length;
  record->info = &record->infoCopy;
  record->timeout = me.timeout;
  record->handedOver = true;
  fixDeadline(*record, Clock::now());
  std::lock_guard lock(entry.handedMutex);
  if (entry.writerTakesHanded.load(std::memory_order_relaxed) &&
      entry.handed.size() < entry.handed.capacity()) {
    entry.handed.push_back(record);  // room kept: no allocation under the mutex
    return true;
  }
  delete record;
  return false;
}

// A worker that has the turn for writing takes handed-over records from now on.
void openHandedOver(LockEntry& entry) {
  std::lock_guard lock(entry.handedMutex);
  if (entry.handed.capacity() == 0) try {
      entry.handed.reserve(kMostHandedOver);
    } catch (...) {
      return;  // memory is short: the first thread waits in the queue
    }
  entry.writerTakesHanded.store(true, std::memory_order_relaxed);
}

// The records handed over, in order, as far as batch has room. Under the entry's mutex.
void takeHandedOver(LockEntry& entry, Batch& batch) {
  std::lock_guard lock(entry.handedMutex);
  size_t taken = 0;
  while (taken < entry.handed.size() && !batch.full()) batch.push(entry.handed[taken++]);
  entry.handed.erase(entry.handed.begin(), entry.handed.begin() + static_cast<std::ptrdiff_t>(taken));
}

// Whether the turn goes on to a worker with a record, which takes the handed-over records in turn
// (so that the first thread does not wait while it is woken). Under the entry's mutex.
bool nextTakesHandedOver(const LockEntry& entry) {
  return !entry.queue.empty() && entry.queue.front()->data && !entry.queue.front()->interactive;
}

// Takes no more handed-over records; false when some came in meanwhile (they are written first).
bool closeHandedOver(LockEntry& entry) {
  std::lock_guard lock(entry.handedMutex);
  if (!entry.handed.empty()) return false;
  entry.writerTakesHanded.store(false, std::memory_order_relaxed);
  return true;
}

// Waits in the queue until deadline (or, with a record, until another thread wrote it). Granted:
// the turn was handed over, the mutex is held. Finished: the record is finished or the wait timed
// out (me.result), the mutex may be released.
Waited waitInQueue(LockEntry& entry, std::unique_lock<std::mutex>& lock, Waiter& me) {
  if (me.interactive)
    entry.queue.push_front(&me);
  else
    entry.queue.push_back(&me);
  lock.unlock();
  const Clock::time_point watchUntil = std::min(Clock::now() + kWatchBeforeSleep, me.deadline);
  for (unsigned spin = 1; !me.settled.load(std::memory_order_acquire); ++spin) {
    if (spin % 64 == 0 && Clock::now() >= watchUntil) break;
    __builtin_ia32_pause();
  }
  if (me.settled.load(std::memory_order_acquire)) {
    if (!me.granted) return Waited::Finished;
    lock.lock();
    return Waited::Granted;
  }
  lock.lock();
  const auto ready = [&] { return me.settled.load(std::memory_order_acquire); };
  if (!me.wake.wait_until(lock, me.deadline, ready)) {
    const auto queued = std::find(entry.queue.begin(), entry.queue.end(), &me);
    if (queued != entry.queue.end()) {
      entry.queue.erase(queued);
      me.result = APPLOGGER_WRITE_LOCK_BUSY;
      return Waited::Finished;
    }
    // Taken into a batch being written: its writer finishes it within its own deadline.
    me.wake.wait(lock, ready);
  }
  return me.granted ? Waited::Granted : Waited::Finished;
}

// Under the entry's mutex.
void finish(const Batch& batch, int result) {
  for (Waiter* waiter : batch) {
    waiter->result = result;
    settle(*waiter);
  }
}

// Gives up the records of batch whose time-out has passed; the latest deadline of the others (now
// when none is left).
Clock::time_point dropExpired(LockEntry& entry, Batch& batch, Clock::time_point now) {
  Clock::time_point latest = now;
  std::lock_guard lock(entry.mutex);
  batch.retain([&](Waiter* waiter) {
    fixDeadline(*waiter, now);
    if (waiter->deadline <= now) {
      waiter->result = APPLOGGER_WRITE_LOCK_BUSY;
      settle(*waiter);
      return false;
    }
    latest = std::max(latest, waiter->deadline);
    return true;
  });
  return latest;
}

// The thread whose turn it is writes batch under the file's lock; the result of the records left
// in batch (finished by the caller under the entry's mutex).
int writeBatch(LockEntry& entry, Batch& batch, Clock::duration longestPause, RecordAppender append) {
  const int locked = takeKeptFile(entry, longestPause,
                                  [&](Clock::time_point now) { return dropExpired(entry, batch, now); });
  if (batch.empty()) {
    if (locked == 0) flock(entry.fd, LOCK_UN);
    return APPLOGGER_WRITE_FAILED;
  }
  if (locked != 0) return locked == 1 ? APPLOGGER_WRITE_LOCK_BUSY : APPLOGGER_WRITE_FAILED;
  int result = APPLOGGER_WRITE_FAILED;
  try {
    // The settings of the first writer decide a rotation; writers of one log share them.
    const tagAPPLOGGER_INFO_t* info = batch.front()->info;
    iovec records[Batch::kCapacity];
    int count = 0;
    for (const Waiter* waiter : batch) records[count++] = {const_cast<char*>(waiter->data), waiter->length};
    result = append(entry.logPath.c_str(), info, &entry.log, records, count);
  } catch (...) {
    result = APPLOGGER_WRITE_FAILED;
  }
  flock(entry.fd, LOCK_UN);
  return result;
}

// The records at the front of the queue, up to a waiter for the turn. Under the entry's mutex.
void takeQueuedRecords(LockEntry& entry, Batch& batch) {
  while (!batch.full() && !entry.queue.empty() && entry.queue.front()->data) {
    batch.push(entry.queue.front());
    entry.queue.pop_front();
  }
}

// The same with a lock file and log of the record's own (the process keeps too many logs).
int appendUnkept(const char* logPath, const tagAPPLOGGER_INFO_t* info, const char* record, size_t length,
                 unsigned timeoutMs, RecordAppender append) {
  LogFileLock lock;
  const int locked = lock.lock(logPath, timeoutMs);
  if (locked != 0) return locked == 1 ? APPLOGGER_WRITE_LOCK_BUSY : APPLOGGER_WRITE_FAILED;
  const iovec one{const_cast<char*>(record), length};
  return append(logPath, info, nullptr, &one, 1);
}

}  // namespace

void keepLog(KeptLog& kept, int fd, const struct stat& st) {
  dropLog(kept);
  kept.fd = fd;
  kept.device = st.st_dev;
  kept.inode = st.st_ino;
  if (kept.mirror) kept.mirror->store(fd + 1);
}

void dropLog(KeptLog& kept) {
  if (kept.fd < 0) return;
  if (kept.mirror) kept.mirror->store(0);  // before the close: the number may be reused at once
  close(kept.fd);
  kept.fd = -1;
}

bool lockFilePath(const char* logPath, char* out, size_t size) {
  char folder[kLockPathSize];
  return logPath && out && admbase::getTemporaryDirectoryPath(folder, sizeof folder) &&
         admbase::PathAppend(folder, kLockFolderName) && admbase::createMutexName(folder, logPath, out, size);
}

int appendLocked(const char* logPath, const tagAPPLOGGER_INFO_t* info, const char* record, size_t length,
                 unsigned timeoutMs, RecordAppender append) {
  if (!logPath || !*logPath) return APPLOGGER_WRITE_FAILED;
  if (timeoutMs == 0) return APPLOGGER_WRITE_LOCK_BUSY;
  LockEntry* entry = entryFor(logPath);
  if (!entry) return appendUnkept(logPath, info, record, length, timeoutMs, append);

  Waiter me;
  me.data = record;
  me.length = length;
  me.info = info;
  me.timeout = std::chrono::milliseconds(timeoutMs);
  me.interactive = onFirstThread();
  if (me.interactive && handOver(*entry, me)) return APPLOGGER_WRITE_OK;
  const Clock::duration longestPause = longestPauseFor(timeoutMs);
  std::unique_lock lock(entry->mutex);
  if (entry->taken) {
    // The thread whose turn it is writing again (a callback of its own) would wait for itself.
    if (entry->owner == me.thread) return APPLOGGER_WRITE_LOCK_BUSY;
    if (me.interactive && entry->ownerTakesHanded) {
      openHandedOver(*entry);  // for a worker that has just taken the turn and not yet opened
      if (handOver(*entry, me)) return APPLOGGER_WRITE_OK;
    }
    fixDeadline(me, Clock::now());
    if (waitInQueue(*entry, lock, me) == Waited::Finished) return me.result;
  } else {
    entry->taken = true;
    entry->ownerTakesHanded = !me.interactive;
    entry->owner = me.thread;
  }
  // This thread's turn: it writes its record with those queued behind it, and keeps writing what
  // comes in meanwhile for a few batches before it hands the turn on (the first thread, one batch).
  // A worker takes the first thread's records too, and does not hand on while any are left.
  const bool takesHanded = !me.interactive;
  if (takesHanded) openHandedOver(*entry);
  Batch batch;
  batch.push(&me);
  const int rounds = me.interactive ? 1 : kMaxRounds;
  for (int round = 0;; ++round) {
    if (takesHanded) takeHandedOver(*entry, batch);
    if (round < rounds) takeQueuedRecords(*entry, batch);
    if (batch.empty()) {
      if (!takesHanded || nextTakesHandedOver(*entry) || closeHandedOver(*entry)) break;
      continue;
    }
    lock.unlock();
    const int result = writeBatch(*entry, batch, longestPause, append);
    lock.lock();
    finish(batch, result);
    batch.clear();
  }
  passTurn(*entry);
  return me.result;
}

int LogFileLock::lock(const char* logPath, unsigned timeoutMs) {
  unlock();
  if (!logPath || !*logPath) return 2;
  if (timeoutMs == 0) return 1;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto untilDeadline = [deadline](Clock::time_point) { return deadline; };
  const Clock::duration longestPause = longestPauseFor(timeoutMs);
  if (LockEntry* entry = entryFor(logPath)) {
    {
      std::unique_lock lock(entry->mutex);
      Waiter me;
      me.deadline = deadline;
      if (entry->taken) {
        if (entry->owner == me.thread || waitInQueue(*entry, lock, me) == Waited::Finished) return 1;
      } else {
        entry->taken = true;
        entry->ownerTakesHanded = false;
        entry->owner = me.thread;
      }
    }
    if (const int result = takeKeptFile(*entry, longestPause, untilDeadline); result != 0) {
      std::lock_guard lock(entry->mutex);
      passTurn(*entry);
      return result;
    }
    entry_ = entry;
    held_ = true;
    return 0;
  }
  char path[kLockPathSize];
  if (!lockFilePath(logPath, path, sizeof path) || (ownFd_ = openLockFile(path)) < 0) return 2;
  if (const int result = pollFlock(ownFd_, longestPause, untilDeadline); result != 0) {
    close(ownFd_);
    ownFd_ = -1;
    return result;
  }
  held_ = true;
  return 0;
}

void LogFileLock::unlock() {
  if (!held_) return;
  held_ = false;
  if (entry_) {
    flock(entry_->fd, LOCK_UN);
    std::lock_guard lock(entry_->mutex);
    passTurn(*entry_);
    entry_ = nullptr;
  }
  if (ownFd_ >= 0) {
    close(ownFd_);  // closing the only descriptor releases its flock
    ownFd_ = -1;
  }
}

}  // namespace velmora::applogger
