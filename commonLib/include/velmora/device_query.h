#pragma once
// Records and exports of the device-query plug-in "qelbclDevice.plugin": MAC addresses, the IEEE
// 1284 device id, model, location, firmware version, time zone, the command-protocol services a
// printer offers, its calibration adjustment, EID/EPD texts and data, and one simple command.
// Shared by the plug-in and the console's device access. Records are byte-packed, little-endian,
// with 64-bit pointers; sizes and offsets are interface. Whatever the plug-in allocates goes back
// through its release exports.
//
// Result codes are those of velmora/pips_config.h. The buffer exports follow one length protocol:
// *length holds the buffer's size in bytes; a text fits when it is shorter than the size (room for
// its terminator). On 0 the text is in the buffer and *length is its length plus 1. On
// PIPS_ERR_BUFFER_TOO_SMALL (9) nothing is written and *length holds the size needed, at most
// PD_MAX_TEXT_BYTES for texts and PD_MAX_DATA_BYTES for PDReceiveData. A printer answer beyond
// those bounds is refused with PIPS_ERR_INVALID_RESPONSE (8).

#include <cstddef>
#include <cstdint>

#include "velmora/pips_config.h"

#define PD_BUNDLE_NAME "qelbclDevice.plugin"

// The largest text (terminator included) and the largest data the plug-in hands out.
inline constexpr uint32_t PD_MAX_TEXT_BYTES = 64u * 1024u;
inline constexpr uint32_t PD_MAX_DATA_BYTES = 16u * 1024u * 1024u;
// The most MAC-address entries and service names one answer may hold.
inline constexpr uint32_t PD_MAX_MAC_ADDRESSES = 64;
inline constexpr uint32_t PD_MAX_SERVICES = 256;

#pragma pack(push, 1)

// The services a printer offers. The caller provides the record (zeroed); PDQuerySupportService
// fills it, PDReleaseSupportService frees what it filled and zeroes it again.
typedef struct _SUPPORT_SERVICE {
  char** ppService;  // malloc'ed array of strdup'ed names, in the printer's order
  uint32_t num;
} SUPPORT_SERVICE;

// One MAC address of the printer; arrays of it come from PDGetMacAddress.
typedef struct _tagPDMacAddressInfo {
  char* pInterface;   // the interface the address belongs to ("wired", "wireless", ...); may be ""
  char* pMacAddress;  // "02:00:5e:00:00:02"
} tagPDMacAddressInfo;

#pragma pack(pop)

static_assert(sizeof(SUPPORT_SERVICE) == 12);
static_assert(offsetof(SUPPORT_SERVICE, ppService) == 0);
static_assert(offsetof(SUPPORT_SERVICE, num) == 8);

static_assert(sizeof(tagPDMacAddressInfo) == 16);
static_assert(offsetof(tagPDMacAddressInfo, pInterface) == 0);
static_assert(offsetof(tagPDMacAddressInfo, pMacAddress) == 8);

// Kinds of PDGetCapabilityInfo.
enum : uint32_t {
  PD_CAPABILITY_MODEL_NAME = 1,
};

// Flags of PDGetStatuses.
enum : uint64_t {
  PD_STATUS_EID_URL = 0x10,
  PD_STATUS_EPD_URL = 0x20,
};

// Data names of PDReceiveData; its kind argument is PD_RECEIVE_WHOLE.
#define PD_DATA_EID_TEXT "eid_text"
#define PD_DATA_EPD_TEXT "epd_text"
enum : uint32_t {
  PD_RECEIVE_WHOLE = 0,
};

// Exported by the plug-in (its sources are built with hidden visibility).
#define PD_API __attribute__((visibility("default")))

extern "C" {

// Signed minutes east of UTC of the printer's clock.
PD_API unsigned int PDGetTimeZone(const tagPipsConfig* config, int* minutesEast);
// Texts under the length protocol above.
PD_API unsigned int PDGetFirmVersion(const tagPipsConfig* config, char* buffer, unsigned int* length);
PD_API unsigned int PDGetDeviceLocation(const tagPipsConfig* config, char* buffer, unsigned int* length);
PD_API unsigned int PDGetCapabilityInfo(const tagPipsConfig* config, unsigned int kind, char* buffer,
                                        unsigned int* length);

PD_API unsigned int PDQuerySupportService(const tagPipsConfig* config, SUPPORT_SERVICE* services);
PD_API void PDReleaseSupportService(SUPPORT_SERVICE* services);

// *list receives a malloc'ed array of *count entries (at least one on 0).
PD_API unsigned int PDGetMacAddress(const tagPipsConfig* config, tagPDMacAddressInfo** list,
                                    unsigned int* count);
PD_API void PDReleaseMacAddress(tagPDMacAddressInfo* list, unsigned int count);

PD_API unsigned int PDGetAdjustCalibration(const tagPipsConfig* config, unsigned int* value);

// The IEEE 1284 device id as text into buffer (size bytes, terminator included); 9 when it does
// not fit. On a USB connection (type 3 or 5) it is read from the printer-class interface with
// GET_DEVICE_ID, otherwise asked over the command protocol. flags: 0 (no other value is defined).
PD_API unsigned int PDGetDeviceId(const tagPipsConfig* config, char* buffer, unsigned int size,
                                  unsigned int flags);

// Sends one request of `service` whose body operation is `operation` (of row kind `kind`, 0 for the
// default row) with one optional parameter; the result tells how the printer answered.
PD_API unsigned int PDSimpleCommunication(const tagPipsConfig* config, const char* service,
                                          const char* operation, unsigned int kind, const char* paramName,
                                          const char* paramValue);

// Flag-selected texts (PD_STATUS_*): in, the flags wanted; out, those answered. 10 when none was
// answered; 6 when the flags name none of PD_STATUS_* (the printer is not asked).
PD_API unsigned int PDGetStatuses(const tagPipsConfig* config, unsigned long long* flags,
                                  tagPipsIString** list, unsigned int* count);
PD_API void PDReleaseIString(tagPipsIString* list, unsigned int count);

// The printer's data named `name` into buffer under the length protocol (bytes, no terminator
// added; *length is the byte count on 0).
PD_API unsigned int PDReceiveData(const tagPipsConfig* config, const char* name, unsigned char* buffer,
                                  unsigned int* length, unsigned int kind);

}  // extern "C"

// Function types for callers that bind the exports by name.
typedef unsigned int (*PFN_PDGetTimeZone)(const tagPipsConfig*, int*);
typedef unsigned int (*PFN_PDGetFirmVersion)(const tagPipsConfig*, char*, unsigned int*);
typedef unsigned int (*PFN_PDGetDeviceLocation)(const tagPipsConfig*, char*, unsigned int*);
typedef unsigned int (*PFN_PDGetCapabilityInfo)(const tagPipsConfig*, unsigned int, char*, unsigned int*);
typedef unsigned int (*PFN_PDQuerySupportService)(const tagPipsConfig*, SUPPORT_SERVICE*);
typedef void (*PFN_PDReleaseSupportService)(SUPPORT_SERVICE*);
typedef unsigned int (*PFN_PDGetMacAddress)(const tagPipsConfig*, tagPDMacAddressInfo**, unsigned int*);
typedef void (*PFN_PDReleaseMacAddress)(tagPDMacAddressInfo*, unsigned int);
typedef unsigned int (*PFN_PDGetAdjustCalibration)(const tagPipsConfig*, unsigned int*);
typedef unsigned int (*PFN_PDGetDeviceId)(const tagPipsConfig*, char*, unsigned int, unsigned int);
typedef unsigned int (*PFN_PDSimpleCommunication)(const tagPipsConfig*, const char*, const char*,
                                                  unsigned int, const char*, const char*);
typedef unsigned int (*PFN_PDGetStatuses)(const tagPipsConfig*, unsigned long long*, tagPipsIString**,
                                          unsigned int*);
typedef void (*PFN_PDReleaseIString)(tagPipsIString*, unsigned int);
typedef unsigned int (*PFN_PDReceiveData)(const tagPipsConfig*, const char*, unsigned char*, unsigned int*,
                                          unsigned int);
