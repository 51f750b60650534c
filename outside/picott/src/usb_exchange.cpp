// USB carrier: the same multipart body on the bulk endpoints of the printer-class interface,
// framed by a header line (wire_protocol.h).

#include <libusb.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "connection.h"
#include "exchange.h"
#include "logsink/logsink.h"
#include "qoltwire/multipart.h"
#include "qoltwire/wire_protocol.h"
#include "velmora/usb_location.h"

namespace velmora::picott {
namespace {

constexpr unsigned kTransferTimeoutMs = 50;  // short, so cancel and callbacks are polled in time
constexpr size_t kChunk = 64 * 1024;

// Plain values without a destructor: a copy shares the handle, and whoever holds an opened printer
// must release the interface and close it.
struct UsbPrinter {
  libusb_device_handle* handle = nullptr;
  int interface = -1;
  unsigned char out = 0, in = 0;
};

// When the port path cannot be read, n is negative and counts as no ports, so the id then rests on
// the bus number alone.
uint32_t locationOf(libusb_device* device) {
  uint8_t ports[7];
  int n = libusb_get_port_numbers(device, ports, sizeof(ports));
  return usbLocationId(libusb_get_bus_number(device), ports, n < 0 ? 0 : n);
}

// Works from the active configuration's descriptors, before the device is opened. The first
// printer-class setting with bulk endpoints both ways wins; printer stays untouched when none is
// found.
bool findPrinterInterface(libusb_device* device, UsbPrinter& printer) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0) return false;
  bool found = false;
  for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
    const libusb_interface& itf = config->interface[i];
    for (int a = 0; a < itf.num_altsetting && !found; ++a) {
      const libusb_interface_descriptor& alt = itf.altsetting[a];
      if (alt.bInterfaceClass != LIBUSB_CLASS_PRINTER) continue;
      unsigned char out = 0, in = 0;
      for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        // The top bit of an endpoint address gives the direction: 0x81 goes to in, 0x02 to out. Of
        // several in one direction the last is kept.
        if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN ? in : out) =
            ep.bEndpointAddress;
      }
      // Zero can stand for "not found" because address 0 belongs to the control endpoint. A
      // setting that can only be written to is passed over, since no answer could be read from it.
      if (out && in) {
        printer.interface = alt.bInterfaceNumber;
        printer.out = out;
        printer.in = in;
        found = true;
      }
    }
  }
  libusb_free_config_descriptor(config);
  return found;
}

// Location 0 takes the first printer that can be opened and claimed. A printer that cannot be
// claimed turns the code to busy, but the search goes on and a later success sets it to 0.
unsigned openPrinter(libusb_context* ctx, uint32_t locationId, UsbPrinter& printer) {
  libusb_device** list = nullptr;
  ssize_t count = libusb_get_device_list(ctx, &list);
  if (count < 0) return PICOTT_E_NOT_CONNECTED;
  unsigned code = PICOTT_E_NOT_CONNECTED;
  for (ssize_t i = 0; i < count; ++i) {
    if (locationId != 0 && locationOf(list[i]) != locationId) continue;
    UsbPrinter candidate;
    if (!findPrinterInterface(list[i], candidate)) continue;
    if (libusb_open(list[i], &candidate.handle) != 0) continue;
    // Must come before the claim, which then detaches a kernel driver holding the interface;
    // releasing the interface attaches it again.
    libusb_set_auto_detach_kernel_driver(candidate.handle, 1);
    if (libusb_claim_interface(candidate.handle, candidate.interface) != 0) {
      libusb_close(candidate.handle);
      code = PICOTT_E_BUSY;
      continue;
    }
    printer = candidate;
    code = 0;
    break;
  }
  // Drops the list's device references; an open handle keeps its own, so the chosen device
  // outlives the list.
  libusb_free_device_list(list, 1);
  return code;
}

unsigned codeForUsbError(int error) {
  if (error == LIBUSB_ERROR_NO_MEM) return PICOTT_E_NO_MEMORY;
  if (error == LIBUSB_ERROR_NO_DEVICE) return PICOTT_E_NOT_CONNECTED;
  return PICOTT_E_COMMUNICATION;
}

// The header line is sent as the first buffer, then the body in chunks through the same buffer.
unsigned send(UsbPrinter& p, Exchange& exchange, RequestBody& body) {
  std::string header = std::string(velmora::qoltwire::kUsbHeaderMagic) + " " + body.boundary() + " " +
                       std::to_string(body.size()) + "\r\n";
  std::string buffer = header;
  size_t offset = 0;
  for (;;) {
    if (offset == buffer.size()) {
      buffer.resize(kChunk);
      buffer.resize(body.read(buffer.data(), kChunk));
      offset = 0;
      // Asked before the empty check, or a failed read would pass for the end of the body.
      if (body.failed()) return PICOTT_E_DATA_FILE;
      if (buffer.empty()) return exchange.poll(body);
    }
    int moved = 0;
    int r = libusb_bulk_transfer(p.handle, p.out, reinterpret_cast<unsigned char*>(buffer.data() + offset),
                                 int(buffer.size() - offset), &moved, kTransferTimeoutMs);
    // Counted before the result is looked at, as a transfer that times out may have moved a part.
    // If 16384 of 65536 bytes went, the next round sends the remaining 49152; sending them all
    // again would corrupt the body.
    if (moved > 0) {
      offset += size_t(moved);
      exchange.progress(uint64_t(moved));
    }
    if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return codeForUsbError(r);
    if (unsigned code = exchange.poll(body)) return code;
  }
}

unsigned receive(UsbPrinter& p, Exchange& exchange, RequestBody& body) {
  std::string header;
  std::string buffer(kChunk, '\0');
  bool begun = false;
  while (!exchange.answerComplete()) {
    int moved = 0;
    int r = libusb_bulk_transfer(p.handle, p.in, reinterpret_cast<unsigned char*>(buffer.data()),
                                 int(buffer.size()), &moved, kTransferTimeoutMs);
    // A timeout is no failure: the bytes that came with it are still used, and the loop goes on
    // until the answer is complete or the poll stops it.
    if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return codeForUsbError(r);
    const char* data = buffer.data();
    size_t size = size_t(moved);
    if (!begun && size) {
      // "QOLT/1 <boundary> <length>\r\n", bounded.
      size_t take = 0;
      while (take < size && (header.empty() || header.back() != '\n')) header.push_back(data[take++]);
      // The header may arrive over several reads, so it gathers here. In a read of 20 bytes
      // starting with a 13-byte header line, take ends at 13 and the other 7 are fed below as
      // body.
      if (header.size() > 256) return PICOTT_E_INVALID_RESPONSE;
      data += take;
      size -= take;
      if (!header.empty() && header.back() == '\n') {
        char magic[16] = {}, boundary[80] = {};
        unsigned long long length = 0;
        // The widths leave room for the terminating zero in each array. The length must parse, but
        // the end of the answer comes from answerComplete().
        if (std::sscanf(header.c_str(), "%15s %79s %llu", magic, boundary, &length) != 3 ||
            std::strcmp(magic, velmora::qoltwire::kUsbHeaderMagic) != 0 ||
            !exchange.beginAnswer(velmora::qoltwire::multipartContentType(boundary)))
          return PICOTT_E_INVALID_RESPONSE;
        begun = true;
      }
    }
    if (begun && size)
      if (unsigned code = exchange.feed(data, size)) return code;
    if (unsigned code = exchange.poll(body)) return code;
  }
  return 0;
}

}  // namespace

unsigned usbExchange(const tagConnectInfo& info, Exchange& exchange, RequestBody& body) {
  libusb_context* ctx = nullptr;
  if (libusb_init(&ctx) != 0) {
    COMLOG_E(0, "picott: USB is not available");
    return PICOTT_E_NOT_CONNECTED;
  }
  UsbPrinter printer;
  unsigned code = openPrinter(ctx, info.locationId, printer);
  if (code) {
    COMLOG_E(0, "picott: no USB printer at location %#x", info.locationId);
  } else {
    code = send(printer, exchange, body);
    // The answer is read only after the whole request went out; a failed send still reaches the
    // release and close below.
    if (!code) code = receive(printer, exchange, body);
    libusb_release_interface(printer.handle, printer.interface);
    libusb_close(printer.handle);
  }
  // The context goes last, after the handle opened in it is closed.
  libusb_exit(ctx);
  return code;
}

}  // namespace velmora::picott
