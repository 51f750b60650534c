/*
 * Checks which paths can be opened, or read whole, as regular files and which result each refused
 * path gives. The tests put a plain file, a FIFO, a folder and a symbolic link under the test root
 * and call the functions on those paths. Nothing holds the other end of the FIFO, so an open that
 * waited for one would hang the test instead of failing it.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_env.h"

namespace velmora::platform::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::currentTestRoot;
using velmora::test::writeFile;

// What sits at the path, and what opening it for reading and for appending gives.
TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  const fs::path root = currentTestRoot();
  writeFile(root / "plain", "text");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_directories(root / "folder");
  fs::create_symlink(root / "plain", root / "link");
  struct Case {
    const char* name;
    FinalLink links;
    FileOpenResult expected;
  } const cases[] = {
      {"plain", FinalLink::refuse, FileOpenResult::ok},
      {"fifo", FinalLink::refuse, FileOpenResult::notRegular},
      {"fifo", FinalLink::follow, FileOpenResult::notRegular},
      {"folder", FinalLink::follow, FileOpenResult::notRegular},
      {"link", FinalLink::refuse, FileOpenResult::link},
      {"link", FinalLink::follow, FileOpenResult::ok},
      {"missing", FinalLink::follow, FileOpenResult::missing},
  };
  for (const Case& c : cases) {
    const std::string path = (root / c.name).string();
    for (int flags : {O_RDONLY, O_WRONLY | O_APPEND}) {
      // No case expects failed, so a call that left the result unset would be caught.
      FileOpenResult result = FileOpenResult::failed;
      const int fd = openRegularFile(path, flags, c.links, &result);
      // A folder opened for writing is refused by open itself; either way it is not regular.
      EXPECT_EQ(result, c.expected) << c.name << " flags " << flags;
      EXPECT_EQ(fd >= 0, c.expected == FileOpenResult::ok) << c.name;
      if (fd >= 0) {
        // F_GETFL reads the flags the descriptor really carries, so a non-blocking flag left on
        // after opening would show here.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "handed out in blocking mode";
        close(fd);
      }
    }
  }
  EXPECT_STREQ(describe(FileOpenResult::notRegular), "is not a regular file");
}

TEST(RegularFile, WholeReadsKeepTheirLimit) {
  const fs::path root = currentTestRoot();
  writeFile(root / "five", "12345");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  std::string content;
  EXPECT_EQ(readRegularFile((root / "five").string(), FinalLink::refuse, 5, &content), FileOpenResult::ok);
  EXPECT_EQ(content, "12345");
  // The limit is inclusive: five bytes pass with a limit of 5 and are too large with 4.
  EXPECT_EQ(readRegularFile((root / "five").string(), FinalLink::refuse, 4, &content),
            FileOpenResult::tooLarge);
  // A limit of 100 leaves the kind of file as the reason for refusal.
  EXPECT_EQ(readRegularFile((root / "fifo").string(), FinalLink::refuse, 100, &content),
            FileOpenResult::notRegular);
}

}  // namespace
}  // namespace velmora::platform::test
