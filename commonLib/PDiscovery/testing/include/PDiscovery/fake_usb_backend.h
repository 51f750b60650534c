#pragma once
// Scripted USB devices: each with a configuration, interfaces, an answer to GET_DEVICE_ID and a
// location; records every control request it is sent.

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "PDiscovery/usb_backend.h"
#include "admbase/replaceable.h"

namespace velmora::pdiscovery::test {

struct FakeUsbDeviceSpec {
  uint32_t locationId = 0x14100000;
  uint8_t configurationValue = 1;
  std::vector<UsbInterfaceInfo> interfaces = std::vector<UsbInterfaceInfo>(1, UsbInterfaceInfo{0, 0, 7, 1});
  std::vector<uint8_t> answer;  // bytes the GET_DEVICE_ID request returns
  bool opens = true;
  int transferResult = 0;  // < 0: the transfer fails with it
};

// A GET_DEVICE_ID answer: big-endian length counting itself, then the text.
inline std::vector<uint8_t> deviceIdAnswer(const std::string& text) {
  const size_t length = text.size() + 2;
  std::vector<uint8_t> a{uint8_t(length >> 8), uint8_t(length)};
  a.insert(a.end(), text.begin(), text.end());
  return a;
}

struct ControlRequest {
  uint8_t requestType, request;
  uint16_t value, index, length;
};

class FakeUsbBackend : public IUsbBackend {
 public:
  std::vector<FakeUsbDeviceSpec> specs;

  std::vector<std::unique_ptr<IUsbDevice>> devices() const override {
    std::vector<std::unique_ptr<IUsbDevice>> out;
    for (const FakeUsbDeviceSpec& s : specs) out.push_back(std::make_unique<Device>(s, *this));
    return out;
  }
  std::vector<ControlRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  class Handle : public IUsbDeviceHandle {
   public:
    Handle(const FakeUsbDeviceSpec& s, const FakeUsbBackend& o) : spec_(s), owner_(o) {}
    int controlIn(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                  uint16_t length, unsigned) override {
      {
        std::lock_guard lock(owner_.mutex_);
        owner_.requests_.push_back({requestType, request, value, index, length});
      }
      if (spec_.transferResult < 0) return spec_.transferResult;
      const size_t n = std::min<size_t>(length, spec_.answer.size());
      if (n) std::memcpy(data, spec_.answer.data(), n);
      return static_cast<int>(n);
    }

   private:
    FakeUsbDeviceSpec spec_;
    const FakeUsbBackend& owner_;
  };

  class Device : public IUsbDevice {
   public:
    Device(const FakeUsbDeviceSpec& s, const FakeUsbBackend& o) : spec_(s), owner_(o) {}
    uint32_t locationId() const override { return spec_.locationId; }
    bool configuration(uint8_t* value, std::vector<UsbInterfaceInfo>* interfaces) const override {
      *value = spec_.configurationValue;
      *interfaces = spec_.interfaces;
      return true;
    }
    std::unique_ptr<IUsbDeviceHandle> open() override {
      if (!spec_.opens) return nullptr;
      return std::make_unique<Handle>(spec_, owner_);
    }

   private:
    FakeUsbDeviceSpec spec_;
    const FakeUsbBackend& owner_;
  };

  mutable std::mutex mutex_;
  mutable std::vector<ControlRequest> requests_;
};

// Makes a backend the USB search's for the lifetime of this object.
using ScopedUsbBackend = admbase::ScopedReplacement<IUsbBackend, &setUsbBackend>;

}  // namespace velmora::pdiscovery::test
