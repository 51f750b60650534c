// The console's launch URL for every kind of request decodes, in the root calibration
// application, to exactly the request the console built.
#include <gtest/gtest.h>

#include "presenters/CalibrationLaunch.h"
#include "tessik/launch.h"

namespace velmora::calibtablaunch::test {
namespace {

using velmora::ui::CalibrationRequest;
using velmora::ui::CalibrationTarget;

// Turns the console's request into the type the decoder yields, so that the two can be compared
// with ==.
velmora::tessik::RequestDictionary asDictionary(const CalibrationRequest& request) {
  return {request.begin(), request.end()};
}

TEST(CalibTabLaunch, TheRootApplicationReadsTheConsolesRequest) {
  // The name mixes characters with a meaning in URLs, such as +, =, & and %, with multi-byte
  // UTF-8, so a missed escape changes the decoded request.
  CalibrationTarget usb{"Lab +/=&% \xc3\xa9tage \xe5\x8d\xb0\xe5\x88\xb7",
                        "usb",
                        "",
                        337641472,
                        0,
                        "M1",
                        "00:26:ab:00:00:01",
                        "roll_1",
                        "opt"};
  CalibrationTarget ipv6 = usb;
  ipv6.portType = "ipv6";
  ipv6.ipAddress = "fe80::1";
  ipv6.nicIndex = 4;
  CalibrationTarget ipv4 = usb;
  ipv4.portType = "ipv4";
  ipv4.ipAddress = "192.0.2.7";
  // 255 letters followed by a quote, a backslash and a newline test a long name and the characters
  // that quoted text has to escape.
  ipv4.displayName = std::string(255, 'n') + "\"\\\n";
  const struct {
    const char* label;
    CalibrationRequest request;
  } cases[] = {{"usb", velmora::ui::runnerRequest(usb)},
               {"ipv6", velmora::ui::runnerRequest(ipv6)},
               {"ipv4", velmora::ui::runnerRequest(ipv4)},
               {"monitor", velmora::ui::monitorRequest()}};
  for (const auto& c : cases) {
    // The space in the path must survive encoding as well.
    const std::string path = "/opt/velmora dir/Tessik.app";
    std::string error;
    const std::optional<velmora::tessik::LaunchUrl> decoded =
        velmora::tessik::decodeLaunchUrl(velmora::ui::launchUrl(path, c.request), &error);
    // ASSERT, because the checks below dereference the result; the decoder's error text explains a
    // failure.
    ASSERT_TRUE(decoded) << c.label << ": " << error;
    EXPECT_EQ(decoded->path, path) << c.label;
    EXPECT_EQ(decoded->request, asDictionary(c.request)) << c.label;
  }
}

}  // namespace
}  // namespace velmora::calibtablaunch::test
