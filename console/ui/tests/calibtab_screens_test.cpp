// The calibration tab against the simulated sample fleet, through the real tab model, plug-ins
// and transport: the tab fills from the fleet's link group, the guide follows the model's
// recommendation band, and a picture shows the link tree with the group expanded.
#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <iostream>

#include "CommonUtil/CommonUtil.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/OVCalibTabPrinterList.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/testing/CalibTabFixture.h"
#include "console/views/OVCalibrationViewController.h"
#include "console/views/OVLinkTreeModel.h"
#include "platform/qt/widget_testing.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "waits.h"

namespace velmora::console::test {
namespace {

using velmora::platform::qt::testing::processEvents;
using velmora::platform::qt::testing::waitFor;

// Members are built from top to bottom and destroyed in reverse, so the declaration order carries
// the dependencies: tabPrinters is built from listModel, model from tabPrinters, and the widget,
// declared last, goes before the presenter it is bound to. Keep that order when adding a member.
class CalibTabFleet : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two printers of one model share the sample link group; the third has no media service.
    std::vector<velmora::simulator::PrinterProfile> profiles = velmora::simulator::sampleFleet();
    // Starts as a copy of sim-lab-2's media state. Only the "media" and "calibration_info" entries
    // are replaced below, so the other fields keep their sample values.
    nlohmann::json media;
    for (const auto& p : profiles)
      if (p.name == "sim-lab-2") media = p.services["media"];
    // Glossy carries its own calibration (recommendation 95: the 90 to 99 band), Semigloss uses
    // Glossy's, Matte its own (100 or more), the custom medium none.
    auto medium = [](const std::string& id, const char* type, const char* target, const char* checksum) {
      // A braced list made up only of two-item lists that begin with a string becomes a JSON
      // object, not an array. The lists of these objects assigned below become arrays.
      return nlohmann::json{{"papertype", "custom"},
                            {"custom_papertype", id},
                            {"calibration_support", type},
                            {"target_datetime", target},
                            {"ink_rank", "1"},
                            {"checksum", checksum},
                            {"visible", true}};
    };
    auto link = [](const std::string& id, const std::string& applied, unsigned level) {
      // The first id is the medium described, the second the medium whose calibration it uses.
      // Equal ids mean its own calibration, and an empty second id means none.
      return nlohmann::json{{"type", "media"},
                            {"custom_papertype", id},
                            {"applied_media", applied},
                            {"level", level},
                            {"latest_datetime", "20261201093000"}};
    };
    const std::string a1 = "custom-media-type-velmora-A1", a2 = "custom-media-type-velmora-A2",
                      b1 = "custom-media-type-velmora-B1", b2 = "custom-media-type-velmora-B2";
    media["media"] = {medium(a1, "individual", "100", "1A2B"), medium(a2, "common", "100", "3C4D"),
                      medium(b1, "individual", "300", "5E6F"), medium(b2, "none", "", "7A8B")};
    // The ids must match those of the media list above. The level sits on the entry of the medium
    // that owns the calibration: A1 has 95, while A2 points to A1 and has 0 itself.
    media["calibration_info"] = {link(a1, a1, 95), link(a2, a1, 0), link(b1, b1, 100), link(b2, "", 0)};
    // The inputs, feeds and markers of sim-lab-1, its roll holding a medium of the group.
    nlohmann::json print = velmora::simulator::sampleServiceState("sim-lab-1", "print");
    print["physical_inputbins"][0]["detection"] = "detected";
    // Must stay the same text as a1, or the roll would hold a medium that is not in the list.
    print["physical_inputbins"][0]["custom_papertype"] = "custom-media-type-velmora-A1";
    std::vector<velmora::simulator::PrinterProfile> used;
    // The profiles are edited through a reference and copied into used at the end of each pass, so
    // an edit placed after the push_back would not reach the fleet.
    for (auto& p : profiles) {
      if (p.name == "sim-lab-1") {
        p.services.erase("media");
        // The device's own list of services leaves out media too, so it agrees with the entry
        // erased above.
        p.services["device"]["services"] = {"print", "maintenance", "device", "joblog"};
      }
      if (p.name == "sim-lab-2" || p.name == "sim-lab-4") p.services["media"] = media;
      // The print state was read for sim-lab-1 but is given to the two printers of the link group,
      // so both report the same roll.
      if (p.name == "sim-lab-2" || p.name == "sim-lab-4") p.services["print"] = print;
      if (p.name == "sim-lab-1" || p.name == "sim-lab-2" || p.name == "sim-lab-4") used.push_back(p);
    }
    // Started before the loop below, which asks the running printers for their endpoints.
    fleet.start(used);
    CPrinterList list;
    list.InitLock();
    // Ids follow the order of used, giving 1, 2 and 3. TearDown clears the folders of exactly
    // these ids and the test polls id 2, so a change to the fleet must be carried to both.
    uint32_t id = 1;
    for (const auto& p : used) {
      CBasePrinterInfo info;
      info.SetPrinterId(id++);
      info.SetDisplayName(p.name);
      info.SetPortType("ipv4");
      info.SetPortName(fleet.printer(p.name).endpoint());
      info.SetMacAddress(p.mac);
      info.SetModelName(p.model);
      info.SetCalibrationAvailable(true);
      // A failure here leaves SetUp at once and the test body is skipped, but TearDown still runs,
      // with presenter and widget still null.
      ASSERT_TRUE(list.AddManual(info));
    }
    listModel.ChangeCurrentPrinterList(list);
  }
  void TearDown() override {
    // The widget goes first because it was built on the presenter. The presenter is released only
    // after the wait for running updates, since fetches end on the model's threads.
    widget.reset();
    fleet.stop();
    velmora::test::waitUntil([&] { return !model.DuringUpdateAnyPrinter(); });
    presenter.reset();
    for (uint32_t id : {1u, 2u, 3u}) {
      char path[1025] = {};
      if (CommonUtil::getWorkingPath(true, id, sizeof path, path))
        CommonUtil::deleteWorkingFolder(false, path);
    }
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  CConnectionController controller{nullptr};
  CMngPrinterListModel listModel{nullptr};
  OVCalibTabPrinterList tabPrinters{listModel};
  CCalibTabInfoMngModel model{tabPrinters};
  CAppSpec appSpec;
  CAppRunTimeInfo runTime;
  velmora::console::testing::RecordingLauncher launcher;
  velmora::console::testing::RecordingEvents events;
  velmora::console::testing::RecordingProgress progress;
  // Created in the test body, once SetUp has filled the list model.
  std::unique_ptr<OVCalibrationTabPresenter> presenter;
  std::unique_ptr<views::OVCalibrationViewController> widget;
};

TEST_F(CalibTabFleet, TheTabShowsTheFleetsLinkGroupExpanded) {
  OVCalibrationTabServices services;
  services.launcher = &launcher;
  services.events = &events;
  services.progress = &progress;
  presenter = std::make_unique<OVCalibrationTabPresenter>(model, listModel, appSpec, &controller, runTime,
                                                          "en", services);
  widget = std::make_unique<views::OVCalibrationViewController>(*presenter);
  widget->resize(1100, 560);
  widget->show();
  widget->setup();
  // Every printer's fetch ends on the model's threads; its redraws come through the event loop.
  waitFor([&] { return !model.DuringUpdateAnyPrinter() && model.GetPrinterGettingStatus(2) != 5; },
          std::chrono::seconds(60));
  processEvents(100);
  // The log is printed before the assertion, which would end the test. A wait that timed out also
  // shows up here, as a status other than 0.
  if (model.GetPrinterGettingStatus(2) != 0)
    for (const std::string& record : log.records()) std::cerr << record << "\n";
  ASSERT_EQ(model.GetPrinterGettingStatus(2), 0u);
  presenter->redrawCalibTabWithDelegate(widget.get());

  QTreeView* tree = widget->printerListView();
  QAbstractItemModel* m = tree->model();
  ASSERT_GE(m->rowCount(), 2);
  const QModelIndex group = m->index(0, 0);
  ASSERT_EQ(m->data(group, views::OVLinkTreeModel::DispTypeRole).toInt(),
            CCLinkTreeviewDispInfo::DISP_GROUP_HEADER);
  // The two children are the printers given identical media state in SetUp.
  ASSERT_EQ(m->rowCount(group), 2);
  EXPECT_TRUE(tree->isExpanded(group));

  // The operator picks the first printer of the group.
  tree->selectionModel()->setCurrentIndex(m->index(0, 0, group), QItemSelectionModel::ClearAndSelect);
  // Lets the handlers of the selection run before the selected record is read.
  processEvents(50);
  const CCLinkTreeviewDispInfo* record = widget->selectedPrinterItem(*presenter);
  ASSERT_NE(record, nullptr);
  const std::string mediaId = record->GetMediaId();
  ASSERT_FALSE(mediaId.empty());
  EXPECT_FALSE(widget->mediaRows().empty());
  // The guide holds the printer guide of the model's band for that medium.
  MEDIALIST_DISPINFO row;
  ASSERT_EQ(model.GetMediaListDispInfo("en", record->GetPrinterId(), mediaId, &row), 0);
  const int32_t type = model.GetPrinterGuideMessageType(record->GetPrinterId(), mediaId);
  EXPECT_GE(type, GUIDE_NO_TYPE_NO_APPLIED);
  const std::string bandText =
      presenter->calibPrinterGuideMessageForType(type, presenter->optimizedMediaName(row.appliedMediaName));
  // Found by object name and read through the plainText property, so the test does not depend on
  // the concrete widget class. A renamed object gives null.
  auto* guide = widget->findChild<QWidget*>(QStringLiteral("paperTypeGuideTextView"));
  ASSERT_NE(guide, nullptr);
  const std::string shown = guide->property("plainText").toString().toStdString();
  // The text is left unchecked only when the calibration guide type is nonzero and the printer
  // guide type is one of the two below-90 types. In every other case the band's text must appear
  // in the guide.
  if (model.GetCalibGuideMessageType(record->GetPrinterId(), mediaId) == 0 ||
      (type != GUIDE_OTHER_BELOW_90 && type != GUIDE_SELF_BELOW_90)) {
    EXPECT_NE(shown.find(bandText), std::string::npos) << shown << " / " << bandText;
  }
  ASSERT_TRUE(velmora::platform::qt::testing::giveKeyboardFocus(*tree)) << "the focus shows in the picture";
  // Gives the focus change time to be painted before the picture is taken.
  processEvents(200);
  velmora::platform::qt::testing::writeScreenshot(*widget, "calibtab/link_tree_expanded");
}

}  // namespace
}  // namespace velmora::console::test
