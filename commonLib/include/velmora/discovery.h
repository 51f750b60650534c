#pragma once
// Discovery plug-in "qelbclPDiscovery.plugin": the search request and found-printer records, the
// parsed device id, the resolved-address record, the callbacks and the five exports. The console
// binds the exports by name through the types below. Byte-packed, little-endian, 64-bit
// pointers; the offsets are interface. Records the plug-in hands out are valid only during the
// call that hands them out (notify) or until their release export (PDReleaseAddr).

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The caller's search request.
typedef struct _tagPDSearchInfo {
  uint32_t searchType;      // low 16 bits: PD_SEARCH_*; high 16 bits: PD_OPTION_* bits
  char ipaddr[256];         // numeric address for PD_SEARCH_SNMP_V4 and _V6
  uint32_t isEachNotify;    // logged only
  uint16_t cancelInterval;  // seconds between two cancel queries; 0: no cancel polling
  uint32_t searchTimeout;   // milliseconds; 0: PD_DEFAULT_TIMEOUT_MS
  uint32_t ttl;             // hop count; logged only
  const char* optionText;   // community name or Bonjour service type (option bits); may be null
} tagPDSearchInfo;

// One key/value pair of a parsed IEEE 1284 device id.
typedef struct _tagPDDeviceIdPair {
  char* key;
  char* value;
} tagPDDeviceIdPair;

// A parsed device id: pairs in ascending byte order of their keys, each key once.
typedef struct _tagPDDeviceId {
  tagPDDeviceIdPair* pairs;
  uint64_t count;
} tagPDDeviceId;

// One found printer; texts NUL-terminated and zero-filled behind.
typedef struct _tagPDPrinterInfo {
  char deviceName[256];     // SNMP: model; Bonjour: instance name; USB: model from the device id
  char serialNo[65];        // empty for Bonjour
  char port[46];            // SNMP: the printer's address; USB: "USB"; Bonjour: empty
  char serviceName[260];    // Bonjour: "instance.type.domain" (at most 255 characters)
  int32_t reserved;         // always -1
  int32_t ipv4Search;       // SNMP: 1 IPv4 search, 0 IPv6 search; otherwise -1
  uint32_t portType;        // PD_PORT_*
  uint32_t locationId;      // USB location id; 0 otherwise
  uint32_t nicIndex;        // SNMP: interface index the answer came in on; 0 otherwise
  tagPDDeviceId* deviceId;  // never null in a reported record
} tagPDPrinterInfo;

// One resolved address of PDResolveName; an array ends with a record of family 0.
typedef struct _tagPDResolvedAddr {
  uint8_t family;    // PD_FAMILY_*
  char address[46];  // numeric text, no scope suffix
  uint16_t port;     // 0
  uint32_t scopeId;  // IPv6 interface index; 0 for IPv4
} tagPDResolvedAddr;

#pragma pack(pop)

static_assert(sizeof(void*) == 8, "records carry 64-bit pointers");
static_assert(sizeof(tagPDSearchInfo) == 282);
static_assert(offsetof(tagPDSearchInfo, searchType) == 0);
static_assert(offsetof(tagPDSearchInfo, ipaddr) == 4);
static_assert(offsetof(tagPDSearchInfo, isEachNotify) == 260);
static_assert(offsetof(tagPDSearchInfo, cancelInterval) == 264);
static_assert(offsetof(tagPDSearchInfo, searchTimeout) == 266);
static_assert(offsetof(tagPDSearchInfo, ttl) == 270);
static_assert(offsetof(tagPDSearchInfo, optionText) == 274);
static_assert(sizeof(tagPDDeviceIdPair) == 16);
static_assert(offsetof(tagPDDeviceIdPair, value) == 8);
static_assert(sizeof(tagPDDeviceId) == 16);
static_assert(offsetof(tagPDDeviceId, count) == 8);
static_assert(sizeof(tagPDPrinterInfo) == 655);
static_assert(offsetof(tagPDPrinterInfo, deviceName) == 0);
static_assert(offsetof(tagPDPrinterInfo, serialNo) == 256);
static_assert(offsetof(tagPDPrinterInfo, port) == 321);
static_assert(offsetof(tagPDPrinterInfo, serviceName) == 367);
static_assert(offsetof(tagPDPrinterInfo, reserved) == 627);
static_assert(offsetof(tagPDPrinterInfo, ipv4Search) == 631);
static_assert(offsetof(tagPDPrinterInfo, portType) == 635);
static_assert(offsetof(tagPDPrinterInfo, locationId) == 639);
static_assert(offsetof(tagPDPrinterInfo, nicIndex) == 643);
static_assert(offsetof(tagPDPrinterInfo, deviceId) == 647);
static_assert(sizeof(tagPDResolvedAddr) == 53);
static_assert(offsetof(tagPDResolvedAddr, family) == 0);
static_assert(offsetof(tagPDResolvedAddr, address) == 1);
static_assert(offsetof(tagPDResolvedAddr, port) == 47);
static_assert(offsetof(tagPDResolvedAddr, scopeId) == 49);

// Search types (low 16 bits of searchType); every other value is a USB search.
constexpr uint32_t PD_SEARCH_SNMP_MULTICAST = 0;  // IPv4 broadcast and IPv6 multicast at once
constexpr uint32_t PD_SEARCH_SNMP_V4 = 1;         // to ipaddr
constexpr uint32_t PD_SEARCH_SNMP_V6 = 2;         // to ipaddr
constexpr uint32_t PD_SEARCH_USB = 3;
constexpr uint32_t PD_SEARCH_BONJOUR = 6;

// Option bits (high 16 bits of searchType).
constexpr uint32_t PD_OPTION_COMMUNITY = 0x00010000;     // optionText is the community name (SNMP)
constexpr uint32_t PD_OPTION_NO_COMMUNITY = 0x00020000;  // with PD_OPTION_COMMUNITY: none is passed
constexpr uint32_t PD_OPTION_SERVICE_TYPE = 0x00040000;  // optionText is the Bonjour service type

// portType of a found printer.
constexpr uint32_t PD_PORT_IPV4 = 1;
constexpr uint32_t PD_PORT_IPV6 = 2;
constexpr uint32_t PD_PORT_USB = 3;
constexpr uint32_t PD_PORT_BONJOUR = 6;

// family of a resolved address.
enum : uint8_t { PD_FAMILY_END = 0, PD_FAMILY_IPV4 = 1, PD_FAMILY_IPV6 = 2 };

// PDSearchPrinter results (commonLib/PDiscovery/README.md says when each is given); 257 to 262 are
// failures of setting the SNMP community name.
enum : unsigned {
  PD_FOUND = 0,
  PD_CANCELLED = 1,
  PD_NOT_FOUND = 2,  // nothing answered
  PD_ERROR = 3,
  PD_NOT_MANAGEABLE = 4,       // devices answered, but none with a device id that lists QOLT
  PD_BROWSER_UNAVAILABLE = 5,  // Bonjour: the DNS-SD daemon (avahi-daemon) is not running
  PD_INCOMPLETE = 6,           // answers were lost: printers may be missing from those reported
  PD_COMMUNITY_SETTING = 7,    // the installation's SNMP community setting cannot be used
  PD_COMMUNITY_ERROR_FIRST = 257,
  PD_COMMUNITY_ERROR_LAST = 262,
};

// PDResolveName and PDGetAdminUrl results.
enum : unsigned {
  PD_NAME_OK = 0,
  PD_NAME_NOT_FOUND = 2,  // nothing found (PDGetAdminUrl: no Bonjour service or TXT record)
  PD_NAME_FAILED = 3,
  PD_NAME_TOO_SMALL = 4,  // PDGetAdminUrl: the caller's buffer cannot hold the URL
};

// PDParseDeviceId support flags.
enum : unsigned {
  PD_SUPPORTS_QOLT = 0x00000001,   // the command set lists "QOLT"
  PD_SUPPORTS_VRMP = 0x00010000,   // "SOJ" lists "VRMP"
  PD_SUPPORTS_VRMPU = 0x00020000,  // "SOJ" lists "VRMPu"
};

constexpr uint32_t PD_DEFAULT_TIMEOUT_MS = 10000;
constexpr const char* PD_DEFAULT_BONJOUR_TYPE = "_velmora-vrmp._tcp.";
constexpr const char* PDISCOVERY_BUNDLE_NAME = "qelbclPDiscovery.plugin";

// Called once per found printer (SNMP, Bonjour; count 1) or once with all printers (USB), on a
// search thread. The records are valid only during the call.
typedef void (*PDNotifyCallback)(const tagPDPrinterInfo* records, unsigned long count, void* user);
// Called with reason 1 every cancel interval; setting *cancel to 1 cancels the search.
typedef void (*PDCancelQueryCallback)(int reason, int* cancel, void* user);

extern "C" {

unsigned int PDSearchPrinter(const tagPDSearchInfo* request, PDNotifyCallback notify,
                             PDCancelQueryCallback cancelQuery, void* user);
unsigned int PDParseDeviceId(const tagPDDeviceId* id);
unsigned int PDResolveName(const char* name, unsigned options, tagPDResolvedAddr** addresses, int* count);
void PDReleaseAddr(void* addresses);
unsigned int PDGetAdminUrl(const char* name, int scope, char* url, int size);

}  // extern "C"

typedef unsigned int (*PFN_PDSearchPrinter)(const tagPDSearchInfo*, PDNotifyCallback, PDCancelQueryCallback,
                                            void*);
typedef unsigned int (*PFN_PDParseDeviceId)(const tagPDDeviceId*);
typedef unsigned int (*PFN_PDResolveName)(const char*, unsigned, tagPDResolvedAddr**, int*);
typedef void (*PFN_PDReleaseAddr)(void*);
typedef unsigned int (*PFN_PDGetAdminUrl)(const char*, int, char*, int);
