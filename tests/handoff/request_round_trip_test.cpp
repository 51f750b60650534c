// A calibration request on its whole way, for every port type: the console's request, its launch
// URL as the root application reads it, the record the receiving application makes of it, the job
// made of that record, and the request that hands the job on to the monitor.
#include <gtest/gtest.h>

#include "calibCommon/process_info.h"
#include "calibCommon/request_conversion.h"
#include "console/presenters/CalibrationLaunch.h"
#include "tessik/launch.h"

namespace velmora::handoff::test {
namespace {

using velmora::console::CalibrationRequest;
using velmora::console::CalibrationTarget;
using Dictionary = velmora::tessik::RequestDictionary;

// Holds a space and the characters with a meaning in URLs or Base64, then two- and three-byte
// UTF-8, so a missing escape anywhere on the way changes the name.
const std::string kName = "Lab +/=&% \xc3\xa9tage \xe5\x8d\xb0\xe5\x88\xb7";  // "étage 印刷"
const std::string kPath = "/opt/velmora dir/Tessik.app";

// What the console sent, as the root application reads it from the URL.
Dictionary throughTheUrl(const CalibrationRequest& written) {
  std::string error;
  const std::optional<velmora::tessik::LaunchUrl> decoded =
      velmora::tessik::decodeLaunchUrl(velmora::console::launchUrl(kPath, written), &error);
  EXPECT_TRUE(decoded) << error;
  // An ASSERT cannot be used in a function that returns a value, so a failed decoding is recorded
  // above and answered with an empty request.
  if (!decoded) return {};
  EXPECT_EQ(decoded->path, kPath);
  // Compared before requestFromLink, so a field lost in the URL is told apart from one that step
  // leaves out.
  EXPECT_EQ(decoded->request, Dictionary(written.begin(), written.end())) << "read as the console wrote it";
  return velmora::tessik::requestFromLink(decoded->request);
}

TEST(RequestRoundTrip, EveryPortTypeReachesTheMonitorAsTheConsoleSentIt) {
  // The other two targets are copies and keep the location 337641472, yet their cases expect 0: a
  // location must count for USB alone.
  const CalibrationTarget usb{kName, "usb", "", 337641472, 0, "M1", "00:26:ab:00:00:01", "roll_1", "opt"};
  CalibrationTarget ipv6 = usb;
  ipv6.portType = "ipv6";
  ipv6.ipAddress = "fe80::1";
  ipv6.nicIndex = 4;
  CalibrationTarget ipv4 = usb;
  ipv4.portType = "ipv4";
  ipv4.ipAddress = "192.0.2.7";
  // 258 characters, the last three a quote, a backslash and a newline, which JSON has to escape.
  ipv4.displayName = std::string(255, 'n') + "\"\\\n";
  // The fields every port type hands on alike. The target is now the monitor, although the request
  // was written for the runner.
  const Dictionary job{
      {"portoption", "opt"},    {"m", "M1"}, {"b", "roll_1"}, {"printerid", "00:26:ab:00:00:01"}, {"n", ""},
      {"targetapp", "qelztkcm"}};
  // Adds the six common fields to a case's own; insert leaves a key already present as it is.
  auto with = [&](Dictionary more) {
    more.insert(job.begin(), job.end());
    return more;
  };
  const struct {
    const char* label;
    CalibrationTarget target;
    CConnectInfo::PortType portType;
    const char* portName;
    uint32_t locationId;
    int32_t nicIndex;
    Dictionary toMonitor;
  } cases[] = {
      {"usb", usb, CConnectInfo::kPortTypeUSB, "USB", 337641472, 0,
       with({{"displayname", kName}, {"porttype", "usb"}, {"locationid", "337641472"}})},
      {"ipv6", ipv6, CConnectInfo::kPortTypeIPv6, "fe80::1", 0, 4,
       with({{"displayname", kName}, {"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "4"}})},
      {"ipv4", ipv4, CConnectInfo::kPortTypeIPv4, "192.0.2.7", 0, 0,
       with({{"displayname", ipv4.displayName}, {"porttype", "ipv4"}, {"ipaddress", "192.0.2.7"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // One expression covers the way from the console's request through the URL to the receiver's
    // record.
    const CProcessInfo received =
        CProcessInfo::processInfoWithDictionary(throughTheUrl(velmora::console::runnerRequest(c.target)));
    CError error;
    ASSERT_TRUE(received.isValid(&error)) << error.getMessage();
    // Taken anew for each case and given back by releaseCalibration at its end. The checks between
    // are EXPECTs, so a failed one does not skip the release; connection refers into this object
    // and is not used after it.
    CCalibration* calibration = CCalibration::calibration();
    velmora::calibcommon::readCalibration(received, *calibration);
    const CConnectInfo& connection = calibration->getConnectInfo();
    EXPECT_EQ(connection.getPortType(), c.portType);
    EXPECT_EQ(connection.getPortName(), c.portName);
    EXPECT_EQ(connection.getLocationID(), c.locationId);
    EXPECT_EQ(connection.getNicIndex(), c.nicIndex);
    EXPECT_EQ(calibration->getPrinterInfo().getName(), c.target.displayName);
    // Compares whole dictionaries, so a field too many fails as well, such as an ipaddress in the
    // USB job.
    EXPECT_EQ(velmora::calibcommon::monitorRequestOf(*calibration), c.toMonitor);
    velmora::calibctrl::releaseCalibration(calibration);
  }
}

TEST(RequestRoundTrip, TheConsolesMonitorLaunchOnlyBringsTheMonitorUp) {
  const Dictionary delivered = throughTheUrl(velmora::console::monitorRequest());
  // Exactly one field may arrive; any other would give the monitor more than the order to come up.
  EXPECT_EQ(delivered, (Dictionary{{"targetapp", "qelztkcm"}}));
  EXPECT_TRUE(CProcessInfo::processInfoWithDictionary(delivered).portType.empty());
}

}  // namespace
}  // namespace velmora::handoff::test
