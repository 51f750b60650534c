#pragma once
// Administration-utility plug-in "qelbcladmutil.plugin": usage counters, supported languages,
// number conversion and the online manual; and the two calls of the outside usage-survey
// bundle "KQPLMLIB.bundle" that the plug-in makes. Records are byte-packed, little-endian.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One localization of the calling application, filled by GetSupportedLanguages.
typedef struct _tag_LANGINFO {
  uint16_t langId;        // Windows language identifier
  char langName[64];      // always empty
  char shortSymbol[3];    // "JP", "EN", ...; empty when the language has none
  char localization[32];  // the localization identifier as the bundle lists it
} tag_LANGINFO;

// Result holder of auStringToInt: the plug-in writes the first 2, 4 or 8 bytes.
typedef union _tag_AUINT {
  uint16_t u16;
  int16_t s16;
  uint32_t u32;
  int32_t s32;
  uint64_t u64;
  int64_t s64;
} tag_AUINT;

#pragma pack(pop)

static_assert(sizeof(tag_LANGINFO) == 101);
static_assert(offsetof(tag_LANGINFO, langId) == 0);
static_assert(offsetof(tag_LANGINFO, langName) == 2);
static_assert(offsetof(tag_LANGINFO, shortSymbol) == 66);
static_assert(offsetof(tag_LANGINFO, localization) == 69);
static_assert(sizeof(tag_AUINT) == 8);

// auStringToInt kinds: the low bits give the width in bytes, 0x1000 marks a signed result.
enum : unsigned {
  AU_KIND_UINT16 = 2,
  AU_KIND_UINT32 = 4,
  AU_KIND_UINT64 = 8,
  AU_KIND_SIGNED = 0x1000,
  AU_KIND_INT16 = 0x1002,
  AU_KIND_INT32 = 0x1004,
  AU_KIND_INT64 = 0x1008,
};

// GetSupportedLanguages results.
enum : unsigned {
  AU_S_OK = 0,
  AU_E_NOBUNDLE = 1,
  AU_E_INVALIDARG = 2,
  AU_E_NOLOCALIZATION = 3,
  AU_E_MOREDATA = 4,
};

extern "C" {

// Usage counters: 0 success, -1 failure, -2 refused operation order.
int ALM_Initialize(void** handle, const char* name, const char* version, const char** countKeys,
                   unsigned countKeyCount, const char** stringKeys, unsigned stringKeyCount);
int ALM_CountUp(void* handle, const char* tag);
int ALM_SetString(void* handle, const char* tag, const char* text);
int ALM_SetCount(void* handle, const char* tag, unsigned count);
int ALM_SetCountEx(void* handle, const char* tag, unsigned count, unsigned mcount, unsigned option);
int ALM_Terminate(void** handle);

// Languages of the calling application's main bundle; *count is the capacity in, the number of
// localizations out.
unsigned GetSupportedLanguages(tag_LANGINFO* records, uint64_t* count);

// 0 converted, 1 not a number of that kind, 2 bad arguments.
unsigned auStringToInt(unsigned radix, unsigned kind, const char* text, tag_AUINT* out);

// 1 when the manual's address was built and handed to the default browser, else 0.
int StartWebManual(void* reserved, const char* baseUrl, const char* separator, const char* query,
                   const char* model, const char* versionItem, uint16_t languageId, const char* contentItem,
                   const char* pageItem);

// The survey bundle loaded by the count-file data set (null when none), and the option the
// survey collection hands to the survey bundle (0, never changed).
extern void* libBundle;
extern uint32_t OptionMask;

// Calls exported by the outside usage-survey bundle "KQPLMLIB.bundle" (non-zero = yes).
// The bundle lives at <group container>/Library/Application Support/NWP/Plugins/.
int KQPLM_isSupported(uint32_t option);
int KQPLM_writeAppInfoWithContents(const char* contents, const char* name, uint32_t option);

typedef int (*PFN_KQPLM_isSupported)(uint32_t option);
typedef int (*PFN_KQPLM_writeAppInfoWithContents)(const char* contents, const char* name, uint32_t option);

}  // extern "C"
