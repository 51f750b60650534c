// Text helpers: in-place trim, split, bounded copies and formatting, GUID and time texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "admbase/admbase.h"

namespace admbase::test {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The text is copied into a writable buffer because trim edits in place and returns the same
// pointer, which the test checks along with the content. The row starting with byte 0xA0 shows
// that only the trailing space goes: a byte above 0x7F is not treated as white space.
TEST(InPlaceTrim, CutsBothEndsInsideTheBuffer) {
  struct {
    const char* text;
    const char* expected;
  } cases[] = {{"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\n\tx", "x"}, {"\xA0x ", "\xA0x"}};
  for (const auto& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.text);
    EXPECT_EQ(admbase::trim(buffer), buffer);
    EXPECT_STREQ(buffer, c.expected) << "[" << c.text << "]";
  }
  EXPECT_EQ(admbase::trim(nullptr), nullptr);
}

// Every separator yields a field on both sides, so "a,,b" gives three fields, and an empty text
// gives one empty field rather than none.
TEST(Split, KeepsEmptyFieldsAndAppends) {
  struct {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {""}},        {"a,", {"a", ""}},
      {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}},
      {"abc", {"abc"}},  {std::string("a,b\0c", 5), {"a", "b"}},  // the last field ends at the first NUL
  };
  for (const auto& c : cases) {
    std::vector<std::string> fields;
    admbase::split(c.text, ',', fields);
    EXPECT_THAT(fields, ElementsAreArray(c.fields)) << "[" << c.text << "]";
  }
  // The vector starts non-empty to show that split adds to what the caller already holds and does
  // not clear it.
  std::vector<std::string> fields{"kept"};
  admbase::split("x;y", ';', fields);
  EXPECT_THAT(fields, ElementsAre("kept", "x", "y"));
}

// The size counts the terminating NUL: "abc" into 3 bytes leaves "ab" and returns -1, while 4
// bytes hold it all and return 0.
TEST(BoundedCopy, CutsAndReportsIt) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(admbase::widecharcpy(buffer, 3, "abc"), -1);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(admbase::widecharcpy(buffer, 4, "abc"), 0);
  EXPECT_STREQ(buffer, "abc");
  // With size 0 there is no room even for the NUL, so nothing may be written; the refilled 'x'
  // would reveal a stray terminator.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(admbase::widecharcpy(buffer, 0, "abc"), -1);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(admbase::widecharcpy(nullptr, 4, "abc"), -1);
  EXPECT_EQ(admbase::widecharcpy(buffer, 4, nullptr), -1);

  // The result is the length of the source, 10, not the 7 characters copied; a result not below
  // the buffer size tells the caller that the text was cut.
  EXPECT_EQ(velmora_strlcpy(buffer, "abcdefghij", sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "abcdefg");
}

TEST(Snprintf, FullLengthOrMinusOneWhenCut) {
  char buffer[256];
  EXPECT_EQ(snprintfMac(buffer, sizeof buffer, "%04X", 171), 4);
  EXPECT_STREQ(buffer, "00AB");
  // Nine digits need ten bytes, so a size of 9 keeps eight digits and the NUL and returns -1
  // instead of the full length.
  EXPECT_EQ(snprintfMac(buffer, 9, "%ld", 123456789L), -1);
  EXPECT_STREQ(buffer, "12345678");
  EXPECT_EQ(snprintfMac(buffer, 4, "%s", "abc"), 3);
  EXPECT_EQ(snprintfMac(buffer, 3, "%s", "abc"), -1);
  EXPECT_STREQ(buffer, "ab");
  buffer[0] = 'x';
  EXPECT_EQ(snprintfMac(buffer, 0, "%s", "abc"), -1);
  EXPECT_EQ(buffer[0], 'x');
  // errno is preset to a value that formatting would not produce, to show that a cut result leaves
  // the caller's errno alone.
  errno = EBADF;
  EXPECT_EQ(snprintfMac(buffer, 2, "%s", "long"), -1);
  EXPECT_EQ(errno, EBADF);
}

// The text has 32 hexadecimal digits and 4 hyphens, so 37 bytes are the least that work; at 36 the
// call fails and leaves the buffer untouched.
TEST(Guid, NeedsRoomForThirtySixCharactersAndTheNul) {
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(admbase::generateGUID(buffer, 36));
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_FALSE(admbase::generateGUID(nullptr, 64));

  ASSERT_TRUE(admbase::generateGUID(buffer, 37));
  EXPECT_TRUE(
      std::regex_match(buffer, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << buffer;
  char second[37];
  ASSERT_TRUE(admbase::generateGUID(second, sizeof second));
  EXPECT_STRNE(buffer, second);
}

TEST(FindIgnoreCase, PointsIntoTheHaystack) {
  const char* haystack = "Hello World";
  EXPECT_EQ(admbase::findStringIgnoreCase(haystack, "WORLD"), haystack + 6);
  EXPECT_EQ(admbase::findStringIgnoreCase(haystack, ""), haystack);
  EXPECT_EQ(admbase::findStringIgnoreCase(haystack, "worlds"), nullptr);
  EXPECT_EQ(admbase::findStringIgnoreCase("", "a"), nullptr);
  EXPECT_EQ(admbase::findStringIgnoreCase(nullptr, "a"), nullptr);
  EXPECT_EQ(admbase::findStringIgnoreCase(haystack, nullptr), nullptr);
  // The comparison at index 0 matches two letters and then fails on the third, so the search must
  // resume at index 1, not behind the letters already matched.
  const char* repeated = "aaab";
  EXPECT_EQ(admbase::findStringIgnoreCase(repeated, "AAB"), repeated + 1);
}

TEST(WebAddress, HttpOrHttpsWithAHostAndNoWhiteSpace) {
  for (const char* url : {"http://192.0.2.1/", "HTTPS://printer.example:8443/admin?x=1",
                          "http://[fe80::1%254]/", "http://host:80/a?b#c", "https://lab", "http://host/a@b"})
    EXPECT_TRUE(admbase::isWebAddress(url)) << url;
  // User information before the host is refused, even when a real host follows, while an '@' in
  // the path is accepted above. Empty hosts, unclosed brackets, white space and control characters
  // are refused too.
  for (const char* url :
       {"", "ftp://lab/", "javascript:alert(1)", "file:///etc/passwd", "http:", "http://", "http:///path",
        "http://user@/", "http://name@host/", "http://u:p@host:80/a?b#c", "https://a@[fe80::1]/",
        "http://:80/", "http://[]/", "http://[fe80::1/", "http://a b", "http://host/a b",
        "http://host/\tpath", "http://host/\x1b[2J", "http://host/\x7f"})
    EXPECT_FALSE(admbase::isWebAddress(url)) << url;
}

TEST(QoltTime, FourteenDigitsOrEmpty) {
  char buffer[15];
  EXPECT_EQ(admbase::getQoltLocalTimeString(buffer, sizeof buffer), buffer);
  EXPECT_TRUE(std::regex_match(buffer, std::regex("20[0-9]{12}"))) << buffer;
  std::memset(buffer, 'x', sizeof buffer);
  // 14 bytes hold the digits but not the NUL, so the result is an empty text rather than a
  // shortened time.
  EXPECT_EQ(admbase::getQoltLocalTimeString(buffer, 14), buffer);
  EXPECT_STREQ(buffer, "");
  buffer[0] = 'x';
  admbase::getQoltLocalTimeString(buffer, 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(admbase::getQoltLocalTimeString(nullptr, 15), nullptr);
}

}  // namespace

}  // namespace admbase::test
