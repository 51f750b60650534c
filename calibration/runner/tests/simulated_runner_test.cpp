// The runner's presenter against simulated printers through the real calibration information,
// with the real root application handing confirmed jobs to a monitor stand-in
// (calibcommon_fake_target installed as qelztkcm.app beside it).
#include <CalibInfoMng/CalibInfoMng.h>
#include <CommonUtil/CommonUtil.h>
#include <calibCommon/localize.h>
#include <calibCommon/request_conversion.h>
#include <calibCtrl/calib_info_cache.h>
#include <calibCtrl/services.h>
#include <gtest/gtest.h>
#include <platform/fake_ui.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <test_env.h>
#include <waits.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "runner/presenters/AppSetting.h"
#include "runner/presenters/CalibAppDelegate.h"
#include "runner/presenters/CalibMainViewController.h"
#include "runner/testing/recording_runner_view.h"
#include "simulated_calibration.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::runner::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::RecordingRunnerView;

// Runs the presenter against a simulated printer with a recording view in place of the window, and
// follows confirmed jobs through the real root application to a process standing in for the
// monitor. A case sends a request, drives the main thread until the view shows its end, and reads
// what the view recorded. Jobs show up in record.jsonl, read back by records(). newRun and endRun
// bracket one run of the application, so a case can hold several, with the settings file carrying
// the chosen medium between them.
constexpr const char* kPrinter = "sim-lab-2";  // the sample printer with a media service
constexpr const char* kMac = "02:00:5e:00:00:22";
// The same address in capitals, for a request whose letter case differs from the printer's own
// report.
constexpr const char* kMacUpper = "02:00:5E:00:00:22";

std::string T(const char* key) { return CLocalize::localizedString(key); }

// Lays out the least an application bundle needs here. For the name Tessik the executable becomes
// Contents/Linux/Tessik, and Info.plist gives com.velmora.Tessik as the identifier and Tessik as
// the executable; the file name and that last entry have to agree.
void writeBundle(const fs::path& bundle, const std::string& name, const fs::path& executable) {
  fs::create_directories(bundle / "Contents" / "Linux");
  fs::copy_file(executable, bundle / "Contents" / "Linux" / name, fs::copy_options::overwrite_existing);
  velmora::test::writeFile(bundle / "Contents" / "Info.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>CFBundleIdentifier</key><string>com.velmora." +
                               name + "</string><key>CFBundleExecutable</key><string>" + name +
                               "</string></dict></plist>\n");
}

// The root application of the test's own folder stands in for the one beside the bundle.
class RootAppHandoff : public IRunnerHandoff {
 public:
  explicit RootAppHandoff(fs::path folder) : folder_(std::move(folder)) {}
  // Turns the calibration into a request and opens Tessik.app with it. The result is that of
  // openApp, which the presenter uses to decide whether the job has been handed over; a null
  // calibration opens nothing and counts as refused.
  bool sendPerformCalibration(const CCalibration* calibration) override {
    if (!calibration) return false;
    const CProcessServent::Dictionary request = velmora::calibcommon::monitorRequestOf(*calibration);
    return CProcessServent::openApp((folder_ / "Tessik.app").string(), &request);
  }
  bool openRootApp(const std::string& name, const CProcessServent::Dictionary& params) override {
    return CProcessServent::openApp((folder_ / name).string(), &params);
  }

 private:
  fs::path folder_;
};

class SimulatedRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the monitor stand-in becomes our child
    root = velmora::test::currentTestRoot();
    apps = root / "Applications";
    // Only the root application is installed here. The monitor's bundle is left to the cases,
    // because one of them begins without it.
    writeBundle(apps / "Tessik.app", "Tessik", TESSIK_EXECUTABLE);
    // Passed through the environment, so that processes started from here inherit the path of the
    // record.
    setenv("VELMORA_FAKE_TARGET_RECORD", (root / "record.jsonl").c_str(), 1);
    fleet.start(velmora::simulator::sampleFleet());
    // Requests name printers by address alone; the transport's default port reaches the simulator.
    const std::string endpoint = fleet.printer(kPrinter).endpoint();
    address = endpoint.substr(0, endpoint.rfind(':'));
    setenv("VELMORA_PICOTT_DEFAULT_PORT", endpoint.substr(endpoint.rfind(':') + 1).c_str(), 1);
    // The address must match the printerid of the requests, or the check ends with
    // IDS_MSG_CSET025. The nonzero adjust value makes isAdjustCalibration true; one case sets it
    // to 0 to see the other side.
    setDevice([](json& d) {
      d["mac_addresses"] = {{{"interface", "wired"}, {"address", kMac}}};
      d["calibration_adjust"] = 3;
    });
    // No feeding bins: the printer's whole media list is offered, fed from its sheet feeder.
    fleet.printer(kPrinter).update([](velmora::simulator::PrinterProfile& p) {
      json& print = p.services["print"];
      print.erase("physical_inputbins");
      print["inputbins"] = {{{"name", "roll1"}, {"id", "1"}, {"logical_name", "roll_1"}},
                            {{"name", "asf1"}, {"id", "3"}, {"logical_name", "asf_1"}}};
    });
    setMedia(95);
    calibctrl::setCalibInfoMngFactory(std::make_shared<calibinfomng::CalibInfoMngFactory>());
    // Lies in the test's own folder and stays the same for the whole case, so a later run reads
    // what an earlier one saved.
    settingPath = (root / "app_setting.xml").string();
    newRun();
  }
  void TearDown() override {
    // The presenter ends before the factory is taken away and the fleet stops, as it depends on
    // both.
    endRun();
    calibctrl::setCalibInfoMngFactory(nullptr);
    fleet.stop();
    for (const json& line : records())
      if (line["event"] == "start" && line.contains("pid")) kill(line["pid"].get<pid_t>(), SIGTERM);
    // With WNOHANG, waitpid gives a positive id for a child just reaped, 0 while children still
    // run and -1 once none are left. Polling for a negative result therefore collects them one by
    // one, for at most five seconds.
    velmora::test::waitUntil([] { return waitpid(-1, nullptr, WNOHANG) < 0; }, std::chrono::seconds(5),
                             std::chrono::milliseconds(10));
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  // A fresh process's state: nothing cached, the settings file read again.
  void newRun() {
    // Printer information kept from the run before would hide a change made to the profile in
    // between.
    CCalibInfoCacheManager::sharedManager().forgetAll();
    CAppSetting::sharedAppSetting().initSharedInstance();
    // Assigned in place: the view keeps its address for the presenter, but loses the texts and
    // states of the last run, which could otherwise satisfy a wait too early.
    view = RecordingRunnerView();
    controller = CCalibMainViewController::create(&view, &handoff, settingPath);
    controller->awakeFromNib();
  }
  void endRun() {
    // Makes a second call harmless: cases end a run themselves, and TearDown calls this again
    // whether or not a new one was begun.
    if (!controller) return;
    controller->applicationWillTerminate();
    // The presenter ends before the delegate, as two steps of one shutdown. After both, the
    // settings file is expected to hold the chosen medium.
    CCalibAppDelegate(settingPath).applicationWillTerminate();
    controller.reset();
  }
  // Every offered media calibrated for itself with the recommendation, as the printer reports it.
  void setMedia(uint32_t recommendation) {
    // Changes the printer only. A run in progress may hold cached values, so a case ends its run
    // before this and starts a new one after it.
    fleet.printer(kPrinter).update([&](velmora::simulator::PrinterProfile& p) {
      velmora::runner::test::calibrateEveryMediumForItself(p, [&](size_t) { return recommendation; });
    });
  }
  void setDevice(const std::function<void(json&)>& change) {
    fleet.printer(kPrinter).update(
        [&](velmora::simulator::PrinterProfile& p) { change(p.services["device"]); });
  }
  CProcessInfo request(const std::string& printerAddress, const std::string& printerId) const {
    return CProcessInfo::processInfoWithDictionary({{"displayname", "Studio 1"},
                                                    {"porttype", "ipv4"},
                                                    {"ipaddress", printerAddress},
                                                    {"printerid", printerId}});
  }
  void receive(const CProcessInfo& info) {
    controller->processServerConnectionDidReceive(nullptr, info);
    // The progress must be up as soon as the call returns. Waits for its end therefore cannot pass
    // on the state from before the request.
    EXPECT_TRUE(view.progressShown);
    EXPECT_EQ(view.progressText, T("IDC_PROGRESS_MESSAGE"));
  }
  // Without an event name it returns the whole record. A record file that does not exist yet gives
  // an empty list, since the loop never starts.
  std::vector<json> records(const char* event = nullptr) const {
    std::vector<json> lines;
    std::ifstream in(root / "record.jsonl");
    for (std::string line; std::getline(in, line);) {
      json parsed = json::parse(line);
      if (!event || parsed["event"] == event) lines.push_back(parsed);
    }
    return lines;
  }
  bool waitForRequests(size_t count) const {
    return velmora::test::waitUntil([&] { return records("request").size() >= count; },
                                    std::chrono::seconds(15), std::chrono::milliseconds(10));
  }
  // Runs a request to its confirmable end: the pop-ups filled and OK enabled.
  void runToConfirmation(const std::string& printerId = kMac) {
    receive(request(address, printerId));
    // The presenter's work on the main thread advances only while runUntil drives it; a plain
    // sleep would leave the progress showing.
    ASSERT_TRUE(ui.mainThread->runUntil([&] { return !view.progressShown; }, kPrinterLimit));
    ASSERT_FALSE(view.mediaTitles.empty()) << view.message;
    // The chosen media's information is read after the list: OK follows it.
    ASSERT_TRUE(ui.mainThread->runUntil(
        [&] { return view.okEnabled || view.message == T("IDS_MSG_CSET012"); }, kPrinterLimit));
    // The wait above also ends on IDS_MSG_CSET012, so that outcome fails here at once with its
    // message instead of using up the whole limit.
    ASSERT_TRUE(view.okEnabled) << view.message;
  }

  platform::testing::FakeUi ui;
  velmora::simulator::Fleet fleet;
  fs::path root, apps;
  std::string address;
  std::string settingPath;
  RecordingRunnerView view;
  // Initialized before SetUp has filled apps, so it works out the folder itself; the two must name
  // the same place.
  RootAppHandoff handoff{velmora::test::currentTestRoot() / "Applications"};
  // Declared after the view and the hand-off it points to, so it is released before them.
  std::shared_ptr<CCalibMainViewController> controller;
};

TEST_F(SimulatedRunnerTest, PrintersMediaAreOfferedAndTheJobReachesTheMonitor) {
  writeBundle(apps / "qelztkcm.app", "qelztkcm", FAKE_TARGET_EXECUTABLE);
  runToConfirmation(kMacUpper);  // the printer reports it in lower case
  EXPECT_EQ(view.title, CLocalize::stringWithFormat(T("IDS_APPTITLE_CSET"), {"Studio 1"}));
  EXPECT_EQ(view.model, "VZ-P7500");
  EXPECT_TRUE(controller->isAdjustCalibration());
  // The pop-ups hold the printer's media and the chosen media's bins.
  const std::vector<CMediaSelection::IdAndName> media = controller->mediaSelection()->getMediaIdAndNames();
  ASSERT_FALSE(media.empty());
  std::vector<std::string> names;
  for (const auto& [id, name] : media) names.push_back(name);
  // Compares whole lists, so the pop-up must show the names in the selection's order as well as in
  // full.
  EXPECT_EQ(view.mediaTitles, names);
  const CMediaSelection::Item item = controller->getMediaSelectionItemAtIndex(view.mediaSelected);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->getMediaId().rfind("custom-media-type-velmora-", 0), 0u) << item->getMediaId();
  ASSERT_FALSE(view.inputBinTitles.empty());
  // The message names the bin and the media, and the printer's recommendation in its band.
  const CMediaSelection::MediaInfo info = item->getMediaInfo();
  ASSERT_TRUE(info);
  EXPECT_NE(view.message.find(CLocalize::stringWithFormat(T("IDS_MSG_CSET006"), {item->getMediaName()})),
            std::string::npos);
  // Every medium calibrated for itself at level 95 (the fixture's printer).
  EXPECT_NE(view.message.find("\n " + T("IDS_MSG_CSET015") +
                              CommonUtil::ConvertDateTimeIntoDisplayFormat("20261201093000") + "\n " +
                              T("IDS_MSG_CSET014") + T("IDS_MSG_CSET020")),
            std::string::npos)
      << view.message;
  // IDS_MSG_CSET002 closes the message of a printer whose adjust value is 0; the fixture's value
  // of 3 must keep it out.
  EXPECT_EQ(view.message.find(T("IDS_MSG_CSET002")), std::string::npos) << "the printer has the adjust flag";

  controller->okButtonDidClick();
  EXPECT_EQ(view.closed, 1);
  ASSERT_TRUE(waitForRequests(1));
  const json fields = records("request")[0]["fields"];
  EXPECT_EQ(fields["m"], item->getMediaId());
  EXPECT_EQ(fields["n"], item->getMediaName());
  // The expected bin is looked up through the view's selected index, so the job must carry what
  // the operator sees chosen.
  EXPECT_EQ(fields["b"],
            item->getInputbinInfoAtIndex(static_cast<unsigned>(view.inputBinSelected))->inputbinId);
  EXPECT_EQ(fields["ipaddress"], address);
  EXPECT_EQ(fields["printerid"], kMacUpper) << "the request's letter case";
  EXPECT_EQ(fields["displayname"], "Studio 1");
}

TEST_F(SimulatedRunnerTest, RecommendationBandsFromThePrinter) {
  // Tries both edges of the middle band and their neighbours: 90 and 99 share IDS_MSG_CSET020,
  // while 89 falls to IDS_MSG_CSET019 and 100 alone reaches IDS_MSG_CSET021.
  const struct {
    uint32_t recommendation;
    const char* key;
  } cases[] = {
      {89, "IDS_MSG_CSET019"}, {90, "IDS_MSG_CSET020"}, {99, "IDS_MSG_CSET020"}, {100, "IDS_MSG_CSET021"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recommendation);
    // The order matters: the old run ends, the printer's level changes, and newRun empties the
    // cache so that the new level is read.
    endRun();
    setMedia(c.recommendation);
    newRun();
    runToConfirmation();
    EXPECT_NE(view.message.find("\n " + T("IDS_MSG_CSET014") + T(c.key)), std::string::npos) << view.message;
    const std::string shown = CommonUtil::ConvertDateTimeIntoDisplayFormat("20261201093000");
    // An empty date would let the next search pass on the label and line break alone.
    EXPECT_FALSE(shown.empty());
    EXPECT_NE(view.message.find(T("IDS_MSG_CSET015") + shown + "\n"), std::string::npos);
  }
}

TEST_F(SimulatedRunnerTest, WithoutNameOrAdjustFlag) {
  setDevice([](json& d) { d["calibration_adjust"] = 0; });
  controller->processServerConnectionDidReceive(
      nullptr, CProcessInfo::processInfoWithDictionary(
                   {{"porttype", "ipv4"}, {"ipaddress", address}, {"printerid", kMac}}));
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return view.okEnabled; }, kPrinterLimit)) << view.message;
  // Without a display name in the request, the title falls back on the printer's model.
  EXPECT_EQ(view.title, CLocalize::stringWithFormat(T("IDS_APPTITLE_CSET"), {"VZ-P7500"}));
  EXPECT_FALSE(controller->isAdjustCalibration());
  const std::string tail = "\n\n " + T("IDS_MSG_CSET002");
  // Keeps the unsigned subtraction below from wrapping round when the message is shorter than the
  // expected ending.
  ASSERT_GE(view.message.size(), tail.size());
  EXPECT_EQ(view.message.substr(view.message.size() - tail.size()), tail);
}

TEST_F(SimulatedRunnerTest, LastMediaIsPreselectedOnTheNextRun) {
  runToConfirmation();
  ASSERT_GE(view.mediaTitles.size(), 2u);
  // Takes an entry other than the preselected one (1 when that is 0, otherwise 0), so a remembered
  // choice cannot be mistaken for the default.
  const int64_t other = view.mediaSelected == 0 ? 1 : 0;
  controller->mediaPopupButtonDidClose(other);
  // Read now, because endRun releases the presenter.
  const std::string chosen = controller->getMediaSelectionItemAtIndex(other)->getMediaId();
  endRun();
  ASSERT_EQ(velmora::test::readFile(settingPath), CAppSetting::fileText(chosen));

  newRun();
  runToConfirmation();
  EXPECT_EQ(view.mediaSelected, other);
  EXPECT_EQ(controller->getMediaSelectionItemAtIndex(view.mediaSelected)->getMediaId(), chosen);
}

TEST_F(SimulatedRunnerTest, ChecksThatFailShowTheirMessageAndStartNothing) {
  const struct {
    const char* name;
    // Changes the device's answers for this case; null leaves the printer as SetUp made it.
    std::function<void(json&)> device;
    bool unreachable;
    const char* printerId;
    const char* message;
    // Tells whether the check got far enough to learn the model. Only the unsupported printer
    // does: it is the right one and answers, whereas the other two fail before a model is shown.
    bool modelShown;
  } cases[] = {
      {"another printer's address", nullptr, false, "02:00:5e:99:99:99", "IDS_MSG_CSET025", false},
      {"not supported", [](json& d) { d["services"] = {"print"}; }, false, kMac, "IDS_MSG_CSET013", true},
      {"communication failure", nullptr, true, kMac, "IDS_MSG_CSET011", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    endRun();
    newRun();
    if (c.device) setDevice(c.device);
    receive(request(c.unreachable ? "127.0.0.1" : address, c.printerId));
    ASSERT_TRUE(ui.mainThread->runUntil([&] { return !view.progressShown; }, kPrinterLimit));
    EXPECT_EQ(view.message, T(c.message));
    EXPECT_FALSE(view.okEnabled);
    EXPECT_EQ(!view.model.empty(), c.modelShown);
    EXPECT_TRUE(view.mediaTitles.empty()) << "no media selection";
    // The checks come before the media list is read, so a failed one must leave the printer
    // without that question.
    EXPECT_EQ(fleet.printer(kPrinter).receivedCount("media", "GetMediaIdAndNameList"), 0u);
    // Calls the presenter directly, past the disabled button, to show that it refuses by itself to
    // send a job or close.
    controller->okButtonDidClick();
    EXPECT_EQ(view.closed, 0);
    // Takes the restricted list out again, so the next case does not fail for this one's reason.
    if (c.device) setDevice([](json& d) { d.erase("services"); });
  }
  EXPECT_TRUE(records("request").empty());
}

TEST_F(SimulatedRunnerTest, UnreachableMonitorKeepsTheJobUntilItAnswers) {
  runToConfirmation();
  // The root application can be opened, but the missing monitor must still come back as a refused
  // job.
  controller->okButtonDidClick();  // no monitor installed beside the root application
  EXPECT_EQ(view.closed, 0);
  EXPECT_EQ(view.message, T("IDS_MSG_CSET012"));
  // OK has to stay usable, because pressing it again is how the operator retries the kept job.
  EXPECT_TRUE(view.okEnabled);
  // The monitor appears in the middle of the run, and the same job then goes through without a new
  // request or a fresh check.
  writeBundle(apps / "qelztkcm.app", "qelztkcm", FAKE_TARGET_EXECUTABLE);
  controller->okButtonDidClick();
  EXPECT_EQ(view.closed, 1);
  ASSERT_TRUE(waitForRequests(1));
  // The job is already delivered, so one more press must not send it again.
  controller->okButtonDidClick();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a second delivery would show by now
  EXPECT_EQ(records("request").size(), 1u);
}

}  // namespace
}  // namespace velmora::runner::test
