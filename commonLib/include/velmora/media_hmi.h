#pragma once
// Records and exports of the media plug-in "qelbclMedia.plugin" for the HMI file, what one medium
// allows when printing on it. Byte-packed; sizes and offsets are the interface. Bit sets are those
// of the plug-in's setting maps ("color" 1, "monochrome" 2, "all" 0xFFFF, ...).
//
// The basic record `hmiData` and its entries are allocated with new / new[] and freed only by
// ReleaseHmiData; the extended family (_tagHMI_DATA_EX) with calloc / strdup, freed only by
// ReleaseHmiDataEx.

#include <cstddef>
#include <cstdint>

#include "velmora/media_mit.h"

#pragma pack(push, 1)

// ---- Basic record --------------------------------------------------------------------------------

typedef struct _printQuality {
  uint16_t type;               // attribute "type", quality map
  uint16_t defaultResolution;  // "availableresolution/@default", resolution map
  uint16_t resolutions;        // "availableresolution", resolution map
  char* pOutputIcc;            // "output_icc"; the empty text when absent
} printQuality;

typedef struct _printPurpose {
  uint16_t type;       // attribute "type", purpose map
  uint16_t qualities;  // "availableprintquality_rgb", quality map (0 when absent or empty)
  printQuality* pQualities;
  uint32_t qualityCount;
} printPurpose;

typedef struct _borderlessPrint {
  uint16_t type;      // attribute "type", borderless map
  uint16_t purposes;  // "availableprint_purpose", purpose map
  printPurpose* pPurposes;
  uint32_t purposeCount;
} borderlessPrint;

typedef struct _printColorMode {
  uint16_t type;        // attribute "type", colour map
  uint16_t borderless;  // "availableborderlessprint", borderless map
  borderlessPrint* pBorderless;
  uint32_t borderlessCount;
} printColorMode;

typedef struct _hmiData {
  char* pFormatVersion;
  uint8_t mediumCategory;  // low 8 bits of "medium_category" (14: a custom medium)
  char** ppInputBinIds;
  uint32_t inputBinIdCount;
  char* pDefaultInputBinId;
  uint8_t reserved[2];
  uint16_t printColorModes;  // "availableprintcolormode", colour map
  printColorMode* pPrintColorModes;
  uint32_t printColorModeCount;
} hmiData;

// ---- Extended record -----------------------------------------------------------------------------

typedef struct _tagPM_STRING_LIST {
  char** ppStrings;  // the fields of the element's text
  char* pDefault;    // points into ppStrings (not an allocation of its own); may be null
  uint32_t count;
} tagPM_STRING_LIST;

typedef struct _tagPRINT_QUALITY_EX {
  uint16_t type;
  uint64_t operationFlag;
  uint16_t resolutions;
  uint16_t defaultResolution;
  uint32_t resolutionCount;
  uint16_t bit;
  char* pOutputIcc;  // null when absent
  uint16_t clearCoats;
  uint16_t defaultClearCoat;
  uint32_t clearCoatCount;
  char* pAppFilterId;  // "<app filter id>\0<three-position text>\0\0"
} tagPRINT_QUALITY_EX;

typedef struct _tagPM_PRINTQUALITY_LIST {
  uint16_t qualities;
  uint16_t defaultQuality;
  uint32_t count;
  tagPRINT_QUALITY_EX* pEntries;
} tagPM_PRINTQUALITY_LIST;

typedef struct _tagPRINT_PURPOSE_EX {
  uint16_t type;
  uint64_t operationFlag;
  tagPM_STRING_LIST cartridges;
  tagPM_STRING_LIST duplexPrint;
  tagPM_STRING_LIST appPostcardMedia;
  tagPM_STRING_LIST hagakiAutoDuplexMode;
  tagPM_PRINTQUALITY_LIST rgb;
  tagPM_PRINTQUALITY_LIST cmyk4DLut;  // lies before the 1DLUT list, which is read first
  tagPM_PRINTQUALITY_LIST cmyk1DLut;
  tagPM_PRINTQUALITY_LIST index;
} tagPRINT_PURPOSE_EX;

typedef struct _tagBORDERLESS_PRINT_EX {
  uint16_t type;
  uint16_t purposes;
  uint16_t defaultPurpose;
  uint32_t count;
  tagPRINT_PURPOSE_EX* pEntries;
} tagBORDERLESS_PRINT_EX;

typedef struct _tagPRINT_COLOR_MODE_EX {
  uint16_t type;
  uint16_t borderless;
  uint16_t defaultBorderless;
  uint32_t count;
  tagBORDERLESS_PRINT_EX* pEntries;
} tagPRINT_COLOR_MODE_EX;

typedef struct _tagHMI_DATA_EX {
  uint32_t version;  // always 2
  uint64_t operationFlag;
  char* pFormatVersion;
  char* pMediumCategory;  // the text as written
  tagPM_STRING_LIST inputBinIds;
  tagPM_STRING_LIST unsupportedPaperSizes;
  tagPM_STRING_LIST recommendedPaperSizes25mm;
  uint32_t printAreaFirst;  // the print area's numbers in the order 1, 3, 2, 4
  uint32_t printAreaThird;
  uint32_t printAreaSecond;
  uint32_t printAreaFourth;
  tagPM_STRING_LIST blackInkTypes;
  uint16_t printColorModes;
  uint16_t defaultPrintColorMode;
  uint32_t printColorModeCount;
  tagPRINT_COLOR_MODE_EX* pPrintColorModes;
  uint64_t reserved;
} tagHMI_DATA_EX;

#pragma pack(pop)

static_assert(sizeof(printQuality) == 14);
static_assert(offsetof(printQuality, type) == 0);
static_assert(offsetof(printQuality, defaultResolution) == 2);
static_assert(offsetof(printQuality, resolutions) == 4);
static_assert(offsetof(printQuality, pOutputIcc) == 6);
static_assert(sizeof(printPurpose) == 16);
static_assert(offsetof(printPurpose, qualities) == 2);
static_assert(offsetof(printPurpose, pQualities) == 4);
static_assert(offsetof(printPurpose, qualityCount) == 12);
static_assert(sizeof(borderlessPrint) == 16);
static_assert(offsetof(borderlessPrint, purposes) == 2);
static_assert(offsetof(borderlessPrint, pPurposes) == 4);
static_assert(offsetof(borderlessPrint, purposeCount) == 12);
static_assert(sizeof(printColorMode) == 16);
static_assert(offsetof(printColorMode, borderless) == 2);
static_assert(offsetof(printColorMode, pBorderless) == 4);
static_assert(offsetof(printColorMode, borderlessCount) == 12);
static_assert(sizeof(hmiData) == 45);
static_assert(offsetof(hmiData, pFormatVersion) == 0);
static_assert(offsetof(hmiData, mediumCategory) == 8);
static_assert(offsetof(hmiData, ppInputBinIds) == 9);
static_assert(offsetof(hmiData, inputBinIdCount) == 17);
static_assert(offsetof(hmiData, pDefaultInputBinId) == 21);
static_assert(offsetof(hmiData, reserved) == 29);
static_assert(offsetof(hmiData, printColorModes) == 31);
static_assert(offsetof(hmiData, pPrintColorModes) == 33);
static_assert(offsetof(hmiData, printColorModeCount) == 41);

static_assert(sizeof(tagPM_STRING_LIST) == 20);
static_assert(offsetof(tagPM_STRING_LIST, pDefault) == 8);
static_assert(offsetof(tagPM_STRING_LIST, count) == 16);
static_assert(sizeof(tagPRINT_QUALITY_EX) == 44);
static_assert(offsetof(tagPRINT_QUALITY_EX, operationFlag) == 2);
static_assert(offsetof(tagPRINT_QUALITY_EX, resolutions) == 10);
static_assert(offsetof(tagPRINT_QUALITY_EX, defaultResolution) == 12);
static_assert(offsetof(tagPRINT_QUALITY_EX, resolutionCount) == 14);
static_assert(offsetof(tagPRINT_QUALITY_EX, bit) == 18);
static_assert(offsetof(tagPRINT_QUALITY_EX, pOutputIcc) == 20);
static_assert(offsetof(tagPRINT_QUALITY_EX, clearCoats) == 28);
static_assert(offsetof(tagPRINT_QUALITY_EX, defaultClearCoat) == 30);
static_assert(offsetof(tagPRINT_QUALITY_EX, clearCoatCount) == 32);
static_assert(offsetof(tagPRINT_QUALITY_EX, pAppFilterId) == 36);
static_assert(sizeof(tagPM_PRINTQUALITY_LIST) == 16);
static_assert(offsetof(tagPM_PRINTQUALITY_LIST, defaultQuality) == 2);
static_assert(offsetof(tagPM_PRINTQUALITY_LIST, count) == 4);
static_assert(offsetof(tagPM_PRINTQUALITY_LIST, pEntries) == 8);
static_assert(sizeof(tagPRINT_PURPOSE_EX) == 154);
static_assert(offsetof(tagPRINT_PURPOSE_EX, operationFlag) == 2);
static_assert(offsetof(tagPRINT_PURPOSE_EX, cartridges) == 10);
static_assert(offsetof(tagPRINT_PURPOSE_EX, duplexPrint) == 30);
static_assert(offsetof(tagPRINT_PURPOSE_EX, appPostcardMedia) == 50);
static_assert(offsetof(tagPRINT_PURPOSE_EX, hagakiAutoDuplexMode) == 70);
static_assert(offsetof(tagPRINT_PURPOSE_EX, rgb) == 90);
static_assert(offsetof(tagPRINT_PURPOSE_EX, cmyk4DLut) == 106);
static_assert(offsetof(tagPRINT_PURPOSE_EX, cmyk1DLut) == 122);
static_assert(offsetof(tagPRINT_PURPOSE_EX, index) == 138);
static_assert(sizeof(tagBORDERLESS_PRINT_EX) == 18);
static_assert(offsetof(tagBORDERLESS_PRINT_EX, purposes) == 2);
static_assert(offsetof(tagBORDERLESS_PRINT_EX, defaultPurpose) == 4);
static_assert(offsetof(tagBORDERLESS_PRINT_EX, count) == 6);
static_assert(offsetof(tagBORDERLESS_PRINT_EX, pEntries) == 10);
static_assert(sizeof(tagPRINT_COLOR_MODE_EX) == 18);
static_assert(offsetof(tagPRINT_COLOR_MODE_EX, borderless) == 2);
static_assert(offsetof(tagPRINT_COLOR_MODE_EX, defaultBorderless) == 4);
static_assert(offsetof(tagPRINT_COLOR_MODE_EX, count) == 6);
static_assert(offsetof(tagPRINT_COLOR_MODE_EX, pEntries) == 10);
static_assert(sizeof(tagHMI_DATA_EX) == 148);
static_assert(offsetof(tagHMI_DATA_EX, operationFlag) == 4);
static_assert(offsetof(tagHMI_DATA_EX, pFormatVersion) == 12);
static_assert(offsetof(tagHMI_DATA_EX, pMediumCategory) == 20);
static_assert(offsetof(tagHMI_DATA_EX, inputBinIds) == 28);
static_assert(offsetof(tagHMI_DATA_EX, unsupportedPaperSizes) == 48);
static_assert(offsetof(tagHMI_DATA_EX, recommendedPaperSizes25mm) == 68);
static_assert(offsetof(tagHMI_DATA_EX, printAreaFirst) == 88);
static_assert(offsetof(tagHMI_DATA_EX, printAreaThird) == 92);
static_assert(offsetof(tagHMI_DATA_EX, printAreaSecond) == 96);
static_assert(offsetof(tagHMI_DATA_EX, printAreaFourth) == 100);
static_assert(offsetof(tagHMI_DATA_EX, blackInkTypes) == 104);
static_assert(offsetof(tagHMI_DATA_EX, printColorModes) == 124);
static_assert(offsetof(tagHMI_DATA_EX, defaultPrintColorMode) == 126);
static_assert(offsetof(tagHMI_DATA_EX, printColorModeCount) == 128);
static_assert(offsetof(tagHMI_DATA_EX, pPrintColorModes) == 132);
static_assert(offsetof(tagHMI_DATA_EX, reserved) == 140);

extern "C" {

// Reads an HMI file into a new record (ReleaseHmiData); 0, 1, 6, 7, 8.
MEDIA_API unsigned int ReadHmiFile(const char* path, hmiData** data);
// 0; 6 for null; 8 for a print-colour-mode tree whose counts and arrays disagree.
MEDIA_API unsigned int ReleaseHmiData(hmiData* data);
// Writes the caller's record into the existing HMI file, which is replaced whole or not at all.
// 0, 1, 6, 8.
MEDIA_API unsigned int WriteHmiFile(const char* path, hmiData* data);
// Low 8 bits of a decimal medium category; 0, 1 not a number, 6 null argument.
MEDIA_API unsigned int ConvertHmiMediumCategory(const char* text, unsigned char* category);

// Reads the whole HMI document into a new extended record (ReleaseHmiDataEx); 0, 1, 6, 7, 8.
MEDIA_API unsigned int ReadHmiFileEx(const char* path, tagHMI_DATA_EX** data);
// Always 0.
MEDIA_API unsigned int ReleaseHmiDataEx(tagHMI_DATA_EX* data);
// The default RGB print quality (a quality-map bit) for one colour mode, borderless setting and
// print purpose; 0, 1, 6, 8, 10 not offered, 11 empty default, 3001 file not readable.
MEDIA_API unsigned int ReadDefaultPrintQuality(const char* path, unsigned int colorMode,
                                               unsigned int borderless, unsigned int purpose,
                                               unsigned int* quality);

}  // extern "C"
