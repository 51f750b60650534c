// USB devices through libusb-1.0: one context per listing, kept alive by every device and handle
// made from it.
#include <libusb.h>

#include "UsbPrinter/usb_bus.h"
#include "velmora/usb_location.h"

namespace velmora::usbprinter {
namespace {

using Context = std::shared_ptr<libusb_context>;

// Owns an open libusb handle. The destructor body closes it before the members are destroyed, so
// the context is still alive at that point.
class LibusbHandle : public IUsbDeviceHandle {
 public:
  LibusbHandle(Context context, libusb_device_handle* handle)
      : context_(std::move(context)), handle_(handle) {}
  ~LibusbHandle() override { libusb_close(handle_); }
  LibusbHandle(const LibusbHandle&) = delete;
  LibusbHandle& operator=(const LibusbHandle&) = delete;

  int controlIn(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                uint16_t length, unsigned timeoutMs) override {
    // libusb takes a timeout of 0 as no limit.
    return libusb_control_transfer(handle_, requestType, request, value, index, data, length, timeoutMs);
  }
  int claimInterface(uint8_t number) override {
    // Must precede the claim, which does the detaching; libusb then gives the interface back to
    // the kernel driver on release.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    return libusb_claim_interface(handle_, number);
  }
  void releaseInterface(uint8_t number) override { libusb_release_interface(handle_, number); }

 private:
  Context context_;
  libusb_device_handle* handle_;
};

// Holds its own reference to the device, so it stays valid after the list it came from is freed.
class LibusbDevice : public IUsbDevice {
 public:
  LibusbDevice(Context context, libusb_device* device)
      : context_(std::move(context)), device_(libusb_ref_device(device)) {}
  ~LibusbDevice() override { libusb_unref_device(device_); }
  LibusbDevice(const LibusbDevice&) = delete;
  LibusbDevice& operator=(const LibusbDevice&) = delete;

  uint32_t locationId() const override {
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device_, ports, sizeof ports);
    // When the ports cannot be read the depth is negative and counts as none, leaving only the
    // bus: bus 2 gives 0x02000000.
    return usbLocationId(libusb_get_bus_number(device_), ports, depth < 0 ? 0 : depth);
  }

  // Appends to *interfaces without clearing it, so the caller passes an empty vector. On an error
  // neither output is touched.
  int configuration(uint8_t* value, std::vector<UsbInterfaceInfo>* interfaces) const override {
    libusb_config_descriptor* config = nullptr;
    const int r = libusb_get_active_config_descriptor(device_, &config);
    // A null descriptor with result 0 becomes an error too, so 0 always means that a configuration
    // was read.
    if (r != 0 || !config) return r != 0 ? r : LIBUSB_ERROR_OTHER;
    *value = config->bConfigurationValue;
    for (uint8_t i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& each = config->interface[i];
      for (int a = 0; a < each.num_altsetting; ++a) {
        const libusb_interface_descriptor& d = each.altsetting[a];
        interfaces->push_back(
            {d.bInterfaceNumber, d.bAlternateSetting, d.bInterfaceClass, d.bInterfaceSubClass});
      }
    }
    libusb_free_config_descriptor(config);
    return 0;
  }

  // Index and value are separate numberings: with configurations of values 2 and 1, value 1 has
  // index 1.
  bool configurationIndex(uint8_t value, uint8_t* index) const override {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device_, &descriptor) != 0) return false;
    for (uint8_t i = 0; i < descriptor.bNumConfigurations; ++i) {
      libusb_config_descriptor* config = nullptr;
      // One unreadable descriptor does not end the lookup; a later configuration may still match.
      if (libusb_get_config_descriptor(device_, i, &config) != 0) continue;
      const bool match = config->bConfigurationValue == value;
      libusb_free_config_descriptor(config);
      if (match) {
        *index = i;
        return true;
      }
    }
    return false;
  }

  int open(std::unique_ptr<IUsbDeviceHandle>* opened) override {
    libusb_device_handle* handle = nullptr;
    const int r = libusb_open(device_, &handle);
    if (r != 0 || !handle) return r != 0 ? r : LIBUSB_ERROR_OTHER;
    *opened = std::make_unique<LibusbHandle>(context_, handle);
    return 0;
  }

 private:
  Context context_;
  libusb_device* device_;
};

class LibusbBus : public IUsbBus {
 public:
  std::vector<std::unique_ptr<IUsbDevice>> devices(UsbListError* error) const override {
    std::vector<std::unique_ptr<IUsbDevice>> out;
    *error = UsbListError{};
    libusb_context* raw = nullptr;
    // No context exists after a failed init, so there is nothing to exit.
    if (const int r = libusb_init(&raw); r != 0) {
      *error = {r, true};
      return out;
    }
    // Takes over libusb_exit at once, so the early return below releases the context as well;
    // otherwise the last device or handle does.
    Context context(raw, libusb_exit);
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(raw, &list);
    if (n < 0) {
      error->code = int(n);
      return out;
    }
    for (ssize_t i = 0; i < n; ++i) out.push_back(std::make_unique<LibusbDevice>(context, list[i]));
    // The 1 drops the list's reference to each device, so this must come after the loop, where
    // each LibusbDevice has taken its own.
    libusb_free_device_list(list, 1);
    return out;
  }
};

}  // namespace

// Never destroyed: a worker may list the buses while the process's exit handlers run.
const IUsbBus& libusbBus() {
  // A local static is initialised once, even when several threads make the first call together.
  static const LibusbBus* const bus = new LibusbBus;
  return *bus;
}

}  // namespace velmora::usbprinter
