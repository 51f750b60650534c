#pragma once
// Frees the extended HMI record family (calloc / strdup / free). Each operation does nothing for
// null, nulls what it frees, and releases the levels below it through the virtual table.

#include "velmora/media_hmi.h"

class CHmiSweeper {
 public:
  virtual ~CHmiSweeper() = default;
  // The record's contents; the record itself stays.
  virtual void ReleaseHmiDataEx(tagHMI_DATA_EX* data);
  virtual void ReleasePrintColorModeEx(tagPRINT_COLOR_MODE_EX* entry);
  virtual void ReleaseBorderlessPrintEx(tagBORDERLESS_PRINT_EX* entry);
  virtual void ReleasePrintPurposeEx(tagPRINT_PURPOSE_EX* entry);
  virtual void ReleasePrintQualityList(tagPM_PRINTQUALITY_LIST* list);
  virtual void ReleasePrintQualityEx(tagPRINT_QUALITY_EX* entry);
  // The texts and the array; the default points into the array and is not freed apart.
  virtual void ReleaseStringList(tagPM_STRING_LIST* list);
};
