#pragma once
// Job details of the "qolt:jobinfo" (queued) and "qolt:jobcompletion_info" (completed) elements
// of a GetStatus answer.

#include <vector>

#include "print_common.h"

class CJobDetailFilter : public CResponseFilter {
 public:
  // The job ids listed so far, unique, ascending, joined with ','; read while the answer is awaited.
  unsigned get(std::string* ids) const override;

  // Adds or updates one record per listed job (ids compared ignoring case).
  virtual unsigned fetchJobDetail(std::vector<tagPPJOB_DETAIL>* records, bool queued) const;
  virtual unsigned updateQueuedJobDetail(const tagXmlElemKeyValue* element, const char* jobId,
                                         tagPPJOB_DETAIL* record) const;
  virtual unsigned updateCompletedJobDetail(const tagXmlElemKeyValue* element, const char* jobId,
                                            tagPPJOB_DETAIL* record) const;
  // Text of the first element `name` below node into buffer; an absent or empty element leaves
  // the buffer untouched. False when the text does not fit.
  virtual bool nodeValueOf(const tagXmlElemKeyValue* node, const char* name, char* buffer,
                           unsigned long size) const;
};
