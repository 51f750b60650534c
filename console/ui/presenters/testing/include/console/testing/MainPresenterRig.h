#pragma once
// For tests (linking console_test_logger): the main presenter over the real managed-list and status
// models and a calibration-tab model whose fetch state the test sets, with settings the test may
// change and the test's own logger, which writes every level.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "AppSpec/AppSpec.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/testing/CalibFake.h"
#include "platform/fake_ui.h"

namespace velmora::console::testing {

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
    if (onSave) onSave();
    return true;
  }
  std::string progressBaseTime = "5";
  std::string folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  int saves = 0;
  DispItems savedColumns;
  std::function<void()> onSave;
};

// The fake services, as a first base of a rig's user: made before and gone after the presenter,
// whose timers and hand-offs are theirs.
struct FakeUiFirst {
  velmora::platform::testing::FakeUi ui;
};

struct MainPresenterRig {
  // Makes the presenter as the builder does: the default columns, the models' time-outs, English.
  void make();

  velmora::logger::test::ScopedTestLogger log;
  CConnectionController controller{nullptr};
  CMngPrinterListModel listModel{&controller};
  CPrinterStatusTabInfoMngModel statusModel{&listModel, &controller, nullptr};
  CalibFake calib = makeCalibFake();
  TestAppSpec appSpec;
  CAppRunTimeInfo runTimeInfo;
  std::unique_ptr<OVMainPresenter> presenter;
};

}  // namespace velmora::console::testing
