// Writers of one log file in two processes and several threads at once: every record lands
// whole, exactly once, unless the writer reported it dropped (result 4). The parent has written
// before it forks, so the child starts with the parent's open lock file and log.
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "platform/named_lock.h"
#include "plugin_test_support.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::applogger::test {

namespace fs = std::filesystem;
using velmora::test::waitUntil;

// Between two looks, no sleep: the writers meet within the 50 ms a record waits for the lock.
const auto spin = [] { std::this_thread::yield(); };

namespace {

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

// Has the log's turn and polls the file lock another process holds: trying it, or asleep between
// two tries.
bool pollsTheFileLock(pid_t thread) {
  const long call = blockedIn(thread).call;
  return call == SYS_flock || call == SYS_clock_nanosleep || call == SYS_nanosleep;
}

// One of the writers has the turn and polls the file lock, and at least `queued` others wait in the
// queue behind it.
bool queuedBehindOne(const std::vector<pid_t>& writers, size_t queued) {
  size_t waiting = 0, polling = 0;
  for (pid_t writer : writers) {
    if (waitsInTheQueue(writer))
      ++waiting;
    else if (pollsTheFileLock(writer))
      ++polling;
  }
  return polling == 1 && waiting >= queued;
}

// Waits until that holds; bounded by the 50 ms a record waits for the lock, after which the first
// writers give up and the state may not come any more. Whether it came.
bool waitUntilQueuedBehindOne(const std::vector<pid_t>& writers, size_t queued) {
  return waitUntil([&] { return queuedBehindOne(writers, queued); }, std::chrono::milliseconds(50), spin);
}

constexpr int kThreads = 6;
constexpr int kRecordsPerThread = 80;

struct Tally {
  int written = 0, dropped = 0, failed = 0;
};

// Records are larger than a stdio buffer, some far larger than 8 KiB, so a writer that split a
// record into several writes would let them interleave.
size_t paddingFor(int record) { return record % 8 == 0 ? 70000 : 6000; }

Tally runWriters(const fs::path& path, char process) {
  std::atomic<int> written{0}, dropped{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto info = makeInfo(path, "e");
      for (int i = 0; i < kRecordsPerThread; ++i) {
        const std::string message = std::string(1, process) + "-" + std::to_string(t) + "-" +
                                    std::to_string(i) + "-" + std::string(paddingFor(i), 'p');
        const int rc = logger().alWrite("w.c", i, &info, "c", "d", 0, 'e', message.c_str());
        (rc == 0 ? written : rc == 4 ? dropped : failed)++;
      }
    });
  }
  for (auto& th : threads) th.join();
  return {written.load(), dropped.load(), failed.load()};
}

// A child process running body, which sends back what body returns.
struct Child {
  pid_t pid = -1;
  int from = -1;  // the reading end of its channel
};

template <class Result, class Body>
Child forkReporting(Body body) {
  Child child;
  int channel[2];
  if (pipe(channel) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    close(channel[0]);
    const Result result = body();
    const ssize_t n = write(channel[1], &result, sizeof result);
    _exit(n == static_cast<ssize_t>(sizeof result) ? 0 : 1);
  }
  close(channel[1]);
  child.from = channel[0];
  if (child.pid < 0) {
    close(child.from);
    child.from = -1;
  }
  return child;
}

// What the child sent, once it has ended; false when it failed or sent nothing whole.
template <class Result>
bool collect(Child child, Result& out) {
  if (child.pid < 0) return false;
  const ssize_t got = read(child.from, &out, sizeof out);
  close(child.from);
  int status = 0;
  return waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         got == static_cast<ssize_t>(sizeof out);
}

// Runs body in a child and waits for what it sends; false as for collect.
template <class Result, class Body>
bool runInChild(Body body, Result& out) {
  return collect(forkReporting<Result>(body), out);
}

}  // namespace

TEST(AlWriteConcurrency, TwoProcessesAndThreadsNeitherTearNorLose) {
  ASSERT_TRUE(logger().alWrite);
  const fs::path path = logFolder() / "shared.log";
  auto info = makeInfo(path, "e");
  ASSERT_EQ(logger().alWrite("w.c", 0, &info, "c", "d", 0, 'e', "before-the-fork"), 0);
  const Child child = forkReporting<Tally>([&] { return runWriters(path, 'C'); });
  ASSERT_GE(child.pid, 0);
  const Tally mine = runWriters(path, 'P');
  Tally theirs{};
  ASSERT_TRUE(collect(child, theirs)) << "the child's writers did not report";
  EXPECT_EQ(mine.failed + theirs.failed, 0);
  const int total = 2 * kThreads * kRecordsPerThread;
  EXPECT_EQ(mine.written + mine.dropped + theirs.written + theirs.dropped, total);
  EXPECT_GT(mine.written, 0);
  EXPECT_GT(theirs.written, 0);

  const std::string text = velmora::test::readFile(path);
  auto records = split(text, "\r\n");
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(records.back().empty());  // the file ends with a whole record
  records.pop_back();
  std::set<std::string> seen;
  for (const auto& record : records) {
    const auto f = split(record, ";");
    ASSERT_EQ(f.size(), 11u) << record.substr(0, 80);
    const std::string& message = f[8];
    const size_t end = message.rfind('-');
    ASSERT_NE(end, std::string::npos) << message.substr(0, 80);
    const std::string padding = message.substr(end + 1);
    if (message != "before-the-fork") {
      EXPECT_EQ(padding,
                std::string(paddingFor(std::stoi(message.substr(message.rfind('-', end - 1) + 1))), 'p'));
    }
    EXPECT_TRUE(seen.insert(message.substr(0, end)).second);
  }
  EXPECT_EQ(static_cast<int>(records.size()), 1 + mine.written + theirs.written);
}

namespace {

constexpr int kQueuedWriters = 150;
constexpr size_t kBatch = 64;  // the records one writer writes in one go

struct QueuedResults {
  bool setUp = false;   // the first record written and the lock taken
  bool queued = false;  // and more than a batch of writers queued behind the one that had the turn
  int results[kQueuedWriters];
};

// More writers than one batch takes queue up while another process holds the file's lock. Once it
// lets go, the records behind a full batch go out with the next one. Run in a child of its own: a
// process keeps the queue of sixteen logs only.
QueuedResults queueWritersBehindAHeldLock(const fs::path& path) {
  QueuedResults outcome;
  std::fill(std::begin(outcome.results), std::end(outcome.results), -1);
  auto info = makeInfo(path, "e");
  if (logger().alWrite("w.c", 0, &info, "c", "d", 0, 'e', "first") != 0) return outcome;
  velmora::platform::FileLock held;
  if (held.lock(lockFileFor(path.string()), 1000, 10) != velmora::platform::LockResult::Held) return outcome;
  outcome.setUp = true;

  std::latch start(kQueuedWriters + 1);
  std::vector<pid_t> tids(kQueuedWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kQueuedWriters; ++w) {
    writers.emplace_back([&, w] {
      auto mine = makeInfo(path, "e");
      const std::string message = "writer-" + std::to_string(w);
      tids[w] = gettid();
      start.arrive_and_wait();
      outcome.results[w] = logger().alWrite("w.c", w, &mine, "c", "d", 0, 'e', message.c_str());
    });
  }
  start.arrive_and_wait();
  outcome.queued = waitUntilQueuedBehindOne(tids, kBatch + 1);
  held.unlock();
  for (auto& writer : writers) writer.join();
  return outcome;
}

// A record gives up after its 50 ms for the lock, and says so: what was answered as written is in
// the log once and whole, what was not is not. Returns how many were answered as written.
size_t checkQueuedWritersLog(const fs::path& path, const QueuedResults& outcome) {
  const auto written = size_t(std::count(std::begin(outcome.results), std::end(outcome.results), 0));
  auto records = split(velmora::test::readFile(path), "\r\n");
  EXPECT_FALSE(records.empty());
  if (records.empty()) return written;
  EXPECT_TRUE(records.back().empty());
  records.pop_back();
  std::set<std::string> seen;
  for (const auto& record : records) {
    const auto f = split(record, ";");
    EXPECT_EQ(f.size(), 11u) << record;
    if (f.size() == 11u) {
      EXPECT_TRUE(seen.insert(f[8]).second) << f[8];
    }
  }
  EXPECT_EQ(records.size(), written + 1);
  for (int w = 0; w < kQueuedWriters; ++w)
    EXPECT_EQ(seen.count("writer-" + std::to_string(w)), outcome.results[w] == 0 ? 1u : 0u)
        << w << ": " << outcome.results[w];
  return written;
}

}  // namespace

TEST(AlWriteConcurrency, WritersQueuedBeyondOneBatchAreAllWritten) {
  // On a loaded machine the writers that queued first may outwait their 50 ms before more than a
  // batch have queued or the lock is let go; more than one batch must go out in one of a few tries
  // in which that many queued (each try checked in full).
  size_t most = 0;
  bool queued = false;
  for (int attempt = 0; attempt < 8 && !(queued && most > kBatch); ++attempt) {
    const fs::path path = logFolder() / ("queued-" + std::to_string(attempt) + ".log");
    QueuedResults outcome;
    ASSERT_TRUE(runInChild([&] { return queueWritersBehindAHeldLock(path); }, outcome))
        << "the child did not report";
    ASSERT_TRUE(outcome.setUp) << "the first record or the lock failed";
    const size_t written = checkQueuedWritersLog(path, outcome);
    if (!outcome.queued) continue;
    queued = true;
    most = std::max(most, written);
  }
  ASSERT_TRUE(queued) << "more than a batch of writers never queued behind the one with the turn";
  EXPECT_GT(most, kBatch);
}

namespace {

// Where the first thread's record lands among workers' records that queued before it behind a
// lock held by another process (its line number in the log, 0 when missing, not set up or when not
// enough workers queued in time for arrival order to put it past the batch being written). Run in
// a child of its own: a process keeps the queue of sixteen logs, and beyond them every thread
// waits for the lock file alone, in no order.
size_t lineOfFirstThreadsRecord(const fs::path& path) {
  constexpr int kWriters = 120;
  auto info = makeInfo(path, "e");
  if (logger().alWrite("w.c", 0, &info, "c", "d", 0, 'e', "first") != 0) return 0;
  velmora::platform::FileLock held;
  if (held.lock(lockFileFor(path.string()), 1000, 10) != velmora::platform::LockResult::Held) return 0;
  std::latch start(kWriters + 1);
  std::vector<pid_t> tids(kWriters);
  const pid_t first = gettid();
  std::atomic<bool> calling{false};
  std::atomic<bool> returned{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      auto mine = makeInfo(path, "e");
      const std::string message = "worker-" + std::to_string(w);
      tids[w] = gettid();
      start.arrive_and_wait();
      logger().alWrite("w.c", w, &mine, "c", "d", 0, 'e', message.c_str());
    });
  start.arrive_and_wait();
  const bool queued = waitUntilQueuedBehindOne(tids, kBatch + 2);
  std::thread unlocker([&] {
    waitUntil([&] { return calling.load(); }, std::chrono::seconds(5), spin);
    // Handed over, the call returns before the lock is let go, however late the scheduler runs
    // it; queued instead, it waits for this unlock, which comes well within the workers' 50 ms.
    waitUntil([&] { return returned.load() || waitsInTheQueue(first); }, std::chrono::milliseconds(25), spin);
    held.unlock();
  });
  calling = true;
  logger().alWrite("w.c", 0, &info, "c", "d", 0, 'e', "window");
  returned = true;
  unlocker.join();
  for (auto& writer : writers) writer.join();
  const auto records = split(velmora::test::readFile(path), "\r\n");
  for (size_t i = 0; i < records.size(); ++i) {
    const auto fields = split(records[i], ";");
    if (fields.size() == 11u && fields[8] == "window") return queued ? i + 1 : 0;
  }
  return 0;
}

}  // namespace

TEST(AlWriteConcurrency, TheFirstThreadsRecordGoesAheadOfQueuedWorkers) {
  // "first", the worker whose turn it is, then the first thread's record with the next batch; in
  // arrival order it would come after the hundred and twenty workers. Scheduling may keep a try
  // from queueing in time: one of a few must show it.
  size_t best = 0;
  for (int attempt = 0; attempt < 8 && (best == 0 || best > kBatch + 2); ++attempt) {
    const fs::path path = logFolder() / ("ahead-" + std::to_string(attempt) + ".log");
    size_t line = 0;
    ASSERT_TRUE(runInChild([&] { return lineOfFirstThreadsRecord(path); }, line))
        << "the child did not report";
    if (line != 0 && (best == 0 || line < best)) best = line;
  }
  EXPECT_NE(best, 0u) << "the record was written";
  EXPECT_LE(best, kBatch + 2) << "behind the batch being written at most";
}

}  // namespace velmora::applogger::test

namespace velmora::applogger::test {

namespace {

struct HandOver {
  bool polling = false;           // the worker had the turn and polled the lock held meanwhile
  int results[3] = {-1, -1, -1};  // of the first thread's three records
  double handedMs = 0;            // the three calls' time
  int workerResult = -1;
};

// A worker has the turn and waits for a lock held by another process (here: this thread); the
// first thread writes three records meanwhile, then lets the lock go.
HandOver handOverWhileAWorkerWaits(const fs::path& path) {
  HandOver outcome;
  velmora::platform::FileLock held;
  if (held.lock(lockFileFor(path.string()), 1000, 10) != velmora::platform::LockResult::Held) return outcome;
  std::atomic<pid_t> tid{0};
  std::thread worker([&] {
    auto mine = makeInfo(path, "e");
    tid = gettid();
    outcome.workerResult = logger().alWrite("w.c", 1, &mine, "c", "d", 0, 'e', "worker");
  });
  waitUntil([&] { return tid.load() != 0; }, std::chrono::seconds(5), spin);
  // The worker takes the turn and polls the lock this thread holds; it gives up after 50 ms.
  outcome.polling = waitUntil([&] { return pollsTheFileLock(tid); }, std::chrono::milliseconds(50), spin);
  const auto handing = std::chrono::steady_clock::now();
  int i = 0;
  for (const char* text : {"window-1", "window-2", "window-3"}) {
    auto own = makeInfo(path, "e");  // gone once the call returns, as a caller's may be
    outcome.results[i++] = logger().alWrite("w.c", 2, &own, "c", "d", 0, 'e', text);
  }
  outcome.handedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - handing).count();
  held.unlock();
  worker.join();
  return outcome;
}

}  // namespace

TEST(AlWriteConcurrency, TheFirstThreadLeavesItsRecordsToAWorkerWritingAndWaitsForNone) {
  // The first thread's records are handed to the worker: written would have meant waiting for the
  // lock this thread holds, 50 ms each and dropped. Once the lock goes, the worker writes them in
  // order. In a child: a process keeps the locks of a few logs only, and this one has written many.
  const fs::path path = logFolder() / "handed-over.log";
  auto info = makeInfo(path, "e");
  ASSERT_EQ(logger().alWrite("w.c", 0, &info, "c", "d", 0, 'e', "first"), 0);
  HandOver outcome;
  for (int attempt = 0; attempt < 4 && !(outcome.polling && outcome.workerResult == 0); ++attempt) {
    ASSERT_TRUE(runInChild([&] { return handOverWhileAWorkerWaits(path); }, outcome))
        << "the child did not report";
    // A worker held up past its 50 ms before it polled, or after, dropped its record: the first
    // thread's records were then its own; tried again.
  }
  ASSERT_TRUE(outcome.polling) << "the worker never had the turn while this thread held the lock";
  ASSERT_EQ(outcome.workerResult, 0) << "the worker's record was dropped in four tries";
  EXPECT_EQ(std::vector<int>(std::begin(outcome.results), std::end(outcome.results)),
            (std::vector<int>{0, 0, 0}));
  EXPECT_LT(outcome.handedMs, 50.0) << "the first thread waited for the lock";
  std::vector<std::string> messages;
  for (const std::string& record : split(velmora::test::readFile(path), "\r\n"))
    if (const auto fields = split(record, ";"); fields.size() == 11u) messages.push_back(fields[8]);
  ASSERT_GE(messages.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(messages.end() - 4, messages.end()),
            (std::vector<std::string>{"worker", "window-1", "window-2", "window-3"}));
}

}  // namespace velmora::applogger::test
