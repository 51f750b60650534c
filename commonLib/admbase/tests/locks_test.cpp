// Named cross-process locks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "admbase/admbase.h"
#include "platform/bundle.h"
#include "platform/folders.h"

namespace admbase::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string standardLockPath(const char* name) {
  char path[1024];
  if (!admbase::create_standard_mutex_name(name, path, sizeof path)) return {};
  return path;
}

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(NamedLocks, FirstLockMakesAPrivateFolderNamedByTheApplication) {
  const std::string path = standardLockPath("comlog");
  ASSERT_FALSE(path.empty());
  const fs::path folder = fs::path(path).parent_path();
  EXPECT_EQ(folder.filename(), fs::read_symlink("/proc/self/exe").filename());
  ASSERT_FALSE(fs::exists(folder));

  void* handle = nullptr;
  ASSERT_EQ(admbase::multi_thread_lock(path.c_str(), &handle, 3000), 0);
  EXPECT_NE(handle, nullptr);
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_TRUE(admbase::multi_thread_unlock(handle));
  EXPECT_TRUE(fs::exists(path));  // kept on unlock
}

TEST(NamedLocks, ArgumentsAndZeroTimeOut) {
  const std::string path = standardLockPath("picott");
  void* handle = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(admbase::multi_thread_lock(path.c_str(), nullptr, 3000), 3);
  EXPECT_EQ(admbase::multi_thread_lock(nullptr, &handle, 3000), 3);
  EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));  // nothing created

  EXPECT_EQ(admbase::multi_thread_lock(path.c_str(), &handle, 0), 1);  // no attempt at all
  EXPECT_EQ(handle, reinterpret_cast<void*>(0x1));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(admbase::multi_thread_lock("", &handle, 100), 2);
  EXPECT_TRUE(admbase::multi_thread_unlock(nullptr));
}

TEST(NamedLocks, SecondHolderInOneProcessWaitsForTheTimeOut) {
  const std::string path = standardLockPath("xmlpxd");
  void* first = nullptr;
  ASSERT_EQ(admbase::multi_thread_lock(path.c_str(), &first, 100), 0);
  void* second = nullptr;
  const auto start = Clock::now();
  EXPECT_EQ(admbase::multi_thread_lock(path.c_str(), &second, 100), 1);
  EXPECT_GE(millisecondsSince(start), 90);
  EXPECT_EQ(second, nullptr);
  admbase::multi_thread_unlock(first);
  ASSERT_EQ(admbase::multi_thread_lock(path.c_str(), &second, 100), 0);
  admbase::multi_thread_unlock(second);
}

// Threads of one process queue for the lock in memory: many threads taking one name in quick
// succession never time out, and hold it one at a time.
TEST(NamedLocks, ManyThreadsOfOneProcessNeverLoseTheLockToPolling) {
  const std::string path = standardLockPath("picott");
  constexpr int kThreads = 32;
  constexpr int kRounds = 50;
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        void* handle = nullptr;
        if (admbase::multi_thread_lock(path.c_str(), &handle, 3000) != 0) {
          ++failures;
          continue;
        }
        if (++holders != 1) ++overlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        --holders;
        admbase::multi_thread_unlock(handle);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(NamedLocks, WaitingThreadGetsTheLockRightAfterTheUnlock) {
  const std::string path = standardLockPath("comlog");
  for (int round = 0; round < 3; ++round) {
    void* first = nullptr;
    ASSERT_EQ(admbase::multi_thread_lock(path.c_str(), &first, 3000), 0);
    auto waiter = std::async(std::launch::async, [&] {
      void* h = nullptr;
      const int result = admbase::multi_thread_lock(path.c_str(), &h, 3000);
      const auto acquiredAt = Clock::now();
      admbase::multi_thread_unlock(h);
      return std::make_pair(result, acquiredAt);
    });
    // Long enough for the waiter to have found the lock taken, well inside a 300 ms poll period.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto unlockedAt = Clock::now();
    admbase::multi_thread_unlock(first);
    const auto [result, acquiredAt] = waiter.get();
    EXPECT_EQ(result, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(acquiredAt - unlockedAt).count(), 50);
  }
}

// A child process that takes the named lock (its lock path found by the child itself) and holds it
// until it is killed; -1 when it could not take it.
pid_t startHolder(const char* name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    void* handle = nullptr;
    const char held =
        admbase::multi_thread_lock(standardLockPath(name).c_str(), &handle, 3000) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    for (int i = 0; i < 600; ++i) pause();  // until killed
    _exit(0);
  }
  close(ready[1]);
  char held = 0;
  const bool holds = child > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
  close(ready[0]);
  return holds ? child : -1;
}

TEST(NamedLocks, LockOfAKilledHolderIsFreedAtOnce) {
  const std::string path = standardLockPath("qelidsd");
  ASSERT_FALSE(path.empty());
  const pid_t child = startHolder("qelidsd");
  ASSERT_GT(child, 0);

  void* handle = nullptr;
  EXPECT_EQ(admbase::multi_thread_lock(path.c_str(), &handle, 150), 1);  // the child holds it

  // A waiter with a long time-out gets the lock within one poll period of the holder's death.
  auto waiter = std::async(std::launch::async, [&] {
    void* h = nullptr;
    const int result = admbase::multi_thread_lock(path.c_str(), &h, 2000);  // polls every 200 ms
    return std::make_pair(result, h);
  });
  ASSERT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  const auto killedAt = Clock::now();
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto [result, acquired] = waiter.get();
  EXPECT_EQ(result, 0);
  EXPECT_LT(millisecondsSince(killedAt), 1000);
  admbase::multi_thread_unlock(acquired);
}

// With the usual temporary folder taken, every process picks the same next one: their locks meet.
TEST(NamedLocks, ProcessesMeetWhenTheUsualFolderIsTaken) {
  const std::string usual = std::string(std::getenv("TMPDIR")) + "/velmora-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(usual.c_str(), 0700), 0);
  ASSERT_EQ(chmod(usual.c_str(), 0777), 0);
  const pid_t child = startHolder("xmlpxd");
  ASSERT_GT(child, 0);
  const std::string path = standardLockPath("xmlpxd");
  EXPECT_EQ(path.rfind(usual + ".1/", 0), 0u) << path;
  void* handle = nullptr;
  EXPECT_EQ(admbase::multi_thread_lock(path.c_str(), &handle, 150), 1);  // the child holds it
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(admbase::multi_thread_lock(path.c_str(), &handle, 1000), 0);
  admbase::multi_thread_unlock(handle);
}

// A lock taken while the process exits, after the statics of the plug-in that takes it were
// destroyed (a log line written from an exit handler), still works.
using LockOnce = int (*)(const char*);
LockOnce g_exitLockOnce = nullptr;
char g_exitLockPath[1024];

void lockAtExit() {
  if (g_exitLockOnce(g_exitLockPath) != 0) _exit(3);
}

TEST(NamedLocks, LockTakenWhileTheProcessExits) {
  ASSERT_NE(admbase::create_standard_mutex_name("comlog", g_exitLockPath, sizeof g_exitLockPath), nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Registered before the plug-in is loaded, so this runs after the plug-in's static destructors.
    if (atexit(lockAtExit) != 0) _exit(4);
    // Kept loaded to the end of the process.
    auto* plugin = new velmora::platform::Bundle(std::string(ADMBASE_FIXTURE_DIR) + "/admbaseFixture.plugin");
    g_exitLockOnce = plugin->bind<LockOnce>("admbaseFixtureLockOnce");
    if (!g_exitLockOnce || g_exitLockOnce(g_exitLockPath) != 0) _exit(5);
    exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NamedLocks, EmptyInProcessMutexOperations) {
  void* mutex = admbase::create_multi_thread_mutex("x");
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(admbase::delete_multi_thread_mutex(mutex), 0);
  void* handle = nullptr;
  EXPECT_EQ(admbase::multi_process_lock("x", &handle, 10), 0);
  EXPECT_TRUE(admbase::multi_process_unlock(handle));
}

}  // namespace

}  // namespace admbase::test
