// The device queries against the simulated fleet through the real device-query plug-in and
// transport: identity, location past 32 bytes, services, calibration adjustment, EID and EPD.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_e2e_support.h"
#include "velmora/device_query.h"

namespace velmora::printerdeviceaccess::test {
namespace {

// Sends device queries through one access object to simulated printers and checks the returned
// code together with the output arguments. A test first adjusts a printer's simulated "device"
// service where it needs other data, then queries that printer by its port, and in places counts
// the requests the printer received. Outputs are often preloaded with stale values, so that
// filled, emptied and untouched outputs can be told apart. These three outcomes are part of what
// callers rely on, and they differ between the queries.
class DeviceAccessQueries : public SampleFleet {
 protected:
  CConnectionController controller{nullptr};
  // Takes the controller's address. Members are built in order of declaration and destroyed in
  // reverse, so the controller has to stay declared above it to outlive it.
  CPrinterDeviceAccess access{2, 1, &controller};
};

// The four outputs of GetEidInfo in the order of its arguments. They start as "old", so a result
// equal to Eid{} proves that none of them was written.
struct Eid {
  std::string type = "old", value = "old", epdType = "old", epdValue = "old";
  bool operator==(const Eid&) const = default;
};

TEST_F(DeviceAccessQueries, IdentityOfAPrinter) {
  // The exact comparison after the call shows that the list is replaced and not appended to.
  TextPairList macs{{"stale", "entry"}};
  ASSERT_EQ(access.GetMacAddress(AT(port("sim-lab-1")), &macs), PRDEVAC_SUCCESS);
  EXPECT_EQ(macs, (TextPairList{{"wired", "02:00:5e:00:00:02"}, {"wireless", "02:00:5e:00:10:02"}}));

  char id[1024];
  ASSERT_EQ(access.GetDeviceID(AT(port("sim-lab-1")), id, sizeof id), PRDEVAC_SUCCESS);
  EXPECT_STREQ(id, "MFG:Velmora;CMD:QOLT,VRMP;MDL:VZ-P9500;CLS:PRINTER;SN:SIM00000001;SOJ:VRMP;");
  EXPECT_EQ(access.GetDeviceID(AT(port("sim-lab-1")), id, 10), PRDEVAC_PRINTER_ERROR);  // does not fit
  EXPECT_EQ(access.GetDeviceID(AT(port("sim-lab-1")), id, 0), PRDEVAC_BAD_ARGUMENT);

  std::string model, firmware;
  ASSERT_EQ(access.GetModelName(AT(port("sim-lab-2")), &model), PRDEVAC_SUCCESS);
  EXPECT_EQ(model, "VZ-P7500");
  ASSERT_EQ(access.GetFirmVersion(AT(port("sim-lab-2")), &firmware), PRDEVAC_SUCCESS);
  EXPECT_EQ(firmware, "1.01.3");

  // Preset to a value the printer does not answer, so the 5 can come from nowhere but the query.
  uint32_t adjust = 77;
  ASSERT_EQ(access.GetAdjustCalibration(AT(port("sim-lab-5")), &adjust), PRDEVAC_SUCCESS);
  EXPECT_EQ(adjust, 5u);
}

TEST_F(DeviceAccessQueries, TextsLongerThanTheFirstBufferAreAskedForAgain) {
  std::string location;
  ASSERT_EQ(access.GetDeviceLocation(AT(port("sim-lab-4")), &location), PRDEVAC_SUCCESS);
  EXPECT_EQ(location, "Print room 3");
  // 12 characters fit the first buffer, so one request is enough. The 50 characters of sim-lab-3
  // below do not, and cost a second one.
  EXPECT_EQ(received("sim-lab-4", "device", "GetConfiguration"), 1u);

  ASSERT_EQ(access.GetDeviceLocation(AT(port("sim-lab-3")), &location), PRDEVAC_SUCCESS);
  EXPECT_EQ(location, "Print room 3, second floor, beside the plotter bay");
  EXPECT_EQ(received("sim-lab-3", "device", "GetConfiguration"), 2u)
      << "answered 9 first, then the whole text";

  // With its terminator this text takes exactly PD_MAX_TEXT_BYTES, the upper edge of what has to
  // be accepted.
  const std::string longest(PD_MAX_TEXT_BYTES - 1, 'f');
  setService("sim-lab-2", "device", [&](nlohmann::json& d) { d["firmware"] = longest; });
  std::string firmware;
  ASSERT_EQ(access.GetFirmVersion(AT(port("sim-lab-2")), &firmware), PRDEVAC_SUCCESS);
  EXPECT_EQ(firmware, longest);
}

TEST_F(DeviceAccessQueries, ServicesJoinedInThePrintersOrder) {
  struct Case {
    std::vector<std::string> offered;
    std::string joined;
  };
  // The three services are not in alphabetical order, so a sorted result would fail. The single
  // service shows that no separator is added at the end.
  for (const Case& c :
       {Case{{"print", "media", "maintenance"}, "print,media,maintenance"}, Case{{"print"}, "print"}}) {
    setService("sim-lab-4", "device", [&](nlohmann::json& d) { d["services"] = c.offered; });
    std::string services = "old";
    ASSERT_EQ(access.GetSupportQoltServiceList(AT(port("sim-lab-4")), &services), PRDEVAC_SUCCESS);
    EXPECT_EQ(services, c.joined);
  }
  // With null in place of the list the query fails, yet the output is emptied and does not stay
  // "old".
  setService("sim-lab-4", "device", [](nlohmann::json& d) { d["services"] = nullptr; });
  std::string services = "old";
  EXPECT_EQ(access.GetSupportQoltServiceList(AT(port("sim-lab-4")), &services), PRDEVAC_PRINTER_ERROR);
  EXPECT_EQ(services, "");
}

TEST_F(DeviceAccessQueries, EidAndEpdByTheirTypes) {
  // sim-lab-3 answers no EID type, so it needs an address here for the fallback to "url" to show
  // in the result.
  setService("sim-lab-3", "device", [](nlohmann::json& d) { d["eid_url"] = "https://127.0.0.4/eid"; });
  struct Case {
    const char* printer;
    Eid expected;
  };
  const std::vector<Case> cases = {
      // Types that are neither "url" nor "text" carry no value.
      {"sim-lab-1", {"E-0000", "", "P-0000", ""}},
      // "Text": the data "eid_text"; no EPD type answered.
      {"sim-lab-2", {"Text", "Leased printer, contract L-0042", "", ""}},
      {"sim-lab-5", {"url", "http://127.0.0.6/eid/", "", ""}},
      // Neither type answered: the EID is a URL.
      {"sim-lab-3", {"url", "https://127.0.0.4/eid", "", ""}},
  };
  for (const Case& c : cases) {
    // A fresh "old" set for each printer: where a case expects an empty string, the call must have
    // written it.
    Eid eid;
    ASSERT_EQ(access.GetEidInfo(AT(port(c.printer)), &eid.type, &eid.value, &eid.epdType, &eid.epdValue),
              PRDEVAC_SUCCESS)
        << c.printer;
    EXPECT_EQ(eid, c.expected) << c.printer;
  }
  // The "Text" type costs one further request for its data. sim-lab-1, whose types carry no value,
  // is sent no GetStatus at all.
  EXPECT_EQ(received("sim-lab-2", "device", "ReceiveData"), 1u);
  EXPECT_EQ(received("sim-lab-1", "device", "GetStatus"), 0u);
}

TEST_F(DeviceAccessQueries, EidAddressesOnlyForTheWeb) {
  for (const char* address :
       {"javascript:alert(1)", "file:///etc/passwd", "http://", "http://a b", "http://user@/", "ftp://x/y"}) {
    setService("sim-lab-5", "device", [&](nlohmann::json& d) { d["eid_url"] = address; });
    Eid eid;
    ASSERT_EQ(access.GetEidInfo(AT(port("sim-lab-5")), &eid.type, &eid.value, &eid.epdType, &eid.epdValue),
              PRDEVAC_SUCCESS)
        << address;
    // A refused address does not fail the query: the type is still given out, and the value is
    // emptied.
    EXPECT_EQ(eid, (Eid{"url", "", "", ""})) << address;
  }
  EXPECT_TRUE(log.logged("the EID address is not an http or https URL; it is not given out."));
}

TEST_F(DeviceAccessQueries, FailuresLeaveTheOutputsAlone) {
  // The device's status query fails: its code, mapped, and the four outputs as they were.
  velmora::simulator::Fault ng;
  // The fault answers more than one request: both GetEidInfo and GetMacAddress below meet it and
  // map "Suspended" to the same code.
  ng.kind = velmora::simulator::FaultKind::Ng;
  ng.service = "device";
  ng.detail = "Suspended";
  printer("sim-lab-5").injectFault(ng);
  Eid eid;
  EXPECT_EQ(access.GetEidInfo(AT(port("sim-lab-5")), &eid.type, &eid.value, &eid.epdType, &eid.epdValue),
            PRDEVAC_SUSPENDED);
  EXPECT_EQ(eid, Eid{});
  TextPairList macs{{"stale", "entry"}};
  EXPECT_EQ(access.GetMacAddress(AT(port("sim-lab-5")), &macs), PRDEVAC_SUSPENDED);
  EXPECT_TRUE(macs.empty()) << "emptied whatever the answer";

  // The port is read while the printer still runs, and the copy is used once it has stopped.
  const std::string gone = port("sim-lab-2");
  printer("sim-lab-2").stop();
  std::string model = "old";
  EXPECT_EQ(access.GetModelName(AT(gone), &model), PRDEVAC_COMMUNICATION);
  EXPECT_EQ(model, "old");
  // The printer is stopped, yet the answer is a bad argument and not a communication failure: the
  // null output is noticed before the printer is contacted.
  EXPECT_EQ(access.GetEidInfo(AT(gone), nullptr, &eid.value, &eid.epdType, &eid.epdValue),
            PRDEVAC_BAD_ARGUMENT);
  std::string name = "kept";
  // The address lies in a block reserved for documentation. Success there, with the name as it
  // was, shows that the result does not depend on a printer's answer.
  EXPECT_EQ(access.GetTrackingName("192.0.2.1", 0, &name), PRDEVAC_SUCCESS);
  EXPECT_EQ(name, "kept");
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
