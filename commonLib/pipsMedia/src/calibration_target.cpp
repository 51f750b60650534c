// Reading the two parts of a calibration-target blob.

#include "calibration_target.h"

// Never destroyed: a worker may read a target while the process's exit handlers run.
const tagItemTemplate& CCalibrationTarget::ms_tmplTargetSize =
    *new tagItemTemplate("CALIB_TARGET_SIZE", DATA_ITEM_INTEGER, 4, ELEMENT_UNSIGNED, ELEMENT_LONG, 0, "");
// The size of 0 is filled in by Read on its own copy of this template, so the shared one stays as
// it is for other targets.
const tagItemTemplate& CCalibrationTarget::ms_tmplTargetData =
    *new tagItemTemplate("CALIB_TARGET_DATA", DATA_ITEM_INTEGER, 0, ELEMENT_UNSIGNED, ELEMENT_CHAR, 4, "");
const tagItemTemplate& CCalibrationTarget::ms_tmplInkspcSize = *new tagItemTemplate(
    "CALIB_INK_SPECTRUM_SIZE", DATA_ITEM_INTEGER, 4, ELEMENT_UNSIGNED, ELEMENT_LONG, 0, "");
const tagItemTemplate& CCalibrationTarget::ms_tmplInkspcData = *new tagItemTemplate(
    "CALIB_INK_SPECTRUM_DATA", DATA_ITEM_INTEGER, 0, ELEMENT_UNSIGNED, ELEMENT_CHAR, 0, "");

bool CCalibrationTarget::countOf(const char* id, uint64_t* count) const {
  // GetIntegerValue overwrites no more bytes than the item has, so the remaining ones must already
  // be zero.
  INTEGER value = 0;
  if (!GetIntegerValue(id, value)) return false;
  *count = value & 0xFFFFFFFFu;
  return true;
}

// The counts sit inside the blob, so the layout grows in three rounds, each exposing the count
// that sizes the next item. With counts 10 and 6 the items start at 0, 4, 14 and 18 and end at 24;
// a longer blob is accepted too.
bool CCalibrationTarget::Read(const unsigned char* data, unsigned long len) {
  if (!data || len == 0) return false;
  std::vector<tagItemTemplate> templates{ms_tmplTargetSize};
  uint64_t targetSize = 0;
  if (!CDataDomain::Read(data, len, templates) || !countOf("CALIB_TARGET_SIZE", &targetSize)) return false;

  // Sizes and offsets are 64-bit, so 8 + N + M cannot wrap: Attach refuses what exceeds the blob.
  templates.push_back(ms_tmplTargetData);
  templates.back().size = targetSize;
  templates.push_back(ms_tmplInkspcSize);
  // Only a record of the position: items are placed by adding up the sizes, so the order of the
  // pushes decides.
  templates.back().offset = 4 + targetSize;
  uint64_t spectrumSize = 0;
  if (!Attach(templates) || !countOf("CALIB_INK_SPECTRUM_SIZE", &spectrumSize)) return false;

  templates.push_back(ms_tmplInkspcData);
  templates.back().size = spectrumSize;
  templates.back().offset = 8 + targetSize;
  // A refused Attach keeps the items laid before it, so after a false here the target data can
  // still be fetched, while the spectrum data gives null.
  return Attach(templates);
}

// On a null result `*size` is left untouched. An item whose count is 0 still gives a non-null
// pointer, with size 0.
const char* CCalibrationTarget::GetDataAndSize(const char* id, unsigned long* size) const {
  if (!size) return nullptr;
  unsigned long itemSize = 0;
  const unsigned char* bytes = GetItemData(id);
  if (!GetItemSize(id, &itemSize) || !bytes) return nullptr;
  *size = itemSize;
  return reinterpret_cast<const char*>(bytes);
}

const char* CCalibrationTarget::GetTargetData(unsigned long* size) const {
  return GetDataAndSize("CALIB_TARGET_DATA", size);
}

const char* CCalibrationTarget::GetInkSpectrumData(unsigned long* size) const {
  return GetDataAndSize("CALIB_INK_SPECTRUM_DATA", size);
}
