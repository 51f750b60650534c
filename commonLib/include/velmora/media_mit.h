#pragma once
// Records and exports of the media plug-in "qelbclMedia.plugin" for the MIT file: the 769-byte
// parameter record `mitData` and the list of media names per language `sMediaNames`, which the HMN
// readers fill as well (velmora/media_hmn.h). Every record is byte-packed and little-endian; its
// size and offsets are the interface. What the plug-in allocates is freed only by its release
// exports.

#include <cstddef>
#include <cstdint>

#include "velmora/media_api.h"

#pragma pack(push, 1)

// One language's media name.
typedef struct _MEDIA_NAME_ELEMENT {
  char language[8];  // language code, NUL-terminated, at most 7 characters
  char* name;        // UTF-8, owned by the list
} MEDIA_NAME_ELEMENT;

// A list of media names. Everything it points at is allocated with malloc.
typedef struct _sMediaNames {
  char* format_version;  // HMN format version; null when the list comes from an MIT file
  uint64_t count;
  MEDIA_NAME_ELEMENT* names;  // `count` entries
  uint8_t reserved[152];      // zero
} sMediaNames;

// One medium's parameters as read from an MIT file. Each field holds one MIT item; the comment
// names the item when the field name does not. Texts are owned copies (malloc).
typedef struct _mitData {
  char* pGuid;                       // MIT_MEDIA_GUID_GUID
  uint16_t customYn;                 // MIT_RQT_CUSTOM_YN
  char* pParentGuid;                 // MIT_RQT_PARENT_GUID
  char* pParentCategory;             // MIT_RQT_PARENT_CATEGORY
  sMediaNames panelNames;            // MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_<language>
  uint8_t supportedUndeletable;      // MIT_MEDIA_SUPPORTED_UNDELETABLE
  uint16_t rqtCustomMedia;           // MIT_PROCESS_PRINT_MODE_RQTCUSTOMMEDIA
  uint8_t lfHasDone;                 // MIT_RQT_LF_HASDONE
  uint8_t rqtDropRank;               // MIT_PROCESS_PRINT_MODE_RQTDROPRANK
  char* pUseDbk;                     // MIT_PROCESS_PRINT_MODE_USEDBK
  uint8_t paperGapDef;               // MIT_ENGINE_PAPERGAP_DEF
  int64_t dutyPrintUser;             // MIT_MECHA_DUTY_PRINT_USER
  uint16_t pageDelay;                // MIT_PROCESS_PRINT_MODE_PAGEDELEY, else MIT_PROCESS_DRY_PAGE
  uint8_t feedAdjust[360];           // MIT_ENGINE_FEEDADJ_ALL, else MIT_MECHA_DEF_LF, else the LF items
  uint16_t thickness;                // MIT_MEDIA_THICKNESS
  uint16_t weight;                   // MIT_MEDIA_WEIGHT
  uint8_t colorCalibration;          // MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION
  uint8_t colorCalibrationCustom;    // ..._COLOR_CALIBRATION_CUSTOM
  uint16_t calibrationYear;          // ..._COLOR_CALIBRATION_EXEC_YEAR
  uint16_t calibrationMonth;         // ..._EXEC_MONTH
  uint16_t calibrationDay;           // ..._EXEC_DAY
  uint16_t calibrationHour;          // ..._EXEC_HOUR
  uint16_t calibrationMinute;        // ..._EXEC_MINUTE
  uint8_t calibPatch;                // MIT_PROCESS_PRINT_MODE_CALIBPATCH
  uint8_t mediaGroup;                // MIT_IMAGE_PROCESS_MANAGE_MEDIA_GROUP
  int64_t dryBand;                   // MIT_PROCESS_DRY_BAND
  int64_t ejectCut;                  // MIT_MECHA_EJECTCUT
  uint16_t liftLever;                // MIT_MECHA_LIFTLEVER
  int64_t slantLevel;                // MIT_MECHA_SLANT_LEVEL
  int64_t cutDust;                   // MIT_MECHA_CUTDUST
  uint16_t loadTensionLevel;         // MIT_MECHA_LOAD_TENSION_LEVEL
  uint16_t printTensionLevel;        // MIT_MECHA_PRINT_TENSION_LEVEL
  uint16_t rewindTensionLevel;       // MIT_MECHA_REWIND_TENSION_LEVEL
  uint8_t mechaGeneral;              // MIT_MECHA_GENERAL
  int64_t paperFlangeSize;           // MIT_MECHA_PAPER_FLANGE_SIZE
  uint8_t regi;                      // MIT_PROCESS_PRINT_MODE_REGI
  uint8_t visibleJp;                 // MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_JP
  uint8_t visibleEu;                 // MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU
  uint8_t visibleUs;                 // MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US
  uint8_t vqdaType;                  // MIT_MEDIA_DISPLAY_INFO_VQDA_TYPE
  uint16_t guidTypeEx;               // MIT_MEDIA_GUID_TYPE_EX
  uint8_t banHidden;                 // MIT_RQT_BAN_HIDDEN
  uint32_t mediaLength;              // MIT_MEDIA_LENGTH (mask word 1 from here on)
  uint32_t rqtDrop;                  // MIT_IMAGE_PROCESS_MANAGE_RQT_DROP
  uint64_t refSpe;                   // MIT_MECHA_NEW_MEPPROS_REF_SPE
  uint64_t refDif;                   // MIT_MECHA_NEW_MEPPROS_REF_DIF
  uint64_t mepprosThickness;         // MIT_MECHA_NEW_MEPPROS_THICKNESS
  int64_t escapeFlag;                // MIT_MECHA_ESCAPE_FLAG
  int64_t paperTubeOuterSize;        // MIT_MECHA_PAPER_TUBE_OUTTER_SIZE
  uint8_t refThresholdSpe;           // MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_SPE
  uint8_t refThresholdDif;           // MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_DIF
  uint16_t refThresholdThickness;    // MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_THICKNESS
  uint16_t learnThresholdSpe;        // MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_SPE
  uint16_t learnThresholdDif;        // MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_DIF
  uint16_t learnThresholdThickness;  // MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_THICKNESS
  uint8_t rqtDropRankCad;            // MIT_PROCESS_PRINT_MODE_RQTDROPRANK_CAD
  int64_t ejectPass;                 // MIT_MECHA_EJECT_PASS
  uint8_t rqtDropRankFluorescence;   // MIT_IMAGE_PROCESS_MANAGE_RQTDROPRANK_FLUORESCENCE
  int64_t cutLengthSetMedia;         // MIT_MECHA_CUT_LENGTH_SETMEDIA
  int64_t cutMinNormal;              // MIT_MECHA_CUTMIN_NORMAL
  int64_t cutMinAbnormal;            // MIT_MECHA_CUTMIN_ABNORMAL
  int64_t cutMinNormalDef;           // MIT_MECHA_CUTMIN_NORMAL_DEF
  int64_t cutMinAbnormalDef;         // MIT_MECHA_CUTMIN_ABNORMAL_DEF
} mitData;

#pragma pack(pop)

static_assert(sizeof(MEDIA_NAME_ELEMENT) == 16);
static_assert(offsetof(MEDIA_NAME_ELEMENT, language) == 0);
static_assert(offsetof(MEDIA_NAME_ELEMENT, name) == 8);
static_assert(sizeof(sMediaNames) == 176);
static_assert(offsetof(sMediaNames, format_version) == 0);
static_assert(offsetof(sMediaNames, count) == 8);
static_assert(offsetof(sMediaNames, names) == 16);
static_assert(offsetof(sMediaNames, reserved) == 24);

static_assert(sizeof(mitData) == 769);
static_assert(offsetof(mitData, pGuid) == 0);
static_assert(offsetof(mitData, customYn) == 8);
static_assert(offsetof(mitData, pParentGuid) == 10);
static_assert(offsetof(mitData, pParentCategory) == 18);
static_assert(offsetof(mitData, panelNames) == 26);
static_assert(offsetof(mitData, supportedUndeletable) == 202);
static_assert(offsetof(mitData, rqtCustomMedia) == 203);
static_assert(offsetof(mitData, lfHasDone) == 205);
static_assert(offsetof(mitData, rqtDropRank) == 206);
static_assert(offsetof(mitData, pUseDbk) == 207);
static_assert(offsetof(mitData, paperGapDef) == 215);
static_assert(offsetof(mitData, dutyPrintUser) == 216);
static_assert(offsetof(mitData, pageDelay) == 224);
static_assert(offsetof(mitData, feedAdjust) == 226);
static_assert(offsetof(mitData, thickness) == 586);
static_assert(offsetof(mitData, weight) == 588);
static_assert(offsetof(mitData, colorCalibration) == 590);
static_assert(offsetof(mitData, colorCalibrationCustom) == 591);
static_assert(offsetof(mitData, calibrationYear) == 592);
static_assert(offsetof(mitData, calibrationMonth) == 594);
static_assert(offsetof(mitData, calibrationDay) == 596);
static_assert(offsetof(mitData, calibrationHour) == 598);
static_assert(offsetof(mitData, calibrationMinute) == 600);
static_assert(offsetof(mitData, calibPatch) == 602);
static_assert(offsetof(mitData, mediaGroup) == 603);
static_assert(offsetof(mitData, dryBand) == 604);
static_assert(offsetof(mitData, ejectCut) == 612);
static_assert(offsetof(mitData, liftLever) == 620);
static_assert(offsetof(mitData, slantLevel) == 622);
static_assert(offsetof(mitData, cutDust) == 630);
static_assert(offsetof(mitData, loadTensionLevel) == 638);
static_assert(offsetof(mitData, printTensionLevel) == 640);
static_assert(offsetof(mitData, rewindTensionLevel) == 642);
static_assert(offsetof(mitData, mechaGeneral) == 644);
static_assert(offsetof(mitData, paperFlangeSize) == 645);
static_assert(offsetof(mitData, regi) == 653);
static_assert(offsetof(mitData, visibleJp) == 654);
static_assert(offsetof(mitData, visibleEu) == 655);
static_assert(offsetof(mitData, visibleUs) == 656);
static_assert(offsetof(mitData, vqdaType) == 657);
static_assert(offsetof(mitData, guidTypeEx) == 658);
static_assert(offsetof(mitData, banHidden) == 660);
static_assert(offsetof(mitData, mediaLength) == 661);
static_assert(offsetof(mitData, rqtDrop) == 665);
static_assert(offsetof(mitData, refSpe) == 669);
static_assert(offsetof(mitData, refDif) == 677);
static_assert(offsetof(mitData, mepprosThickness) == 685);
static_assert(offsetof(mitData, escapeFlag) == 693);
static_assert(offsetof(mitData, paperTubeOuterSize) == 701);
static_assert(offsetof(mitData, refThresholdSpe) == 709);
static_assert(offsetof(mitData, refThresholdDif) == 710);
static_assert(offsetof(mitData, refThresholdThickness) == 711);
static_assert(offsetof(mitData, learnThresholdSpe) == 713);
static_assert(offsetof(mitData, learnThresholdDif) == 715);
static_assert(offsetof(mitData, learnThresholdThickness) == 717);
static_assert(offsetof(mitData, rqtDropRankCad) == 719);
static_assert(offsetof(mitData, ejectPass) == 720);
static_assert(offsetof(mitData, rqtDropRankFluorescence) == 728);
static_assert(offsetof(mitData, cutLengthSetMedia) == 729);
static_assert(offsetof(mitData, cutMinNormal) == 737);
static_assert(offsetof(mitData, cutMinAbnormal) == 745);
static_assert(offsetof(mitData, cutMinNormalDef) == 753);
static_assert(offsetof(mitData, cutMinAbnormalDef) == 761);

// Mask bits of the MIT exports (a two-word array, in and out): bit 4 of word 0 selects the panel
// names, bit 63 of word 0 asks for word 1.
#define MIT_MASK_PANEL_NAMES (1ull << 4)
#define MIT_MASK_WORD1 (1ull << 63)

extern "C" {

// Reads the items the mask selects from the MIT file laid out by the MIT map; on success
// `*record` is a new record (ReleaseMitData) and the mask holds the bits read. 0, 1, 6, 7, 8,
// 3001, 3002.
MEDIA_API int ReadMitFile(const char* mitPath, const char* mapPath, mitData** record, unsigned long* mask);
// Writes the selected fields of the caller's record into the existing MIT file (replaced whole,
// never left half written); the mask holds the bits written. 0, 1, 6, 8, 3001, 3002, 3003.
MEDIA_API int WriteMitFile(const char* mitPath, const char* mapPath, mitData* record, unsigned long* mask);
// Frees a record from ReadMitFile; 6 for null, else 0.
MEDIA_API int ReleaseMitData(mitData* record);
// Frees what a name list owns and zeroes its count and array; the list itself stays.
MEDIA_API void ReleaseMediaNames(sMediaNames* names);

}  // extern "C"
