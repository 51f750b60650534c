// The monitor's process in this one, as its main runs it, brought up by a start-up request without
// a job: every way out runs the quit protocol (its closing sheet) and ends the run with the
// delegate's end.
#include <calibCtrl/log_capture.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QTimer>
#include <cerrno>
#include <future>

#include "monitor/app/monitor_application.h"
#include "monitor/views/drennik_main_window.h"
#include "platform/bundle.h"
#include "platform/qt/widget_testing.h"
#include "platform/raw_peer.h"
#include "platform/start_up_request.h"

namespace velmora::monitor::test {
namespace {

using platform::qt::testing::WayOut;

class MonitorWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(MonitorWayOut, RunsTheQuitProtocolAndEndsTheRunWithTheDelegatesEnd) {
  calibctrl::testing::LogCapture log;
  platform::RequestEvent event;
  event.request = platform::RequestDictionary{{"targetapp", "qelztkcm"}};
  platform::testing::StartUpRequest startUp(event);
  app::MonitorApplication monitor(startUp.arguments("monitor_way_out_test"));
  bool sheetShown = false;
  QTimer::singleShot(50, [&] {
    views::CDrennikMainWindow& window = *monitor.window();
    ASSERT_TRUE(window.isVisible());
    auto* sheet = platform::qt::testing::child<QDialog>(&window, "endProcessingProgress");
    ASSERT_NE(sheet, nullptr);
    QObject::connect(sheet, &QDialog::finished, [&] { sheetShown = true; });
    platform::qt::testing::takeWayOut(
        GetParam(), [&] { window.quitAction()->trigger(); }, window);
  });
  EXPECT_EQ(platform::qt::testing::runWithin([&] { return monitor.run(); }, std::chrono::seconds(60)), 0);
  EXPECT_TRUE(startUp.result.get().accepted());
  EXPECT_TRUE(monitor.application().terminating());
  EXPECT_TRUE(sheetShown) << "the quit protocol ended its closing sheet";
  EXPECT_EQ(log.count("----Drennik will terminate----"), 1u);
}

// A peer that connects to the monitor's channel and says nothing holds nothing: a request sent
// after it is taken while the silent one still waits for its time to run out.
TEST(MonitorChannel, ASilentPeerDoesNotHoldTheMonitor) {
  platform::RequestEvent event;
  event.request = platform::RequestDictionary{{"targetapp", "qelztkcm"}};
  platform::testing::StartUpRequest startUp(event);
  app::MonitorApplication monitor(startUp.arguments("monitor_way_out_test"));
  const std::string channel = platform::mainBundle().executableName;
  int silent = -1;
  std::future<platform::DeliveryResult> sent;
  bool silentStillWaiting = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (silent < 0) {
      silent = platform::testing::connectRaw(platform::requestChannelDirectory() + "/" + channel + ".sock");
      ASSERT_GE(silent, 0);
      platform::RequestEvent reopen{platform::kReopenApplicationEvent, event.request};
      sent = std::async(std::launch::async,
                        [&, reopen] { return platform::sendRequest(channel, reopen, 5000); });
      return;
    }
    if (sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    char byte = 0;
    silentStillWaiting = recv(silent, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    watch.stop();
    monitor.window()->quitAction()->trigger();
  });
  watch.start(20);
  EXPECT_EQ(platform::qt::testing::runWithin([&] { return monitor.run(); }, std::chrono::seconds(60)), 0);
  ASSERT_TRUE(sent.valid());
  EXPECT_TRUE(sent.get().accepted());
  EXPECT_TRUE(silentStillWaiting) << "the monitor waited for the silent peer before it took the request";
  if (silent >= 0) close(silent);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, MonitorWayOut, ::testing::ValuesIn(platform::qt::testing::kEveryWayOut),
                         platform::qt::testing::wayOutTestName);

}  // namespace
}  // namespace velmora::monitor::test
