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
#include "platform/qt/widget_testing.h"
#include "presenters/AppRunTimeInfo.h"
#include "presenters/CalibFake.h"
#include "presenters/OVMainPresenter.h"
#include "views/OVPrinterStatusViewController.h"

namespace velmora::ui::test {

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
    view = std::make_unique<OVPrinterStatusViewController>(presenter.get());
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
  velmora::presenters::test::CalibFake calib = velmora::presenters::test::makeCalibFake();
  ViewAppSpec appSpec;
  CAppRunTimeInfo runTimeInfo;
  std::unique_ptr<OVMainPresenter> presenter;
  std::unique_ptr<OVPrinterStatusViewController> view;
};

}  // namespace velmora::ui::test
