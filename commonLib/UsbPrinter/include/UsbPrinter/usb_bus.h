#pragma once
// The USB devices the printer searches read: libusb-1.0 in the product, a scripted fake in tests
// (testing/). Failures are libusb's negative error codes; the callers log them as they need.

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::usbprinter {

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
  // Claims an interface, detaching a kernel driver from it while it is claimed: 0 or an error.
  virtual int claimInterface(uint8_t number) = 0;
  virtual void releaseInterface(uint8_t number) = 0;
};

class IUsbDevice {
 public:
  virtual ~IUsbDevice() = default;
  // Bus in the top byte, then one hub port number per nibble from the root: the same port gives
  // the same id whatever is plugged into it.
  virtual uint32_t locationId() const = 0;
  // 0 with the active configuration's value and its interfaces (every alternate setting), or an
  // error.
  virtual int configuration(uint8_t* value, std::vector<UsbInterfaceInfo>* interfaces) const = 0;
  // The index among the device's configurations of the one whose value is `value`; false when
  // none has it or the descriptors cannot be read.
  virtual bool configurationIndex(uint8_t value, uint8_t* index) const = 0;
  // 0 with an open handle, or an error (for example when the device is in exclusive use).
  virtual int open(std::unique_ptr<IUsbDeviceHandle>* handle) = 0;
};

// Why the devices could not be listed.
struct UsbListError {
  int code = 0;         // 0: listed
  bool atInit = false;  // USB itself is not available
};

class IUsbBus {
 public:
  virtual ~IUsbBus() = default;
  // The devices present now; an empty list, with the reason in *error, when they cannot be listed.
  virtual std::vector<std::unique_ptr<IUsbDevice>> devices(UsbListError* error) const = 0;
};

// libusb over the machine's buses: one context per listing, kept alive by every device and handle
// made from it.
const IUsbBus& libusbBus();

}  // namespace velmora::usbprinter
