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
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  chmod(locked.c_str(), 0500);
  EXPECT_EQ(writer.write((locked / "a.bin").c_str(), data, sizeof(data)), 1u);
  EXPECT_FALSE(fs::exists(locked / "a.bin"));
  chmod(locked.c_str(), 0700);
}

TEST_F(Writer, FailedWriteRemovesOnlyItsOwnFile) {
  const fs::path neighbour = dir / "neighbour.bin";
  velmora::test::writeFile(neighbour, "stays");
  // Files may not grow beyond 2 bytes in this process: the write of 5 bytes fails (EFBIG).
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{2, 2};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const fs::path target = dir / "big.bin";
  EXPECT_EQ(writer.write(target.c_str(), data, sizeof(data)), 1u);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(velmora::test::readFile(neighbour), "stays");
}

}  // namespace

}  // namespace velmora::qoltseq::test
