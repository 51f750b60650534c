#pragma once
// Outside SNMP search plug-in "qelidsd.plugin" as the discovery plug-in binds it: a COM-style
// plug-in reached through one exported factory function. The factory, given the factory and type
// identifiers, hands out an instance whose first member points to the interface table below;
// QueryInterface with the interface identifier gives the search interface (the same layout).
// Every entry of the table after the first four takes a search instance made by CreateInstance.
// Byte-packed, little-endian, 64-bit pointers; the offsets are interface.

#include <cstddef>
#include <cstdint>

// Identifiers (text form of the platform's UUIDs).
constexpr const char* QELIDSD_FACTORY_ID = "92630E21-DC2B-4B06-A2C1-DC8B63B27D21";
constexpr const char* QELIDSD_TYPE_ID = "6DA1839F-9924-4715-9299-1C0656D7856F";
constexpr const char* QELIDSD_INTERFACE_ID = "13F4B659-7BB2-4051-9242-905082A8CDC6";
// The base interface every instance answers to as well.
constexpr const char* QELIDSD_IUNKNOWN_ID = "00000000-0000-0000-C000-000000000046";

constexpr const char* QELIDSD_BUNDLE_NAME = "qelidsd.plugin";
constexpr const char* QELIDSD_FACTORY_SYMBOL = "QelidsdPlugInFactory";

#pragma pack(push, 1)

// A UUID in its 16 bytes, as passed by value to QueryInterface.
typedef struct _tagQelidsdUuidBytes {
  uint8_t bytes[16];
} tagQelidsdUuidBytes;

// One printer that answered a search.
typedef struct _tagSearchPrinterInfo {
  uint32_t interfaceIndex;   // interface the answer came in on
  char ipAddressStr[59];     // numeric address of the printer
  char serialNumberStr[65];  // prtGeneralSerialNumber
  char modelName[264];       // hrDeviceDescr
  char deviceId[1024];       // ppmPrinterIEEE1284DeviceId
  char macAddress[18];       // ifPhysAddress as "xx:xx:xx:xx:xx:xx"; empty when not answered
} tagSearchPrinterInfo;

#pragma pack(pop)

static_assert(sizeof(tagQelidsdUuidBytes) == 16);
static_assert(offsetof(tagSearchPrinterInfo, ipAddressStr) == 4);
static_assert(offsetof(tagSearchPrinterInfo, serialNumberStr) == 63);
static_assert(offsetof(tagSearchPrinterInfo, modelName) == 128);
static_assert(offsetof(tagSearchPrinterInfo, deviceId) == 392);
static_assert(offsetof(tagSearchPrinterInfo, macAddress) == 1416);
static_assert(sizeof(tagSearchPrinterInfo) == 1434);

// Results of SetCommunityName (QELNSCH_ERROR_CODE).
enum QELNSCH_ERROR_CODE : int {
  QELNSCH_OK = 0,
  QELNSCH_E_INVALID_INSTANCE = -1,
  QELNSCH_E_INVALID_ARGUMENT = -2,
  QELNSCH_E_MEMORY = -3,
  QELNSCH_E_COMMUNITY_TOO_LONG = -101,
  QELNSCH_E_COMMUNITY_INVALID = -102,
  // Of Search and SearchByIpv6: the installation's own community setting cannot be used, and
  // SetCommunityName gave none in its place.
  QELNSCH_E_COMMUNITY_SETTING = -103,
};

// Settings of OptSetting.
enum QELNSCH_SETTING_FLAGS : int {
  QELNSCH_SETTING_TIMEOUT_MS = 4,  // search time-out in milliseconds
  // Not a setting: OptSetting answers the number of answers the instance's last search lost
  // after its last query (the system's receive buffer was full) beyond those of printers it
  // found, so that printers may be missing from it; the value is ignored. A plug-in without it
  // answers a negative code.
  QELNSCH_QUERY_LOST_ANSWERS = 6,
};

// COM-style result codes of QueryInterface.
constexpr int32_t QELIDSD_S_OK = 0;
constexpr int32_t QELIDSD_E_NOINTERFACE = static_cast<int32_t>(0x80000004u);

// Called once per answering printer while Search or SearchByIpv6 runs, on the searching thread.
typedef void (*QelidsdReportCallback)(void* context, const tagSearchPrinterInfo* printer);

// The interface table, in slot order.
typedef struct _tagQelidsdInterface {
  void* reserved;
  int32_t (*QueryInterface)(void* self, tagQelidsdUuidBytes iid, void** out);
  uint32_t (*AddRef)(void* self);
  uint32_t (*Release)(void* self);
  void* (*CreateInstance)(void);
  void (*DeleteInstance)(void* instance);
  int (*OptSetting)(void* instance, QELNSCH_SETTING_FLAGS flag, unsigned value);
  int (*SetCommunityName)(void* instance, const char* community);
  // address null: the IPv4 broadcast target. Number of printers that answered; 0: none; below
  // 0 a QELNSCH_ERROR_CODE: nothing could be asked.
  int (*Search)(void* instance, const char* address, QelidsdReportCallback report, void* context);
  // address null: the IPv6 multicast target.
  int (*SearchByIpv6)(void* instance, const char* address, QelidsdReportCallback report, void* context);
  // Makes a running search of the instance return within 100 ms; callable from any thread.
  void (*CancelSearch)(void* instance);
  // The printers of the instance's last search: *count is the capacity in, the number out.
  int (*EnumSearchInfo)(void* instance, tagSearchPrinterInfo* info, unsigned* count);
} tagQelidsdInterface;

static_assert(offsetof(tagQelidsdInterface, CreateInstance) == 4 * 8);
static_assert(offsetof(tagQelidsdInterface, EnumSearchInfo) == 11 * 8);

// The exported factory: an instance (a pointer to a pointer to the table, released with its
// Release entry) when factory and type are the identifiers above, else null.
extern "C" void* QelidsdPlugInFactory(const tagQelidsdUuidBytes* factory, const tagQelidsdUuidBytes* type);

typedef void* (*PFN_QelidsdPlugInFactory)(const tagQelidsdUuidBytes* factory,
                                          const tagQelidsdUuidBytes* type);
