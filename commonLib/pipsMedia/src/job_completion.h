#pragma once
// Waiting for a media job: polls of the printer's "media" service (GetStatus) until the
// completion entry of the job's description shows up, within a poll budget.

#include <string>

#include "velmora/pips_config.h"

enum JOB_COMPLETION_STATUS : unsigned int {
  JOB_COMPLETION_UNKNOWN = 0,
  JOB_COMPLETION_SUCCESS = 1,
  JOB_COMPLETION_ERROR = 2,
  JOB_COMPLETION_CANCELLED = 3,
};

struct JobStatusRow {
  const char* text;  // compared ignoring case
  JOB_COMPLETION_STATUS status;
};
// "success", "error", "cancelled", searched in this order.
extern const JobStatusRow JOB_STASTUS_MAP[3];

// Default poll budget of a media job: 900 polls 2000 ms apart.
inline constexpr unsigned int kJobCompletionPolls = 900;
inline constexpr unsigned int kJobCompletionIntervalMs = 2000;

class CJobCompletion {
 public:
  // Both are borrowed for the wait.
  CJobCompletion(const tagPipsConfig* config, const char* jobDescription)
      : m_config(config), m_jobDescription(jobDescription) {}
  virtual ~CJobCompletion() = default;

  // Polls up to count times (at least once), interval ms before each poll: 0 with *status once the
  // job's entry is read; 3, 5, 8 at once; 4 when the budget is used up. The caller's cancel check
  // is asked before and during every pause; a cancel ends the wait with 12.
  virtual int Wait(JOB_COMPLETION_STATUS* status, unsigned int count, unsigned int interval) const;
  // One poll: 0 with *status; 6, 8, 5 (time-out, suspended, shutting down) or the exchange's code.
  int GetJobCompletionStatus(JOB_COMPLETION_STATUS* status) const;

 private:
  // False when the caller cancelled during the pause.
  bool pause(unsigned int intervalMs) const;
  bool cancelled() const;

  const tagPipsConfig* m_config;
  const char* m_jobDescription;
};

// The plug-in result of waiting for one job with the record's poll budget (its extension entry 1
// when the record has two entries: poll count, interval in seconds).
int wait_job_completion(const tagPipsConfig* config, const char* jobDescription);
int convert_job_completion_wait_result(unsigned int waitResult, JOB_COMPLETION_STATUS status);
