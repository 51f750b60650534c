// Formatting, strict parsing and conversion through the administration-utility plug-in,
// versions, time stamps and MAC address texts.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "CommonUtil/CommonUtil.h"
#include "Logger/test_logger.h"

using velmora::logger::test::ScopedTestLogger;

namespace velmora::commonutil::test {
namespace {

// These tests pin down the edges of the text helpers: exact buffer sizes, the first value outside
// each integer range, and malformed input. Most run a table of cases in which a null or nullopt
// expectation stands for "nothing returned" or "refused". Outputs are often preset to a marker, to
// show whether a refused call wrote to them. The shared parsers are called directly, while the
// number conversions go through the plug-in and are also checked by their log lines.
TEST(SnprintfMac, AllOrNothing) {
  // Filled beforehand, so the empty string seen after the failed call must have been written by
  // that call.
  char buffer[8] = "xxxxxxx";
  errno = 0;
  // "abcd" needs five bytes with its terminator. Where snprintf would cut the text and return 4,
  // this returns -1 and leaves no partial text; with size 5 it fits exactly.
  EXPECT_EQ(snprintfMac(buffer, 4, "%s", "abcd"), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(snprintfMac(buffer, 5, "%s", "abcd"), 4);
  EXPECT_STREQ(buffer, "abcd");
  // Cleared before each failing call, so that the value checked cannot come from an earlier one.
  errno = 0;
  EXPECT_EQ(snprintfMac(nullptr, 5, "%d", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(snprintfMac(buffer, sizeof buffer, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(StrictParsing, TrimAndTheSharedParsers) {
  struct TrimCase {
    const char* text;
    const char* expected;  // null: nothing to trim
  } trims[] = {{"abc", nullptr}, {" abc", "abc"}, {"   ", ""}, {"", nullptr}, {"\t4 \r\n", "4"}};
  for (const TrimCase& c : trims) {
    // Null means that nothing had to be trimmed, and the caller goes on with its own text.
    // Otherwise the result is a new string to be released with free. Three spaces therefore give
    // "", but an empty text gives null.
    char* trimmed = trim(c.text);
    if (c.expected)
      EXPECT_STREQ(trimmed, c.expected) << '"' << c.text << '"';
    else
      EXPECT_EQ(trimmed, nullptr) << '"' << c.text << '"';
    std::free(trimmed);
  }
  uint32_t u32 = 0;
  int32_t s32 = 0;
  uint64_t u64 = 0;
  // The last two arguments choose the kind of number: an unsigned or a signed target. 4294967295
  // is the largest 32-bit value, and one more is refused rather than wrapped.
  EXPECT_TRUE(string_to_any32("4294967295", 10, &u32, nullptr));
  EXPECT_FALSE(string_to_any32("4294967296", 10, &u32, nullptr));
  // Refused although its value, zero, would fit.
  EXPECT_FALSE(string_to_any32(" -0", 10, &u32, nullptr));
  EXPECT_TRUE(string_to_any32("-2147483648", 10, nullptr, &s32));
  EXPECT_FALSE(string_to_any32("2147483648", 10, nullptr, &s32));
  // Without a target there is no range to check against, so even a plain 5 is refused.
  EXPECT_FALSE(string_to_any32("5", 10, nullptr, nullptr));
  EXPECT_TRUE(string_to_any64("18446744073709551615", 10, &u64, nullptr));
  EXPECT_FALSE(string_to_any64("18446744073709551616", 10, &u64, nullptr));
}

// Every conversion binds the administration-utility plug-in anew.
TEST(NumberConversion, ThroughTheAdministrationUtilityPlugIn) {
  struct Case {
    const char* function;
    const char* text;
    // One signed type holds the results of all functions, which is why the largest u64 is listed
    // as -1.
    std::optional<long long> expected;  // nullopt: refused
  } cases[] = {
      {"u16", "65535", 65535},
      {"u16", "65536", std::nullopt},
      {"i16", "-32768", -32768},
      {"i16", "32768", std::nullopt},
      {"u32", " 42 ", 42},
      {"u32", "+7", 7},
      {"u32", "-1", std::nullopt},
      {"u32", "12a", std::nullopt},
      {"u32", "", std::nullopt},
      {"i32", "-2147483648", -2147483648LL},
      {"i32", "2147483648", std::nullopt},
      {"u64", "18446744073709551615", -1LL},
      {"i64", "-9223372036854775807", -9223372036854775807LL},
      {"x32", "ff", 255},
      {"x32", "0xFF", 255},
      {"x32", "100000000", std::nullopt},
      {"xi32", "7fffffff", 2147483647},
      {"bool", "0", 0},
      {"bool", "2", 1},
      {"bool", "-1", 1},
      {"bool", "yes", std::nullopt},
  };
  for (const Case& c : cases) {
    // A string, so that the comparisons below compare text and not pointers.
    const std::string f = c.function;
    // Stays empty when the conversion refuses, which is what a nullopt row expects.
    std::optional<long long> got;
    if (f == "u16") {
      uint16_t v = 0;
      if (CommonUtil::string10_to_uint16(c.text, &v)) got = v;
    } else if (f == "i16") {
      int16_t v = 0;
      if (CommonUtil::string10_to_int16(c.text, &v)) got = v;
    } else if (f == "u32") {
      uint32_t v = 0;
      if (CommonUtil::string10_to_uint32(c.text, &v)) got = v;
    } else if (f == "i32") {
      int32_t v = 0;
      if (CommonUtil::string10_to_int32(c.text, &v)) got = v;
    } else if (f == "u64") {
      uint64_t v = 0;
      // 18446744073709551615 has all 64 bits set and becomes -1 here, as in the table.
      if (CommonUtil::string10_to_uint64(c.text, &v)) got = static_cast<long long>(v);
    } else if (f == "i64") {
      int64_t v = 0;
      if (CommonUtil::string10_to_int64(c.text, &v)) got = v;
    } else if (f == "x32") {
      // Hexadecimal text may carry 0x or not, in either case of letters. 100000000 is 2 to the
      // power of 32, one past the range.
      uint32_t v = 0;
      if (CommonUtil::string16_to_uint32(c.text, &v)) got = v;
    } else if (f == "xi32") {
      int32_t v = 0;
      if (CommonUtil::string16_to_int32(c.text, &v)) got = v;
    } else {
      // Every name not matched above ends here, so a new function needs its own branch. Any
      // nonzero number is true, -1 included, but a word is refused.
      bool v = false;
      if (CommonUtil::string10_to_bool(c.text, &v)) got = v;
    }
    EXPECT_EQ(got, c.expected) << c.function << " \"" << c.text << '"';
  }
}

TEST(NumberConversion, RefusalsAndTheirLogLines) {
  ScopedTestLogger log;
  uint16_t kept = 99;
  EXPECT_FALSE(CommonUtil::string10_to_uint16("65536", &kept));
  EXPECT_EQ(kept, 99);  // written only on success
  EXPECT_TRUE(log.logged("AUStringToInt failed. base[10] itype[2] pString[65536]"));

  // Null arguments are turned away early, so the number of records must not change.
  const size_t before = log.records().size();
  bool flag = false;
  EXPECT_FALSE(CommonUtil::string10_to_bool(nullptr, &flag));
  EXPECT_FALSE(CommonUtil::string10_to_int64("5", nullptr));
  EXPECT_EQ(log.records().size(), before);  // neither reaches the plug-in nor logs
}

TEST(Versions, CompareAndPack) {
  struct Case {
    const char* a;
    const char* b;
    bool fourth;
    // Parts compare as numbers, so 3 comes before 10. Missing parts at the end count as zero,
    // while an empty part is skipped: "1..2" reads as 1.2, not 1.0.2. The fourth part counts only
    // when asked for.
    std::optional<int> order;  // nullopt: refused
  } cases[] = {
      {"1.2.3", "1.2.10", false, -1},
      {"1.2.3.4", "1.2.3.9", false, 0},
      {"1.2.3.4", "1.2.3.9", true, -1},
      {"2.0", "1.255.65535", false, 1},
      {"1..2", "1.2", false, 0},
      {"1.2", "1.2.0", false, 0},
      {"1.a", "1.0", false, std::nullopt},
      {"1.0", "", false, std::nullopt},
      {"1.0 ", "1.0", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // 42 is no possible order, so it shows that a refused comparison leaves the output untouched.
    int32_t order = 42;
    const bool compared = CommonUtil::cmpVersion(c.a, c.b, c.fourth, &order);
    EXPECT_EQ(compared ? std::optional<int>(order) : std::nullopt, c.order) << c.a << " vs " << c.b;
    if (!compared) {
      EXPECT_EQ(order, 42);
    }
  }
  uint64_t packed = 0, fourth = 0;
  // 65541 is 65536 + 5, so the third part packs as 5 and the whole as 16908293. The fourth part is
  // returned separately and does not enter the packed value.
  ASSERT_TRUE(CommonUtil::calcVersion("1.2.65541.9", &packed, &fourth));
  EXPECT_EQ(packed, (1u << 24) | (2u << 16) | 5u);  // only the low 16 bits of the third part
  EXPECT_EQ(fourth, 9u);
  EXPECT_FALSE(CommonUtil::calcVersion(std::string(1024, '1').c_str(), &packed, &fourth));
}

TEST(DateDisplay, MediumDateAndShortTimeOfTheUsersLocale) {
  UErrorCode status = U_ZERO_ERROR;
  // The default locale is process-wide, and the expected texts depend on it. It is set explicitly
  // so that the machine's own settings play no part.
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  // ICU puts a narrow no-break space (U+202F) before AM, so a plain space here would not match.
  EXPECT_EQ(CommonUtil::ConvertDateTimeIntoDisplayFormat("20240315090705"), "Mar 15, 2024, 9:07\u202fAM");
  icu::Locale::setDefault(icu::Locale("ja_JP"), status);
  EXPECT_EQ(CommonUtil::ConvertDateTimeIntoDisplayFormat("20240315210705"), "2024/03/15 21:07");

  ScopedTestLogger log;
  // The stamp must have exactly 14 digits, year to second; these have 13, 15 and none.
  for (const char* bad : {"2024031509070", "202403150907051", ""})
    EXPECT_EQ(CommonUtil::ConvertDateTimeIntoDisplayFormat(bad), "") << bad;
  // The length is right, so this passes the size check and fails only when its minutes "x7" are
  // converted.
  EXPECT_EQ(CommonUtil::ConvertDateTimeIntoDisplayFormat("2024031509x705"), "");
  EXPECT_TRUE(log.logged("illegal size received. dateTime.size[13]"));
  EXPECT_TRUE(log.logged("string10_to_int32() failed. dateTime[2024031509x705]"));
}

TEST(MacAddress, SixPairsWithSeparators) {
  for (const char* good : {"00:1A:2b:3C:4d:5E", "00-11-22-33-44-55", "00 11 22 33 44 55"})
    EXPECT_TRUE(CommonUtil::validateMacAddress(good)) << good;
  // The third text has the correct 17 characters but its separators are misplaced, so checking the
  // length alone would let it through.
  for (const char* bad :
       {"00:11:22:33:44", "00:11:22:33:44:5G", "0011:22:33:44:55:", "00:11:22:33:44:55:66", ""})
    EXPECT_FALSE(CommonUtil::validateMacAddress(bad)) << bad;
  EXPECT_FALSE(CommonUtil::validateMacAddress(nullptr));
}

TEST(Split, KeepsEmptyPieces) {
  // Split appends to what the list already holds. Three separators give four pieces, the last one
  // empty because the text ends in a comma.
  std::vector<std::string> pieces{"kept"};
  CommonUtil::split("a,,b,", ',', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "", "b", ""}));
}

}  // namespace
}  // namespace velmora::commonutil::test
