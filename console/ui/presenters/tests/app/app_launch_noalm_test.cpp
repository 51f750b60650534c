// A console whose administration-utility plug-in lacks one usage-counter export does not start.
#include <gtest/gtest.h>

#include "console/presenters/OVAppDelegate.h"
#include "platform/fake_ui.h"

namespace velmora::console::test {
namespace {

// Thrown in place of ending the process, so the test goes on and can read the status.
struct LaunchExit {
  int status;
};

// Notes whether the launch got as far as asking for its main window.
class ExitingView : public OVAppDelegateView {
 public:
  void createMainWindow(OVMainWindowPresenter&) override { windowMade = true; }
  void loadMainWindow(const std::string&) override {}
  void showMainWindow() override {}
  void setLicenceAgreementMenuVisible(bool) override {}
  void requestTerminate() override {}
  // Throwing keeps the [[noreturn]] promise, since control never returns to the caller.
  [[noreturn]] void exitProcess(int status) override { throw LaunchExit{status}; }
  bool windowMade = false;
};

TEST(ConsoleLaunch, PlugInWithoutALMSetCountEndsTheLaunch) {
  platform::testing::FakeUi ui;
  ExitingView view;
  OVAppDelegate delegate(view, OVAppDelegateOptions{});
  // Stays -1 if the launch returns without calling exitProcess(), which then fails the check for
  // 1.
  int status = -1;
  try {
    delegate.applicationDidFinishLaunching();
  } catch (const LaunchExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(view.windowMade);
  const auto alerts = ui.alerts.alerts();
  // Must be an ASSERT: alerts[0] below needs an element.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "The application could not start. Reinstall the application.");
}

}  // namespace
}  // namespace velmora::console::test
