#pragma once
// The USB search of one search thread (every type but 0, 1, 2 and 6): printer-class interfaces
// whose IEEE 1284 device id lists the QOLT command set, reported all at once.

#include <cstdint>
#include <string>
#include <vector>

#include "UsbPrinter/printer_interface.h"
#include "search_types.h"

namespace velmora::pdiscovery {

struct tagUsbPrinterInfo {
  std::string deviceId;
  std::string portName;  // always "USB"
  uint32_t locationId = 0;
};

class CUsbPrinter {
 public:
  // Enumerates the backend's printer-class interfaces that give a non-empty device id.
  void GetUsbPrinterInfoList();
  // False when the last enumeration could not list the devices at all.
  bool listed() const { return m_listed; }
  const std::vector<tagUsbPrinterInfo>& printers() const { return m_printers; }
  std::vector<tagUsbPrinterInfo>& printers() { return m_printers; }

  // The device id of one printer interface (GET_DEVICE_ID without claiming it); empty on any
  // failure.
  static std::string GetDeviceId(usbprinter::IUsbDeviceHandle& handle,
                                 const usbprinter::PrinterInterface& printer);
  // The text of a GET_DEVICE_ID answer of received bytes: its big-endian length counts itself;
  // the text is clamped to what was received and to 1023 characters and ends at a NUL.
  static std::string deviceIdFromAnswer(const uint8_t* answer, int received);

 private:
  std::vector<tagUsbPrinterInfo> m_printers;
  bool m_listed = true;
};

class CUsbDiscovery : public IBaseDiscovery {
 public:
  void DoSearchAndNotify(void* param) override;
  void CancelSearch() override {}  // a USB search is not interrupted

  // Enumerates; with commandSet, keeps the printers whose command set lists it (ignoring case),
  // the number of the others in *leftOut when given.
  CUsbPrinter DoSearch(const char* commandSet, size_t* leftOut = nullptr);
  // A new[] array of count zeroed records filled from printers; false (and null) on a failure.
  bool CreatePrinterInfoList(const std::vector<tagUsbPrinterInfo>* printers, tagPDPrinterInfo** records,
                             size_t count);
};

}  // namespace velmora::pdiscovery
