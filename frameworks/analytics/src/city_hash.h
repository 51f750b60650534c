#pragma once
// CityHash64 in the form of its release 1.0 (the 1.1 release changed the values for most
// inputs); sampling decisions depend on these exact values.

#include <cstddef>
#include <cstdint>

namespace velmora::analytics {

uint64_t cityHash64(const char* data, size_t length);

}  // namespace velmora::analytics
