/*
 * Copies an answer's job ids into the caller's slots, checking that there are enough of them
 * before writing.
 */
#include "job_id_list_filter.h"

unsigned CJobIdListFilter::get(char (*ids)[32], unsigned long* count) const {
  if (!ids || !count) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  std::vector<const char*> found;
  for (const tagXmlElemKeyValue* job : CPicottMng::GetXmlElemKeyValueList(getResponse(0), "qolt:jobinfo")) {
    if (const char* id = CPipicoKeyValueParser::GetOwnAttribute(job, "jobID")) found.push_back(id);
  }
  if (found.size() > *count) {
    *count = found.size();
    return 9;
  }
  for (size_t i = 0; i < found.size(); ++i) {
    // The NUL needs room too, so an id of exactly PP_JOBID_SLOT_SIZE characters already fails,
    // after earlier slots were filled.
    if (std::strlen(found[i]) >= PP_JOBID_SLOT_SIZE) {
      COMLOG_E(1, "failed to copy string.");
      return 1;
    }
    std::memcpy(ids[i], found[i], std::strlen(found[i]) + 1);
  }
  *count = found.size();
  return 0;
}
