/*
 * Checks a printer's media id byte by byte, so multi-byte UTF-8 text passes while separators and
 * control characters do not.
 */
#include "device_access_util.h"

namespace velmora::printerdeviceaccess {

bool isSafeMediaId(const std::string& id) {
  if (id.empty() || id.size() > kMaxMediaIdBytes || id == "." || id == "..") return false;
  for (const char c : id) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace velmora::printerdeviceaccess
