// Without the SNMP search plug-in beside the discovery code no search runs, of any kind.
#include <gtest/gtest.h>

#include "PDiscovery/fake_service_browser.h"
#include "PDiscovery/fake_usb_backend.h"
#include "search_driver.h"
#include "search_helpers.h"

namespace velmora::pdiscovery::test {

using usbprinter::test::deviceIdAnswer;
using usbprinter::test::FakeUsbBus;
namespace {

// Both fakes hold a printer that a working search could report, so PD_ERROR cannot be mistaken for
// an empty bus or network.
TEST(WithoutSnmpPlugin, EverySearchTypeFails) {
  FakeServiceBrowser browser;
  browser.batch = {{"Lab", "_velmora-vrmp._tcp", "local"}};
  ScopedServiceBrowser useBrowser(browser);
  FakeUsbBus usb;
  usb.specs.push_back({0x01000000, 1, {{0, 0, 7, 1}}, deviceIdAnswer("CMD:QOLT;MDL:U1;"), true, 0});
  ScopedUsbBackend useUsb(usb);
  for (uint32_t type : {PD_SEARCH_SNMP_MULTICAST, PD_SEARCH_SNMP_V4, PD_SEARCH_BONJOUR, PD_SEARCH_USB}) {
    Collector c;
    // The address matters for PD_SEARCH_SNMP_V4, which without one ends as PD_NOT_FOUND.
    const tagPDSearchInfo r = searchRequest(type, "127.0.0.1", 200);
    EXPECT_EQ(searchPrinter(&r, &Collector::notify, nullptr, &c), PD_ERROR) << type;
    EXPECT_EQ(c.calls, 0);
  }
  // The result alone would not show this: neither browsing nor a USB request was even begun before
  // the failure.
  EXPECT_TRUE(browser.started().empty());
  EXPECT_TRUE(usb.requests().empty());
}

}  // namespace
}  // namespace velmora::pdiscovery::test
