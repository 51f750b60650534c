#include <gtest/gtest.h>

#include "platform/paths.h"

TEST(SafeFileName, RefusesNamesThatLeaveTheFolder) {
  for (const char* bad : {"", ".", "..", "a/b", "/abs"}) EXPECT_FALSE(platform::isSafeFileName(bad)) << bad;
  for (const char* good : {"a", "MIT.bin", "..a", "a.."}) EXPECT_TRUE(platform::isSafeFileName(good)) << good;
}
