#pragma once
// Response filters of the job exports: the printer's answer as a maintenance code, the progress
// word of a running job (read by the sequence's wait callback), and a job's status.

#include <string>

#include "maintenance_common.h"

class CMaintenanceBaseFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  // Calls getQOLTresponce.
  virtual unsigned int get(unsigned int* code) const;
  // The answer's result as a PM_QOLT_* code: 0 and the code for "OK" or a known NG detail;
  // 1 with code 2 otherwise.
  virtual unsigned int getQOLTresponce(unsigned int* code) const;
};

class CMaintenanceProgressFilter : public CMaintenanceBaseFilter {
 public:
  using CMaintenanceBaseFilter::get;
  // "qolt:jobprogress" below the first "qolt:jobinfo": 0 with the text, else 1.
  unsigned get(std::string* text) const override;
  // The JOBPROGRESS_TABLE code of the word; 99 for null or an unknown word.
  unsigned convert(const char* text) const override;
};

// Internal status codes of a job.
enum : unsigned int {
  PM_INTERNAL_PROCESSING = 20,
  PM_INTERNAL_STOPPED = 21,
  PM_INTERNAL_CANCELING = 22,
  PM_INTERNAL_BUSYING = 23,
  PM_INTERNAL_SUCCESS = 30,
  PM_INTERNAL_ERROR = 31,
  PM_INTERNAL_CANCELLED = 32,
  PM_INTERNAL_WARNING = 33,
  PM_INTERNAL_NOT_LISTED = 40,
  PM_INTERNAL_NOT_OK = 41,
  PM_INTERNAL_ILLEGAL_WORD = 42,
};

class CMaintenanceProgAndCompFilter : public CMaintenanceProgressFilter {
 public:
  using CMaintenanceProgressFilter::get;
  // jobId is the first character of the NUL-terminated job id. The answer's code (as
  // getQOLTresponce) and the job's internal status: its progress when it is listed with one,
  // else its completion; 41 when the answer is not a readable "OK". 6 for a null out argument.
  virtual unsigned int get(const char& jobId, unsigned int* code, unsigned int* status) const;
  virtual unsigned int getQOLTprogress(const char& jobId) const;
  virtual unsigned int getQOLTcompletion(const char& jobId) const;

 private:
  struct Word {
    const char* text;
    unsigned int code;
  };
  // The word of child `child` of the entry `entry` that lists the job, ignoring case.
  template <size_t N>
  unsigned int listedWord(const char* jobId, const char* entry, const char* child,
                          const Word (&words)[N]) const;
};
