// File queries and in-place path editing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "admbase/admbase.h"
#include "test_env.h"

namespace admbase::test {

namespace fs = std::filesystem;

namespace {

struct PathCase {
  const char* path;
  const char* expected;
  // The expected return value: true when the path was changed. The test of extractDirectory shares
  // this type but does not read the field.
  bool shorter;
};

// Slashes around the dropped component go with it, so "/tmp//x//" becomes "/tmp", but a leading
// slash stays as the root. "/" and "" have nothing to drop and give false, which lets a caller
// climbing upwards stop.
TEST(PathRemoveFileSpec, DropsTheLastComponent) {
  const PathCase cases[] = {
      {"a/b/c", "a/b", true}, {"/a", "/", true},         {"a", "", true},
      {"/", "/", false},      {"/tmp/x/", "/tmp", true}, {"a//b", "a", true},
      {"//", "/", true},      {"", "", false},           {"/tmp//x//", "/tmp", true},
  };
  for (const auto& c : cases) {
    char buffer[64];
    // The function edits in place, so each literal is first copied into a writable buffer.
    std::strcpy(buffer, c.path);
    EXPECT_EQ(PathRemoveFileSpec(buffer), c.shorter) << "[" << c.path << "]";
    EXPECT_STREQ(buffer, c.expected) << "[" << c.path << "]";
  }
  EXPECT_FALSE(PathRemoveFileSpec(nullptr));
}

TEST(ExtractDirectory, LeavesTheFolderOrDot) {
  // A bare file name becomes "." rather than an empty text, so the result still names a folder. An
  // empty path is refused instead.
  const PathCase cases[] = {{"file", ".", true}, {"/tmp/x/file", "/tmp/x", true}, {"/a", "/", true}};
  for (const auto& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.path);
    EXPECT_TRUE(admbase::extractDirectory(buffer));
    EXPECT_STREQ(buffer, c.expected);
  }
  char empty[4] = "";
  EXPECT_FALSE(admbase::extractDirectory(empty));
  EXPECT_FALSE(admbase::extractDirectory(nullptr));
}

// Slashes at the joint collapse into one, while those inside the component stay. An empty path
// gains no slash, as "/x" would turn a relative path into an absolute one.
TEST(PathAppend, JoinsWithOneSlashWithinTheBuffer) {
  const struct {
    const char* path;
    const char* component;
    const char* expected;
  } cases[] = {{"/tmp", "x", "/tmp/x"}, {"/tmp/", "/x", "/tmp/x"}, {"/", "x", "/x"}, {"", "x", "x"},
               {"a", "", "a"},          {"a//", "b/c", "a/b/c"}};
  for (const auto& c : cases) {
    // PathAppend is given no size and counts on 1024 bytes, so even short paths need a buffer this
    // large.
    char buffer[1024];
    std::strcpy(buffer, c.path);
    EXPECT_TRUE(admbase::PathAppend(buffer, c.component));
    EXPECT_STREQ(buffer, c.expected);
  }

  char buffer[1024];
  // 1000 characters, a slash and 22 more make 1023, which with the NUL fills the buffer exactly.
  // With 23 the call must fail and leave the old path whole.
  std::string base(1000, 'a');
  std::strcpy(buffer, base.c_str());
  EXPECT_TRUE(admbase::PathAppend(buffer, std::string(22, 'b').c_str()));  // 1023 characters
  EXPECT_EQ(std::strlen(buffer), 1023u);
  std::strcpy(buffer, base.c_str());
  EXPECT_FALSE(admbase::PathAppend(buffer, std::string(23, 'b').c_str()));  // 1024: no room for the NUL
  EXPECT_EQ(base, buffer);

  std::memset(buffer, 'a', sizeof buffer);  // not terminated inside its 1024 bytes
  EXPECT_FALSE(admbase::PathAppend(buffer, "x"));
  EXPECT_FALSE(admbase::PathAppend(nullptr, "x"));
  EXPECT_FALSE(admbase::PathAppend(buffer, nullptr));
}

TEST(FileQueries, SizeAndExistence) {
  const fs::path root = velmora::test::currentTestRoot();
  const fs::path file = root / "five.bin";
  velmora::test::writeFile(file, "12345");
  EXPECT_EQ(admbase::getFileSize(file.c_str()), 5u);
  // A missing file and a null path also give 0, so the size alone cannot tell them from an empty
  // file.
  EXPECT_EQ(admbase::getFileSize((root / "missing").c_str()), 0u);
  EXPECT_EQ(admbase::getFileSize(nullptr), 0u);

  EXPECT_TRUE(admbase::pathExists(file.c_str()));
  EXPECT_FALSE(admbase::directoryExists(file.c_str()));
  EXPECT_TRUE(admbase::directoryExists(root.c_str()));
  EXPECT_FALSE(admbase::pathExists((root / "missing").c_str()));
  EXPECT_FALSE(admbase::pathExists(nullptr));
  EXPECT_FALSE(admbase::directoryExists(nullptr));
}

TEST(FileQueries, RefusesFilesOfFourGibibytesOrMore) {
  const fs::path root = velmora::test::currentTestRoot();
  const fs::path largest = root / "largest.bin";
  const fs::path tooLarge = root / "too-large.bin";
  velmora::test::writeFile(largest, "");
  velmora::test::writeFile(tooLarge, "");
  // Sparse files: no data blocks are written.
  ASSERT_EQ(truncate(largest.c_str(), 4294967295LL), 0);
  // This is 2^32 + 1 on purpose: cut to 32 bits it would give 1. Exactly 2^32 would be cut to 0
  // and look like a proper refusal.
  ASSERT_EQ(truncate(tooLarge.c_str(), 4294967297LL), 0);
  EXPECT_EQ(admbase::getFileSize(largest.c_str()), 4294967295u);
  EXPECT_EQ(admbase::getFileSize(tooLarge.c_str()), 0u);  // not cut to its low 32 bits (1)
}

}  // namespace

}  // namespace admbase::test
