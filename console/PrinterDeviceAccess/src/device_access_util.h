#pragma once
// Small helpers of the device access: scope exits for giving records back, bounded reads of the
// texts plug-ins hand over, and the media-id check.

#include <cstring>
#include <string>
#include <utility>

#include "velmora/device_query.h"

namespace velmora::printerdeviceaccess {

// Runs a function when the scope ends, on every path (records go back to their plug-in).
template <class Fn>
class ScopeExit {
 public:
  explicit ScopeExit(Fn fn) : m_fn(std::move(fn)) {}
  ~ScopeExit() { m_fn(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Fn m_fn;
};

// A text a plug-in handed over, read with a bound; null reads as empty.
inline std::string textOf(const char* text, size_t bound = PD_MAX_TEXT_BYTES) {
  return text ? std::string(text, strnlen(text, bound)) : std::string();
}

// A media id from a printer may become part of a file name: it must be at most kMaxMediaIdBytes
// long and hold no "/", "\", control character, nor be "." or "..".
inline constexpr size_t kMaxMediaIdBytes = 240;  // "hmi_<process id>_" and the id still fit a name
bool isSafeMediaId(const std::string& id);

// The execution state and device-access result of a calibration status query the plug-in
// answered with 0, from the printer result and the plug-in's state.
struct CalibrationState {
  unsigned state;
  int result;
};
CalibrationState calibrationStateOf(unsigned printerResult, unsigned pluginState);

}  // namespace velmora::printerdeviceaccess
