// Which interfaces each rule takes as printers', and the GET_DEVICE_ID setup sent to one.
#include "UsbPrinter/printer_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UsbPrinter/fake_usb_bus.h"

namespace velmora::usbprinter::test {
namespace {

constexpr PrinterInterfaceRule kSubClassByValue{PrinterSubClass::kPrinter, ConfigurationIndex::kValueLessOne};
constexpr PrinterInterfaceRule kAnyLookedUp{PrinterSubClass::kAny, ConfigurationIndex::kLookedUp};

// The parts of a PrinterInterface that the tests compare, flattened so that the defaulted == can
// check whole result lists, order included.
struct Found {
  uint8_t number, alternateSetting;
  uint16_t configurationIndex;
  bool operator==(const Found&) const = default;
};

// Runs one search on a bus holding only this device. The bus is declared before the devices
// because they keep a reference to it and must be destroyed first.
std::vector<Found> search(const FakeUsbDeviceSpec& spec, const PrinterInterfaceRule& rule,
                          int* error = nullptr) {
  FakeUsbBus bus;
  bus.specs = {spec};
  UsbListError listed;
  const auto devices = bus.devices(&listed);
  std::vector<Found> out;
  for (const PrinterInterface& p : findPrinterInterfaces(*devices.at(0), rule, error))
    out.push_back({p.interface.number, p.interface.alternateSetting, p.configurationIndex});
  return out;
}

// In the mixed list, class 3 is dropped by both rules, interface 1 appears twice but is reported
// once with setting 0, and interface 2 passes only when any subclass is accepted. Value 2 gives
// index 1 by subtraction while the lookup answers 0, so the expected index shows which way was
// taken.
TEST(PrinterInterfaces, EachRuleTakesItsInterfacesAndConfigurationIndex) {
  // A keyboard, a printer in two settings, a printer-class interface of another subclass.
  const std::vector<UsbInterfaceInfo> mixed = {{0, 0, 3, 0}, {1, 0, 7, 1}, {1, 1, 7, 1}, {2, 1, 7, 2}};
  struct Case {
    const char* label;
    uint8_t value;
    int lookedUp;  // the device's index of the active configuration; < 0: none
    PrinterInterfaceRule rule;
    std::vector<Found> expected;
  } cases[] = {
      {"printer subclass, value less one", 2, 0, kSubClassByValue, {{1, 0, 1}}},
      {"any subclass, looked-up index", 2, 0, kAnyLookedUp, {{1, 0, 0}, {2, 1, 0}}},
      {"unconfigured: no value to take one from", 0, 0, kSubClassByValue, {}},
      {"unconfigured: the index is still looked up", 0, 3, kAnyLookedUp, {{1, 0, 3}, {2, 1, 3}}},
      {"no configuration has the value", 2, -1, kAnyLookedUp, {}},
      {"the lookup is not the value rule's", 2, -1, kSubClassByValue, {{1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeUsbDeviceSpec spec;
    spec.interfaces = mixed;
    spec.configurationValue = c.value;
    spec.configurationIndex = c.lookedUp;
    EXPECT_EQ(search(spec, c.rule), c.expected);
  }
}

TEST(PrinterInterfaces, UnreadableConfigurationGivesNoneAndItsError) {
  FakeUsbDeviceSpec spec;
  spec.configurationError = -5;
  int error = 0;
  EXPECT_TRUE(search(spec, kAnyLookedUp, &error).empty());
  EXPECT_EQ(error, -5);
  spec.configurationError = 0;
  // error still holds -5 from the search before, so the 0 expected below proves that a successful
  // search writes it too.
  EXPECT_EQ(search(spec, kAnyLookedUp, &error).size(), 1u);
  EXPECT_EQ(error, 0);
}

TEST(DeviceIdRequest, NamesConfigurationInterfaceAndSetting) {
  FakeUsbBus bus;
  FakeUsbDeviceSpec spec;
  spec.answer = deviceIdAnswer("CMD:QOLT;");
  bus.specs = {spec};
  UsbListError listed;
  auto devices = bus.devices(&listed);
  std::unique_ptr<IUsbDeviceHandle> handle;
  ASSERT_EQ(devices.at(0)->open(&handle), 0);
  uint8_t answer[64] = {};
  // The text has 9 characters and deviceIdAnswer puts 2 length bytes before it, so 11 bytes come
  // back, fewer than the 40 asked for. The length is big-endian, which puts 11 in answer[1].
  EXPECT_EQ(requestDeviceId(*handle, {{3, 2, 7, 1}, 5}, answer, 40), int(spec.answer.size()));
  EXPECT_EQ(answer[1], spec.answer.size());
  const auto requests = bus.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestType, 0xA1);  // class request to an interface, device to host
  EXPECT_EQ(requests[0].request, 0);
  EXPECT_EQ(requests[0].value, 5);
  EXPECT_EQ(requests[0].index, 0x0302);
  EXPECT_EQ(requests[0].length, 40);
  EXPECT_TRUE(bus.claims().empty());  // claiming is the caller's choice

  // A second bus is needed because the first one holds its own copy of spec, which the changed
  // transferResult does not reach. The negative result must come through requestDeviceId
  // unchanged.
  FakeUsbBus failing;
  spec.transferResult = -7;
  failing.specs = {spec};
  devices = failing.devices(&listed);
  ASSERT_EQ(devices.at(0)->open(&handle), 0);
  EXPECT_EQ(requestDeviceId(*handle, {{0, 0, 7, 1}, 0}, answer, 40), -7);
}

}  // namespace
}  // namespace velmora::usbprinter::test
