// GoogleTest entry point: gives every test its own user folders before it starts and removes
// them after it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_env.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  velmora::test::installPerTestIsolation();
  return RUN_ALL_TESTS();
}
