// Writers of one log file in two processes and several threads at once: every record lands
// whole, exactly once, unless the writer reported it dropped (result 4). The parent has written
// before it forks, so the child starts with the parent's open lock file and log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "plugin_test_support.h"
#include "test_env.h"

namespace velmora::applogger::test {

namespace fs = std::filesystem;

namespace {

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

}  // namespace velmora::applogger::test
