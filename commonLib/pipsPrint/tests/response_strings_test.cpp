// Flag-selected texts of one answer.

#include "response_strings.h"

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "local_api.h"

namespace velmora::pipsprint::test {

// The flags work in both directions: wanted bits on entry, bits of the texts found on return.
// Asking for 0x2 | 0x1 returns 0x1, because the answer has no text for 0x2. If nothing is found,
// the result is 10.
TEST(ResponseStrings, WantedFlagsSelectTexts) {
  Linked<CResponseFilter> filter(
      "<vzq:epd_attribute>E2</vzq:epd_attribute><qolt:status>idle</qolt:status><vzq:eid_attribute></"
      "vzq:eid_attribute>");
  struct Case {
    unsigned long long wanted;
    unsigned result;
    unsigned long long flags;
    std::vector<std::pair<std::string, unsigned long long>> entries;
  };
  const Case cases[] = {
      {0x1 | 0x80, 0, 0x81, {{"idle", 0x1}, {"E2", 0x80}}},
      {0x40, 0, 0x40, {{"", 0x40}}},  // present and empty: an empty text
      {0x2 | 0x1, 0, 0x1, {{"idle", 0x1}}},
      {0x0, 10, 0, {}},
      {0x2, 10, 0, {}},
  };
  for (const Case& c : cases) {
    unsigned long long flags = c.wanted;
    // The starting values are deliberately neither null nor zero, which shows that both outputs
    // are set even when the result is 10.
    tagPipsIString* list = reinterpret_cast<tagPipsIString*>(1);
    unsigned int count = 99;
    EXPECT_EQ(extractResponseStrings(*filter, STATUS_FLAGS_AND_NAMES, 3, &flags, &list, &count), c.result);
    EXPECT_EQ(flags, c.flags);
    // This must stop the test on a mismatch, since the loop below indexes c.entries by count.
    ASSERT_EQ(count, c.entries.size());
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_EQ(+list[i].pText, c.entries[i].first);
      EXPECT_EQ(+list[i].flag, c.entries[i].second);
    }
    if (c.result != 0) {
      EXPECT_EQ(list, nullptr);
    }
    // After result 10 this passes a null list and count 0, which the release has to accept.
    localPPReleaseIString(list, count);
  }
  unsigned long long flags = 1;
  unsigned int count = 0;
  EXPECT_EQ(extractResponseStrings(*filter, nullptr, 3, &flags, nullptr, &count), 1u);
  localPPReleaseIString(nullptr, 0);
}

TEST(ResponseStrings, CapabilityTable) {
  Linked<CResponseFilter> filter(
      "<qolt:dryingtime_between_scans>5</qolt:dryingtime_between_scans><vzq:jobprogress_spec_01>v1</"
      "vzq:jobprogress_spec_01>");
  unsigned long long flags = ~0ull;
  tagPipsIString* list = nullptr;
  unsigned int count = 0;
  ASSERT_EQ(extractResponseStrings(*filter, CAPABILITY_FLAGS_AND_NAMES, 4, &flags, &list, &count), 0u);
  EXPECT_EQ(flags, 0x200000000ull | 0x1000000000ull);
  ASSERT_EQ(count, 2u);
  // The order is not that of the answer, where the drying time comes first.
  EXPECT_STREQ(list[0].pText, "v1");
  EXPECT_STREQ(list[1].pText, "5");
  localPPReleaseIString(list, count);
}

}  // namespace velmora::pipsprint::test
