#pragma once
// What the calibration library takes from its host: the calibration-information service (one
// object per printer call) and the clock its jobs read and sleep on. Both are process-wide and
// may be replaced at any time (tests install fakes); calls in progress keep what they took.

#include <CalibInfoMng/calib_info_mng_api.h>

#include <cstdint>
#include <memory>

namespace velmora::calibctrl {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual int64_t nowSeconds() const = 0;  // seconds since 1970
  virtual void sleepOneSecond() = 0;
};

// Null restores the system clock.
void setClock(std::shared_ptr<IClock> clock);
std::shared_ptr<IClock> clock();
int64_t nowSeconds();

// The factory of calibration-information service objects; null removes it.
void setCalibInfoMngFactory(std::shared_ptr<const calibinfomng::ICalibInfoMngFactory> factory);
// A service object with the host's cancel check (or none); null, with an error line, when no
// factory is installed.
std::unique_ptr<calibinfomng::ICalibInfoMng> makeCalibInfoMng(calibinfomng::CancelCheck cancelCheck = nullptr,
                                                              void* cancelArg = nullptr);

// MAC addresses as printers and files give them ("00:11:22:AA:BB:CC", "00-11-22-aa-bb-cc",
// "001122aabbcc") compared without regard to case or separators; an empty address matches none.
bool sameMacAddress(const std::string& a, const std::string& b);

}  // namespace velmora::calibctrl
