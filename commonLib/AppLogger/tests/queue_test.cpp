// The turn of one log's writers in a process: writers queued behind a lock that another holder
// keeps, the batches the one whose turn it is writes, and the first thread's records, which go
// ahead of the workers' and wait for none. Each record waits a minute for the lock, so that the
// states the cases wait for come however slowly the host runs; the batches are seen through an
// appender of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log_file_lock.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::applogger::test {
namespace {

using velmora::test::waitUntil;

constexpr unsigned kLongWaitMs = 60000;
constexpr auto kStateComes = std::chrono::seconds(60);
constexpr size_t kBatch = 64;  // the records one writer writes in one go
const auto spin = [] { std::this_thread::yield(); };

// The batches appended, each as its records' texts, in order.
struct Appended {
  std::mutex mutex;
  std::vector<std::vector<std::string>> batches;
};
Appended appended;

int appendToTheTest(const char*, const tagAPPLOGGER_INFO_t*, KeptLog*, const iovec* records, int count) {
  std::vector<std::string> batch;
  for (int i = 0; i < count; ++i)
    batch.emplace_back(static_cast<const char*>(records[i].iov_base), records[i].iov_len);
  std::lock_guard lock(appended.mutex);
  appended.batches.push_back(std::move(batch));
  return APPLOGGER_WRITE_OK;
}

std::vector<std::vector<std::string>> batchesAppended() {
  std::lock_guard lock(appended.mutex);
  return appended.batches;
}

std::vector<std::string> recordsAppended() {
  std::vector<std::string> all;
  for (const auto& batch : batchesAppended()) all.insert(all.end(), batch.begin(), batch.end());
  return all;
}

int writeRecord(const std::string& logPath, const std::string& text) {
  const tagAPPLOGGER_INFO_t info{};
  return appendLocked(logPath.c_str(), &info, text.data(), text.size(), kLongWaitMs, &appendToTheTest);
}

// The log's file lock held as another process holds it: on a descriptor of its own.
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::string& logPath) {
    char path[1024];
    if (lockFilePath(logPath.c_str(), path, sizeof path))
      fd_ = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldFileLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;
  bool held() const { return held_; }
  void unlock() {
    if (held_) flock(fd_, LOCK_UN);
    held_ = false;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The system call a thread of this process is blocked in, as the kernel shows it, with its second
// argument; -1 while the thread runs, or once it has ended.
struct Blocked {
  long call = -1;
  unsigned long long second = 0;
};

Blocked blockedIn(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string number, first, second;
  Blocked blocked;
  if (!(file >> number >> first >> second) || number == "running") return blocked;
  blocked.call = std::stol(number);
  blocked.second = std::stoull(second, nullptr, 16);
  return blocked;
}

// Queued for the log's turn: asleep on its own condition until its record's deadline.
bool waitsInTheQueue(pid_t thread) {
  const Blocked blocked = blockedIn(thread);
  return blocked.call == SYS_futex && (blocked.second & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET;
}

// Has the log's turn and polls the file lock another holder keeps: trying it, or asleep between
// two tries.
bool pollsTheFileLock(pid_t thread) {
  const long call = blockedIn(thread).call;
  return call == SYS_flock || call == SYS_clock_nanosleep || call == SYS_nanosleep;
}

// Workers that each write one record ("<name>-<n>") once all are started.
class Workers {
 public:
  Workers(const std::string& logPath, const char* name, int count)
      : tids_(count), results_(count, -1), start_(count + 1) {
    for (int w = 0; w < count; ++w)
      threads_.emplace_back([this, logPath, name, w] {
        tids_[w] = static_cast<pid_t>(syscall(SYS_gettid));
        start_.arrive_and_wait();
        results_[w] = writeRecord(logPath, name + ("-" + std::to_string(w)));
      });
    start_.arrive_and_wait();
  }
  ~Workers() { join(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Until one of them has the turn and polls the file lock and at least `queued` others wait in
  // the queue behind it; whether that came.
  bool waitUntilQueuedBehindOne(size_t queued) const {
    return waitUntil(
        [&] {
          size_t waiting = 0, polling = 0;
          for (pid_t tid : tids_) {
            if (waitsInTheQueue(tid))
              ++waiting;
            else if (pollsTheFileLock(tid))
              ++polling;
          }
          return polling == 1 && waiting >= queued;
        },
        kStateComes, spin);
  }
  // The one that polls the file lock, or 0.
  pid_t polling() const {
    for (pid_t tid : tids_)
      if (pollsTheFileLock(tid)) return tid;
    return 0;
  }
  void join() {
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  // How many were answered as written, once joined.
  size_t written() const {
    return static_cast<size_t>(std::count(results_.begin(), results_.end(), APPLOGGER_WRITE_OK));
  }

 private:
  std::vector<pid_t> tids_;
  std::vector<int> results_;
  std::latch start_;
  std::vector<std::thread> threads_;
};

class WritersTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(onTheFirstThread()) << "the case's body runs on the process's first thread";
    ASSERT_EQ(writeRecord(logPath, "first"), APPLOGGER_WRITE_OK) << "the log's lock file is made";
    std::lock_guard lock(appended.mutex);
    appended.batches.clear();
  }
  static bool onTheFirstThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }
  const std::string logPath = (velmora::test::currentTestRoot() / "turn.log").string();
};

}  // namespace

TEST_F(WritersTurn, WritersQueuedBeyondOneBatchGoOutInFullBatchesOnceTheLockIsFree) {
  constexpr int kWriters = 150;
  HeldFileLock other(logPath);
  ASSERT_TRUE(other.held());
  Workers workers(logPath, "writer", kWriters);
  ASSERT_TRUE(workers.waitUntilQueuedBehindOne(kWriters - 1)) << "every writer but one queues behind it";
  EXPECT_TRUE(batchesAppended().empty()) << "nothing is written while the lock is held";
  other.unlock();
  workers.join();
  EXPECT_EQ(workers.written(), size_t{kWriters});
  std::vector<std::string> records = recordsAppended();
  ASSERT_EQ(records.size(), size_t{kWriters});
  std::sort(records.begin(), records.end());
  EXPECT_EQ(std::adjacent_find(records.begin(), records.end()), records.end()) << "each record once";
  // The one that had the turn alone, then those queued behind it a full batch at a time.
  std::vector<size_t> sizes;
  for (const auto& batch : batchesAppended()) sizes.push_back(batch.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{1, kBatch, kBatch, kWriters - 1 - 2 * kBatch}));
}

TEST_F(WritersTurn, TheFirstThreadsRecordGoesAheadOfQueuedWorkers) {
  // In arrival order it would come after the hundred and twenty workers; it goes out with the
  // batch of the worker whose turn it is, right behind that worker's own.
  constexpr int kWriters = 120;
  HeldFileLock other(logPath);
  ASSERT_TRUE(other.held());
  Workers workers(logPath, "worker", kWriters);
  ASSERT_TRUE(workers.waitUntilQueuedBehindOne(kWriters - 1));
  EXPECT_EQ(writeRecord(logPath, "window"), APPLOGGER_WRITE_OK)
      << "left to the worker, while the lock is held";
  other.unlock();
  workers.join();
  const std::vector<std::string> records = recordsAppended();
  ASSERT_EQ(records.size(), size_t{kWriters} + 1);
  EXPECT_EQ(records[1], "window");
}

TEST_F(WritersTurn, TheFirstThreadLeavesItsRecordsToAWorkerWaitingForTheLockAndWaitsForNone) {
  HeldFileLock other(logPath);
  ASSERT_TRUE(other.held());
  Workers worker(logPath, "worker", 1);
  ASSERT_TRUE(waitUntil([&] { return worker.polling() != 0; }, kStateComes, spin));
  // Each returns while the lock is still held, written by nobody yet: a record written by the
  // first thread itself would have waited for the lock, a minute, and been dropped.
  for (const char* text : {"window-1", "window-2", "window-3"})
    EXPECT_EQ(writeRecord(logPath, text), APPLOGGER_WRITE_OK) << text;
  EXPECT_TRUE(batchesAppended().empty());
  other.unlock();
  worker.join();
  EXPECT_EQ(worker.written(), 1u);
  EXPECT_EQ(recordsAppended(), (std::vector<std::string>{"worker-0", "window-1", "window-2", "window-3"}));
}

}  // namespace velmora::applogger::test
