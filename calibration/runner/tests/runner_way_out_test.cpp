// The runner's process in this one, as its main runs it, with a start-up request for a USB printer
// that is not there: the checks fail and the window waits. Every way out then ends the run through
// the application, with the delegate's end.
#include <calibCtrl/log_capture.h>
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/qt/widget_testing.h"
#include "platform/start_up_request.h"
#include "runner/app/runner_application.h"
#include "runner/presenters/AppSetting.h"
#include "runner/views/runner_window.h"

namespace velmora::runner::test {
namespace {

using platform::qt::testing::WayOut;

// The desktop's quit key, as the window takes it.
void pressQuitKey(QWidget& window) {
  for (QShortcut* shortcut : window.findChildren<QShortcut*>())
    if (shortcut->keys().contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) emit shortcut->activated();
}

class RunnerWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(RunnerWayOut, AsksTheApplicationAndEndsTheRunWithTheDelegatesEnd) {
  calibctrl::testing::LogCapture log;
  platform::RequestEvent event;
  event.request = platform::RequestDictionary{{"targetapp", "qelztk"},
                                              {"displayname", "Studio 1"},
                                              {"porttype", "usb"},
                                              {"locationid", "42"},
                                              {"printerid", "02:00:5e:00:00:22"}};
  platform::testing::StartUpRequest startUp(event);
  // The medium an earlier run remembered: a way out taken before any pop-up was filled keeps it.
  const std::string settings = CAppSetting::defaultFilePath();
  std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
  std::ofstream(settings) << CAppSetting::fileText("custom-media-type-velmora-B1");
  app::RunnerApplication runner(startUp.arguments("runner_way_out_test"));
  // Once the checks have failed (their message up, the progress dialog gone), the way out.
  bool taken = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* message =
        runner.window() ? runner.window()->findChild<QPlainTextEdit*>("messageTextView") : nullptr;
    if (taken || !message || message->toPlainText().isEmpty() || runner.window()->progressView()->isVisible())
      return;
    taken = true;
    EXPECT_EQ(log.count("----Quelmir will terminate----"), 0u);
    platform::qt::testing::takeWayOut(
        GetParam(), [&] { pressQuitKey(*runner.window()); }, *runner.window());
  });
  watch.start(20);
  EXPECT_EQ(platform::qt::testing::runWithin([&] { return runner.run(); }, std::chrono::seconds(60)), 0);
  EXPECT_TRUE(taken) << "the checks did not end";
  EXPECT_TRUE(startUp.result.get().accepted());
  EXPECT_TRUE(runner.application().terminating());
  EXPECT_EQ(log.count("----Quelmir will terminate----"), 1u);
  CAppSetting::sharedAppSetting().initSharedInstance();
  ASSERT_TRUE(CAppSetting::sharedAppSetting().loadFromFilePath(settings));
  EXPECT_EQ(CAppSetting::sharedAppSetting().latestSelectedMediaID(), "custom-media-type-velmora-B1");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, RunnerWayOut, ::testing::ValuesIn(platform::qt::testing::kEveryWayOut),
                         platform::qt::testing::wayOutTestName);

// A start whose per-user folder cannot be made ends with 1 after its alert, which says which
// folder and what stands in the way; standard error says it too.
TEST(RunnerStart, AResourcesFolderThatCannotBeMadeSaysWhy) {
  const std::string dataHome = std::getenv("XDG_DATA_HOME");
  const std::string blocked = dataHome + "-as-a-file";
  std::ofstream(blocked) << "not a folder";
  setenv("XDG_DATA_HOME", (blocked + "/share").c_str(), 1);
  platform::qt::testing::ScriptedDialogRunner alerts;
  std::string message, detail;
  alerts.onShow = [&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    message = box->text().toStdString();
    detail = box->informativeText().toStdString();
  };
  ::testing::internal::CaptureStderr();
  int status = -1;
  {
    app::RunnerApplication runner({"qelztk"});
    status = runner.run();
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "The calibration cannot be started.");
  const std::string expected =
      "The folder " + blocked + "/share/Velmora/Tessik cannot be made: " + blocked + ": Not a directory.";
  EXPECT_EQ(detail, expected);
  EXPECT_NE(said.find("The calibration cannot be started. " + expected), std::string::npos) << said;
}

}  // namespace
}  // namespace velmora::runner::test
