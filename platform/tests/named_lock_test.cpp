/*
 * Tries FileLock on real files under the test's own root: giving up after a time-out, shutting out
 * a second holder, letting go, and dealing with whatever already stands at the path. Each lock()
 * call gets a path, a time-out and a retry pause, and answers Held, TimedOut or Error. A lock ends
 * by unlock(), by the object's destructor or by the death of its process, and the file itself
 * stays behind.
 */
#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "test_env.h"

namespace velmora::platform::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// No test creates the two folders above the file, so a lock held here also shows that lock() makes
// them.
std::string lockPath() { return (velmora::test::currentTestRoot() / "locks" / "app" / "12345").string(); }

long millisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

TEST(FileLock, ZeroTimeOutMakesNoAttempt) {
  FileLock lock;
  EXPECT_EQ(lock.lock(lockPath(), 0, 10), LockResult::TimedOut);
  EXPECT_FALSE(lock.held());
  // An attempt would have created the file, so its absence tells "not tried" from "tried and
  // failed".
  EXPECT_FALSE(fs::exists(lockPath()));
}

TEST(FileLock, ExcludesWithinOneProcessAndKeepsTheFile) {
  FileLock first;
  ASSERT_EQ(first.lock(lockPath(), 100, 10), LockResult::Held);
  EXPECT_TRUE(first.held());
  struct stat st {};
  ASSERT_EQ(stat(fs::path(lockPath()).parent_path().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode; what is left must give access to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(lockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A lock owned by the process as a whole, as POSIX record locks are, would let this second
  // object in.
  FileLock second;
  auto start = Clock::now();
  EXPECT_EQ(second.lock(lockPath(), 60, 10), LockResult::TimedOut);
  EXPECT_GE(millisecondsSince(start), 60);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.lock(lockPath(), 20, 0), LockResult::TimedOut);  // busy retry without sleeping

  first.unlock();
  first.unlock();  // harmless
  // Deleting the file on unlock would let one process lock the old inode while another locks a new
  // file at the same path.
  EXPECT_TRUE(fs::exists(lockPath()));
  EXPECT_EQ(second.lock(lockPath(), 100, 10), LockResult::Held);
}

TEST(FileLock, ReleasedWhenTheObjectGoes) {
  {
    FileLock scoped;
    ASSERT_EQ(scoped.lock(lockPath(), 100, 10), LockResult::Held);
  }
  FileLock next;
  EXPECT_EQ(next.lock(lockPath(), 100, 10), LockResult::Held);
}

TEST(FileLock, RefusesBadPaths) {
  const fs::path root = velmora::test::currentTestRoot();
  // Serves twice: as a parent that is no folder, and as the content that keeps root from being an
  // empty folder, which lock() would replace.
  velmora::test::writeFile(root / "target", "keep");
  FileLock lock;
  EXPECT_EQ(lock.lock((root / "target" / "sub").string(), 100, 10), LockResult::Error);  // parent is a file
  EXPECT_EQ(lock.lock(root.string(), 100, 10), LockResult::Error);  // a folder with content stays
  EXPECT_EQ(lock.lock("", 100, 10), LockResult::Error);
  EXPECT_EQ(velmora::test::readFile(root / "target"), "keep");
}

// A lock file no process could lock would refuse the lock for good: what is not a regular file at
// the path is replaced by one, never followed, and replaced() says what stood there.
TEST(FileLock, ReplacesWhatIsNotARegularFile) {
  const fs::path root = velmora::test::currentTestRoot();
  velmora::test::writeFile(root / "target", "keep");
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {{"link", "a symbolic link"}, {"fifo", "a FIFO"}, {"folder", "a folder"}};
  fs::create_symlink(root / "target", root / "link");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_directory(root / "folder");
  for (const auto& c : cases) {
    FileLock lock;
    EXPECT_EQ(lock.lock((root / c.name).string(), 100, 10), LockResult::Held) << c.name;  // no hang
    EXPECT_EQ(lock.replaced(), c.kind);
    // symlink_status does not follow links, so a link still pointing at the regular file "target"
    // would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / c.name))) << c.name;
    lock.unlock();
    EXPECT_EQ(lock.lock((root / c.name).string(), 100, 10), LockResult::Held) << c.name;
    EXPECT_EQ(lock.replaced(), "") << "a regular lock file is kept";
  }
  EXPECT_EQ(velmora::test::readFile(root / "target"), "keep");
}

TEST(FileLock, LockOfAKilledProcessIsFreedAtOnce) {
  const std::string path = lockPath();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    FileLock held;
    char status = held.lock(path, 1000, 10) == LockResult::Held ? 'H' : 'E';
    (void)!write(ready[1], &status, 1);
    // 100 sleeps of 100 ms end the child after about 10 s if the parent fails before killing it.
    for (int i = 0; i < 100; ++i) usleep(100 * 1000);  // killed long before; bounded anyway
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early gives end of file, so read()
  // returns 0 instead of blocking.
  close(ready[1]);
  pollfd waitFor{ready[0], POLLIN, 0};
  char status = 0;
  ASSERT_EQ(poll(&waitFor, 1, 5000), 1);
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  close(ready[0]);
  ASSERT_EQ(status, 'H');

  FileLock lock;
  EXPECT_EQ(lock.lock(path, 50, 10), LockResult::TimedOut);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int wstatus = 0;
  // Once the child is reaped its descriptors are closed, so the time measured next is that of
  // lock() alone.
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  auto start = Clock::now();
  EXPECT_EQ(lock.lock(path, 2000, 10), LockResult::Held);
  EXPECT_LT(millisecondsSince(start), 500);
}

}  // namespace velmora::platform::test
