#pragma once
// Scripted USB devices: each with a configuration, interfaces, an answer to GET_DEVICE_ID and a
// location; records every control request and every claim it is sent.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UsbPrinter/usb_bus.h"

namespace velmora::usbprinter::test {

inline constexpr int kFakeAccessDenied = -3;  // libusb's "access denied"

struct FakeUsbDeviceSpec {
  uint32_t locationId = 0x14100000;
  uint8_t configurationValue = 1;
  std::vector<UsbInterfaceInfo> interfaces = std::vector<UsbInterfaceInfo>(1, UsbInterfaceInfo{0, 0, 7, 1});
  std::vector<uint8_t> answer;  // bytes the GET_DEVICE_ID request returns
  bool opens = true;            // false: opening fails with openError
  int transferResult = 0;       // < 0: the transfer fails with it
  int configurationIndex = 0;   // of the active configuration among the device's; < 0: none
  int openError = kFakeAccessDenied;
  int claimResult = 0;
  int configurationError = 0;  // != 0: the configuration cannot be read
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

class FakeUsbBus : public IUsbBus {
 public:
  std::vector<FakeUsbDeviceSpec> specs;
  UsbListError listError;  // code != 0: the devices cannot be listed

  std::vector<std::unique_ptr<IUsbDevice>> devices(UsbListError* error) const override {
    *error = listError;
    std::vector<std::unique_ptr<IUsbDevice>> out;
    if (listError.code != 0) return out;
    for (const FakeUsbDeviceSpec& s : specs) out.push_back(std::make_unique<Device>(s, *this));
    return out;
  }
  std::vector<ControlRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // "claim N" and "release N" in the order they came.
  std::vector<std::string> claims() const {
    std::lock_guard lock(mutex_);
    return claims_;
  }

 private:
  void note(const std::string& what, uint8_t number) const {
    std::lock_guard lock(mutex_);
    claims_.push_back(what + " " + std::to_string(number));
  }

  class Handle : public IUsbDeviceHandle {
   public:
    Handle(const FakeUsbDeviceSpec& s, const FakeUsbBus& o) : spec_(s), owner_(o) {}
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
    int claimInterface(uint8_t number) override {
      owner_.note("claim", number);
      return spec_.claimResult;
    }
    void releaseInterface(uint8_t number) override { owner_.note("release", number); }

   private:
    FakeUsbDeviceSpec spec_;
    const FakeUsbBus& owner_;
  };

  class Device : public IUsbDevice {
   public:
    Device(const FakeUsbDeviceSpec& s, const FakeUsbBus& o) : spec_(s), owner_(o) {}
    uint32_t locationId() const override { return spec_.locationId; }
    int configuration(uint8_t* value, std::vector<UsbInterfaceInfo>* interfaces) const override {
      if (spec_.configurationError != 0) return spec_.configurationError;
      *value = spec_.configurationValue;
      *interfaces = spec_.interfaces;
      return 0;
    }
    bool configurationIndex(uint8_t, uint8_t* index) const override {
      if (spec_.configurationIndex < 0) return false;
      *index = static_cast<uint8_t>(spec_.configurationIndex);
      return true;
    }
    int open(std::unique_ptr<IUsbDeviceHandle>* handle) override {
      if (!spec_.opens) return spec_.openError;
      *handle = std::make_unique<Handle>(spec_, owner_);
      return 0;
    }

   private:
    FakeUsbDeviceSpec spec_;
    const FakeUsbBus& owner_;
  };

  mutable std::mutex mutex_;
  mutable std::vector<ControlRequest> requests_;
  mutable std::vector<std::string> claims_;
};

}  // namespace velmora::usbprinter::test
