/*
 * Puts the runner's window on its presenter inside the test process, so that cases work real
 * widgets while a fake hand-off records what would be sent. SetUp joins the two and shows the
 * window; offerMedia then plays the end of a media selection, which fills the pop-ups without a
 * printer. The settings are a process-wide singleton, so SetUp resets them before the presenter is
 * created.
 */
#pragma once
// A runner window over its presenter with a fake hand-off, offered media the test gives.
#include <calibCommon/localize.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/widget_testing.h"
#include "runner/presenters/AppSetting.h"
#include "runner/presenters/CalibMainViewController.h"
#include "runner/testing/recording_runner_view.h"
#include "runner/views/runner_window.h"

namespace velmora::runner::test {

inline std::string T(const char* key) { return CLocalize::localizedString(key); }

// Fixed answers apart from the id, which also serves as the name and as the applied medium, so the
// medium counts as calibrated for itself.
class FixtureMediaInfo : public calibinfomng::IMediaInfo {
 public:
  explicit FixtureMediaInfo(std::string id) : id_(std::move(id)) {}
  std::string GetId() const override { return id_; }
  std::string GetName(const char*) const override { return id_; }
  int32_t GetCalibrationType() const override { return 2; }
  uint32_t GetCalibRecommendation() const override { return 95; }
  std::string GetCalibrationTime() const override { return "20261201093000"; }
  std::string GetAppliedMedia() const override { return id_; }
  uint32_t GetGettingStatus() const override { return 0; }
  void SetCalibRecommendation(uint32_t) override {}
  std::unique_ptr<IMediaInfo> Clone() const override { return std::make_unique<FixtureMediaInfo>(*this); }

 private:
  std::string id_;
};

// The screen where the window and another window of its own (a pop-up, a dialog) lie, beside the
// window's own picture.
inline void writeScreenPicture(QWidget& window, QWidget& other, const std::string& windowPicture,
                               const char* name) {
  // Frame geometries share the screen's coordinates, so their union spans both windows. The margin
  // of 8 may reach past the screen's edge, hence the intersection below.
  QRect area = window.frameGeometry().united(other.frameGeometry()).adjusted(-8, -8, 8, 8);
  QScreen* screen = QGuiApplication::primaryScreen();
  area = area.intersected(screen->geometry());
  const QImage picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  bool varied = false;
  // Looks at every third pixel of every third row and stops at the first that differs from the top
  // left one. An empty picture never enters the loop and fails as blank.
  for (int y = 0; y < picture.height() && !varied; y += 3)
    for (int x = 0; x < picture.width() && !varied; x += 3)
      varied = picture.pixel(x, y) != picture.pixel(0, 0);
  EXPECT_TRUE(varied) << name << ": the picture is blank";
  const std::filesystem::path path =
      std::filesystem::path(windowPicture).parent_path() / (std::string(name) + ".png");
  EXPECT_TRUE(picture.save(QString::fromStdString(path.string())));
}

class RunnerWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CAppSetting::sharedAppSetting().initSharedInstance();
    controller =
        CCalibMainViewController::create(&window, &handoff, std::string(::testing::TempDir()) + "none.xml");
    window.setPresenter(controller);
    window.setOnClosed([this] { ++closedCount; });
    controller->awakeFromNib();
    window.show();
    platform::qt::testing::processEvents(20);
  }
  void TearDown() override {
    // Detached first, so the window no longer reaches a presenter that has been ended.
    window.setPresenter(nullptr);
    controller->applicationWillTerminate();
  }
  // The media selection's end as it reports it, with the given media (id, name), each fed from
  // the sheet feeder and the first roll.
  void offerMedia(const std::vector<std::pair<std::string, std::string>>& media) {
    for (const auto& [id, name] : media) {
      auto item = std::make_shared<CMediaSelectionItem>(id, name);
      // This info gives the id as its name, so a title showing the given name must come from the
      // item.
      item->setMediaInfo(std::make_shared<FixtureMediaInfo>(id));
      item->addInputbinInfos({{"asf1", "asf_1", ""}, {"roll1", "roll_1", ""}});
      controller->mediaSelection()->addMediaSelectionItem(item);
    }
    controller->mediaSelectionDidFinishInitialization(controller->mediaSelection(), false);
    platform::qt::testing::processEvents(20);
  }

  // The window and the hand-off are declared before the presenter that holds their addresses, so
  // the fixture lets go of the presenter first.
  velmora::runner::views::RunnerWindow window;
  testing::FakeHandoff handoff;
  std::shared_ptr<CCalibMainViewController> controller;
  int closedCount = 0;
};

}  // namespace velmora::runner::test
