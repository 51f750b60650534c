#pragma once
// What every part of the maintenance plug-in shares: the command layer, the records, logging,
// the test-print kinds and the printer-result map.

#include <cstdint>
#include <string>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "picott/picott_mng.h"
#include "picott/pipico_parser.h"
#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "qoltseq/request.h"
#include "qoltseq/response_filter.h"
#include "qoltseq/sequence.h"
#include "velmora/maintenance.h"
#include "velmora/pips_config.h"
#include "velmora/qolt_transport.h"

// Service of every job request of this plug-in.
inline constexpr const char* PM_SERVICE = "maintenance";

// Codes of CMaintenanceBaseFilter::getQOLTresponce ("qolt:response_detail" of an NG answer).
enum : unsigned int {
  PM_QOLT_OK = 0,
  PM_QOLT_UNREADABLE = 2,  // neither OK nor a known NG detail
  PM_QOLT_DEVICE_USE_OTHER_JOB = 10,
  PM_QOLT_PARAMETER_ERROR = 11,
  PM_QOLT_NOT_SUPPORT_SERVICE = 12,
  PM_QOLT_NOT_SUPPORT_OPERATION = 13,
  PM_QOLT_ALREADY_START = 14,
  PM_QOLT_NOT_START = 15,
  PM_QOLT_ILLEGAL_JOBID = 16,
  PM_QOLT_ILLEGAL_OPERATION = 17,
  PM_QOLT_DATA_SIZE_OVER = 18,
  PM_QOLT_INITIALIZING = 19,
  PM_QOLT_SUSPENDED = 20,
};

// Printer result of a getQOLTresponce code: 0, 10, 11, 16, 19, 20 kept; 2 is 100; others 1.
unsigned int GetPrinterRet(int code);

// The kind's "qolt:type" name, or "" (with a log line) for a number not in TestprintTypes.
std::string GetTestPrintTypeStr(int typeNo);

// The type number of a name (exact comparison); 0 for null or an unknown name.
uint32_t GetTestPrintTypeNo(const char* name);

// True for 0 and for 15 to 23, the codes with which the printer itself answered.
bool IsPrinterAccessSuccess(unsigned int code);

// Progress code of a progress word (ignoring case): the PM_JOB_* status of the word (0 to 2,
// 10 to 13); PM_JOB_ILLEGAL_WORD (99) for null or an unknown word.
unsigned int jobProgressCode(const char* word);

namespace velmora::pipsmaintenance {

// Text of an answer node; an element without text reads as "".
inline const char* nodeText(const tagXmlElemKeyValue* node) {
  return (node != nullptr && node->pValue != nullptr) ? node->pValue : "";
}

// Value of the node's own attribute (exact name), or null; never looks into the children.
const char* ownAttribute(const tagXmlElemKeyValue* node, const char* name);

// Low 32 bits of a pointer, for the "0x%x" log lines.
inline unsigned int pointerBits(const void* p) {
  return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace velmora::pipsmaintenance
