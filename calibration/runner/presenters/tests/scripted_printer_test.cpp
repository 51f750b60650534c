// The presenter's intake and reloads against a scripted calibration-information service: a media
// whose reading failed is read again when chosen, with the reading message until the report.
#include <CalibInfoMng/fake_calib_info_mng.h>
#include <calibCommon/localize.h>
#include <calibCtrl/calib_info_cache.h>
#include <calibCtrl/services.h>
#include <gtest/gtest.h>
#include <platform/fake_ui.h>
#include <test_env.h>

#include "runner/presenters/AppSetting.h"
#include "runner/presenters/CalibMainViewController.h"
#include "runner/testing/recording_runner_view.h"

namespace velmora::runner::test {
namespace {

using calibinfomng::test::FakeCalibInfo;
using calibinfomng::test::FakeMedia;
using calibinfomng::test::FakePrinter;
using calibinfomng::test::Op;

// Reads the text from the localizer at each call, so the expectations compare keys' texts and hold
// in whatever language the test runs.
std::string T(const char* key) { return CLocalize::localizedString(key); }

// The id is also the applied media and the stem of the English name: media("M2") is named "M2
// paper", the same title the printer's media list gives it.
FakeMedia media(const std::string& id) {
  FakeMedia m;
  m.id = id;
  m.names = {{"en", id + " paper"}};
  m.appliedMedia = id;
  m.calibrationType = 2;
  m.recommendation = 95;
  m.calibrationTime = "20261201093000";
  return m;
}

TEST(ScriptedPrinter, FailedMediaIsReadAgainWhenChosen) {
  platform::testing::FakeUi ui;
  // The settings and the information cache are shared by the whole process; both are emptied so
  // that no media chosen or read by an earlier test can stand in for this one's readings.
  CAppSetting::sharedAppSetting().initSharedInstance();
  CCalibInfoCacheManager::sharedManager().forgetAll();
  FakeCalibInfo fake;
  FakePrinter printer;
  // Lower case here, upper case in the request below: the two spellings must pass for the same
  // printer, and the handoff at the end carries the request's.
  printer.macAddresses = {{"wired", "02:00:5e:00:00:22"}};
  printer.adjust = 1;
  printer.calibrationInputbins = {{"asf1", "asf_1", ""}};
  printer.mediaList = {{"M1", "M1 paper"}, {"M2", "M2 paper"}};
  printer.media = {media("M1"), media("M2")};
  fake.setPrinter("10.0.0.7", printer);
  calibctrl::setCalibInfoMngFactory(fake.factory());
  // The first reading of the media fails; it is held until the pop-up is filled.
  fake.failNext(Op::GetAllMediaInfo, {calibinfomng::kCalibInfoFailed});
  // Without the hold, the failure could be reported before the test has seen the reading message.
  fake.hold(Op::GetAllMediaInfo);

  testing::RecordingRunnerView view;
  testing::FakeHandoff handoff;
  auto controller = CCalibMainViewController::create(
      &view, &handoff, (velmora::test::currentTestRoot() / "app_setting.xml").string());
  controller->awakeFromNib();
  controller->processServerConnectionDidReceive(
      nullptr, CProcessInfo::processInfoWithDictionary(
                   {{"porttype", "ipv4"}, {"ipaddress", "10.0.0.7"}, {"printerid", "02:00:5E:00:00:22"}}));
  // Both titles arrive while GetAllMediaInfo is still held, so filling the pop-up does not wait
  // for that reading.
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return view.mediaTitles.size() == 2; }));
  EXPECT_EQ(view.message, T("IDS_MSG_CSET009")) << "the media are being read";
  ASSERT_TRUE(fake.waitForCalls(Op::GetAllMediaInfo, 1));
  fake.release(Op::GetAllMediaInfo);
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return view.message == T("IDS_MSG_CSET012"); })) << view.message;
  // One call only: the failure is reported without the controller trying again by itself.
  EXPECT_EQ(fake.count(Op::GetAllMediaInfo), 1u);
  ASSERT_EQ(view.mediaTitles, (std::vector<std::string>{"M1 paper", "M2 paper"}));
  EXPECT_FALSE(view.okEnabled);
  EXPECT_TRUE(controller->isAdjustCalibration());

  // Chosen again: every media is read again (no feeding bins), and the window says so meanwhile.
  fake.hold(Op::GetAllMediaInfo);
  // The index counts from zero, so 1 is M2. The scripted failure was used up by the first call,
  // and this second reading succeeds.
  controller->mediaPopupButtonDidClose(1);
  EXPECT_EQ(view.message, T("IDS_MSG_CSET009"));
  EXPECT_FALSE(view.okEnabled);
  ASSERT_TRUE(fake.waitForCalls(Op::GetAllMediaInfo, 2));
  // Runs what is already queued, so a message replaced too early would show in the next check.
  ui.mainThread->runPending();
  EXPECT_EQ(view.message, T("IDS_MSG_CSET009")) << "until the reading reports";
  fake.release(Op::GetAllMediaInfo);
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return view.okEnabled; })) << view.message;
  EXPECT_NE(view.message.find(CLocalize::stringWithFormat(T("IDS_MSG_CSET006"), {"M2 paper"})),
            std::string::npos);

  controller->okButtonDidClick();
  ASSERT_EQ(handoff.sent.size(), 1u);
  EXPECT_EQ(handoff.sent[0].at("m"), "M2");
  // The bin is handed over by its first field, "asf1", not by "asf_1".
  EXPECT_EQ(handoff.sent[0].at("b"), "asf1");
  EXPECT_EQ(handoff.sent[0].at("printerid"), "02:00:5E:00:00:22");
  controller->applicationWillTerminate();
  calibctrl::setCalibInfoMngFactory(nullptr);
}

}  // namespace
}  // namespace velmora::runner::test
