#pragma once
// The printer-class interfaces of a USB device and the printer-class request GET_DEVICE_ID on one
// of them: the one search the USB printer search and the USB device queries share. Where the two
// differ, the caller's rule says which way.

#include <cstdint>
#include <vector>

#include "UsbPrinter/usb_bus.h"

namespace velmora::usbprinter {

// Which printer-class interfaces count.
enum class PrinterSubClass {
  kAny,      // every interface of the printer class
  kPrinter,  // only those of the printer subclass
};

// What GET_DEVICE_ID names the active configuration by.
enum class ConfigurationIndex {
  kValueLessOne,  // its value less one; an unconfigured device (value 0) has none
  kLookedUp,      // its index among the device's configurations
};

struct PrinterInterfaceRule {
  PrinterSubClass subClass = PrinterSubClass::kPrinter;
  ConfigurationIndex index = ConfigurationIndex::kValueLessOne;
};

struct PrinterInterface {
  UsbInterfaceInfo interface;
  uint16_t configurationIndex = 0;  // the request's value
};

// The printer-class interfaces of the device's active configuration, in the order it lists them,
// each interface number once (its first alternate setting). Empty when the configuration cannot be
// read (its error in *configurationError) or the rule finds no configuration index.
std::vector<PrinterInterface> findPrinterInterfaces(const IUsbDevice& device,
                                                    const PrinterInterfaceRule& rule,
                                                    int* configurationError = nullptr);

// GET_DEVICE_ID of one printer interface, at most `length` bytes into answer: the bytes received,
// or a negative error.
int requestDeviceId(IUsbDeviceHandle& handle, const PrinterInterface& printer, uint8_t* answer,
                    uint16_t length);

}  // namespace velmora::usbprinter
