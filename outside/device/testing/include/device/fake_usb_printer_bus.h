#pragma once
// Scripted USB printers for tests of PDGetDeviceId: raw GET_DEVICE_ID answers (or failure codes)
// by location id; never touches a bus.
//
//   FakeUsbPrinterBus fake;
//   fake.add(0x14200000, FakeUsbPrinterBus::deviceId("MFG:Velmora;CMD:QOLT;"));
//   ScopedUsbPrinterBus use(fake);   // PDGetDeviceId on USB now reads from fake

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "admbase/replaceable.h"
#include "device/usb_printer_bus.h"

namespace velmora::device::test {

class FakeUsbPrinterBus : public IUsbPrinterBus {
 public:
  struct Printer {
    unsigned code = 0;  // what the request gives; 0 with `answer`
    std::vector<unsigned char> answer;
  };

  // The answer of a printer whose id is `id`: the 16-bit big-endian length (counting itself), then
  // the text.
  static Printer deviceId(const std::string& id) {
    Printer p;
    const size_t length = id.size() + 2;
    p.answer.assign(length, 0);
    p.answer[0] = static_cast<unsigned char>(length >> 8);
    p.answer[1] = static_cast<unsigned char>(length & 0xFF);
    std::copy(id.begin(), id.end(), p.answer.begin() + 2);
    return p;
  }
  static Printer raw(std::vector<unsigned char> bytes) { return Printer{0, std::move(bytes)}; }
  static Printer failing(unsigned code) { return Printer{code, {}}; }

  void add(uint32_t locationId, Printer printer) {
    std::lock_guard<std::mutex> lock(mutex_);
    printers_[locationId] = std::move(printer);
  }

  // The location ids asked for, in order.
  std::vector<uint32_t> queries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }

  // Location 0 takes the first printer; an unknown location has no printer (3).
  unsigned getDeviceId(uint32_t locationId, unsigned char* answer, size_t room,
                       size_t* received) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    queries_.push_back(locationId);
    auto it = locationId == 0 ? printers_.begin() : printers_.find(locationId);
    if (it == printers_.end()) return 3;
    if (it->second.code != 0) return it->second.code;
    *received = std::min(room, it->second.answer.size());
    if (*received) std::memcpy(answer, it->second.answer.data(), *received);
    return 0;
  }

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, Printer> printers_;
  mutable std::vector<uint32_t> queries_;
};

// Makes a bus the process default for the lifetime of this object.
using ScopedUsbPrinterBus = admbase::ScopedReplacement<IUsbPrinterBus, &setDefaultUsbPrinterBus>;

}  // namespace velmora::device::test
