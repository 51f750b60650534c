// The platform's UUID service.

#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <cctype>

namespace velmora::platform::test {

TEST(UuidTest, FreshUpperCaseTextsInTheStandardForm) {
  const std::string first = newUuidString();
  ASSERT_EQ(first.size(), 36u);
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(first[i], '-');
    } else {
      // isxdigit takes both cases, so lower-case letters are excluded separately. The casts keep a
      // negative char from being passed, which is undefined.
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(first[i])) &&
                  !std::islower(static_cast<unsigned char>(first[i])));
    }
  }
  EXPECT_NE(newUuidString(), first);
}

}  // namespace velmora::platform::test
