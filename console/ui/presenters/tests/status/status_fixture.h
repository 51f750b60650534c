#pragma once
// The main presenter over the real models, a recording view and the fake user-interface services.
#include <gtest/gtest.h>

#include "console/testing/MainPresenterRig.h"
#include "console/testing/RecordingStatusView.h"

namespace velmora::console::test {

using testing::CalibFake;
using testing::makeCalibFake;
using testing::TestAppSpec;

class PresenterTest : public ::testing::Test,
                      protected velmora::console::testing::FakeUiFirst,
                      protected velmora::console::testing::MainPresenterRig {
 protected:
  void SetUp() override {
    make();
    ASSERT_NE(presenter, nullptr);
  }

  velmora::console::testing::RecordingStatusView view;
};

}  // namespace velmora::console::test
