#pragma once
// The printer's URL from a connection record's address text.

#include <cstdint>
#include <string>

namespace velmora::picott {

// Accepts "127.0.0.5", "127.0.0.5:8631", "printer.local", "::1", "[::1]", "[::1]:8631" and
// "fe80::1%eth0"; an IPv6 address without a scope takes nicIndex as its scope when non-zero.
// Anything else (characters that could change the URL, a bad port) gives false.
bool commandUrl(const std::string& address, uint16_t defaultPort, uint32_t nicIndex, std::string& url);

}  // namespace velmora::picott
