// The IEEE 1284 device id: GET_DEVICE_ID on a USB connection, the "device" GetConfiguration
// answer otherwise.

#include <cstring>
#include <string>
#include <vector>

#include "device/usb_printer_bus.h"
#include "device_common.h"
#include "local_api.h"

using namespace velmora::device;

namespace {

// The text of a GET_DEVICE_ID answer: a 16-bit big-endian length that counts itself, then the id.
unsigned parseUsbAnswer(const unsigned char* answer, size_t received, std::string& id) {
  if (received < 2) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "GET_DEVICE_ID answered %zu bytes.", received);
    return PIPS_ERR_INVALID_RESPONSE;
  }
  // The high byte comes first: 0x00 0x0A gives 10, which is the 2 length bytes and 8 bytes of id.
  const size_t length = size_t(answer[0]) << 8 | answer[1];
  // A length below 2 would make length - 2 wrap around, and one above received would read past the
  // answer. A smaller length is fine: the bytes after it are ignored.
  if (length < 2 || length > received) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "GET_DEVICE_ID claims %zu bytes of %zu received.", length, received);
    return PIPS_ERR_INVALID_RESPONSE;
  }
  id.assign(reinterpret_cast<const char*>(answer + 2), length - 2);
  // The id is handed out as a C string, so a NUL inside would cut it short for the reader.
  if (id.find('\0') != std::string::npos) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "GET_DEVICE_ID answered a NUL inside the id.");
    return PIPS_ERR_INVALID_RESPONSE;
  }
  return PIPS_SUCCESS;
}

unsigned usbDeviceId(const tagPipsConfig* config, std::string& id) {
  // Sized for the largest answer the 16-bit length can describe, so no id has to be cut.
  std::vector<unsigned char> answer(kUsbDeviceIdRoom);
  size_t received = 0;
  const unsigned result =
      defaultUsbPrinterBus().getDeviceId(config->locationId, answer.data(), answer.size(), &received);
  // The bus's result codes go to the caller unchanged.
  if (result != PIPS_SUCCESS) return result;
  // received is capped at the buffer size, so parsing stays inside the buffer even if the bus
  // reports more.
  return parseUsbAnswer(answer.data(), received < answer.size() ? received : answer.size(), id);
}

unsigned networkDeviceId(const tagPipsConfig* config, std::string& id) {
  CResponseFilter filter;
  unsigned result = runQuery(config, QOLTOP_GET_CONFIGURATION, &filter);
  if (result == PIPS_SUCCESS) result = answerText(filter, kDeviceId, id);
  return result;
}

}  // namespace

// The last parameter is unnamed and has no effect. size is passed by value, so the size needed is
// only logged when the buffer is too small, not returned as in the text queries.
unsigned int localPDGetDeviceId(const tagPipsConfig* config, char* buffer, unsigned int size, unsigned int) {
  if (!config || !buffer || size == 0) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  std::string id;
  const unsigned result = isUsbConnection(config) ? usbDeviceId(config, id) : networkDeviceId(config, id);
  if (result != PIPS_SUCCESS) return result;
  // Equality fails too, because the terminator needs one more byte: an id of 8 bytes takes a size
  // of at least 9.
  if (id.size() >= size) {
    COMLOG_E(PIPS_ERR_BUFFER_TOO_SMALL, "the device id needs %zu bytes.", id.size() + 1);
    return PIPS_ERR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return PIPS_SUCCESS;
}
