// Strict number parsing: the shared trim and 64-bit parser, and the eight typed converters.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "admbase/admbase.h"
#include "admbase/string_convert.h"

namespace admbase::test {

namespace {

struct TrimCase {
  const char* text;
  const char* expected;  // null: trim returns null
};

// Null means "use the text you have", so it covers both "abc" and "". Three blanks differ from "":
// something was cut, so the result is an allocated empty string.
TEST(SharedTrim, ReturnsCopyOnlyWhenSomethingWasCut) {
  const TrimCase cases[] = {
      {"abc", nullptr},
      {"", nullptr},
      {" abc", "abc"},
      {"abc\n", "abc"},
      {"\t a b \r\n\v\f", "a b"},
      {"   ", ""},
      // Bytes above 127 are never white space, whatever the locale.
      {"\xA0x\xA0", nullptr},
      {" \x85 x", "\x85 x"},
      {" \xA0 ", "\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string before = c.text;
    // The leading :: picks the copying version. Inside this namespace a plain trim would find
    // admbase::trim, which edits its argument in place and cannot take these literals.
    char* got = ::trim(c.text);
    EXPECT_EQ(before, c.text);
    if (!c.expected) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.expected);
    }
    // The copy comes from malloc and belongs to the caller. For rows without a copy this frees
    // null, which does nothing.
    std::free(got);
  }
  EXPECT_EQ(::trim(nullptr), nullptr);
}

template <typename T>
struct Case {
  const char* text;
  bool ok;
  T value;
};

// Runs one typed converter over its table, then checks the two null arguments, so each table needs
// to list only texts. T fixes both the output type and the type of the expected values.
template <typename T>
void runTable(bool (*convert)(const char*, T*), std::initializer_list<Case<T>> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text [") + c.text + "]");
    // 0x5A is 90, a value no successful row expects. A converter that returned true without
    // storing anything would therefore fail the comparison below, just as one that wrote on
    // failure would.
    const T sentinel = static_cast<T>(0x5A);
    T out = sentinel;
    EXPECT_EQ(convert(c.text, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.value : sentinel);  // never written on failure
  }
  T out{};
  EXPECT_FALSE(convert(nullptr, &out));
  EXPECT_FALSE(convert("1", nullptr));
}

TEST(Conversions, Decimal32) {
  // Two sizes of overflow are covered: 4294967296 is one past 32 bits but fits in 64, while
  // 18446744073709551616 does not fit even there. The unsigned converter refuses any minus, "-0"
  // included. The literal with \xA0 is split in two because a hex escape would otherwise swallow
  // the digits 4 and 2 after it.
  runTable<uint32_t>(admbase::string10_to_uint32, {{"42", true, 42},
                                                   {" \t42\n ", true, 42},
                                                   {"+7", true, 7},
                                                   {"0", true, 0},
                                                   {"4294967295", true, 4294967295u},
                                                   {"4294967296", false, 0},
                                                   {"18446744073709551616", false, 0},
                                                   {"-0", false, 0},
                                                   {" -1", false, 0},
                                                   {"12a", false, 0},
                                                   {"4 2", false, 0},
                                                   {"0x10", false, 0},
                                                   {"", false, 0},
                                                   {"   ", false, 0},
                                                   {"\xA0"
                                                    "42",
                                                    false, 0},
                                                   {"42\xA0", false, 0}});
  // The range is lopsided: 2147483648 is accepted only with a minus in front. Unlike in the
  // unsigned table, "-0" is a valid zero here, but a sign without digits is still no number.
  runTable<int32_t>(admbase::string10_to_int32, {{"-2147483648", true, std::numeric_limits<int32_t>::min()},
                                                 {"2147483647", true, 2147483647},
                                                 {"2147483648", false, 0},
                                                 {"-2147483649", false, 0},
                                                 {" -5 ", true, -5},
                                                 {"+0", true, 0},
                                                 {"-0", true, 0},
                                                 {"--5", false, 0},
                                                 {"-", false, 0},
                                                 {"+", false, 0},
                                                 {"", false, 0}});
}

TEST(Conversions, Decimal64) {
  // The first two rows sit on either side of the limit, 2^64 - 1 and 2^64. "1.0" fails because
  // parsing stops at the point, and the digits must reach the end of the trimmed text.
  runTable<uint64_t>(admbase::string10_to_uint64,
                     {{"18446744073709551615", true, std::numeric_limits<uint64_t>::max()},
                      {"18446744073709551616", false, 0},
                      {"99999999999999999999999", false, 0},
                      {"\v1\f", true, 1},
                      {"-0", false, 0},
                      {"4294967296", true, 4294967296ull},
                      {"1 ", true, 1},
                      {"1.0", false, 0}});
  // The magnitude 9223372036854775808 is 2^63, one more than the largest positive value, so it
  // passes with a minus and fails without. One further, 9223372036854775809, fails even with the
  // minus.
  runTable<int64_t>(admbase::string10_to_int64,
                    {{"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
                     {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
                     {"9223372036854775808", false, 0},
                     {"-9223372036854775809", false, 0},
                     {"-42", true, -42}});
}

TEST(Conversions, Hexadecimal) {
  // "100000000" has nine hex digits and equals 2^32, the first value too large. A lone "0x" is
  // refused because the prefix counts only when a hex digit follows it; otherwise the 0 is read as
  // a digit and the x is left over.
  runTable<uint32_t>(admbase::string16_to_uint32, {{"ff", true, 255},
                                                   {"0xFF", true, 255},
                                                   {"0XfF", true, 255},
                                                   {" 0x1f ", true, 31},
                                                   {"FFFFFFFF", true, 0xFFFFFFFFu},
                                                   {"100000000", false, 0},
                                                   {"0x", false, 0},
                                                   {"g", false, 0},
                                                   {"-ff", false, 0},
                                                   {"ffz", false, 0}});
  // Hex texts are read as signed magnitudes, not as bit patterns: "80000000" means +2147483648 and
  // is out of range, while "-80000000" is the smallest value. The sign stands before the prefix.
  runTable<int32_t>(admbase::string16_to_int32, {{"7fffffff", true, 0x7fffffff},
                                                 {"-80000000", true, std::numeric_limits<int32_t>::min()},
                                                 {"80000000", false, 0},
                                                 {"-0x10", true, -16}});
  // A 1 and sixteen zeros make 2^64, one past the largest value; a 1 and eight zeros make 2^32,
  // which must not be cut to 32 bits.
  runTable<uint64_t>(admbase::string16_to_uint64,
                     {{"ffffffffffffffff", true, std::numeric_limits<uint64_t>::max()},
                      {"0x10000000000000000", false, 0},
                      {"0x100000000", true, 0x100000000ull}});
  runTable<int64_t>(admbase::string16_to_int64,
                    {{"-0x8000000000000000", true, std::numeric_limits<int64_t>::min()},
                     {"0x8000000000000000", false, 0},
                     {"7FFFFFFFFFFFFFFF", true, std::numeric_limits<int64_t>::max()}});
}

// The edges of what the parser takes: signs, prefixes, leading zeros and white space around and
// inside them, for both slots and both radices. Written against the C library's strto* parsing,
// which the parser replaced, so that it takes exactly the texts it took before.
struct EdgeCase {
  const char* text;
  int radix;
  // Each slot has its own verdict, since a minus or a large magnitude can suit one and not the
  // other. The value beside a false verdict is only a filler and is not compared.
  bool unsignedOk;
  uint64_t unsignedValue;
  bool signedOk;
  int64_t signedValue;
};

TEST(Conversions, SignsPrefixesAndZerosAtTheEdges) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // One sign may be taken, then one prefix, then only digits. "0x0x1" fails since the second x is
  // no digit, and "00x1" since its x is not the second character. "-18446744073709551615" guards
  // the range check: negating that magnitude in 64 bits would wrap round to 1 and look like a
  // valid result.
  const EdgeCase cases[] = {
      {"+-5", 10, false, 0, false, 0},
      {"-+5", 10, false, 0, false, 0},
      {"++5", 10, false, 0, false, 0},
      {"+ 5", 10, false, 0, false, 0},
      {"- 5", 10, false, 0, false, 0},
      {"5-", 10, false, 0, false, 0},
      {"-0", 10, false, 0, true, 0},
      {"-", 16, false, 0, false, 0},
      {"000000000000000000000000000042", 10, true, 42, true, 42},
      {"-000000000000000000000009223372036854775808", 10, false, 0, true, kMin},
      {"18446744073709551615", 10, true, kMax, false, 0},
      {"-18446744073709551615", 10, false, 0, false, 0},
      {"-18446744073709551616", 10, false, 0, false, 0},
      {"99999999999999999999999999", 10, false, 0, false, 0},
      {"0x10", 10, false, 0, false, 0},
      {"1e3", 10, false, 0, false, 0},
      {"\t+12\r\n", 10, true, 12, true, 12},
      {"1\t2", 10, false, 0, false, 0},
      {"\xEF\xBC\x91", 10, false, 0, false, 0},  // a full-width digit
      {"+0x1f", 16, true, 31, true, 31},
      {"-0X1F", 16, false, 0, true, -31},
      {"+ff", 16, true, 255, true, 255},
      {"0x", 16, false, 0, false, 0},
      {"-0x", 16, false, 0, false, 0},
      {"0xg", 16, false, 0, false, 0},
      {"0x0x1", 16, false, 0, false, 0},
      {"0x-1", 16, false, 0, false, 0},
      {"0x+1", 16, false, 0, false, 0},
      {"0x 1", 16, false, 0, false, 0},
      {"x1", 16, false, 0, false, 0},
      {"00x1", 16, false, 0, false, 0},
      {"0", 16, true, 0, true, 0},
      {"-0", 16, false, 0, true, 0},
      {"0x000000000000000000000001", 16, true, 1, true, 1},
      {"FFFFFFFFFFFFFFFF", 16, true, kMax, false, 0},
      {"-8000000000000000", 16, false, 0, true, kMin},
      {"-8000000000000001", 16, false, 0, false, 0},
      {"1FFFFFFFFFFFFFFFF", 16, false, 0, false, 0},
      {"aBcD", 16, true, 0xabcd, true, 0xabcd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text [") + c.text + "] radix " + std::to_string(c.radix));
    // No row expects 7, so a 7 afterwards proves that the output was left alone. The slots are
    // tried in separate calls because the unsigned one wins when both are given.
    uint64_t u = 7;
    EXPECT_EQ(string_to_any64(c.text, c.radix, &u, nullptr), c.unsignedOk);
    EXPECT_EQ(u, c.unsignedOk ? c.unsignedValue : 7u);
    int64_t s = 7;
    EXPECT_EQ(string_to_any64(c.text, c.radix, nullptr, &s), c.signedOk);
    EXPECT_EQ(s, c.signedOk ? c.signedValue : 7);
  }
}

TEST(Conversions, GenericConvertersPickTheirSlot) {
  uint64_t u = 1;
  int64_t s = 1;
  EXPECT_FALSE(string_to_any64("5", 10, nullptr, nullptr));
  EXPECT_FALSE(string_to_any64(nullptr, 10, &u, &s));
  // With both slots the unsigned one is used (so "-" is refused) and the signed one is left alone.
  EXPECT_TRUE(string_to_any64("5", 10, &u, &s));
  EXPECT_EQ(u, 5u);
  EXPECT_EQ(s, 1);
  // The signed slot could hold -5, but it is not tried as a fallback once the unsigned slot has
  // refused the text. The 5 from the call before must survive.
  EXPECT_FALSE(string_to_any64("-5", 10, &u, &s));
  EXPECT_EQ(u, 5u);

  uint32_t u32 = 1;
  int32_t s32 = 1;
  EXPECT_FALSE(string_to_any32("5", 10, nullptr, nullptr));
  // The 32-bit converter follows the same order: the unsigned slot is looked at first and the
  // signed one keeps its 1.
  EXPECT_TRUE(string_to_any32("6", 10, &u32, &s32));
  EXPECT_EQ(u32, 6u);
  EXPECT_EQ(s32, 1);
}

TEST(Conversions, LeaveErrnoAsTheyFoundIt) {
  uint64_t u = 0;
  // EBADF stands for an error the caller has not read yet. The text below is 2^64, an overflow,
  // where the strto* functions would set ERANGE, so a return to them would show here.
  errno = EBADF;
  EXPECT_FALSE(string_to_any64("18446744073709551616", 10, &u, nullptr));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace

}  // namespace admbase::test
