// USB devices through libusb-1.0: one context per enumeration, kept alive by every device and
// handle made from it.
#include <libusb.h>

#include "PDiscovery/usb_backend.h"
#include "admbase/replaceable.h"
#include "logsink/logsink.h"
#include "velmora/usb_location.h"

namespace velmora::pdiscovery {
namespace {

using Context = std::shared_ptr<libusb_context>;

// The destructor body runs before context_ is destroyed, so the handle is closed while its libusb
// context still exists. Copying is deleted because a second owner would close the same handle
// again.
class LibusbHandle : public IUsbDeviceHandle {
 public:
  LibusbHandle(Context context, libusb_device_handle* handle)
      : context_(std::move(context)), handle_(handle) {}
  ~LibusbHandle() override { libusb_close(handle_); }
  LibusbHandle(const LibusbHandle&) = delete;
  LibusbHandle& operator=(const LibusbHandle&) = delete;

  int controlIn(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                uint16_t length, unsigned timeoutMs) override {
    return libusb_control_transfer(handle_, requestType, request, value, index, data, length, timeoutMs);
  }

 private:
  Context context_;
  libusb_device_handle* handle_;
};

// Holds its own reference to the device, taken in the constructor and dropped in the destructor,
// so the object stays valid after devices() frees the list it came from.
class LibusbDevice : public IUsbDevice {
 public:
  LibusbDevice(Context context, libusb_device* device)
      : context_(std::move(context)), device_(libusb_ref_device(device)) {}
  ~LibusbDevice() override { libusb_unref_device(device_); }
  LibusbDevice(const LibusbDevice&) = delete;
  LibusbDevice& operator=(const LibusbDevice&) = delete;

  uint32_t locationId() const override {
    // USB allows at most seven ports on a path, so eight bytes suffice. A negative answer is an
    // error code, not a length, and is passed on as a depth of 0.
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device_, ports, sizeof ports);
    return usbLocationId(libusb_get_bus_number(device_), ports, depth < 0 ? 0 : depth);
  }

  // Appends one entry for each alternate setting, not for each interface: two interfaces with 1
  // and 3 settings add 4 entries. The vector is not cleared first, and on failure neither output
  // is touched.
  bool configuration(uint8_t* value, std::vector<UsbInterfaceInfo>* interfaces) const override {
    libusb_config_descriptor* config = nullptr;
    const int r = libusb_get_active_config_descriptor(device_, &config);
    if (r != 0 || !config) {
      COMLOG_E(static_cast<unsigned>(-r), "fail get configuration.");
      return false;
    }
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
    return true;
  }

  // The handle gets its own copy of context_, so it may outlive this device object. Null means the
  // device could not be opened.
  std::unique_ptr<IUsbDeviceHandle> open() override {
    libusb_device_handle* handle = nullptr;
    const int r = libusb_open(device_, &handle);
    if (r != 0 || !handle) {
      COMLOG_E(static_cast<unsigned>(-r), "fail open USB device.");
      return nullptr;
    }
    return std::make_unique<LibusbHandle>(context_, handle);
  }

 private:
  Context context_;
  libusb_device* device_;
};

class LibusbBackend : public IUsbBackend {
 public:
  std::vector<std::unique_ptr<IUsbDevice>> devices() const override {
    std::vector<std::unique_ptr<IUsbDevice>> out;
    libusb_context* raw = nullptr;
    const int r = libusb_init(&raw);
    if (r != 0) {
      COMLOG_E(static_cast<unsigned>(-r), "fail libusb_init.");
      return out;
    }
    // From here on libusb_exit runs when the last copy of the context goes: at return if there is
    // no device, otherwise with the last device or handle.
    Context context(raw, libusb_exit);
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(raw, &list);
    if (n < 0) {
      COMLOG_E(static_cast<unsigned>(-n), "fail libusb_get_device_list.");
      return out;
    }
    for (ssize_t i = 0; i < n; ++i) out.push_back(std::make_unique<LibusbDevice>(context, list[i]));
    // The 1 drops the list's reference to each device; the objects in out hold references of their
    // own.
    libusb_free_device_list(list, 1);
    return out;
  }
};

}  // namespace

const IUsbBackend& libusbBackend() {
  static const LibusbBackend backend;
  return backend;
}

namespace {
admbase::Replaceable<IUsbBackend> g_backend{&libusbBackend};
}  // namespace

const IUsbBackend& usbBackend() { return g_backend.get(); }

const IUsbBackend* setUsbBackend(const IUsbBackend* backend) { return g_backend.replace(backend); }

}  // namespace velmora::pdiscovery
