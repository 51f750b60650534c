// Temporary folders and the operation queues.

#include <test_env.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "calibCtrl/file_manager.h"
#include "calibCtrl/operation_queue.h"
#include "test_support.h"
#include "waits.h"

namespace velmora::calibctrl::test {
namespace {

namespace fs = std::filesystem;

// Checks the making and removal of temporary folders on the real file system, and the operation
// queue with real worker threads. The folder tests work below the test's own root and use the
// captured log to tell a step that did something from one that had nothing to do. The queue tests
// block a worker at a gate, so that the queue's length, a caller held back or a destruction under
// way can be observed in a fixed state. Values the operations refer to are declared before the
// queue and so outlive its workers.
class TempFolderTest : public ::testing::Test {
 protected:
  fs::path root = velmora::test::currentTestRoot();
  LogCapture log;
};

TEST_F(TempFolderTest, FoldersAreMadeAndRemovedWithTheirContents) {
  // Only a fresh path is made up here; nothing exists on disk until createTempFolder().
  const std::string first = CTempFolderManager::createTempFolderPath(root.string());
  const std::string second = CTempFolderManager::createTempFolderPath(root.string());
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), root);
  EXPECT_FALSE(fs::exists(first));

  ASSERT_TRUE(CTempFolderManager::createTempFolder(first));
  // A file in a subfolder makes the deletion below prove that it removes a whole tree.
  velmora::test::writeFile(fs::path(first) / "inner" / "file.bin", "x");
  const size_t lines = log.records().size();
  EXPECT_TRUE(CTempFolderManager::createTempFolder(first));  // already there: nothing logged
  EXPECT_EQ(log.records().size(), lines);

  EXPECT_TRUE(CTempFolderManager::deleteTempFolder(first));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(log.contains("deleted path:" + first));
  const size_t afterDelete = log.records().size();
  EXPECT_TRUE(CTempFolderManager::deleteTempFolder(first));  // missing: nothing to do, nothing logged
  EXPECT_EQ(log.records().size(), afterDelete);
}

TEST_F(TempFolderTest, AFileInTheWayIsReported) {
  const fs::path file = root / "occupied";
  velmora::test::writeFile(file, "x");
  EXPECT_FALSE(CTempFolderManager::createTempFolder(file.string()));
  EXPECT_TRUE(log.contains("directory creation was fail."));
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(TempFolderTest, TheInterfaceAloneDoesNothing) {
  CFileManager base;
  // Starts as true so that the false seen afterwards shows that the base class writes the output
  // even though it finds nothing.
  bool isDirectory = true;
  EXPECT_FALSE(base.fileExistsAtPath("/"));
  EXPECT_FALSE(base.fileExistsAtPath("/", isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(base.pathCombine("a", "b"), "");
  EXPECT_EQ(log.count("has to be overridden."), 3u);
  // The shared instance does implement the call and joins the parts with a single separator even
  // if the first already ends in one.
  EXPECT_EQ(CFileManager::fileManager()->pathCombine("/a/", "b"), "/a/b");
}

// An operation waits at a gate until the test opens it.
using velmora::test::Gate;

std::unique_ptr<COperation> operation(std::function<void()> function) {
  return std::make_unique<COperation>(std::move(function));
}

TEST(OperationQueueTest, OneWorkerRunsOperationsInOrderOneAtATime) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  {
    COperationQueue queue(1, 10);
    ASSERT_EQ(queue.startedWorkers(), 1);
    EXPECT_EQ(queue.countOperations(), 0);
    for (int i = 0; i < 3; ++i) {
      queue.enqueue(operation([&, i] {
        // fetch_add returns the value before the increase, so anything but 0 means another
        // operation was still running.
        if (running.fetch_add(1) != 0) overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
          std::lock_guard<std::mutex> lock(mutex);
          order.push_back(i);
        }
        running.fetch_sub(1);
      }));
    }
    // The queue drops waiting operations when it is destroyed, so the test has to see all three
    // finished before the block ends.
    ASSERT_TRUE(waitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return order.size() == 3;
    }));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(overlapped);
}

TEST(OperationQueueTest, AFullQueueHoldsTheCallerBackUntilAWorkerTakesAnItem) {
  Gate gate;
  std::atomic<bool> firstStarted{false};
  COperationQueue queue(1, 1);
  queue.enqueue(operation([&] {
    firstStarted = true;
    gate.pass();
  }));
  // The worker must have taken the first operation out. Were it still waiting, it would fill the
  // only place, and the next enqueue would block the test itself.
  ASSERT_TRUE(waitUntil([&] { return firstStarted.load(); }));
  queue.enqueue(operation([] {}));  // waits in the queue while the first runs
  EXPECT_EQ(queue.countOperations(), 1);
  std::atomic<bool> thirdQueued{false};
  std::thread caller([&] {
    queue.enqueue(operation([] {}));
    thirdQueued = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a caller not held back is through by now
  EXPECT_FALSE(thirdQueued.load());
  // The gate has to open before the join: the caller gets its place only when the worker finishes
  // the first operation and takes the second.
  gate.open();
  caller.join();
  EXPECT_TRUE(thirdQueued.load());
}

TEST(OperationQueueTest, AWorkerNeverWaitsForItsOwnFullQueue) {
  std::atomic<int> ran{0};
  {
    COperationQueue queue(1, 1);
    queue.enqueue(operation([&] {
      // Three items go into a queue with one place, from the only thread that could empty it. If
      // the worker were held back like other callers, it would wait for itself and the test would
      // time out.
      for (int i = 0; i < 3; ++i) queue.enqueue(operation([&] { ++ran; }));
    }));
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 3; }));
  }
  EXPECT_EQ(ran.load(), 3);
}

TEST(OperationQueueTest, DestructionDropsWaitingOperationsAfterTheRunningOne) {
  Gate gate;
  std::atomic<bool> started{false}, finished{false};
  std::atomic<int> ran{0};
  auto alive = std::make_shared<int>(0);  // its use count tells how many operations still hold it
  // The optional lets the test destroy the queue at a chosen point while the things its operations
  // refer to stay alive.
  std::optional<COperationQueue> queue;
  queue.emplace(1, 10);
  queue->enqueue(operation([&] {
    started = true;
    gate.pass();
    finished = true;
  }));
  ASSERT_TRUE(waitUntil([&] { return started.load(); }));
  for (int i = 0; i < 5; ++i) queue->enqueue(operation([&ran, alive] { ++ran; }));
  EXPECT_EQ(queue->countOperations(), 5);
  // Five waiting copies and the test's own make 6; a count of 1 after the destruction shows that
  // the dropped operations were freed as well.
  EXPECT_EQ(alive.use_count(), 6);
  // The destruction waits for the operation at the gate, so another thread has to open it; the
  // test thread would be stuck in reset().
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the destruction below waits by then
    gate.open();
  });
  queue.reset();
  opener.join();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(alive.use_count(), 1);
}

}  // namespace
}  // namespace velmora::calibctrl::test
