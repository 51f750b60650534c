/*
 * Generates a UUID through libuuid as 36 characters with upper-case digits.
 */
#include "platform/uuid.h"

#include <uuid/uuid.h>

#include <cstring>

namespace velmora::platform {

std::string newUuidString() {
  uuid_t uuid;
  uuid_generate(uuid);
  char text[37] = {};
  uuid_unparse_upper(uuid, text);
  if (std::strlen(text) != 36) return {};
  return text;
}

}  // namespace velmora::platform
