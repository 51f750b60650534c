#pragma once
// GET_DEVICE_ID of the printer at a location id over a USB bus: libusbPrinterBus() is this over
// libusb's bus; tests give it scripted devices.

#include "UsbPrinter/usb_bus.h"
#include "device/usb_printer_bus.h"

namespace velmora::device {

class UsbBusPrinterBus : public IUsbPrinterBus {
 public:
  explicit UsbBusPrinterBus(const usbprinter::IUsbBus& bus) : bus_(bus) {}
  unsigned getDeviceId(uint32_t locationId, unsigned char* answer, size_t room,
                       size_t* received) const override;

 private:
  const usbprinter::IUsbBus& bus_;
};

}  // namespace velmora::device
