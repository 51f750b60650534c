#pragma once
// The main presenter over the real models, a recording view and the fake user-interface services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/testing/CalibFake.h"
#include "console/testing/RecordingStatusView.h"
#include "platform/fake_ui.h"

namespace velmora::console::test {

using testing::CalibFake;
using testing::makeCalibFake;

class TestAppSpec : public CAppSpec {
 public:
  std::string ProgressBaseTime() const override { return progressBaseTime; }
  std::string SupportPrinterListVersion() const override { return "1.0.0"; }
  std::string MngPrinterPath() const override { return folder; }
  std::string MngPrinterName() const override { return "printer_list.xml"; }
  std::string RegistryAppVer() const override { return "1.2.3"; }
  bool SaveAppSetting(bool, unsigned int, const MediaMap&, const DispItems& columns) override {
    ++saves;
    savedColumns = columns;
    return true;
  }
  std::string progressBaseTime = "5";
  std::string folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  int saves = 0;
  DispItems savedColumns;
};

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "en", 1);
    runTimeInfo.SetPrinterStatusDispItems(appSpec.GetDefaultPrinterStatusDispItems());
    statusModel.Initialize(nullptr, 0, 0, 30, "");
    listModel.SetThreadTimeout(30);
    presenter = OVMainPresenter::create(&listModel, &statusModel, calib.model.get(), &appSpec, &controller,
                                        nullptr, &runTimeInfo);
    ASSERT_NE(presenter, nullptr);
  }

  velmora::platform::testing::FakeUi ui;
  velmora::logger::test::ScopedTestLogger log;
  CConnectionController controller{nullptr};
  CMngPrinterListModel listModel{&controller};
  CPrinterStatusTabInfoMngModel statusModel{&listModel, &controller, nullptr};
  CalibFake calib = makeCalibFake();
  TestAppSpec appSpec;
  CAppRunTimeInfo runTimeInfo;
  std::unique_ptr<OVMainPresenter> presenter;
  velmora::console::testing::RecordingStatusView view;
};

}  // namespace velmora::console::test
