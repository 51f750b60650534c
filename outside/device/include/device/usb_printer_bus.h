#pragma once
// The USB printer-class request GET_DEVICE_ID behind which PDGetDeviceId reads a USB printer's
// IEEE 1284 device id: libusb in the product, a fake in tests (testing/).

#include <cstddef>
#include <cstdint>

namespace velmora::device {

// The most bytes a GET_DEVICE_ID answer can hold: its 16-bit length counts itself.
inline constexpr size_t kUsbDeviceIdRoom = 0xFFFF;

class IUsbPrinterBus {
 public:
  virtual ~IUsbPrinterBus() = default;
  // The raw answer of GET_DEVICE_ID of the printer-class interface at locationId (0: the first
  // printer found), at most `room` bytes into answer, its size in *received. 0, or a result
  // code: 3 no such printer, 2 its interface is held by another program, 4 time-out, 5 the
  // request failed, 7 memory. Called from any thread; keeps no state between calls.
  virtual unsigned getDeviceId(uint32_t locationId, unsigned char* answer, size_t room,
                               size_t* received) const = 0;
};

// libusb over the machine's buses.
const IUsbPrinterBus& libusbPrinterBus();

// The bus PDGetDeviceId uses: libusb unless replaced. Replacing (tests) returns the previous
// override; null restores libusb. The object must outlive every call that may use it.
const IUsbPrinterBus& defaultUsbPrinterBus();
const IUsbPrinterBus* setDefaultUsbPrinterBus(const IUsbPrinterBus* bus);

}  // namespace velmora::device
