// A picture of the runner's window for a simulated printer: its request checked, the printer's
// media in the open pop-up and the message about the chosen one.
#include <CalibInfoMng/CalibInfoMng.h>
#include <calibCtrl/calib_info_cache.h>
#include <calibCtrl/services.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <nlohmann/json.hpp>

#include "runner_window_fixture.h"
#include "simulated_calibration.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::runner::test {
namespace {

using json = nlohmann::json;
using platform::qt::testing::child;
using platform::qt::testing::processEvents;
using platform::qt::testing::waitFor;
using platform::qt::testing::writeScreenshot;

// Drives a real runner window through its presenter against one simulated printer and saves
// pictures of what it shows. SetUp starts the fleet, reshapes the printer's profile and points the
// transport at it before the base fixture builds the presenter; TearDown ends the window's side
// first and the fleet last. A case then hands the presenter a request, waits until the progress
// dialog is hidden and OK is enabled, and only after that reads the widgets.
class SimulatedRunnerScreens : public RunnerWindowFixture {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    fleet.printer("sim-lab-2").update([](velmora::simulator::PrinterProfile& p) {
      p.services["device"]["mac_addresses"] = {{{"interface", "wired"}, {"address", "02:00:5e:00:00:22"}}};
      json& print = p.services["print"];
      // With this key gone the printer's whole media list is offered, which gives the pop-up the
      // two entries its case needs. The other case puts the key back to have a single loaded
      // medium.
      print.erase("physical_inputbins");
      print["inputbins"] = {{{"name", "roll1"}, {"id", "1"}, {"logical_name", "roll_1"}},
                            {{"name", "asf1"}, {"id", "3"}, {"logical_name", "asf_1"}}};
      velmora::runner::test::calibrateEveryMediumForItself(p, [](size_t i) -> uint32_t {
        return i == 0 ? 95 : i == 1 ? 40 : 100;
      });
    });
    const std::string endpoint = fleet.printer("sim-lab-2").endpoint();
    address = endpoint.substr(0, endpoint.rfind(':'));
    // The requests carry an address and no port, so the transport can only find the simulator's
    // port through this variable.
    setenv("VELMORA_PICOTT_DEFAULT_PORT", endpoint.substr(endpoint.rfind(':') + 1).c_str(), 1);
    calibctrl::setCalibInfoMngFactory(std::make_shared<calibinfomng::CalibInfoMngFactory>());
    CCalibInfoCacheManager::sharedManager().forgetAll();  // each case is a runner of its own
    // Comes last, so that the presenter is created with the factory, the port and an emptied cache
    // in place.
    RunnerWindowFixture::SetUp();
  }
  void TearDown() override {
    // The presenter ends while the factory and the printer it talks to still exist.
    RunnerWindowFixture::TearDown();
    calibctrl::setCalibInfoMngFactory(nullptr);
    fleet.stop();
  }

  velmora::simulator::Fleet fleet;
  std::string address;
};

TEST_F(SimulatedRunnerScreens, PrinterMediaInTheOpenPopUp) {
  controller->processServerConnectionDidReceive(
      nullptr, CProcessInfo::processInfoWithDictionary({{"displayname", "Studio 1"},
                                                        {"porttype", "ipv4"},
                                                        {"ipaddress", address},
                                                        {"printerid", "02:00:5e:00:00:22"}}));
  auto* ok = child<QPushButton>(&window, "okButton");
  // A hidden progress dialog is not enough: the chosen medium's information is read after the
  // list, and OK is enabled only then.
  ASSERT_TRUE(waitFor([&] { return !window.progressView()->isVisible() && ok->isEnabled(); }, kPrinterLimit));
  auto* media = child<QComboBox>(&window, "mediaIDSelectBox");
  ASSERT_GE(media->count(), 2);
  // Taken while the pop-up is still closed; the returned path also tells writeScreenPicture which
  // folder to use.
  const std::string windowPicture = writeScreenshot(window, "runner/simulated_printer");
  media->showPopup();
  // An open pop-up is a top-level window of its own, reached through its list view, so a picture
  // of the runner's window alone would not contain it.
  QWidget* popup = media->view() ? media->view()->window() : nullptr;
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
  processEvents(300);  // the X server's drawing of it, whose end nothing reports
  writeScreenPicture(window, *popup, windowPicture, "simulated_printer_popup_open");
  media->hidePopup();
}

// The console asked for a media the printer has not loaded: the window says so above the message
// about the loaded one it shows.
TEST_F(SimulatedRunnerScreens, ARequestedMediaNotLoadedIsSaid) {
  const std::string prefix = "custom-media-type-velmora-";
  fleet.printer("sim-lab-2").update([&](velmora::simulator::PrinterProfile& p) {
    // One roll holding A1. The request below names the same bin but asks for A2, so the bin is
    // found and the medium in it differs.
    p.services["print"]["physical_inputbins"] = {{{"name", "proll1"},
                                                  {"id", "11"},
                                                  {"logical_name", "roll_1"},
                                                  {"custom_papertype", prefix + "A1"},
                                                  {"detection", "detected"}}};
  });
  controller->processServerConnectionDidReceive(
      nullptr, CProcessInfo::processInfoWithDictionary({{"displayname", "Studio 1"},
                                                        {"porttype", "ipv4"},
                                                        {"ipaddress", address},
                                                        {"printerid", "02:00:5e:00:00:22"},
                                                        {"m", prefix + "A2"},
                                                        {"b", "proll1"}}));
  auto* ok = child<QPushButton>(&window, "okButton");
  ASSERT_TRUE(waitFor([&] { return !window.progressView()->isVisible() && ok->isEnabled(); }, kPrinterLimit));
  auto* media = child<QComboBox>(&window, "mediaIDSelectBox");
  ASSERT_EQ(media->count(), 1);
  const std::string message = child<QPlainTextEdit>(&window, "messageTextView")->toPlainText().toStdString();
  // Searching backwards from position 0 can only match at the very start, so 0 means the message
  // begins with this text and a blank line.
  EXPECT_EQ(message.rfind(T("IDS_MSG_CSET026") + "\n\n", 0), 0u) << message;
  writeScreenshot(window, "runner/requested_media_not_loaded");
}

}  // namespace
}  // namespace velmora::runner::test
