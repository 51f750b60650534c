#pragma once
// A seam: the process-wide implementation of an interface that code reaches the outside world
// through (a DNS-SD backend, a USB backend), which a test may replace with a fake.
//
//   const IUsbBackend& libusbBackend();
//   admbase::Replaceable<IUsbBackend> g_usb{&libusbBackend};
//   g_usb.get();                  // the replacement when one is set, else libusb's
//   g_usb.replace(&fake);         // returns the previous replacement; null restores the product's
//
// A replacement must outlive every use of it; get() and replace() may race.

#include <atomic>

namespace admbase {

template <class Interface>
class Replaceable {
 public:
  using Product = const Interface& (*)();
  explicit constexpr Replaceable(Product product) : product_(product) {}

  const Interface& get() const {
    const Interface* replacement = replacement_.load();
    return replacement ? *replacement : product_();
  }
  const Interface* replace(const Interface* replacement) { return replacement_.exchange(replacement); }

 private:
  const Product product_;
  std::atomic<const Interface*> replacement_{nullptr};
};

// For tests: replacement in place for the lifetime of this object, through the seam's setter.
template <class Interface, const Interface* (*Set)(const Interface*)>
class ScopedReplacement {
 public:
  explicit ScopedReplacement(const Interface& replacement) : previous_(Set(&replacement)) {}
  ~ScopedReplacement() { Set(previous_); }
  ScopedReplacement(const ScopedReplacement&) = delete;
  ScopedReplacement& operator=(const ScopedReplacement&) = delete;

 private:
  const Interface* const previous_;
};

}  // namespace admbase
