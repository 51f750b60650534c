#pragma once
// The calibration-target answer of a printer: one blob holding the target data and the ink
// spectrum data, each preceded by its 32-bit little-endian byte count.

#include "data_domain.h"

class CCalibrationTarget : public CDataDomain {
 public:
  CCalibrationTarget() = default;
  ~CCalibrationTarget() override = default;

  // Copies the blob and lays the four items over it; false when a count reaches past its end.
  bool Read(const unsigned char* data, unsigned long len);
  // Pointers into the object's own copy, valid until it is read again or destroyed.
  const char* GetTargetData(unsigned long* size) const;
  const char* GetInkSpectrumData(unsigned long* size) const;
  const char* GetDataAndSize(const char* id, unsigned long* size) const;

  static const tagItemTemplate& ms_tmplTargetSize;
  static const tagItemTemplate& ms_tmplTargetData;
  static const tagItemTemplate& ms_tmplInkspcSize;
  static const tagItemTemplate& ms_tmplInkspcData;

 private:
  using CDataDomain::Read;
  // The value of a 4-byte count item, read into a zeroed value.
  bool countOf(const char* id, uint64_t* count) const;
};
