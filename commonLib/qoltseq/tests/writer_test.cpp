// CResponseWriter: new files only, and cleanup of only what it created.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "qoltseq/response_writer.h"
#include "test_env.h"

namespace velmora::qoltseq::test {

namespace {

namespace fs = std::filesystem;

class Writer : public ::testing::Test {
 protected:
  fs::path dir = velmora::test::currentTestRoot() / "out";
  void SetUp() override { fs::create_directories(dir); }
  CResponseWriter writer;
  const unsigned char data[5] = {'h', 'e', 'l', 'l', 'o'};
};

TEST_F(Writer, WritesNewFile) {
  const fs::path target = dir / "a.bin";
  ASSERT_EQ(writer.write(target.c_str(), data, sizeof(data)), 0u);
  EXPECT_EQ(velmora::test::readFile(target), "hello");
}

TEST_F(Writer, RefusesExistingFileAndMissingFolder) {
  const fs::path existing = dir / "keep.bin";
  velmora::test::writeFile(existing, "original");
  EXPECT_EQ(writer.write(existing.c_str(), data, sizeof(data)), 33u);
  EXPECT_EQ(velmora::test::readFile(existing), "original");

  // A dangling symbolic link counts as existing: nothing is written through it.
  const fs::path link = dir / "link.bin";
  fs::create_symlink(dir / "elsewhere.bin", link);
  EXPECT_EQ(writer.write(link.c_str(), data, sizeof(data)), 33u);
  EXPECT_FALSE(fs::exists(dir / "elsewhere.bin"));

  EXPECT_EQ(writer.write((dir / "missing" / "a.bin").c_str(), data, sizeof(data)), 31u);
  EXPECT_EQ(writer.write(nullptr, data, sizeof(data)), 6u);
  EXPECT_EQ(writer.write((dir / "b.bin").c_str(), nullptr, 0), 6u);
}

TEST_F(Writer, PermissionDenied) {
  velmora::test::runAsUnprivilegedUser([&](const fs::path& folder) {
    const fs::path locked = folder / "locked";
    fs::create_directories(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
    EXPECT_EQ(writer.write((locked / "a.bin").c_str(), data, sizeof(data)), 1u);
    EXPECT_FALSE(fs::exists(locked / "a.bin"));
    chmod(locked.c_str(), 0700);
  });
}

// Files may not grow beyond a few bytes in this process while it lives (the soft limit, SIGXFSZ
// ignored); both are put back afterwards, so later tests of the process (--gtest_repeat) can
// write again.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
  bool set_ = false;
};

TEST_F(Writer, FailedWriteRemovesOnlyItsOwnFile) {
  const fs::path neighbour = dir / "neighbour.bin";
  velmora::test::writeFile(neighbour, "stays");
  const fs::path target = dir / "big.bin";
  {
    FileSizeLimit limit(2);  // the write of 5 bytes fails (EFBIG)
    ASSERT_TRUE(limit.set());
    EXPECT_EQ(writer.write(target.c_str(), data, sizeof(data)), 1u);
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(velmora::test::readFile(neighbour), "stays");
  EXPECT_EQ(writer.write(target.c_str(), data, sizeof(data)), 0u);  // the limit is gone again
}

}  // namespace

}  // namespace velmora::qoltseq::test
