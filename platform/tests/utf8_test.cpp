/*
 * Runs one table of byte strings through both decodeUtf8 and isUtf8, so the two must agree on what
 * is well formed. An expected length of 0 marks a malformed entry.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::platform::test {

TEST(Utf8, DecodesWellFormedSequencesAndRefusesMalformedOnes) {
  const struct {
    std::string text;
    char32_t codePoint;  // 0 with length 0: malformed
    size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xE2\x82", 0, 0},          // cut short
      {"\x80", 0, 0},              // lone continuation
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xC3"
       "A",
       0, 0},
  };
  // The last entry is split into two literals because a hex escape takes every hex digit after it,
  // and the A would be swallowed.
  for (const auto& c : cases) {
    const auto sequence = decodeUtf8(c.text, 0);
    ASSERT_EQ(sequence.has_value(), c.length != 0) << c.text;
    EXPECT_EQ(isUtf8(c.text), c.length != 0) << c.text;
    // Malformed entries end here, as there is no sequence to look into.
    if (!sequence) continue;
    EXPECT_EQ(sequence->codePoint, c.codePoint) << c.text;
    EXPECT_EQ(sequence->length, c.length) << c.text;
  }
  EXPECT_TRUE(isUtf8(""));
  // A valid beginning does not excuse a sequence cut short at the end.
  EXPECT_FALSE(isUtf8("ok\xE2\x82"));
}

}  // namespace velmora::platform::test
