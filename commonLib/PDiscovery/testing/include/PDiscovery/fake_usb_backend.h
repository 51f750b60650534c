#pragma once
// Scripted USB devices (UsbPrinter/fake_usb_bus.h) made the USB search's bus.

#include "PDiscovery/usb_backend.h"
#include "UsbPrinter/fake_usb_bus.h"
#include "admbase/replaceable.h"

namespace velmora::pdiscovery::test {

// Makes a bus the USB search's for the lifetime of this object.
using ScopedUsbBackend = admbase::ScopedReplacement<usbprinter::IUsbBus, &setUsbBackend>;

}  // namespace velmora::pdiscovery::test
