// Strict text-to-number conversions over the shared 64-bit parser.
#include <cstdint>

#include "admbase/admbase.h"

namespace admbase {

// In all eight functions out is checked before the call, because the parser chooses signed or
// unsigned by which slot is given; a null out would leave it with neither.
bool string10_to_uint32(const char* text, uint32_t* out) {
  return text && out && string_to_any32(text, 10, out, nullptr);
}
bool string10_to_int32(const char* text, int32_t* out) {
  // The null unsigned slot is what selects the signed conversion, since the parser prefers the
  // unsigned one when both are given.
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
