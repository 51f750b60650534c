// The runner window's presenter with a recording view: the pop-ups, the message and its
// recommendation bands, OK's hand-off with its acknowledgement, the monitor button, and the
// requests that start nothing.
#include <CommonUtil/CommonUtil.h>
#include <calibCommon/localize.h>
#include <gtest/gtest.h>
#include <platform/fake_ui.h>
#include <test_env.h>

#include <memory>

#include "calibCtrl/log_capture.h"
#include "runner/presenters/AppSetting.h"
#include "runner/presenters/CalibMainViewController.h"
#include "runner/testing/recording_runner_view.h"

namespace velmora::runner::test {
namespace {

using testing::FakeHandoff;
using testing::RecordingRunnerView;
using velmora::calibctrl::testing::LogCapture;

// Expected texts come from the same table the presenter reads, so the tests name keys and do not
// depend on the wording.
std::string T(const char* key) { return CLocalize::localizedString(key); }
std::string F(const char* key, const std::string& argument) {
  return CLocalize::stringWithFormat(T(key), {argument});
}

// Media information whose answers are plain public fields, so a test can set each one before or
// after handing the object over. GetName ignores its argument and returns the id.
class FakeMediaInfo : public calibinfomng::IMediaInfo {
 public:
  std::string id, applied, time;
  int32_t type = 2;
  uint32_t recommendation = 0;
  uint32_t gettingStatus = 0;
  std::string GetId() const override { return id; }
  std::string GetName(const char*) const override { return id; }
  int32_t GetCalibrationType() const override { return type; }
  uint32_t GetCalibRecommendation() const override { return recommendation; }
  std::string GetCalibrationTime() const override { return time; }
  std::string GetAppliedMedia() const override { return applied; }
  uint32_t GetGettingStatus() const override { return gettingStatus; }
  void SetCalibRecommendation(uint32_t value) override { recommendation = value; }
  // The copy has its own fields; a later change to the original does not reach it.
  std::unique_ptr<IMediaInfo> Clone() const override { return std::make_unique<FakeMediaInfo>(*this); }
};

// Gives information for a media calibrated for itself: the applied id equals its own id. A test
// that needs a media calibrated from another one overwrites applied. The recommendation of 50 lies
// well inside the lowest band, which still holds at 89.
std::shared_ptr<FakeMediaInfo> infoOf(const std::string& id) {
  auto info = std::make_shared<FakeMediaInfo>();
  info->id = id;
  info->applied = id;
  info->recommendation = 50;
  info->time = "20260102030405";
  return info;
}

// Runs a real controller against the recording view and the fake hand-off. The usual order in a
// test is addMedia, then the defaults, then finishInitialization, because the pop-ups are filled
// from the selection when that report is handled.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checks one text by its wording. All other expectations use the table on both sides, so
    // without this a missing table could go unnoticed.
    ASSERT_EQ(T("IDS_MSG_CSET020"), "Calibration will be needed soon.")
        << "the runner's table is beside the test";
    // The setting is shared by the whole process, so it is initialised again before each test's
    // controller is made.
    CAppSetting::sharedAppSetting().initSharedInstance();
    settingPath = (velmora::test::currentTestRoot() / "app_setting.xml").string();
    controller = CCalibMainViewController::create(&view, &handoff, settingPath);
    // The fixed texts and the disabled controls are expected right after this call, so it belongs
    // to creating a controller; tests that replace the controller repeat it.
    controller->awakeFromNib();
  }
  void TearDown() override {
    controller->applicationWillTerminate();
    controller.reset();
  }
  // Adds a media to the current controller's selection and returns the shared item, so a test can
  // still change its state afterwards. Null information is allowed and leaves the item without
  // any. The default is a single bin, which keeps the bin pop-up disabled.
  CMediaSelection::Item addMedia(const std::string& id, const std::string& name,
                                 std::shared_ptr<FakeMediaInfo> info,
                                 std::vector<CInputbinInfo> bins = {{"proll1", "roll_1", ""}}) {
    auto item = std::make_shared<CMediaSelectionItem>(id, name);
    if (info) item->setMediaInfo(info);
    item->addInputbinInfos(bins);
    controller->mediaSelection()->addMediaSelectionItem(item);
    return item;
  }
  // The selection reports its end on its worker, as the library does.
  void finishInitialization(bool feeding = false) {
    controller->mediaSelectionDidFinishInitialization(controller->mediaSelection(), feeding);
    // The report only queues its work for the main thread. Running the queue here means the view
    // can be checked as soon as this helper returns.
    ui.mainThread->runPending();
  }
  // Builds only the lines about the latest calibration. The item need not be in the selection, so
  // these tests need no pop-ups.
  std::string messageFor(const CMediaSelection::Item& item) {
    return controller->createLatestCalibMessage(item);
  }

  platform::testing::FakeUi ui;
  // The controller is given the addresses of view and handoff. They are declared before it, so
  // they are destroyed after it.
  RecordingRunnerView view;
  FakeHandoff handoff;
  std::string settingPath;
  std::shared_ptr<CCalibMainViewController> controller;
};

TEST_F(ControllerTest, LoadedWindowShowsItsFixedTextsAndNothingToConfirm) {
  EXPECT_EQ(view.texts.okButton, T("IDS_BUTTON_OK_M"));
  EXPECT_EQ(view.texts.calibrationButton, T("IDC_BTN_DRENNIK"));
  EXPECT_EQ(view.texts.inputBinLabel, T("IDC_STATIC_PAPER_SOURCE"));
  EXPECT_EQ(view.title, F("IDS_APPTITLE_CSET", ""));
  // OK, the caution and both pop-ups start the other way round in the recording view, so these
  // four checks fail if the presenter leaves out a call.
  EXPECT_FALSE(view.okEnabled);
  EXPECT_TRUE(view.cautionHidden);
  EXPECT_FALSE(view.mediaEnabled);
  EXPECT_FALSE(view.inputBinEnabled);
  EXPECT_EQ(view.message, "");
}

TEST_F(ControllerTest, RecommendationBands) {
  // The rows sit on both sides of the two limits: 89 and 90, 99 and 100. The last is the largest
  // 32-bit unsigned value; read as signed it would be -1 and fall into the lowest band. Each row
  // names the text for a media calibrated for itself and the one for a media calibrated from
  // another.
  const struct {
    uint32_t recommendation;
    const char* own;
    const char* applied;
  } cases[] = {
      {0, "IDS_MSG_CSET019", "IDS_MSG_CSET018"},           {89, "IDS_MSG_CSET019", "IDS_MSG_CSET018"},
      {90, "IDS_MSG_CSET020", "IDS_MSG_CSET022"},          {95, "IDS_MSG_CSET020", "IDS_MSG_CSET022"},
      {99, "IDS_MSG_CSET020", "IDS_MSG_CSET022"},          {100, "IDS_MSG_CSET021", "IDS_MSG_CSET023"},
      {4294967295u, "IDS_MSG_CSET021", "IDS_MSG_CSET023"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recommendation);
    // Calibrated for itself: its own recommendation and time.
    auto own = infoOf("M1");
    own->recommendation = c.recommendation;
    auto item = std::make_shared<CMediaSelectionItem>("M1", "Glossy");
    item->setMediaInfo(own);
    const std::string line = messageFor(item);
    // An empty conversion would let a line without its time pass the comparison below.
    ASSERT_FALSE(CommonUtil::ConvertDateTimeIntoDisplayFormat(own->time).empty());
    EXPECT_EQ(line, " " + T("IDS_MSG_CSET015") + CommonUtil::ConvertDateTimeIntoDisplayFormat(own->time) +
                        "\n " + T("IDS_MSG_CSET014") + T(c.own));
    // Calibrated from another media: that media's recommendation and time win.
    auto user = infoOf("M2");
    user->applied = "M1";
    // Takes a value from the other end, so that using the wrong recommendation shows: a row with 0
    // gets 100 here, a row with 95 gets 0. For 89 both values fall into the lowest band, and there
    // only the differing times tell the two sources apart.
    user->recommendation = c.recommendation < 50 ? 100 : 0;
    auto applied = infoOf("M1");
    applied->recommendation = c.recommendation;
    applied->time = "20251111111111";
    auto other = std::make_shared<CMediaSelectionItem>("M2", "Matte");
    other->setMediaInfo(user);
    other->setAppliedMediaName("Glossy");
    other->setAppliedMediaInfo(applied);
    // Expects the time and the band from applied, and the text filled in with the name of the
    // media it was calibrated from, not with Matte.
    EXPECT_EQ(messageFor(other), " " + T("IDS_MSG_CSET015") +
                                     CommonUtil::ConvertDateTimeIntoDisplayFormat(applied->time) + "\n " +
                                     T("IDS_MSG_CSET014") + F(c.applied, "Glossy"));
  }
}

TEST_F(ControllerTest, LatestLineWithoutAppliedMediaOrName) {
  auto user = infoOf("M2");
  user->applied = "M1";
  // Lies in the band from 90 to 99, so the text is IDS_MSG_CSET022. The applied name was never set
  // either, and IDS_MSG_CSET024 takes its place in that text.
  user->recommendation = 95;
  auto item = std::make_shared<CMediaSelectionItem>("M2", "Matte");
  item->setMediaInfo(user);  // no applied information: the media's own recommendation, no time
  EXPECT_EQ(messageFor(item), " " + T("IDS_MSG_CSET015") + "\n " + T("IDS_MSG_CSET014") +
                                  F("IDS_MSG_CSET022", T("IDS_MSG_CSET024")));
  // With an empty applied id the type alone picks the text. infoOf has still set a time and a
  // recommendation of 50, and neither may appear in the line.
  for (int32_t type : {0, 1}) {
    auto plain = infoOf("M3");
    plain->applied = "";
    plain->type = type;
    auto none = std::make_shared<CMediaSelectionItem>("M3", "Plain");
    none->setMediaInfo(plain);
    EXPECT_EQ(messageFor(none), " " + T("IDS_MSG_CSET015") + "\n " + T("IDS_MSG_CSET014") +
                                    T(type == 0 ? "IDS_MSG_CSET016" : "IDS_MSG_CSET017"));
  }
  // Without media information there is no line at all, not even the headings.
  EXPECT_EQ(messageFor(std::make_shared<CMediaSelectionItem>("M4", "None")), "");
}

TEST_F(ControllerTest, PopUpsAreFilledWithTheDefaultsAndTheMessageComposed) {
  // The second name contains markup characters, which have to reach the pop-up and the message
  // unchanged.
  addMedia("M1", "Glossy", infoOf("M1"));
  auto matte = infoOf("M2");
  matte->type = 1;
  addMedia("M2", "Matte <b>&", matte, {{"proll1", "roll_1", ""}, {"cas1", "cassette_1", ""}});
  // The defaults have to be in place before the initialization report. They name the second media
  // and its second bin, so index 1 below cannot come from simply taking the first entry.
  controller->mediaSelection()->setDefaultMediaIdAndName("M2", "Matte <b>&");
  controller->mediaSelection()->getMediaSelectionItemByMediaId("M2")->setDefaultInputbinIdAndDispId(
      "cas1", "cassette_1");
  finishInitialization();
  EXPECT_EQ(view.mediaTitles, (std::vector<std::string>{"Glossy", "Matte <b>&"}));
  EXPECT_EQ(view.mediaSelected, 1);
  EXPECT_EQ(view.inputBinTitles, (std::vector<std::string>{T("IDS_CSET001"), T("IDS_CSET003")}));
  EXPECT_EQ(view.inputBinSelected, 1);
  EXPECT_TRUE(view.mediaEnabled);
  EXPECT_TRUE(view.inputBinEnabled);
  EXPECT_TRUE(view.okEnabled);
  // The media chosen by default is remembered as well, without a click by the operator.
  EXPECT_EQ(CAppSetting::sharedAppSetting().latestSelectedMediaID(), "M2");
  // Calibrated for itself (recommendation 50): its own time and the lowest band.
  const std::string expected = F("IDS_MSG_CSET005", T("IDS_CSET003")) + "\n\n" + T("IDS_MSG_CSET004") +
                               "\n\n" + F("IDS_MSG_CSET006", "Matte <b>&") + "\n " + T("IDS_MSG_CSET015") +
                               CommonUtil::ConvertDateTimeIntoDisplayFormat("20260102030405") + "\n " +
                               T("IDS_MSG_CSET014") + T("IDS_MSG_CSET019") + "\n\n " + T("IDS_MSG_CSET002");
  EXPECT_EQ(view.message, expected);

  // The same entry chosen again changes nothing; another one rebuilds the bins.
  const int fills = view.inputBinFills;
  controller->mediaPopupButtonDidClose(1);
  EXPECT_EQ(view.inputBinFills, fills);
  // M1 has one bin where M2 had two, so both the list and the enabled state must change with the
  // media.
  controller->mediaPopupButtonDidClose(0);
  EXPECT_EQ(view.inputBinFills, fills + 1);
  EXPECT_EQ(view.inputBinTitles, (std::vector<std::string>{T("IDS_CSET001")}));
  EXPECT_FALSE(view.inputBinEnabled) << "a single bin is not a choice";
  EXPECT_EQ(CAppSetting::sharedAppSetting().latestSelectedMediaID(), "M1");
  EXPECT_NE(view.message.find(T("IDS_MSG_CSET001")), std::string::npos);
}

TEST_F(ControllerTest, MessageForEachMediaState) {
  const struct {
    const char* name;
    // The numbers are cast to the item's acquisition status. -1 leaves the status that setting the
    // information produced, so those rows depend on type and gettingStatus instead.
    int status;  // -1: as set by the information
    int32_t type;
    uint32_t gettingStatus;
    bool withInfo;
    const char* message;  // the whole message area, or null when composed
    bool ok;
  } cases[] = {
      {"acquiring", 1, 2, 0, true, "IDS_MSG_CSET009", false},
      {"cancelled", 3, 2, 0, true, "IDS_MSG_CSET011", false},
      {"failed", 4, 2, 0, true, "IDS_MSG_CSET012", false},
      {"no information", 0, 2, 0, false, "IDS_MSG_CSET012", false},
      {"getting status 5", -1, 2, 5, true, "IDS_MSG_CSET012", false},
      {"not calibratable", -1, 0, 0, true, nullptr, false},
      {"individual", -1, 2, 0, true, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller brings an empty selection. Without it the media of earlier rows would still
    // be there and M1 would be added again.
    controller->applicationWillTerminate();
    controller = CCalibMainViewController::create(&view, &handoff, settingPath);
    controller->awakeFromNib();
    auto info = infoOf("M1");
    info->type = c.type;
    info->gettingStatus = c.gettingStatus;
    auto item = addMedia("M1", "Glossy", c.withInfo ? info : nullptr);
    if (c.status >= 0)
      item->setMediaInfoAcquisitionStatus(
          static_cast<CMediaSelectionItem::MediaInfoAcquistionStatus>(c.status));
    // A failed read is read again when the media is selected: keep this run off the printer.
    if (c.status == 3 || c.status == 4)
      item->setMediaInfoAcquisitionStatus(CMediaSelectionItem::kMediaInfoAcquiring);
    finishInitialization();
    if (c.status == 3 || c.status == 4) {
      item->setMediaInfoAcquisitionStatus(
          static_cast<CMediaSelectionItem::MediaInfoAcquistionStatus>(c.status));
      // Changing the item does not update the window by itself; the presenter learns of the new
      // status through this report. It too is handled on the main thread, so the queue must run
      // before the checks.
      controller->mediaSelectionDidFinishReloadItem(controller->mediaSelection());
      ui.mainThread->runPending();
    }
    if (c.message) {
      // These states replace the whole message, so the comparison is exact.
      EXPECT_EQ(view.message, T(c.message));
    } else if (c.type == 0) {
      // Searching backwards from position 0 can only match at the start, so this asks whether the
      // message begins with the refusal and the media's name. The media can be shown but not
      // calibrated, and OK stays disabled.
      EXPECT_EQ(view.message.rfind(T("IDS_MSG_CSET008") + "\n\n" + F("IDS_MSG_CSET006", "Glossy"), 0), 0u)
          << view.message;
    }
    EXPECT_EQ(view.okEnabled, c.ok);
  }
}

TEST_F(ControllerTest, FeedingBinsWithoutMediaAndFailedInitialisation) {
  view.progressShown = true;
  // The printer reports feeding bins but the selection has no media: the window explains this with
  // its own text and shows the caution.
  finishInitialization(true);
  EXPECT_EQ(view.message, T("IDS_MSG_CSET010"));
  EXPECT_FALSE(view.okEnabled);
  EXPECT_FALSE(view.cautionHidden);
  for (auto kind : {IMediaSelectionDelegate::kInitializationErrorCancelled,
                    IMediaSelectionDelegate::kInitializationErrorFailed}) {
    // A new capture in each pass keeps the expected count at one; a shared one would reach two
    // with the second kind.
    LogCapture log;
    controller->mediaSelectionDidFailInitialization(controller->mediaSelection(), false, kind);
    ui.mainThread->runPending();
    EXPECT_EQ(view.message,
              T(kind == IMediaSelectionDelegate::kInitializationErrorCancelled ? "IDS_MSG_CSET011"
                                                                               : "IDS_MSG_CSET012"));
    EXPECT_EQ(log.count("media selection did fail initialization."), 1u);
    EXPECT_FALSE(view.okEnabled);
  }
}

TEST_F(ControllerTest, EmptySelectionLeavesThePopUpEmpty) {
  LogCapture log;
  finishInitialization(false);
  EXPECT_TRUE(view.mediaTitles.empty());
  // With no entries the selected index is -1, and the presenter logs it instead of looking up an
  // item.
  EXPECT_EQ(log.count("invalid index:-1"), 1u);
  // The click is delivered directly, whatever the state of the button, so the presenter itself has
  // to cope with having no item.
  controller->okButtonDidClick();
  EXPECT_EQ(log.count("media selection item not found."), 1u);
  EXPECT_TRUE(handoff.sent.empty());
}

TEST_F(ControllerTest, OkClosesOnlyWhenTheMonitorAcknowledged) {
  addMedia("M1", "Glossy", infoOf("M1"), {{"proll1", "roll_1", ""}, {"proll2", "roll_2", ""}});
  finishInitialization();
  // Chooses the second bin, so that proll2 in the request below proves that the operator's choice
  // is sent and not the first bin.
  controller->inputbinPopupButtonDidClose(1);
  ASSERT_TRUE(view.okEnabled);
  // Only the first send is refused. The script is then empty, and later sends are acknowledged.
  handoff.sendAnswers = {false};
  LogCapture log;
  controller->okButtonDidClick();
  EXPECT_EQ(view.closed, 0) << "the job is not lost";
  EXPECT_EQ(view.message, T("IDS_MSG_CSET012"));
  // OK has to stay usable, since a second click is how the operator tries again.
  EXPECT_TRUE(view.okEnabled);
  EXPECT_EQ(log.count("send perfom calibration did fail."), 1u);
  controller->okButtonDidClick();
  EXPECT_EQ(view.closed, 1);
  // The refused send is not in this list, so one entry means one acknowledged job.
  ASSERT_EQ(handoff.sent.size(), 1u);
  EXPECT_EQ(handoff.sent[0].at("m"), "M1");
  EXPECT_EQ(handoff.sent[0].at("n"), "Glossy");
  EXPECT_EQ(handoff.sent[0].at("b"), "proll2");
  // The hand-off would acknowledge this click as well, so a count that stays at one shows that the
  // presenter did not send again.
  controller->okButtonDidClick();
  EXPECT_EQ(handoff.sent.size(), 1u) << "handed over once";
}

TEST_F(ControllerTest, MonitorButtonOpensTheRootApplicationEachTime) {
  LogCapture log;
  controller->calibrationButtonDidClick();
  // The second launch is refused but still recorded, so two entries and a single failure in the
  // log are expected. Neither result closes the window.
  handoff.openAnswer = false;
  controller->calibrationButtonDidClick();
  ASSERT_EQ(handoff.opened.size(), 2u);
  for (const auto& [name, params] : handoff.opened) {
    EXPECT_EQ(name, "Tessik.app");
    EXPECT_EQ(params, (CProcessServent::Dictionary{{"targetapp", "qelztkcm"}}));
  }
  EXPECT_EQ(log.count("launch did fail."), 1u);
  EXPECT_EQ(view.closed, 0);
}

TEST_F(ControllerTest, UsbLocationKeepsItsLow32Bits) {
  // No calibration information installed: the checks fail at the printer, after the connection is set.
  controller->processServerConnectionDidReceive(
      nullptr, CProcessInfo::processInfoWithDictionary(
                   {{"porttype", "usb"}, {"locationid", "4294967297"}, {"printerid", "02:00:5e:00:00:22"}}));
  EXPECT_TRUE(view.progressShown);
  EXPECT_EQ(controller->calibration()->getConnectInfo().getPortType(), CConnectInfo::kPortTypeUSB);
  // 4294967297 is 2 to the power of 32 plus 1, so its low 32 bits are 1. Limiting the number to
  // the largest 32-bit value would give a different location.
  EXPECT_EQ(controller->calibration()->getConnectInfo().getLocationID(), 1u);
  EXPECT_EQ(controller->calibration()->getConnectInfo().getPortName(), "USB")
      << "as the monitor's job names it";
  // The printer checks go on after the request was delivered, so the main thread runs until the
  // intake has ended. Only then are the progress gone and the failure text in place.
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return !controller->isIntakeRunning(); }));
  EXPECT_FALSE(view.progressShown);
  EXPECT_EQ(view.message, T("IDS_MSG_CSET012"));
  EXPECT_FALSE(view.okEnabled);
  // Only the first request is taken.
  controller->processServerConnectionDidReceive(
      nullptr, CProcessInfo::processInfoWithDictionary({{"porttype", "ipv4"}, {"ipaddress", "127.0.0.9"}}));
  // The second request is valid and comes after the first has failed, yet it shows no new
  // progress.
  EXPECT_EQ(view.progressShows, 1);
}

// The console names the media to calibrate; one the printer does not offer is replaced by the
// first one offered, and the window says so until the operator has chosen.
TEST_F(ControllerTest, ARequestedMediaThePrinterDoesNotOfferIsSaid) {
  // M3 is offered and is selected without a note. M2 is not offered, so M1 at index 0 stands in
  // and the note appears. An empty request names no media, so taking M1 replaces nothing and needs
  // no note.
  const struct {
    const char* requested;
    const char* defaultId;  // the selection's default, as the library chose it
    int selected;
    bool said;
  } cases[] = {{"M3", "M3", 1, false}, {"M2", "M1", 0, true}, {"", "M1", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    controller->applicationWillTerminate();
    controller = CCalibMainViewController::create(&view, &handoff, settingPath);
    controller->awakeFromNib();
    // No calibration information installed: the printer checks fail, the request is kept.
    controller->processServerConnectionDidReceive(
        nullptr, CProcessInfo::processInfoWithDictionary({{"porttype", "ipv4"},
                                                          {"ipaddress", "127.0.0.9"},
                                                          {"printerid", "02:00:5e:00:00:22"},
                                                          {"m", c.requested}}));
    // The failed checks put their own text into the message area. They must be over before the
    // media arrive, or that text could replace the one under test.
    ASSERT_TRUE(ui.mainThread->runUntil([&] { return !controller->isIntakeRunning(); }));
    addMedia("M1", "Glossy", infoOf("M1"));
    addMedia("M3", "Proof", infoOf("M3"));
    controller->mediaSelection()->setDefaultMediaIdAndName(c.defaultId, "");
    finishInitialization(true);
    EXPECT_EQ(view.mediaSelected, c.selected);
    const std::string note = T("IDS_MSG_CSET026") + "\n\n";
    // The note has to come first in the message, ahead of the composed text, which still names the
    // media really selected.
    EXPECT_EQ(view.message.rfind(note, 0) == 0, c.said) << view.message;
    EXPECT_NE(view.message.find(F("IDS_MSG_CSET006", c.selected ? "Proof" : "Glossy")), std::string::npos);
    // Picks the other of the two entries: 1 becomes 0 and 0 becomes 1. It is a real change, so the
    // message is composed again.
    controller->mediaPopupButtonDidClose(1 - c.selected);
    EXPECT_EQ(view.message.find(note), std::string::npos) << "the operator has chosen";
  }
  // Makes sure the key has a text of its own. Were the bare key shown instead, the checks above
  // would still agree with each other.
  EXPECT_NE(T("IDS_MSG_CSET026"), "IDS_MSG_CSET026");
}

TEST_F(ControllerTest, RequestsThatStartNothing) {
  const struct {
    const char* name;
    // Chooses the entry point: true delivers an illegal connection, which carries no request, and
    // false delivers the row's request.
    bool illegal;
    CProcessInfo::Dictionary request;
    const char* alert;
    platform::AlertStyle style;
    const char* detail;
  } cases[] = {
      {"started by hand", true, {}, "IDS_MSG_DRNK017", platform::AlertStyle::Informational, nullptr},
      {"no address",
       false,
       {{"porttype", "ipv4"}, {"printerid", "02:00:5e:00:00:22"}},
       "IDS_MSG_CSET007",
       platform::AlertStyle::Critical,
       "IDS_MSG_CSET_REQUEST_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller->applicationWillTerminate();
    controller = CCalibMainViewController::create(&view, &handoff, settingPath);
    controller->awakeFromNib();
    // The view outlives the replaced controller, and the previous row left this count at 1.
    view.closed = 0;
    // Alerts pile up over the rows, so each row is measured against the number before it.
    const size_t alerts = ui.alerts.alerts().size();
    if (c.illegal)
      controller->processServerIllegalConnectionDidReceive(nullptr);
    else
      controller->processServerConnectionDidReceive(nullptr,
                                                    CProcessInfo::processInfoWithDictionary(c.request));
    EXPECT_EQ(view.closed, 0) << "the alert comes after the delivery";
    // Runs the queued alert, after which the window closes. Until then the delivery has returned
    // with nothing shown, as checked just above.
    ui.mainThread->runPending();
    ASSERT_EQ(ui.alerts.alerts().size(), alerts + 1);
    EXPECT_EQ(ui.alerts.alerts().back().message, T(c.alert));
    EXPECT_EQ(ui.alerts.alerts().back().buttons, std::vector<std::string>{T("IDS_BUTTON_OK_M")});
    EXPECT_EQ(ui.alerts.alerts().back().style, c.style);
    // A row without a detail expects an empty text, not a missing check.
    EXPECT_EQ(ui.alerts.alerts().back().informativeText, c.detail ? T(c.detail) : std::string());
    EXPECT_EQ(view.closed, 1);
    EXPECT_FALSE(view.okEnabled);
    // Neither row may leave an intake behind, since the window is already closed.
    EXPECT_FALSE(controller->isIntakeRunning());
  }
}

}  // namespace
}  // namespace velmora::runner::test
