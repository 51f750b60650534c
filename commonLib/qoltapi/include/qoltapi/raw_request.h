#pragma once
// A request read from a command file: its parameters are taken as the file holds them.

#include "qoltseq/request.h"

class CRawRequest : public CSimpleRequest {
 public:
  // The job description is always empty; jobDescription is accepted for the common signature.
  CRawRequest(const char* service, E_QOLTOP_TYPE operation, const char* jobDescription, E_QOLTSEQ_STEP step);

  // Appends the parameter elements of the command file at path in file order, without the
  // ordering and replacement rule of addParam; 0, or 1 on failure (nothing appended).
  virtual int read(const char* path);
};
