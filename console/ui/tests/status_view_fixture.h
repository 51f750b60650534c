#pragma once
// The printer-status tab over the main presenter and the real models, in the widget tests' Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/testing/CalibFake.h"
#include "console/views/OVPrinterStatusViewController.h"
#include "platform/qt/widget_testing.h"

namespace velmora::console::test {

class ViewAppSpec : public CAppSpec {
 public:
  std::string ProgressBaseTime() const override { return "5"; }
};

class StatusViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "en", 1);
    runTimeInfo.SetPrinterStatusDispItems(appSpec.GetDefaultPrinterStatusDispItems());
    statusModel.Initialize(nullptr, 0, 0, 30, "");
    listModel.SetThreadTimeout(30);
    presenter = OVMainPresenter::create(&listModel, &statusModel, calib.model.get(), &appSpec, &controller,
                                        nullptr, &runTimeInfo);
    ASSERT_NE(presenter, nullptr);
    view = std::make_unique<views::OVPrinterStatusViewController>(presenter.get());
    view->resize(1100, 520);
    view->setup();
  }
  void TearDown() override {
    view.reset();
    presenter.reset();
  }
  velmora::logger::test::ScopedTestLogger log;
  CConnectionController controller{nullptr};
  CMngPrinterListModel listModel{&controller};
  CPrinterStatusTabInfoMngModel statusModel{&listModel, &controller, nullptr};
  velmora::console::testing::CalibFake calib = velmora::console::testing::makeCalibFake();
  ViewAppSpec appSpec;
  CAppRunTimeInfo runTimeInfo;
  std::unique_ptr<OVMainPresenter> presenter;
  std::unique_ptr<views::OVPrinterStatusViewController> view;
};

}  // namespace velmora::console::test
