// Request channel messages as another process sends them: decode, and what decodes writes back
// to the same event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/request_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<velmora::platform::RequestEvent> event = velmora::platform::decodeRequestMessage(bytes);
  if (!event) return 0;
  const std::string again = velmora::platform::encodeRequestMessage(*event);
  if (again.empty()) std::abort();
  const std::optional<velmora::platform::RequestEvent> reread =
      velmora::platform::decodeRequestMessage(again);
  if (!reread || reread->kind != event->kind || reread->request != event->request) std::abort();
  return 0;
}
