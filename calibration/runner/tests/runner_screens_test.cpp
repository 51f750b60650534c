// Pictures of the runner's window under a real X server: the media offered and the media
// pop-up open over it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <filesystem>

#include "runner_window_fixture.h"

namespace velmora::runner::test {
namespace {

using platform::qt::testing::child;
using platform::qt::testing::processEvents;
using platform::qt::testing::shownTitle;
using platform::qt::testing::waitFor;
using platform::qt::testing::writeScreenshot;

class RunnerScreens : public RunnerWindowFixture {
 protected:
  void offerSampleMedia() {
    window.setModelName(controller.get(), "VZ-P7500");
    controller->updateWindowTitle("Studio 1");
    offerMedia({{"custom-media-type-velmora-A1", "Glossy Photo Paper"},
                {"custom-media-type-velmora-A2", "Semigloss Photo Paper"},
                {"custom-media-type-velmora-B1", "Matte Proof Paper"}});
  }
};

// The desktop shows one title: the printer's name, then the application's, once.
TEST_F(RunnerScreens, TheTitleNamesThePrinterThenTheApplicationOnce) {
  // The title is read from the X server; the sanitized builds draw these windows offscreen.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no X server to ask";
  const QString testName = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("Calibration");  // the runner bundle's name
  offerSampleMedia();
  EXPECT_EQ(shownTitle(window), "Studio 1 \u2014 Calibration");
  QGuiApplication::setApplicationDisplayName(testName);
}

TEST_F(RunnerScreens, MediaOffered) {
  offerSampleMedia();
  writeScreenshot(window, "runner/media_offered");
}

TEST_F(RunnerScreens, MediaPopUpOpen) {
  offerSampleMedia();
  const std::string windowPicture = writeScreenshot(window, "runner/media_popup_window");
  auto* media = child<QComboBox>(&window, "mediaIDSelectBox");
  media->showPopup();
  QWidget* popup = media->view() ? media->view()->window() : nullptr;
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
  processEvents(300);  // the X server's drawing of it, whose end nothing reports
  writeScreenPicture(window, *popup, windowPicture, "media_popup_open");
  media->hidePopup();
}

TEST_F(RunnerScreens, PrinterCheckInProgress) {
  // The window's own picture first: taking it raises the window over its dialog.
  const std::string windowPicture = writeScreenshot(window, "runner/printer_check_window");
  window.presentProgress(controller.get(), T("IDC_PROGRESS_MESSAGE"));
  ASSERT_TRUE(waitFor([&] { return window.progressView()->isVisible(); }));
  processEvents(300);  // the X server's drawing of it, whose end nothing reports
  writeScreenPicture(window, *window.progressView(), windowPicture, "printer_check");
  window.dismissProgress(controller.get());
}

}  // namespace
}  // namespace velmora::runner::test
