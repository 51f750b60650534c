// GET_DEVICE_ID over scripted USB devices: which printer the device queries ask, by which
// interface and configuration index, claimed around the request, and the code of each failure.

#include "usb_bus_printer_bus.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <string>
#include <vector>

#include "UsbPrinter/fake_usb_bus.h"
#include "velmora/pips_config.h"

namespace velmora::device::test {
namespace {

using usbprinter::test::deviceIdAnswer;
using usbprinter::test::FakeUsbBus;
using usbprinter::test::FakeUsbDeviceSpec;

constexpr uint32_t kLocation = 0x14200000;
const std::string kId = "MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;";

// A printer whose interface is of another printer subclass, in its second setting, in a device
// whose active configuration (value 2) is the first of its configurations.
FakeUsbDeviceSpec printer() {
  FakeUsbDeviceSpec spec;
  spec.locationId = kLocation;
  spec.configurationValue = 2;
  spec.configurationIndex = 0;
  spec.interfaces = {{0, 0, 3, 0}, {1, 1, 7, 2}, {2, 0, 7, 1}};
  spec.answer = deviceIdAnswer(kId);
  return spec;
}

TEST(UsbBusPrinterBus, AsksTheFirstPrinterInterfaceAtTheLocationClaimed) {
  FakeUsbBus bus;
  FakeUsbDeviceSpec elsewhere = printer();
  elsewhere.locationId = 0x14300000;
  bus.specs = {elsewhere, printer()};
  const UsbBusPrinterBus queries(bus);
  unsigned char answer[256] = {};
  size_t received = 0;
  ASSERT_EQ(queries.getDeviceId(kLocation, answer, sizeof answer, &received), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer + 2), received - 2), kId);
  const auto requests = bus.requests();
  ASSERT_EQ(requests.size(), 1u);  // the printer at the location, its first printer interface only
  EXPECT_EQ(requests[0].requestType, 0xA1);
  EXPECT_EQ(requests[0].request, 0);
  EXPECT_EQ(requests[0].value, 0);       // the configuration's index, not its value less one
  EXPECT_EQ(requests[0].index, 0x0101);  // interface 1, setting 1: any printer subclass
  EXPECT_EQ(requests[0].length, sizeof answer);
  EXPECT_EQ(bus.claims(), (std::vector<std::string>{"claim 1", "release 1"}));

  // Location 0 takes the first printer; the request never asks for more than its length word holds.
  std::vector<unsigned char> large(0x20000);
  ASSERT_EQ(queries.getDeviceId(0, large.data(), large.size(), &received), 0u);
  EXPECT_EQ(bus.requests().at(1).length, 0xFFFF);
  EXPECT_EQ(bus.requests().at(1).index, 0x0101);
}

TEST(UsbBusPrinterBus, FailuresGiveTheirCodes) {
  struct Case {
    const char* label;
    void (*change)(FakeUsbDeviceSpec&, FakeUsbBus&);
    unsigned expected;
    std::vector<std::string> claims;
  } cases[] = {
      {"in exclusive use", [](FakeUsbDeviceSpec& s, FakeUsbBus&) { s.opens = false; }, PIPS_ERR_BUSY, {}},
      {"gone while opened",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) {
         s.opens = false;
         s.openError = LIBUSB_ERROR_NO_DEVICE;
       },
       PIPS_ERR_TRANSPORT_3,
       {}},
      {"interface held elsewhere",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) { s.claimResult = LIBUSB_ERROR_BUSY; },
       PIPS_ERR_BUSY,
       {"claim 1"}},
      {"request timing out",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) { s.transferResult = LIBUSB_ERROR_TIMEOUT; },
       PIPS_ERR_TIMEOUT,
       {"claim 1", "release 1"}},
      {"request failing",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) { s.transferResult = LIBUSB_ERROR_PIPE; },
       PIPS_ERR_TRANSPORT_5,
       {"claim 1", "release 1"}},
      {"no printer interface",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) {
         s.interfaces = {{0, 0, 3, 0}};
       },
       PIPS_ERR_TRANSPORT_3,
       {}},
      {"no configuration index",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) { s.configurationIndex = -1; },
       PIPS_ERR_TRANSPORT_3,
       {}},
      {"configuration unreadable",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) { s.configurationError = LIBUSB_ERROR_IO; },
       PIPS_ERR_TRANSPORT_3,
       {}},
      {"another location",
       [](FakeUsbDeviceSpec& s, FakeUsbBus&) { s.locationId = 0x14300000; },
       PIPS_ERR_TRANSPORT_3,
       {}},
      {"USB not available",
       [](FakeUsbDeviceSpec&, FakeUsbBus& b) {
         b.listError = {LIBUSB_ERROR_OTHER, true};
       },
       PIPS_ERR_TRANSPORT_3,
       {}},
      {"devices not listed",
       [](FakeUsbDeviceSpec&, FakeUsbBus& b) {
         b.listError = {LIBUSB_ERROR_NO_MEM, false};
       },
       PIPS_ERR_TRANSPORT_3,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeUsbBus bus;
    FakeUsbDeviceSpec spec = printer();
    c.change(spec, bus);
    bus.specs = {spec};
    unsigned char answer[64] = {};
    size_t received = 99;
    EXPECT_EQ(UsbBusPrinterBus(bus).getDeviceId(kLocation, answer, sizeof answer, &received), c.expected);
    EXPECT_EQ(received, 99u);
    EXPECT_EQ(bus.claims(), c.claims);
  }
}

}  // namespace
}  // namespace velmora::device::test
