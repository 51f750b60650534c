#pragma once
// Name services of the discovery plug-in "qelbclPDiscovery.plugin" as its callers bind them:
// a printer's administration URL and the resolution of a name into packed address records.
// Byte-packed, little-endian.

#include <cstddef>
#include <cstdint>

#define PDISCOVERY_BUNDLE_NAME "qelbclPDiscovery.plugin"

#pragma pack(push, 1)

// One resolved address; PDResolveName returns a malloc'ed array of them ended by one whose
// family is 0.
typedef struct _tagPDResolvedAddr {
  uint8_t family;    // 1 IPv4, 2 IPv6; 0 ends the array
  char address[46];  // numeric address text, NUL-terminated, no scope suffix
  uint16_t port;     // 0: no service is looked up
  uint32_t scopeId;  // IPv6 interface index; 0 for IPv4
} tagPDResolvedAddr;

#pragma pack(pop)

static_assert(sizeof(tagPDResolvedAddr) == 53);
static_assert(offsetof(tagPDResolvedAddr, family) == 0);
static_assert(offsetof(tagPDResolvedAddr, address) == 1);
static_assert(offsetof(tagPDResolvedAddr, port) == 47);
static_assert(offsetof(tagPDResolvedAddr, scopeId) == 49);

// Results of the name services.
enum : unsigned {
  PD_NAME_OK = 0,
  PD_NAME_NOT_FOUND = 2,  // nothing found (PDGetAdminUrl: no Bonjour service or TXT record)
  PD_NAME_FAILED = 3,
  PD_NAME_TOO_LONG = 4,  // PDGetAdminUrl: the URL does not fit the buffer
};

extern "C" {
typedef unsigned (*PFN_PDGetAdminUrl)(const char* name, int scope, char* url, int size);
typedef unsigned (*PFN_PDResolveName)(const char* name, unsigned options, tagPDResolvedAddr** addresses,
                                      int* count);
typedef void (*PFN_PDReleaseAddr)(void* addresses);
}
