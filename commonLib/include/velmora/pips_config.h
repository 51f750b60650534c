#pragma once
// Connection record and result codes shared by every printer-facing plug-in export and its
// callers. Records are byte-packed, little-endian, with 64-bit pointers; offsets are interface.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Connection record that every printer-facing export receives first; the caller owns it.
// portType low 16 bits: connection type (PIPS_PORT_*); bits 16 and up: PIPS_PORTOPT_* options.
typedef struct _tagPipsConfigExt {
  // Entry 0: bits 0-15 a value handed to the transport in the extended retry word; bits 16-31,
  //          when non-zero, the sequence repeat count replacing retryCount.
  // Entry 1: job-completion poll count.
  uint32_t first;
  // Entry 0: pause between sequence repeats in ms (0 keeps 1000 ms).
  // Entry 1: job-completion poll interval in seconds.
  uint32_t second;
} tagPipsConfigExt;

typedef struct _tagPipsConfig {
  uint32_t portType;
  char portName[256];            // address, USB port name or Bonjour instance name
  int (*pfnCancelCheck)(void*);  // non-zero stops the request; may be null
  void* pCancelCheckArg;
  uint32_t locationId;      // USB location id
  uint32_t nicIndex;        // network interface index (IPv6 scope id)
  uint32_t retryCount;      // sequence repeats after a time-out; also to the transport
  uint32_t retryInterval;   // to the transport
  uint32_t retryCount2;     // not handed to the transport
  uint32_t retryInterval2;  // to the transport (extended retry record)
  uint64_t extNum;          // entries in pExt; 0 when none
  tagPipsConfigExt* pExt;
} tagPipsConfig;

// One element of a flag-selected text list; pText is strdup'ed by the plug-in.
typedef struct _tagPipsIString {
  char* pText;
  uint64_t flag;
} tagPipsIString;

// Progress callback of a synchronous job; a non-zero result stops the running step and becomes
// its result.
typedef unsigned (*PFN_PIPS_PROGRESS)(const char* text, unsigned value, void* user);

typedef struct tagPIPS_PROGRESS_CALLBACK_INFO {
  PFN_PIPS_PROGRESS pfnProgress;
  void* pUserData;
  uint32_t intervalMs;  // pause after each call
} tagPIPS_PROGRESS_CALLBACK_INFO;

#pragma pack(pop)

static_assert(sizeof(tagPipsConfigExt) == 8);
static_assert(offsetof(tagPipsConfigExt, first) == 0);
static_assert(offsetof(tagPipsConfigExt, second) == 4);

static_assert(sizeof(tagPipsConfig) == 316);
static_assert(offsetof(tagPipsConfig, portType) == 0);
static_assert(offsetof(tagPipsConfig, portName) == 4);
static_assert(offsetof(tagPipsConfig, pfnCancelCheck) == 260);
static_assert(offsetof(tagPipsConfig, pCancelCheckArg) == 268);
static_assert(offsetof(tagPipsConfig, locationId) == 276);
static_assert(offsetof(tagPipsConfig, nicIndex) == 280);
static_assert(offsetof(tagPipsConfig, retryCount) == 284);
static_assert(offsetof(tagPipsConfig, retryInterval) == 288);
static_assert(offsetof(tagPipsConfig, retryCount2) == 292);
static_assert(offsetof(tagPipsConfig, retryInterval2) == 296);
static_assert(offsetof(tagPipsConfig, extNum) == 300);
static_assert(offsetof(tagPipsConfig, pExt) == 308);

static_assert(sizeof(tagPipsIString) == 16);
static_assert(offsetof(tagPipsIString, pText) == 0);
static_assert(offsetof(tagPipsIString, flag) == 8);

static_assert(sizeof(tagPIPS_PROGRESS_CALLBACK_INFO) == 20);
static_assert(offsetof(tagPIPS_PROGRESS_CALLBACK_INFO, pfnProgress) == 0);
static_assert(offsetof(tagPIPS_PROGRESS_CALLBACK_INFO, pUserData) == 8);
static_assert(offsetof(tagPIPS_PROGRESS_CALLBACK_INFO, intervalMs) == 16);

// Connection types (low 16 bits of portType).
enum : uint32_t {
  PIPS_PORT_IPV4 = 1,
  PIPS_PORT_IPV6 = 2,
  PIPS_PORT_USB = 3,
  PIPS_PORT_USB_ALT = 5,  // treated like USB by the exclusive-connection rule
  PIPS_PORT_BONJOUR = 6,  // Bonjour instance name, resolved first
  PIPS_PORT_TYPE_MASK = 0xFFFF,
};

// Option bits of portType read by the command layer (all bits also reach the transport).
enum : uint32_t {
  PIPS_PORTOPT_PRECHECK_FAIL_IGNORED = 0x10000,  // a failing pre-check exchange does not stop
  PIPS_PORTOPT_PRECHECK_SKIP = 0x20000,          // pre-check skipped
  PIPS_PORTOPT_NOT_EXCLUSIVE = 0x40000,          // USB connection counts as shared
};

// Result codes of the printer-facing exports and of the command layer (0 success).
enum : uint32_t {
  PIPS_SUCCESS = 0,
  PIPS_ERR_GENERAL = 1,
  PIPS_ERR_BUSY = 2,  // pre-check found the printer busy; transport code 2
  PIPS_ERR_TRANSPORT_3 = 3,
  PIPS_ERR_TIMEOUT = 4,  // repeated by the sequence layer
  PIPS_ERR_TRANSPORT_5 = 5,
  PIPS_ERR_PARAMETER = 6,
  PIPS_ERR_NO_MEMORY = 7,
  PIPS_ERR_INVALID_RESPONSE = 8,
  PIPS_ERR_BUFFER_TOO_SMALL = 9,
  PIPS_ERR_NOT_FOUND = 10,  // nothing to return / optional item absent
  PIPS_ERR_EMPTY_VALUE = 11,
  PIPS_ERR_TRANSPORT_9 = 12,
  // "NG" answers, by "qolt:response_detail".
  PIPS_ERR_NG_NO_DETAIL = 15,
  PIPS_ERR_NG_PARAMETER = 16,
  PIPS_ERR_NG_AUTHENTICATION = 17,
  PIPS_ERR_NG_AUTHENTICATION_REQUIRED = 18,
  PIPS_ERR_NG_OUT_OF_RANGE = 19,
  PIPS_ERR_NG_SUSPENDED = 20,
  PIPS_ERR_NG_DEVICE_USE_OTHER_JOB = 21,
  PIPS_ERR_NG_WAKEUP = 22,
  PIPS_ERR_NG_ILLEGAL_JOBID = 23,
  PIPS_ERR_NG_NOT_SUPPORTED = 25,
  PIPS_ERR_TRANSPORT_10 = 27,
  PIPS_ERR_NG_INITIALIZING = 28,
  PIPS_ERR_NG_SHUTTING_DOWN = 29,
  PIPS_ERR_TRANSPORT_11 = 30,
  PIPS_ERR_WRITE_NO_FOLDER = 31,
  PIPS_ERR_TIMEOUT_2 = 32,  // transport code 12; repeated by the sequence layer
  PIPS_ERR_WRITE_EXISTS = 33,
  PIPS_ERR_WRITE_PERMISSION = 34,
  PIPS_ERR_WRITE_NO_SPACE = 35,
  PIPS_ERR_TRANSPORT_13 = 36,
  // Media jobs.
  PIPS_ERR_JOB_ERROR = 40,
  PIPS_ERR_JOB_CANCELLED = 41,
  PIPS_ERR_JOB_TIMEOUT = 42,
  PIPS_ERR_JOB_ABANDONED = 43,
  // Bonjour name resolution.
  PIPS_ERR_BONJOUR_NOT_FOUND = 65573,  // nothing found, lookup timed out, or no address
  PIPS_ERR_BONJOUR_TRY_AGAIN = 65574,  // temporary failure
  PIPS_ERR_BONJOUR_OTHER = 65575,
};

inline constexpr bool pipsIsTimeout(uint32_t code) {
  return code == PIPS_ERR_TIMEOUT || code == PIPS_ERR_TIMEOUT_2;
}
