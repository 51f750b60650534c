// The folder helper of the mini-POP exports: joining a component into a bounded buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "minipop.h"

namespace velmora::pipsmedia::test {
namespace {

// Joins path components inside buffers of a stated size and checks both the result flag and the
// text left behind, then tries null arguments and a folder that does not exist.
TEST(CpipsMediaObjcUtil, PathAppendJoinsWithOneSlashWithinTheBuffer) {
  const struct {
    const char* path;
    const char* component;
    unsigned long size;
    bool ok;
    const char* expected;
  } cases[] = {
      {"/tmp/work", "miniPOP_01", 64, true, "/tmp/work/miniPOP_01"},
      {"/tmp/work/", "/miniPOP_01/", 64, true, "/tmp/work/miniPOP_01"},
      {"/", "a", 64, true, "/a"},
      {"", "a", 64, true, "a"},
      {"/tmp", "abc", 9, true, "/tmp/abc"},  // exactly fits with its terminator
      {"/tmp", "abcd", 9, false, "/tmp"},    // one byte short: unchanged
      {"/tmp", "a", 0, false, "/tmp"},
  };
  CpipsMediaObjcUtil util;
  for (const auto& c : cases) {
    char buffer[64];
    // The real buffer has 64 bytes in each row, while c.size is the limit the helper is told, so
    // small limits can be tried without harm.
    std::strcpy(buffer, c.path);
    EXPECT_EQ(util.PathAppend(buffer, c.size, c.component), c.ok) << c.path << " + " << c.component;
    EXPECT_STREQ(buffer, c.expected) << c.path << " + " << c.component;
  }
  char buffer[8] = "x";
  // A null buffer or component is refused.
  EXPECT_FALSE(util.PathAppend(nullptr, 8, "a"));
  EXPECT_FALSE(util.PathAppend(buffer, 8, nullptr));

  // Starts at 99 so that the 6 must have been written by the call; the status pointer itself may
  // be null, as the last check shows.
  unsigned status = 99;
  EXPECT_TRUE(util.contentsOfDirectory(nullptr, &status).empty());
  EXPECT_EQ(status, 6u);
  EXPECT_TRUE(util.contentsOfDirectory("/nonexistent/folder", nullptr).empty());
}

}  // namespace
}  // namespace velmora::pipsmedia::test
