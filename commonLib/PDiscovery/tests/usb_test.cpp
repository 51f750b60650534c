// The USB search through the fake backend: which interfaces are asked, how the answer's length
// is read, and the records of the printers kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDiscovery/fake_usb_backend.h"
#include "search_driver.h"
#include "search_helpers.h"
#include "usb_discovery.h"
#include "velmora/usb_location.h"

namespace velmora::pdiscovery::test {

using usbprinter::test::deviceIdAnswer;
using usbprinter::test::FakeUsbBus;
using usbprinter::test::FakeUsbDeviceSpec;
namespace {

unsigned search(Collector& c) {
  const tagPDSearchInfo r = searchRequest(PD_SEARCH_USB);
  return searchPrinter(&r, &Collector::notify, nullptr, &c);
}

TEST(UsbSearch, PrinterInterfacesAreAskedForTheirDeviceId) {
  FakeUsbBus usb;
  FakeUsbDeviceSpec qolt;
  qolt.locationId = 0x14200000;
  qolt.configurationValue = 2;
  qolt.configurationIndex = 0;  // asked by its value less one, not by its index
  qolt.interfaces = {{0, 0, 3, 0}, {1, 0, 7, 1}, {1, 1, 7, 1}};  // a keyboard, a printer in two settings
  qolt.answer = deviceIdAnswer("MFG:Velmora;CMD:PJL,qolt;MDL:VZ-U1;SERIALNUMBER:U0001;");
  FakeUsbDeviceSpec other;
  other.answer = deviceIdAnswer("MFG:Other;CMD:PCL;MDL:X;");
  usb.specs = {other, qolt};
  ScopedUsbBackend use(usb);
  Collector c;
  EXPECT_EQ(search(c), PD_FOUND);
  ASSERT_EQ(c.calls, 1);
  ASSERT_EQ(c.seen.size(), 1u);  // one printer, though its interface has two settings
  const tagPDPrinterInfo& r = c.seen[0].record;
  EXPECT_EQ(c.seen[0].countInCall, 1u);
  EXPECT_STREQ(r.deviceName, "VZ-U1");
  EXPECT_STREQ(r.serialNo, "U0001");
  EXPECT_STREQ(r.port, "USB");
  EXPECT_EQ(+r.portType, PD_PORT_USB);
  EXPECT_EQ(+r.locationId, 0x14200000u);
  EXPECT_EQ(+r.reserved, -1);
  EXPECT_EQ(+r.ipv4Search, -1);
  EXPECT_EQ(c.seen[0].pairs.at("CMD"), "PJL,qolt");
  const auto requests = usb.requests();
  ASSERT_EQ(requests.size(), 2u);  // the other printer's and the first setting of interface 1
  EXPECT_EQ(requests[1].requestType, 0xA1);
  EXPECT_EQ(requests[1].request, 0);
  EXPECT_EQ(requests[1].value, 1);       // configuration value - 1
  EXPECT_EQ(requests[1].index, 0x0100);  // interface 1, setting 0
  EXPECT_EQ(requests[1].length, 1024);
  EXPECT_TRUE(usb.claims().empty());  // asked without claiming the interface
}

TEST(UsbSearch, OneQoltPrinterAmongTwoGivesOneRecord) {
  FakeUsbBus usb;
  FakeUsbDeviceSpec qolt, other;
  qolt.answer = deviceIdAnswer("CMD:QOLT;MDL:VZ-U1;");
  other.answer = deviceIdAnswer("CMD:PCL;MDL:X;");
  usb.specs = {qolt, other};
  ScopedUsbBackend use(usb);
  Collector c;
  EXPECT_EQ(search(c), PD_FOUND);
  EXPECT_EQ(c.calls, 1);
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0].countInCall, 1u);
}

// Nothing usable is reported; printers that gave a device id without QOLT, and devices that
// could not be listed, are told apart from none at all.
TEST(UsbSearch, NothingUsableIsNotReported) {
  FakeUsbBus usb;
  FakeUsbDeviceSpec locked, failing, empty, noClass, tooLong;
  locked.opens = false;
  locked.answer = deviceIdAnswer("CMD:QOLT;MDL:L;");
  failing.transferResult = -7;
  empty.answer = deviceIdAnswer("");
  noClass.interfaces = {{0, 0, 7, 2}};
  noClass.answer = deviceIdAnswer("CMD:QOLT;MDL:N;");
  tooLong.answer = deviceIdAnswer("CMD:QOLT;MDL:T;" + std::string(1100, 'k'));  // never listed with a cut id
  ScopedUsbBackend use(usb);
  Collector c;
  EXPECT_EQ(search(c), PD_NOT_FOUND);
  usb.specs = {locked, failing, empty, noClass, tooLong};
  EXPECT_EQ(search(c), PD_NOT_FOUND);
  FakeUsbDeviceSpec other;
  other.answer = deviceIdAnswer("CMD:PCL;MDL:X;");
  usb.specs = {locked, other};
  EXPECT_EQ(search(c), PD_NOT_MANAGEABLE);
  usb.listError = {-99, true};  // USB itself is not available
  EXPECT_EQ(search(c), PD_ERROR);
  EXPECT_EQ(c.calls, 0);
}

TEST(UsbSearch, AnswerLengthIsReadWithinWhatArrived) {
  const std::string id = "CMD:QOLT;MDL:M1;";
  std::vector<uint8_t> littleEndian = deviceIdAnswer(id);
  std::swap(littleEndian[0], littleEndian[1]);  // 0x1200: far more than arrived
  std::vector<uint8_t> huge = deviceIdAnswer(std::string(1100, 'k'));
  std::vector<uint8_t> nul = deviceIdAnswer(std::string("CMD:QOLT;\0MDL:X;", 16));
  const struct {
    std::vector<uint8_t> answer;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{0x00}, ""},
      {{0x00, 0x00, 'A', 'B'}, ""},  // a length below 2
      {{0x00, 0x01, 'A', 'B'}, ""},
      {{0x00, 0x02, 'A', 'B'}, ""},
      {deviceIdAnswer(id), id},
      {littleEndian, ""},  // 0x1200 is over the longest id: not cut, refused
      {{0x00, 0x10, 'A', 'B'}, "AB"},
      {huge, ""},
      {deviceIdAnswer(std::string(1023, 'k')), std::string(1023, 'k')},
      {deviceIdAnswer(std::string(1024, 'k')), ""},
      {nul, "CMD:QOLT;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CUsbPrinter::deviceIdFromAnswer(c.answer.data(), int(c.answer.size())), c.text)
        << c.answer.size();
}

TEST(UsbSearch, LocationIdFollowsBusAndPorts) {
  struct Case {
    uint8_t bus;
    std::vector<uint8_t> ports;
    uint32_t location;
  } cases[] = {
      {0x14, {1, 4, 2}, 0x14142000u},
      {0x14, {1, 4}, 0x14140000u},              // one port less is another place
      {2, {}, 0x02000000u},                     // a root port
      {1, {1, 2, 3, 4, 5, 6, 7}, 0x01123456u},  // six ports at most
      {0xFF, {15}, 0xFFF00000u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usbLocationId(c.bus, c.ports.data(), int(c.ports.size())), c.location)
        << int(c.bus) << "/" << c.ports.size();
}

}  // namespace
}  // namespace velmora::pdiscovery::test
