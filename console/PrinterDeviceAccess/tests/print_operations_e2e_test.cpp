// The print-status operations against the simulated fleet through the real print-status plug-in
// and transport: state, the poll that keeps its error details for reading by index, input bins,
// feed and marker information, current paper size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_e2e_support.h"

namespace velmora::printerdeviceaccess::test {
namespace {

class PrintOperations : public SampleFleet {
 protected:
  CConnectionController controller{nullptr};
  CPrinterDeviceAccess access{2, 1, &controller};
};

struct Detail {
  uint32_t severity;
  std::string summary;
  std::vector<std::string> ink;
  uint32_t code;
  bool operator==(const Detail&) const = default;
};

TEST_F(PrintOperations, StateAndTheErrorDetailsByIndex) {
  std::string state;
  ASSERT_EQ(access.GetPrinterStatus(AT(port("sim-lab-3")), &state), PRDEVAC_SUCCESS);
  EXPECT_EQ(state, "printing");

  bool refused = true;
  uint32_t errors = 0;
  ASSERT_EQ(access.GetPrinterStatusNoRelease(AT(port("sim-lab-4")), &state, &refused, &errors),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(state, "error");
  EXPECT_FALSE(refused);
  ASSERT_EQ(errors, 3u);

  auto detail = [&](uint32_t index, std::vector<std::string> ink = {"kept"}) {
    Detail d{0, "", std::move(ink), 0};
    const int result =
        access.GetPrinterErrorDetailNoCommunication(index, &d.severity, &d.summary, &d.ink, &d.code);
    EXPECT_EQ(result, PRDEVAC_SUCCESS) << index;
    return d;
  };
  const Detail first{0x20, "InkEmpty", {"cyan", "light_cyan"}, 0xE0A1};
  EXPECT_EQ(detail(1), first);
  EXPECT_EQ(detail(0), first);  // 0 reads as 1
  EXPECT_EQ(detail(2),
            (Detail{0x30, "MaintenanceCartridgeAlmostFull", {"kept"}, 0x2310}));  // no ink: list kept
  EXPECT_EQ(detail(3), (Detail{0x30, "InkLow", {"magenta"}, 0x2102}));

  // Past the count: 4, and the details are gone with the plug-in.
  uint32_t severity = 0;
  EXPECT_EQ(access.GetPrinterErrorDetailNoCommunication(4, &severity, nullptr, nullptr),
            PRDEVAC_BAD_ARGUMENT);
  EXPECT_EQ(access.GetPrinterErrorDetailNoCommunication(1, &severity, nullptr, nullptr), PRDEVAC_NO_WRAPPER);
}

TEST_F(PrintOperations, PollsThatEndEarlyOrHoldNoDetails) {
  std::string state;
  bool refused = false;
  uint32_t errors = 7;
  uint32_t severity = 0;
  // Without a poll there is nothing to read.
  EXPECT_EQ(access.GetPrinterErrorDetailNoCommunication(1, &severity, nullptr, nullptr), PRDEVAC_NO_WRAPPER);

  // A printer without details empties those of an earlier poll; reading one then gives 4 and
  // reads nothing past the empty list, also for index 0.
  ASSERT_EQ(access.GetPrinterStatusNoRelease(AT(port("sim-lab-4")), &state, &refused, &errors),
            PRDEVAC_SUCCESS);
  std::map<std::string, std::string> customTypes;
  std::map<std::string, int32_t> lingers;
  ASSERT_EQ(access.GetPrinterStatusNoRelease(AT(port("sim-lab-1")), &state, &refused, &errors, &customTypes,
                                             &lingers),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(customTypes, (std::map<std::string, std::string>{{"proll1", "custom-media-type-velmora-A1"}}));
  EXPECT_EQ(lingers.at("proll1"), 36000);
  EXPECT_EQ(access.GetPrinterErrorDetailNoCommunication(0, &severity, nullptr, nullptr),
            PRDEVAC_BAD_ARGUMENT);

  // "NG" without a detail: refused; any other answer: not.
  struct Case {
    const char* detail;
    int result;
    bool refused;
  };
  for (const Case& c : {Case{"", PRDEVAC_PRINTER_ERROR, true}, Case{"Suspended", PRDEVAC_SUSPENDED, false}}) {
    velmora::simulator::Fault ng;
    ng.kind = velmora::simulator::FaultKind::Ng;
    ng.service = "print";
    ng.detail = c.detail;
    ng.count = 1;
    printer("sim-lab-1").injectFault(ng);
    refused = !c.refused;
    EXPECT_EQ(access.GetPrinterStatusNoRelease(AT(port("sim-lab-1")), &state, &refused, &errors), c.result)
        << c.detail;
    EXPECT_EQ(refused, c.refused) << c.detail;
  }

  // Two details with one item id end the poll with 1.
  setService("sim-lab-5", "print",
             [](nlohmann::json& print) { print["status_details"].push_back(print["status_details"][0]); });
  EXPECT_EQ(access.GetPrinterStatusNoRelease(AT(port("sim-lab-5")), &state, &refused, &errors),
            PRDEVAC_FAILURE);
  EXPECT_TRUE(log.logged("fail m_pPipsPrintWrapper->AddErrorSeverity item id duplicate."));
}

// A printer that takes the request and never answers is out of reach, as one that refuses the
// connection is: the status shows a communication error.
TEST_F(PrintOperations, APrinterThatNeverAnswersIsACommunicationFailure) {
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "300", 1);
  printer("sim-lab-1").injectFault({velmora::simulator::FaultKind::NoAnswer, "print", "GetStatus"});
  CPrinterDeviceAccess once{0, 0, &controller};
  std::string state;
  bool refused = true;
  uint32_t errors = 0;
  EXPECT_EQ(once.GetPrinterStatusNoRelease(AT(port("sim-lab-1")), &state, &refused, &errors),
            PRDEVAC_COMMUNICATION);
  EXPECT_FALSE(refused);
  EXPECT_EQ(codeLogged("illegal errCode received."), -1);
  unsetenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS");
}

TEST_F(PrintOperations, InputBinsAndTheirDisplayNames) {
  TextPairList pairs{{"kept", "first"}};
  ASSERT_EQ(access.GetDispInputbinInfo(AT(port("sim-lab-1")), &pairs), PRDEVAC_SUCCESS);
  EXPECT_EQ(pairs, (TextPairList{{"kept", "first"}, {"roll1", "roll_1"}, {"manual1", "manual_1"}}));

  std::vector<std::string> bins;
  ASSERT_EQ(access.GetPhysicalInputbinInfo(AT(port("sim-lab-1")), &bins), PRDEVAC_SUCCESS);
  EXPECT_EQ(bins, (std::vector<std::string>{"proll1", "psheet1"}));

  std::string display = "untouched";
  ASSERT_EQ(access.Inputbin2DispInputbinId(AT(port("sim-lab-1")), "psheet1", &display), PRDEVAC_SUCCESS);
  EXPECT_EQ(display, "manual_1");
  EXPECT_EQ(access.Inputbin2DispInputbinId(AT(port("sim-lab-1")), "PSHEET1", &display),
            PRDEVAC_PRINTER_ERROR);
  EXPECT_EQ(access.GetDispInputbinInfo(AT(port("sim-lab-1")), nullptr), PRDEVAC_BAD_ARGUMENT);
}

TEST_F(PrintOperations, FeedAndMarkerInformation) {
  TextPairList feed, custom, logical;
  std::vector<std::string> markers;
  ASSERT_EQ(access.GetPaperFeedAndMarkerInfo(AT(port("sim-lab-1")), &feed, &custom, &logical, &markers),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(markers, (std::vector<std::string>{"cyan", "magenta", "yellow", "black"}));
  EXPECT_EQ(feed, (TextPairList{{"proll1", "detected"}, {"psheet1", "manual"}}));
  EXPECT_EQ(custom, (TextPairList{{"proll1", "custom-media-type-velmora-A1"}}));
  EXPECT_EQ(logical, (TextPairList{{"proll1", "roll_1"}, {"psheet1", "manual_1"}}));

  // Input-bin status without current custom paper types: 6, after the markers were appended.
  TextPairList feed3, custom3, logical3;
  std::vector<std::string> markers3;
  EXPECT_EQ(access.GetPaperFeedAndMarkerInfo(AT(port("sim-lab-3")), &feed3, &custom3, &logical3, &markers3),
            PRDEVAC_PRINTER_ERROR);
  EXPECT_EQ(markers3, (std::vector<std::string>{"cyan", "black"}));
  EXPECT_TRUE(feed3.empty());
}

TEST_F(PrintOperations, CurrentPaperSizeHeightFirst) {
  std::string name;
  uint32_t height = 0, width = 0;
  ASSERT_EQ(access.GetCurrentPaperSizeInfo(AT(port("sim-lab-1")), "proll1", &name, &height, &width),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(name, "A1");
  EXPECT_EQ(height, 8410u);
  EXPECT_EQ(width, 5940u);
  EXPECT_EQ(access.GetCurrentPaperSizeInfo(AT(port("sim-lab-1")), "nobin", &name, &height, &width),
            PRDEVAC_PRINTER_ERROR);
  EXPECT_TRUE(log.logged("failed to get current paper info. inputbin[nobin]"));
  EXPECT_EQ(access.GetCurrentPaperSizeInfo(AT(port("sim-lab-1")), "proll1", &name, nullptr, &width),
            PRDEVAC_BAD_ARGUMENT);
}

TEST_F(PrintOperations, APrinterThatIsGoneIsATransportFailure) {
  const std::string gone = port("sim-lab-2");
  printer("sim-lab-2").stop();
  std::string state;
  EXPECT_EQ(access.GetPrinterStatus(AT(gone), &state), PRDEVAC_COMMUNICATION);
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
