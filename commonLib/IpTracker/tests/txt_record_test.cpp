// TXT record parsing: printer data, so every length is checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "IpTracker/name_resolver.h"

namespace velmora::iptracker::test {

namespace {

using Pairs = std::map<std::string, std::string>;

// Copies by size and not up to a terminator, so NUL bytes inside the records reach the parser.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each entry is a length byte followed by that many bytes. An entry without "=" ("flag") yields no
// pair, a zero length is skipped, and the later of two equal keys wins. The literals are split
// after the length because a hex escape would otherwise swallow a following letter such as the "a"
// of "adminurl".
TEST(ParseTxtRecord, KeysAndValues) {
  const struct {
    std::string data;
    Pairs pairs;
  } cases[] = {
      {std::string("\x0A"
                   "adminurl=A"
                   "\x04"
                   "flag"),
       {{"adminurl", "A"}}},
      {std::string("\x02"
                   "=v"
                   "\x02"
                   "k=",
                   6),
       {{"", "v"}, {"k", ""}}},
      {std::string("\x05"
                   "k=a=b"),
       {{"k", "a=b"}}},
      {std::string("\x07"
                   "k=ab\0cd",
                   8),
       {{"k", "ab"}}},  // an entry ends at its first NUL
      {std::string("\x03"
                   "k=1"
                   "\x03"
                   "k=2"),
       {{"k", "2"}}},
      {std::string("\x00"
                   "\x03"
                   "a=b",
                   5),
       {{"a", "b"}}},
      {std::string(), {}},
  };
  for (const auto& c : cases) {
    Pairs pairs;
    EXPECT_TRUE(parseTxtRecord(bytes(c.data), &pairs));
    EXPECT_EQ(pairs, c.pairs);
  }
  // The data is a valid entry, so only the null map can cause the refusal.
  EXPECT_FALSE(parseTxtRecord(bytes("\x03"
                                    "a=b"),
                              nullptr));
}

TEST(ParseTxtRecord, LengthRunningPastTheEndStopsTheWalk) {
  // Exact-size buffers: a read past the end is caught by the address sanitizer.
  Pairs pairs{{"old", "kept"}};
  // 0xC8 announces 200 bytes where 3 remain. The entry is dropped, the complete one before it
  // stays, and the call still succeeds.
  EXPECT_TRUE(parseTxtRecord(bytes(std::string("\x03"
                                               "a=b"
                                               "\xC8"
                                               "x=y")),
                             &pairs));
  // Parsing adds to the map without emptying it first, so "old" survives.
  EXPECT_EQ(pairs, (Pairs{{"old", "kept"}, {"a", "b"}}));
  pairs.clear();
  EXPECT_TRUE(parseTxtRecord({0xFF}, &pairs));
  // Four bytes announced and three present: the smallest possible overrun.
  EXPECT_TRUE(parseTxtRecord({0x04, 'k', '=', 'v'}, &pairs));
  EXPECT_TRUE(pairs.empty());

  // The fixed seed repeats the same 500 inputs, of 0 to 63 bytes, on each run.
  std::mt19937 random(1234);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> data(random() % 64);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    Pairs any;
    EXPECT_TRUE(parseTxtRecord(data, &any));
  }
}

TEST(ConvertKeyAndValue, CopiesOrRefusesNullOutputs) {
  std::string k, v;
  EXPECT_TRUE(convertKeyAndValue("a", "b", &k, &v));
  EXPECT_EQ(k + v, "ab");
  EXPECT_FALSE(convertKeyAndValue("a", "b", nullptr, &v));
}

}  // namespace

}  // namespace velmora::iptracker::test
