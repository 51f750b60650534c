// auStringToInt: kinds, radixes and ranges.
#include <gtest/gtest.h>

#include "velmora/admutil_api.h"

namespace velmora::admutil::test {

namespace {

// Checks auStringToInt through its result code and the bytes it leaves in the holder. In the kinds
// used here the low digit is the width in bytes (2, 4 or 8) and 0x1000 marks a signed value.
// Result 0 means converted, 1 means the text is unusable or out of range, and 2 means the radix,
// kind or holder is not accepted; radix 16 works only with width 4.
TEST(StringToInt, ConvertsByKindAndRadix) {
  struct Case {
    unsigned radix, kind;
    const char* text;
    unsigned result;
    uint64_t stored;  // the low bytes of the holder, as the kind's width
  } cases[] = {
      {10, 2, "65535", 0, 65535},
      {10, 2, "65536", 1, 0},
      {10, 2, "-1", 1, 0},
      {10, 4, " 4294967295 ", 0, 4294967295u},
      {10, 4, "4294967296", 1, 0},
      {10, 8, "18446744073709551615", 0, UINT64_MAX},
      {10, 0x1002, "-32768", 0, 0x8000},
      {10, 0x1002, "-32769", 1, 0},
      {10, 0x1004, "-1", 0, 0xFFFFFFFFu},
      {10, 0x1008, "-9223372036854775808", 0, 0x8000000000000000ull},
      {10, 4, "12abc", 1, 0},
      {10, 4, "", 1, 0},
      {16, 4, "FF", 0, 255},
      {16, 0x1004, "7FFFFFFF", 0, 0x7FFFFFFF},
      {16, 2, "FF", 2, 0},
      {16, 8, "FF", 2, 0},
      {16, 0x1002, "FF", 2, 0},
      {16, 0x1008, "FF", 2, 0},
      {8, 4, "7", 2, 0},
      {10, 3, "7", 2, 0},
      {10, 0x1001, "7", 2, 0},
  };
  for (const Case& c : cases) {
    tag_AUINT out{};
    // Clearing all eight bytes first makes the expected value exact: "-32768" as kind 0x1002 reads
    // back as 0x8000, with no sign extension above its two bytes. Failed conversions must leave
    // the zero in place.
    out.u64 = 0;
    EXPECT_EQ(c.result, auStringToInt(c.radix, c.kind, c.text, &out))
        << c.radix << "/" << c.kind << " " << c.text;
    EXPECT_EQ(c.stored, out.u64) << c.radix << "/" << c.kind << " " << c.text;
  }
  EXPECT_EQ(2u, auStringToInt(10, 4, "1", nullptr));
  tag_AUINT out{};
  EXPECT_EQ(1u, auStringToInt(10, 4, nullptr, &out));
}

TEST(StringToInt, WritesOnlyTheKindsWidth) {
  tag_AUINT out;
  // With 0xAA in all eight bytes, storing a 2-byte 1 changes only the low four hex digits, and the
  // 4-byte store then changes the low eight. The expected values assume a little-endian layout.
  out.u64 = 0xAAAAAAAAAAAAAAAAull;
  ASSERT_EQ(0u, auStringToInt(10, 2, "1", &out));
  EXPECT_EQ(0xAAAAAAAAAAAA0001ull, out.u64);
  ASSERT_EQ(0u, auStringToInt(10, 4, "1", &out));
  EXPECT_EQ(0xAAAAAAAA00000001ull, out.u64);
}

}  // namespace

}  // namespace velmora::admutil::test
