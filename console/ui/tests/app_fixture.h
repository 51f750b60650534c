#pragma once
// The console application in a test: launched as the console is, its launch's exit turned into an
// exception, alerts recorded; and with its real pieces over the simulated sample fleet, registered
// as the managed list before the launch.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/RunningJobs.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/app/OVApplication.h"
#include "console/app/OVConsolePieces.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/testing/ShellFakes.h"
#include "console/views/OVMainWindowController.h"
#include "console/views/OVPrinterStatusViewController.h"
#include "platform/fake_ui.h"
#include "platform/qt/widget_testing.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "test_env.h"

namespace velmora::console::test {

namespace fs = std::filesystem;
using velmora::console::app::OVApplication;
using namespace velmora::console::testing;

struct LaunchExit {
  int status;
};

// The Qt services stay; alerts are recorded instead of shown.
struct RecordedAlerts {
  platform::testing::RecordingAlerts alerts;
  platform::UiServices previous = platform::uiServices();
  RecordedAlerts() {
    platform::UiServices services = previous;
    services.alerts = &alerts;
    platform::setUiServices(services);
  }
  ~RecordedAlerts() { platform::setUiServices(previous); }
};

using platform::qt::testing::waitFor;

// ---- The console with its real pieces over the simulated sample fleet ------------------------

inline std::unique_ptr<CAppSpec> loadedAppSpec() {
  auto spec = std::make_unique<CAppSpec>();
  EXPECT_TRUE(spec->LoadBasicSetting() && spec->LoadSystemSetting());
  spec->LoadAppSetting();
  return spec;
}

// The managed list the console loads at launch: every printer of the fleet at its endpoint, those
// with calibration links marked so.
inline void registerFleet(simulator::Fleet& fleet) {
  const std::unique_ptr<CAppSpec> spec = loadedAppSpec();
  std::error_code ec;
  fs::create_directories(spec->MngPrinterPath(), ec);
  ASSERT_TRUE(fs::is_directory(spec->MngPrinterPath()));
  CMngPrinterListModel model{nullptr};
  model.SetMasterPrinterListFile(commonutil::joinPath(spec->MngPrinterPath(), spec->MngPrinterName()));
  model.SetLoadedPrinterListVersion(spec->SupportPrinterListVersion());
  CPrinterList list;
  for (simulator::SimulatedPrinter* simulated : fleet.printers()) {
    const simulator::PrinterProfile profile = simulated->snapshot();
    CBasePrinterInfo printer;
    printer.SetDisplayName(simulated->name());
    printer.SetPortName(simulated->endpoint());
    printer.SetPortType("ipv4");
    printer.SetModelName(profile.model);
    printer.SetSerialNo(profile.serial);
    printer.SetMacAddress(profile.mac);
    printer.SetCalibrationAvailable(profile.supports("media"));  // as its registration finds
    ASSERT_TRUE(list.Add(printer));
  }
  model.ChangeCurrentPrinterList(list);
  ASSERT_TRUE(model.SaveCurrentPrinterList(true));
}

// The console's log takes debug lines too, as an operator raises its level in the user's copy of the
// system settings: the journal reads the usage reports from them.
inline void logDebugLines() {
  const std::unique_ptr<CAppSpec> spec = loadedAppSpec();
  std::string settings =
      velmora::test::readFile(platform::mainBundle().resourcesPath + "/system_setting.xml");
  const std::string from = "app_log_level=\"ewi\"";
  ASSERT_NE(settings.find(from), std::string::npos);
  settings.replace(settings.find(from), from.size(), "app_log_level=\"ewid\"");
  fs::create_directories(fs::path(spec->SystemSettingFilePath()).parent_path());
  velmora::test::writeFile(spec->SystemSettingFilePath(), settings);
}

inline std::string consoleLogPath() {
  const std::unique_ptr<CAppSpec> spec = loadedAppSpec();
  return commonutil::joinPath(spec->AppLogPath(), spec->AppLogName());
}

inline OVMainPresenter* mainPresenterOf(OVApplication* app) {
  return app && app->delegate().presenterBuilder() ? app->delegate().presenterBuilder()->mainPresenter()
                                                   : nullptr;
}

inline size_t statusRequests(simulator::Fleet& fleet) {
  size_t count = 0;
  for (simulator::SimulatedPrinter* printer : fleet.printers())
    count += printer->receivedCount("print", "GetStatus");
  return count;
}

struct FleetConsole {
  RecordedAlerts recorded;
  ShellJournal journal{consoleLogPath()};
  simulator::Fleet fleet;
  std::unique_ptr<OVApplication> app;

  // slowMs: the first printer answers its status requests that late, so a refresh lasts.
  explicit FleetConsole(unsigned slowMs = 0) {
    fleet.start(simulator::sampleFleet());
    if (slowMs) {
      simulator::Fault fault;
      fault.service = "print";
      fault.operation = "GetStatus";
      fault.delayMs = slowMs;
      fleet.printers().front()->injectFault(fault);
    }
    registerFleet(fleet);
    logDebugLines();
    app = std::make_unique<OVApplication>(app::consoleDelegateOptions(),
                                          [](int status) { throw LaunchExit{status}; });
  }
  ~FleetConsole() {
    // Late answers of the printers find no window: communication ends before the console goes.
    if (presenter()) waitFor([&] { return !presenter()->isCommunicating(); }, std::chrono::seconds(30));
    waitFor([] { return commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30));
    app.reset();
  }
  views::OVMainWindowController& window() { return *app->mainWindow(); }
  OVMainPresenter* presenter() { return mainPresenterOf(app.get()); }
  views::OVPrinterStatusViewController* statusView() {
    return platform::qt::testing::child<views::OVPrinterStatusViewController>(&window(), "printerStatusView");
  }
  bool refreshed() {
    return waitFor([&] { return !presenter()->isCommunicating(); }, std::chrono::seconds(30));
  }
  std::set<std::string> rowNames() {
    std::set<std::string> names;
    for (const PrinterStatusRow& row : statusView()->rows()) names.insert(row.printerName);
    return names;
  }
  std::set<std::string> fleetNames() {
    std::set<std::string> names;
    for (simulator::SimulatedPrinter* printer : fleet.printers()) names.insert(printer->name());
    return names;
  }
};

}  // namespace velmora::console::test
