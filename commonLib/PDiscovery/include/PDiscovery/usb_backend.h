#pragma once
// The USB devices behind the USB search: libusb-1.0 in the product, a scripted fake in tests.

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::pdiscovery {

struct UsbInterfaceInfo {
  uint8_t number = 0;
  uint8_t alternateSetting = 0;
  uint8_t interfaceClass = 0;
  uint8_t interfaceSubClass = 0;
};

class IUsbDeviceHandle {
 public:
  virtual ~IUsbDeviceHandle() = default;
  // A control transfer from the device on the default pipe: bytes received, negative on failure.
  virtual int controlIn(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                        uint16_t length, unsigned timeoutMs) = 0;
};

class IUsbDevice {
 public:
  virtual ~IUsbDevice() = default;
  // Bus in the top byte, then one hub port number per nibble from the root: the same port gives
  // the same id whatever is plugged into it.
  virtual uint32_t locationId() const = 0;
  // The active configuration's value and its interfaces (every alternate setting); false when
  // it cannot be read.
  virtual bool configuration(uint8_t* value, std::vector<UsbInterfaceInfo>* interfaces) const = 0;
  // Null when the device cannot be opened (for example in exclusive use).
  virtual std::unique_ptr<IUsbDeviceHandle> open() = 0;
};

class IUsbBackend {
 public:
  virtual ~IUsbBackend() = default;
  // The devices present now; an empty list when they cannot be listed.
  virtual std::vector<std::unique_ptr<IUsbDevice>> devices() const = 0;
};

const IUsbBackend& libusbBackend();

// The backend the USB search uses: libusb's unless replaced (tests). Returns the previous
// replacement; null restores libusb's.
const IUsbBackend& usbBackend();
const IUsbBackend* setUsbBackend(const IUsbBackend* backend);

}  // namespace velmora::pdiscovery
