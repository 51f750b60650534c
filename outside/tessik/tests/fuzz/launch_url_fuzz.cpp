// Launch URLs as any link may carry them: taken apart, and what is accepted is texts only.
#include <platform/base64.h>
#include <platform/url_text.h>
#include <platform/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tessik/launch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  velmora::platform::base64Decode(bytes);
  velmora::platform::percentDecode(bytes);
  velmora::platform::decodeQuery(bytes, velmora::tessik::kMaxLaunchUrlBytes);
  std::string error;
  const std::optional<velmora::tessik::LaunchUrl> url = velmora::tessik::decodeLaunchUrl(bytes, &error);
  if (!url) return 0;
  for (const auto& [key, value] : url->request)
    if (!velmora::platform::isUtf8(key) || !velmora::platform::isUtf8(value)) std::abort();
  return 0;
}
