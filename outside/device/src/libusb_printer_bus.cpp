// GET_DEVICE_ID through libusb: the printer-class interface of the printer at a location id.

#include <libusb.h>

#include "admbase/replaceable.h"
#include "comlog/comlog.h"
#include "device/usb_printer_bus.h"
#include "velmora/pips_config.h"
#include "velmora/usb_location.h"

namespace velmora::device {
namespace {

constexpr unsigned kRequestTimeoutMs = 5000;
constexpr uint8_t kGetDeviceId = 0;  // printer-class request
constexpr uint8_t kClassRequestIn =
    uint8_t(LIBUSB_ENDPOINT_IN) | uint8_t(LIBUSB_REQUEST_TYPE_CLASS) | uint8_t(LIBUSB_RECIPIENT_INTERFACE);

struct PrinterInterface {
  uint8_t configIndex = 0;
  uint8_t number = 0;
  uint8_t altSetting = 0;
};

uint32_t locationOf(libusb_device* device) {
  uint8_t ports[7];
  const int count = libusb_get_port_numbers(device, ports, sizeof(ports));
  return usbLocationId(libusb_get_bus_number(device), ports, count < 0 ? 0 : count);
}

// The index of the active configuration among the device's configurations.
bool activeConfigIndex(libusb_device* device, uint8_t value, uint8_t* index) {
  libusb_device_descriptor descriptor{};
  if (libusb_get_device_descriptor(device, &descriptor) != 0) return false;
  for (uint8_t i = 0; i < descriptor.bNumConfigurations; ++i) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_config_descriptor(device, i, &config) != 0) continue;
    const bool match = config->bConfigurationValue == value;
    libusb_free_config_descriptor(config);
    if (match) {
      *index = i;
      return true;
    }
  }
  return false;
}

bool findPrinterInterface(libusb_device* device, PrinterInterface* found) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0) return false;
  bool ok = false;
  for (int i = 0; i < config->bNumInterfaces && !ok; ++i) {
    const libusb_interface& itf = config->interface[i];
    for (int a = 0; a < itf.num_altsetting && !ok; ++a) {
      const libusb_interface_descriptor& alt = itf.altsetting[a];
      if (alt.bInterfaceClass != LIBUSB_CLASS_PRINTER) continue;
      found->number = alt.bInterfaceNumber;
      found->altSetting = alt.bAlternateSetting;
      ok = activeConfigIndex(device, config->bConfigurationValue, &found->configIndex);
    }
  }
  libusb_free_config_descriptor(config);
  return ok;
}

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

unsigned requestDeviceId(libusb_device* device, const PrinterInterface& itf, unsigned char* answer,
                         size_t room, size_t* received) {
  libusb_device_handle* handle = nullptr;
  if (int r = libusb_open(device, &handle); r != 0) return codeForUsbError(r);
  libusb_set_auto_detach_kernel_driver(handle, 1);
  unsigned code = 0;
  if (int r = libusb_claim_interface(handle, itf.number); r != 0) {
    code = codeForUsbError(r);
  } else {
    const uint16_t index = uint16_t(itf.number << 8 | itf.altSetting);
    const int moved = libusb_control_transfer(handle, kClassRequestIn, kGetDeviceId, itf.configIndex, index,
                                              answer, uint16_t(room), kRequestTimeoutMs);
    if (moved < 0)
      code = codeForUsbError(moved);
    else
      *received = size_t(moved);
    libusb_release_interface(handle, itf.number);
  }
  libusb_close(handle);
  return code;
}

class LibusbPrinterBus : public IUsbPrinterBus {
 public:
  unsigned getDeviceId(uint32_t locationId, unsigned char* answer, size_t room,
                       size_t* received) const override {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
      COMLOG_E(PIPS_ERR_TRANSPORT_3, "USB is not available.");
      return PIPS_ERR_TRANSPORT_3;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    unsigned code = PIPS_ERR_TRANSPORT_3;
    for (ssize_t i = 0; i < count; ++i) {
      if (locationId != 0 && locationOf(list[i]) != locationId) continue;
      PrinterInterface itf;
      if (!findPrinterInterface(list[i], &itf)) continue;
      code = requestDeviceId(list[i], itf, answer, room > 0xFFFF ? 0xFFFF : room, received);
      break;
    }
    if (count >= 0) libusb_free_device_list(list, 1);
    libusb_exit(context);
    if (code == PIPS_ERR_TRANSPORT_3) COMLOG_E(code, "no USB printer at location %#x.", locationId);
    return code;
  }
};

}  // namespace

const IUsbPrinterBus& libusbPrinterBus() {
  static const LibusbPrinterBus bus;
  return bus;
}

namespace {
admbase::Replaceable<IUsbPrinterBus> g_bus{&libusbPrinterBus};
}  // namespace

const IUsbPrinterBus& defaultUsbPrinterBus() { return g_bus.get(); }

const IUsbPrinterBus* setDefaultUsbPrinterBus(const IUsbPrinterBus* bus) { return g_bus.replace(bus); }

}  // namespace velmora::device
