// The runner's process in this one, as its main runs it, with a start-up request for a USB printer
// that is not there: the checks fail and the window waits. Every way out then ends the run through
// the application, with the delegate's end.
#include <calibCtrl/log_capture.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>

#include "platform/qt/widget_testing.h"
#include "platform/start_up_request.h"
#include "runner/app/runner_application.h"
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
}

INSTANTIATE_TEST_SUITE_P(EveryWay, RunnerWayOut, ::testing::ValuesIn(platform::qt::testing::kEveryWayOut),
                         platform::qt::testing::wayOutTestName);

}  // namespace
}  // namespace velmora::runner::test
