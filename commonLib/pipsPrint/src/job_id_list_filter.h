#pragma once
// The job ids of the "qolt:jobinfo" elements of a GetJobIDList (or GetStatus) answer.

#include "print_common.h"

class CJobIdListFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  // *count: slots in, ids out; 9 with the needed count when the slots are too few.
  virtual unsigned get(char (*ids)[32], unsigned long* count) const;
};
