#pragma once
// The USB devices behind the USB search: libusb-1.0 in the product, a scripted fake in tests.

#include "UsbPrinter/usb_bus.h"

namespace velmora::pdiscovery {

// The bus the USB search uses: libusb's unless replaced (tests). Returns the previous
// replacement; null restores libusb's.
const usbprinter::IUsbBus& usbBackend();
const usbprinter::IUsbBus* setUsbBackend(const usbprinter::IUsbBus* backend);

}  // namespace velmora::pdiscovery
