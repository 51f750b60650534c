/*
 * Holds the lookup tables and small mappings that the job and capability code share.
 * TestprintTypes links type numbers and names and is searched in both directions,
 * JOBPROGRESS_TABLE turns progress words into job statuses, and GetPrinterRet narrows an answer
 * code to the result given to the caller. The lookups are linear, keep no state, and report a miss
 * through a fixed value: an empty string, 0 or PM_JOB_ILLEGAL_WORD.
 */
#include "maintenance_common.h"

#include <strings.h>

#include <cstring>

extern "C" {

// The array length is fixed by PM_TESTPRINT_TYPE_COUNT. Extra rows do not compile, while missing
// ones leave zeroed rows at the end that both lookups still visit, so the count and the list must
// change together.
const tagPMTestprintType TestprintTypes[PM_TESTPRINT_TYPE_COUNT] = {
    {PM_TESTPRINT_NOZZLE_CHECK, 0, "nozzle_check"},
    {PM_TESTPRINT_AUTO_REGISTRATION, 0, "auto_registration"},
    {PM_TESTPRINT_MANUAL_REGISTRATION, 0, "manual_registration"},
    {PM_TESTPRINT_SIMPLE_AUTO_REGISTRATION, 0, "simple_auto_registration"},
    {PM_TESTPRINT_PTH, 0, "pth"},
    {PM_TESTPRINT_LF_CORRECTION, 0, "lf_correction"},
    {PM_TESTPRINT_HALF_AUTO_REGISTRATION, 0, "half_auto_registration"},
    {PM_TESTPRINT_REGI_CHECK, 0, "regi_check"},
    {PM_TESTPRINT_MEDIUM_SETTING_LIST, 0, "medium_setting_list"},
    {PM_TESTPRINT_AUTO_REGISTRATION_DETAIL, 0, "auto_registration_detail"},
    {PM_TESTPRINT_STATUS, 0, "status"},
    {PM_TESTPRINT_JOB_LOG, 0, "job_log"},
    {PM_TESTPRINT_MENU_MAP, 0, "menu_map"},
    {PM_TESTPRINT_SERVICE_PRINT, 0, "service_print"},
    {PM_TESTPRINT_CALIBRATION, 0, "calibration"},
    {PM_TESTPRINT_LF_ADJUST, 0, "lf_adjust"},
    {PM_TESTPRINT_AUTO_DISTINCTION, 0, "auto_distinction"},
    {PM_TESTPRINT_CALIBRATION_TARGET, 0, "calibration_target"},
    {PM_TESTPRINT_LF_ADJUST_2, 0, "lf_adjust_2"},
};

}  // extern "C"

namespace {

struct ProgressWord {
  const char* word;
  unsigned int code;
};

constexpr ProgressWord JOBPROGRESS_TABLE[] = {
    {"processing", PM_JOB_PROCESSING}, {"stopped", PM_JOB_STOPPED}, {"canceling", PM_JOB_CANCELING},
    {"busying", PM_JOB_BUSYING},       {"success", PM_JOB_SUCCESS}, {"error", PM_JOB_ERROR},
    {"cancelled", PM_JOB_CANCELLED},
};

}  // namespace

unsigned int GetPrinterRet(int code) {
  switch (code) {
    case PM_QOLT_OK:
    case PM_QOLT_DEVICE_USE_OTHER_JOB:
    case PM_QOLT_PARAMETER_ERROR:
    case PM_QOLT_ILLEGAL_JOBID:
    case PM_QOLT_INITIALIZING:
    case PM_QOLT_SUSPENDED: return static_cast<unsigned int>(code);
    case PM_QOLT_UNREADABLE: return PM_PRINTER_NO_ANSWER;
    // Has its own case so that 3 gives PM_PRINTER_GENERAL without the log line of the default.
    case 3: return PM_PRINTER_GENERAL;
    // Known details that are not passed through also land here: PM_QOLT_NOT_SUPPORT_SERVICE (12),
    // for example, is logged and becomes PM_PRINTER_GENERAL.
    default: COMLOG_E(PM_PRINTER_GENERAL, "Illegal printerResponse [%d]", code); return PM_PRINTER_GENERAL;
  }
}

std::string GetTestPrintTypeStr(int typeNo) {
  for (const tagPMTestprintType& row : TestprintTypes) {
    if (static_cast<int>(row.typeNo) == typeNo) return row.name;
  }
  COMLOG_E(PIPS_ERR_GENERAL, "Illegal typeNo. [%d]", typeNo);
  // The empty string is the failure signal; localPmTestPrint stops the job on it.
  return {};
}

uint32_t GetTestPrintTypeNo(const char* name) {
  if (name == nullptr) return 0;
  for (const tagPMTestprintType& row : TestprintTypes) {
    // Case matters here, unlike in the progress words, so "Status" would not find the row
    // "status".
    if (strcmp(row.name, name) == 0) return row.typeNo;
  }
  COMLOG_E(PIPS_ERR_GENERAL, "Illegal typeStr. [%s]", name);
  return 0;
}

bool IsPrinterAccessSuccess(unsigned int code) {
  // The range test relies on the NG codes being numbered without gaps between these two constants.
  return code == PIPS_SUCCESS || (code >= PIPS_ERR_NG_NO_DETAIL && code <= PIPS_ERR_NG_ILLEGAL_JOBID);
}

unsigned int jobProgressCode(const char* word) {
  if (word == nullptr) return PM_JOB_ILLEGAL_WORD;
  for (const ProgressWord& row : JOBPROGRESS_TABLE) {
    if (strcasecmp(row.word, word) == 0) return row.code;
  }
  return PM_JOB_ILLEGAL_WORD;
}

namespace velmora::pipsmaintenance {

const char* ownAttribute(const tagXmlElemKeyValue* node, const char* name) {
  if (node == nullptr || name == nullptr || node->pAttrs == nullptr) return nullptr;
  for (uint32_t i = 0; i < node->attrNum; ++i) {
    const tagXmlElemKeyValue& attr = node->pAttrs[i];
    // An attribute that exists without a value yields "", so null means that it is absent. The
    // result points into the node and is valid only as long as the node is.
    if (attr.pName != nullptr && strcmp(attr.pName, name) == 0) return nodeText(&attr);
  }
  return nullptr;
}

}  // namespace velmora::pipsmaintenance
