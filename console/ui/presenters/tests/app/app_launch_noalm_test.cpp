// A console whose administration-utility plug-in lacks one usage-counter export does not start.
#include <gtest/gtest.h>

#include "console/presenters/OVAppDelegate.h"
#include "console/testing/ShellFakes.h"
#include "platform/fake_ui.h"

namespace velmora::console::test {
namespace {

using namespace velmora::console::testing;

struct LaunchExit {
  int status;
};

class ExitingView : public OVAppDelegateView {
 public:
  void createMainWindow(OVMainWindowPresenter&) override { windowMade = true; }
  void loadMainWindow(const std::string&) override {}
  void showMainWindow() override {}
  void setLicenceAgreementMenuVisible(bool) override {}
  void requestTerminate() override {}
  [[noreturn]] void exitProcess(int status) override { throw LaunchExit{status}; }
  bool windowMade = false;
};

TEST(ConsoleLaunch, PlugInWithoutALMSetCountEndsTheLaunch) {
  platform::testing::FakeUi ui;
  ExitingView view;
  OVAppDelegateOptions options;
  options.usageCounter = std::make_unique<InertCounters>();
  options.analytics = std::make_unique<InertAnalytics>();
  OVAppDelegate delegate(view, std::move(options));
  int status = -1;
  try {
    delegate.applicationDidFinishLaunching();
  } catch (const LaunchExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(view.windowMade);
  const auto alerts = ui.alerts.alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "The application could not start. Reinstall the application.");
}

}  // namespace
}  // namespace velmora::console::test
