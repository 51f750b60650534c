#pragma once
// The platform string hash: FNV-1a 64 over the UTF-8 bytes.

#include <cstdint>
#include <string_view>

namespace velmora::platform {

constexpr uint64_t fnv1a64(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace velmora::platform
