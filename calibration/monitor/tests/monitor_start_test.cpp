// The monitor's start before any window: its error module, its per-user folders, and the
// critical alert that ends the start when the resources folder cannot be made.
#include <calibCommon/system_setting.h>
#include <calibCtrl/error.h>
#include <gtest/gtest.h>
#include <platform/fake_ui.h>
#include <test_env.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "monitor/app/monitor_application.h"

namespace velmora::monitor::test {
namespace {

namespace fs = std::filesystem;

// Runs the same start twice, first where the data folder cannot be made and then where it can, and
// compares the result, the alerts, the standard error text and the folders.
TEST(MonitorStartTest, NoResourcesFolderShowsTheCriticalAlertAndEndsTheStart) {
  velmora::platform::testing::FakeUi ui;
  const fs::path root = velmora::test::currentTestRoot();
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer only tells whether the variable was set at all.
  const char* previous = getenv("XDG_DATA_HOME");
  const std::string kept = previous ? previous : "";
  const struct {
    const char* label;
    fs::path dataHome;
    bool starts;
  } cases[] = {
      {"a file where the folder goes", root / "plain-file" / "share", false},
      {"a fresh data folder", root / "fresh" / "share", true},
  };
  // A regular file in the middle of the first case's path makes every folder below it impossible,
  // even for a privileged user.
  velmora::test::writeFile(root / "plain-file", "not a folder");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
    // The log and list folders move with the case, so finding them later shows that this start
    // made them.
    CSystemSetting::sharedSystemSetting().setLog_path((c.dataHome / "logs").string());
    CSystemSetting::sharedSystemSetting().setMonitor_printer_path((c.dataHome / "lists").string());
    // Both cases share one fake, so alerts are counted from here: the first case raises the count
    // from 0 to 1, and the second must leave it at 1.
    const size_t alerts = ui.alerts.alerts().size();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app::MonitorApplication::prepareProcess((root / "no-resources").string(), "1.0.0"), c.starts);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Checked in both cases: the error module is set even when the start fails.
    EXPECT_EQ(CError::getDefaultModule(), CError::kModuleMonitor);
    if (c.starts) {
      EXPECT_EQ(ui.alerts.alerts().size(), alerts);
      EXPECT_TRUE(fs::is_directory(c.dataHome / "Velmora" / "Tessik"));
      EXPECT_TRUE(fs::is_directory(c.dataHome / "logs"));
      EXPECT_TRUE(fs::is_directory(c.dataHome / "lists"));
    } else {
      // Asserted rather than expected, since back() on an empty list is undefined.
      ASSERT_EQ(ui.alerts.alerts().size(), alerts + 1);
      EXPECT_EQ(ui.alerts.alerts().back().message, "The application folder could not be created.");
      EXPECT_EQ(ui.alerts.alerts().back().buttons, std::vector<std::string>{"OK"});
      EXPECT_EQ(ui.alerts.alerts().back().style, velmora::platform::AlertStyle::Critical);
      // Beside it, and on standard error: which folder, and what stands in the way.
      const std::string detail = "The folder " + (c.dataHome / "Velmora" / "Tessik").string() +
                                 " cannot be made: " + (root / "plain-file").string() + ": Not a directory.";
      EXPECT_EQ(ui.alerts.alerts().back().informativeText, detail);
      // Compares the whole captured text, so any further output on standard error would fail the
      // case too.
      EXPECT_EQ(said, "qelztkcm: The application folder could not be created. " + detail + "\n");
    }
  }
  // A variable that was unset is removed again, not left behind as an empty one.
  if (previous)
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace velmora::monitor::test
