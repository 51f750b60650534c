#pragma once
// The USB location id that names a printer's port in connection records and search results: the
// bus number in the top byte, then one nibble per port on the path from the root, at most six.

#include <cstdint>

inline constexpr uint32_t usbLocationId(uint8_t bus, const uint8_t* ports, int portCount) {
  uint32_t location = uint32_t(bus) << 24;
  for (int i = 0; i < portCount && i < 6; ++i) location |= uint32_t(ports[i] & 0x0F) << (20 - 4 * i);
  return location;
}
