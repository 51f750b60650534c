/*
 * Finds USB printers, reads the device id of each printer interface and turns the ones that list a
 * wanted command set into a record array for the caller's callback. CUsbPrinter does the
 * enumeration and holds the resulting list; CUsbDiscovery filters that list, builds the records
 * and reports them with one result code. Trouble with a single device or interface only drops it
 * from the list, while a record that cannot be built fails the whole array. The bus comes from a
 * replaceable backend shared by the searches.
 */
#include "usb_discovery.h"

#include <algorithm>
#include <new>

#include "PDiscovery/usb_backend.h"
#include "UsbPrinter/printer_interface.h"
#include "admbase/replaceable.h"
#include "device_id.h"
#include "logsink/logsink.h"
#include "record_text.h"
#include "report_log.h"

namespace velmora::pdiscovery {
namespace {

constexpr uint16_t kDeviceIdBufferSize = 1024;
constexpr size_t kMaxDeviceIdText = 1023;
// Printer-subclass interfaces only, asked by their configuration's value less one.
constexpr usbprinter::PrinterInterfaceRule kSearchRule{usbprinter::PrinterSubClass::kPrinter,
                                                       usbprinter::ConfigurationIndex::kValueLessOne};

// Count may be smaller than the array: only the first count records have their device ids
// released, then the whole array goes. Null records with count 0 are fine, since the loop does not
// run and delete[] accepts null.
void freeRecords(tagPDPrinterInfo* records, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    tagPDDeviceId* id = records[i].deviceId;  // a packed field: no pointer into it
    CDeviceID1284::DeletePDDeviceId(&id);
  }
  delete[] records;
}

}  // namespace

std::string CUsbPrinter::deviceIdFromAnswer(const uint8_t* answer, int received) {
  // The first two bytes are the length, so a shorter answer has nothing to read.
  if (!answer || received < 2) return {};
  // Bytes 0x01 0x02 give 258, which is 256 characters of text after the two length bytes. A length
  // below 2 could not even cover itself, and the subtractions below would wrap around.
  const size_t length = (size_t(answer[0]) << 8) | answer[1];
  if (length < 2) return {};
  // A longer id is not cut to fit: the device is not listed.
  if (length - 2 > kMaxDeviceIdText) {
    COMLOG_E(PD_ERROR, "device id of %u bytes is over %u; the device is not listed.",
             static_cast<unsigned>(length - 2), static_cast<unsigned>(kMaxDeviceIdText));
    return {};
  }
  // The declared length may exceed what arrived: with 300 declared and 100 received, 98 characters
  // are taken.
  const size_t text = std::min(length - 2, size_t(received) - 2);
  const char* start = reinterpret_cast<const char*>(answer + 2);
  // The answer need not end in a NUL, so strnlen is bounded by text; an earlier NUL ends the id.
  return std::string(start, strnlen(start, text));
}

std::string CUsbPrinter::GetDeviceId(usbprinter::IUsbDeviceHandle& handle,
                                     const usbprinter::PrinterInterface& printer) {
  uint8_t answer[kDeviceIdBufferSize] = {};
  const int received = usbprinter::requestDeviceId(handle, printer, answer, kDeviceIdBufferSize);
  // A negative value is an error code, negated for the log. It has to be caught here, apart from a
  // short answer, which deviceIdFromAnswer turns into an empty id without logging.
  if (received < 0) {
    COMLOG_E(static_cast<unsigned>(-received), "fail GET_DEVICE_ID.");
    return {};
  }
  return deviceIdFromAnswer(answer, std::min<int>(received, kDeviceIdBufferSize));
}

void CUsbPrinter::GetUsbPrinterInfoList() {
  // Clearing first lets the same object enumerate again without keeping old entries.
  m_printers.clear();
  usbprinter::UsbListError failure;
  const auto devices = usbBackend().devices(&failure);
  m_listed = failure.code == 0;
  if (!m_listed)
    COMLOG_E(static_cast<unsigned>(-failure.code),
             failure.atInit ? "fail libusb_init." : "fail libusb_get_device_list.");
  for (const auto& device : devices) {
    int configurationError = 0;
    const auto printers = usbprinter::findPrinterInterfaces(*device, kSearchRule, &configurationError);
    if (configurationError != 0) {
      COMLOG_E(static_cast<unsigned>(-configurationError), "fail get configuration.");
      continue;
    }
    // Checked before opening, so devices without a matching interface are never opened.
    if (printers.empty()) continue;
    std::unique_ptr<usbprinter::IUsbDeviceHandle> handle;
    if (const int r = device->open(&handle); r != 0) {  // cannot be opened: not listed
      COMLOG_E(static_cast<unsigned>(-r), "fail open USB device.");
      continue;
    }
    // Entries are made per interface: a device with two printer interfaces that both give an id
    // appears twice, with the same locationId.
    for (const usbprinter::PrinterInterface& printer : printers) {
      const std::string id = GetDeviceId(*handle, printer);
      if (id.empty()) continue;
      tagUsbPrinterInfo info{id, "USB", device->locationId()};
      COMLOG_I(0, "USB Printer Info -- >");
      COMLOG_I(0, "deviceId = %s", info.deviceId.c_str());
      COMLOG_I(0, "portName = %s", info.portName.c_str());
      COMLOG_I(0, "DeviceLocationID = %d", static_cast<int>(info.locationId));
      COMLOG_I(0, "USB Printer Info < --");
      // The move comes after the log lines because they still read info's strings.
      m_printers.push_back(std::move(info));
    }
  }
}

// The size is taken before the filter runs, so *leftOut is the difference: 3 enumerated with 1
// listing the command set leaves 2. Without a commandSet nothing is removed and *leftOut is 0.
CUsbPrinter CUsbDiscovery::DoSearch(const char* commandSet, size_t* leftOut) {
  CUsbPrinter usb;
  usb.GetUsbPrinterInfoList();
  auto& list = usb.printers();
  const size_t enumerated = list.size();
  if (commandSet) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const tagUsbPrinterInfo& p) {
                                CDeviceID1284 id;
                                id.ParseDeviceID(p.deviceId.c_str());
                                return !id.FindCommandValue(commandSet);
                              }),
               list.end());
  }
  if (leftOut) *leftOut = enumerated - list.size();
  return usb;
}

bool CUsbDiscovery::CreatePrinterInfoList(const std::vector<tagUsbPrinterInfo>* printers,
                                          tagPDPrinterInfo** records, size_t count) {
  if (!records) return false;
  *records = nullptr;
  // Count may be less than the list's size, in which case the first count printers are used.
  if (!printers || count > printers->size()) return false;
  // The trailing parentheses zero every record, so deviceId starts as null. A count of 0 still
  // gives a non-null array that has to be freed.
  auto* array = new (std::nothrow) tagPDPrinterInfo[count]();
  if (!array) {
    COMLOG_E(PD_ERROR, "fail allocate memory.");
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const tagUsbPrinterInfo& printer = (*printers)[i];
    tagPDPrinterInfo& r = array[i];
    CDeviceID1284 id;
    const char* failure = nullptr;
    // The parse has to come first in this chain, because GetModelName and GetSerialNo read what it
    // left in id. The first step that fails names the failure and skips the rest.
    if (!(r.deviceId = CDeviceID1284::CreatePDDeviceId(id.ParseDeviceID(printer.deviceId.c_str()))))
      failure = "fail get device id.";
    else if (!copyBounded(r.deviceName, 255, id.GetModelName()))
      failure = "fail get deviceName.";
    else if (!copyBounded(r.serialNo, 64, id.GetSerialNo()))
      failure = "fail get serialNo.";
    else if (!copyBounded(r.port, 45, printer.portName))
      failure = "fail get port.";
    if (failure) {
      COMLOG_E(PD_ERROR, "%s", failure);
      // Record i may already own its device id, so it is included: a failure at i = 2 releases the
      // ids of records 0, 1 and 2. *records is still null at this point.
      freeRecords(array, i + 1);
      return false;
    }
    r.reserved = -1;
    r.ipv4Search = -1;
    r.portType = PD_PORT_USB;
    r.locationId = printer.locationId;
    r.nicIndex = 0;
    logSearchedPrinter(r, printer.deviceId.c_str(), PD_PORT_USB);
  }
  *records = array;
  return true;
}

void CUsbDiscovery::DoSearchAndNotify(void* context) {
  auto* param = static_cast<SearchThreadParam*>(context);
  if (!param) {
    COMLOG_E(PD_ERROR, "invalid parameter.");
    return;
  }
  size_t others = 0;
  const CUsbPrinter usb = DoSearch("QOLT", &others);
  tagPDPrinterInfo* records = nullptr;
  const size_t count = usb.printers().size();
  // Printers that gave a device id without QOLT are printers that cannot be managed, and
  // devices that could not be listed a search that could not run, not none.
  unsigned result = !usb.listed() ? PD_ERROR : others > 0 ? PD_NOT_MANAGEABLE : PD_NOT_FOUND;
  // A match outweighs the printers left out: with 1 of 3 listing QOLT the result is PD_FOUND
  // although others is 2.
  if (count > 0) {
    if (CreatePrinterInfoList(&usb.printers(), &records, count)) {
      result = PD_FOUND;
    } else {
      COMLOG_E(PD_ERROR, "fail create info.");
      result = PD_ERROR;
    }
  }
  COMLOG_I(result, "usb search result = %d", static_cast<int>(result));
  // The array is freed at the end of this method, so a callback must copy whatever it wants to
  // keep. Without a callback the result is still passed to finish.
  if (records && param->notify) param->notify(records, count, param->user);
  param->finish(result);
  freeRecords(records, records ? count : 0);
}

namespace {
admbase::Replaceable<usbprinter::IUsbBus> g_backend{&usbprinter::libusbBus};
}  // namespace

// Called at the start of each enumeration rather than kept, so a backend set in between serves the
// next one.
const usbprinter::IUsbBus& usbBackend() { return g_backend.get(); }

const usbprinter::IUsbBus* setUsbBackend(const usbprinter::IUsbBus* backend) {
  return g_backend.replace(backend);
}

}  // namespace velmora::pdiscovery
