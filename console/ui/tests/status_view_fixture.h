#pragma once
// The printer-status tab over the main presenter and the real models, in the widget tests' Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "console/testing/MainPresenterRig.h"
#include "console/views/OVPrinterStatusViewController.h"
#include "platform/qt/widget_testing.h"

namespace velmora::console::test {

class StatusViewTest : public ::testing::Test, protected velmora::console::testing::MainPresenterRig {
 protected:
  void SetUp() override {
    make();
    ASSERT_NE(presenter, nullptr);
    view = std::make_unique<views::OVPrinterStatusViewController>(presenter.get());
    view->resize(1100, 520);
    view->setup();
  }
  void TearDown() override {
    view.reset();
    presenter.reset();
  }
  std::unique_ptr<views::OVPrinterStatusViewController> view;
};

}  // namespace velmora::console::test
