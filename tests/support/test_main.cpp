// GoogleTest entry point: gives every test its own user folders before it starts and removes
// them after it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_env.h"

namespace {

class IsolationListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& info) override {
    velmora::test::isolateUserFolders(std::string(info.test_suite_name()) + "." + info.name());
  }
  void OnTestEnd(const testing::TestInfo&) override { velmora::test::removeIsolatedFolders(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener);
  return RUN_ALL_TESTS();
}
