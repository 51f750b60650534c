// Number conversion through the administration-utility plug-in: each call binds it anew.
#include <cstring>

#include "CommonUtil/AdmUtilWrapper.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

namespace {

// Converts decimal and hexadecimal texts to integers through the plug-in. Each public function
// picks a base and a kind and calls convert(), which gets the number from here in a common holder
// and copies it to the caller's variable. A plug-in that does not load and a text it refuses both
// end in false, with the output left as it was.
bool localStringToInt(unsigned base, unsigned type, const char* text, tag_AUINT* out) {
  CAdmUtilWrapper wrapper;
  if (!wrapper.Initialize()) {
    VELMORA_APPLOG_E(0, "admUtil load failed.");
    return false;
  }
  const unsigned result = wrapper.AUStringToInt(base, type, text, out);
  if (result != 0) {
    VELMORA_APPLOG_E(result, "AUStringToInt failed. base[%u] itype[%u] pString[%s]", base, type,
                     text ? text : "(null)");
    return false;
  }
  return true;
}

// Writes the output only on success.
template <typename T>
bool convert(unsigned base, unsigned type, const char* text, T* out) {
  if (!out) return false;
  tag_AUINT value{};
  if (!localStringToInt(base, type, text, &value)) return false;
  // The size of T must agree with the kind the plug-in was given: two bytes for AU_KIND_UINT16,
  // eight for AU_KIND_INT64.
  std::memcpy(out, &value, sizeof *out);  // the low bytes of the holder
  return true;
}

}  // namespace

namespace CommonUtil {

bool string10_to_uint16(const char* text, uint16_t* out) { return convert(10, AU_KIND_UINT16, text, out); }
bool string10_to_int16(const char* text, int16_t* out) { return convert(10, AU_KIND_INT16, text, out); }
bool string10_to_uint32(const char* text, uint32_t* out) { return convert(10, AU_KIND_UINT32, text, out); }
bool string10_to_int32(const char* text, int32_t* out) { return convert(10, AU_KIND_INT32, text, out); }
bool string10_to_uint64(const char* text, uint64_t* out) { return convert(10, AU_KIND_UINT64, text, out); }
bool string10_to_int64(const char* text, int64_t* out) { return convert(10, AU_KIND_INT64, text, out); }
bool string16_to_uint32(const char* text, uint32_t* out) { return convert(16, AU_KIND_UINT32, text, out); }
bool string16_to_int32(const char* text, int32_t* out) { return convert(16, AU_KIND_INT32, text, out); }

bool string10_to_bool(const char* text, bool* out) {
  // Goes through an integer because a bool may not hold arbitrary bytes; "2" and "-1" both give
  // true.
  int32_t value = 0;
  if (!text || !out || !convert(10, AU_KIND_INT32, text, &value)) return false;
  *out = value != 0;
  return true;
}

}  // namespace CommonUtil
