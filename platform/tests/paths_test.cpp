/*
 * Pins down the path helpers with tables of input and expected output, and the hash with known
 * values. No case creates a file, so the results rest on text alone, apart from the home folder,
 * which comes from HOME.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/hash.h"

namespace velmora::platform::test {

TEST(SafeFileName, RefusesNamesThatLeaveTheFolder) {
  for (const char* bad : {"", ".", "..", "a/b", "/abs"})
    EXPECT_FALSE(velmora::platform::isSafeFileName(bad)) << bad;
  // Dots are refused only as the whole name: "..a" and "a.." stay inside the folder.
  for (const char* good : {"a", "MIT.bin", "..a", "a.."})
    EXPECT_TRUE(velmora::platform::isSafeFileName(good)) << good;
  // The length is given because a plain literal would stop at the NUL and test the good name "a".
  EXPECT_FALSE(velmora::platform::isSafeFileName(std::string("a\0b", 3)));
}

// A ".." removes the part before it. At the root it is dropped, so "/a/../../b" gives "/b", while
// a relative path keeps what it cannot cancel: "../a/../b" gives "../b".
TEST(StandardizePath, ResolvesTextually) {
  const std::string home = std::getenv("HOME");
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"/", "/"},
      {"//", "/"},
      {"/a//b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/../..", "/"},
      {"/a/../../b", "/b"},
      {"a/b/", "a/b"},
      {"./a", "a"},
      {"a/..", "."},
      {"../a/../b", "../b"},
      {"../../a", "../../a"},
      {"comlog", "comlog"},
      {"~", home},
      {"~/x/../y/", home + "/y"},
      {"~no-such-user-here/a", "~no-such-user-here/a"},
      {"a~/b", "a~/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(velmora::platform::standardizePath(c.in), c.out) << c.in;
}

// Extra slashes do not count as parts: "/a/b//" splits into "/a" and "b". The root is its own
// parent, and a lone relative name has an empty one, to which appending adds no slash.
TEST(PathComponents, DeleteLastAppendAndLast) {
  const struct {
    const char *in, *parent, *last;
  } cases[] = {
      {"a/b/c", "a/b", "c"}, {"/a", "/", "a"},      {"a", "", "a"},     {"/", "/", "/"},   {"", "", ""},
      {"a/b/", "a", "b"},    {"/a/b//", "/a", "b"}, {"a//b", "a", "b"}, {"//a", "/", "a"}, {"///", "/", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(velmora::platform::deletingLastPathComponent(c.in), c.parent) << c.in;
    EXPECT_EQ(velmora::platform::lastPathComponent(c.in), c.last) << c.in;
  }
  const struct {
    const char *base, *component, *out;
  } joins[] = {
      {"", "x", "x"},         {"/", "x", "/x"},      {"/a", "x", "/a/x"}, {"/a/", "x", "/a/x"},
      {"/a//", "/x", "/a/x"}, {"a", "b/c", "a/b/c"}, {"/a", "", "/a"},
  };
  for (const auto& j : joins)
    EXPECT_EQ(velmora::platform::appendingPathComponent(j.base, j.component), j.out) << j.base;
}

TEST(Hash, IsFnv1a64) {
  // Empty input leaves the FNV offset basis untouched; the static_assert also requires the hash to
  // work at compile time.
  static_assert(velmora::platform::fnv1a64("") == 14695981039346656037ull);
  EXPECT_EQ(velmora::platform::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(velmora::platform::fnv1a64("foobar"), 0x85944171f73967e8ull);
}

}  // namespace velmora::platform::test
