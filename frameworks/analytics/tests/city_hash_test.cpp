// The published values of CityHash64 in its release 1.0 form; sampling keeps or drops clients
// by them, so a hash of another release would change who is counted.
#include "city_hash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "util.h"

namespace velmora::analytics::test {

namespace {

std::string pattern(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (7 * i) % 26);
  return text;
}

TEST(CityHash64, ReproducesThePublishedValuesOfRelease10) {
  std::ifstream vectors(VELMORA_TEST_DATA_DIR "/cityhash64-v1.0.txt");
  ASSERT_TRUE(vectors) << "vector file missing";
  const std::regex literal(R"(^\[(.*)\]\s+len\s+(\d+)\s+([0-9a-f]{16})\s+mod10000\s+(\d+)\s*$)");
  const std::regex generated(R"(^pattern\[(\d+)\].*\s([0-9a-f]{16})\s*$)");
  std::string line;
  int checked = 0;
  while (std::getline(vectors, line)) {
    std::smatch m;
    std::string input;
    uint64_t expected = 0;
    if (std::regex_match(line, m, literal)) {
      input = m[1];
      ASSERT_EQ(input.size(), std::stoul(m[2])) << line;
      expected = std::stoull(m[3], nullptr, 16);
      EXPECT_EQ(expected % 10000, std::stoull(m[4])) << line;
    } else if (std::regex_match(line, m, generated)) {
      input = pattern(std::stoul(m[1]));
      expected = std::stoull(m[2], nullptr, 16);
    } else {
      continue;
    }
    EXPECT_EQ(velmora::analytics::cityHash64(input.data(), input.size()), expected) << line;
    EXPECT_EQ(CGAUtil::hashWithString(input), expected) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 20);
}

}  // namespace

}  // namespace velmora::analytics::test
