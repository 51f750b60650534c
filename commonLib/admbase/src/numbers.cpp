// Strict text-to-number conversions over the shared 64-bit parser.
#include <cstdint>
#include <limits>

#include "admbase/admbase.h"

bool string_to_any32(const char* text, int radix, uint32_t* unsignedOut, int32_t* signedOut) {
  if (!text) return false;
  if (unsignedOut) {
    uint64_t value = 0;
    if (!string_to_any64(text, radix, &value, nullptr) || value > std::numeric_limits<uint32_t>::max())
      return false;
    *unsignedOut = static_cast<uint32_t>(value);
    return true;
  }
  if (signedOut) {
    int64_t value = 0;
    if (!string_to_any64(text, radix, nullptr, &value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
      return false;
    *signedOut = static_cast<int32_t>(value);
    return true;
  }
  return false;
}

namespace admbase {

bool string10_to_uint32(const char* text, uint32_t* out) {
  return text && out && string_to_any32(text, 10, out, nullptr);
}
bool string10_to_int32(const char* text, int32_t* out) {
  return text && out && string_to_any32(text, 10, nullptr, out);
}
bool string10_to_uint64(const char* text, uint64_t* out) {
  return text && out && string_to_any64(text, 10, out, nullptr);
}
bool string10_to_int64(const char* text, int64_t* out) {
  return text && out && string_to_any64(text, 10, nullptr, out);
}
bool string16_to_uint32(const char* text, uint32_t* out) {
  return text && out && string_to_any32(text, 16, out, nullptr);
}
bool string16_to_int32(const char* text, int32_t* out) {
  return text && out && string_to_any32(text, 16, nullptr, out);
}
bool string16_to_uint64(const char* text, uint64_t* out) {
  return text && out && string_to_any64(text, 16, out, nullptr);
}
bool string16_to_int64(const char* text, int64_t* out) {
  return text && out && string_to_any64(text, 16, nullptr, out);
}

}  // namespace admbase
