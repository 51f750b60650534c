// Media job completion: one poll, the bounded wait, and the plug-in result of a wait.

#include "job_completion.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "media_filters.h"
#include "media_request.h"

using velmora::pipsmedia::firstElement;
using velmora::pipsmedia::MediaExchange;
using velmora::pipsmedia::nodeText;

// Turns a printer's job status answers into one plug-in result code. wait_job_completion picks the
// poll budget and calls Wait, which pauses, polls through GetJobCompletionStatus and returns at
// the first usable status or final failure. Each poll runs one exchange, lets the filter find the
// job's entry by description, and looks its status text up in this table.
// convert_job_completion_wait_result then folds the wait code and the status together; the status
// counts only when the wait code is 0.
const JobStatusRow JOB_STASTUS_MAP[3] = {
    {"success", JOB_COMPLETION_SUCCESS},
    {"error", JOB_COMPLETION_ERROR},
    {"cancelled", JOB_COMPLETION_CANCELLED},
};

namespace {

// How often the caller's cancel check is asked during a pause between polls.
constexpr unsigned int kCancelCheckSliceMs = 100;

}  // namespace

// Settles on the first entry whose description matches, so a later entry with the same description
// is not looked at. *status is written only when 0 is returned.
int CMediaJobCompletionFilter::get(const char* jobDescription, std::string* status) const {
  constexpr const char* kEntry = "qolt:jobcompletion_info";
  constexpr const char* kStatus = "qolt:jobcompletion_status";
  if (!jobDescription || !status) return PIPS_ERR_PARAMETER;
  std::vector<const tagXmlElemKeyValue*> entries;
  const int found = getNodeSet(kEntry, entries);
  if (found == QOLT_NODE_NO_RESPONSE) return PIPS_ERR_GENERAL;
  if (found != QOLT_NODE_FOUND) {
    COMLOG_D(PIPS_ERR_NOT_FOUND, "%s = %s", kEntry, "not found");
    return PIPS_ERR_NOT_FOUND;
  }
  for (const tagXmlElemKeyValue* entry : entries) {
    const tagXmlElemKeyValue* description = firstElement(entry, "qolt:job_description");
    if (!description || strcasecmp(nodeText(description), jobDescription) != 0) continue;
    const tagXmlElemKeyValue* completion = firstElement(entry, kStatus);
    if (!completion) return PIPS_ERR_EMPTY_VALUE;
    *status = nodeText(completion);
    COMLOG_D(0, "%s = %s", kStatus, status->c_str());
    return 0;
  }
  COMLOG_D(PIPS_ERR_NOT_FOUND, "%s = %s", kStatus, "not found");
  return PIPS_ERR_NOT_FOUND;
}

int CJobCompletion::GetJobCompletionStatus(JOB_COMPLETION_STATUS* status) const {
  if (!m_config || !status || !m_jobDescription) return PIPS_ERR_PARAMETER;
  MediaExchange exchange;
  CMediaJobCompletionFilter filter;
  if (!exchange.make(QOLTOP_GET_STATUS, QOLTSEQ_STEP_START)) return PIPS_ERR_GENERAL;
  // The bit is OR-ed into the mode that make left, so modes already set stay in force.
  exchange.sequence->setMode(exchange.sequence->getMode() | QOLTSEQ_MODE_PRECHECK_EXCLUSIVE);
  if (const unsigned run = exchange.run(m_config, &filter); run != 0) {
    // A time-out, a suspended service and one shutting down become a single code that Wait treats
    // as final. Other run codes pass through unchanged.
    if (run == PIPS_ERR_TIMEOUT) return PIPS_ERR_TRANSPORT_5;
    const unsigned detail = filter.getDetailError();
    if (detail == PIPS_ERR_NG_SUSPENDED || detail == PIPS_ERR_NG_SHUTTING_DOWN) return PIPS_ERR_TRANSPORT_5;
    return static_cast<int>(run);
  }
  std::string text;
  if (const int code = filter.get(m_jobDescription, &text); code != 0) return code;
  for (const JobStatusRow& row : JOB_STASTUS_MAP) {
    if (strcasecmp(row.text, text.c_str()) == 0) {
      *status = row.status;
      return 0;
    }
  }
  *status = JOB_COMPLETION_UNKNOWN;
  // A status text outside the table, say "paused", is an error and not a pending job: Wait stops
  // on this code instead of polling again.
  return PIPS_ERR_INVALID_RESPONSE;
}

bool CJobCompletion::cancelled() const {
  return m_config && m_config->pfnCancelCheck && m_config->pfnCancelCheck(m_config->pCancelCheckArg) != 0;
}

// Measures against a fixed end on the steady clock, so clock changes and slow cancel checks do not
// add up. An interval of 250 ms sleeps about 100, 100 and 50 ms, asking for a cancel before each
// sleep and once more at the end.
bool CJobCompletion::pause(unsigned int intervalMs) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(intervalMs);
  for (;;) {
    if (cancelled()) return false;
    const Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(end - now, std::chrono::milliseconds(kCancelCheckSliceMs)));
  }
}

// The pause comes before the poll, so even the first poll waits one interval. The default budget
// is 900 x 2000 ms, 30 minutes of pauses, with the time of the polls on top.
int CJobCompletion::Wait(JOB_COMPLETION_STATUS* status, unsigned int count, unsigned int interval) const {
  if (!m_config || !status || !m_jobDescription) return PIPS_ERR_PARAMETER;
  if (count == 0) count = 1;
  for (unsigned int poll = 0; poll < count; ++poll) {
    // Without this a cancelled caller would sit out the whole budget: a cancelled poll counts as
    // a job that has not completed yet.
    if (!pause(interval)) {
      COMLOG_I(PIPS_ERR_TRANSPORT_9, "job completion wait cancelled");
      return PIPS_ERR_TRANSPORT_9;
    }
    JOB_COMPLETION_STATUS polled = JOB_COMPLETION_UNKNOWN;
    const int code = GetJobCompletionStatus(&polled);
    if (code == 0) {
      *status = polled;
      return 0;
    }
    // Any other failure, such as an entry not found because the job is still running, just uses up
    // one poll.
    if (code == PIPS_ERR_TRANSPORT_3 || code == PIPS_ERR_TRANSPORT_5 || code == PIPS_ERR_INVALID_RESPONSE)
      return code;
  }
  return PIPS_ERR_TIMEOUT;
}

// A null jobDescription is left to Wait, whose parameter error then comes out as
// PIPS_ERR_JOB_ABANDONED.
int wait_job_completion(const tagPipsConfig* config, const char* jobDescription) {
  if (!config) return PIPS_ERR_GENERAL;
  unsigned int count = kJobCompletionPolls;
  unsigned int interval = kJobCompletionIntervalMs;
  // Entry 1 may be read only when there are at least two entries. An entry of {30, 5} gives 30
  // polls 5000 ms apart; 5,000,000 seconds is capped at 4294967295 ms.
  if (config->extNum >= 2 && config->pExt) {
    const tagPipsConfigExt budget = config->pExt[1];
    count = budget.first;
    // Seconds to milliseconds in 64 bits: a large setting must not wrap to a short pause.
    interval = static_cast<unsigned int>(std::min<uint64_t>(uint64_t(budget.second) * 1000u, UINT32_MAX));
  }
  JOB_COMPLETION_STATUS status = JOB_COMPLETION_UNKNOWN;
  const int waited = CJobCompletion(config, jobDescription).Wait(&status, count, interval);
  return convert_job_completion_wait_result(static_cast<unsigned int>(waited), status);
}

int convert_job_completion_wait_result(unsigned int waitResult, JOB_COMPLETION_STATUS status) {
  if (waitResult == PIPS_ERR_TIMEOUT) {
    COMLOG_I(0, "job did not complete in specified time-out period");
    return PIPS_ERR_JOB_TIMEOUT;
  }
  if (waitResult != 0) {
    COMLOG_I(waitResult, "job monitoring was abandoned before time-out comes");
    return PIPS_ERR_JOB_ABANDONED;
  }
  switch (status) {
    case JOB_COMPLETION_SUCCESS: return 0;
    case JOB_COMPLETION_ERROR: return PIPS_ERR_JOB_ERROR;
    case JOB_COMPLETION_CANCELLED: return PIPS_ERR_JOB_CANCELLED;
    // Reached when a wait of 0 comes with a status outside the three known ones; that must not
    // pass for success.
    default:
      COMLOG_E(PIPS_ERR_GENERAL, "job successfully completed but unknown status retreived (%u)",
               static_cast<unsigned>(status));
      return PIPS_ERR_GENERAL;
  }
}
