#pragma once
// Records and exports of the maintenance plug-in "qelbclMaintenance.plugin": test-print jobs,
// their status and cancel, the maintenance capabilities and the test-print sync type.
// Records are byte-packed, little-endian, with 64-bit pointers; offsets are interface.

#include <cstddef>
#include <cstdint>

#include "velmora/pips_config.h"

#define PM_BUNDLE_NAME "qelbclMaintenance.plugin"

#pragma pack(push, 1)

// The caller's test-print request; the plug-in only reads it.
typedef struct _tag_JOB_TESTPRINT_PRAM_t {
  uint32_t typeNo;            // a type number of TestprintTypes
  char papertype[256];        // empty: not sent
  char customPapertype[256];  // sent only together with a non-empty papertype
  char inputbin[256];         // empty: not sent
  uint32_t tempBuffer;        // 1 "ON", 0 "OFF", anything else: not sent
} tag_JOB_TESTPRINT_PRAM_t;

// A test-print request followed by an optional paper size.
typedef struct _tagPMTestPrintParamEx {
  tag_JOB_TESTPRINT_PRAM_t param;
  const char* pPapersize;  // sent as "qolt:papersize" when set and not empty
  uint64_t reserved;       // zero, not read
} tagPMTestPrintParamEx;

// The job argument of pmTestPrint.
typedef struct _tagPMJobParam {
  uint32_t jobType;  // the test-print exports put 0; not read
  tagPMTestPrintParamEx* pParam;
} tagPMJobParam;

// One row of the exported table TestprintTypes (4 bytes of padding after the number).
typedef struct _tagPMTestprintType {
  uint32_t typeNo;
  uint32_t padding;
  const char* name;  // the value of "qolt:type"
} tagPMTestprintType;

// Cleaning and roller-cleaning capability entries (never filled in this system).
typedef struct _tag_CLEANING_CAP_t {
  uint32_t value;
  char* pText;  // owned by the entry
} tag_CLEANING_CAP_t;

typedef struct _tag_ROLLER_CLEANING_CAP_t {
  uint32_t value;
  char* pText;  // owned by the entry
} tag_ROLLER_CLEANING_CAP_t;

// One test-print capability (a "qolt:type" child of "qolt:TestPrint"); texts are strdup copies.
typedef struct _tag_TESTPRINT_CAP_t {
  uint32_t typeNo;  // 0 when absent or not in TestprintTypes
  char* pPapertype;
  char* pCustomPapertype;
  char* pInputbin;
  char* pPapersize;
  uint32_t papernum;
  uint32_t id;
} tag_TESTPRINT_CAP_t;

// Three lists, each an array (new[]) and its count; only the test-print list is ever filled.
typedef struct _tagPMCapabilityInfo {
  tag_CLEANING_CAP_t* pCleaning;
  uint64_t cleaningNum;
  tag_ROLLER_CLEANING_CAP_t* pRollerCleaning;
  uint64_t rollerCleaningNum;
  tag_TESTPRINT_CAP_t* pTestprint;
  uint64_t testprintNum;
} tagPMCapabilityInfo;

#pragma pack(pop)

static_assert(sizeof(tag_JOB_TESTPRINT_PRAM_t) == 776);
static_assert(offsetof(tag_JOB_TESTPRINT_PRAM_t, typeNo) == 0);
static_assert(offsetof(tag_JOB_TESTPRINT_PRAM_t, papertype) == 4);
static_assert(offsetof(tag_JOB_TESTPRINT_PRAM_t, customPapertype) == 260);
static_assert(offsetof(tag_JOB_TESTPRINT_PRAM_t, inputbin) == 516);
static_assert(offsetof(tag_JOB_TESTPRINT_PRAM_t, tempBuffer) == 772);

static_assert(sizeof(tagPMTestPrintParamEx) == 792);
static_assert(offsetof(tagPMTestPrintParamEx, param) == 0);
static_assert(offsetof(tagPMTestPrintParamEx, pPapersize) == 776);
static_assert(offsetof(tagPMTestPrintParamEx, reserved) == 784);

static_assert(sizeof(tagPMJobParam) == 12);
static_assert(offsetof(tagPMJobParam, jobType) == 0);
static_assert(offsetof(tagPMJobParam, pParam) == 4);

static_assert(sizeof(tagPMTestprintType) == 16);
static_assert(offsetof(tagPMTestprintType, typeNo) == 0);
static_assert(offsetof(tagPMTestprintType, name) == 8);

static_assert(sizeof(tag_CLEANING_CAP_t) == 12);
static_assert(offsetof(tag_CLEANING_CAP_t, pText) == 4);
static_assert(sizeof(tag_ROLLER_CLEANING_CAP_t) == 12);
static_assert(offsetof(tag_ROLLER_CLEANING_CAP_t, pText) == 4);

static_assert(sizeof(tag_TESTPRINT_CAP_t) == 44);
static_assert(offsetof(tag_TESTPRINT_CAP_t, typeNo) == 0);
static_assert(offsetof(tag_TESTPRINT_CAP_t, pPapertype) == 4);
static_assert(offsetof(tag_TESTPRINT_CAP_t, pCustomPapertype) == 12);
static_assert(offsetof(tag_TESTPRINT_CAP_t, pInputbin) == 20);
static_assert(offsetof(tag_TESTPRINT_CAP_t, pPapersize) == 28);
static_assert(offsetof(tag_TESTPRINT_CAP_t, papernum) == 36);
static_assert(offsetof(tag_TESTPRINT_CAP_t, id) == 40);

static_assert(sizeof(tagPMCapabilityInfo) == 48);
static_assert(offsetof(tagPMCapabilityInfo, pCleaning) == 0);
static_assert(offsetof(tagPMCapabilityInfo, cleaningNum) == 8);
static_assert(offsetof(tagPMCapabilityInfo, pRollerCleaning) == 16);
static_assert(offsetof(tagPMCapabilityInfo, rollerCleaningNum) == 24);
static_assert(offsetof(tagPMCapabilityInfo, pTestprint) == 32);
static_assert(offsetof(tagPMCapabilityInfo, testprintNum) == 40);

inline constexpr unsigned PM_TESTPRINT_TYPE_COUNT = 19;

// Test-print kinds (type numbers of TestprintTypes).
enum : uint32_t {
  PM_TESTPRINT_NOZZLE_CHECK = 1,
  PM_TESTPRINT_AUTO_REGISTRATION = 2,
  PM_TESTPRINT_AUTO_REGISTRATION_DETAIL = 3,
  PM_TESTPRINT_MANUAL_REGISTRATION = 4,
  PM_TESTPRINT_SIMPLE_AUTO_REGISTRATION = 5,
  PM_TESTPRINT_REGI_CHECK = 6,
  PM_TESTPRINT_MEDIUM_SETTING_LIST = 7,
  PM_TESTPRINT_STATUS = 8,
  PM_TESTPRINT_JOB_LOG = 9,
  PM_TESTPRINT_MENU_MAP = 10,
  PM_TESTPRINT_SERVICE_PRINT = 11,
  PM_TESTPRINT_CALIBRATION = 12,
  PM_TESTPRINT_LF_ADJUST = 13,
  PM_TESTPRINT_AUTO_DISTINCTION = 14,
  PM_TESTPRINT_CALIBRATION_TARGET = 15,
  PM_TESTPRINT_PTH = 16,
  PM_TESTPRINT_LF_CORRECTION = 17,
  PM_TESTPRINT_HALF_AUTO_REGISTRATION = 18,
  PM_TESTPRINT_LF_ADJUST_2 = 19,
};

// tempBuffer values.
enum : uint32_t {
  PM_TEMP_BUFFER_OFF = 0,
  PM_TEMP_BUFFER_ON = 1,
};

// Printer result (out value of the job exports): 0 "OK", the kept detail codes, 1 any other
// detail, 100 no valid answer read.
enum : unsigned int {
  PM_PRINTER_OK = 0,
  PM_PRINTER_GENERAL = 1,
  PM_PRINTER_DEVICE_USE_OTHER_JOB = 10,
  PM_PRINTER_PARAMETER_ERROR = 11,
  PM_PRINTER_ILLEGAL_JOBID = 16,
  PM_PRINTER_INITIALIZING = 19,
  PM_PRINTER_SUSPENDED = 20,
  PM_PRINTER_NO_ANSWER = 100,
};

// Job status (out value of pmGetJobExecStatus). 10 to 13 and 0 to 2 are also the values the
// progress callback of a synchronous test print receives (99: an unknown progress word).
enum : unsigned int {
  PM_JOB_SUCCESS = 0,
  PM_JOB_ERROR = 1,
  PM_JOB_CANCELLED = 2,
  PM_JOB_WARNING = 3,
  PM_JOB_PROCESSING = 10,
  PM_JOB_CANCELING = 11,
  PM_JOB_STOPPED = 12,
  PM_JOB_BUSYING = 13,
  PM_JOB_UNKNOWN = 14,
  PM_JOB_ILLEGAL_WORD = 99,
};

// Request and out flags of pmGetCapabilityInfo.
enum : unsigned int {
  PM_GET_CAPABILITY_TESTPRINT = 0x4,
};

// Sync type (out value of pmGetTestPrintSyncType).
enum : unsigned int {
  PM_SYNC_TYPE_IMMEDIATE = 0,         // the end-job request of a test print is answered at once
  PM_SYNC_TYPE_AFTER_COMPLETION = 1,  // answered only after the job has completed
};

// Exported by the plug-in (its sources are built with hidden visibility).
#define PM_API __attribute__((visibility("default")))

extern "C" {

PM_API extern const tagPMTestprintType TestprintTypes[PM_TESTPRINT_TYPE_COUNT];

// Test prints. *jobId receives a text allocated by the plug-in (free it with pmReleaseJobID,
// also after a failed exchange); *printerResult the printer result.
PM_API unsigned int pmExecJobTestPrint(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                       char** jobId, unsigned int* printerResult);
// progress may be null; its callback runs on the caller's thread while the end answer is awaited,
// and a non-zero answer stops the wait.
PM_API unsigned int pmExecJobTestPrintS(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                        char** jobId, unsigned int* printerResult,
                                        tagPIPS_PROGRESS_CALLBACK_INFO* progress);
PM_API unsigned int pmTestPrint(const tagPipsConfig* config, const tagPMJobParam* job, char** jobId,
                                unsigned int* printerResult, tagPIPS_PROGRESS_CALLBACK_INFO* progress);
PM_API void pmReleaseJobID(char* jobId);

// Job status and cancel.
PM_API unsigned int pmGetJobExecStatus(const tagPipsConfig* config, const char* jobId, unsigned int* status,
                                       unsigned int* printerResult);
PM_API unsigned int pmCancelJob(const tagPipsConfig* config, const char* jobId, unsigned int* printerResult);

// Capabilities (flags in: what to read; out: what was filled) and the sync type.
PM_API unsigned int pmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                        unsigned int* flags);
PM_API void pmReleaseCapabilityInfo(tagPMCapabilityInfo* info);
PM_API unsigned int pmGetTestPrintSyncType(const tagPipsConfig* config, unsigned int* syncType);

}  // extern "C"

// Function types for callers that bind the exports by name.
typedef unsigned int (*PFN_pmExecJobTestPrint)(const tagPipsConfig*, const tag_JOB_TESTPRINT_PRAM_t*, char**,
                                               unsigned int*);
typedef unsigned int (*PFN_pmExecJobTestPrintS)(const tagPipsConfig*, const tag_JOB_TESTPRINT_PRAM_t*, char**,
                                                unsigned int*, tagPIPS_PROGRESS_CALLBACK_INFO*);
typedef unsigned int (*PFN_pmTestPrint)(const tagPipsConfig*, const tagPMJobParam*, char**, unsigned int*,
                                        tagPIPS_PROGRESS_CALLBACK_INFO*);
typedef void (*PFN_pmReleaseJobID)(char*);
typedef unsigned int (*PFN_pmGetJobExecStatus)(const tagPipsConfig*, const char*, unsigned int*,
                                               unsigned int*);
typedef unsigned int (*PFN_pmCancelJob)(const tagPipsConfig*, const char*, unsigned int*);
typedef unsigned int (*PFN_pmGetCapabilityInfo)(const tagPipsConfig*, tagPMCapabilityInfo**, unsigned int*);
typedef void (*PFN_pmReleaseCapabilityInfo)(tagPMCapabilityInfo*);
typedef unsigned int (*PFN_pmGetTestPrintSyncType)(const tagPipsConfig*, unsigned int*);
