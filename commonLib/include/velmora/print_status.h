#pragma once
// Records and exports of the print-status plug-in "qelbclPrint.plugin": printer status,
// capabilities, flag-selected texts, queued jobs and job details, paper sizes, raw answers and
// the firmware update. Every record is byte-packed; its size and offsets are the interface.
// Texts and lists inside the records the plug-in allocates are freed only by its release exports.

#include <cstddef>
#include <cstdint>

#include "velmora/pips_config.h"

#pragma pack(push, 1)

// One answer element that carries exactly one attribute.
typedef struct _ELEMENT_ATTRIBUTE_PAIR {
  char* pElement;    // copy of the element's text
  char* pAttribute;  // copy of the value of its one attribute
} ELEMENT_ATTRIBUTE_PAIR;

// The values of one answer element split at a separator character.
typedef struct _VALUE_LIST {
  char** ppValue;  // array form of new; each entry a copy of one value
  uint32_t num;
} VALUE_LIST;

// One "qolt:item" of "qolt:status_detail_list".
typedef struct _tagPPStatusDetailListItem {
  uint32_t itemId;         // attribute "id", decimal
  uint32_t severity;       // "qolt:severity", hexadecimal
  char* pSummary;          // "qolt:summary"
  uint32_t errorCode;      // "qolt:error_code", hexadecimal
  uint32_t suffixCode;     // "qolt:suffix_code", decimal
  char** ppAdditionalInk;  // every "qolt:color" below the first "qolt:additional_info"
  uint32_t additionalInkNum;
} tagPPStatusDetailListItem;

// One "qolt:ink" of "qolt:marker_info".
typedef struct _tagPPMarkerInfoItem {
  char* pModel;
  char* pColor;
  char* pIcon;
  uint32_t capacity;
  int32_t level;
  char* pTca;  // "vzq:tca"
  uint32_t order;
} tagPPMarkerInfoItem;

// One "qolt:item" of "qolt:inputbin_status".
typedef struct _tagPPInputbinStatusItem {
  char* pPhysicalInputbin;     // attribute "physicalinputbin"
  char* pDetectionPosition;    // "detection\0position\0\0"
  char* pDetectedOrientation;  // "qolt:detected_orientation"
  int32_t lingerPercent;
  int32_t lingerLength;
} tagPPInputbinStatusItem;

typedef struct _tagPPStatusInfo {
  char* pStatus;
  tagPPStatusDetailListItem* pStatusDetailListItem;
  uint32_t statusDetailListNum;
  tagPPMarkerInfoItem* pMarkerInfoItem;
  uint32_t markerInfoNum;
  ELEMENT_ATTRIBUTE_PAIR* pCurrentPaperType;  // paper type (element) per physical input bin (attribute)
  uint32_t currentPaperTypeNum;
  tagPPInputbinStatusItem* pInputbinStatusItem;
  uint32_t inputbinStatusNum;
  ELEMENT_ATTRIBUTE_PAIR* pCurrentCustomPaperType;
  uint32_t currentCustomPaperTypeNum;
} tagPPStatusInfo;

typedef struct _tagPPCapabilityInfo {
  VALUE_LIST inputbinList;
  VALUE_LIST physicalInputbinList;
  ELEMENT_ATTRIBUTE_PAIR* pInputbinId;  // "qolt:inputbinid" per attribute "inputbin"
  uint32_t inputbinIdNum;
  ELEMENT_ATTRIBUTE_PAIR* pPhysicalInputbinId;  // "qolt:physicalinputbinid" per "physicalinputbin"
  uint32_t physicalInputbinIdNum;
  uint8_t reserved[12];
  ELEMENT_ATTRIBUTE_PAIR* pInputbinLogicalName;  // "qolt:inputbin_logical_name" per "inputbin"
  uint32_t inputbinLogicalNameNum;
  ELEMENT_ATTRIBUTE_PAIR* pPhysicalInputbinLogicalName;  // ... per "physicalinputbin"
  uint32_t physicalInputbinLogicalNameNum;
  VALUE_LIST rollMediaWidthList;
  VALUE_LIST papersizeList;
} tagPPCapabilityInfo;

// One row of the flag tables of PPGetStatuses and PPGetCapabilities.
typedef struct _SFlagsAndNames {
  uint64_t flag;
  const char* name;
} SFlagsAndNames;

// Details of one job, filled into the caller's array. Texts are NUL-terminated in their width.
typedef struct _tagPPJOB_DETAIL {
  char jobId[32];
  char jobName[256];
  char userName[129];
  char computerName[65];
  char jobDescription[65];
  uint32_t impressionNum;
  uint32_t jobCopies;
  uint32_t jobDataSize;
  char inputbin[32];
  char papertype[128];
  char customPapertype[128];
  char hostselectedPaperType[128];
  char papersize[128];
  uint32_t papersizeCustomWidth;
  uint32_t papersizeCustomHeight;
  char paperOrient[32];
  char jobPrintQuality[32];
  char jobPrintPurpose[32];
  char jobProgress[32];  // "qolt:jobprogress", or "qolt:jobcompletion_status" of a completed job
  char state[32];
  char reason[64];
  char sheetStatus[32];
  uint32_t completeImpression;
  char printStartDatetime[32];
  uint32_t estimateTimePage;
  char inputbinLogicalName[32];
} tagPPJOB_DETAIL;

// Paper size currently set on one physical input bin.
typedef struct _tagPP_PAPERSIZE_INFO {
  uint32_t width;
  uint32_t height;
  char papersize[256];
} tagPP_PAPERSIZE_INFO;

// What the printer can do with one paper size.
typedef struct _tagPP_PAPERSIZE_CAP {
  uint32_t papersizeSize[2];
  uint32_t printareaBorder[2];
  uint32_t printareaBorderless[2];
  uint32_t printareaDuplex[2];
  int32_t marginBorder[4];      // second, first, fourth, third value of the answer's list
  int32_t marginBorderless[4];  // likewise
  char availableInputbin[256];
} tagPP_PAPERSIZE_CAP;

typedef struct _tagpipsSize {
  uint32_t width;
  uint32_t height;
} tagpipsSize;

#pragma pack(pop)

static_assert(sizeof(ELEMENT_ATTRIBUTE_PAIR) == 16);
static_assert(offsetof(ELEMENT_ATTRIBUTE_PAIR, pElement) == 0);
static_assert(offsetof(ELEMENT_ATTRIBUTE_PAIR, pAttribute) == 8);

static_assert(sizeof(VALUE_LIST) == 12);
static_assert(offsetof(VALUE_LIST, ppValue) == 0);
static_assert(offsetof(VALUE_LIST, num) == 8);

static_assert(sizeof(tagPPStatusDetailListItem) == 36);
static_assert(offsetof(tagPPStatusDetailListItem, itemId) == 0);
static_assert(offsetof(tagPPStatusDetailListItem, severity) == 4);
static_assert(offsetof(tagPPStatusDetailListItem, pSummary) == 8);
static_assert(offsetof(tagPPStatusDetailListItem, errorCode) == 16);
static_assert(offsetof(tagPPStatusDetailListItem, suffixCode) == 20);
static_assert(offsetof(tagPPStatusDetailListItem, ppAdditionalInk) == 24);
static_assert(offsetof(tagPPStatusDetailListItem, additionalInkNum) == 32);

static_assert(sizeof(tagPPMarkerInfoItem) == 44);
static_assert(offsetof(tagPPMarkerInfoItem, pModel) == 0);
static_assert(offsetof(tagPPMarkerInfoItem, pColor) == 8);
static_assert(offsetof(tagPPMarkerInfoItem, pIcon) == 16);
static_assert(offsetof(tagPPMarkerInfoItem, capacity) == 24);
static_assert(offsetof(tagPPMarkerInfoItem, level) == 28);
static_assert(offsetof(tagPPMarkerInfoItem, pTca) == 32);
static_assert(offsetof(tagPPMarkerInfoItem, order) == 40);

static_assert(sizeof(tagPPInputbinStatusItem) == 32);
static_assert(offsetof(tagPPInputbinStatusItem, pPhysicalInputbin) == 0);
static_assert(offsetof(tagPPInputbinStatusItem, pDetectionPosition) == 8);
static_assert(offsetof(tagPPInputbinStatusItem, pDetectedOrientation) == 16);
static_assert(offsetof(tagPPInputbinStatusItem, lingerPercent) == 24);
static_assert(offsetof(tagPPInputbinStatusItem, lingerLength) == 28);

static_assert(sizeof(tagPPStatusInfo) == 68);
static_assert(offsetof(tagPPStatusInfo, pStatus) == 0);
static_assert(offsetof(tagPPStatusInfo, pStatusDetailListItem) == 8);
static_assert(offsetof(tagPPStatusInfo, statusDetailListNum) == 16);
static_assert(offsetof(tagPPStatusInfo, pMarkerInfoItem) == 20);
static_assert(offsetof(tagPPStatusInfo, markerInfoNum) == 28);
static_assert(offsetof(tagPPStatusInfo, pCurrentPaperType) == 32);
static_assert(offsetof(tagPPStatusInfo, currentPaperTypeNum) == 40);
static_assert(offsetof(tagPPStatusInfo, pInputbinStatusItem) == 44);
static_assert(offsetof(tagPPStatusInfo, inputbinStatusNum) == 52);
static_assert(offsetof(tagPPStatusInfo, pCurrentCustomPaperType) == 56);
static_assert(offsetof(tagPPStatusInfo, currentCustomPaperTypeNum) == 64);

static_assert(sizeof(tagPPCapabilityInfo) == 108);
static_assert(offsetof(tagPPCapabilityInfo, inputbinList) == 0);
static_assert(offsetof(tagPPCapabilityInfo, physicalInputbinList) == 12);
static_assert(offsetof(tagPPCapabilityInfo, pInputbinId) == 24);
static_assert(offsetof(tagPPCapabilityInfo, inputbinIdNum) == 32);
static_assert(offsetof(tagPPCapabilityInfo, pPhysicalInputbinId) == 36);
static_assert(offsetof(tagPPCapabilityInfo, physicalInputbinIdNum) == 44);
static_assert(offsetof(tagPPCapabilityInfo, reserved) == 48);
static_assert(offsetof(tagPPCapabilityInfo, pInputbinLogicalName) == 60);
static_assert(offsetof(tagPPCapabilityInfo, inputbinLogicalNameNum) == 68);
static_assert(offsetof(tagPPCapabilityInfo, pPhysicalInputbinLogicalName) == 72);
static_assert(offsetof(tagPPCapabilityInfo, physicalInputbinLogicalNameNum) == 80);
static_assert(offsetof(tagPPCapabilityInfo, rollMediaWidthList) == 84);
static_assert(offsetof(tagPPCapabilityInfo, papersizeList) == 96);

static_assert(sizeof(SFlagsAndNames) == 16);
static_assert(offsetof(SFlagsAndNames, flag) == 0);
static_assert(offsetof(SFlagsAndNames, name) == 8);

static_assert(sizeof(tagPPJOB_DETAIL) == 1439);
static_assert(offsetof(tagPPJOB_DETAIL, jobId) == 0);
static_assert(offsetof(tagPPJOB_DETAIL, jobName) == 32);
static_assert(offsetof(tagPPJOB_DETAIL, userName) == 288);
static_assert(offsetof(tagPPJOB_DETAIL, computerName) == 417);
static_assert(offsetof(tagPPJOB_DETAIL, jobDescription) == 482);
static_assert(offsetof(tagPPJOB_DETAIL, impressionNum) == 547);
static_assert(offsetof(tagPPJOB_DETAIL, jobCopies) == 551);
static_assert(offsetof(tagPPJOB_DETAIL, jobDataSize) == 555);
static_assert(offsetof(tagPPJOB_DETAIL, inputbin) == 559);
static_assert(offsetof(tagPPJOB_DETAIL, papertype) == 591);
static_assert(offsetof(tagPPJOB_DETAIL, customPapertype) == 719);
static_assert(offsetof(tagPPJOB_DETAIL, hostselectedPaperType) == 847);
static_assert(offsetof(tagPPJOB_DETAIL, papersize) == 975);
static_assert(offsetof(tagPPJOB_DETAIL, papersizeCustomWidth) == 1103);
static_assert(offsetof(tagPPJOB_DETAIL, papersizeCustomHeight) == 1107);
static_assert(offsetof(tagPPJOB_DETAIL, paperOrient) == 1111);
static_assert(offsetof(tagPPJOB_DETAIL, jobPrintQuality) == 1143);
static_assert(offsetof(tagPPJOB_DETAIL, jobPrintPurpose) == 1175);
static_assert(offsetof(tagPPJOB_DETAIL, jobProgress) == 1207);
static_assert(offsetof(tagPPJOB_DETAIL, state) == 1239);
static_assert(offsetof(tagPPJOB_DETAIL, reason) == 1271);
static_assert(offsetof(tagPPJOB_DETAIL, sheetStatus) == 1335);
static_assert(offsetof(tagPPJOB_DETAIL, completeImpression) == 1367);
static_assert(offsetof(tagPPJOB_DETAIL, printStartDatetime) == 1371);
static_assert(offsetof(tagPPJOB_DETAIL, estimateTimePage) == 1403);
static_assert(offsetof(tagPPJOB_DETAIL, inputbinLogicalName) == 1407);

static_assert(sizeof(tagPP_PAPERSIZE_INFO) == 264);
static_assert(offsetof(tagPP_PAPERSIZE_INFO, width) == 0);
static_assert(offsetof(tagPP_PAPERSIZE_INFO, height) == 4);
static_assert(offsetof(tagPP_PAPERSIZE_INFO, papersize) == 8);

static_assert(sizeof(tagPP_PAPERSIZE_CAP) == 320);
static_assert(offsetof(tagPP_PAPERSIZE_CAP, papersizeSize) == 0);
static_assert(offsetof(tagPP_PAPERSIZE_CAP, printareaBorder) == 8);
static_assert(offsetof(tagPP_PAPERSIZE_CAP, printareaBorderless) == 16);
static_assert(offsetof(tagPP_PAPERSIZE_CAP, printareaDuplex) == 24);
static_assert(offsetof(tagPP_PAPERSIZE_CAP, marginBorder) == 32);
static_assert(offsetof(tagPP_PAPERSIZE_CAP, marginBorderless) == 48);
static_assert(offsetof(tagPP_PAPERSIZE_CAP, availableInputbin) == 64);

static_assert(sizeof(tagpipsSize) == 8);
static_assert(offsetof(tagpipsSize, width) == 0);
static_assert(offsetof(tagpipsSize, height) == 4);

// Request flags of PPGetStatusInfo (in and out).
enum : unsigned int {
  PP_GET_STATUS_STATUS = 0x1,
  PP_GET_STATUS_STATUSDETAILLIST = 0x2,
  PP_GET_STATUS_MARKERINFO = 0x4,
  PP_GET_STATUS_CURRENTPAPERTYPE = 0x8,
  PP_GET_STATUS_INPUTBINSTATUS = 0x10,
  PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE = 0x20,
};

// Request flags of PPGetCapabilityInfo (in and out; the manual-feed option is never set on return).
enum : unsigned int {
  PP_GET_CAPABILITY_BINCAP_INPUTBIN = 0x1,
  PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN = 0x2,
  PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME = 0x4,
  PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME = 0x8,
  PP_GET_CAPABILITY_BINCAP_INPUTBINID = 0x10,
  PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBINID = 0x20,
  PP_GET_CAPABILITY_MEDIACAP_SUPPORTROLLMEDIA = 0x10000,
  PP_GET_CAPABILITY_MEDIACAP_SUPPORTPAPERSIZE = 0x20000,
  PP_GET_CAPABILITY_OPTION_MANUAL_PAPERSIZE = 0x10000000,
};

// Kinds of PPGetJobDetail.
enum : unsigned int {
  PP_JOB_DETAIL_QUEUED = 0x1,     // "qolt:jobinfo"
  PP_JOB_DETAIL_COMPLETED = 0x2,  // "qolt:jobcompletion_info"
};

// Slot width of a job id (at most 31 characters and a NUL).
constexpr std::size_t PP_JOBID_SLOT_SIZE = 32;

// Exported by the plug-in (its sources are built with hidden visibility).
#define PP_API __attribute__((visibility("default")))

extern "C" {

// Status: flags 0 is refused with 6; on success *flags holds the items obtained.
PP_API unsigned int PPGetStatusInfo(const tagPipsConfig* config, tagPPStatusInfo** info, unsigned int* flags);
PP_API unsigned int PPReleaseStatusInfo(tagPPStatusInfo* info);

PP_API unsigned int PPGetCapabilityInfo(const tagPipsConfig* config, tagPPCapabilityInfo** info,
                                        unsigned int* flags);
PP_API unsigned int PPReleaseCapabilityInfo(tagPPCapabilityInfo* info);

// Flag-selected texts of the status and capability answers; freed with PPReleaseIString.
PP_API unsigned int PPGetStatuses(const tagPipsConfig* config, unsigned long long* flags,
                                  tagPipsIString** list, unsigned int* count);
PP_API unsigned int PPGetCapabilities(const tagPipsConfig* config, unsigned long long* flags,
                                      tagPipsIString** list, unsigned int* count);
PP_API void PPReleaseIString(tagPipsIString* list, unsigned int count);

PP_API extern const SFlagsAndNames STATUS_FLAGS_AND_NAMES[3];
PP_API extern const SFlagsAndNames CAPABILITY_FLAGS_AND_NAMES[4];

// Jobs: *count is the slot count in and the id count out (the needed count with result 9).
PP_API unsigned int PPGetQueuedJobId(const tagPipsConfig* config, char (*ids)[32], unsigned long* count);
PP_API unsigned int PPGetJobDetail(const tagPipsConfig* config, unsigned long* count, const char (*ids)[32],
                                   tagPPJOB_DETAIL* details, unsigned int kinds);

// Paper sizes.
PP_API unsigned int PPGetCurrentPapersizeInfo(const tagPipsConfig* config, const char* physicalInputbin,
                                              tagPP_PAPERSIZE_INFO* info);
PP_API unsigned int PPGetPapersizeCap(const tagPipsConfig* config, const char* papersize,
                                      tagPP_PAPERSIZE_CAP* cap);
PP_API unsigned int PPGetCustomPapersizeRange(const tagPipsConfig* config, const char* inputbin,
                                              tagpipsSize* minimum, tagpipsSize* maximum);

// Raw answers written to a file, and the firmware update.
PP_API unsigned int PPGetStatusRaw(const tagPipsConfig* config, const char* path);
PP_API unsigned int PPGetCapabilityRaw(const tagPipsConfig* config, const char* path);
PP_API unsigned int PPUpdateFirmware(const tagPipsConfig* config, const char* filePath,
                                     tagPIPS_PROGRESS_CALLBACK_INFO* progress, const char* jobName,
                                     unsigned int maxMemory);

}  // extern "C"

// Types of the exports, for callers that bind them by name.
using PFN_PPGetStatusInfo = decltype(&PPGetStatusInfo);
using PFN_PPReleaseStatusInfo = decltype(&PPReleaseStatusInfo);
using PFN_PPGetCapabilityInfo = decltype(&PPGetCapabilityInfo);
using PFN_PPReleaseCapabilityInfo = decltype(&PPReleaseCapabilityInfo);
using PFN_PPGetStatuses = decltype(&PPGetStatuses);
using PFN_PPGetCapabilities = decltype(&PPGetCapabilities);
using PFN_PPReleaseIString = decltype(&PPReleaseIString);
using PFN_PPGetQueuedJobId = decltype(&PPGetQueuedJobId);
using PFN_PPGetJobDetail = decltype(&PPGetJobDetail);
using PFN_PPGetCurrentPapersizeInfo = decltype(&PPGetCurrentPapersizeInfo);
using PFN_PPGetPapersizeCap = decltype(&PPGetPapersizeCap);
using PFN_PPGetCustomPapersizeRange = decltype(&PPGetCustomPapersizeRange);
using PFN_PPGetStatusRaw = decltype(&PPGetStatusRaw);
using PFN_PPGetCapabilityRaw = decltype(&PPGetCapabilityRaw);
using PFN_PPUpdateFirmware = decltype(&PPUpdateFirmware);
