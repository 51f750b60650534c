// auStringToInt: strict decimal or hexadecimal text into integers of a given width.
#include <cstring>

#include "admbase/admbase.h"
#include "export.h"
#include "logsink/logsink.h"
#include "velmora/admutil_api.h"

namespace {

// Copies just the bytes of T to the start of out: a 16-bit kind writes two bytes and leaves the
// rest as they were.
template <typename T>
unsigned store(tag_AUINT* out, T value) {
  std::memcpy(out, &value, sizeof value);
  return 0;
}

// Returns 0 when stored, 1 when the text does not convert or is out of range, and 2 for an unknown
// kind. out is written only on success.
unsigned convertDecimal(unsigned kind, const char* text, tag_AUINT* out) {
  switch (kind) {
    case AU_KIND_UINT16: {
      uint32_t v = 0;
      // Parsed as 32 bits and checked before narrowing; otherwise 65536 would be stored as 0.
      if (!admbase::string10_to_uint32(text, &v) || v > 0xFFFF) return 1;
      return store(out, static_cast<uint16_t>(v));
    }
    case AU_KIND_UINT32: {
      uint32_t v = 0;
      return admbase::string10_to_uint32(text, &v) ? store(out, v) : 1;
    }
    case AU_KIND_UINT64: {
      uint64_t v = 0;
      return admbase::string10_to_uint64(text, &v) ? store(out, v) : 1;
    }
    case AU_KIND_INT16: {
      int32_t v = 0;
      // The same check with both signed limits: 40000 fits int32_t but returns 1 here.
      if (!admbase::string10_to_int32(text, &v) || v < -32768 || v > 32767) return 1;
      return store(out, static_cast<int16_t>(v));
    }
    case AU_KIND_INT32: {
      int32_t v = 0;
      return admbase::string10_to_int32(text, &v) ? store(out, v) : 1;
    }
    case AU_KIND_INT64: {
      int64_t v = 0;
      return admbase::string10_to_int64(text, &v) ? store(out, v) : 1;
    }
    default: return 2;
  }
}

// Only the two 32-bit kinds are accepted; another kind returns 2 without looking at the text.
unsigned convertHexadecimal(unsigned kind, const char* text, tag_AUINT* out) {
  switch (kind) {
    case AU_KIND_UINT32: {
      uint32_t v = 0;
      return admbase::string16_to_uint32(text, &v) ? store(out, v) : 1;
    }
    case AU_KIND_INT32: {
      int32_t v = 0;
      return admbase::string16_to_int32(text, &v) ? store(out, v) : 1;
    }
    default: return 2;  // unknown kind, or a kind without a hexadecimal form
  }
}

}  // namespace

extern "C" ADMUTIL_EXPORT unsigned auStringToInt(unsigned radix, unsigned kind, const char* text,
                                                 tag_AUINT* out) {
  // Bad arguments share code 2 with unknown kinds, so 1 is left to mean a problem with the text.
  if (!out) return 2;
  if (radix == 10) return convertDecimal(kind, text, out);
  if (radix == 16) return convertHexadecimal(kind, text, out);
  return 2;
}
