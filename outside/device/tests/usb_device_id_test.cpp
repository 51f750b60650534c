// PDGetDeviceId on a USB connection: the GET_DEVICE_ID answer of the printer at the record's
// location id, its length word checked, read through scripted USB printers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/fake_usb_printer_bus.h"
#include "local_api.h"

namespace velmora::device::test {

namespace {

constexpr uint32_t kLocation = 0x14200000;
const std::string kId = "MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;CLS:PRINTER;SN:USB0001;";

// Fields not set here stay zero. type may carry option bits besides the port type; the port name
// for kLocation is "USB14200000".
tagPipsConfig usbConfig(uint32_t type, uint32_t location) {
  tagPipsConfig config{};
  config.portType = type;
  std::snprintf(config.portName, sizeof(config.portName), "USB%08x", location);
  config.locationId = location;
  return config;
}

struct UsbCase {
  const char* label;
  FakeUsbPrinterBus::Printer printer;
  unsigned size;  // of the caller's buffer
  unsigned expected;
  std::string text;  // in the buffer on 0
};

}  // namespace

// The length word counts its own two bytes: {0, 5, 'A', 'B', 'C', 'x', 'y'} holds three
// characters, "ABC", and the rest is ignored. A word of 0xFFFF over four bytes, or of 1, cannot be
// right and gives PIPS_ERR_INVALID_RESPONSE.
TEST(UsbDeviceId, AnswersOfThePrinterEndInTheIdOrACode) {
  // The two size rows mark the boundary: the id plus its terminator fits exactly, and one byte
  // less is refused.
  const std::vector<UsbCase> cases = {
      {"an id", FakeUsbPrinterBus::deviceId(kId), 1024, 0, kId},
      {"an id that just fits", FakeUsbPrinterBus::deviceId(kId), unsigned(kId.size() + 1), 0, kId},
      {"one byte short", FakeUsbPrinterBus::deviceId(kId), unsigned(kId.size()), PIPS_ERR_BUFFER_TOO_SMALL,
       ""},
      {"an empty id", FakeUsbPrinterBus::deviceId(""), 16, 0, ""},
      {"a longer answer than the length word", FakeUsbPrinterBus::raw({0, 5, 'A', 'B', 'C', 'x', 'y'}), 16, 0,
       "ABC"},
      {"a length word beyond the answer", FakeUsbPrinterBus::raw({0xFF, 0xFF, 'A', 'B'}), 16,
       PIPS_ERR_INVALID_RESPONSE, ""},
      {"a length word below itself", FakeUsbPrinterBus::raw({0, 1, 'A'}), 16, PIPS_ERR_INVALID_RESPONSE, ""},
      {"half a length word", FakeUsbPrinterBus::raw({0}), 16, PIPS_ERR_INVALID_RESPONSE, ""},
      {"a NUL inside the id", FakeUsbPrinterBus::raw({0, 6, 'A', 0, 'B', 'C'}), 16, PIPS_ERR_INVALID_RESPONSE,
       ""},
      {"the interface held elsewhere", FakeUsbPrinterBus::failing(PIPS_ERR_BUSY), 16, PIPS_ERR_BUSY, ""},
      {"the request timing out", FakeUsbPrinterBus::failing(PIPS_ERR_TIMEOUT), 16, PIPS_ERR_TIMEOUT, ""},
  };
  for (const UsbCase& t : cases) {
    SCOPED_TRACE(t.label);
    // A new bus for each row, so that queries() below holds this row's request alone.
    FakeUsbPrinterBus bus;
    bus.add(kLocation, t.printer);
    // Declared after bus and therefore destroyed before it, so the default never points at a
    // destroyed fake.
    ScopedUsbPrinterBus use(bus);
    const tagPipsConfig config = usbConfig(PIPS_PORT_USB, kLocation);
    // Filled with 'x' so that the terminator has to come from the call; a zeroed buffer would hide
    // its absence.
    std::vector<char> buffer(t.size, 'x');
    ASSERT_EQ(localPDGetDeviceId(&config, buffer.data(), t.size, 0), t.expected);
    if (t.expected == 0) {
      EXPECT_EQ(std::string(buffer.data()), t.text);
    }
    // Holds for the failing rows as well: the printer is asked once, with no second try.
    EXPECT_EQ(bus.queries(), std::vector<uint32_t>{kLocation});
  }
}

TEST(UsbDeviceId, ThePrinterIsChosenByLocationOnBothUsbTypes) {
  FakeUsbPrinterBus bus;
  // The lower location comes first in the fake's ordered map, so a query that ignored the location
  // would read "MDL:first;" in the loop below.
  bus.add(0x14100000, FakeUsbPrinterBus::deviceId("MDL:first;"));
  bus.add(kLocation, FakeUsbPrinterBus::deviceId("MDL:second;"));
  ScopedUsbPrinterBus use(bus);
  char buffer[64];
  // The last type has an option bit set, which must not keep the connection from being taken as
  // USB.
  for (uint32_t type : {uint32_t(PIPS_PORT_USB), uint32_t(PIPS_PORT_USB_ALT),
                        uint32_t(PIPS_PORT_USB) | uint32_t(PIPS_PORTOPT_NOT_EXCLUSIVE)}) {
    const tagPipsConfig config = usbConfig(type, kLocation);
    ASSERT_EQ(localPDGetDeviceId(&config, buffer, sizeof(buffer), 0), 0u);
    EXPECT_STREQ(buffer, "MDL:second;");
  }
  // Nothing is scripted at this location, so another printer's id must not be given in its place.
  const tagPipsConfig elsewhere = usbConfig(PIPS_PORT_USB, 0x14300000);
  EXPECT_EQ(localPDGetDeviceId(&elsewhere, buffer, sizeof(buffer), 0), unsigned(PIPS_ERR_TRANSPORT_3));
  // Location 0 names no particular printer and takes the first one.
  const tagPipsConfig any = usbConfig(PIPS_PORT_USB, 0);
  ASSERT_EQ(localPDGetDeviceId(&any, buffer, sizeof(buffer), 0), 0u);
  EXPECT_STREQ(buffer, "MDL:first;");
}

}  // namespace velmora::device::test
