#include "RecordReading.h"

#include <cstring>

#include "Logger/LogEntry.h"

namespace velmora::mngprinterlistmodel {

bool RecordReading::Convert(unsigned type, const char* text, tag_AUINT* out) {
  if (!m_wrapper) {
    m_wrapper.emplace();
    if (!m_wrapper->Initialize()) {
      m_wrapper.reset();
      VELMORA_APPLOG_E(0, "admUtil load failed.");
      return false;
    }
  }
  constexpr unsigned kBase = 10;
  const unsigned result = m_wrapper->AUStringToInt(kBase, type, text, out);
  if (result != 0) {
    VELMORA_APPLOG_E(result, "AUStringToInt failed. base[%u] itype[%u] pString[%s]", kBase, type,
                     text ? text : "(null)");
    return false;
  }
  return true;
}

bool RecordReading::ToUint32(const char* text, uint32_t* out) {
  tag_AUINT value{};
  if (!out || !Convert(AU_KIND_UINT32, text, &value)) return false;
  std::memcpy(out, &value, sizeof *out);  // the low bytes of the holder
  return true;
}

bool RecordReading::ToInt32(const char* text, int32_t* out) {
  tag_AUINT value{};
  if (!out || !Convert(AU_KIND_INT32, text, &value)) return false;
  std::memcpy(out, &value, sizeof *out);
  return true;
}

}  // namespace velmora::mngprinterlistmodel
