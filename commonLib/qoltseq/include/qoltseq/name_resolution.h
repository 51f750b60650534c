#pragma once
// Seam between the command layer and name resolution (IpTracker): connection type 6 carries a
// Bonjour instance name that is resolved to an address before the transport is opened.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::qoltseq {

struct ResolvedAddress {
  uint8_t family = 0;    // 2 IPv4, 23 IPv6
  std::string address;   // numeric, without scope suffix
  uint32_t scopeId = 0;  // IPv6 interface index
};

// Resolver codes: 0 success, 1 invalid parameter, 2 memory shortage, 30 failure, 31 temporary
// failure, 32 nothing found; kNoResolver when no resolver object could be made.
inline constexpr int kNoResolver = -1;
using NameResolveFunction = int (*)(const char* name, unsigned options, std::vector<ResolvedAddress>* out);

// Resolves through the resolver in use: IpTracker unless a test replaced it.
int resolveName(const char* name, unsigned options, std::vector<ResolvedAddress>* out);

// Replaces the resolver in use (null restores the built-in one); returns the previous one.
NameResolveFunction setNameResolveFunction(NameResolveFunction fn);

}  // namespace velmora::qoltseq
