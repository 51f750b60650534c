/*
 * Keeps the process-wide clock and the factory of the calibration information service in one
 * object under one mutex, and compares MAC addresses by their digits. Setters swap a shared
 * pointer; readers copy it under the lock and use the copy after releasing it. A clock is there
 * from the start, but a factory has to be set before makeCalibInfoMng can give a service.
 */
#include "calibCtrl/services.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "calibCtrl/logger.h"
#include "calibCtrl/string_util.h"

namespace velmora::calibctrl {
namespace {

class SystemClock : public IClock {
 public:
  int64_t nowSeconds() const override { return static_cast<int64_t>(std::time(nullptr)); }
  void sleepOneSecond() override { std::this_thread::sleep_for(std::chrono::seconds(1)); }
};

struct Services {
  std::mutex mutex;
  std::shared_ptr<IClock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<const calibinfomng::ICalibInfoMngFactory> factory;
};

Services& services() {
  // Never destroyed: worker threads may still ask while the process ends.
  static Services* const instance = new Services();
  return *instance;
}

// Drops the separators and raises the case, so "aa:bb" and "AA-BB" both become "AABB".
std::string macDigits(const std::string& address) {
  std::string digits;
  for (char c : address) {
    if (c != ':' && c != '-' && c != '.' && c != ' ') digits += c;
  }
  return string_util::upperCaseString(digits);
}

}  // namespace

// Null brings the system clock back, so clock() has one to return at all times.
void setClock(std::shared_ptr<IClock> clock) {
  std::lock_guard<std::mutex> lock(services().mutex);
  services().clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

// The returned share keeps a clock alive through a caller's sleep even if setClock replaces it
// meanwhile.
std::shared_ptr<IClock> clock() {
  std::lock_guard<std::mutex> lock(services().mutex);
  return services().clock;
}

int64_t nowSeconds() { return clock()->nowSeconds(); }

void setCalibInfoMngFactory(std::shared_ptr<const calibinfomng::ICalibInfoMngFactory> factory) {
  std::lock_guard<std::mutex> lock(services().mutex);
  services().factory = std::move(factory);
}

std::unique_ptr<calibinfomng::ICalibInfoMng> makeCalibInfoMng(calibinfomng::CancelCheck cancelCheck,
                                                              void* cancelArg) {
  std::shared_ptr<const calibinfomng::ICalibInfoMngFactory> factory;
  {
    // The lock covers only the copy: create runs outside it, so it can take its time or call
    // clock() without a deadlock.
    std::lock_guard<std::mutex> lock(services().mutex);
    factory = services().factory;
  }
  std::unique_ptr<calibinfomng::ICalibInfoMng> service =
      factory ? factory->create(cancelCheck, cancelArg) : nullptr;
  if (!service) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryFunctionMissing,
                       "calibration information service is not available."));
  }
  return service;
}

// Two addresses without digits do not count as the same, so a missing address matches nothing.
bool sameMacAddress(const std::string& a, const std::string& b) {
  const std::string digitsA = macDigits(a);
  return !digitsA.empty() && digitsA == macDigits(b);
}

}  // namespace velmora::calibctrl
