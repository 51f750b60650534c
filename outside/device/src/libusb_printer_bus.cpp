// GET_DEVICE_ID through libusb: the printer-class interface of the printer at a location id,
// claimed for the request.

#include <libusb.h>

#include "UsbPrinter/printer_interface.h"
#include "admbase/replaceable.h"
#include "comlog/comlog.h"
#include "usb_bus_printer_bus.h"
#include "velmora/pips_config.h"

namespace velmora::device {
namespace {

// Any subclass of the printer class, asked by its configuration's index among the device's.
constexpr usbprinter::PrinterInterfaceRule kQueryRule{usbprinter::PrinterSubClass::kAny,
                                                      usbprinter::ConfigurationIndex::kLookedUp};

// Several libusb failures share one code: a device that is gone and one that is not found both
// give PIPS_ERR_TRANSPORT_3. Anything unlisted, such as a failed pipe, becomes
// PIPS_ERR_TRANSPORT_5.
unsigned codeForUsbError(int error) {
  switch (error) {
    case LIBUSB_ERROR_NO_MEM: return PIPS_ERR_NO_MEMORY;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return PIPS_ERR_TRANSPORT_3;
    case LIBUSB_ERROR_BUSY:
    case LIBUSB_ERROR_ACCESS: return PIPS_ERR_BUSY;
    case LIBUSB_ERROR_TIMEOUT: return PIPS_ERR_TIMEOUT;
    default: return PIPS_ERR_TRANSPORT_5;
  }
}

// room must not exceed 0xFFFF, because it is narrowed to 16 bits for the request. received is
// written only when the transfer succeeds, so after a failure it keeps the caller's value.
unsigned requestDeviceId(usbprinter::IUsbDevice& device, const usbprinter::PrinterInterface& printer,
                         unsigned char* answer, size_t room, size_t* received) {
  std::unique_ptr<usbprinter::IUsbDeviceHandle> handle;
  if (int r = device.open(&handle); r != 0) return codeForUsbError(r);
  const uint8_t number = printer.interface.number;
  if (int r = handle->claimInterface(number); r != 0) return codeForUsbError(r);
  unsigned code = 0;
  const int moved = usbprinter::requestDeviceId(*handle, printer, answer, uint16_t(room));
  if (moved < 0)
    code = codeForUsbError(moved);
  else
    *received = size_t(moved);
  // Reached after a failed transfer too, so a claim that succeeded is given back whatever the
  // request gave.
  handle->releaseInterface(number);
  return code;
}

}  // namespace

unsigned UsbBusPrinterBus::getDeviceId(uint32_t locationId, unsigned char* answer, size_t room,
                                       size_t* received) const {
  usbprinter::UsbListError failure;
  const auto devices = bus_.devices(&failure);
  if (failure.atInit) {
    COMLOG_E(PIPS_ERR_TRANSPORT_3, "USB is not available.");
    return PIPS_ERR_TRANSPORT_3;
  }
  // Stands as the result when no device matches or none of the matching ones has a printer
  // interface.
  unsigned code = PIPS_ERR_TRANSPORT_3;
  for (const auto& device : devices) {
    // Location 0 matches any device, so the first one with a printer interface is asked.
    if (locationId != 0 && device->locationId() != locationId) continue;
    const auto printers = usbprinter::findPrinterInterfaces(*device, kQueryRule);
    if (printers.empty()) continue;
    // Without the cap a room of 0x20000 would narrow to 0 in the 16-bit length; with it the
    // request asks for 0xFFFF.
    code = requestDeviceId(*device, printers.front(), answer, room > 0xFFFF ? 0xFFFF : room, received);
    // Only this printer is asked: its failure is the answer, and no later device is tried.
    break;
  }
  if (code == PIPS_ERR_TRANSPORT_3) COMLOG_E(code, "no USB printer at location %#x.", locationId);
  return code;
}

// Never destroyed: a worker may ask a printer while the process's exit handlers run.
const IUsbPrinterBus& libusbPrinterBus() {
  static const UsbBusPrinterBus* const bus = new UsbBusPrinterBus(usbprinter::libusbBus());
  return *bus;
}

namespace {
admbase::Replaceable<IUsbPrinterBus> g_bus{&libusbPrinterBus};
}  // namespace

const IUsbPrinterBus& defaultUsbPrinterBus() { return g_bus.get(); }

const IUsbPrinterBus* setDefaultUsbPrinterBus(const IUsbPrinterBus* bus) { return g_bus.replace(bus); }

}  // namespace velmora::device
