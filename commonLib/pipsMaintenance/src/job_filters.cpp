/*
 * Reads a printer's answer in three layers, each filter class building on the one before. The base
 * class reduces the answer to a PM_QOLT_* code, the progress class extracts the progress word of
 * the first listed job, and the last class looks up one job by its id. That last lookup first
 * requires an "OK" answer, then tries the job's progress entry and only then its completion entry.
 * Words from the printer are matched against small tables without regard to case, and a word
 * missing from its table is logged.
 */
#include "job_filters.h"

#include <strings.h>

namespace {

struct DetailCode {
  const char* detail;
  unsigned int code;
};

// Known "NG" details. The first match wins and case is ignored, so row order does not matter as
// long as the names differ. A detail without a row is logged and reported as PM_QOLT_UNREADABLE
// (2), so a new detail needs a row here and a decision in GetPrinterRet.
constexpr DetailCode kDetailCodes[] = {
    {"DeviceUseOtherJob", PM_QOLT_DEVICE_USE_OTHER_JOB},
    {"ParameterError", PM_QOLT_PARAMETER_ERROR},
    {"NotSupportService", PM_QOLT_NOT_SUPPORT_SERVICE},
    {"NotSupportOperation", PM_QOLT_NOT_SUPPORT_OPERATION},
    {"AlreadyStart", PM_QOLT_ALREADY_START},
    {"NotStart", PM_QOLT_NOT_START},
    {"IllegalJobID", PM_QOLT_ILLEGAL_JOBID},
    {"IllegalOperation", PM_QOLT_ILLEGAL_OPERATION},
    {"DataSizeOver", PM_QOLT_DATA_SIZE_OVER},
    {"Initializing", PM_QOLT_INITIALIZING},
    {"Suspended", PM_QOLT_SUSPENDED},
};

}  // namespace

unsigned int CMaintenanceBaseFilter::get(unsigned int* code) const { return getQOLTresponce(code); }

unsigned int CMaintenanceBaseFilter::getQOLTresponce(unsigned int* code) const {
  unsigned int ignored = 0;
  // A null code is allowed: the writes then go to a local, and the return value alone tells
  // whether the answer was readable.
  unsigned int& out = code != nullptr ? *code : ignored;
  const unsigned result = getResult();
  if (result == QOLT_RESULT_OK) {
    out = PM_QOLT_OK;
    return 0;
  }
  if (result == QOLT_RESULT_NG) {
    // A missing detail and an unknown one both leave this block through the log line and end as
    // PM_QOLT_UNREADABLE. An answer that is neither OK nor NG gets the same code without a log
    // line.
    const char* detail = getDetailString();
    if (detail != nullptr) {
      for (const DetailCode& row : kDetailCodes) {
        if (strcasecmp(row.detail, detail) == 0) {
          out = row.code;
          return 0;
        }
      }
    }
    COMLOG_E(PIPS_ERR_GENERAL, "Illegal responce. [%s]", detail != nullptr ? detail : "");
  }
  out = PM_QOLT_UNREADABLE;
  return 1;
}

unsigned CMaintenanceProgressFilter::get(std::string* text) const {
  if (text == nullptr) return 1;
  // Cleared before the lookup, so the caller sees an empty string, not an older word, when 1 is
  // returned.
  text->clear();
  const tagXmlElemKeyValue* info = nullptr;
  if (findFirstNode(&info, "qolt:jobinfo") != QOLT_NODE_FOUND || info == nullptr) return 1;
  const tagXmlElemKeyValue* progress = nullptr;
  // A progress element without text counts as missing here, whereas listedWord reads it as "" and
  // reports an illegal word.
  if (findNode(info, &progress, "qolt:jobprogress") != QOLT_NODE_FOUND || progress == nullptr ||
      progress->pValue == nullptr) {
    return 1;
  }
  text->assign(progress->pValue);
  return 0;
}

unsigned CMaintenanceProgressFilter::convert(const char* text) const { return jobProgressCode(text); }

unsigned int CMaintenanceProgAndCompFilter::get(const char& jobId, unsigned int* code,
                                                unsigned int* status) const {
  if (code == nullptr || status == nullptr) return PIPS_ERR_PARAMETER;
  unsigned int result = getQOLTresponce(code);
  // Job entries are consulted only for an "OK" answer. For a known NG detail such as
  // "IllegalJobID" this returns 0 with *code 16 and *status PM_INTERNAL_NOT_OK (41); for an
  // unreadable answer it returns 1 with *code 2 and the same status.
  if (result == 0 && *code == PM_QOLT_OK) {
    *status = getQOLTprogress(jobId);
    // Only "not listed" (40) moves on to the completion entry. A listed job with an unknown
    // progress word ends here with 42.
    if (*status != PM_INTERNAL_NOT_LISTED) return 0;
    result = getQOLTresponce(code);
    if (result == 0 && *code == PM_QOLT_OK) {
      *status = getQOLTcompletion(jobId);
      return 0;
    }
  }
  *status = PM_INTERNAL_NOT_OK;
  return result;
}

// N is deduced from the table, so a word list can grow without a separate count. Absence of the
// entry or of its child gives 40, and a child whose text is in no row gives 42; get() relies on
// that difference.
template <size_t N>
unsigned int CMaintenanceProgAndCompFilter::listedWord(const char* jobId, const char* entry,
                                                       const char* child, const Word (&words)[N]) const {
  const tagXmlElemKeyValue* listed = nullptr;
  if (findFirstNode(&listed, entry, "jobID", jobId) != QOLT_NODE_FOUND || listed == nullptr) {
    return PM_INTERNAL_NOT_LISTED;
  }
  const tagXmlElemKeyValue* word = nullptr;
  if (findNode(listed, &word, child) != QOLT_NODE_FOUND || word == nullptr) return PM_INTERNAL_NOT_LISTED;
  // A child without text reads as "", which matches no row and so ends as an illegal word.
  const char* text = velmora::pipsmaintenance::nodeText(word);
  for (const Word& w : words) {
    if (strcasecmp(w.text, text) == 0) return w.code;
  }
  COMLOG_E(PIPS_ERR_GENERAL, "Illegal value. [%s]", text);
  return PM_INTERNAL_ILLEGAL_WORD;
}

unsigned int CMaintenanceProgAndCompFilter::getQOLTprogress(const char& jobId) const {
  static constexpr Word kWords[] = {{"processing", PM_INTERNAL_PROCESSING},
                                    {"stopped", PM_INTERNAL_STOPPED},
                                    {"canceling", PM_INTERNAL_CANCELING},
                                    {"busying", PM_INTERNAL_BUSYING}};
  // Taking the address turns the reference back into the id string. The argument must therefore
  // refer to the first character inside a NUL-terminated string, never to a single copied char.
  return listedWord(&jobId, "qolt:jobinfo", "qolt:jobprogress", kWords);
}

unsigned int CMaintenanceProgAndCompFilter::getQOLTcompletion(const char& jobId) const {
  static constexpr Word kWords[] = {{"success", PM_INTERNAL_SUCCESS},
                                    {"error", PM_INTERNAL_ERROR},
                                    {"cancelled", PM_INTERNAL_CANCELLED},
                                    {"warning", PM_INTERNAL_WARNING}};
  return listedWord(&jobId, "qolt:jobcompletion_info", "qolt:jobcompletion_status", kWords);
}
