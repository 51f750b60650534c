// The device queries against a stand-in device-query plug-in that answers as a faulty one might:
// lengths beyond every bound are refused, texts are read within their buffers, records handed out
// with a failure go back, and a success without its list is no success.

#include <gtest/gtest.h>

#include <string>

#include "CommonUtil/CommonUtil.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_e2e_support.h"
#include "velmora/device_query.h"

namespace velmora::printerdeviceaccess::test {
namespace {

class FaultyDevicePlugin : public SampleFleet {
 protected:
  void TearDown() override {
    void* bundle = CommonUtil::LoadLibrary(CommonUtil::createFilePathFromModulePath(PD_BUNDLE_NAME).c_str());
    auto live = reinterpret_cast<long (*)()>(CommonUtil::GetProcAddress(bundle, "DeviceFixtureLiveRecords"));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 0) << "a record was not given back";
    CommonUtil::FreeLibrary(bundle);
  }

  CConnectionController controller{nullptr};
  CPrinterDeviceAccess access{2, 1, &controller};
};

TEST_F(FaultyDevicePlugin, LengthsBeyondTheBoundsAreRefused) {
  std::string firmware = "old";
  EXPECT_EQ(access.GetFirmVersion(AT(port("sim-lab-1")), &firmware), PRDEVAC_PRINTER_ERROR);
  EXPECT_EQ(firmware, "old");

  // sim-lab-2's EID is of type "Text": its data is asked for, and the plug-in wants 16 MiB + 1.
  std::string eidType = "old", eid = "old", epdType = "old", epd = "old";
  EXPECT_EQ(access.GetEidInfo(AT(port("sim-lab-2")), &eidType, &eid, &epdType, &epd), PRDEVAC_PRINTER_ERROR);
  EXPECT_EQ(eidType + eid + epdType + epd, "oldoldoldold");
  EXPECT_TRUE(log.logged("failed to receive data. [eid_text]"));
}

TEST_F(FaultyDevicePlugin, TextsAreReadWithinTheirBuffers) {
  std::string location, model;
  ASSERT_EQ(access.GetDeviceLocation(AT(port("sim-lab-1")), &location), PRDEVAC_SUCCESS);
  EXPECT_EQ(location, std::string(40, 'L')) << "the second buffer keeps room for a terminator";
  ASSERT_EQ(access.GetModelName(AT(port("sim-lab-1")), &model), PRDEVAC_SUCCESS);
  EXPECT_EQ(model, std::string(256, 'M'));
  char id[64];
  ASSERT_EQ(access.GetDeviceID(AT(port("sim-lab-1")), id, sizeof id), PRDEVAC_SUCCESS);
  EXPECT_EQ(std::string(id), std::string(63, 'D'));
}

TEST_F(FaultyDevicePlugin, ARecordOfAFailureGoesBackAndASuccessWithoutItsListFails) {
  std::string services = "old";
  EXPECT_EQ(access.GetSupportQoltServiceList(AT(port("sim-lab-1")), &services), PRDEVAC_PRINTER_ERROR);
  EXPECT_EQ(services, "");

  TextPairList macs{{"stale", "entry"}};
  EXPECT_EQ(access.GetMacAddress(AT(port("sim-lab-1")), &macs), PRDEVAC_FAILURE);
  EXPECT_TRUE(macs.empty());
  EXPECT_EQ(controller.StartConnection(port("sim-lab-1").c_str(), 0), 0) << "the turn was ended";
  controller.EndConnection(port("sim-lab-1").c_str(), false, 0);

  // A Bonjour name that does not resolve is a communication failure.
  uint32_t adjust = 0;
  EXPECT_EQ(access.GetAdjustCalibration(AT(port("sim-lab-1")), &adjust), PRDEVAC_COMMUNICATION);
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
