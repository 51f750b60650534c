/*
 * Picks the printer interfaces out of a USB device's active configuration and asks one of them for
 * its device ID. The search filters by the caller's rule, then gives every match the same
 * configuration index, which the request later sends as its value field. Nothing here claims an
 * interface; that is left to the caller.
 */
#include "UsbPrinter/printer_interface.h"

#include <set>

namespace velmora::usbprinter {
namespace {

constexpr uint8_t kPrinterClass = 7;
constexpr uint8_t kPrinterSubClass = 1;
constexpr uint8_t kClassInterfaceIn = 0xA1;  // class request to an interface, device to host
constexpr uint8_t kGetDeviceId = 0;
constexpr unsigned kRequestTimeoutMs = 5000;

bool isPrinter(const UsbInterfaceInfo& interface, PrinterSubClass subClass) {
  return interface.interfaceClass == kPrinterClass &&
         (subClass == PrinterSubClass::kAny || interface.interfaceSubClass == kPrinterSubClass);
}

bool indexOf(const IUsbDevice& device, uint8_t value, ConfigurationIndex rule, uint16_t* index) {
  if (rule == ConfigurationIndex::kValueLessOne) {
    if (value == 0) return false;  // not configured
    *index = uint16_t(value - 1);
    return true;
  }
  uint8_t found = 0;
  if (!device.configurationIndex(value, &found)) return false;
  *index = found;
  return true;
}

}  // namespace

std::vector<PrinterInterface> findPrinterInterfaces(const IUsbDevice& device,
                                                    const PrinterInterfaceRule& rule,
                                                    int* configurationError) {
  std::vector<PrinterInterface> found;
  uint8_t value = 0;
  std::vector<UsbInterfaceInfo> interfaces;
  const int error = device.configuration(&value, &interfaces);
  if (configurationError) *configurationError = error;
  if (error != 0) return found;
  std::set<uint8_t> seen;  // one printer per interface, whatever its alternate settings
  for (const UsbInterfaceInfo& interface : interfaces) {
    // The class test runs first, so a setting that fails it does not use up its interface number:
    // a later setting can still match, and the first match is kept.
    if (!isPrinter(interface, rule.subClass) || !seen.insert(interface.number).second) continue;
    found.push_back({interface, 0});
  }
  if (found.empty()) return found;
  uint16_t index = 0;
  // Matches without an index are dropped, since the request needs one. configurationError is then
  // still 0, so an empty result alone does not mean a read failure.
  if (!indexOf(device, value, rule.index, &index)) return {};
  for (PrinterInterface& printer : found) printer.configurationIndex = index;
  return found;
}

int requestDeviceId(IUsbDeviceHandle& handle, const PrinterInterface& printer, uint8_t* answer,
                    uint16_t length) {
  // Interface number in the high byte, alternate setting in the low one: interface 3, setting 2
  // gives 0x0302.
  const uint16_t index = uint16_t(printer.interface.number << 8 | printer.interface.alternateSetting);
  return handle.controlIn(kClassInterfaceIn, kGetDeviceId, printer.configurationIndex, index, answer, length,
                          kRequestTimeoutMs);
}

}  // namespace velmora::usbprinter
